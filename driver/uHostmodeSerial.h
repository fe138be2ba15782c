#pragma once
// A TNC speaking WA8DED host mode on a serial line.
#include "driver/uHostmodeTypes.h"

class TTNC3HostmodeSerial final : public TTNC3HostmodeBase {
public:
  TTNC3HostmodeSerial(std::string port, int baud, TDriverEnv env = {})
      : TTNC3HostmodeBase(std::move(port), baud, std::move(env)) {}
  ~TTNC3HostmodeSerial() override { StopWorker(); }
  TTransportKind Kind() const override { return tkWA8DEDSerial; }

protected:
  std::shared_ptr<ITransport> CreateTransport() override;
  // Switch-on sequence, then probes (100 ms wait, 500 ms window, 100 ms gap).
  bool EnterHostmode() override;
  // "JHOST 0" with CR, written directly, then 200 ms.
  void LeaveHostmode() override;
};
