#include "tools/core/HttpGetText.h"

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <mutex>

namespace {

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TEasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct TMultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// How long the transfer may wait on its sockets before the abort test is
// asked again: an abandoned request ends well within a second.
constexpr int kAbortPollMs = 50;

struct TBody {
  std::string Data;
  size_t Max = 0;
  bool TooBig = false;
};

size_t WriteBody(char* ptr, size_t size, size_t nmemb, void* user) {
  auto* body = static_cast<TBody*>(user);
  const size_t n = size * nmemb;
  if (n > body->Max - body->Data.size()) {
    body->TooBig = true;
    return 0;  // makes libcurl abort the transfer
  }
  body->Data.append(ptr, n);
  return n;
}

// curl_easy_perform, but with the abort test asked between short waits (a
// progress callback would come only about once a second while the line is
// silent).
CURLcode Perform(CURL* c, const std::function<bool()>& abort) {
  if (!abort) return curl_easy_perform(c);
  std::unique_ptr<CURLM, TMultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) return CURLE_FAILED_INIT;
  struct TDetach {
    CURLM* Multi;
    CURL* Easy;
    ~TDetach() { curl_multi_remove_handle(Multi, Easy); }
  } detach{multi.get(), c};
  int running = 1;
  while (running > 0) {
    if (abort()) return CURLE_ABORTED_BY_CALLBACK;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return CURLE_FAILED_INIT;
    if (running > 0 && curl_multi_poll(multi.get(), nullptr, 0, kAbortPollMs, nullptr) != CURLM_OK)
      return CURLE_FAILED_INIT;
  }
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
    if (msg->msg == CURLMSG_DONE) return msg->data.result;
  }
  return CURLE_FAILED_INIT;
}

}  // namespace

std::string HttpGetText(const std::string& Url, const THttpGetOptions& Options) {
  GlobalInitOnce();
  std::unique_ptr<CURL, TEasyDeleter> curl(curl_easy_init());
  if (!curl) return std::string();
  std::unique_ptr<curl_slist, TListDeleter> headers(curl_slist_append(nullptr, "Accept: application/json"));
  if (!headers) return std::string();

  TBody body;
  body.Max = Options.MaxBodyBytes;
  const long readSeconds = Options.ReadTimeoutMs <= 0 ? 1 : (Options.ReadTimeoutMs + 999) / 1000;
  CURL* c = curl.get();
  bool ok = curl_easy_setopt(c, CURLOPT_URL, Url.c_str()) == CURLE_OK;
  // A redirect must not lead to plain HTTP or to any other scheme.
  ok = ok && curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_MAXREDIRS, Options.MaxRedirects) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!Options.CaFile.empty()) ok = ok && curl_easy_setopt(c, CURLOPT_CAINFO, Options.CaFile.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_USERAGENT, kHttpUserAgent) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, Options.ConnectTimeoutMs) == CURLE_OK;
  // Less than one byte a second for the read time-out counts as silence.
  ok = ok && curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, readSeconds) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, Options.TotalTimeoutMs) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Options.MaxBodyBytes)) == CURLE_OK;
  // Callers run this in worker threads: no signals for name-lookup time-outs.
  ok = ok && curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody) == CURLE_OK;
  ok = ok && curl_easy_setopt(c, CURLOPT_WRITEDATA, &body) == CURLE_OK;
  if (Options.Abort) {
#if LIBCURL_VERSION_NUM >= 0x075700
    // An aborted request is abandoned: its cleanup must not wait for a name
    // lookup still running in the resolver's thread (the program's close
    // waits for the request to end). Older libcurl lacks the option.
    (void)curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
#endif
  }
  if (!ok) return std::string();

  if (Perform(c, Options.Abort) != CURLE_OK || body.TooBig) return std::string();
  long status = 0;
  if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) return std::string();
  return std::move(body.Data);
}
