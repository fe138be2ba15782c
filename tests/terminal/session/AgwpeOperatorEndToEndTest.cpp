// The whole terminal, offscreen, on an AGWPE server that answers as
// direwolf does, used as an operator uses it: the own call with an SSID set
// in the settings dialog (one that is no address refused first) and, after
// a restart, registered whole; a link on channel 1 that the status bar
// follows; connects that fail told in the channel with the call and the
// reason. The figures measured are printed; the checks' bounds lie far from
// them. The window is written as a PNG under the build folder.
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/SettingsForm.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeAgwpeServer.h"
#include "tests/fakes/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using TSteady = std::chrono::steady_clock;

double SecondsSince(TSteady::time_point t0) { return std::chrono::duration<double>(TSteady::now() - t0).count(); }

// Every character as a key press, as the operator types it.
void Type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

// fn runs on the next visible modal window that satisfies fits, from inside
// its own event loop.
void OnModal(std::function<bool(QWidget*)> fits, std::function<void(QWidget*)> fn) {
  auto* t = new QTimer(qApp);
  t->setInterval(10);
  QObject::connect(t, &QTimer::timeout, qApp, [t, fits, fn] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || !fits(w)) return;
    t->stop();
    t->deleteLater();
    fn(w);
  });
  t->start();
}

bool IsBox(QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }

class AgwpeOperatorEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    setenv("HOME", Home.Path().c_str(), 1);
    InitAppConfig();
    AppConfig.V24.Port = Server.Endpoint();
    AppConfig.V24.Transport = tkAGWPE;
    ASSERT_TRUE(SaveSettings());
    Poster = std::make_shared<TQtGuiPoster>(qApp);
    Server.SetStation("N0BBB", TFakeAgwpeServer::TStation::Accepts);
    Server.SetStation("N0ZZZ", TFakeAgwpeServer::TStation::Silent);
    Server.SetStation("N0CCC-7", TFakeAgwpeServer::TStation::Refuses);
  }
  void TearDown() override { Form.reset(); }
  void StartForm() {
    Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}));
    Form->show();
    ASSERT_TRUE(Until([&] { return MonitorHas("*** TNC verbunden \xE2\x80\x93 Hostmode aktiv ***"); }));
  }
  bool Until(const std::function<bool()>& pred, int timeoutMs = 30000) { return RunEventsUntil(pred, timeoutMs); }
  bool MonitorHas(const std::string& s) const {
    for (const auto& l : Form->State().MonitorLines)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
  // The channel's text, its wrapped lines joined.
  std::string ChannelText(int index) const {
    std::string all;
    for (const auto& l : Form->State().Channel(index).ChannelBuffers) all += l;
    return all;
  }
  std::string Panel(int i) const { return Form->StatusPanels[static_cast<size_t>(i)]->text().toStdString(); }
  // The connect dialog filled by typing, then OK.
  void ConnectTo(const QString& call) {
    bool seen = false;
    OnModal([](QWidget* w) { return w->findChild<QLineEdit*>("edtCall") != nullptr; },
            [&](QWidget* w) {
              auto* edit = w->findChild<QLineEdit*>("edtCall");
              edit->clear();
              Type(edit, call);
              seen = true;
              w->findChild<QPushButton*>("btnOK")->click();
            });
    Form->ConnectButton->click();
    ASSERT_TRUE(seen);
  }

  TTempDir Home;
  TFakeAgwpeServer Server;
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(AgwpeOperatorEndToEnd, OwnCallWithSsidLinkStateAndFailedConnectsAsTheOperatorSeesThem) {
  // 1. The own call, set in the settings dialog: "N0AAA-" is refused with
  // the form named, "n0aaa-1" is stored whole.
  StartForm();
  std::string refusal, saved;
  bool settingsSeen = false;
  OnModal([](QWidget* w) { return dynamic_cast<TSettingsForm*>(w) != nullptr; }, [&](QWidget* w) {
    auto* form = static_cast<TSettingsForm*>(w);
    settingsSeen = true;
    form->EditMyCall->clear();
    Type(form->EditMyCall, "n0aaa-");
    OnModal(IsBox, [&](QWidget* box) {
      refusal = static_cast<QMessageBox*>(box)->text().toStdString();
      static_cast<QMessageBox*>(box)->accept();
    });
    form->ButtonSave->click();
    EXPECT_TRUE(form->isVisible());  // the dialog stays for the call to be mended
    form->EditMyCall->clear();
    Type(form->EditMyCall, "n0aaa-1");
    OnModal(IsBox, [&](QWidget* box) {
      saved = static_cast<QMessageBox*>(box)->text().toStdString();
      static_cast<QMessageBox*>(box)->accept();
    });
    form->ButtonSave->click();
  });
  Form->findChild<QAction*>("MenuItem3")->trigger();
  ASSERT_TRUE(settingsSeen);
  EXPECT_EQ(refusal, "MyCall \"N0AAA-\" ist keine AX.25-Adresse.\n"
                     "Erwartet: Rufzeichen mit SSID, z. B. DL1ABC-2 (bis zu 6 Buchstaben und Ziffern, SSID 0 bis 15).");
  EXPECT_EQ(saved.rfind("Einstellungen gespeichert !", 0), 0u) << saved;
  std::string ini;
  ASSERT_TRUE(ReadWholeFile(DataDir + "settings.ini", ini));
  EXPECT_NE(ini.find("MyCall=N0AAA-1\n"), std::string::npos) << ini;

  // 2. After a restart the whole address is registered and shown.
  Form->close();
  Form.reset();
  InitAppConfig();
  ASSERT_EQ(AppConfig.TNC.MyCall, "N0AAA-1");
  Server.ClearFrames();
  StartForm();
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Rufzeichen N0AAA-1 registriert ***"); }));
  ASSERT_EQ(Server.FramesOfKind('X').size(), 1u);
  EXPECT_EQ(Server.FramesOfKind('X')[0].From, "N0AAA-1");
  EXPECT_EQ(Panel(0), "N0AAA-1");
  ASSERT_TRUE(Until([&] { return Panel(7) == "Link: Disconnected"; }));

  // 3. A link on channel 1: the status bar follows it both ways.
  auto t0 = TSteady::now();
  ConnectTo("n0bbb");
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Kanal 1 verbunden mit N0BBB ***"); }));
  const double toConnect = SecondsSince(t0);
  ASSERT_TRUE(Until([&] { return Panel(7) == "Link: Information Transfer"; })) << Panel(7);
  const double toPanel = SecondsSince(t0);
  ASSERT_EQ(Server.FramesOfKind('C').size(), 1u);
  EXPECT_EQ(Server.FramesOfKind('C')[0].From, "N0AAA-1");
  ASSERT_TRUE(Server.Inject('D', 0, "N0BBB", "N0AAA-1", "Hallo, hier N0BBB\r", 0xF0));
  ASSERT_TRUE(Until([&] { return ChannelText(0).find("Hallo, hier N0BBB") != std::string::npos; }));
  Form->Input->setPlainText("Danke, 73");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(Form->Input, &enter);
  ASSERT_TRUE(Server.WaitForFrames([](const std::vector<TAgwFrame>& fs) {
    for (const auto& f : fs)
      if (f.Kind == 'D' && f.Data == "Danke, 73\r") return f.From == "N0AAA-1" && f.To == "N0BBB";
    return false;
  }));
  // Panels refreshed several times while the link stands: still the link.
  const auto held = TSteady::now();
  ASSERT_TRUE(Until([&] { return SecondsSince(held) > 6.0; }, 20000));
  EXPECT_EQ(Panel(7), "Link: Information Transfer");
  Form->FlushPanes();
  Form->grab().save(QString(VANTRELLE_TEST_OUTPUT_DIR) + "/agwpe_link_information_transfer.png");
  t0 = TSteady::now();
  Form->DisconnectButton->click();
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Kanal 1 getrennt von N0BBB ***"); }));
  ASSERT_TRUE(Until([&] { return Panel(7) == "Link: Disconnected"; })) << Panel(7);
  const double toEnd = SecondsSince(t0);
  EXPECT_NE(ChannelText(0).find("<VN>: Verbindung mit N0BBB beendet am "), std::string::npos);

  // 4. Connects that fail: the call and the reason in the channel, no
  // link end; the panel stays on the free channel.
  const struct {
    const char* Call;
    const char* Told;
  } failures[] = {
      {"n0zzz", "<VN>: Connect zu N0ZZZ fehlgeschlagen (keine Antwort) am "},
      {"n0ccc-7", "<VN>: Connect zu N0CCC-7 fehlgeschlagen (abgelehnt) am "},
  };
  std::vector<double> toFailure;
  for (const auto& f : failures) {
    SCOPED_TRACE(f.Call);
    t0 = TSteady::now();
    ConnectTo(f.Call);
    ASSERT_TRUE(Until([&] { return ChannelText(0).find(f.Told) != std::string::npos; })) << ChannelText(0);
    toFailure.push_back(SecondsSince(t0));
    EXPECT_TRUE(Until([&] { return Panel(7) == "Link: Disconnected"; })) << Panel(7);
  }
  // The only end told in the channel is that of the link that stood.
  const std::string text = ChannelText(0);
  EXPECT_EQ(text.find("Verbindung beendet"), std::string::npos) << text;
  size_t ends = 0;
  for (size_t at = text.find("beendet am"); at != std::string::npos; at = text.find("beendet am", at + 1)) ++ends;
  EXPECT_EQ(ends, 1u) << text;
  EXPECT_TRUE(MonitorHas("*** Connect zu N0ZZZ fehlgeschlagen (RETRYOUT) ***"));
  EXPECT_TRUE(MonitorHas("*** Connect zu N0CCC-7 fehlgeschlagen (DISCONNECTED) ***"));
  for (const auto& fr : Server.Frames()) {
    if (fr.Kind == 'C' || fr.Kind == 'd' || fr.Kind == 'D') {
      EXPECT_EQ(fr.From, "N0AAA-1") << fr.Kind;
    }
  }
  Form->FlushPanes();
  Form->grab().save(QString(VANTRELLE_TEST_OUTPUT_DIR) + "/agwpe_failed_connects.png");
  std::printf("[figure] connect to N0BBB shown %.2f s after OK, panel \"Link: Information Transfer\" %.2f s; "
              "\"Link: Disconnected\" %.2f s after the disconnect button; failed connects told %.2f s and %.2f s "
              "after OK\n",
              toConnect, toPanel, toEnd, toFailure.at(0), toFailure.at(1));
  EXPECT_LT(toPanel, 10.0);
  EXPECT_LT(toEnd, 10.0);
}

}  // namespace
