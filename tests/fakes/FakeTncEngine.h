#pragma once
// The firmware logic of FakeTnc, without any line: bytes from the host in,
// bytes for the host out. Behaves like a WA8DED host-mode TNC:
// - terminal mode until ESC "JHOST1" CR; other bytes are ignored there;
// - in host mode frames (channel, kind, length-1, data) are parsed strictly
//   and answered only when complete; a frame for a channel above 10, an
//   unknown command (anything not starting with a letter, '@' or '%', e.g.
//   the 0x01 probe bytes) or an unknown kind gives an error frame (code 2)
//   "INVALID ...";
// - "G" gives the next frame queued for the channel, or 0 0 ... (code 0);
// - "L" gives the six numbers (code 1); "C call" and "D" queue the link
//   messages "(n) CONNECTED to CALL" / "(n) DISCONNECTED fm CALL" (code 3)
//   for the next "G" on that channel; "JHOST 0" / "JHOST0" back to terminal
//   mode; other commands are recorded and answered with code 0 (or the
//   answer set with SetCommandAnswer);
// - information on a connected channel goes to the scripted remote station,
//   whose replies come back as code 7 data on the next "G".
// Not thread-safe by itself: TFakeTnc and TFakeTncTransport lock around it.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct TFakeTncFrame {
  int Channel = 0;
  int Kind = 0;  // 0 information, 1 command
  std::string Data;
};

// Called with the channel and the information the host sent; returns the
// texts the remote station answers (each queued as one code-7 frame).
using TFakeRemoteStation = std::function<std::vector<std::string>(int channel, const std::string& info)>;

class TFakeTncEngine {
public:
  static constexpr int kChannels = 11;

  explicit TFakeTncEngine(bool startInHostmode = false) : Hostmode(startInHostmode) {}

  // Host bytes in; returns what the TNC writes back.
  std::string Feed(const std::string& in);

  bool InHostmode() const { return Hostmode; }
  void SetHostmode(bool on) { Hostmode = on; Pending.clear(); TermLine.clear(); }
  // Silent: frames are still parsed and recorded, nothing is answered.
  void SetSilent(bool on) { Silent = on; }
  void SetRemoteStation(TFakeRemoteStation fn) { Remote = std::move(fn); }
  void SetLinkAnswer(int ch, std::string sixNumbers);
  void SetCommandAnswer(const std::string& cmd, uint8_t code, std::string text);
  // Connects to this call fail with "(n) LINK FAILURE with CALL".
  void RefuseConnectsTo(std::string call) { Refused.push_back(std::move(call)); }

  // Frames delivered one per "G" on their channel, in order.
  void QueueFrame(int ch, uint8_t code, std::string payload);
  void QueueMonitor(const std::string& header);                            // code 4, channel 0
  void QueueMonitor(const std::string& header, const std::string& info);   // code 5 + 6, channel 0
  void QueueData(int ch, const std::string& data);                         // code 7
  void QueueLinkMessage(int ch, const std::string& text);                  // code 3
  void RemoteConnect(int ch, const std::string& call);
  void RemoteDisconnect(int ch);

  // Inspection. Commands exclude the "G" polls (see PollCount); CR removed.
  const std::vector<std::string>& Commands(int ch) const { return Cmds[Clamp(ch)]; }
  const std::vector<std::string>& Infos(int ch) const { return Info[Clamp(ch)]; }
  const std::vector<TFakeTncFrame>& Frames() const { return AllFrames; }
  int PollCount(int ch) const { return Polls[Clamp(ch)]; }
  int ErrorAnswers() const { return Errors; }
  bool Connected(int ch) const { return !Call[Clamp(ch)].empty(); }
  const std::string& ConnectedCall(int ch) const { return Call[Clamp(ch)]; }
  // Times host mode was switched on from terminal mode.
  int HostmodeEntries() const { return Entries; }

private:
  static int Clamp(int ch) { return ch < 0 ? 0 : (ch >= kChannels ? kChannels - 1 : ch); }
  void FeedTerminal(uint8_t b);
  void FeedHost(uint8_t b);
  void HandleFrame(const TFakeTncFrame& f);
  void HandleCommand(int ch, const std::string& cmd);
  void Answer(int ch, uint8_t code, const std::string& text = {});
  void AnswerQueued(int ch);

  bool Hostmode;
  bool Silent = false;
  int Entries = 0;
  std::string TermLine;
  std::string Pending;  // bytes of the host frame being received
  std::string Out;
  std::deque<std::string> Queued[kChannels];  // encoded frames per channel
  std::vector<std::string> Cmds[kChannels];
  std::vector<std::string> Info[kChannels];
  std::vector<TFakeTncFrame> AllFrames;
  int Polls[kChannels] = {};
  int Errors = 0;
  std::string Call[kChannels];
  std::string LinkAnswer[kChannels];
  std::map<std::string, std::pair<uint8_t, std::string>> CmdAnswers;
  std::vector<std::string> Refused;
  TFakeRemoteStation Remote;
};
