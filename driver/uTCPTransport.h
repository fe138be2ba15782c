#pragma once
// TCP connection over IPv4 to an AGWPE server. The host must be a dotted
// IPv4 address (no name lookup); anything else makes Open fail instead of
// silently becoming 0.0.0.0. The connect has a time-out and can be
// abandoned from another thread with Interrupt.
#include "driver/uTransport.h"

#include <atomic>
#include <cstdint>
#include <string>

inline constexpr int kTcpConnectTimeoutMs = 5000;

class TTCPTransport final : public ITransport {
public:
  TTCPTransport(std::string host, uint16_t port, int connectTimeoutMs = kTcpConnectTimeoutMs)
      : Host(std::move(host)), Port(port), ConnectTimeoutMs(connectTimeoutMs) {}
  ~TTCPTransport() override { Close(); }
  bool Open() override;
  // Shuts the socket down for writing, waits 50 ms so the peer sees the
  // last frames, then closes it.
  void Close() override;
  int Read(void* buf, int count) override;
  int Write(const void* buf, int count) override;
  void Drain() override;
  bool IsOpen() const override { return Connected.load() && FD.load() >= 0; }
  // Ends a running connect within about 50 ms; later Opens fail at once.
  void Interrupt() override { Interrupted.store(true); }
  int WaitReadable(int ms) override { return FdWaitReadable(FD.load(), ms); }
  int PollDescriptor() const override { return Connected.load() ? FD.load() : -1; }
  std::string Endpoint() const override { return Host + ":" + std::to_string(Port); }
  std::string OpenError() const override { return FOpenError; }

  const std::string& GetHost() const { return Host; }
  uint16_t GetPort() const { return Port; }
  static void SetNonBlocking(int fd);
  // The last socket error is EAGAIN, EWOULDBLOCK or EINTR.
  static bool WouldBlock();

private:
  std::string Host;
  uint16_t Port;
  int ConnectTimeoutMs;
  std::atomic<int> FD{-1};
  std::atomic<bool> Connected{false};
  std::atomic<bool> Interrupted{false};
  std::string FOpenError;  // the opening thread's
  bool Fail(std::string why);
  bool FailErrno(int err);
};
