/*
 * Picks a driver kind from the port text when the setting says auto, then builds that driver
 * unopened. The AGWPE entry here always throws, so choosing AGWPE fails at creation.
 */
#include "driver/uHostmodeFactory.h"

#include "driver/uHostmodeSerial.h"
#include "driver/uHostmodeTNNSerial.h"
#include "driver/uHostmodeTNNSocket.h"

#include <charconv>
#include <stdexcept>

TTransportKind DetectTransportKind(const std::string& port, TTransportKind kind) {
  if (kind != tkAuto) return kind;
  // Examples: "/dev/ttyUSB0" is serial, "/run/tnn.sock" a TheNetNode socket, "localhost:8000"
  // AGWPE, "COM3" or "" serial.
  if (!port.empty() && port[0] == '/') return port.rfind("/dev/", 0) == 0 ? tkWA8DEDSerial : tkTNNSocket;
  if (port.find(':') != std::string::npos) return tkAGWPE;
  return tkWA8DEDSerial;
}

namespace {

// The AGWPE driver is the one kind built elsewhere; it plugs in here.
std::unique_ptr<TTNC3HostmodeBase> CreateAgwpeDriver(const std::string&, int, TDriverEnv) {
  throw std::runtime_error("AGWPE-Treiber ist nicht verfügbar");
}

}  // namespace

std::unique_ptr<TTNC3HostmodeBase> CreateHostmodeDriver(TTransportKind kind, const std::string& port, int baud,
                                                        TDriverEnv env) {
  switch (DetectTransportKind(port, kind)) {
    case tkWA8DEDSerial: return std::make_unique<TTNC3HostmodeSerial>(port, baud, std::move(env));
    case tkTNNSerial: return std::make_unique<TTNC3HostmodeTNNSerial>(port, baud, std::move(env));
    case tkTNNSocket: return std::make_unique<TTNC3HostmodeTNNSocket>(port, baud, std::move(env));
    case tkAGWPE: return CreateAgwpeDriver(port, baud, std::move(env));
    default: break;
  }
  // An int needs at most 11 characters, so 16 bytes hold it: kind 9 gives "Unbekannter Transport:
  // 9".
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof(buf), static_cast<int>(kind));
  throw std::runtime_error("Unbekannter Transport: " + std::string(buf, r.ptr));
}
