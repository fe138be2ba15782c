/*
 * Opens the serial port at its baud, probes into host mode with default timings, and leaves with
 * "JHOST 0".
 */
#include "driver/uHostmodeSerial.h"

std::shared_ptr<ITransport> TTNC3HostmodeSerial::CreateTransport() {
  return std::make_shared<TSerialTransport>(GetPort(), GetBaud());
}

bool TTNC3HostmodeSerial::EnterHostmode() { return SwitchOnAndProbe(TProbeTimings{}); }

void TTNC3HostmodeSerial::LeaveHostmode() {
  SendCommandDirect(0, "JHOST 0");
}
