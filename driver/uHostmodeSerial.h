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
  // The boundary search, the switch-on when it is in terminal mode.
  bool EnterHostmode() override;
  // "JHOST 0", written directly (Close waits for the answer).
  void LeaveHostmode() override;
};
