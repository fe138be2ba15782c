/*
 * Implements the engine's firmware behaviour. Host bytes collect in Input, and each RunPass
 * consumes one terminal byte or one complete host frame. Feed runs passes back to back, while
 * Receive and Step space them PassMs apart. A command frame goes to HandleCommand or HandlePoll;
 * an information frame goes to the linked remote station, the link-setup queue or the air. Answers
 * build up in Out until Feed or Step swaps them out. Frames for later polls wait in Queued already
 * encoded, and link state lives in the per-channel arrays Call, Setup, Via and SetupInfo.
 */
#include "tests/fakes/FakeTncEngine.h"

#include <algorithm>
#include <utility>

namespace {

// Only ASCII letters change, and the length stays the same, so offsets found in the upper-cased
// copy still fit the original.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// How the firmware shows a character in an error text: control
// characters in caret notation ("^A").
std::string Shown(unsigned char c) {
  // Example: 0x01 plus '@' gives 'A', so the byte is shown as "^A".
  if (c < 0x20) return std::string("^") + static_cast<char>(c + '@');
  return std::string(1, static_cast<char>(c));
}

// "(n) WHAT CALL", built by appending (GCC 12 warns falsely on the chain).
std::string LinkText(int ch, const char* what, const std::string& call) {
  std::string s("(");
  s.append(std::to_string(ch));
  s.append(") ");
  s.append(what);
  s.push_back(' ');
  s.append(call);
  return s;
}

// Codes 1..5 carry zero-terminated text, codes 6 and 7 a length-1 byte before the payload, and
// code 0 only the two header bytes. Example: Encode(3, 7, "hi") gives 03 07 01 'h' 'i'.
std::string Encode(int ch, uint8_t code, const std::string& payload) {
  std::string f;
  f.push_back(static_cast<char>(ch));
  f.push_back(static_cast<char>(code));
  if (code >= 1 && code <= 5) {
    f += payload;
    f.push_back('\0');
  } else if (code == 6 || code == 7) {
    f.push_back(static_cast<char>(payload.size() - 1));
    f += payload;
  }
  return f;
}

// Call with an optional SSID: 1..6 letters or digits, then -0..-15.
bool ValidCall(const std::string& call) {
  // With no dash, substr(0, npos) takes the whole text. "N0AAA-15" passes; "N0AAA-16", "-3" and
  // lower-case calls fail. Callers upper-case first. stoi sees at most two digits.
  const size_t dash = call.find('-');
  const std::string base = call.substr(0, dash);
  if (base.empty() || base.size() > 6) return false;
  for (unsigned char c : base)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  if (dash == std::string::npos) return true;
  const std::string ssid = call.substr(dash + 1);
  if (ssid.empty() || ssid.size() > 2) return false;
  for (unsigned char c : ssid)
    if (c < '0' || c > '9') return false;
  return std::stoi(ssid) <= 15;
}

// Without a space the whole text is the first word.
std::string FirstWord(const std::string& s) { return s.substr(0, s.find(' ')); }

bool HasControl(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

constexpr size_t kMaxTextLength = 72;  // "U" texts
constexpr size_t kTerminalLineMax = 255;

}  // namespace

std::string TFakeTncEngine::Feed(const std::string& in) {
  if (Off) return {};
  Input += in;
  // Stops when Input is used up or holds only part of a frame. RunPass has then moved that part
  // into Pending, so it is not lost.
  while (!Input.empty() && RunPass()) {
  }
  std::string r;
  r.swap(Out);
  return r;
}

void TFakeTncEngine::Receive(const std::string& in, uint64_t nowMs) {
  if (in.empty() || Off) return;
  // A TNC with nothing to do starts its next pass as soon as bytes arrive.
  if (Input.empty() && (!Paced || nowMs > LastPass + PassMs)) {
    // An idle TNC backdates LastPass by one pass so the pass is due at nowMs. Example: PassMs 100
    // and now 1000 give LastPass 900, due 1000. Clamping at 0 keeps the unsigned value from
    // wrapping early on.
    LastPass = nowMs >= PassMs ? nowMs - PassMs : 0;
    Paced = true;
  }
  Input += in;
}

uint64_t TFakeTncEngine::NextPassDue() const {
  if (Input.empty() || Stalled) return 0;
  return LastPass + PassMs;
}

std::string TFakeTncEngine::Step(uint64_t nowMs) {
  // After a stall, the backlog's first pass is due at once and later ones come PassMs apart.
  if (Resumed && !Stalled) {
    Resumed = false;
    LastPass = nowMs >= PassMs ? nowMs - PassMs : 0;
  }
  while (!Input.empty() && !Stalled) {
    if (!Paced) {
      LastPass = nowMs >= PassMs ? nowMs - PassMs : 0;
      Paced = true;
    }
    if (nowMs < LastPass + PassMs) break;
    if (!RunPass()) break;  // only part of a frame so far
    // Adding rather than setting keeps the pace even when Step is called late. Example: PassMs
    // 100, LastPass 900 and now 1250 run passes due at 1000, 1100 and 1200.
    LastPass += PassMs;
    if (PassMs == 0) LastPass = nowMs;
  }
  std::string r;
  r.swap(Out);
  return r;
}

// Pending survives across calls, so a frame split over several Receive calls is put back together.
bool TFakeTncEngine::RunPass() {
  if (!Hostmode) {
    const uint8_t b = static_cast<uint8_t>(Input[0]);
    Input.erase(0, 1);
    ++TermBytes;
    FeedTerminal(b);
    return true;
  }
  size_t i = 0;
  for (; i < Input.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(Input[i]);
    // XON is skipped only before a frame starts; inside a frame 0x11 is data.
    if (Pending.empty() && b == 0x11) continue;  // XON between frames
    Pending.push_back(static_cast<char>(b));
    if (Pending.size() < 3) continue;
    // Header of three bytes, then length byte + 1 data bytes. Example: a length byte of 0 needs 4
    // bytes in all.
    const size_t need = 3 + static_cast<size_t>(static_cast<uint8_t>(Pending[2])) + 1;
    if (Pending.size() < need) continue;
    Input.erase(0, i + 1);
    TFakeTncFrame f;
    f.Channel = static_cast<uint8_t>(Pending[0]);
    f.Kind = static_cast<uint8_t>(Pending[1]);
    f.Data = Pending.substr(3);
    Pending.clear();
    HandleFrame(f);
    return true;
  }
  Input.clear();
  return false;
}

// Recorded history (Cmds, Info, AllFrames, Ui, Polls, Errors, Entries) and the scripted answers,
// refusals and holds are kept. Out is not cleared either.
void TFakeTncEngine::RebootIntoTerminalMode() {
  Hostmode = false;
  Pending.clear();
  TermLine.clear();
  Input.clear();
  TermBytes = 0;
  OwnCall.clear();
  Monitor = "N";
  for (auto& q : Queued) q.clear();
  for (auto& c : Call) c.clear();
  for (auto& c : Setup) c.clear();
  for (auto& v : Via) v.clear();
  for (auto& i : SetupInfo) i.clear();
}

void TFakeTncEngine::SetPoweredOff(bool off) {
  // Only an off-to-on change reboots. Switching off drops both unread input and unsent output.
  if (Off && !off) {
    Off = false;
    RebootIntoTerminalMode();
    return;
  }
  Off = off;
  if (off) {
    Input.clear();
    Out.clear();
  }
}

size_t TFakeTncEngine::TransmittedBytes() const {
  size_t n = 0;
  for (const auto& u : Ui) n += u.size();
  return n;
}

// The echo goes into Out. ^X, XON, XOFF and LF are neither echoed nor stored.
void TFakeTncEngine::FeedTerminal(uint8_t b) {
  if (b == 0x18) {  // ^X: the line is dropped
    TermLine.clear();
    return;
  }
  if (b == 0x11 || b == 0x13) return;
  if (b == '\n') return;
  if (b != '\r') {
    // The full-line check comes before the echo, so a refused byte is not echoed. CR never reaches
    // it.
    if (TermLine.size() >= kTerminalLineMax) {
      Out.push_back('\a');  // the line is full
      return;
    }
    // ESC is echoed as "* " but kept as the ESC byte, so the command search below can find it.
    if (b == 0x1B)
      Out += "* ";
    else if (b >= 0x20 && b < 0x7F)
      Out.push_back(static_cast<char>(b));
    else
      Out.push_back('.');
    TermLine.push_back(static_cast<char>(b));
    return;
  }
  Out += "\r\n";
  const std::string line = TermLine;
  TermLine.clear();
  // Only the text after the last ESC counts as a command; anything typed before it is dropped.
  const size_t esc = line.rfind('\x1b');
  if (esc != std::string::npos) {
    const std::string cmd = Upper(line.substr(esc + 1));
    if (cmd == "JHOST1" || cmd == "JHOST 1") {
      // Bytes after this CR stay in Input, and the next RunPass parses them as host frames.
      Hostmode = true;
      Pending.clear();
      ++Entries;
      return;
    }
    if (cmd == "I") Out += OwnCall.empty() ? "* NOCALL *\r\n" : "* " + OwnCall + " *\r\n";
    return;
  }
  // Without an own call even an empty line gives the error. With one, an empty line sends nothing.
  if (OwnCall.empty()) {
    Out += "* NO SOURCE CALLSIGN *\a\r\n";
    return;
  }
  if (!line.empty()) Transmit(line + "\r");  // converse mode: on the air
}

void TFakeTncEngine::Answer(int ch, uint8_t code, const std::string& text) {
  // Errors are counted even while silent.
  if (code == 2) ++Errors;
  if (Silent) return;
  Out += Encode(ch, code, text);
}

void TFakeTncEngine::HandleFrame(const TFakeTncFrame& f) {
  AllFrames.push_back(f);
  // The exact text "G" is needed, so "G0" on channel 255 is an invalid channel.
  const bool listPoll = f.Channel == 255 && f.Kind == 1 && Upper(f.Data) == "G";
  // Channels 11..50 are accepted but not tracked: their information is recorded only in AllFrames.
  if (f.Channel > kFirmwareChannels && !(listPoll && ChannelList)) {
    Answer(f.Channel, 2, "INVALID CHANNEL NUMBER");
    return;
  }
  if (f.Kind == 1) {
    HandleCommand(f.Channel, f.Data);
    return;
  }
  const int ch = f.Channel;
  if (ch < kChannels) Info[ch].push_back(f.Data);
  if (ch > 0 && ch < kChannels && !Call[ch].empty()) {
    DeliverInfo(ch, f.Data);
  } else if (ch > 0 && ch < kChannels && !Setup[ch].empty()) {
    SetupInfo[ch].push_back(f.Data);  // sent once the link stands
  } else if (ch == 0) {
    Transmit(f.Data);  // unproto: a UI frame to the unproto call
  }
  // Every information frame is answered 00, whatever became of it.
  Answer(ch, 0);
}

void TFakeTncEngine::DeliverInfo(int ch, const std::string& info) {
  if (!Remote) return;
  // Empty replies are dropped, so a remote can answer nothing.
  for (auto& reply : Remote(ch, info))
    if (!reply.empty()) QueueData(ch, reply);
}

std::string TFakeTncEngine::Named(int ch, const std::string& call) const {
  const std::string& via = Via[Clamp(ch)];
  return via.empty() ? call : call + " via " + via;
}

bool TFakeTncEngine::LinkedElsewhere(int ch, const std::string& call) const {
  for (int i = 1; i < kChannels; ++i)
    if (i != ch && Call[i] == call) return true;
  return false;
}

void TFakeTncEngine::HandlePoll(int ch, const std::string& rawArg) {
  ++Polls[ch == 255 ? kChannels : Clamp(ch)];
  if (ch == 255) {
    std::string list;
    for (int c = 0; c < kChannels; ++c)
      if (!Queued[c].empty()) list.push_back(static_cast<char>(c + 1));
    Answer(255, 1, list);
    return;
  }
  std::string arg = rawArg;
  while (!arg.empty() && arg[0] == ' ') arg.erase(0, 1);
  // 0: information only, 1: link and status messages only, -1: anything.
  int filter = -1;
  if (!arg.empty()) {
    if (arg[0] >= '2' && arg[0] <= '9') {
      Answer(ch, 2, "INVALID VALUE: " + arg.substr(0, 1));
      return;
    }
    // Any first character other than '1' gives 0, so "G\r" and "Gx" filter for information.
    filter = arg[0] == '1' ? 1 : 0;  // "G\r" reads as "G0"
  }
  // Channels 11..50 have no queues and always report nothing waiting.
  if (ch >= kChannels) {
    Answer(ch, 0);
    return;
  }
  auto& q = Queued[ch];
  // Byte 1 of an encoded frame is its code. The first matching frame is taken; the others keep
  // their order.
  for (auto it = q.begin(); it != q.end(); ++it) {
    const uint8_t code = static_cast<uint8_t>((*it)[1]);
    const bool status = code >= 1 && code <= 3;
    if (filter == 0 && status) continue;
    if (filter == 1 && !status) continue;
    if (!Silent) Out += *it;
    q.erase(it);
    return;
  }
  Answer(ch, 0);
}

void TFakeTncEngine::HandleCommand(int ch, const std::string& cmd) {
  // An empty command counts as byte 0, shown as "^@". After this check cmd is not empty, so u[0]
  // is safe.
  const unsigned char first = cmd.empty() ? 0 : static_cast<unsigned char>(cmd[0]);
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  if (!letter && first != '@' && first != '%') {
    Answer(ch, 2, "INVALID COMMAND: " + Shown(first));
    return;
  }
  const std::string u = Upper(cmd);
  // Polls are handled before the channel check and are not recorded in Cmds.
  if (u[0] == 'G') {
    HandlePoll(ch, cmd.substr(1));
    return;
  }
  if (ch >= kChannels) {
    Answer(ch, 0);
    return;
  }
  if (u == "JHOST1") {  // a host checking the frame boundary
    Answer(ch, 0);
    return;
  }
  Cmds[ch].push_back(cmd);
  std::string arg = cmd.size() > 1 ? cmd.substr(1) : std::string();
  while (!arg.empty() && arg[0] == ' ') arg.erase(0, 1);
  const std::string uarg = Upper(arg);

  // Example: "JHOST 0X" gives rest "0X", so TermLine starts as "X". Other JHOST forms, such as
  // "JHOST 1" with a space, answer 00 and stay in host mode.
  if (u.rfind("JHOST", 0) == 0) {
    std::string rest = u.substr(5);
    while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    if (!rest.empty() && rest[0] == '0') {
      Answer(ch, 0);
      Hostmode = false;
      Pending.clear();
      TermBytes = 0;
      TermLine = cmd.substr(cmd.size() - (rest.size() - 1));  // what followed the 0
      return;
    }
    Answer(ch, 0);
    return;
  }
  // Keyed by the whole upper-cased command with its argument: an answer set for "V" does not cover
  // "V x".
  auto it = CmdAnswers.find(u);
  if (it != CmdAnswers.end()) {
    Answer(ch, it->second.first, it->second.second);
    return;
  }
  if (u[0] == '@') {
    // A bare "@" tests a space, which is not in the list, so it is refused.
    const char x = u.size() > 1 ? u[1] : ' ';
    if (std::string("ABDGHIKLMPRSTUV").find(x) == std::string::npos) {
      Answer(ch, 2, "INVALID EXTENDED COMMAND: " + Shown(static_cast<unsigned char>(cmd.size() > 1 ? cmd[1] : ' ')));
      return;
    }
    if (u == "@B") {
      Answer(ch, 1, "8192");
      return;
    }
    Answer(ch, 0);
    return;
  }
  const char c = u[0];
  const bool bare = u.size() == 1;
  // A letter must be alone or followed by a space, except 'J'. Example: "CN0BBB" gives INVALID
  // COMMAND: C.
  if (!bare && u[1] != ' ' && c != 'J') {
    Answer(ch, 2, "INVALID COMMAND: " + Shown(static_cast<unsigned char>(cmd[0])));
    return;
  }
  switch (c) {
    case 'Q':
      Answer(ch, 2, "INVALID COMMAND: Q");
      return;
    case 'V':
      Answer(ch, 1, "TF2.7b/Linux");
      return;
    case 'L': {
      int status = 0, info = 0;
      // Code 6 is not counted on its own, since it follows a code 5 header.
      for (const auto& f : Queued[ch]) {
        const uint8_t code = static_cast<uint8_t>(f[1]);
        if (code >= 1 && code <= 3) ++status;
        if (code == 7 || code == 4 || code == 5) ++info;
      }
      if (ch == 0) {
        Answer(ch, 1, std::to_string(status) + " " + std::to_string(info));
        return;
      }
      if (!LinkAnswer[ch].empty()) {
        Answer(ch, 1, LinkAnswer[ch]);
        return;
      }
      // State 1 is link setup, 4 information transfer.
      const char* state = !Call[ch].empty() ? "4" : (!Setup[ch].empty() ? "1" : "0");
      Answer(ch, 1, std::to_string(status) + " " + std::to_string(info) + " 0 0 0 " + state);
      return;
    }
    case 'I':
      if (bare) {
        Answer(ch, 1, OwnCall);
        return;
      }
      // uarg is the whole argument, so "I N0AAA X" fails on the space.
      if (!ValidCall(uarg)) {
        Answer(ch, 2, "INVALID CALLSIGN");
        return;
      }
      if (!Call[ch].empty()) {
        Answer(ch, 2, "NOT WHILE CONNECTED");
        return;
      }
      OwnCall = uarg;
      Answer(ch, 0);
      return;
    case 'C': {
      if (ch == 0) {  // the unproto destination
        Answer(ch, 0);
        return;
      }
      if (bare) {
        // The call of a connect still in link setup is named already.
        const std::string& named = !Call[ch].empty() ? Call[ch] : Setup[ch];
        Answer(ch, 1, named.empty() ? "CHANNEL NOT CONNECTED" : Named(ch, named));
        return;
      }
      // A trailing CR stays in the word, so "C N0BBB\r" fails ValidCall. Example: "N0BBB-0"
      // becomes "N0BBB".
      std::string call = FirstWord(uarg);
      // SSID 0 is no SSID: the firmware names the station without it.
      if (call.size() > 2 && call.compare(call.size() - 2, 2, "-0") == 0) call.resize(call.size() - 2);
      if (!ValidCall(call)) {
        Answer(ch, 2, "INVALID CALLSIGN");
        return;
      }
      // A call linked on this same channel may be connected again.
      if (LinkedElsewhere(ch, call)) {
        Answer(ch, 2, "STATION ALREADY CONNECTED");
        return;
      }
      Answer(ch, 0);
      for (const auto& r : Refused)
        if (Upper(r) == call) {
          // Refusal returns before Via is set, so the failure text carries the bare call.
          QueueLinkMessage(ch, LinkText(ch, "LINK FAILURE with", call));
          return;
        }
      {
        // The rest names the path ("C DL1ABC DB0XYZ", "C DL1ABC via DB0XYZ").
        std::string path = uarg.size() > FirstWord(uarg).size() ? uarg.substr(FirstWord(uarg).size()) : "";
        std::string via;
        size_t at = 0;
        // Example: "C DL1ABC V DB0XYZ DB0ABC" gives Via "DB0XYZ DB0ABC"; "VIA" and "V" are
        // skipped.
        while (at < path.size()) {
          while (at < path.size() && path[at] == ' ') ++at;
          const size_t end = std::min(path.find(' ', at), path.size());
          const std::string word = path.substr(at, end - at);
          if (!word.empty() && word != "VIA" && word != "V") via += (via.empty() ? "" : " ") + word;
          at = end;
        }
        Via[ch] = via;
      }
      for (const auto& h : Held)
        if (Upper(h) == call) {
          // A held connect leaves Call alone, so "L" reports state 1 until CompleteHeldConnect.
          Setup[ch] = call;
          SetupInfo[ch].clear();
          return;
        }
      // This replaces any link the channel already had.
      Call[ch] = call;
      QueueLinkMessage(ch, LinkText(ch, "CONNECTED to", Named(ch, call)));
      return;
    }
    case 'D':
      if (ch != 0 && Call[ch].empty() && !Setup[ch].empty()) {
        // The link setup is given up, and what waited for it with it.
        Answer(ch, 0);
        SetupInfo[ch].clear();
        QueueLinkMessage(ch, LinkText(ch, "DISCONNECTED fm", Named(ch, std::exchange(Setup[ch], {}))));
        Via[ch].clear();
        return;
      }
      if (ch == 0 || Call[ch].empty()) {
        Answer(ch, 1, "CHANNEL NOT CONNECTED");
        return;
      }
      Answer(ch, 0);
      RemoteDisconnect(ch);
      return;
    case 'M':
      if (bare) {
        Answer(ch, 1, Monitor);
        return;
      }
      // The mode is stored upper-cased, as given, if it uses only these letters.
      if (uarg.empty() || uarg.find_first_not_of("NIUSCE+-") != std::string::npos) {
        Answer(ch, 2, "INVALID PARAMETER");
        return;
      }
      Monitor = uarg;
      Answer(ch, 0);
      return;
    case 'U': {
      const size_t sp = arg.find(' ');
      // Example: "U 1 hello" checks "hello". Without a space the text is empty.
      const std::string text = sp == std::string::npos ? std::string() : arg.substr(sp + 1);
      if (text.size() > kMaxTextLength) {
        Answer(ch, 2, "MESSAGE TOO LONG");
        return;
      }
      Answer(ch, 0);
      return;
    }
    default:
      // Catches a CR the host left inside the argument.
      if (HasControl(arg)) {
        Answer(ch, 2, "INVALID PARAMETER");
        return;
      }
      Answer(ch, 0);
      return;
  }
}

// Stored as text and returned whole by "L" on channels 1..10.
void TFakeTncEngine::SetLinkAnswer(int ch, std::string sixNumbers) { LinkAnswer[Clamp(ch)] = std::move(sixNumbers); }

void TFakeTncEngine::SetCommandAnswer(const std::string& cmd, uint8_t code, std::string text) {
  // The key is upper-cased to match the lookup in HandleCommand.
  CmdAnswers[Upper(cmd)] = {code, std::move(text)};
}

void TFakeTncEngine::QueueFrame(int ch, uint8_t code, std::string payload) {
  // Frames are encoded at queue time, so a poll only copies their bytes.
  Queued[Clamp(ch)].push_back(Encode(ch, code, payload));
}

void TFakeTncEngine::QueueMonitor(const std::string& header) { QueueFrame(0, 4, header); }

void TFakeTncEngine::QueueMonitor(const std::string& header, const std::string& info) {
  QueueFrame(0, 5, header);
  QueueFrame(0, 6, info);
}

void TFakeTncEngine::QueueData(int ch, const std::string& data) {
  // Each 256-byte chunk fits the length byte (size-1 at most 255). Empty data queues nothing.
  for (size_t pos = 0; pos < data.size(); pos += 256) QueueFrame(ch, 7, data.substr(pos, 256));
}

void TFakeTncEngine::QueueLinkMessage(int ch, const std::string& text) { QueueFrame(ch, 3, text); }

void TFakeTncEngine::RemoteConnect(int ch, const std::string& call, const std::string& via) {
  // No checks here: this overwrites any link or path the channel had.
  Call[Clamp(ch)] = call;
  Via[Clamp(ch)] = via;
  QueueLinkMessage(ch, LinkText(ch, "CONNECTED to", Named(ch, call)));
}

void TFakeTncEngine::CompleteHeldConnect(int ch) {
  const int c = Clamp(ch);
  if (Setup[c].empty()) return;
  Call[c] = std::exchange(Setup[c], {});
  // The link message is queued before the remote's replies, so the host polls it first.
  QueueLinkMessage(ch, LinkText(ch, "CONNECTED to", Named(ch, Call[c])));
  // What waited for the link goes out now.
  for (const auto& info : std::exchange(SetupInfo[c], {})) DeliverInfo(c, info);
}

void TFakeTncEngine::FailHeldConnect(int ch) {
  const int c = Clamp(ch);
  if (Setup[c].empty()) return;
  SetupInfo[c].clear();  // thrown away with the link
  // Via is cleared only after Named has used it for the failure text.
  QueueLinkMessage(ch, LinkText(ch, "LINK FAILURE with", Named(ch, std::exchange(Setup[c], {}))));
  Via[c].clear();
}

void TFakeTncEngine::BusyHeldConnect(int ch) {
  const int c = Clamp(ch);
  if (Setup[c].empty()) return;
  SetupInfo[c].clear();
  QueueLinkMessage(ch, LinkText(ch, "BUSY fm", Named(ch, std::exchange(Setup[c], {}))));
  Via[c].clear();
}

void TFakeTncEngine::RemoteDisconnect(int ch) {
  const int c = Clamp(ch);
  const std::string call = Call[c];
  Call[c].clear();
  // Named reads Via before it is cleared, so the disconnect text keeps the link's path.
  QueueLinkMessage(ch, LinkText(ch, "DISCONNECTED fm", Named(ch, call)));
  Via[c].clear();
}
