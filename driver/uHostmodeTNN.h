#pragma once
// TheNetNode node software in host mode: the WA8DED framing, commands as
// given (no CR, an empty command queues nothing), the same boundary search.
#include "driver/uHostmodeTypes.h"

class TTNC3HostmodeTNN : public TTNC3HostmodeBase {
public:
  using TTNC3HostmodeBase::TTNC3HostmodeBase;

protected:
  // Switch-on sequence, then the boundary search.
  bool EnterHostmode() override;
  // "JHOST0", written directly, 200 ms, drain.
  void LeaveHostmode() override;
};
