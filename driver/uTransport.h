#pragma once
// Byte transports under the TNC drivers: a serial line and a Unix-domain
// stream socket (the TCP connection lives in uTCPTransport.h). Every transport
// is non-blocking once open; the driver's worker polls it and never waits
// inside a read. A transport does no locking of its own: the driver keeps
// reads and writes of different threads apart.
#include <atomic>
#include <cstdint>
#include <string>
#include <termios.h>

class ITransport {
public:
  virtual ~ITransport() = default;
  // Opens the line or connects the socket; non-blocking afterwards.
  virtual bool Open() = 0;
  // Nothing happens when not open; afterwards IsOpen is false.
  virtual void Close() = 0;
  // 1..count bytes read; 0 when nothing is available now (EINTR included);
  // -1 on an error, when not open, and for sockets when the peer closed.
  virtual int Read(void* buf, int count) = 0;
  // Writes all bytes, waiting while the descriptor would block. Returns the
  // bytes written: fewer than count when the line accepted nothing for a few
  // seconds (flow control held) or a write took nothing; -1 on an error or
  // when not open. Never raises SIGPIPE.
  virtual int Write(const void* buf, int count) = 0;
  // Reads and discards until nothing comes or 100 ms have passed.
  virtual void Drain() = 0;
  virtual bool IsOpen() const = 0;
  // The device or address it opens, as the operator knows it
  // ("/dev/ttyUSB0", "127.0.0.1:8000").
  virtual std::string Endpoint() const { return {}; }
  // Why the last Open failed, in German ("Verbindung verweigert"); empty
  // after a successful one. Read it on the thread that called Open.
  virtual std::string OpenError() const { return {}; }
  // Any thread: abandon a connect that is still running (a driver being
  // closed). Transports whose Open cannot block do nothing.
  virtual void Interrupt() {}
  // Waits up to ms (real time) until a read would return something: 1
  // ready (data, hang-up or error), 0 time-out. -1: this transport cannot
  // wait, the caller pauses on its own clock instead.
  virtual int WaitReadable(int ms) {
    (void)ms;
    return -1;
  }
  // The descriptor an idle worker may poll for input, -1 when there is none
  // (a transport without one: the worker pauses on its own clock instead).
  virtual int PollDescriptor() const { return -1; }
  // What to tell the operator when bytes came that are no answer to what
  // was sent, from a peer that turned out to be at its post all along:
  // empty when nobody but the peer can be on this line (a socket).
  virtual std::string ForeignBytesNote() const { return {}; }
};

// How long a write may find the line blocked before it gives up.
inline constexpr int kWriteStallLimitMs = 3000;

// Shared descriptor routines of the serial and Unix-socket transports.
// isSocket: a read of 0 means the peer closed (-1), and writes use
// MSG_NOSIGNAL; on a serial line a read of 0 means "nothing now".
int FdRead(int fd, void* buf, int count, bool isSocket);
int FdWrite(int fd, const void* buf, int count, bool isSocket);
void FdClose(int fd);
int FdWaitReadable(int fd, int ms);
void FdDrain(int fd, bool isSocket);

// The termios speed for a baud rate; rates outside the table give B19200.
speed_t BaudToSpeed(int baud);
// The rate a serial line opens at for baud: baud itself when the table has
// it, otherwise kFallbackBaud.
inline constexpr int kFallbackBaud = 19200;
int SerialBaudUsed(int baud);
// Opens the device raw, 8N1, non-blocking, close-on-exec, DTR and RTS raised
// (a line without modem lines, such as a pseudo-terminal, is accepted), and
// exclusively (TIOCEXCL): while it is open, another open of the device
// fails with EBUSY - except for programs with root rights (CAP_SYS_ADMIN),
// which the kernel lets through. On failure errno tells why.
bool OpenSerialPort(const std::string& device, int baud, int& fd);
// Gives up the exclusive hold (TIOCNXCL) and closes the descriptor.
void ReleaseSerialPort(int fd);
// Unix-domain stream socket; paths of 108 bytes or more are refused
// (ENAMETOOLONG). On failure errno tells why.
bool ConnectUnixSocket(const std::string& path, int& fd);

class TSerialTransport final : public ITransport {
public:
  TSerialTransport(std::string device, int baud) : Device(std::move(device)), Baud(baud) {}
  ~TSerialTransport() override { Close(); }
  bool Open() override;
  void Close() override;
  int Read(void* buf, int count) override;
  int Write(const void* buf, int count) override;
  void Drain() override;
  bool IsOpen() const override { return FD.load() != -1; }
  int WaitReadable(int ms) override;
  int PollDescriptor() const override { return FD.load(); }
  std::string Endpoint() const override { return Device; }
  std::string OpenError() const override { return FOpenError; }
  // Another program on the line, named with the device.
  std::string ForeignBytesNote() const override;
  const std::string& GetDevice() const { return Device; }
  int GetBaud() const { return Baud; }

private:
  std::string Device;
  int Baud;
  std::atomic<int> FD{-1};
  std::string FOpenError;  // the opening thread's
};

class TUnixSocketTransport final : public ITransport {
public:
  explicit TUnixSocketTransport(std::string path) : Path(std::move(path)) {}
  ~TUnixSocketTransport() override { Close(); }
  bool Open() override;
  void Close() override;
  int Read(void* buf, int count) override;
  int Write(const void* buf, int count) override;
  void Drain() override;
  bool IsOpen() const override { return FD.load() >= 0; }
  int WaitReadable(int ms) override;
  int PollDescriptor() const override { return FD.load(); }
  std::string Endpoint() const override { return Path; }
  std::string OpenError() const override { return FOpenError; }
  const std::string& GetPath() const { return Path; }

private:
  std::string Path;
  std::atomic<int> FD{-1};
  std::string FOpenError;  // the opening thread's
};
