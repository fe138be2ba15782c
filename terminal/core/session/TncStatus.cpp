/*
 * Turns the TNC's status texts into channel state and status-bar panels, all shared through
 * TVantrelleState. HandleStatus sorts each trimmed text in a fixed order: a pending buffer answer,
 * a six-number link answer, a two-number channel-0 answer, monitor-mode letters, and otherwise a
 * grey monitor line. ParseLinkAnswer stores the six numbers in the channel's ChannelStatus, and
 * when the link shows free it moves the remembered call into ChannelEndingCall and saves the
 * settings. ShowLinkStatus fills panels 3 to 7 for the channel on screen, and
 * UpdateChannelCaptions asks the driver afresh for every channel.
 */
#include "terminal/core/session/TncStatus.h"

#include "common/TextTrim.h"
#include "driver/LinkStatusText.h"
#include "terminal/core/session/SessionText.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/connect/SettingsSave.h"

#include <array>

namespace {

// Pads a single digit with a leading zero, so 7 gives "07" and 12 stays "12"; the resync failure
// line uses it for its date and time fields.
std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  if (s.size() < 2) s.insert(s.begin(), '0');
  return s;
}

// The trimmed part before / after a marker.
std::string Before(const std::string& s, size_t pos) { return TrimBlanksAndControls(s.substr(0, pos)); }
// pos is where the marker starts and len is its length, so only the text after the whole marker is
// kept.
std::string After(const std::string& s, size_t pos, size_t len) { return TrimBlanksAndControls(s.substr(pos + len)); }

// An empty list counts as all integers, so the callers check the part count first.
bool AllIntegers(const std::vector<std::string>& parts) {
  for (const auto& p : parts) {
    if (!ParseInt32(p)) return false;
  }
  return true;
}

}  // namespace

// The array position is the link state, so only 0..15 name a state; 17 gives "Unknown (17)" and -1
// gives "Unknown (-1)".
std::string LinkStateName(int32_t state) {
  static const std::array<const char*, 16> names{
      "Disconnected",
      "Link Setup",
      "Frame Reject",
      "Disconnect Request",
      "Information Transfer",
      "Reject Frame Sent",
      "Waiting Acknowledgement",
      "Device Busy",
      "Remote Device Busy",
      "Both Devices Busy",
      "Waiting Ack + Device Busy",
      "Waiting Ack + Remote Busy",
      "Waiting Ack + Both Busy",
      "Reject Frame Sent + Device Busy",
      "Reject Frame Sent + Remote Busy",
      "Reject Frame Sent + Both Busy",
  };
  if (state >= 0 && state < 16) return names[static_cast<size_t>(state)];
  return "Unknown (" + std::to_string(state) + ")";
}

// Each marker is searched in the text left by the one before, and the position found in the
// uppercase copy is used to cut s. Trace: "(1) CONNECTED to call-2 via DIGI" loses " via DIGI",
// then "CONNECTED TO " cuts it down to "call-2", and " TO " and " FM " no longer match. The " via
// " search is case-sensitive, unlike the markers.
std::string ParseConnectText(const std::string& text) {
  std::string s = text;
  if (size_t p = s.find(" via "); p != std::string::npos) s = Before(s, p);
  for (const char* marker : {"CONNECTED TO ", " TO ", " FM "}) {
    const std::string m = marker;
    if (size_t p = UpperAscii(s).find(m); p != std::string::npos) s = After(s, p, m.size());
  }
  // Drops a one-character prefix with a colon: "A:call" becomes "call".
  if (s.size() >= 2 && s[1] == ':') s = TrimBlanksAndControls(s.substr(2));
  // The station is its whole address: two SSIDs are two stations.
  return StationOf(s);
}

// Every character must come from the set, so "IU" is true and "IX" is false.
bool IsMonitorModeText(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (std::string_view("+-CFHINSU").find(c) == std::string_view::npos) return false;
  }
  return true;
}

void TTncStatus::HandleStatus(int32_t channel, const std::string& status) {
  const std::string s = TrimBlanksAndControls(status);
  // A pending "@B" query lapses once more than kBufferAnswerWindowMs (3000 ms) have passed since
  // LastBufferQueryTick. The text then falls through to the checks below. Within that window, only
  // a number on channel 0 is taken as the buffer count.
  if (State.BufferQueryPending) {
    if (Clock.NowMs() - State.LastBufferQueryTick > kBufferAnswerWindowMs) {
      State.BufferQueryPending = false;
    } else if (channel == 0) {
      // "@B" goes to channel 0; a number on a connection channel is
      // something else and must not become the buffer count.
      if (const auto n = ParseInt32(s)) {
        ShowBufferCount(channel, *n);
        State.BufferQueryPending = false;
        return;
      }
    }
  }
  // Six integers on a connection channel (1..ChannelCount) are an "L" answer, stored at index
  // channel - 1.
  const auto parts = SplitAtBlanks(s);
  if (channel >= 1 && channel <= State.ChannelCount && parts.size() == 6 && AllIntegers(parts)) {
    ParseLinkAnswer(channel - 1, s);
    return;
  }
  if (channel == 0 && parts.size() == 2 && AllIntegers(parts)) {
    // The form of an "L" answer for channel 0, which this window never
    // asks for: shown as it came rather than taken for channel 1.
    Output.AddMonitorLine("<TNC>: " + s, kGrey);
    return;
  }
  // Channel-0 texts made only of the monitor-mode letters go to panel 1 instead of the monitor
  // pane.
  if (channel == 0 && IsMonitorModeText(s)) {
    View.SetStatusPanel(1, "M.Mode: " + s);
    return;
  }
  Output.AddMonitorLine("<TNC>: " + s, kGrey);
}

// A channel-0 number is taken as the buffer count without the time-window check, because the
// driver already marked it as an answer. Anything else goes through HandleStatus, which may still
// see the pending flag.
void TTncStatus::HandleQueryAnswer(int32_t channel, const std::string& answer) {
  if (channel == 0) {
    if (const auto n = ParseInt32(TrimBlanksAndControls(answer))) {
      ShowBufferCount(channel, *n);
      State.BufferQueryPending = false;
      return;
    }
  }
  HandleStatus(channel, answer);
}

// The delivered status is not used: the captions of every channel are read again from the driver.
void TTncStatus::HandleChannelStatus(int32_t /*channel*/, const TChannelStatus& /*status*/) {
  UpdateChannelCaptions();
}

void TTncStatus::HandleResync(bool success) {
  if (success) {
    Output.AddMonitorLine("*** Resync erfolgreich ***", ThemeColors.ColorMonitorInfo);
    View.SetStatusPanel(7, "Hostmode OK");
    return;
  }
  // Day, month and the time fields are zero-padded, so day 3 appears as "03"; the year is printed
  // as it comes.
  const TLocalTime t = Clock.LocalNow();
  Output.AddMonitorLine("*** Resync fehlgeschlagen *** am " + TwoDigits(t.Day) + "." + TwoDigits(t.Month) + "." +
                            std::to_string(t.Year) + " um " + TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute) + ":" +
                            TwoDigits(t.Second) + " Uhr.",
                        ThemeColors.ColorMonitorAlert);
  View.SetStatusPanel(7, "Resync fehlgeschlagen \xE2\x80\x93 versuche weiter...");
}

void TTncStatus::HandleDebug(const std::string& msg) { Output.AddMonitorLine(msg, ThemeColors.ColorLogText); }

// channel is not used; the count goes to State.FreeBuffers and to panel 2.
void TTncStatus::ShowBufferCount(int32_t /*channel*/, int32_t count) {
  State.FreeBuffers = count;
  View.SetStatusPanel(2, "Puffer: " + std::to_string(count));
}

void TTncStatus::ShowOwnCall(const std::string& call) {
  View.SetStatusPanel(0, call.empty() ? std::string("kein Rufzeichen") : call);
}

void TTncStatus::ParseLinkAnswer(int32_t index, const std::string& text) {
  if (!State.ValidChannel(index)) return;
  const auto parts = SplitAtBlanks(text);
  const std::string n = std::to_string(index + 1);
  auto& st = State.Channel(index).ChannelStatus;
  // With fewer than six parts, st keeps its earlier values, so the checks after the branch still
  // run on them if they were valid.
  if (parts.size() < 6) {
    Output.AddMonitorLine("[DEBUG] Zu wenige Teile f\xC3\xBCr Kanal" + n + ": " + std::to_string(parts.size()) +
                              " Teile",
                          ThemeColors.ColorMonitorAlert);
  } else {
    std::array<int32_t, 6> v{};
    bool ok = true;
    // The loop stops at the first part that is not an integer. st is overwritten, with Valid set
    // as its seventh field, only when all six parse.
    for (size_t i = 0; i < 6 && ok; ++i) {
      const auto x = ParseInt32(TrimBlanksAndControls(parts[i]));
      ok = x.has_value();
      if (ok) v[i] = *x;
    }
    if (ok) {
      st = {v[0], v[1], v[2], v[3], v[4], v[5], true};
    } else {
      Output.AddMonitorLine("[DEBUG] FEHLER beim Parsen von Kanal" + n + ": \"" + text + "\"",
                            ThemeColors.ColorMonitorAlert);
    }
  }
  // The channel counts as free on link state 0. Only a non-empty remembered call triggers the
  // clearing, so repeated free answers save the settings just once.
  if (!st.Valid) return;
  auto& call = State.Channel(index).ChannelRemoteCalls;
  if (st.LinkState == 0 && !call.empty()) {
    // The channel is free: the station remembered there has gone. The
    // driver's disconnect may still be on its way behind this answer.
    State.Channel(index).ChannelEndingCall = call;
    call.clear();
    // The configured remote calls may be fewer than the channels, so the index is checked before
    // clearing.
    if (static_cast<size_t>(index) < AppConfig.RemoteCalls.size()) AppConfig.RemoteCalls[static_cast<size_t>(index)].clear();
    SaveSettingsReported(Output);
    if (index == State.CurrentChannel) UpdateChannelCaptions();
  }
  if (index == State.CurrentChannel) ShowLinkStatus(index);
}

// A channel without a valid answer shows dashes in panels 3 to 7.
void TTncStatus::ShowLinkStatus(int32_t index) {
  if (!State.ValidChannel(index)) return;
  const auto& st = State.Channel(index).ChannelStatus;
  if (!st.Valid) {
    View.SetStatusPanel(3, "Not Disp LS: - / RP: -");
    View.SetStatusPanel(4, "Not Sent PA: -");
    View.SetStatusPanel(5, "Tries: -");
    View.SetStatusPanel(6, "Unack: -");
    View.SetStatusPanel(7, "Link: -");
    return;
  }
  View.SetStatusPanel(3, "Not Disp LS: " + std::to_string(st.StatusNotDisplayed) +
                             " / RP: " + std::to_string(st.RxNotDisplayed));
  View.SetStatusPanel(4, "Not Sent PA: " + std::to_string(st.TxNotSent));
  View.SetStatusPanel(5, "Tries: " + std::to_string(st.Tries));
  View.SetStatusPanel(6, "Unack: " + std::to_string(st.Unacked));
  View.SetStatusPanel(7, "Link: " + LinkStateName(st.LinkState));
}

// Without a driver, nothing changes. For each channel the caption prefers the connected remote
// call as parsed from the driver, then the remembered call, then dots. For example, channel 2 with
// "CALL-2" gives "2:CALL-2". A channel with unread text gets 255, otherwise 0.
void TTncStatus::UpdateChannelCaptions() {
  if (!State.Driver) return;
  for (int32_t i = 0; i < State.ChannelCount; ++i) {
    const TChannelStatus st = State.Driver->GetChannelStatus(i + 1);
    std::string call;
    if (st.Connected && !st.RemoteCall.empty()) call = ParseConnectText(st.RemoteCall);
    const TChannelRecord& ch = State.Channel(i);
    if (call.empty() && !ch.ChannelRemoteCalls.empty()) call = ch.ChannelRemoteCalls;
    const std::string caption = std::to_string(i + 1) + ":" + (call.empty() ? "..........." : call);
    View.SetChannelCaption(i, caption, ch.ChannelUnread > 0 ? 255 : 0);
  }
}
