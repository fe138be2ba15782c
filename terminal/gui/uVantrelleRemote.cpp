// The main window's part of the remote commands: the interpreter in the
// dispatch, what it asks of the mailbox, AutoBin, the bridges and the
// MHeard list, the menu toggle and the mailbox's two handlers.
#include "remote/core/uBBS.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/window/SoundPlayer.h"
#include "terminal/gui/WindowRemoteHost.h"
#include "terminal/gui/uVantrelle.h"
#include "tools/core/ReverseGeocode.h"

#include <QAction>
#include <QTimer>

// False when there is no mailbox.
bool TWindowRemoteHost::MailboxSessionActive() const { return Form.Mailbox() && Form.Mailbox()->GetSessionActive(); }
int32_t TWindowRemoteHost::MailboxSessionChannel() const {
  // -1 stands for no channel when there is no mailbox.
  return Form.Mailbox() ? Form.Mailbox()->GetSessionChannel() : -1;
}
void TWindowRemoteHost::MailboxInput(const std::string& text) {
  if (Form.Mailbox()) Form.Mailbox()->HandleInput(text);
}
void TWindowRemoteHost::StartMailboxSession(int32_t index, const std::string& call) {
  if (!Form.Mailbox()) return;
  Form.Mailbox()->StartSession(index, call);
  // The idle timer starts only if StartSession actually left a session active, and only if the
  // timer exists.
  if (Form.Mailbox()->GetSessionActive() && Form.BBSIdleTimer) Form.BBSIdleTimer->start();
}
bool TWindowRemoteHost::AutoBinSendActive(int32_t index) const {
  const auto& sender = Form.AutoBin().Sender();
  // Send(index) is read only after index is checked against the channel count. A send counts only
  // while it is active and its channel has not been freed.
  if (index >= 0 && index < sender.ChannelCount() && sender.Send(index).Active && !sender.Send(index).ChannelFreed)
    return true;
  // A 7PLUS send owns the channel just as well: a file must not start inside it.
  return !Form.State().Outgoing.Owner(index + 1).empty();
}
bool TWindowRemoteHost::StartAutoBinSendFromDir(int32_t index, const std::string& name) {
  return Form.AutoBin().StartAutoBinSendFromDir(index, name);
}
bool TWindowRemoteHost::BeingReceived(const std::string& name) const {
  const auto& receiver = Form.AutoBin().Receiver();
  for (int32_t i = 0; i < receiver.ChannelCount(); ++i) {
    const TAutobinReceive& r = receiver.Receive(i);
    if (r.State != abReceiving) continue;
    for (const std::string* path : {&r.FileName, &r.TempName}) {
      // Only the part after the last slash is compared, for example "/tmp/in/a.bin" gives "a.bin".
      // A path with no slash is compared whole. Both the final name and the temporary name are
      // checked.
      const size_t slash = path->find_last_of('/');
      if (path->substr(slash == std::string::npos ? 0 : slash + 1) == name) return true;
    }
  }
  return false;
}
void TWindowRemoteHost::SetBridgePending(int32_t target, int32_t requester) {
  Form.ConnectControl().SetBridgePending(target, requester);
}
std::vector<TMHEntry> TWindowRemoteHost::HeardStations() const { return Form.MHeardList().Entries(); }
void TWindowRemoteHost::PlaySound(const std::string& path) { ::PlaySound(path); }
void TWindowRemoteHost::After(uint32_t ms, std::function<void()> fn) {
  // The form is the timer's context, so the call is dropped if the form is destroyed first. An
  // exception derived from std::exception is caught here and goes no further.
  QTimer::singleShot(static_cast<int>(ms), &Form, [fn = std::move(fn)] {
    try {
      fn();
    } catch (const std::exception&) {
    }
  });
}
TPlaceLookups::TQuery TWindowRemoteHost::PlaceQuery(const std::string& locator) {
  // The service is set up once, with the configured URL if one is given. Each run of the returned
  // query works on its own copy and sets that copy's Abort to the caller's stop check, so the
  // captured service is never changed.
  TGeocodeService service;
  if (!AppConfig.Web.GeocodeUrl.empty()) service.BaseUrl = AppConfig.Web.GeocodeUrl;
  service.Http = Form.RemoteGeocodeHttp;
  return [locator, service](const std::function<bool()>& stop) {
    TGeocodeService s = service;
    s.Http.Abort = stop;
    return LocatorToAddress(locator, s);
  };
}

void TVantrelleForm::CreateRemoteCommands() {
  // RemoteHost is made first because the command stage is given a reference to it.
  RemoteHost = std::make_unique<TWindowRemoteHost>(*this);
  RemoteCommands = std::make_shared<TRemoteCommands>(S, Output, *FormClock, *RemoteHost, Poster);
  Session.SetRemoteCommandStage(RemoteCommands);
  connect(MenuEnableRemoteCommands, &QAction::triggered, this, [this] { MenuEnableRemoteCommandsClick(); });
}

void TVantrelleForm::DestroyRemoteCommands() {
  // The session drops its reference to the stage before this form lets go of its own.
  Session.SetRemoteCommandStage(nullptr);
  RemoteCommands.reset();
}

void TVantrelleForm::MenuEnableRemoteCommandsClick() {
  // The action has toggled its mark already: without a driver that is undone.
  if (!S.Driver) {
    // Restores the mark from the stored setting instead of toggling it back.
    MenuEnableRemoteCommands->setChecked(AppConfig.Terminal.RemoteEnabled);
    return;
  }
  AppConfig.Terminal.RemoteEnabled = MenuEnableRemoteCommands->isChecked();
}

void TVantrelleForm::HandleBBSStatus(const std::string& msg) { AddMonitorLine(msg, ThemeColors.ColorMonitorInfo); }

void TVantrelleForm::HandleBBSData(int32_t channel, const std::string& text) {
  // Sent only while a driver is in host mode and the channel is not negative. The 0-based channel
  // becomes the 1-based TNC channel.
  if (S.Driver && S.Driver->InHostmode() && channel >= 0) S.Outgoing.SendTextChunked(channel + 1, text);
}

void TVantrelleForm::DisconnectWithText(int32_t tncChannel) {
  Safely([&] {
    if (RemoteCommands) RemoteCommands->DisconnectWithText(tncChannel);
  });
}
