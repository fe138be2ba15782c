#include "tools/core/HttpGetText.h"

#include <curl/curl.h>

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
  if (!ok) return std::string();

  if (curl_easy_perform(c) != CURLE_OK || body.TooBig) return std::string();
  long status = 0;
  if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) return std::string();
  return std::move(body.Data);
}
