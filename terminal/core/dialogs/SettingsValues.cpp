/*
 * Converts between the configuration and the values the settings dialog's controls hold, and works
 * out the port field for each link kind. LoadSettingsValues fills the values, and
 * StoreSettingsValues writes them back after cleaning texts and parsing numbers. PortFieldFor
 * shapes the port field and the controls beside it. The fixed lists and the remote-switch table
 * are function-local statics, built on the first call and returned by reference.
 */
#include "terminal/core/dialogs/SettingsValues.h"

#include "common/CallSign.h"
#include "common/TextTrim.h"
#include "terminal/core/dialogs/SerialPorts.h"
#include "terminal/core/window/ThemeColors.h"

#include <algorithm>
#include <charconv>

const char* const kNoSerialPortEntry = "(Keine seriellen Ports in /dev gefunden)";
const char* const kNoSerialPortWarning = "Keine Serielle Schnittstelle verfügbar !";
const char* const kAgwpeWarning = "Achtung! AGWPE ist nicht vollständig implementiert. (Experimentell)";

// The lists hold text because TSettingsValues keeps Baud and Channels as text; StoreSettingsValues
// parses them back with ParseNumber.
const std::vector<std::string>& BaudRateItems() {
  static const std::vector<std::string> items{"110",  "300",   "1200",  "2400",  "4800",
                                              "9600", "19200", "38400", "57600", "115200"};
  return items;
}

const std::vector<std::string>& ChannelCountItems() {
  static const std::vector<std::string> items{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  return items;
}

// An index into this list is the link kind stored in V24.Transport, from 0 (Auto) to 4 (AGWPE), as
// PortFieldFor reads it.
const std::vector<std::string>& TransportItems() {
  static const std::vector<std::string> items{"Auto", "WA8DED (seriell)", "TheNetNode (seriell)",
                                              "TheNetNode (Unix-Socket)", "Direwolf / AGWPE (TCP)"};
  return items;
}

// Each entry pairs a caption with a pointer to a bool member of TRemoteOn, so one loop over the
// table can read or set every check box.
const std::array<TRemoteSwitch, 21>& RemoteSwitches() {
  static const std::array<TRemoteSwitch, 21> table{{
      {"Klingel", &TRemoteOn::Klingel}, {"Echo", &TRemoteOn::Echo},       {"Info", &TRemoteOn::Info},
      {"BBS", &TRemoteOn::BBS},         {"Locator", &TRemoteOn::Locator}, {"Help", &TRemoteOn::Help},
      {"Connect", &TRemoteOn::Connect}, {"Locoord", &TRemoteOn::Locoord}, {"Version", &TRemoteOn::Version},
      {"Unlink", &TRemoteOn::Unlink},   {"Lodist", &TRemoteOn::Lodist},   {"Disc", &TRemoteOn::Disc},
      {"Dir", &TRemoteOn::Dir},         {"QTH", &TRemoteOn::QTH},         {"Mycall", &TRemoteOn::Mycall},
      {"Write", &TRemoteOn::Write},     {"RTT", &TRemoteOn::RTT},         {"Status", &TRemoteOn::Status},
      {"Rbin", &TRemoteOn::RBin},       {"MH", &TRemoteOn::MHeard},       {"Time", &TRemoteOn::Time},
  }};
  return table;
}

namespace {

// The whole text as a decimal number (blanks around it allowed).
bool ParseNumber(const std::string& text, int32_t& out) {
  // Only blanks are skipped around the number, not tabs. A leading "+" is stepped over because
  // from_chars does not accept it. Trailing text or a value beyond int32_t fails, and out is
  // written only on success: " 9600 " gives 9600, while "96k" fails.
  size_t b = text.find_first_not_of(' ');
  size_t e = text.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  if (*first == '+') ++first;
  int32_t v = 0;
  const auto r = std::from_chars(first, last, v);
  if (r.ec != std::errc() || r.ptr != last) return false;
  out = v;
  return true;
}

std::string WithoutLineBreaks(std::string text) {
  // Removes CR, LF and NUL anywhere in the text, not only at the ends.
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  return text;
}

int IndexOf(const std::vector<std::string>& items, const std::string& text) {
  const auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

}  // namespace

// Only a to z are changed; every other byte, including those of a multi-byte UTF-8 character,
// stays as it is.
std::string NormaliseMyCall(const std::string& text) {
  std::string call = WithoutLineBreaks(text);
  for (char& c : call) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return call;
}

std::string MyCallRefusal(const std::string& typed) {
  // The check runs on the trimmed upper-case text, so " dl1abc-2 " passes exactly when "DL1ABC-2"
  // does; an empty call gets its own message.
  const std::string call = TrimBlanksAndControls(NormaliseMyCall(typed));
  if (IsAx25Address(call)) return {};
  return (call.empty() ? std::string("MyCall ist leer.") : "MyCall \"" + call + "\" ist keine AX.25-Adresse.") +
         "\nErwartet: Rufzeichen mit SSID, z. B. DL1ABC-2 (bis zu 6 Buchstaben und Ziffern, SSID 0 bis 15).";
}

TSettingsValues LoadSettingsValues(const TAppConfig& config) {
  TSettingsValues v;
  v.Port = config.V24.Port;
  v.Baud = std::to_string(config.V24.Baud);
  v.Transport = config.V24.Transport >= 0 && config.V24.Transport <= 4 ? config.V24.Transport : 0;
  v.TncInit = config.TNC.Init;
  v.TncDeinit = config.TNC.Deinit;
  v.TncInitTnn = config.TNC.InitTNN;
  v.TncDeinitTnn = config.TNC.DeinitTNN;
  v.AgwNeedLogin = config.TNC.AGWNeedLogin;
  v.AgwAutoReconnect = config.TNC.AGWAutoReconnect;
  v.AgwUser = config.TNC.AGWLoginUser;
  v.AgwPassword = config.TNC.AGWLoginPass;
  v.MyCall = config.TNC.MyCall;
  v.Channels = std::to_string(config.Terminal.MaxChannels);
  v.TerminalEcho = config.Terminal.Echo;
  // Read as the window reads it: a blank at an end is no other theme.
  v.Theme = std::max(IndexOf(ThemeNames(), TrimmedThemeName(config.ColorTheme.Theme)), 0);
  v.RemoteEnabled = config.Terminal.RemoteEnabled;
  v.ClearChannels = config.Terminal.ClearChannels;
  v.AutoBinRx = config.Terminal.AutoBinRxEnabled;
  v.SevenPlusRx = config.Terminal.SevenPlusRxEnabled;
  v.Sound = config.Terminal.SoundEnabled;
  v.ShowPrompt = config.Terminal.ShowPrompt;
  v.PromptText = config.Terminal.PromptText;
  v.RemoteOn = config.RemoteOn;
  return v;
}

void StoreSettingsValues(const TSettingsValues& v, TAppConfig& config) {
  // The placeholder entry is never stored as a port; any other port text is stored without CR, LF
  // or NUL.
  if (v.Port != kNoSerialPortEntry) config.V24.Port = WithoutLineBreaks(v.Port);
  // On failure ParseNumber leaves Baud untouched, so the default is set explicitly.
  if (!ParseNumber(v.Baud, config.V24.Baud)) config.V24.Baud = 9600;
  // A value of -1 means no kind was chosen, and it keeps the stored kind.
  if (v.Transport >= 0) config.V24.Transport = v.Transport;
  config.TNC.Init = WithoutLineBreaks(v.TncInit);
  config.TNC.Deinit = WithoutLineBreaks(v.TncDeinit);
  config.TNC.InitTNN = WithoutLineBreaks(v.TncInitTnn);
  config.TNC.DeinitTNN = WithoutLineBreaks(v.TncDeinitTnn);
  config.TNC.AGWNeedLogin = v.AgwNeedLogin;
  config.TNC.AGWAutoReconnect = v.AgwAutoReconnect;
  config.TNC.AGWLoginUser = WithoutLineBreaks(v.AgwUser);
  config.TNC.AGWLoginPass = WithoutLineBreaks(v.AgwPassword);
  // "-0" is no SSID: one station, one name, also for the AGWPE server.
  config.TNC.MyCall = CallKey(TrimBlanksAndControls(NormaliseMyCall(v.MyCall)));
  // A channel count that is no number, such as "" or "zehn", becomes 4.
  if (!ParseNumber(v.Channels, config.Terminal.MaxChannels)) config.Terminal.MaxChannels = 4;
  config.Terminal.Echo = v.TerminalEcho;
  if (v.Theme >= 0 && v.Theme < static_cast<int32_t>(ThemeNames().size())) {
    config.ColorTheme.Theme = ThemeNames()[static_cast<size_t>(v.Theme)];
  }
  config.Terminal.RemoteEnabled = v.RemoteEnabled;
  config.Terminal.ClearChannels = v.ClearChannels;
  config.Terminal.AutoBinRxEnabled = v.AutoBinRx;
  config.Terminal.SevenPlusRxEnabled = v.SevenPlusRx;
  config.Terminal.SoundEnabled = v.Sound;
  config.Terminal.ShowPrompt = v.ShowPrompt;
  std::string prompt = WithoutLineBreaks(v.PromptText);
  // The prompt is cut to its first kPromptMaxLength bytes after the line breaks are removed.
  if (prompt.size() > kPromptMaxLength) prompt.resize(kPromptMaxLength);
  config.Terminal.PromptText = prompt;
  config.RemoteOn = v.RemoteOn;
}

std::string TnnSocketProposal(const std::string& home) { return home + "/packetradio/thenetnode/tnn-socket"; }

// Each kind returns its own field: kind 3 gives the socket proposal, kind 4 gives two local AGWPE
// addresses with the login enabled and the warning shown, and every other value gives the scanned
// ports.
TPortField PortFieldFor(int32_t transport, const std::string& port, const std::vector<std::string>& ports,
                        const std::string& home) {
  TPortField f;
  // The TheNetNode fields show for kinds 2 and 3; the baud rate is enabled only for kinds 0 to 2.
  f.TnnFieldsVisible = transport == 2 || transport == 3;
  f.BaudEnabled = transport >= 0 && transport <= 2;
  const bool blank = port.find_first_not_of(" \t") == std::string::npos;
  if (transport == 3) {
    const std::string socket = TnnSocketProposal(home);
    f.Items = {socket};
    // A socket is named by an absolute path outside /dev/; a server's
    // address or a serial device left from another kind is no socket.
    const bool socketPath = !port.empty() && port.front() == '/' && port.compare(0, 5, "/dev/") != 0;
    // For example, a port "/dev/ttyUSB0" left from a serial kind is replaced by the socket
    // proposal, which Selected then finds at index 0.
    f.Text = socketPath ? port : socket;
    f.Selected = IndexOf(f.Items, f.Text);
    return f;
  }
  if (transport == 4) {
    f.Items = {"127.0.0.1:8000", "127.0.0.1:8001"};
    f.Text = port.find(':') != std::string::npos ? port : "127.0.0.1:8000";
    f.Selected = IndexOf(f.Items, f.Text);
    f.AgwLoginEnabled = true;
    f.ErrorVisible = true;
    f.ErrorText = kAgwpeWarning;
    return f;
  }
  // The serial kinds (and none chosen): what the scan found is offered.
  // A port that may be a serial line stays, found by the scan or not; one
  // that cannot (a server's address, a socket) gives the first device
  // found, or an empty field when there is none. Auto takes every form of
  // port (its form picks the kind), so only a blank one is replaced there.
  f.Items = ports;
  const bool fits = transport == 0 ? !blank : CouldBeSerialDevice(port);
  f.Text = fits ? port : ports.empty() ? std::string() : ports.front();
  f.Selected = IndexOf(f.Items, f.Text);
  // With no devices found, the field may still hold a typed port; the placeholder and the warning
  // are set all the same.
  if (ports.empty()) {
    f.Placeholder = kNoSerialPortEntry;
    f.ErrorVisible = true;
    f.ErrorText = kNoSerialPortWarning;
  }
  return f;
}
