// What connected stations send, through the whole received-data dispatch
// of a channel: AutoBin headers and blocks, 7PLUS lines, the write capture,
// bridges between channels, the "//" remote commands with their timers and
// RTT, on up to four channels with connects and disconnects in between.
//
// Records (see TRecords): op & 7 is the event, (op >> 3) % 4 + 1 the
// channel: 0-2 data, 3 connect (payload: the call), 4 disconnect, 5 time
// passes (payload length in seconds), 6 a remote command line ("//" +
// payload + CR), 7 remote commands, AutoBin and 7PLUS switched per bit.
#include "SessionRig.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSessionRig rig;
  TRecords records(data, size);
  uint8_t op = 0;
  std::string payload;
  while (records.Next(op, payload)) {
    const int32_t ch = (op >> 3) % TSessionRig::kChannels + 1;
    switch (op & 7) {
      case 3:
        rig.Connected(ch, payload.empty() ? std::string("DL1ABC") : payload);
        break;
      case 4:
        rig.Disconnected(ch);
        break;
      case 5:
        rig.Tick(200 + 1000 * static_cast<uint64_t>(payload.size()));
        break;
      case 6:
        rig.Events().OnData(ch, "//" + payload + "\r");
        break;
      case 7: {
        const uint8_t bits = payload.empty() ? 0 : static_cast<uint8_t>(payload[0]);
        AppConfig.Terminal.RemoteEnabled = bits & 1;
        AppConfig.Terminal.AutoBinRxEnabled = bits & 2;
        AppConfig.Terminal.SevenPlusRxEnabled = bits & 4;
        break;
      }
      default:
        rig.Events().OnData(ch, payload);
        break;
    }
  }
  rig.Tick(200);
  return 0;
}
