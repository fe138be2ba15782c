#include "driver/uHostmodeSerial.h"

std::shared_ptr<ITransport> TTNC3HostmodeSerial::CreateTransport() {
  return std::make_shared<TSerialTransport>(GetPort(), GetBaud());
}

bool TTNC3HostmodeSerial::EnterHostmode() {
  auto t = GetTransport();
  if (!t) return false;
  t->Drain();
  WriteSwitchOn();
  if (!PauseMs(500)) return false;
  const bool ok = ProbePass({100, 500, 100});
  if (!ok || StopRequested()) return false;
  t->Drain();
  return true;
}

void TTNC3HostmodeSerial::LeaveHostmode() {
  SendCommandDirect(0, "JHOST 0");
  Clock().SleepMs(200);
}
