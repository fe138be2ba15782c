#pragma once
// Two direwolf AGWPE servers whose sound is cross-connected through a
// private PulseAudio daemon, so two AGWPE clients on this machine hold a
// real AX.25 link over 1200 baud AFSK. Everything lives in a temporary
// folder; every process is started by this object, stopped by its process
// id (also when the test process dies: the children get SIGTERM then) and
// the folder is removed at the end.
#include <string>
#include <vector>
#include <sys/types.h>

class TDirewolfRig {
public:
  // True when the programs the rig needs are installed.
  static bool ToolsInstalled(std::string& missing);

  TDirewolfRig() = default;
  ~TDirewolfRig();
  TDirewolfRig(const TDirewolfRig&) = delete;
  TDirewolfRig& operator=(const TDirewolfRig&) = delete;

  // Starts PulseAudio and both servers and waits until both accept AGWPE
  // clients, each on a port its own process listens on (a port another
  // program took meanwhile is given up for the next). On failure Error()
  // says why (with the logs' tails).
  bool Start();
  const std::string& Error() const { return Err; }

  // Server 0 is station A, server 1 station B.
  int AgwPort(int server) const { return Servers[server].Port; }
  std::string Endpoint(int server) const { return "127.0.0.1:" + std::to_string(AgwPort(server)); }
  void StopServer(int server);
  // Starts the server again on its port.
  bool StartServer(int server);
  std::string LogTail(int server) const;

private:
  struct TServer {
    std::string Conf, Log;
    int Port = 0;
    pid_t Pid = -1;
  };
  pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& log);
  static void Stop(pid_t& pid);
  bool WaitForPort(int port, pid_t pid, int timeoutMs);
  void Fail(const std::string& why);

  std::string Dir;
  pid_t Pulse = -1;
  TServer Servers[2];
  std::string Err;
  bool PortTaken = false;  // the last start failed because another program holds the port
};
