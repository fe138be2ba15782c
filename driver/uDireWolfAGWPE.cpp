// Creation, settings, opening and closing of the AGWPE driver.
#include "driver/uDireWolfAGWPE.h"

#include "driver/uTCPTransport.h"

#include <charconv>

// Defaults come first: the whole text is the host and the port is 8000. Only the first colon
// splits, so "localhost:8001" gives localhost and 8001, and ":8010" gives an empty host that
// becomes 127.0.0.1.
void ParseAgwpeEndpoint(const std::string& portText, std::string& host, int& tcpPort) {
  tcpPort = kAGWDefaultTcpPort;
  host = portText;
  const size_t colon = portText.find(':');
  if (colon != std::string::npos) {
    host = portText.substr(0, colon);
    const std::string num = portText.substr(colon + 1);
    int v = 0;
    auto r = std::from_chars(num.data(), num.data() + num.size(), v);
    // The number counts only when from_chars used every character and the value lies in 1..65535:
    // "80x", "0" and "70000" all leave 8000.
    if (r.ec == std::errc() && r.ptr == num.data() + num.size() && !num.empty() && v > 0 && v <= 65535)
      tcpPort = v;
  }
  if (host.empty()) host = "127.0.0.1";
}

// Example: "1:N0CALL-2 x" after TrimAGW is cut at its first blank to "1:N0CALL-2", then its
// character-and-colon prefix is dropped, giving "N0CALL-2".
std::string AgwpeCallFromText(const std::string& text) {
  std::string s = TrimAGW(text);
  const size_t blank = s.find(' ');
  if (blank != std::string::npos) s.resize(blank);
  if (s.size() >= 2 && s[1] == ':') s.erase(0, 2);
  return s;
}

TTNC3HostmodeAGWPE::TTNC3HostmodeAGWPE(std::string port, int baud, TDriverEnv env)
    : TTNC3HostmodeBase(std::move(port), baud, std::move(env)) {
  // The endpoint is read once here; every CreateTransport connects to these Host and TcpPort.
  ParseAgwpeEndpoint(GetPort(), Host, TcpPort);
}

TTNC3HostmodeAGWPE::~TTNC3HostmodeAGWPE() { StopWorker(); }

void TTNC3HostmodeAGWPE::SetLogin(bool needLogin, std::string user, std::string pass) {
  NeedLogin = needLogin;
  LoginUser = std::move(user);
  LoginPass = std::move(pass);
}

std::string TTNC3HostmodeAGWPE::GetVersionText() const {
  if (!VersionKnown.load()) return "unbekannt";
  return AgwDecimal(VersionMajor.load()) + "." + AgwDecimal(VersionMinor.load());
}

std::string TTNC3HostmodeAGWPE::GetPortName(int port) const {
  // Checked before the lock: Ports holds kAGWMaxPort + 1 entries, and one the server never
  // described gives empty.
  if (port < 0 || port > kAGWMaxPort) return {};
  std::lock_guard<std::mutex> lock(PortsLock);
  return Ports[port].Valid ? Ports[port].Name : std::string();
}

void TTNC3HostmodeAGWPE::QueryHeard(int port) { SendCommand(0, "@H " + AgwDecimal(port)); }

void TTNC3HostmodeAGWPE::SetChannelRadioPort(int channel, int port) {
  // A channel or port out of range is ignored silently.
  if (channel < 0 || channel > 10 || port < 0 || port > kAGWMaxPort) return;
  SendCommand(channel, "@P " + AgwDecimal(port));
}

std::shared_ptr<ITransport> TTNC3HostmodeAGWPE::CreateTransport() {
  return std::make_shared<TTCPTransport>(Host, static_cast<uint16_t>(TcpPort));
}

bool TTNC3HostmodeAGWPE::EnterHostmode() {
  auto t = GetTransport();
  if (!t || !t->IsOpen()) return false;
  // Every pause returns false once a stop is asked, and the open then fails.
  if (!PauseMs(100)) return false;
  t->Drain();
  Parser.Reset();
  FInHostmode.store(true);
  // A new server connection starts with monitoring and raw frames off;
  // what the owner had switched on is switched on again below.
  const bool wantMonitor = MonitorOn.exchange(false);
  const bool wantRaw = RawOn.exchange(false);
  LoginOK.store(false);
  Registered.store(false);
  if (NeedLogin && !LoginUser.empty()) {
    SendLogin();
    if (!PauseMs(100)) return false;
  }
  if (!MyCall.empty()) {
    WriteAGWFrame('X', 0, MyCall, "", "", kAGWPidText);
    if (!PauseMs(60)) return false;
  }
  RequestVersion();
  if (!PauseMs(50)) return false;
  RequestPorts();
  // The server toggles these, so each goes out once.
  if (wantMonitor) {
    WriteAGWFrame('m', 0, "", "", "", kAGWPidText);
    MonitorOn.store(true);
  }
  if (wantRaw) {
    WriteAGWFrame('k', 0, "", "", "", kAGWPidText);
    RawOn.store(true);
  }
  return true;
}

void TTNC3HostmodeAGWPE::LeaveHostmode() {
  auto t = GetTransport();
  if (!t || !t->IsOpen()) return;
  DisconnectAllChannels();
  // Each toggle goes out only when it was on, since the server flips them; connections end before
  // the call is unregistered.
  if (RawOn.exchange(false)) WriteAGWFrame('k', 0, "", "", "", kAGWPidText);
  if (MonitorOn.exchange(false)) WriteAGWFrame('m', 0, "", "", "", kAGWPidText);
  if (Registered.load() && !MyCall.empty()) {
    WriteAGWFrame('x', 0, MyCall, "", "", kAGWPidText);
    Registered.store(false);
  }
  // SleepMs, not PauseMs: Close has stopped the worker, so StopRequested is set and PauseMs would
  // return at once.
  Clock().SleepMs(100);
}

// Both feed the one stream parser, which hands each whole frame back to this object as its sink.
void TTNC3HostmodeAGWPE::ParseByte(uint8_t b) { Parser.Feed(&b, 1, *this); }

void TTNC3HostmodeAGWPE::ParseReceived(const uint8_t* p, size_t n) { Parser.Feed(p, n, *this); }
