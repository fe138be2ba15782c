#pragma once
// A peer program on the far side of a pseudo-terminal, as a Linux AX.25
// station runs it behind its node (its standard streams are the line).
// The test reads what it sends and writes what our side sends.
#include <string>
#include <vector>

class TPtyPeer {
public:
  // Starts argv[0] (full path) in folder cwd. Started() is false on failure.
  TPtyPeer(const std::vector<std::string>& argv, const std::string& cwd);
  ~TPtyPeer();  // kills the program when it still runs
  TPtyPeer(const TPtyPeer&) = delete;
  TPtyPeer& operator=(const TPtyPeer&) = delete;

  bool Started() const { return Pid > 0 && Master >= 0; }
  // What arrived since the last call (non-blocking).
  std::string Read();
  void Write(const std::string& data);
  // True once the program ended; ExitCode then holds its status.
  bool Exited();
  int ExitCode() const { return Code; }
  int Fd() const { return Master; }
  void Kill();

  // Everything the program sent, in order.
  std::string Transcript;

private:
  int Master = -1;
  int Pid = -1;
  int Code = -1;
  bool Done = false;
};

// "\r" as \r and so on, bytes outside printable ASCII as \xNN, long data
// shortened in the middle.
std::string Escaped(const std::string& data, size_t keep = 120);
