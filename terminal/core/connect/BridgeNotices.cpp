#include "terminal/core/connect/BridgeNotices.h"

#include "driver/AgwpeConnectNotice.h"
#include "terminal/core/session/SessionText.h"

namespace {

// The station's terminal may still show the prompt: the line starts on a
// line of its own and ends as a packet-radio line does.
std::string AsStationLine(const std::string& text) { return "\r*** " + text + " ***\r"; }

std::string Why(const std::string& call, const std::string& linkText) {
  const std::string u = UpperAscii(linkText);
  const std::string station = call.empty() ? std::string("die Gegenstation") : call;
  auto has = [&u](const char* part) { return u.find(part) != std::string::npos; };
  // An AGWPE server's attempt that never linked comes as its driver's notice.
  if (const auto agwpe = ReadAgwpeConnectFailure(linkText)) {
    switch (agwpe->Why) {
      case TAgwpeConnectEnd::NoAnswer: return "keine Antwort von " + station;
      case TAgwpeConnectEnd::Refused: return station + " hat die Verbindung abgelehnt";
      case TAgwpeConnectEnd::LinkLost: return "die Verbindung zum TNC ging verloren";
      case TAgwpeConnectEnd::Cancelled: break;
    }
    return "Verbindungsaufbau abgebrochen";
  }
  if (has("LINK FAILURE")) return "keine Antwort von " + station;
  if (has("BUSY")) return station + " ist besetzt";
  if (has("STATION ALREADY CONNECTED")) return station + " ist bereits auf einem anderen Kanal verbunden";
  if (has("CHANNEL ALREADY CONNECTED")) return "der Kanal ist belegt";
  if (has("INVALID CALLSIGN")) return "der TNC nimmt das Rufzeichen nicht an";
  if (has("NO SOURCE CALLSIGN")) return "dem TNC fehlt das eigene Rufzeichen";
  if (has("DISCONNECTED")) return station + " hat die Verbindung abgelehnt";
  return "Verbindungsaufbau abgebrochen";
}

}  // namespace

std::string BridgeFailedLine(const std::string& target, int32_t channel, const std::string& linkText) {
  // The call alone: the path it was to go by is no part of the reason.
  const std::string call = target.substr(0, target.find(' '));
  const std::string bridge = call.empty() ? std::string("Bridge") : "Bridge zu " + call;
  return AsStationLine(bridge + " auf Kanal " + std::to_string(channel) + " fehlgeschlagen: " + Why(call, linkText));
}

std::string BridgeEndedLine(const std::string& otherCall, int32_t channel) {
  const std::string link = otherCall.empty() ? std::string("Verbindung") : "Verbindung zu " + otherCall;
  return AsStationLine("Bridge beendet: " + link + " auf Kanal " + std::to_string(channel) + " getrennt");
}
