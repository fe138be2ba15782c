#include "driver/uHostmodeFactory.h"
#include "tests/fakes/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

TEST(DriverFactory, DetectsKindFromThePort) {
  struct TCase {
    const char* Port;
    TTransportKind Kind;
    TTransportKind Want;
  };
  const TCase cases[] = {
      {"/dev/ttyUSB0", tkAuto, tkWA8DEDSerial},
      {"/dev/serial/by-path/platform-3f980000.usb-usb-0:1.3:1.0-port0", tkAuto, tkWA8DEDSerial},
      {"/var/run/tnn/socket", tkAuto, tkTNNSocket},
      {"/tmp/odd:name", tkAuto, tkTNNSocket},
      {"192.168.1.5:8000", tkAuto, tkAGWPE},
      {":8000", tkAuto, tkAGWPE},
      {"192.168.1.5", tkAuto, tkWA8DEDSerial},
      {"", tkAuto, tkWA8DEDSerial},
      {"host:1", tkTNNSerial, tkTNNSerial},
      {"/dev/ttyS0", tkTNNSocket, tkTNNSocket},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectTransportKind(c.Port, c.Kind), c.Want) << c.Port;
}

TEST(DriverFactory, CreatesTheDriverOfEachKind) {
  EXPECT_EQ(CreateHostmodeDriver(tkAuto, "/dev/ttyS0", 9600)->Kind(), tkWA8DEDSerial);
  auto tnn = CreateHostmodeDriver(tkTNNSerial, "/dev/ttyS0", 9600);
  EXPECT_EQ(tnn->Kind(), tkTNNSerial);
  EXPECT_TRUE(tnn->IsTheNetNode());
  auto sock = CreateHostmodeDriver(tkAuto, "/tmp/tnn.sock", 1234);
  EXPECT_EQ(sock->Kind(), tkTNNSocket);
  EXPECT_TRUE(sock->IsTheNetNode());
  EXPECT_FALSE(sock->Active());
  EXPECT_FALSE(sock->InHostmode());
}

TEST(DriverFactory, UnknownKindThrowsWithItsNumber) {
  try {
    CreateHostmodeDriver(static_cast<TTransportKind>(7), "/dev/ttyS0", 9600);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unbekannter Transport: 7");
  }
}

// A pseudo-terminal that socat made, reached by a link outside /dev: the
// automatic kind takes it for a TheNetNode socket, as it takes every path
// there. The open that fails says what was tried and what opens it; the
// same device named inside /dev under the socket kind is told without the
// word on "Auto", and a socket that is missing or a plain file keeps the
// system's reason alone.
TEST(DriverFactory, APseudoTerminalTakenForASocketSaysWhatWasTriedAndWhatOpensIt) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  TTempDir dir;
  const std::string link = dir.File("tnc-pty");
  ASSERT_EQ(::symlink(name, link.c_str()), 0);
  const std::string plain = dir.File("plain");
  ::close(::open(plain.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  const std::string tried =
      "Verbindung verweigert \xE2\x80\x93 der Pfad ist ein Zeichenger\xC3\xA4t (eine serielle Leitung, etwa ein "
      "Pseudo-Terminal von socat), kein Socket: er wurde als TheNetNode-Socket versucht";
  const std::string opens = "; als serielle Leitung \xC3\xB6" "ffnet ihn die Verbindungsart \"WA8DED (seriell)\"";
  const std::string why = " (so nimmt die Verbindungsart \"Auto\" jeden Pfad au\xC3\x9F" "erhalb von /dev)";
  const struct {
    TTransportKind Kind;
    std::string Port;
    std::string Failure;
  } cases[] = {
      {tkAuto, link, link + ": " + tried + why + opens},
      {tkTNNSocket, name, std::string(name) + ": " + tried + opens},
      {tkAuto, dir.File("missing"), dir.File("missing") + ": Datei oder Verzeichnis nicht gefunden"},
      {tkAuto, plain, plain + ": Verbindung verweigert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Port);
    auto drv = CreateHostmodeDriver(c.Kind, c.Port, 9600);
    EXPECT_EQ(drv->Kind(), tkTNNSocket);  // the rule itself stays
    std::vector<std::string> logs;
    drv->OnDebug = [&](TTNC3HostmodeBase*, const std::string& m) { logs.push_back(m); };
    EXPECT_FALSE(drv->Open());
    EXPECT_EQ(drv->OpenFailure(), c.Failure);
    EXPECT_EQ(logs, std::vector<std::string>{"Transport konnte nicht ge\xC3\xB6" "ffnet werden: " + c.Failure});
  }
  ::close(slave);
  ::close(master);
}
