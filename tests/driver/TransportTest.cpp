// The byte transports against real descriptors: a pty, Unix and TCP sockets.
#include "common/SystemErrorText.h"
#include "driver/uHostmodeFactory.h"
#include "driver/uTCPTransport.h"
#include "driver/uTransport.h"
#include "tests/driver/TestDrivers.h"
#include "tests/fakes/AnotherProgram.h"
#include "tests/fakes/FakeTnc.h"
#include "tests/fakes/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

int ListenTcp(uint16_t& port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ::listen(s, 4);
  socklen_t len = sizeof(a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return s;
}

int ListenUnix(const std::string& path) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  path.copy(a.sun_path, sizeof(a.sun_path) - 1);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(s, 4) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

}  // namespace

TEST(SerialTransport, OpensRawWithTheRequestedSpeed) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  int fd = -1;
  ASSERT_TRUE(OpenSerialPort(name, 9600, fd));
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  EXPECT_EQ(t.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_NE(t.c_cflag & CREAD, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ::close(fd);
  ::close(slave);
  ::close(master);
  EXPECT_FALSE(OpenSerialPort("/nonexistent/tty", 9600, fd));
  EXPECT_EQ(fd, -1);
}

TEST(SerialTransport, BaudTable) {
  const std::pair<int, speed_t> cases[] = {{50, B50},     {1200, B1200},   {9600, B9600},   {38400, B38400},
                                           {57600, B57600}, {115200, B115200}, {14400, B19200}, {230400, B19200},
                                           {0, B19200}};
  for (auto [baud, speed] : cases) EXPECT_EQ(BaudToSpeed(baud), speed) << baud;
  // The rate the line really runs at, for the operator to be told.
  const std::pair<int, int> used[] = {{9600, 9600}, {19200, 19200}, {115200, 115200}, {230400, 19200},
                                      {99999999, 19200}, {-1, 19200}, {0, 19200}};
  for (auto [baud, rate] : used) EXPECT_EQ(SerialBaudUsed(baud), rate) << baud;
}

TEST(SerialTransport, ReadWriteNothingAvailableAndClosedState) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  TSerialTransport t(name, 19200);
  char b[8];
  EXPECT_EQ(t.Read(b, 8), -1);  // not open
  ASSERT_TRUE(t.Open());
  EXPECT_EQ(t.Read(b, 8), 0);  // nothing there
  EXPECT_EQ(t.Write("ab", 2), 2);
  char got[2] = {};
  for (int i = 0; i < 100 && ::read(master, got, 2) != 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(std::string(got, 2), "ab");
  t.Close();
  t.Close();
  EXPECT_FALSE(t.IsOpen());
  EXPECT_EQ(t.Write("a", 1), -1);
  ::close(slave);
  ::close(master);
}

TEST(UnixSocketTransport, PathOf107BytesWorksAnd108IsRefused) {
  TTempDir dir;
  std::string p107 = dir.Path() + "/";
  p107 += std::string(107 - p107.size(), 's');
  ASSERT_EQ(p107.size(), 107u);
  const int l = ListenUnix(p107);
  ASSERT_GE(l, 0);
  TUnixSocketTransport ok(p107);
  EXPECT_TRUE(ok.Open());
  int fd = -1;
  EXPECT_FALSE(ConnectUnixSocket(p107 + "x", fd));
  EXPECT_EQ(fd, -1);
  // The peer closing makes the next read fail.
  const int c = ::accept(l, nullptr, nullptr);
  ASSERT_GE(c, 0);
  ::close(c);
  int r = 0;
  char b;
  for (int i = 0; i < 200 && (r = ok.Read(&b, 1)) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(r, -1);
  ::close(l);
}

TEST(UnixSocketTransport, DrainOfAStreamThatKeepsComingIsBounded) {
  TTempDir dir;
  const std::string path = dir.File("s");
  const int l = ListenUnix(path);
  TUnixSocketTransport t(path);
  ASSERT_TRUE(t.Open());
  const int c = ::accept(l, nullptr, nullptr);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::string chunk(4096, 'z');
    while (!stop.load()) (void)!::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  });
  const auto start = std::chrono::steady_clock::now();
  t.Drain();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  stop.store(true);
  writer.join();
  EXPECT_LT(ms, 1000);
  ::close(c);
  ::close(l);
}

TEST(TcpTransport, ConnectsOncePeerCloseAndWriteWithoutSignal) {
  uint16_t port = 0;
  const int l = ListenTcp(port);
  TTCPTransport t("127.0.0.1", port);
  ASSERT_TRUE(t.Open());
  ASSERT_TRUE(t.Open());  // already connected: no second connect
  const int c = ::accept(l, nullptr, nullptr);
  ASSERT_GE(c, 0);
  ::fcntl(l, F_SETFL, O_NONBLOCK);
  EXPECT_LT(::accept(l, nullptr, nullptr), 0);
  char b;
  EXPECT_EQ(t.Read(&b, 1), 0);
  ::close(c);
  int r = 0;
  for (int i = 0; i < 200 && (r = t.Read(&b, 1)) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(r, -1);
  // Writing toward the gone peer fails instead of killing the process.
  int w = 0;
  for (int i = 0; i < 50 && (w = t.Write("hello", 5)) >= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(w, -1);
  t.Close();
  EXPECT_FALSE(t.IsOpen());
  EXPECT_EQ(t.Read(&b, 1), -1);
  ::close(l);
}

TEST(TcpTransport, InvalidHostAndInterruptedConnectFail) {
  for (const char* host : {"localhost", "999.1.1.1", "", "1.2.3", "10.0.0.1x"}) {
    TTCPTransport t(host, 8000);
    EXPECT_FALSE(t.Open()) << host;
  }
  // Once interrupted (the driver is closing), a connect is not started.
  uint16_t port = 0;
  const int l = ListenTcp(port);
  TTCPTransport t("127.0.0.1", port);
  t.Interrupt();
  EXPECT_FALSE(t.Open());
  ::close(l);
}

TEST(SerialTransport, AWriteThatTheLineNeverTakesGivesUpAfterThreeSeconds) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  TSerialTransport t(name, 9600);
  ASSERT_TRUE(t.Open());
  // Nobody reads the master side: the pty's buffer fills and stays full.
  const std::string big(1 << 20, 'x');
  const auto start = std::chrono::steady_clock::now();
  const int n = t.Write(big.data(), static_cast<int>(big.size()));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(n, 0);
  EXPECT_LT(n, static_cast<int>(big.size()));
  EXPECT_GE(ms, kWriteStallLimitMs - 100);
  EXPECT_LT(ms, kWriteStallLimitMs + 5000);
  t.Close();
  ::close(slave);
  ::close(master);
}

namespace {

// A loopback listener whose accept queue is full: further connects hang
// in SYN_SENT, as toward a host that does not answer.
struct TFullListener {
  int Listen = -1;
  uint16_t Port = 0;
  std::vector<int> Fillers;
  TFullListener() {
    Listen = ListenTcp(Port);
    ::listen(Listen, 0);
    for (int i = 0; i < 4; ++i) {
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(Port);
      (void)::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a));
      Fillers.push_back(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~TFullListener() {
    for (int c : Fillers) ::close(c);
    ::close(Listen);
  }
};

}  // namespace

TEST(TcpTransport, AConnectThatHangsTimesOutOrIsInterrupted) {
  TFullListener l;
  {
    TTCPTransport t("127.0.0.1", l.Port, 300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(t.Open());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 250);
    EXPECT_LT(ms, 3000);
  }
  TTCPTransport t("127.0.0.1", l.Port);  // the default 5 s
  std::atomic<bool> done{false};
  std::chrono::steady_clock::time_point ended;
  std::thread opener([&] {
    EXPECT_FALSE(t.Open());
    ended = std::chrono::steady_clock::now();
    done.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done.load());
  const auto interrupted = std::chrono::steady_clock::now();
  t.Interrupt();
  opener.join();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - interrupted).count(), 1000);
}

namespace {

// A port nothing listens on: bound, then closed.
uint16_t ClosedTcpPort() {
  uint16_t port = 0;
  ::close(ListenTcp(port));
  return port;
}

TEST(Transports, AFailedOpenNamesWhatItOpenedAndTheSystemsReasonInGerman) {
  TTempDir dir;
  const std::string plain = dir.File("plain"), folder = dir.File("folder");
  ::close(::open(plain.c_str(), O_CREAT | O_WRONLY, 0600));
  std::filesystem::create_directory(folder);
  const std::string longPath = dir.Path() + "/" + std::string(120, 's');
  const uint16_t closed = ClosedTcpPort();
  struct TCase {
    const char* Name;
    std::shared_ptr<ITransport> T;
    std::string Endpoint, Error;
  };
  const std::vector<TCase> cases{
      {"no such device", std::make_shared<TSerialTransport>(dir.File("ttyUSB0"), 9600), dir.File("ttyUSB0"),
       "Datei oder Verzeichnis nicht gefunden"},
      {"a plain file is no line", std::make_shared<TSerialTransport>(plain, 9600), plain,
       "Keine serielle Schnittstelle (kein Terminalger\xC3\xA4t)"},
      {"a folder", std::make_shared<TSerialTransport>(folder, 9600), folder, "Ist ein Verzeichnis"},
      {"no socket there", std::make_shared<TUnixSocketTransport>(dir.File("tnn")), dir.File("tnn"),
       "Datei oder Verzeichnis nicht gefunden"},
      {"a file, no socket", std::make_shared<TUnixSocketTransport>(plain), plain, "Verbindung verweigert"},
      {"socket path too long", std::make_shared<TUnixSocketTransport>(longPath), longPath, "Name zu lang"},
      {"nobody listens", std::make_shared<TTCPTransport>("127.0.0.1", closed),
       "127.0.0.1:" + std::to_string(closed), "Verbindung verweigert"},
      {"a host name", std::make_shared<TTCPTransport>("localhost", 8000), "localhost:8000",
       "keine IPv4-Adresse (Rechnernamen werden nicht aufgel\xC3\xB6st)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(c.T->Open());
    EXPECT_EQ(c.T->Endpoint(), c.Endpoint);
    EXPECT_EQ(c.T->OpenError(), c.Error);
  }
  // The reason of an earlier failure does not outlive a successful open.
  TUnixSocketTransport later(dir.File("later"));
  EXPECT_FALSE(later.Open());
  EXPECT_FALSE(later.OpenError().empty());
  const int l = ListenUnix(dir.File("later"));
  ASSERT_GE(l, 0);
  ASSERT_TRUE(later.Open());
  EXPECT_EQ(later.OpenError(), "");
  ::close(l);
}

TEST(Transports, ATimedOutOrAbandonedConnectSaysSo) {
  TFullListener l;
  TTCPTransport slow("127.0.0.1", l.Port, 300);
  EXPECT_FALSE(slow.Open());
  EXPECT_EQ(slow.OpenError(), "Zeit\xC3\xBC" "berschreitung beim Verbindungsaufbau");
  TTCPTransport gone("127.0.0.1", l.Port);
  gone.Interrupt();
  EXPECT_FALSE(gone.Open());
  EXPECT_EQ(gone.OpenError(), "Verbindungsaufbau abgebrochen");
}

TEST(Transports, AReasonWithoutAGermanTextKeepsTheSystemsOwn) {
  EXPECT_EQ(GermanSystemErrorText(ECONNREFUSED), "Verbindung verweigert");
  const std::string other = GermanSystemErrorText(EDOM);
  EXPECT_EQ(other.rfind("Systemfehler " + std::to_string(EDOM) + " (", 0), 0u) << other;
  EXPECT_GT(other.size(), std::string("Systemfehler 33 ()").size());
}

}  // namespace

// ---- the serial line is ours alone ----

TEST(SerialLine, ASecondOpenFailsWhileTheDriverHoldsTheLineAndWorksAgainAfterItsClose) {
  TFakeTnc tnc;
  ASSERT_TRUE(tnc.Start());
  ASSERT_EQ(OpenAsAnotherProgram(tnc.Path()), 0) << "the line must be free to begin with";
  auto pump = std::make_shared<TPosterPump>();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // A pseudo-terminal keeps the mark after a close unless it is taken
    // off: a second driver on the same line must be able to open it.
    auto drv = CreateHostmodeDriver(tkWA8DEDSerial, tnc.Path(), 9600, TDriverEnv{nullptr, pump});
    ASSERT_TRUE(drv->Open());
    EXPECT_EQ(OpenAsAnotherProgram(tnc.Path()), EBUSY);
    if (::geteuid() == 0) {
      // Root's own open is let through by the kernel; it sees the hold.
      const int fd = ::open(tnc.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      int exclusive = 0;
      ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
      EXPECT_EQ(exclusive, 1);
      ::close(fd);
    }
    drv->Close();
    EXPECT_EQ(OpenAsAnotherProgram(tnc.Path()), 0);
  }
}

namespace {

struct TForeignCase {
  const char* Name;
  // What happens to the line while a session runs; false: cannot be done
  // here (the reason is in the log).
  std::function<bool(TFakeTnc&, std::string& why)> Fault;
  bool Told;  // another program on the line is named
  // What the resync is owed to, when it is an ordinary cause the driver
  // names itself.
  const char* OwnWord;
  int Rounds = 2;  // the second: told no more
};

void PrintTo(const TForeignCase& c, std::ostream* os) { *os << c.Name; }

class ForeignLine : public ::testing::TestWithParam<TForeignCase> {};

}  // namespace

// Bytes that are no answer to what was sent, from a TNC that turns out to
// have stayed in host mode: another program on the line, said once. A TNC
// that restarted, stalled, or a line that was pulled are what they are.
TEST_P(ForeignLine, IsNamedOnlyWhenTheTncStayedAtItsPost) {
  const TForeignCase& c = GetParam();
  TTempDir dir;
  TFakeTnc::TOptions o;
  o.LinkDir = dir.Path();
  TFakeTnc tnc(o);
  ASSERT_TRUE(tnc.Start());
  auto pump = std::make_shared<TPosterPump>();
  auto drv = CreateHostmodeDriver(tkWA8DEDSerial, tnc.Path(), 9600, TDriverEnv{nullptr, pump});
  std::vector<std::string> logs;
  drv->OnDebug = [&](TTNC3HostmodeBase*, const std::string& m) { logs.push_back(m); };
  TEventLog events;
  events.Attach(*drv);
  ASSERT_TRUE(drv->Open());
  drv->SetChannelCount(2);
  drv->SetPollChannel(0, true);
  drv->EnablePolling(20);
  auto count = [&](const std::string& part) {
    return std::count_if(logs.begin(), logs.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  auto until = [&](const std::function<bool()>& pred) {
    return WaitFor([&] {
      pump->Pump();
      drv->ProcessEvents();
      return pred();
    }, 120000);
  };
  for (int round = 1; round <= c.Rounds; ++round) {
    SCOPED_TRACE(round);
    std::string why;
    if (!c.Fault(tnc, why)) GTEST_SKIP() << why;
    ASSERT_TRUE(until([&] { return count("Resync erfolgreich") == round; }));
    const auto told = count("vermutlich benutzt ein anderes Programm die Leitung");
    EXPECT_EQ(told, c.Told ? 1 : 0);
    if (told > 0) {
      EXPECT_EQ(count("Auf " + tnc.Path() + " kamen Bytes"), 1);
      EXPECT_EQ(count("Die exklusive \xC3\x96" "ffnung h\xC3\xA4lt Programme mit Root-Rechten nicht fern."), 1);
    }
    const std::string data = "after " + std::to_string(round);
    tnc.With([&](TFakeTncEngine& e) { e.QueueData(1, data); });
    ASSERT_TRUE(until([&] {
      return std::find(events.Lines.begin(), events.Lines.end(), "data 1 " + data) != events.Lines.end();
    }));
    if (*c.OwnWord) {
      EXPECT_GE(count(c.OwnWord), round);
    }
  }
  // Nothing more came of it.
  EXPECT_EQ(count("vermutlich benutzt ein anderes Programm die Leitung"), c.Told ? 1 : 0);
  drv->Close();
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ForeignLine,
    ::testing::Values(
        // Bytes toward the program that no TNC sends in host mode.
        TForeignCase{"StrayBytesTowardTheProgram",
                     [](TFakeTnc& t, std::string&) {
                       t.WriteRaw("AT\r");
                       return true;
                     },
                     true, ""},
        // Another program writes into the line the way a modem manager
        // probes it: the TNC takes the bytes as a frame on channel 65,
        // holds the program's next frame as part of it, and answers with
        // an error about a channel it does not have, once the probes of
        // the resync have completed that frame (slow ones: the TNC said
        // nothing for seconds; about 30 s).
        TForeignCase{"AProgramWritesIntoTheLine",
                     [](TFakeTnc& t, std::string&) {
                       t.With([](TFakeTncEngine& e) { e.Receive("AT\r", 0); });
                       return true;
                     },
                     true, "Hostmode-Verlust", 1},
        TForeignCase{"TheTncRestarted",
                     [](TFakeTnc& t, std::string&) {
                       t.Reboot();
                       return true;
                     },
                     false, "TNC neu gestartet"},
        TForeignCase{"TheTncStalled",
                     [](TFakeTnc& t, std::string&) {
                       t.StallFor(6000);
                       return true;
                     },
                     false, "Hostmode-Verlust (rx="},
        TForeignCase{"TheLineWasPulledAndPluggedIn",
                     [](TFakeTnc& t, std::string& why) {
                       t.PullLine();
                       if (!t.PlugLine()) why = "no new pty";
                       return why.empty();
                     },
                     false, "Lesefehler"}),
    [](const auto& info) { return std::string(info.param.Name); });
