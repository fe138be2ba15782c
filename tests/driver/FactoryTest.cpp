#include "driver/uHostmodeFactory.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(DriverFactory, DetectsKindFromThePort) {
  struct TCase {
    const char* Port;
    TTransportKind Kind;
    TTransportKind Want;
  };
  const TCase cases[] = {
      {"/dev/ttyUSB0", tkAuto, tkWA8DEDSerial},
      {"/dev/serial/by-path/platform-3f980000.usb-usb-0:1.3:1.0-port0", tkAuto, tkWA8DEDSerial},
      {"/var/run/tnn/socket", tkAuto, tkTNNSocket},
      {"/tmp/odd:name", tkAuto, tkTNNSocket},
      {"192.168.1.5:8000", tkAuto, tkAGWPE},
      {":8000", tkAuto, tkAGWPE},
      {"192.168.1.5", tkAuto, tkWA8DEDSerial},
      {"", tkAuto, tkWA8DEDSerial},
      {"host:1", tkTNNSerial, tkTNNSerial},
      {"/dev/ttyS0", tkTNNSocket, tkTNNSocket},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectTransportKind(c.Port, c.Kind), c.Want) << c.Port;
}

TEST(DriverFactory, CreatesTheDriverOfEachKind) {
  EXPECT_EQ(CreateHostmodeDriver(tkAuto, "/dev/ttyS0", 9600)->Kind(), tkWA8DEDSerial);
  auto tnn = CreateHostmodeDriver(tkTNNSerial, "/dev/ttyS0", 9600);
  EXPECT_EQ(tnn->Kind(), tkTNNSerial);
  EXPECT_TRUE(tnn->IsTheNetNode());
  auto sock = CreateHostmodeDriver(tkAuto, "/tmp/tnn.sock", 1234);
  EXPECT_EQ(sock->Kind(), tkTNNSocket);
  EXPECT_TRUE(sock->IsTheNetNode());
  EXPECT_FALSE(sock->Active());
  EXPECT_FALSE(sock->InHostmode());
}

TEST(DriverFactory, UnknownKindThrowsWithItsNumber) {
  try {
    CreateHostmodeDriver(static_cast<TTransportKind>(7), "/dev/ttyS0", 9600);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unbekannter Transport: 7");
  }
}
