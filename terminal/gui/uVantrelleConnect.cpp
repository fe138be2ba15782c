// The main window's connect, MHeard, beacon and unproto parts: creation,
// the menu items and buttons, the timers and the close.
#include "remote/core/StationTexts.h"
#include "remote/core/uBBS.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/connect/ConnectCommand.h"
#include "terminal/core/window/SoundPlayer.h"
#include "terminal/gui/BakeForm.h"
#include "terminal/gui/ConnectDialog.h"
#include "terminal/gui/MHListForm.h"
#include "terminal/gui/uUnproto.h"
#include "terminal/gui/uVantrelle.h"

#include <QAction>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

namespace {

// Closing the link ends a running mailbox session with its farewell.
class TBBSLinkClose final : public IMailboxSession {
public:
  explicit TBBSLinkClose(TBBSManager& bbs) : BBS(bbs) {}
  void EndSessionOnLinkClose() override {
    if (BBS.GetSessionActive()) BBS.EndSession();
  }

private:
  TBBSManager& BBS;
};

QTimer* MinuteTimer(QObject* owner, std::function<void()> tick) {
  auto* t = new QTimer(owner);
  t->setInterval(60000);
  QObject::connect(t, &QTimer::timeout, owner, std::move(tick));
  return t;
}

}  // namespace

void TVantrelleForm::CreateConnectParts() {
  Session.OnConnect = [this](int32_t c, const std::string& r) { HandleConnect(c, r); };
  Session.OnDisconnect = [this](int32_t c) { HandleDisconnect(c); };
  Session.OnStatus = [this](int32_t c, const std::string& text) { Connect.HandleLinkText(c, text); };
  Session.SetMHeardSink(MHeard);
  Connect.PlaySound = [](const std::string& path) { ::PlaySound(path); };
  Connect.UpdateChannelCaptions = [this] { UpdateChannelCaptions(); };
  Connect.ConnectGreeting = [this](const std::string& call) {
    std::string problem;
    const std::string text = LoadConnectText(DataDir, &problem);
    if (!problem.empty()) AddMonitorLine("*** " + problem + " ***", ThemeColors.ColorMonitorAlert);
    return text.empty() ? text : ReplaceStationPlaceholders(text, AppConfig.TNC.MyCall, call);
  };
  Connect.UnreadPersonalCount = [this](const std::string& call) {
    return BBSManager ? static_cast<int32_t>(BBSManager->ListPersonal(call, true).size()) : 0;
  };
  connect(ConnectButton, &QToolButton::clicked, this, [this] { ConnectButtonClick(); });
  connect(DisconnectButton, &QToolButton::clicked, this, [this] { DisconnectButtonClick(); });

  MHeardTimer = MinuteTimer(this, [this] { MHeardTimerTick(); });
  MHeardTimer->start();
  std::string error;
  if (!MHeard->LoadMHeardList(MHeardFilePath(), &error)) {
    AddMonitorLine("*** MHeard: " + error + " ***", ThemeColors.ColorMonitorAlert);
  }
  BeaconTimer = MinuteTimer(this, [this] { BeaconTimerTick(); });
  Beacon.SetBeaconTimer = [this](bool on) {
    // start() on a running timer restarts its minute.
    if (on && !BeaconTimer->isActive()) BeaconTimer->start();
    else if (!on) BeaconTimer->stop();
  };
  Beacon.Start();

  try {
    // The own call is read at each use, so a change in the settings counts at once.
    BBSManager = std::make_unique<TBBSManager>(
        TBBSSettings{BBSDir, [] { return AppConfig.TNC.MyCall; }, S.StoreBudget}, FormClock);
    BBSManager->OnStatus = [this](const std::string& msg) { HandleBBSStatus(msg); };
    BBSManager->OnData = [this](int32_t channel, const std::string& text) { HandleBBSData(channel, text); };
    BBSManager->OutputTakes = [this](int32_t channel, size_t bytes) {
      return channel >= 0 && S.Driver && S.Driver->InHostmode() && S.Outgoing.Takes(channel + 1, bytes);
    };
    for (const auto& problem : BBSManager->GetStartProblems())
      AddMonitorLine("*** BBS: " + problem + " ***", ThemeColors.ColorMonitorAlert);
    Session.SetMailboxSession(std::make_shared<TBBSLinkClose>(*BBSManager));
  } catch (const std::exception& e) {
    AddMonitorLine(std::string("*** BBS: ") + e.what() + " ***", ThemeColors.ColorMonitorAlert);
  }
  // A mailbox session whose station went quiet ends after its time-out;
  // a look once a second while a session runs ends it within that second,
  // and an idle window is not woken for it.
  BBSIdleTimer = new QTimer(this);
  BBSIdleTimer->setInterval(1000);
  connect(BBSIdleTimer, &QTimer::timeout, this, [this] {
    Safely([&] {
      if (BBSManager) BBSManager->EndIdleSession();
      if (!BBSManager || !BBSManager->GetSessionActive()) BBSIdleTimer->stop();
    });
  });
  // The mailbox session of a station ends with its connection.
  Session.ConnectionEnd.Add("BBS", [this](int32_t index) {
    if (BBSManager && BBSManager->GetSessionActive() && BBSManager->GetSessionChannel() == index) {
      BBSManager->EndSession();
    }
  });

  // The three station texts exist from the first start on.
  for (auto* load : {&LoadConnectText, &LoadDisconnectText, &LoadStationInfo}) {
    std::string problem;
    load(DataDir, &problem);
    if (!problem.empty()) AddMonitorLine("*** " + problem + " ***", ThemeColors.ColorMonitorAlert);
  }

  if (auto* a = findChild<QAction*>("ShowMHeard")) connect(a, &QAction::triggered, this, [this] { ShowMHeardClick(); });
  if (auto* a = findChild<QAction*>("CQBake")) connect(a, &QAction::triggered, this, [this] { CQBakeClick(); });
  if (auto* a = findChild<QAction*>("MenuItem11")) connect(a, &QAction::triggered, this, [this] { MenuItem11Click(); });
}

void TVantrelleForm::CloseConnectParts() {
  if (BeaconTimer) BeaconTimer->stop();
  if (MHeardTimer) MHeardTimer->stop();
  // The list itself is written with the other files of the close.
  if (MHeardForm) MHeardForm->close();
}

void TVantrelleForm::DestroyConnectParts() {
  // The MHeard window calls back into this window: it goes while this
  // window is still whole, not with its other children afterwards.
  if (MHeardForm) {
    MHeardForm->ConnectFromMHeard = nullptr;
    MHeardForm->ForgetMHeardForm = nullptr;
    delete MHeardForm.data();
  }
}

std::string TVantrelleForm::BuildConnectCommand(const std::string& call, const std::string& via) const {
  return ::BuildConnectCommand(call, via, IsAgwpeDriver());
}

char TVantrelleForm::CallsignKeyPress(char key) const { return CallsignKeyFilter(key); }

bool TVantrelleForm::ShowConnectDialog(const TConnectDialogRequest& request, std::string& call, std::string& via) {
  return ::ShowConnectDialog(this, request, call, via);
}

void TVantrelleForm::ShowMessage(const std::string& text) {
  QMessageBox::information(this, "Vantrelle", QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TVantrelleForm::ShowMHeardClick() {
  if (!S.Driver) return;
  if (!MHeardForm) {
    MHeardForm = new TfrmMHList(this);
    MHeardForm->ConnectFromMHeard = [this](const std::string& call) { ConnectFromMHeard(call); };
    MHeardForm->ForgetMHeardForm = [this] { ForgetMHeardForm(); };
    MHeardForm->SetListColors(ThemeColors.ColorMonitorBack, ThemeColors.ColorMonitorText);
  }
  MHeardForm->FillMHList(MHeard->Entries());
  MHeardForm->show();
  MHeardForm->raise();
  MHeardForm->activateWindow();
}

void TVantrelleForm::ForgetMHeardForm() { MHeardForm = nullptr; }

TfrmMHList* TVantrelleForm::MHeardWindow() const { return MHeardForm; }

void TVantrelleForm::MHeardTimerTick() {
  Safely([this] {
    MHeard->MHeardTimerTick();
    if (MHeardForm && MHeardForm->isVisible()) MHeardForm->FillMHList(MHeard->Entries());
  });
}

void TVantrelleForm::CQBakeClick() {
  Safely([this] {
    TCQBakenForm form(Beacon.Current(), IsAgwpeDriver(), this);
    form.ApplyColors(ThemeColors.ColorMonitorBack, ThemeColors.ColorMonitorText, ThemeColors.ColorInputBack,
                     ThemeColors.ColorInputText);
    if (form.exec() == QDialog::Accepted) Beacon.Apply(form.Values());
  });
}

void TVantrelleForm::MenuItem11Click() {
  Safely([this] {
    if (!S.Driver) return;
    std::string call, via, text;
    if (!ShowUnprotoDialog(this, call, via, text, ThemeColors.ColorMonitorBack, ThemeColors.ColorMonitorText,
                           ThemeColors.ColorInputBack, ThemeColors.ColorInputText, ViaHint(IsAgwpeDriver(), true),
                           500)) {
      return;
    }
    Beacon.SendUnproto(call, via, text);
  });
}
