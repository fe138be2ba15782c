// Bytes from the TNC as the driver meets them on a real link: the probe
// and switch-on of Open, then the lock-step answers to its polls, commands
// and information frames, and the probe reads of every resync a broken
// answer causes. The input is the script of the TNC's answers (see
// ScriptedLine.h), one per frame or probe byte the driver writes.
#include "LockStepDriver.h"
#include "ScriptedLine.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/PosterPump.h"

#include <cstddef>
#include <cstdint>

size_t gLockStepSink = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  auto line = std::make_shared<TScriptedLine>(data + 1, size - 1);
  auto pump = std::make_shared<TPosterPump>();
  auto clock = std::make_shared<TFakeClock>();
  TLockStepDriver drv(line, TDriverEnv{clock, pump});
  drv.OnData = [](TTNC3HostmodeBase*, int ch, const std::string& s) { gLockStepSink += s.size() + ch; };
  drv.OnMonitor = drv.OnData;
  drv.OnStatus = drv.OnData;
  drv.OnConnect = drv.OnData;
  drv.OnDisconnect = [](TTNC3HostmodeBase*, int ch) { gLockStepSink += ch; };
  drv.OnResync = [](TTNC3HostmodeBase*, bool ok) { gLockStepSink += ok; };
  drv.OnDebug = [](TTNC3HostmodeBase*, const std::string& s) { gLockStepSink += s.size(); };
  drv.OnChannelStatus = [](TTNC3HostmodeBase*, int ch, const TChannelStatus& st) {
    gLockStepSink += static_cast<size_t>(ch) + st.RemoteCall.size();
  };
  if (drv.Open()) {
    drv.SetChannelCount(4);
    drv.SetPollChannel(0, true);
    drv.SetPollChannel(1, true);
    drv.EnablePolling(500);
    if (flags & 1) drv.SendCommand(1, "L");
    if (flags & 2) drv.SendInfo(1, "hallo\r");
    if (flags & 4) drv.SendCommand(0, "@B");
    if (flags & 8) drv.RequestResync();
    // Until the script is used up, or the driver has gone half a minute of
    // its time without taking more of it (it waits for nothing further).
    const uint64_t start = clock->NowMs();
    while (!line->WaitUsedUp(1) && clock->NowMs() - start < 30000) {
    }
    pump->Pump();
    drv.ProcessEvents();
  }
  drv.Close();
  pump->Pump();
  drv.ProcessEvents();
  return 0;
}
