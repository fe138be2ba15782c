#pragma once
// TheNetNode node software in host mode: the WA8DED framing, commands as
// given (no CR, an empty command queues nothing), the same boundary search.
#include "driver/uHostmodeTypes.h"

class TTNC3HostmodeTNN : public TTNC3HostmodeBase {
public:
  using TTNC3HostmodeBase::TTNC3HostmodeBase;

protected:
  // The boundary search, the switch-on when it is in terminal mode.
  bool EnterHostmode() override;
  // "JHOST0", written directly (Close waits for the answer and drains).
  void LeaveHostmode() override;
};
