// The whole terminal offscreen against FakeTnc on a pty: the operator
// connects and disconnects, a caller is greeted and told about mail, the
// monitor fills the MHeard list (which survives a restart), a beacon goes
// out on a fake clock, an unproto text is sent. Each window of these
// features is written as a PNG under the build folder.
#include "common/AtomicFile.h"
#include "remote/core/uBBS.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/gui/BakeForm.h"
#include "terminal/gui/ConnectDialog.h"
#include "terminal/gui/MHListForm.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/uUnproto.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <gtest/gtest.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

QApplication& App() { return TestApplication(); }

// Every character as a key press, as the operator types it.
void Type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

void SavePng(QWidget* w, const char* name) {
  QDir().mkpath("screenshots");
  ASSERT_TRUE(w->grab().save(QString("screenshots/%1.png").arg(name))) << name;
}

// fn runs on the next modal dialog (of class name, when given) once it is up.
void OnModal(std::function<void(QWidget*)> fn, const char* className = nullptr) {
  auto* t = new QTimer(qApp);
  t->setInterval(10);
  QObject::connect(t, &QTimer::timeout, qApp, [t, fn, className] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || (className && !w->inherits(className))) return;
    t->stop();
    t->deleteLater();
    fn(w);
  });
  t->start();
}

class ConnectEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(Tnc.Start());
    ConfigureForFakeTnc(Home.Path(), Tnc.Path());
    AppConfig.Terminal.RemoteEnabled = true;
    Poster = std::make_shared<TQtGuiPoster>(qApp);
  }
  void TearDown() override {
    Form.reset();
    Tnc.Stop();
  }
  void StartForm() {
    Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}), nullptr, Clock);
    Form->show();
    ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden – Hostmode aktiv ***"); }));
  }
  bool Until(const std::function<bool()>& pred, int timeoutMs = 30000) { return RunEventsUntil(pred, timeoutMs); }
  bool MonitorHas(const std::string& s) const {
    const auto& m = Form->State().MonitorLines;
    return std::find(m.begin(), m.end(), s) != m.end();
  }
  bool BufferHas(int index, const std::string& s) const {
    const auto& b = Form->State().Channel(index).ChannelBuffers;
    return std::find(b.begin(), b.end(), s) != b.end();
  }
  bool TncGot(int ch, const std::string& cmd) {
    return Tnc.With([&](TFakeTncEngine& e) {
      const auto& c = e.Commands(ch);
      return std::find(c.begin(), c.end(), cmd) != c.end();
    });
  }
  std::string InfosOn(int ch) {
    return Tnc.With([&](TFakeTncEngine& e) {
      std::string all;
      for (const auto& i : e.Infos(ch)) all += i;
      return all;
    });
  }
  QAction* Menu(const char* name) { return Form->findChild<QAction*>(name); }

  TTempDir Home;
  TFakeTnc Tnc;
  std::shared_ptr<TFakeClock> Clock = std::make_shared<TFakeClock>();
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(ConnectEndToEnd, CallGreetHearBeaconAndRestart) {
  // Two unread personal messages wait for DL2IN.
  {
    TBBSManager bbs(TBBSSettings{BBSDir, [] { return std::string("DL9TST"); }, nullptr});
    bbs.PostPrivate("DL7OLD", "DL2IN", "Hallo", "Erste Nachricht\n");
    bbs.PostPrivate("DL8OLD", "DL2IN", "Nochmal", "Zweite Nachricht\n");
  }
  StartForm();
  Tnc.With([](TFakeTncEngine& e) {
    e.SetRemoteStation([](int, const std::string&) { return std::vector<std::string>{}; });
  });

  // The operator connects channel 1: the dialog is filled by typing.
  bool dialogSeen = false;
  OnModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QDialog*>(w);
    auto* call = w->findChild<QLineEdit*>("edtCall");
    auto* via = w->findChild<QLineEdit*>("edtVia");
    ASSERT_TRUE(dialog && call && via);
    call->clear();
    Type(call, "dl1/abc x");
    EXPECT_EQ(call->text().toStdString(), "DL1ABCX");  // "/" and the blank cannot be typed
    call->setCursorPosition(6);
    call->backspace();
    call->setText("DL1ABC");
    SavePng(w, "connect_dialog");
    dialogSeen = true;
    w->findChild<QPushButton*>("btnOK")->click();
  });
  Form->ConnectButton->click();
  ASSERT_TRUE(dialogSeen);
  ASSERT_TRUE(Until([&] { return TncGot(1, "C DL1ABC"); }));
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Kanal 1 verbunden mit DL1ABC ***"); }));
  EXPECT_TRUE(InfosOn(1).empty());  // we called: no greeting
  EXPECT_EQ(Form->State().LastConnectCall, "DL1ABC");

  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "Hier ist DL1ABC, hallo!\r"); });
  ASSERT_TRUE(Until([&] { return BufferHas(0, "Hier ist DL1ABC, hallo!"); }));
  Form->DisconnectButton->click();
  ASSERT_TRUE(Until([&] { return TncGot(1, "D"); }));
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Kanal 1 getrennt von DL1ABC ***"); }));
  EXPECT_TRUE(AppConfig.RemoteCalls[0].empty());

  // A station calls in on channel 2: greeting, then the mail notice.
  Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(2, "DL2IN"); });
  ASSERT_TRUE(Until([&] { return InfosOn(2).find("ungelesene") != std::string::npos; }));
  const std::string toStation = InfosOn(2);
  EXPECT_NE(toStation.find("[## Vantrelle 1.03b ##]\nWillkommen DL2IN an meiner Station DL9TST!\n"),
            std::string::npos)
      << toStation;
  EXPECT_NE(toStation.find("DL2IN de DL9TST>>\n"), std::string::npos);
  EXPECT_EQ(toStation.find('%'), std::string::npos);
  EXPECT_NE(toStation.find("*** Du hast 2 ungelesene BBS-Nachrichten. Gebe //BBS ein. ***"), std::string::npos);
  EXPECT_LT(toStation.find(">>"), toStation.find("ungelesene"));
  EXPECT_TRUE(MonitorHas("*** Begrüßungstext an DL2IN gesendet ***"));
  EXPECT_EQ(AppConfig.RemoteCalls[1], "DL2IN");

  // The monitor fills the MHeard list; the window connects from it.
  Tnc.With([](TFakeTncEngine& e) {
    e.QueueMonitor("fm DL5MON to CQ ctl UI^ pid F0", "cq cq");
    e.QueueMonitor("fm DB0Rel-3 to ID ctl UI pid F0", "Relais");
  });
  ASSERT_TRUE(Until([&] { return Form->MHeardList().Entries().size() == 2; }));
  Menu("ShowMHeard")->trigger();
  TfrmMHList* mh = Form->MHeardWindow();
  ASSERT_TRUE(mh);
  ASSERT_EQ(mh->MHListBox->count(), 2);
  EXPECT_EQ(mh->MHListBox->item(0)->text().toStdString(), "DL5MON  (13:45)");
  SavePng(mh, "mheard_window");
  mh->btnConnect->click();  // nothing selected: nothing happens
  Form->SelectChannel(2);
  mh->MHListBox->setCurrentRow(1);
  mh->btnConnect->click();
  ASSERT_TRUE(Until([&] { return TncGot(3, "C DB0Rel-3"); }));
  // The TNC answers in capitals; the station keeps its SSID.
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Kanal 3 verbunden mit DB0REL-3 ***"); }));
  EXPECT_TRUE(InfosOn(3).empty());  // called from the list: no greeting

  // An unproto text: the dialog closes itself after the click, then it goes.
  const std::string text = "Testaussendung mit Umlauten: äöüÄÖÜß";
  OnModal([&](QWidget* w) {
    auto* form = static_cast<TUnprotoForm*>(w);
    // A call of blanks: the warning, and everything stays editable.
    bool warned = false;
    OnModal(
        [&](QWidget* box) {
          warned = static_cast<QMessageBox*>(box)->text() == "Bitte ein Unproto-Call angeben.";
          static_cast<QMessageBox*>(box)->accept();
        },
        "QMessageBox");
    form->EditUnprotoCall->setText("   ");
    form->SendButton->click();
    EXPECT_TRUE(warned);
    EXPECT_TRUE(form->SendButton->isEnabled());
    EXPECT_TRUE(form->EditUnprotoText->isEnabled());
    form->EditUnprotoCall->setText("QST");
    form->EditUnprotoText->setText(QString::fromUtf8(text.c_str()));
    SavePng(w, "unproto_dialog");
    form->SendButton->click();
    EXPECT_FALSE(form->SendButton->isEnabled());
    SavePng(w, "unproto_dialog_sent");
  });
  Menu("MenuItem11")->trigger();
  ASSERT_TRUE(Until([&] { return TncGot(0, "C QST"); }));
  ASSERT_TRUE(Until([&] { return InfosOn(0) == text; }));

  // The beacon dialog: an interval of 3 minutes, a text over one frame.
  std::string beacon;
  for (int i = 0; i < 40; ++i) beacon += "äöü! ";  // 200 characters, 320 bytes
  OnModal([&](QWidget* w) {
    auto* form = static_cast<TCQBakenForm*>(w);
    EXPECT_EQ(form->Label6->text().toStdString(), "(Digis, Nodes durch Leerzeichen getrennt)");
    form->UnprotoCall->setText("CQ");
    form->ViaEdit->setText("DB0ABC");
    form->BeaconText->setText(QString::fromUtf8(beacon.c_str()));
    form->SendeInterval->setEditText("3");
    SavePng(w, "beacon_dialog");
    form->Button2->click();
  });
  Menu("CQBake")->trigger();
  EXPECT_EQ(AppConfig.Terminal.BeaconInterval, 3);
  EXPECT_TRUE(Form->BeaconTimer->isActive());

  // Minutes of the fake clock, the poll timer driven between them.
  const size_t unprotoInfos = Tnc.With([](TFakeTncEngine& e) { return e.Infos(0).size(); });
  for (int minute = 1; minute <= 3; ++minute) {
    Clock->Advance(60000);
    Form->PollTimerTick();
    Form->BeaconTimerTick();
    if (minute < 3) {
      EXPECT_EQ(Form->State().BeaconMinutes, minute);
    }
  }
  EXPECT_EQ(Form->State().BeaconMinutes, 0);
  ASSERT_TRUE(Until([&] { return TncGot(0, "C CQ DB0ABC"); }));
  ASSERT_TRUE(Until([&] { return InfosOn(0) == text + beacon; }));  // whole, in several frames
  EXPECT_GT(Tnc.With([](TFakeTncEngine& e) { return e.Infos(0).size(); }), unprotoInfos + 1);

  Form->FlushPanes();
  SavePng(Form.get(), "main_window_connected");

  // Restart: the heard stations and the beacon come back.
  Form->close();
  Form.reset();
  std::string saved;
  ASSERT_TRUE(ReadWholeFile(SaveDir + "mhlist.ini", saved));
  EXPECT_NE(saved.find("[MHList]\nDL5MON=45429.5732"), std::string::npos) << saved;
  StartForm();
  ASSERT_EQ(Form->MHeardList().Entries().size(), 2u);
  EXPECT_EQ(Form->MHeardList().Entries()[0].Call, "DL5MON");
  EXPECT_EQ(Form->State().BeaconInterval, 3);
  EXPECT_EQ(Form->State().BeaconVia, "DB0ABC");
  EXPECT_TRUE(Form->BeaconTimer->isActive());
}

TEST_F(ConnectEndToEnd, AConnectThatMakesNoNewLinkSilencesNoStation) {
  StartForm();
  Tnc.With([](TFakeTncEngine& e) {
    e.SetRemoteStation([](int, const std::string&) { return std::vector<std::string>{}; });
    e.RefuseConnectsTo("DL0ZZZ");
  });
  auto connectTo = [&](const QString& typed) {
    OnModal([&typed](QWidget* w) {
      Type(w->findChild<QLineEdit*>("edtCall"), typed);  // over the preset, which is selected
      w->findChild<QPushButton*>("btnOK")->click();
    });
    Form->ConnectButton->click();
  };

  // DL2IN calls in on channel 1; the operator, on that channel, connects to
  // it once more: the TNC links it again and reports no new connect.
  Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "DL2IN"); });
  ASSERT_TRUE(Until([&] { return InfosOn(1).find("DL2IN de DL9TST>>") != std::string::npos; }));
  Form->SelectChannel(0);
  connectTo("dl2in");
  ASSERT_TRUE(Until([&] { return TncGot(1, "C DL2IN"); }));
  // Its remote commands are still answered.
  const size_t before = InfosOn(1).size();
  Tnc.With([](TFakeTncEngine& e) { e.QueueData(1, "//H\r"); });
  ASSERT_TRUE(Until([&] { return InfosOn(1).find("Remote: HELP", before) != std::string::npos; }));

  // A connect the TNC cannot make on channel 2: the next caller there is
  // greeted.
  Form->SelectChannel(1);
  connectTo("dl0zzz");
  ASSERT_TRUE(Until([&] { return TncGot(2, "C DL0ZZZ"); }));
  ASSERT_TRUE(Until([&] { return MonitorHas("<TNC>: (2) LINK FAILURE with DL0ZZZ"); }));
  EXPECT_FALSE(Form->State().Channel(1).ConnectPending);
  Tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(2, "DL3NEW"); });
  ASSERT_TRUE(Until([&] { return InfosOn(2).find("Willkommen DL3NEW") != std::string::npos; }));
}

}  // namespace
