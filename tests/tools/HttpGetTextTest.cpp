/*
 * Tests HttpGetText against a loopback HTTPS server from the THttpsTest fixture. A 200 reply
 * yields its body, and each failure case below yields an empty string: a status other than 200,
 * too many redirects, non-HTTPS targets, an untrusted or misnamed certificate, a refused or silent
 * port, an abort, the overall deadline and an oversized body. Each test builds a THttpsTestServer
 * around a handler and calls HttpGetText with the fixture's Options, whose CaFile names the test
 * authority. It then checks the requests and connections the server recorded. TDeafPort supplies
 * the connect failures a TLS server cannot produce.
 */
#include "tests/tools/HttpsFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using TServer = THttpsTestServer;
using namespace std::chrono_literals;

// The lambda captures by value, so it outlives the arguments, and it answers every request alike.
TServer::THandler Fixed(int status, const std::string& body, std::vector<std::string> headers = {}) {
  return [=](const TServer::TRequest&) { return TServer::Reply(status, body, headers); };
}

// A loopback TCP port that listens but never accepts: connections complete
// in the kernel and then hear nothing, not even a TLS handshake.
struct TDeafPort {
  // The socket exists before the constructor body runs. The body binds it to port 0 on loopback so
  // the kernel picks a free port, which getsockname reads back. Without listen, connections are
  // refused. With backlog 4, the kernel completes them into the queue, and nothing ever accepts
  // them.
  TUniqueFd Fd{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  int Port = 0;
  explicit TDeafPort(bool listening) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(Fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (listening) listen(Fd.Get(), 4);
    getsockname(Fd.Get(), reinterpret_cast<sockaddr*>(&addr), &len);
    Port = ntohs(addr.sin_port);
  }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(Port) + "/"; }
};

// The server records headers in the order sent, so this fixes both the set and the order: Host
// with its port, User-Agent, Accept, and nothing else.
TEST_F(THttpsTest, SendsOnlyTheRequestLineAndTheThreeHeaders) {
  TServer server(Loopback, Fixed(200, R"({"ok":true})"));
  EXPECT_EQ(HttpGetText(server.BaseUrl() + "/reverse?format=json&lat=1.5", Options), R"({"ok":true})");
  const auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].RequestLine, "GET /reverse?format=json&lat=1.5 HTTP/1.1");
  EXPECT_EQ(reqs[0].Headers, (std::vector<std::string>{"Host: 127.0.0.1:" + std::to_string(server.Port()),
                                                       "User-Agent: Vantrelle/1.03b", "Accept: application/json"}));
}

// Each reply carries a body, yet only 200 counts. Exactly one request per status shows there is no
// retry.
TEST_F(THttpsTest, OnlyStatus200Counts) {
  for (int status : {201, 204, 301, 404, 500}) {
    TServer server(Loopback, Fixed(status, "not for you"));
    EXPECT_EQ(HttpGetText(server.BaseUrl() + "/", Options), "") << status;
    EXPECT_EQ(server.Requests().size(), 1u);
  }
}

TEST_F(THttpsTest, FollowsUpToFiveRedirectsOverHttps) {
  // /hop/N redirects to /hop/N-1; /hop/0 answers.
  std::string base;
  TServer server(Loopback, [&](const TServer::TRequest& r) {
    // A request line reads "GET /hop/N HTTP/1.1". The 9-character prefix "GET /hop/" is skipped,
    // and stoi stops at the blank after N.
    const int n = std::stoi(r.RequestLine.substr(9));
    if (n == 0) return TServer::Reply(200, "arrived");
    return TServer::Reply(302, "", {"Location: " + base + "/hop/" + std::to_string(n - 1)});
  });
  // base is captured by reference and set only after construction, because BaseUrl needs the port.
  // The handler reads it only once a request arrives.
  base = server.BaseUrl();
  // /hop/5 takes five redirects and one final answer, hence six requests. /hop/6 would need a
  // sixth redirect.
  EXPECT_EQ(HttpGetText(base + "/hop/5", Options), "arrived");
  EXPECT_EQ(server.Requests().size(), 6u);
  EXPECT_EQ(HttpGetText(base + "/hop/6", Options), "");
}

TEST_F(THttpsTest, RefusesPlainHttpAsTargetAndAsRedirect) {
  TServer server(Loopback, Fixed(302, "", {"Location: http://127.0.0.1:1/plain"}));
  EXPECT_EQ(HttpGetText(server.BaseUrl() + "/", Options), "");
  EXPECT_EQ(server.Requests().size(), 1u);
  std::string plain = server.BaseUrl();
  // Replacing the first five characters turns "https" into "http".
  plain.replace(0, 5, "http");
  EXPECT_EQ(HttpGetText(plain + "/", Options), "");
  EXPECT_EQ(HttpGetText("ftp://127.0.0.1:" + std::to_string(server.Port()) + "/", Options), "");
  // The plain and ftp URLs never reach the server, so the only connection is the first one.
  EXPECT_EQ(server.Connections(), 1);
}

TEST_F(THttpsTest, CertificateMustBeTrustedAndNameTheHost) {
  {
    TServer server(Loopback, Fixed(200, "secret"));
    THttpGetOptions stranger = Options;
    stranger.CaFile = StrangerFile;
    // Both untrusted setups still connect, which is why Connections is 2, but they fail before any
    // request is sent. The final call with the fixture's Options shows the server itself works.
    EXPECT_EQ(HttpGetText(server.BaseUrl() + "/", stranger), "");
    THttpGetOptions system = Options;
    system.CaFile.clear();  // the system store knows nothing of our test authority
    EXPECT_EQ(HttpGetText(server.BaseUrl() + "/", system), "");
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(HttpGetText(server.BaseUrl() + "/", Options), "secret");
  }
  // This certificate comes from the trusted authority but names other.invalid, while the URL asks
  // for 127.0.0.1.
  TServer wrongName(OtherHost, Fixed(200, "secret"));
  EXPECT_EQ(HttpGetText(wrongName.BaseUrl() + "/", Options), "");
  EXPECT_TRUE(wrongName.Requests().empty());
}

TEST_F(THttpsTest, ClosedPortFails) {
  const TDeafPort closed(false);  // bound, not listening: connections are refused
  EXPECT_EQ(HttpGetText(closed.Url(), Options), "");
}

TEST_F(THttpsTest, SilenceEndsWithTheTimeouts) {
  const auto start = std::chrono::steady_clock::now();
  {
    // The TCP connect succeeds in the kernel's backlog, but no TLS handshake follows.
    const TDeafPort deaf(true);  // no TLS handshake ever
    THttpGetOptions quickConnect = Options;
    quickConnect.ConnectTimeoutMs = 1000;
    EXPECT_EQ(HttpGetText(deaf.Url(), quickConnect), "");
  }
  {
    // In Silent mode, the server records the request and then says nothing. One recorded request
    // shows the silence began after the request was sent.
    TServer server(Loopback, [](const TServer::TRequest&) { return TServer::TReply{TServer::TReply::Silent, ""}; });
    THttpGetOptions quickRead = Options;
    quickRead.ReadTimeoutMs = 1000;
    EXPECT_EQ(HttpGetText(server.BaseUrl() + "/", quickRead), "");
    EXPECT_EQ(server.Requests().size(), 1u);
  }
  // Far below the overall deadline of 2 x 20 s, however loaded the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(THttpsTest, AnAbortedRequestEndsAtOnce) {
  std::atomic<bool> abort{false};
  // Options is the fixture member, so this Abort callback applies to both servers below.
  Options.Abort = [&] { return abort.load(); };
  {
    // Never aborted: the answer as usual.
    TServer server(Loopback, Fixed(200, "{}"));
    EXPECT_EQ(HttpGetText(server.BaseUrl() + "/", Options), "{}");
  }
  // A service that never answers; the abort comes once it has the request.
  TServer server(Loopback, [](const TServer::TRequest&) { return TServer::TReply{TServer::TReply::Silent, ""}; });
  std::atomic<bool> returned{false};
  // The thread spins until the server holds the request, or until HttpGetText has returned, so it
  // cannot wait forever if no request ever arrives.
  std::thread aborter([&] {
    while (server.Requests().empty() && !returned.load()) std::this_thread::sleep_for(1ms);
    abort.store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpGetText(server.BaseUrl() + "/", Options), "");
  const auto took = std::chrono::steady_clock::now() - start;
  // This is set before join so the aborter's loop can end even when the request was never
  // recorded.
  returned.store(true);
  aborter.join();
  EXPECT_EQ(server.Requests().size(), 1u);
  // The read time-out is 10 s; an abort must not wait for it.
  EXPECT_LT(took, 5s);
  // Prints the measured abort latency to stdout for the test log.
  std::printf("[figure] request aborted after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

TEST_F(THttpsTest, TricklingAnswerEndsAtTheOverallDeadline) {
  Options.TotalTimeoutMs = 1500;
  TServer server(Loopback, [](const TServer::TRequest&) {
    // The head promises 100000 bytes. The server then sends one byte about every 100 ms, so reads
    // never stall long enough for the read time-out. Only TotalTimeoutMs, at 1.5 s, can end the
    // call.
    TServer::TReply r{TServer::TReply::Trickle,
                      "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n"};
    return r;
  });
  EXPECT_EQ(HttpGetText(server.BaseUrl() + "/", Options), "");
}

TEST_F(THttpsTest, BodyIsCappedAtOneMebibyte) {
  // Exactly 1024 * 1024 bytes passes. One byte more fails, whether the length is announced or the
  // body arrives unannounced until close.
  const std::string full(1024 * 1024, 'a');
  {
    TServer server(Loopback, Fixed(200, full));
    EXPECT_EQ(HttpGetText(server.BaseUrl() + "/", Options), full);
  }
  {
    TServer server(Loopback, Fixed(200, full + "b"));
    EXPECT_EQ(HttpGetText(server.BaseUrl() + "/", Options), "");
  }
  {
    // Without a length the cap must hold while the body streams in.
    TServer server(Loopback, [&](const TServer::TRequest&) {
      return TServer::TReply{TServer::TReply::Complete, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + full + "b"};
    });
    EXPECT_EQ(HttpGetText(server.BaseUrl() + "/", Options), "");
  }
}

}  // namespace
