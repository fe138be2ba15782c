#include "tests/fakes/FakeTncEngine.h"

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Printable(const std::string& s) {
  std::string r;
  for (unsigned char c : s) r.push_back(c < 0x20 || c >= 0x7F ? '?' : static_cast<char>(c));
  return r;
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

}  // namespace

std::string TFakeTncEngine::Feed(const std::string& in) {
  Out.clear();
  for (unsigned char b : in) {
    if (Hostmode)
      FeedHost(b);
    else
      FeedTerminal(b);
  }
  std::string r;
  r.swap(Out);
  return r;
}

void TFakeTncEngine::FeedTerminal(uint8_t b) {
  if (b == '\r' || b == '\n') {
    const std::string line = Upper(TermLine);
    TermLine.clear();
    if (line.size() >= 7 && line.compare(line.size() - 7, 7, "\x1bJHOST1") == 0) {
      Hostmode = true;
      Pending.clear();
      ++Entries;
    }
    return;
  }
  TermLine.push_back(static_cast<char>(b));
  if (TermLine.size() > 512) TermLine.erase(0, TermLine.size() - 64);
}

void TFakeTncEngine::FeedHost(uint8_t b) {
  Pending.push_back(static_cast<char>(b));
  if (Pending.size() < 3) return;
  const size_t need = 3 + static_cast<size_t>(static_cast<uint8_t>(Pending[2])) + 1;
  if (Pending.size() < need) return;
  TFakeTncFrame f;
  f.Channel = static_cast<uint8_t>(Pending[0]);
  f.Kind = static_cast<uint8_t>(Pending[1]);
  f.Data = Pending.substr(3);
  Pending.clear();
  HandleFrame(f);
}

void TFakeTncEngine::Answer(int ch, uint8_t code, const std::string& text) {
  if (code == 2) ++Errors;
  if (Silent) return;
  Out += Encode(ch, code, text);
}

void TFakeTncEngine::AnswerQueued(int ch) {
  if (Queued[ch].empty()) {
    Answer(ch, 0);
    return;
  }
  if (!Silent) Out += Queued[ch].front();
  Queued[ch].pop_front();
}

void TFakeTncEngine::HandleFrame(const TFakeTncFrame& f) {
  AllFrames.push_back(f);
  if (f.Channel >= kChannels) {
    Answer(f.Channel, 2, "INVALID CHANNEL NUMBER");
    return;
  }
  if (f.Kind == 1) {
    std::string cmd = f.Data;
    if (!cmd.empty() && cmd.back() == '\r') cmd.pop_back();
    HandleCommand(f.Channel, cmd);
    return;
  }
  if (f.Kind != 0) {
    Answer(f.Channel, 2, "INVALID COMMAND: " + Printable(f.Data));
    return;
  }
  Info[f.Channel].push_back(f.Data);
  if (f.Channel > 0 && !Call[f.Channel].empty() && Remote) {
    for (auto& reply : Remote(f.Channel, f.Data))
      if (!reply.empty()) QueueData(f.Channel, reply);
  }
  Answer(f.Channel, 0);
}

void TFakeTncEngine::HandleCommand(int ch, const std::string& cmd) {
  const unsigned char first = cmd.empty() ? 0 : static_cast<unsigned char>(cmd[0]);
  const bool known = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '@' || first == '%';
  if (!known) {
    Answer(ch, 2, "INVALID COMMAND: " + Printable(cmd));
    return;
  }
  const std::string u = Upper(cmd);
  if (u == "G" || u == "G0" || u == "G1") {
    ++Polls[ch];
    AnswerQueued(ch);
    return;
  }
  Cmds[ch].push_back(cmd);
  if (u == "JHOST 0" || u == "JHOST0") {
    Answer(ch, 0);
    Hostmode = false;
    Pending.clear();
    return;
  }
  if (u == "L") {
    Answer(ch, 1, LinkAnswer[ch].empty() ? std::string("0 0 0 0 0 0") : LinkAnswer[ch]);
    return;
  }
  if (u[0] == 'C' && (u.size() == 1 || u[1] == ' ') && ch > 0) {
    std::string call = u.size() > 2 ? u.substr(2) : std::string();
    while (!call.empty() && call[0] == ' ') call.erase(0, 1);
    if (call.empty()) {
      Answer(ch, 1, Call[ch].empty() ? "CHANNEL NOT CONNECTED" : Call[ch]);
      return;
    }
    if (!Call[ch].empty()) {
      Answer(ch, 2, "CHANNEL ALREADY CONNECTED");
      return;
    }
    Answer(ch, 0);
    const std::string bare = call.substr(0, call.find(' '));
    for (const auto& r : Refused)
      if (Upper(r) == bare) {
        QueueLinkMessage(ch, LinkText(ch, "LINK FAILURE with", bare));
        return;
      }
    Call[ch] = bare;
    QueueLinkMessage(ch, LinkText(ch, "CONNECTED to", bare));
    return;
  }
  if (u == "D" && ch > 0) {
    if (Call[ch].empty()) {
      Answer(ch, 2, "CHANNEL NOT CONNECTED");
      return;
    }
    Answer(ch, 0);
    RemoteDisconnect(ch);
    return;
  }
  auto it = CmdAnswers.find(u);
  if (it != CmdAnswers.end()) {
    Answer(ch, it->second.first, it->second.second);
    return;
  }
  Answer(ch, 0);
}

void TFakeTncEngine::SetLinkAnswer(int ch, std::string sixNumbers) { LinkAnswer[Clamp(ch)] = std::move(sixNumbers); }

void TFakeTncEngine::SetCommandAnswer(const std::string& cmd, uint8_t code, std::string text) {
  CmdAnswers[Upper(cmd)] = {code, std::move(text)};
}

void TFakeTncEngine::QueueFrame(int ch, uint8_t code, std::string payload) {
  Queued[Clamp(ch)].push_back(Encode(ch, code, payload));
}

void TFakeTncEngine::QueueMonitor(const std::string& header) { QueueFrame(0, 4, header); }

void TFakeTncEngine::QueueMonitor(const std::string& header, const std::string& info) {
  QueueFrame(0, 5, header);
  QueueFrame(0, 6, info);
}

void TFakeTncEngine::QueueData(int ch, const std::string& data) {
  for (size_t pos = 0; pos < data.size(); pos += 256) QueueFrame(ch, 7, data.substr(pos, 256));
}

void TFakeTncEngine::QueueLinkMessage(int ch, const std::string& text) { QueueFrame(ch, 3, text); }

void TFakeTncEngine::RemoteConnect(int ch, const std::string& call) {
  Call[Clamp(ch)] = call;
  QueueLinkMessage(ch, LinkText(ch, "CONNECTED to", call));
}

void TFakeTncEngine::RemoteDisconnect(int ch) {
  const std::string call = Call[Clamp(ch)];
  Call[Clamp(ch)].clear();
  QueueLinkMessage(ch, LinkText(ch, "DISCONNECTED fm", call));
}
