// The whole terminal, offscreen, against FakeTnc on a pseudo-terminal when
// another program comes to the line: its open fails while the terminal
// holds the line, and what one with root rights writes into it is named.
// A pseudo-terminal reached outside /dev under the automatic link kind says
// what was tried. Real time; every wait is for a condition.
#include "tests/fakes/AnotherProgram.h"
#include "tests/terminal/session/FakeTncProgramTest.h"

#include <QPixmap>
#include <cstdio>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

const char* const kAnotherProgram = "vermutlich benutzt ein anderes Programm die Leitung";

class LineOwnershipEndToEnd : public TFakeTncProgramTest {
protected:
  // The monitor's text, its lines joined: a long line is cut into several
  // (no character lost), and a search must see it whole.
  std::string MonitorText() const {
    std::string text;
    for (const auto& l : Monitor()) text += l;
    return text;
  }
  size_t Told() const { return CountOf(MonitorText(), kAnotherProgram); }
  // A picture for the eye (the panes repaint on the window's own turns).
  void SaveWindow(const std::string& name) {
    RunFor(500);
    const std::string dir = VANTRELLE_TEST_OUTPUT_DIR;
    EXPECT_TRUE(Form->grab().save(QString::fromStdString(dir + "/" + name)));
  }
};

}  // namespace

TEST_F(LineOwnershipEndToEnd, ASecondOpenFailsAndAProgramThatWritesIntoTheLineIsToldOnce) {
  OpenWithStation();
  EXPECT_EQ(OpenAsAnotherProgram(Tnc.Path()), EBUSY);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const auto start = TSteady::now();
    const int attemptsBefore = Driver().ResyncAttempts();
    // A modem manager runs as root, which the exclusive open does not keep
    // out; without root rights the test puts the bytes into the TNC as
    // such a program's write would. This one writes and goes: one that
    // reads on may take the TNC's answer away before the program sees it.
    int probe = -1;
    const pid_t pid = ::geteuid() == 0 ? StartModemManagerProbe(Tnc.Path(), 0) : -1;
    if (pid < 0) Tnc.With([](TFakeTncEngine& e) { e.Receive("AT\r", 0); });
    const std::string typed = "waehrend Runde " + std::to_string(round);
    TypeLine(typed);
    ASSERT_TRUE(Until([&] { return pid < 0 || ProbeEnded(pid, probe); }));
    EXPECT_EQ(probe, pid < 0 ? -1 : 0);
    ASSERT_TRUE(Until([&] {
      return Driver().ResyncAttempts() > attemptsBefore && Form->State().Driver->InHostmode() && Told() == 1;
    }, 180000));
    const int64_t backMs = MsSince(start);
    std::printf("[ figures ] round %d (%s): host mode back and the other program named %lld ms after its "
                "write; resync attempts so far %d\n",
                round, pid < 0 ? "bytes put into the TNC" : "a root process opened the line and wrote AT",
                static_cast<long long>(backMs), Driver().ResyncAttempts());
    // The link goes on: the station is still there, a line typed now gets
    // through.
    const std::string after = "nach Runde " + std::to_string(round);
    TypeLine(after);
    ASSERT_TRUE(Until([&] {
      return Tnc.With([&](TFakeTncEngine& e) {
        const auto& i = e.Infos(1);
        return std::find(i.begin(), i.end(), after + "\r") != i.end();
      });
    }));
    EXPECT_EQ(OpenAsAnotherProgram(Tnc.Path()), EBUSY);
  }
  EXPECT_EQ(Told(), 1u);
  const std::string text = MonitorText();
  const std::string note = "Auf " + Tnc.Path() + " kamen Bytes";
  const size_t at = text.find(note);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(text.find("Die exklusive \xC3\x96" "ffnung h\xC3\xA4lt Programme mit Root-Rechten nicht fern.", at),
            std::string::npos);
  std::printf("[ monitor ] %s\n", text.substr(at, text.find("fern.", at) + 5 - at).c_str());
  SaveWindow("line_ownership_another_program.png");
  Form->close();
  Form.reset();
  EXPECT_EQ(OpenAsAnotherProgram(Tnc.Path()), 0);
}

TEST_F(LineOwnershipEndToEnd, AutoOnAPseudoTerminalOutsideDevSaysWhatWasTriedAndWhatOpensIt) {
  // Tnc.Path() is a link outside /dev to the pty, as socat makes one.
  ASSERT_NE(Tnc.Path().rfind("/dev/", 0), 0u);
  AppConfig.V24.Transport = tkAuto;
  Start();
  ASSERT_TRUE(Until([&] { return MonitorHas("[TNC] \xC3\x96" "ffnen fehlgeschlagen"); }));
  const std::string cause = Tnc.Path() +
                            ": Verbindung verweigert \xE2\x80\x93 der Pfad ist ein Zeichenger\xC3\xA4t (eine serielle "
                            "Leitung, etwa ein Pseudo-Terminal von socat), kein Socket: er wurde als TheNetNode-Socket "
                            "versucht (so nimmt die Verbindungsart \"Auto\" jeden Pfad au\xC3\x9F"
                            "erhalb von /dev); als serielle Leitung \xC3\xB6"
                            "ffnet ihn die Verbindungsart \"WA8DED (seriell)\"";
  const std::string said = "Transport konnte nicht ge\xC3\xB6" "ffnet werden: " + cause;
  EXPECT_NE(MonitorText().find(said), std::string::npos) << MonitorText();
  EXPECT_EQ(Panel(7), cause);
  std::printf("[ monitor ] %s\n", said.c_str());
  SaveWindow("line_ownership_auto_pty.png");
}
