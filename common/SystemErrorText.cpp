/*
 * Turns an errno value into German text: a fixed table covers what opening a serial device, a Unix
 * socket or a TCP connection meets, and what writing the operator's files meets. Any other value
 * falls back to the system's strerror_r text after its number. The table is searched from the
 * front on each call, and the first entry with a matching value wins.
 */
#include "common/SystemErrorText.h"

#include <cerrno>
#include <cstring>

namespace {

struct TErrorText {
  int Err;
  const char* Text;
};

// What opening a serial device, connecting a Unix socket or a TCP
// connection can fail with.
constexpr TErrorText kTexts[] = {
    {ENOENT, "Datei oder Verzeichnis nicht gefunden"},
    {EACCES, "Keine Berechtigung"},
    {EPERM, "Vorgang nicht zulässig"},
    {EBUSY, "Gerät oder Ressource belegt"},
    {ENOTDIR, "Ist kein Verzeichnis"},
    {EISDIR, "Ist ein Verzeichnis"},
    {ENODEV, "Kein passendes Gerät gefunden"},
    {ENXIO, "Kein solches Gerät oder keine solche Adresse"},
    {EIO, "Ein-/Ausgabefehler"},
    {ENOTTY, "Keine serielle Schnittstelle (kein Terminalgerät)"},
    {EROFS, "Dateisystem ist nur lesbar"},
    {ELOOP, "Zu viele Ebenen symbolischer Links"},
    {ENAMETOOLONG, "Name zu lang"},
    {EMFILE, "Zu viele offene Dateien"},
    {ENFILE, "Zu viele offene Dateien im System"},
    {ENOMEM, "Nicht genügend Speicher"},
    {EINTR, "Unterbrochen"},
    {EAGAIN, "Ressource vorübergehend nicht verfügbar"},
    {ECONNREFUSED, "Verbindung verweigert"},
    {ETIMEDOUT, "Zeitüberschreitung beim Verbindungsaufbau"},
    {EHOSTUNREACH, "Zielrechner nicht erreichbar"},
    {EHOSTDOWN, "Zielrechner ist nicht in Betrieb"},
    {ENETUNREACH, "Netzwerk nicht erreichbar"},
    {ENETDOWN, "Netzwerk ist nicht in Betrieb"},
    {ECONNRESET, "Verbindung von der Gegenseite zurückgesetzt"},
    {ECONNABORTED, "Verbindung abgebrochen"},
    {EADDRNOTAVAIL, "Adresse nicht verfügbar"},
    {EADDRINUSE, "Adresse wird bereits verwendet"},
    {EAFNOSUPPORT, "Adressfamilie nicht unterstützt"},
    {ENOTSOCK, "Kein Socket"},
    {EPROTOTYPE, "Falscher Socket-Typ"},
    {EINVAL, "Ungültiges Argument"},
    // What writing a file of the operator's meets.
    {ENOSPC, "Kein Speicherplatz mehr auf dem Gerät"},
    {EDQUOT, "Speicherkontingent überschritten"},
    {EFBIG, "Datei zu groß"},
    {EEXIST, "Datei existiert bereits"},
};

// strerror_r comes in two forms; either gives the text.
[[maybe_unused]] const char* TextOf(int rc, const char* buf) { return rc == 0 ? buf : nullptr; }
// strerror_r returns either an int (0 on success, text in buf) or a char pointer that may or may
// not point into buf. Overload resolution on that return type picks one of these two helpers and
// leaves the other unused, hence [[maybe_unused]]; a failing int form gives no text.
[[maybe_unused]] const char* TextOf(const char* text, const char*) { return text; }

}  // namespace

std::string GermanSystemErrorText(int err) {
  for (const TErrorText& t : kTexts) {
    if (t.Err == err) return t.Text;
  }
  // The buffer is zeroed, so an empty system text is simply left out. For example, err 200 gives
  // "Systemfehler 200" plus the system's text in parentheses when there is one.
  char buf[256] = {};
  const char* text = TextOf(strerror_r(err, buf, sizeof(buf)), buf);
  std::string out = "Systemfehler " + std::to_string(err);
  if (text && *text) out += std::string(" (") + text + ")";
  return out;
}
