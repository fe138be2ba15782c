#include "terminal/core/window/ChannelControl.h"

#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/connect/ConnectCommand.h"

namespace {
constexpr int kDefaultPaneHeight = 450;
const std::string kCommandPrefix = "* ";

bool HasCommandPrefix(const std::string& s) { return s.compare(0, kCommandPrefix.size(), kCommandPrefix) == 0; }

void FixStoredPaneHeight() {
  if (AppConfig.Terminal.SplitterHeight <= 1) AppConfig.Terminal.SplitterHeight = kDefaultPaneHeight;
}
}  // namespace

void TChannelControl::CreateChannels() {
  CreateChannelRecords(State);
  View.CreateChannelButtons(State.ChannelCount);
  View.SetChannelButtonDown(0);
  View.ShowChannelPane();
}

void TChannelControl::OpenCollapsedPane() {
  FixStoredPaneHeight();
  if (View.ChannelPaneHeight() <= 1) View.SetChannelPaneHeight(AppConfig.Terminal.SplitterHeight);
}

void TChannelControl::SelectChannel(int32_t c) {
  OpenCollapsedPane();
  if (!State.ValidChannel(c)) return;
  // The buffer is the truth: the pane only shows it, nothing is copied back.
  State.CurrentChannel = c;
  View.ShowChannelPane();
  View.SetChannelButtonDown(c);
  State.Channel(c).ChannelUnread = 0;
  State.LastLinkQueryTick = 0;  // the next poll asks for the new channel's link
  if (OnChannelSelected) OnChannelSelected(c);
  View.FocusInput();
}

bool TChannelControl::FormKeyDown(TWindowKey key) {
  if (key >= TWindowKey::F1 && key <= TWindowKey::F10) {
    const int index = static_cast<int>(key) - static_cast<int>(TWindowKey::F1);
    if (index < State.ChannelCount) SelectChannel(index);
    return true;
  }
  return false;
}

void TChannelControl::MonitorToggleClick() {
  FixStoredPaneHeight();
  if (View.ChannelPaneHeight() > 1) View.SetChannelPaneHeight(1);
  else View.SetChannelPaneHeight(AppConfig.Terminal.SplitterHeight);
  View.FocusInput();
}

bool TChannelControl::InputKeyDown(TWindowKey key, bool shift) {
  if (key == TWindowKey::Escape) {
    State.CommandMode = !State.CommandMode;
    const std::string text = View.InputText();
    if (State.CommandMode && !HasCommandPrefix(text)) {
      View.SetInputText(kCommandPrefix + text, 2);
    } else if (!State.CommandMode && HasCommandPrefix(text)) {
      View.SetInputText(text.substr(kCommandPrefix.size()), 0);
    }
    return true;
  }
  if (key == TWindowKey::Enter && !shift) {
    if (State.CommandMode) SendCommandLine();
    else SendTextLine();
    return true;
  }
  return false;
}

void TChannelControl::SendCommandLine() {
  std::string command = View.InputText();
  if (HasCommandPrefix(command)) command.erase(0, kCommandPrefix.size());
  const int32_t channel = State.CurrentChannel + 1;
  Output.AddMonitorLine("Sende Befehl: Kanal=" + std::to_string(channel) + ", Cmd=\"" + command + "\"",
                        ThemeColors.ColorMonitorAlert);
  if (State.Driver && State.Driver->InHostmode()) {
    // A connect typed here is ours, as one from the button: the station
    // we called is not greeted as if it had called us.
    if (IsConnectCommand(command) && State.ValidChannel(State.CurrentChannel)) {
      TChannelRecord& record = State.Channel(State.CurrentChannel);
      record.ConnectPending = !State.Driver->GetChannelStatus(channel).Connected;
      record.ChannelEndingCall.clear();  // what ends next is this attempt
    }
    State.Driver->SendCommand(channel, command);
  }
  View.SetStatusPanel(7, "Kommando: " + command);
  View.SetInputText("", 0);
  State.CommandMode = false;
}

void TChannelControl::SendTextLine() {
  std::string text = View.InputText();
  // The edit separates the lines of a multi-line input with LF; stations
  // expect CR line ends.
  for (char& ch : text) {
    if (ch == '\n') ch = '\r';
  }
  if (!text.empty()) {
    const int32_t channel = State.CurrentChannel + 1;
    const char* refused = WhyNothingCarries(channel);
    if (refused) {
      // Shown as sent it would be taken for said: it is named instead.
      Output.AddChannelText(State.CurrentChannel,
                            "\r*** Nicht gesendet (" + std::string(refused) + "): " + text + " ***\r",
                            ThemeColors.ColorErrorText);
    } else {
      // While the link is resynchronised the line waits in the driver and
      // goes out once host mode is back.
      if (State.Driver && (State.Driver->InHostmode() || State.Driver->Active())) {
        State.Outgoing.SendTyped(channel, text + "\r");
      }
      if (AppConfig.Terminal.Echo) {
        Output.AddChannelText(State.CurrentChannel, text + "\r\n", ThemeColors.ColorTxText);
      }
    }
  }
  View.SetInputText("", 0);
}

const char* TChannelControl::WhyNothingCarries(int32_t channel) const {
  // The TNC's own channel sends unproto: it needs no link.
  if (channel < 1) return nullptr;
  if (!State.Driver || !(State.Driver->InHostmode() || State.Driver->Active())) return "keine Verbindung zum TNC";
  // A connect on its way: the TNC sends the line once the link stands.
  if (State.ValidChannel(channel - 1) && State.Channel(channel - 1).ConnectPending) return nullptr;
  if (!State.Driver->GetChannelStatus(channel).Connected) return "Kanal nicht verbunden";
  return nullptr;
}
