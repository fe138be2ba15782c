// The remote locator commands: LOCATOR, LOCOORD, LODIST and QTH.
#include "common/TextTrim.h"
#include "remote/core/RemoteCommandText.h"
#include "remote/core/RemoteCommands.h"
#include "tools/core/DecimalText.h"
#include "tools/core/MaidenheadLocator.h"

#include <cmath>

namespace {

// The text is split at the first blank and both halves are trimmed, so "48.7  9.2" gives "48.7"
// and "9.2". With no blank the split fails.
bool SplitTwo(const std::string& args, std::string& a, std::string& b) {
  const size_t blank = args.find(' ');
  if (blank == std::string::npos) return false;
  a = TrimBlanksAndControls(std::string_view(args).substr(0, blank));
  b = TrimBlanksAndControls(std::string_view(args).substr(blank + 1));
  return true;
}

}  // namespace

std::string TRemoteCommands::Locator(const std::string& args) const {
  std::string a, b;
  double lat = 0, lon = 0;
  // Only finite latitudes in -90..90 and longitudes in -180..180 pass. A missing or bad number, or
  // a value out of range, gets the usage text.
  if (SplitTwo(args, a, b) && ParsePlainDecimal(a, lat) && ParsePlainDecimal(b, lon) && std::isfinite(lat) &&
      std::isfinite(lon) && lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180) {
    return "Dein Locator = " + LatLonToLocator(lat, lon) + "\r\n";
  }
  return "Locator-Berchnung Eingabe nach diesem Format: //LOCATOR Breitengrad Laengengrad\r\n"
         "Beispiel: //LOCATOR 48.79559 9.21837\r\n";
}

std::string TRemoteCommands::Locoord(const std::string& args) const {
  double lat = 0, lon = 0;
  if (LocatorToLatLon(args, lat, lon)) {
    return "Aus dem Locator \"" + args + "\" ergibt sich Breitengrad: " + FormatFixed5(lat) +
           " Laengengrad: " + FormatFixed5(lon) + "\r\n";
  }
  return "Koordinatenberechnung Eingabe nach diesem Format: //LOCOORD LOCATOR\r\nBeispiel: //LOCOORD JN48OT\r\n";
}

std::string TRemoteCommands::Lodist(const std::string& args) const {
  std::string a, b;
  if (!SplitTwo(args, a, b)) {
    return "Koordinatenberechnung Eingabe nach diesem Format: //LODIST LOCATOR1 LOCATOR2\r\n"
           "Beispiel: //LODIST JN48OT JN48PN\r\n";
  }
  // LocatorDistance reports a bad locator by throwing, and any std::exception becomes the error
  // text.
  try {
    return "Die zwei Locator Punkte sind " + FormatGeneral15(LocatorDistance(a, b)) + " km voneinander entfernt.\r\n";
  } catch (const std::exception&) {
    return "Fehler bei der Berechnung! Eingabe: //LODIST LOCATOR1 LOCATOR2\r\nBeispiel: //LODIST JN48OT JN48PN\r\n";
  }
}

bool TRemoteCommands::Qth(int32_t index, const std::string& args) {
  double lat = 0, lon = 0;
  if (!LocatorToLatLon(args, lat, lon)) {
    return AnswerTail(index, "QTH Ermittling: //QTH LOCATOR\r\nBeispiel: //QTH JN48OT\r\n");
  }
  // The web query takes seconds: it runs beside the GUI thread and its
  // answer comes back through the poster, for this connection only.
  const uint64_t serial = State.Channel(index).ConnectionSerial;
  TGuardedPoster* poster = &Poster;
  // The callback runs on the worker and only posts. The posted job checks the connection serial
  // and hostmode again on the GUI thread before answering.
  const bool queued = Lookups.Submit(Host.PlaceQuery(args), [this, poster, index, serial, args](const std::string& place) {
    poster->Post([this, index, serial, args, place] {
      if (!SameConnection(index, serial) || !State.Driver->InHostmode()) return;
      // An empty result means no data. Control bytes in the web answer become blanks before they
      // reach the station.
      const std::string shown = place.empty() ? std::string("Keine Daten gefunden, Internet verbunden ?")
                                              : ReplaceControlBytes(place);
      AnswerTail(index, "QTH f\xC3\xBCr \"" + args + "\" ist: " + shown + ".\r\n");
    });
  }, index);
  // When Submit refuses because too many queries are waiting, the station is told, and that also
  // counts as handled.
  if (!queued) return AnswerTail(index, "QTH-Abfrage belegt, bitte sp\xC3\xA4ter erneut versuchen.\r\n");
  return true;
}
