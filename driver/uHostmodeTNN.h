#pragma once
// TheNetNode node software in host mode. Commands go out unchanged (no CR
// appended, an empty command queues nothing); the probing is faster.
#include "driver/uHostmodeTypes.h"

class TTNC3HostmodeTNN : public TTNC3HostmodeBase {
public:
  using TTNC3HostmodeBase::TTNC3HostmodeBase;
  void SendCommand(int channel, const std::string& cmd) override;
  void SendCommandDirect(int channel, const std::string& cmd) override;

protected:
  // Switch-on sequence, then probes (30 ms wait, 200 ms window, no gap).
  bool EnterHostmode() override;
  // "JHOST0" without CR, written directly, 200 ms, drain.
  void LeaveHostmode() override;
};
