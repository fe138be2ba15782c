#pragma once
// Certificates made at test time: a test authority, server certificates it
// signs for a chosen subject alternative name, and the authority as a PEM
// file a client can be told to trust. Nothing of it is kept on disk beyond
// the test's temporary folder.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

struct TPkeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct TX509Deleter {
  void operator()(X509* c) const { X509_free(c); }
};

struct TKeyCert {
  std::unique_ptr<EVP_PKEY, TPkeyDeleter> Key;
  std::unique_ptr<X509, TX509Deleter> Cert;
};

// A self-signed certificate authority with a fresh P-256 key.
TKeyCert MakeTestCa(const std::string& CommonName);

// A server certificate signed by Ca; SubjectAltName as in OpenSSL's
// configuration syntax, e.g. "IP:127.0.0.1" or "DNS:other.invalid".
TKeyCert MakeServerCert(const TKeyCert& Ca, const std::string& SubjectAltName);

// Writes the certificate as PEM; false on failure.
bool WriteCertPem(const TKeyCert& Kc, const std::string& Path);
