/*
 * Implements the loopback HTTPS test server. The constructor builds the TLS context, a
 * non-blocking self-pipe and a non-blocking listening socket on a kernel-chosen port, and only
 * then starts the worker thread on Run. Run accepts one connection at a time and passes it to
 * Serve. Serve does the handshake, reads the request head, records it, and writes the handler's
 * reply in its mode. Waits go through WaitFd, which polls the socket together with the wake pipe,
 * so the destructor's one byte stops them. Seen and Accepted are shared with the test thread under
 * M.
 */
#include "tests/tools/HttpsTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

#include <stdexcept>

namespace {

// kIoTimeout bounds each wait inside a handshake, read or write. kHoldTimeout bounds idle waits
// for a connection, a silent hold and a trickle.
constexpr auto kIoTimeout = std::chrono::seconds(10);
constexpr auto kHoldTimeout = std::chrono::seconds(60);

const char* StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Codes not listed, such as 201 or 204, get this generic reason phrase.
    default: return "Status";
  }
}

// Splits at each CRLF and keeps a last piece that has none. "a\r\nb" gives {"a", "b"}, "a\r\n"
// gives {"a"}, and an empty head gives an empty vector.
std::vector<std::string> SplitLines(const std::string& head) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    lines.push_back(head.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

}  // namespace

// Content-Type, Connection: close and Content-Length always come first. The extra lines follow, so
// a test's Location header is the last header.
THttpsTestServer::TReply THttpsTestServer::Reply(int status, const std::string& body,
                                                 const std::vector<std::string>& extra) {
  TReply r;
  r.Raw = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
  r.Raw += "Content-Type: application/json\r\nConnection: close\r\n";
  r.Raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  for (const auto& h : extra) r.Raw += h + "\r\n";
  r.Raw += "\r\n" + body;
  return r;
}

THttpsTestServer::THttpsTestServer(const TKeyCert& cert, THandler handler) : Handler(std::move(handler)) {
  Ctx = SSL_CTX_new(TLS_server_method());
  if (!Ctx || SSL_CTX_use_certificate(Ctx, cert.Cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(Ctx, cert.Key.get()) != 1)
    throw std::runtime_error("test server: TLS context");
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("test server: pipe");
  WakeRead = pipeFds[0];
  WakeWrite = pipeFds[1];
  ListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname then reports.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (ListenFd < 0 || bind(ListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(ListenFd, 8) != 0 || getsockname(ListenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("test server: listen");
  ListenPort = ntohs(addr.sin_port);
  // The worker starts last, so Run sees every descriptor and the context already set up.
  Worker = std::thread([this] { Run(); });
}

// The pipe is never drained, so this single byte keeps POLLIN set for every later poll and ends
// every wait. The join comes before the closes, so the worker never touches a closed descriptor.
THttpsTestServer::~THttpsTestServer() {
  const char b = 'x';
  (void)!write(WakeWrite, &b, 1);
  if (Worker.joinable()) Worker.join();
  close(ListenFd);
  close(WakeRead);
  close(WakeWrite);
  SSL_CTX_free(Ctx);
}

std::vector<THttpsTestServer::TRequest> THttpsTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(M);
  // Returns a copy, so the test can inspect it while the worker keeps appending.
  return Seen;
}

int THttpsTestServer::Connections() const {
  std::lock_guard<std::mutex> lock(M);
  return Accepted;
}

// True when fd is ready; false on time-out or when the server is stopping.
bool THttpsTestServer::WaitFd(int fd, short events, std::chrono::milliseconds timeout) const {
  pollfd fds[2] = {{fd, events, 0}, {WakeRead, POLLIN, 0}};
  const int n = poll(fds, 2, static_cast<int>(timeout.count()));
  // A wake byte wins even when fd is ready too. Any revents on fd counts, including POLLERR or
  // POLLHUP, leaving the next TLS call to report the error.
  if (n <= 0 || (fds[1].revents & POLLIN)) return false;
  return fds[0].revents != 0;
}

// Runs a non-blocking TLS operation to completion; its result, or -1.
int THttpsTestServer::SslCall(SSL* ssl, int fd, const std::function<int()>& op) const {
  for (;;) {
    // On WANT_READ or WANT_WRITE, the same op is retried once the socket is ready.
    const int r = op();
    if (r > 0) return r;
    const int e = SSL_get_error(ssl, r);
    if (e == SSL_ERROR_WANT_READ) {
      if (!WaitFd(fd, POLLIN, kIoTimeout)) return -1;
    } else if (e == SSL_ERROR_WANT_WRITE) {
      if (!WaitFd(fd, POLLOUT, kIoTimeout)) return -1;
    } else {
      // A result of 0 passes through as 0 and other failures as -1. Callers treat both as failure.
      return r == 0 ? 0 : -1;
    }
  }
}

bool THttpsTestServer::WriteAll(SSL* ssl, int fd, const std::string& data) const {
  size_t done = 0;
  while (done < data.size()) {
    const int n = SslCall(ssl, fd, [&] {
      // Each write is capped at 16384 bytes, the TLS record limit. After WANT_WRITE, the retry
      // repeats the same pointer and length, because done changes only after success.
      return SSL_write(ssl, data.data() + done, static_cast<int>(std::min<size_t>(data.size() - done, 16384)));
    });
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void THttpsTestServer::Run() {
  // A client that hangs up mid-write must not end the test process.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  // The block applies only to this worker thread.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  for (;;) {
    if (!WaitFd(ListenFd, POLLIN, kHoldTimeout)) {
      pollfd wake{WakeRead, POLLIN, 0};
      // A zero-wait poll tells a stop, which returns, apart from an idle time-out, which goes
      // round again.
      if (poll(&wake, 1, 0) > 0) return;
      continue;
    }
    const int fd = accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // On a non-blocking socket, a connection can vanish between poll and accept, so failure here
    // just loops.
    if (fd < 0) continue;
    {
      std::lock_guard<std::mutex> lock(M);
      // The count rises before the handshake, so connections that fail TLS still count. The
      // certificate test relies on this.
      ++Accepted;
    }
    Serve(fd);
    close(fd);
  }
}

void THttpsTestServer::Serve(int fd) {
  SSL* ssl = SSL_new(Ctx);
  if (!ssl) return;
  SSL_set_fd(ssl, fd);
  std::string head;
  bool ok = SslCall(ssl, fd, [&] { return SSL_accept(ssl); }) > 0;
  // Reads until the blank line or 64 KiB, whichever comes first. Bytes after the blank line are
  // ignored.
  while (ok && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    char buf[4096];
    const int n = SslCall(ssl, fd, [&] { return SSL_read(ssl, buf, sizeof buf); });
    if (n <= 0) ok = false;
    else head.append(buf, static_cast<size_t>(n));
  }
  if (ok) {
    TRequest req;
    // If the cap ended the loop without a blank line, find gives npos and the whole head is split.
    auto lines = SplitLines(head.substr(0, head.find("\r\n\r\n")));
    if (!lines.empty()) {
      req.RequestLine = lines.front();
      req.Headers.assign(lines.begin() + 1, lines.end());
    }
    {
      std::lock_guard<std::mutex> lock(M);
      // The request is recorded before the handler runs, so Requests sees it during a silent hold.
      // The abort test waits on that.
      Seen.push_back(req);
    }
    const TReply reply = Handler(req);
    if (reply.Mode == TReply::Silent) {
      // Hold the connection open without a word until the client gives up.
      char buf[256];
      while (WaitFd(fd, POLLIN, kHoldTimeout)) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        // WANT_READ keeps the hold going. A close or any other error ends it, as do a time-out and
        // a stop.
        if (n <= 0 && SSL_get_error(ssl, n) != SSL_ERROR_WANT_READ) break;
      }
    } else if (WriteAll(ssl, fd, reply.Raw) && reply.Mode == TReply::Trickle) {
      // Trickle writes one byte per round, about 100 ms apart. The poll ends the loop once the
      // client sends anything or hangs up, or the server stops.
      const auto until = std::chrono::steady_clock::now() + kHoldTimeout;
      while (std::chrono::steady_clock::now() < until && WriteAll(ssl, fd, "x")) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {WakeRead, POLLIN, 0}};
        if (poll(fds, 2, 100) != 0) break;  // stopping, or the client hung up
      }
    } else {
      // Complete mode sends close_notify once the whole reply is written.
      SSL_shutdown(ssl);
    }
  }
  SSL_free(ssl);
  // Clears this thread's OpenSSL error queue so one connection's errors cannot affect
  // SSL_get_error on the next.
  ERR_clear_error();
}
