// The whole terminal offscreen against FakeTnc on a pty and against
// FakeAgwpeServer: what the window says when a link ends or a connect fails
// after a restart of the program, and what it makes of a link message
// that names no station.
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/EventLoopWait.h"
#include "tests/fakes/FakeAgwpeServer.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"
#include "tests/fakes/WholeProgramConfig.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

void Type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

// The operator connects the current channel through the dialog.
void ConnectThroughTheDialog(TVantrelleForm& form, const QString& call) {
  auto* t = new QTimer(qApp);
  t->setInterval(10);
  QObject::connect(t, &QTimer::timeout, qApp, [t, call] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    t->stop();
    t->deleteLater();
    Type(w->findChild<QLineEdit*>("edtCall"), call);
    w->findChild<QPushButton*>("btnOK")->click();
  });
  t->start();
  form.ConnectButton->click();
}

class LinkEndEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    Poster = std::make_shared<TQtGuiPoster>(qApp);
  }
  void TearDown() override { Form.reset(); }
  void StartForm(const char* ready) {
    Form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), Poster}), nullptr, Clock);
    Form->show();
    ASSERT_TRUE(Until([&] { return MonitorHas(ready); })) << Monitor();
  }
  bool Until(const std::function<bool()>& pred, int timeoutMs = 30000) { return RunEventsUntil(pred, timeoutMs); }
  bool MonitorHas(const std::string& s) const {
    const auto& m = Form->State().MonitorLines;
    return std::find(m.begin(), m.end(), s) != m.end();
  }
  bool MonitorHasPrefix(const std::string& s) const {
    for (const auto& l : Form->State().MonitorLines)
      if (l.rfind(s, 0) == 0) return true;
    return false;
  }
  bool BufferHasPrefix(int index, const std::string& s) const {
    for (const auto& l : Form->State().Channel(index).ChannelBuffers)
      if (l.rfind(s, 0) == 0) return true;
    return false;
  }
  std::string Monitor() const {
    std::string all;
    if (Form)
      for (const auto& l : Form->State().MonitorLines) all += l + "\n";
    return all;
  }
  void SavePng(const char* name) {
    // The panes draw what came in on their next refresh.
    RunEventsUntil([] { return false; }, 400);
    QDir().mkpath("screenshots");
    ASSERT_TRUE(Form->grab().save(QString("screenshots/%1.png").arg(name))) << name;
  }

  TTempDir Home;
  std::shared_ptr<TFakeClock> Clock = std::make_shared<TFakeClock>();
  std::shared_ptr<TQtGuiPoster> Poster;
  std::unique_ptr<TVantrelleForm> Form;
};

// N0BBB is linked on channel 1 when the program ends; its link ends while
// the program is down (the TNC's message about it is gone with the TNC's
// restart of its own). The new run finds the channel free; a connect to
// N0ZZZ that fails is then only the TNC's line: no end of a link, and
// nobody named who was not linked. A link message that names no station
// is shown as the TNC's line, not as a connect.
TEST_F(LinkEndEndToEnd, Wa8dedRestartFailedConnectAndACallLessLinkText) {
  TFakeTnc tnc;
  ASSERT_TRUE(tnc.Start());
  ConfigureForFakeTnc(Home.Path(), tnc.Path());
  StartForm("*** TNC verbunden \xE2\x80\x93 Hostmode aktiv ***");
  tnc.With([](TFakeTncEngine& e) { e.RemoteConnect(1, "N0BBB"); });
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Kanal 1 verbunden mit N0BBB ***"); })) << Monitor();
  Form.reset();
  tnc.With([](TFakeTncEngine& e) {
    e.RemoteDisconnect(1);
    e.Feed(std::string("\x01\x01\x00G", 4));  // the message is taken: nobody will see it
    e.RefuseConnectsTo("N0ZZZ");
  });

  StartForm("*** TNC verbunden \xE2\x80\x93 Hostmode aktiv ***");
  ASSERT_TRUE(Until([&] { return Form->State().Channel(0).ChannelRemoteCalls.empty(); })) << Monitor();
  const int polls = tnc.With([](TFakeTncEngine& e) { return e.PollCount(255); });
  ASSERT_TRUE(Until([&] { return tnc.With([](TFakeTncEngine& e) { return e.PollCount(255); }) > polls + 2; }));
  Form->SelectChannel(0);
  ConnectThroughTheDialog(*Form, "n0zzz");
  ASSERT_TRUE(Until([&] { return MonitorHas("<TNC>: (1) LINK FAILURE with N0ZZZ"); })) << Monitor();

  // A link text without a call on channel 2, then a real connect there.
  tnc.With([](TFakeTncEngine& e) {
    e.QueueLinkMessage(2, "(2) CONNECTED to ");
    e.RemoteConnect(2, "N0CCC");
  });
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Kanal 2 verbunden mit N0CCC ***"); })) << Monitor();
  EXPECT_TRUE(MonitorHas("<TNC>: (2) CONNECTED to")) << Monitor();
  EXPECT_FALSE(MonitorHasPrefix("*** Kanal 1 getrennt")) << Monitor();
  EXPECT_FALSE(BufferHasPrefix(0, "<VN>: Verbindung")) << Monitor();
  EXPECT_FALSE(MonitorHas("*** Kanal 2 verbunden mit CONNECTED ***")) << Monitor();
  EXPECT_FALSE(BufferHasPrefix(1, "<VN>: Kanal 2 verbunden mit CONNECTED")) << Monitor();
  SavePng("link_end_wa8ded_restart");
}

// The same restart on an AGWPE server: the server drops the station's link
// with the program's connection. A connect to N0ZZZ the server gives up
// on is told as that failed connect, not as the end of a link, and names
// neither the station before nor a link to it.
TEST_F(LinkEndEndToEnd, AgwpeRestartFailedConnectNamesNoStation) {
  TFakeAgwpeServer server;
  setenv("HOME", Home.Path().c_str(), 1);
  InitAppConfig();
  AppConfig.V24.Port = server.Endpoint();
  AppConfig.V24.Transport = tkAGWPE;
  AppConfig.TNC.MyCall = "DL9TST";
  const char* ready = "*** TNC verbunden \xE2\x80\x93 Hostmode aktiv ***";
  StartForm(ready);
  ASSERT_TRUE(Until([&] { return MonitorHas("<TNC>: *** Rufzeichen DL9TST registriert ***"); })) << Monitor();
  ASSERT_TRUE(server.Inject('C', 0, "N0BBB", "DL9TST", "*** CONNECTED With Station N0BBB\r"));
  ASSERT_TRUE(Until([&] { return MonitorHas("*** Kanal 1 verbunden mit N0BBB ***"); })) << Monitor();
  Form.reset();
  server.DropClient();

  StartForm(ready);
  ASSERT_TRUE(Until([&] { return MonitorHas("<TNC>: *** Rufzeichen DL9TST registriert ***"); })) << Monitor();
  ASSERT_TRUE(Until([&] { return Form->State().Channel(0).ChannelRemoteCalls.empty(); })) << Monitor();
  server.ClearFrames();
  Form->SelectChannel(0);
  ConnectThroughTheDialog(*Form, "n0zzz");
  ASSERT_TRUE(server.WaitForFrames([](const std::vector<TAgwFrame>& fs) {
    return std::any_of(fs.begin(), fs.end(), [](const TAgwFrame& f) { return f.Kind == 'C' && f.To == "N0ZZZ"; });
  }));
  ASSERT_TRUE(server.Inject('d', 0, "N0ZZZ", "DL9TST", "*** DISCONNECTED RETRYOUT With N0ZZZ\r"));
  ASSERT_TRUE(Until([&] { return BufferHasPrefix(0, "<VN>: Connect zu N0ZZZ fehlgeschlagen (keine Antwort) am "); }))
      << Monitor();
  EXPECT_TRUE(MonitorHas("<TNC>: *** Connect zu N0ZZZ fehlgeschlagen (RETRYOUT) ***")) << Monitor();
  EXPECT_FALSE(MonitorHasPrefix("*** Kanal 1 getrennt")) << Monitor();
  EXPECT_FALSE(BufferHasPrefix(0, "<VN>: Verbindung beendet am ")) << Monitor();
  EXPECT_FALSE(BufferHasPrefix(0, "<VN>: Verbindung mit N0BBB")) << Monitor();
  SavePng("link_end_agwpe_restart");
}

}  // namespace
