// libFuzzer target: arbitrary bytes from an AGWPE server through the
// stream parser, the monitor texts and the whole frame handler of the
// driver (connection table, answers, port list, heard list).
#include "driver/AgwpeFrame.h"
#include "driver/AgwpeMonitorText.h"
#include "driver/uDireWolfAGWPE.h"

#include <cstdint>

namespace {

// No waiting: the port-list answer pauses between its requests.
class TNoSleepClock final : public IClock {
public:
  uint64_t NowMs() const override { return 1000; }
  void SleepMs(uint32_t) override {}
  TLocalTime LocalNow() const override { return {}; }
};

struct TSink : IAGWFrameSink {
  void OnAGWFrame(const TAGWHeader& h, const std::string& d) override {
    (void)AgwpeMonitorLine(static_cast<char>(h.DataKind), d);
    (void)FormatAX25Header(d);
    (void)ExtractCall(h.CallFrom);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSink sink;
  TAGWStreamParser p;
  // Split at a point the input chooses, as TCP reads would.
  const size_t cut = size ? data[0] % (size + 1) : 0;
  p.Feed(data, cut, sink);
  p.Feed(data + cut, size - cut, sink);

  static auto clock = std::make_shared<TNoSleepClock>();
  TTNC3HostmodeAGWPE drv("127.0.0.1:1", 0, TDriverEnv{clock, nullptr});
  drv.FeedReceived(data, cut);
  drv.FeedReceived(data + cut, size - cut);
  drv.ProcessEvents();
  return 0;
}
