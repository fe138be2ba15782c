// Monitored frames as the driver hands them on: every line to the monitor
// pane, NET/ROM routing frames decoded, the source call of each header to
// the MHeard list, which is aged and sorted (fuzz_file_readers reads and
// writes mhlist.ini). The
// input is split into lines at LF (the driver's monitor events carry one
// header or header plus information each).
#include "fuzz/session/SessionRig.h"
#include "terminal/core/session/MonitorLines.h"

#include <cstddef>
#include <cstdint>

size_t gMonitorSink = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSessionRig rig;
  const std::string all(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(start, end - start);
    gMonitorSink += DecodeNetRomFrame(line).size() + ExtractMonitorSource(line).size();
    rig.Events().OnMonitor(0, line);
    start = end + 1;
  }
  rig.MHeard->MHeardTimerTick();
  rig.MHeard->SortMHeardList();
  for (const auto& e : rig.MHeard->Entries()) gMonitorSink += e.Call.size();
  return 0;
}
