/*
 * Enters with default probe timings; leaves writing "JHOST0", without a blank.
 */
#include "driver/uHostmodeTNN.h"

bool TTNC3HostmodeTNN::EnterHostmode() { return SwitchOnAndProbe(TProbeTimings{}); }

void TTNC3HostmodeTNN::LeaveHostmode() {
  SendCommandDirect(0, "JHOST0");
}
