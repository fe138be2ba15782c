// The TNC's status texts and link answers as the session meets them: "@B"
// buffer counts, the six numbers of "L", monitor modes, connect and
// disconnect texts, the channel status the driver parsed, resync results
// and log lines, then the captions and status bar they feed.
//
// Records (see TRecords in fuzz/session/SessionRig.h): op & 7 is the event, (op >> 3) % 12 - 1 the
// channel (-1 .. 10): 0-2 a status text, 3 a channel status (payload: the
// call, op's top bit: connected), 4 an "L" answer for the channel's index,
// 5 a resync result, 6 a log line, 7 the link query and poll ticks.
#include "fuzz/session/SessionRig.h"
#include "terminal/core/session/TncStatus.h"

#include <cstddef>
#include <cstdint>

size_t gStatusSink = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSessionRig rig;
  TRecords records(data, size);
  uint8_t op = 0;
  std::string payload;
  while (records.Next(op, payload)) {
    const int32_t ch = (op >> 3) % 12 - 1;
    switch (op & 7) {
      case 3: {
        TChannelStatus st;
        st.Connected = op & 0x80;
        st.RemoteCall = payload;
        st.LinkState = static_cast<int32_t>(payload.size());
        rig.Events().OnChannelStatus(ch, st);
        break;
      }
      case 4:
        rig.Session.Status.ParseLinkAnswer(ch, payload);
        rig.Session.Status.ShowLinkStatus(ch);
        break;
      case 5:
        rig.Events().OnResync(!payload.empty());
        break;
      case 6:
        rig.Events().OnDebug(payload);
        break;
      case 7:
        rig.Session.LinkQueryTimerTick();
        rig.Tick(1000 * static_cast<uint64_t>(payload.size() + 1));
        break;
      default:
        gStatusSink += ParseConnectText(payload).size() + IsMonitorModeText(payload);
        rig.Events().OnStatus(ch, payload);
        break;
    }
  }
  rig.Session.Status.UpdateChannelCaptions();
  return 0;
}
