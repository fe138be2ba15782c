#pragma once
// A WA8DED driver on a given line, as the factory's serial driver is on a
// serial port: probed into host mode at Open, lock-step polling after.
#include "driver/uHostmodeTypes.h"

#include <memory>

class TLockStepDriver final : public TTNC3HostmodeBase {
public:
  TLockStepDriver(std::shared_ptr<ITransport> line, TDriverEnv env)
      : TTNC3HostmodeBase("fuzz", 9600, std::move(env)), Line(std::move(line)) {}
  ~TLockStepDriver() override { StopWorker(); }
  TTransportKind Kind() const override { return tkWA8DEDSerial; }

protected:
  std::shared_ptr<ITransport> CreateTransport() override { return Line; }
  bool EnterHostmode() override { return SwitchOnAndProbe(TProbeTimings{}); }
  void LeaveHostmode() override { SendCommandDirect(0, "JHOST 0"); }

private:
  std::shared_ptr<ITransport> Line;
};
