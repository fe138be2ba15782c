/*
 * Builds throwaway OpenSSL keys and certificates for tests: a self-signed authority, server
 * certificates it signs, and a PEM writer. NewKey and NewCert give each certificate a fresh P-256
 * key, a serial from a counter, validity from an hour ago to a day ahead, and a subject CN. The
 * two public makers then set the issuer, add extensions and sign with SHA-256. A failed checked
 * step throws std::runtime_error, so a test stops at the first bad step.
 */
#include "tests/tools/TestPki.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

std::unique_ptr<EVP_PKEY, TPkeyDeleter> NewKey() {
  std::unique_ptr<EVP_PKEY, TPkeyDeleter> key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

// The issuer is set in the context because the authority key identifier is taken from it. The
// extension is freed after adding because X509_add_ext stores its own copy.
void AddExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  const int ok = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  Check(ok == 1, "add extension");
}

std::unique_ptr<X509, TX509Deleter> NewCert(EVP_PKEY* key, const std::string& cn, long serial) {
  std::unique_ptr<X509, TX509Deleter> cert(X509_new());
  Check(cert != nullptr, "new certificate");
  // Version value 2 is X.509 v3, the version that carries extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Validity starts an hour in the past, so a check made right away does not find the certificate
  // not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  return cert;
}

// Serials start at 1001 and rise by one per certificate within a run.
long NextSerial() {
  static long serial = 1000;
  return ++serial;
}

}  // namespace

TKeyCert MakeTestCa(const std::string& CommonName) {
  TKeyCert ca;
  ca.Key = NewKey();
  ca.Cert = NewCert(ca.Key.get(), CommonName, NextSerial());
  X509* c = ca.Cert.get();
  // Self-signed: the issuer name is the subject name, and the certificate is its own issuer for
  // the extensions.
  X509_set_issuer_name(c, X509_get_subject_name(c));
  AddExt(c, c, NID_basic_constraints, "critical,CA:TRUE");
  AddExt(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
  // The subject key identifier is added before the authority key identifier, which refers to the
  // issuer, here the same certificate.
  AddExt(c, c, NID_subject_key_identifier, "hash");
  AddExt(c, c, NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(c, ca.Key.get(), EVP_sha256()) > 0, "sign authority");
  return ca;
}

// Signed with the authority's key; CA:FALSE and serverAuth limit it to server use, and the SAN
// comes from the caller.
TKeyCert MakeServerCert(const TKeyCert& Ca, const std::string& SubjectAltName) {
  TKeyCert leaf;
  leaf.Key = NewKey();
  leaf.Cert = NewCert(leaf.Key.get(), "vantrelle test server", NextSerial());
  X509* c = leaf.Cert.get();
  X509_set_issuer_name(c, X509_get_subject_name(Ca.Cert.get()));
  AddExt(c, Ca.Cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExt(c, Ca.Cert.get(), NID_key_usage, "critical,digitalSignature");
  AddExt(c, Ca.Cert.get(), NID_ext_key_usage, "serverAuth");
  AddExt(c, Ca.Cert.get(), NID_subject_key_identifier, "hash");
  AddExt(c, Ca.Cert.get(), NID_authority_key_identifier, "keyid:always");
  AddExt(c, Ca.Cert.get(), NID_subject_alt_name, SubjectAltName);
  Check(X509_sign(c, Ca.Key.get(), EVP_sha256()) > 0, "sign server certificate");
  return leaf;
}

bool WriteCertPem(const TKeyCert& Kc, const std::string& Path) {
  FILE* f = std::fopen(Path.c_str(), "w");
  if (!f) return false;
  const bool ok = PEM_write_X509(f, Kc.Cert.get()) == 1;
  // The close result counts too, so an error when the data is flushed also gives false.
  return std::fclose(f) == 0 && ok;
}
