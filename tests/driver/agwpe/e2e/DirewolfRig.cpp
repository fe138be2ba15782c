/*
 * Runs a private PulseAudio with two null sinks that carry sound from one direwolf instance to the
 * other, each instance serving AGWPE on a TCP port picked by the rig. Start makes a temporary
 * folder, writes the PulseAudio script and an .asoundrc, waits for the PulseAudio socket, then
 * writes each direwolf configuration and calls StartServer, moving to a new port when another
 * process holds the old one. StartServer and WaitForPort check through /proc that the listener
 * belongs to the spawned pid and report a foreign listener in PortTaken, which Start reads to
 * decide on a retry. Err keeps the last failure text, and the destructor stops the servers and
 * PulseAudio and removes the folder.
 */
#include "tests/driver/agwpe/e2e/DirewolfRig.h"

#include "common/AtomicFile.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Splits PATH at colons, falling back to /usr/bin:/bin when it is unset, skips empty entries and
// accepts the first directory that holds an executable with that name.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= p.size()) {
    const size_t colon = p.find(':', at);
    const std::string dir = p.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  return false;
}

// A TCP port to offer a server. direwolf cannot be told to take any free
// port (0 switches its AGWPE port off), so a port is picked, and the rig
// checks afterwards that the listener there is that server; another
// process may take the port in between, and the rig then tries the next.
// Ports below the ephemeral range, so no outgoing connection holds one.
int CandidatePort(int avoid) {
  static int salt = 0;
  for (;;) {
    // Ports fall in 20000 to 31999, and salt makes each call in the same process differ: pid 1000
    // gives 31000 % 12000 = 7000, so port 27000, then 31097 % 12000 = 7097, so port 27097.
    const int port = 20000 + static_cast<int>((::getpid() * 31 + (salt++) * 97) % 12000);
    if (port != avoid) return port;
  }
}

// The inodes of the sockets listening on port, from /proc/net/tcp and tcp6.
std::vector<std::string> ListenerInodes(int port) {
  std::vector<std::string> inodes;
  char want[8];
  // /proc/net/tcp writes the local port as four uppercase hex digits after the colon; port 27000
  // becomes "6978".
  std::snprintf(want, sizeof want, "%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::string text;
    if (!ReadWholeFile(table, text)) continue;
    // The heading line is skipped, and each row runs from the character after at up to the next
    // newline.
    size_t at = text.find('\n');  // the heading
    while (at != std::string::npos && at + 1 < text.size()) {
      const size_t end = text.find('\n', at + 1);
      const std::string line = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      at = end;
      // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
      std::vector<std::string> f;
      for (size_t i = 0; i < line.size();) {
        while (i < line.size() && line[i] == ' ') ++i;
        const size_t j = line.find(' ', i);
        if (i < line.size()) f.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
        i = j == std::string::npos ? line.size() : j;
      }
      // State "0A" means listening; field 9 is the socket inode that ListensThere looks for among
      // the process's descriptors.
      if (f.size() < 10 || f[3] != "0A") continue;
      const size_t colon = f[1].rfind(':');
      if (colon != std::string::npos && f[1].substr(colon + 1) == want) inodes.push_back(f[9]);
    }
  }
  return inodes;
}

// True when a socket listening on port belongs to process pid.
bool ListensThere(pid_t pid, int port) {
  // Compares every descriptor link of the process with "socket:[inode]"; if /proc cannot be read,
  // ec stops the iteration and the result is false.
  const auto inodes = ListenerInodes(port);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    for (const auto& inode : inodes)
      if (target == "socket:[" + inode + "]") return true;
  }
  return false;
}

bool CanConnect(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  // One loopback connect shows that the listener really accepts, not only that the socket exists;
  // the socket is closed in both cases.
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  ::close(s);
  return ok;
}

std::string Tail(const std::string& path, size_t n = 1500) {
  std::string s;
  if (!ReadWholeFile(path, s)) return "(no log)";
  // Keeps the last n bytes of a log, or "(no log)" when the file cannot be read.
  return s.size() > n ? s.substr(s.size() - n) : s;
}

bool WriteText(const std::string& path, const std::string& text) { return WriteFileAtomic(path, text, 0600, nullptr); }

}  // namespace

bool TDirewolfRig::ToolsInstalled(std::string& missing) {
  missing.clear();
  for (const char* p : {"direwolf", "pulseaudio"})
    if (!OnPath(p)) missing += std::string(missing.empty() ? "" : ", ") + p;
  // The ALSA pulse plugin is looked for at the two library paths; missing collects the absent
  // names joined by ", ".
  if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so") &&
      !std::filesystem::exists("/usr/lib/aarch64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so"))
    missing += std::string(missing.empty() ? "" : ", ") + "libasound2-plugins";
  return missing.empty();
}

TDirewolfRig::~TDirewolfRig() {
  // Stop skips pids that are 0 or less, so servers that never started are passed over.
  for (auto& s : Servers) Stop(s.Pid);
  Stop(Pulse);
  if (!Dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
}

void TDirewolfRig::Fail(const std::string& why) { Err = why; }

pid_t TDirewolfRig::Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& log) {
  // The child gets only this environment: HOME points ALSA at the .asoundrc in Dir, and the PULSE
  // variables point at the private socket.
  std::vector<std::string> env = {"HOME=" + Dir, "XDG_RUNTIME_DIR=" + Dir, "PULSE_SERVER=unix:" + Dir + "/pulse.sock",
                                  "PULSE_RUNTIME_PATH=" + Dir + "/pulse"};
  if (const char* p = std::getenv("PATH")) env.push_back(std::string("PATH=") + p);
  // argv and envp are built before fork because the child may only make async-signal-safe calls.
  std::vector<char*> argv, envp;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // PR_SET_PDEATHSIG ends the child when the test process dies; the getppid check covers a
    // parent that died before prctl ran.
    if (::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    // Output and errors are appended to the log and input comes from /dev/null; a failed exec
    // exits with 127.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::chdir(Dir.c_str());
    ::execvpe(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

void TDirewolfRig::Stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // Waits up to 300 × 10 ms = 3 s after SIGTERM before SIGKILL; pid is set to -1 so later calls do
  // nothing.
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

// Returns true only when the spawned pid owns a listener on the port and a connect succeeds; on
// exit or time-out, PortTaken records whether some other listener holds the port.
bool TDirewolfRig::WaitForPort(int port, pid_t pid, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {  // it ended
      PortTaken = !ListenerInodes(port).empty();
      return false;
    }
    // A listener of another process does not count: the server is not up.
    if (ListensThere(pid, port)) return CanConnect(port);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  PortTaken = !ListenerInodes(port).empty();
  return false;
}

bool TDirewolfRig::Start() {
  char tmpl[] = "/tmp/vantrelle-direwolf-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    Fail("cannot create a temporary folder");
    return false;
  }
  Dir = tmpl;
  const std::string sock = Dir + "/pulse.sock";
  // a_out plays into a2b and b_in records a2b.monitor, and likewise b_out into b2a with a_in on
  // its monitor, so each station hears what the other sends.
  if (!WriteText(Dir + "/pulse.pa", "load-module module-native-protocol-unix auth-anonymous=1 socket=" + sock +
                                        "\nload-module module-null-sink sink_name=a2b rate=48000 channels=1"
                                        "\nload-module module-null-sink sink_name=b2a rate=48000 channels=1\n") ||
      !WriteText(Dir + "/.asoundrc", "pcm.a_out {type pulse; device \"a2b\"}\npcm.b_in {type pulse; device \"a2b.monitor\"}\n"
                                     "pcm.b_out {type pulse; device \"b2a\"}\npcm.a_in {type pulse; device \"b2a.monitor\"}\n")) {
    Fail("cannot write the sound configuration");
    return false;
  }
  Pulse = Spawn("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "-F", Dir + "/pulse.pa"},
                Dir + "/pulse.log");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  struct stat st{};
  // Waits up to 15 s for the socket file, and stops early if PulseAudio has already exited.
  while (::stat(sock.c_str(), &st) != 0) {
    if (std::chrono::steady_clock::now() >= end || ::waitpid(Pulse, nullptr, WNOHANG) == Pulse) {
      Pulse = -1;
      Fail("PulseAudio did not start:\n" + Tail(Dir + "/pulse.log"));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const char* calls[2] = {"N0AAA", "N0BBB"};
  const char* dev[2] = {"a", "b"};
  for (int i = 0; i < 2; ++i) {
    TServer& s = Servers[i];
    s.Conf = Dir + "/direwolf-" + dev[i] + ".conf";
    s.Log = Dir + "/direwolf-" + dev[i] + ".log";
    bool started = false;
    // At most five ports per server; server 1 avoids server 0's port.
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
      s.Port = CandidatePort(i == 1 ? Servers[0].Port : 0);
      // RETRY and FRACK: the server keeps trying a connect longer than the
      // client's own 35 s limit, so that limit is what ends it.
      if (!WriteText(s.Conf, std::string("ADEVICE ") + dev[i] + "_in " + dev[i] + "_out\nARATE 48000\nACHANNELS 1\n"
                                 "CHANNEL 0\nMYCALL " + calls[i] + "\nMODEM 1200\nTXDELAY 30\nFRACK 4\nRETRY 12\n"
                                 "AGWPORT " + std::to_string(s.Port) + "\nKISSPORT 0\n")) {
        Fail("cannot write a direwolf configuration");
        return false;
      }
      // StartServer sets PortTaken; any failure other than a held port returns at once with Err
      // set.
      started = StartServer(i);
      // Only a port someone else holds is worth another try.
      if (!started && !PortTaken) return false;
    }
    if (!started) return false;
  }
  return true;
}

// Also restarts a server after StopServer, reusing its configuration and port; a port that is
// already listened on fails before any spawn.
bool TDirewolfRig::StartServer(int i) {
  TServer& s = Servers[i];
  // Taken already: no server is started that could not listen.
  PortTaken = !ListenerInodes(s.Port).empty();
  if (PortTaken) {
    Fail("port " + std::to_string(s.Port) + " is in use by another program");
    return false;
  }
  s.Pid = Spawn("direwolf", {"-c", s.Conf, "-t", "0", "-q", "hd"}, s.Log);
  if (!WaitForPort(s.Port, s.Pid, 20000)) {
    Fail("direwolf " + std::to_string(i) + " did not start:\n" + Tail(s.Log) + "\nPulseAudio:\n" + Tail(Dir + "/pulse.log"));
    Stop(s.Pid);
    return false;
  }
  return true;
}

void TDirewolfRig::StopServer(int i) { Stop(Servers[i].Pid); }

// Shows the last 1500 bytes of that server's log.
std::string TDirewolfRig::LogTail(int i) const { return Tail(Servers[i].Log); }
