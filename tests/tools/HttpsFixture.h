#pragma once
// Certificates for the loopback HTTPS tests: a trusted test authority (its
// PEM file is what the client is told to trust), a stranger authority, and
// server certificates for 127.0.0.1 and for a host name we never ask for.
#include "tests/fakes/TempDir.h"
#include "tests/tools/HttpsTestServer.h"
#include "tests/tools/TestPki.h"
#include "tools/core/HttpGetText.h"

#include <gtest/gtest.h>

#include <cstdlib>

class THttpsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A proxy from the environment would take loopback requests elsewhere.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    ASSERT_TRUE(WriteCertPem(Ca, CaFile));
    ASSERT_TRUE(WriteCertPem(Stranger, StrangerFile));
    Options.CaFile = CaFile;
  }

  TTempDir Dir;
  TKeyCert Ca = MakeTestCa("vantrelle test authority");
  TKeyCert Stranger = MakeTestCa("stranger authority");
  TKeyCert Loopback = MakeServerCert(Ca, "IP:127.0.0.1");
  TKeyCert OtherHost = MakeServerCert(Ca, "DNS:other.invalid");
  std::string CaFile = Dir.File("ca.pem");
  std::string StrangerFile = Dir.File("stranger.pem");
  THttpGetOptions Options;
};
