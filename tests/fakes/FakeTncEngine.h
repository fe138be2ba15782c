#pragma once
// The firmware logic of FakeTnc, without any line: bytes from the host in,
// bytes for the host out. It is a double of real WA8DED host-mode firmware
// (TF 2.7b, as measured on a pty and its socket with a second station over
// the air); its behaviour follows those measurements, not a paper protocol:
//
// Host mode
// - Frames host -> TNC are channel, kind, length-1, bytes. Kind 1 is a
//   command; every other kind is information. A command frame carries the
//   command text alone: a CR inside it is part of the argument ("C N0BBB\r"
//   is INVALID CALLSIGN, "M USIC\r" INVALID PARAMETER, "G\r" means "G0").
// - Lock-step: every host frame gets exactly one answer frame on its
//   channel. One frame is handled per pass of the main loop; with a pass
//   time P, frames that arrive back to back are answered P ms apart, a
//   frame that arrives at an idle TNC at once (P = 0: everything at once).
// - "G" gives the next queued frame of any kind, "G0" information only
//   (codes 4..7), "G1" link and status messages only (codes 1..3), "G2" and
//   up "INVALID VALUE: n"; nothing queued gives "ch 00". "G" on channel 255
//   lists the channels with something queued, one byte ch+1 each (monitor
//   is 01), code 1. Channels above 50 are "INVALID CHANNEL NUMBER".
// - Answers: "L" on 0 "a b" (status, monitor frames waiting), on 1..50 the
//   six numbers (status, info, unsent, unacked, tries, state 4 = linked);
//   "@B" "8192"; "V" "TF2.7b/Linux"; "I" the own call (empty text without
//   one); "I call" sets it ("NOT WHILE CONNECTED" on a linked channel);
//   "C call" 00, then "(n) CONNECTED to CALL" for the next "G" (again on a
//   channel already linked to it; "STATION ALREADY CONNECTED" when another
//   channel is); "C" alone the linked call or "CHANNEL NOT CONNECTED" (code
//   1, not an error; during a link setup already the call, while "L" gives
//   state 1); a link through digipeaters is named with its path, in "C"
//   and in the link texts ("DL1ABC via DB0XYZ"); calls keep their SSID,
//   SSID 0 written without "-0"; "D" likewise, or 00 then "(n)
//   DISCONNECTED fm CALL";
//   "U n text" "MESSAGE TOO LONG" over 72 characters; "M" alone the monitor
//   mode ("N" by default), "M mode" sets it; "Q" "INVALID
//   COMMAND: Q", unknown "@x" "INVALID EXTENDED COMMAND: x"; probe bytes
//   0x01 make "INVALID COMMAND: ^A". "JHOST 0" / "JHOST0" answer 00 and go
//   back to terminal mode (what follows the 0 stays in the terminal line);
//   "JHOST1" in host mode answers 00. Other commands are recorded and
//   answered 00, or with the answer set by SetCommandAnswer.
// - Information on channel 0 goes out as a UI frame to CQ (see UiFrames);
//   on a linked channel it goes to the scripted remote station, whose
//   replies come back as code 7 frames; on a channel whose connect is in
//   link setup it waits for the link, and is thrown away when the setup
//   fails (LINK FAILURE, BUSY, "D"); on a channel without a link it
//   reaches nobody (answered OK all the same).
// - An XON (0x11) where a frame would start is flow control, not a byte.
//
// Terminal mode (a TNC just switched on, or after a reboot)
// - Input is echoed (printable bytes as they are, CR as CR LF, ESC as
//   "* "), one input byte per pass. ^X clears the line. ESC "JHOST1" CR
//   enters host mode; bytes after the CR wait and are read in host mode.
//   ESC "I" CR shows the own call. A control character is echoed as ".";
//   a line holds 255 characters, each one more is answered BEL. An empty
//   line without a call set gives "\r\n* NO SOURCE CALLSIGN *\a\r\n"; with
//   a call set a typed line goes out over the air as a UI frame to CQ
//   (converse mode).
//
// Faults to script: SetSilent (nothing answered), SetStalled / stall from
// FakeTnc (frozen; afterwards the whole backlog is answered in order),
// SetPoweredOff (switched off: what the host sends is lost), and
// RebootIntoTerminalMode (a cold restart: terminal mode, no own call, the
// firmware defaults, links and queued frames gone). Links stay when only
// the host goes away and comes back ("JHOST 0", or no goodbye at all).
//
// Time: Receive() queues host bytes, Step(now) runs the passes due by
// then and returns what the TNC wrote. Feed() is both at once with no
// pacing (the pass time and a stall do not apply).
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
  // Channels with per-channel inspection (0..10); the firmware itself has 50.
  static constexpr int kChannels = 11;
  static constexpr int kFirmwareChannels = 50;

  explicit TFakeTncEngine(bool startInHostmode = false) : Hostmode(startInHostmode) {}

  // Host bytes in, all handled now; returns what the TNC writes back.
  std::string Feed(const std::string& in);
  // Paced operation: queue host bytes (at time now), then run the passes.
  void Receive(const std::string& in, uint64_t nowMs);
  std::string Step(uint64_t nowMs);
  // When the next pass is due (0: nothing waiting or stalled).
  uint64_t NextPassDue() const;
  // Milliseconds per pass of the main loop while it has work (0: none).
  void SetPassTime(uint32_t ms) { PassMs = ms; }
  uint32_t PassTime() const { return PassMs; }

  bool InHostmode() const { return Hostmode; }
  void SetHostmode(bool on) { Hostmode = on; Pending.clear(); TermLine.clear(); Input.clear(); }
  // Silent: frames are still parsed and recorded, nothing is answered.
  void SetSilent(bool on) { Silent = on; }
  // Frozen: nothing is read or answered; the backlog is worked off after.
  void SetStalled(bool on) {
    Resumed = Stalled && !on;
    Stalled = on;
  }
  bool IsStalled() const { return Stalled; }
  // A cold restart: terminal mode, no own call, monitor off, no links,
  // nothing queued.
  void RebootIntoTerminalMode();
  // Off: host bytes are lost and nothing is answered. Switching on again is
  // a cold restart.
  void SetPoweredOff(bool off);
  bool PoweredOff() const { return Off; }
  const std::string& MonitorMode() const { return Monitor; }
  void SetOwnCall(std::string call) { OwnCall = std::move(call); }
  const std::string& OwnCallSign() const { return OwnCall; }
  void SetRemoteStation(TFakeRemoteStation fn) { Remote = std::move(fn); }
  void SetLinkAnswer(int ch, std::string sixNumbers);
  void SetCommandAnswer(const std::string& cmd, uint8_t code, std::string text);
  // Connects to this call fail with "(n) LINK FAILURE with CALL".
  void RefuseConnectsTo(std::string call) { Refused.push_back(std::move(call)); }
  // Connects to this call stay in link setup (answered 00, no link
  // message) until CompleteHeldConnect; "D" meanwhile gives the setup up
  // with "(n) DISCONNECTED fm CALL", as it ends a link. (The firmware's
  // answer to "D" during a setup was not measured.)
  void HoldConnectsTo(std::string call) { Held.push_back(std::move(call)); }
  void CompleteHeldConnect(int ch);
  // The held connect's tries are used up: "(n) LINK FAILURE with CALL".
  void FailHeldConnect(int ch);
  // The called station refuses the held connect: "(n) BUSY fm CALL".
  void BusyHeldConnect(int ch);
  // Information written during the held connect's link setup, waiting.
  size_t SetupInfoWaiting(int ch) const { return SetupInfo[Clamp(ch)].size(); }
  bool InLinkSetup(int ch) const { return !Setup[Clamp(ch)].empty(); }
  // Off: "G" on channel 255 is an invalid channel (a TNC without the list).
  void SetChannelListPoll(bool on) { ChannelList = on; }

  // Frames delivered one per "G" on their channel, in order.
  void QueueFrame(int ch, uint8_t code, std::string payload);
  void QueueMonitor(const std::string& header);                            // code 4, channel 0
  void QueueMonitor(const std::string& header, const std::string& info);   // code 5 + 6, channel 0
  void QueueData(int ch, const std::string& data);                         // code 7, 256 bytes a frame
  void QueueLinkMessage(int ch, const std::string& text);                  // code 3
  // via: the digipeaters the link runs through ("DB0XYZ DB0ABC").
  void RemoteConnect(int ch, const std::string& call, const std::string& via = {});
  void RemoteDisconnect(int ch);
  size_t QueuedFrames(int ch) const { return Queued[Clamp(ch)].size(); }

  // Inspection. Commands exclude the "G" polls (see PollCount) and the
  // "JHOST1" a host sends in host mode to check the frame boundary; they
  // hold the command text as received (a CR the host sent stays in it).
  const std::vector<std::string>& Commands(int ch) const { return Cmds[Clamp(ch)]; }
  const std::vector<std::string>& Infos(int ch) const { return Info[Clamp(ch)]; }
  const std::vector<TFakeTncFrame>& Frames() const { return AllFrames; }
  int PollCount(int ch) const { return Polls[ch == 255 ? kChannels : Clamp(ch)]; }
  int ErrorAnswers() const { return Errors; }
  bool Connected(int ch) const { return !Call[Clamp(ch)].empty(); }
  const std::string& ConnectedCall(int ch) const { return Call[Clamp(ch)]; }
  // Times host mode was switched on from terminal mode.
  int HostmodeEntries() const { return Entries; }
  // Everything that went out over the air as UI frames to CQ.
  const std::vector<std::string>& UiFrames() const { return Ui; }
  size_t TransmittedBytes() const;
  // Host bytes read in terminal mode since the last switch to it.
  size_t TerminalBytesRead() const { return TermBytes; }
  // Host bytes received but not handled yet (a stall's backlog).
  size_t Backlog() const { return Input.size(); }

private:
  static int Clamp(int ch) { return ch < 0 ? 0 : (ch >= kChannels ? kChannels - 1 : ch); }
  // One pass: one frame (host mode) or one byte (terminal mode); false
  // when the input held nothing that could be handled.
  bool RunPass();
  void FeedTerminal(uint8_t b);
  void HandleFrame(const TFakeTncFrame& f);
  void HandleCommand(int ch, const std::string& cmd);
  void HandlePoll(int ch, const std::string& arg);
  void Answer(int ch, uint8_t code, const std::string& text = {});
  void Transmit(const std::string& info) { Ui.push_back(info); }
  bool LinkedElsewhere(int ch, const std::string& call) const;
  // CALL, or "CALL via DIGI ..." for a link through digipeaters.
  std::string Named(int ch, const std::string& call) const;
  void DeliverInfo(int ch, const std::string& info);

  bool Hostmode;
  bool Silent = false;
  bool Stalled = false;
  bool Off = false;
  std::string Monitor = "N";
  bool ChannelList = true;
  uint32_t PassMs = 0;
  uint64_t LastPass = 0;
  bool Paced = false;
  bool Resumed = false;  // the backlog after a stall is worked off at the pace
  int Entries = 0;
  size_t TermBytes = 0;
  std::string OwnCall;
  std::string TermLine;
  std::string Input;    // host bytes not yet handled
  std::string Pending;  // bytes of the host frame being received
  std::string Out;
  std::deque<std::string> Queued[kChannels];  // encoded frames per channel
  std::vector<std::string> Cmds[kChannels];
  std::vector<std::string> Info[kChannels];
  std::vector<TFakeTncFrame> AllFrames;
  std::vector<std::string> Ui;
  int Polls[kChannels + 1] = {};
  int Errors = 0;
  std::string Call[kChannels];
  std::string Via[kChannels];   // the path of the link or setup
  std::vector<std::string> SetupInfo[kChannels];  // written during a link setup
  std::string LinkAnswer[kChannels];
  std::map<std::string, std::pair<uint8_t, std::string>> CmdAnswers;
  std::vector<std::string> Refused;
  std::vector<std::string> Held;
  std::string Setup[kChannels];  // call of a connect held in link setup
  TFakeRemoteStation Remote;
};
