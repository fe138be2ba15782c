#pragma once
// One blocking HTTPS GET that yields the answer body or nothing. Used for
// the reverse-geocoding query; every failure (no network, time-out, TLS or
// certificate failure, a status other than 200, an oversized body) gives
// the empty text and is not reported further.
#include <cstddef>
#include <functional>
#include <string>

// Names the application to the service, as public services require.
inline constexpr const char* kHttpUserAgent = "Vantrelle/1.03b";

struct THttpGetOptions {
  // PEM file of the certificate authorities to trust; empty: the system's
  // store. Only tests point it elsewhere.
  std::string CaFile;
  long ConnectTimeoutMs = 5000;  // TCP and TLS handshake
  long ReadTimeoutMs = 10000;    // no data at all for this long (whole seconds, rounded up)
  long TotalTimeoutMs = 20000;   // the whole request, redirects included
  size_t MaxBodyBytes = 1024 * 1024;
  long MaxRedirects = 5;
  // Asked several times a second while the request runs (from the calling
  // thread); true ends it at once as a failure. Empty: never.
  std::function<bool()> Abort;
};

// Body of a GET of Url (HTTPS only, redirects to HTTPS followed, certificate
// and host name checked), or "" on any failure. The body is returned as the
// server sent it (UTF-8 for the services we ask). Thread-safe.
std::string HttpGetText(const std::string& Url, const THttpGetOptions& Options = {});
