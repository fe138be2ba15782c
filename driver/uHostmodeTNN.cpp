#include "driver/uHostmodeTNN.h"

void TTNC3HostmodeTNN::SendCommand(int channel, const std::string& cmd) { EnqueueTx(channel, 1, cmd); }

void TTNC3HostmodeTNN::SendCommandDirect(int channel, const std::string& cmd) {
  if (!DirectWriteAllowed() || cmd.empty()) return;
  WriteFrame(channel, 1, cmd);
}

bool TTNC3HostmodeTNN::EnterHostmode() { return SwitchOnAndProbe({30, 200, 0}); }

void TTNC3HostmodeTNN::LeaveHostmode() {
  SendCommandDirect(0, "JHOST0");
  Clock().SleepMs(200);
  if (auto t = GetTransport()) t->Drain();
}
