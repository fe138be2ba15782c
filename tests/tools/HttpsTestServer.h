#pragma once
// A small HTTPS server on 127.0.0.1 (a free port) for the geocoding client
// tests. It serves one connection at a time with the certificate it is
// given, records each request head, and answers with what the handler
// returns: a complete reply, silence after the request, or a body that
// trickles out a byte at a time. Every wait is bounded and watches the stop
// signal, so destruction never hangs.
#include "tests/tools/TestPki.h"

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class THttpsTestServer {
public:
  struct TRequest {
    std::string RequestLine;           // "GET /path HTTP/1.1"
    std::vector<std::string> Headers;  // "Name: value", in the order sent
  };
  struct TReply {
    enum TMode { Complete, Silent, Trickle };
    TMode Mode = Complete;
    std::string Raw;  // status line, headers, blank line, body (Trickle: head only)
  };
  using THandler = std::function<TReply(const TRequest&)>;

  // A reply with the given status, body and extra header lines.
  static TReply Reply(int Status, const std::string& Body, const std::vector<std::string>& ExtraHeaders = {});

  THttpsTestServer(const TKeyCert& ServerCert, THandler Handler);
  ~THttpsTestServer();
  THttpsTestServer(const THttpsTestServer&) = delete;
  THttpsTestServer& operator=(const THttpsTestServer&) = delete;

  int Port() const { return ListenPort; }
  std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(ListenPort); }
  std::vector<TRequest> Requests() const;
  // Connections accepted so far, TLS handshake or not.
  int Connections() const;

private:
  void Run();
  void Serve(int fd);
  bool WaitFd(int fd, short events, std::chrono::milliseconds timeout) const;
  int SslCall(SSL* ssl, int fd, const std::function<int()>& op) const;
  bool WriteAll(SSL* ssl, int fd, const std::string& data) const;

  THandler Handler;
  SSL_CTX* Ctx = nullptr;
  int ListenFd = -1;
  int WakeRead = -1, WakeWrite = -1;
  int ListenPort = 0;
  mutable std::mutex M;
  std::vector<TRequest> Seen;
  int Accepted = 0;
  std::thread Worker;
};
