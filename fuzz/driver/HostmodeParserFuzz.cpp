// Bytes from the TNC into the host-mode receive side: parser, frame
// dispatch, link messages, event delivery.
#include "driver/uHostmodeTypes.h"

#include <cstddef>
#include <cstdint>

namespace {

// Drives only the receive side: there is no transport and no host-mode entry, so bytes go straight
// into the parser.
class TParseOnlyDriver final : public TTNC3HostmodeBase {
public:
  TParseOnlyDriver() : TTNC3HostmodeBase("fuzz", 9600) {}
  ~TParseOnlyDriver() override { StopWorker(); }
  TTransportKind Kind() const override { return tkWA8DEDSerial; }
  void Feed(const uint8_t* p, size_t n) { ParseReceived(p, n); }
  void FeedOneByOne(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) ParseByte(p[i]);
  }

protected:
  std::shared_ptr<ITransport> CreateTransport() override { return nullptr; }
  bool EnterHostmode() override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so driver state carries over between inputs as in a long session. bulk gets whole
  // buffers and single gets one byte at a time, so both feeding paths see the same bytes.
  static TParseOnlyDriver bulk, single;
  static size_t sink = 0;
  bulk.OnData = [](TTNC3HostmodeBase*, int, const std::string& s) { sink += s.size(); };
  bulk.OnMonitor = bulk.OnData;
  bulk.OnStatus = bulk.OnData;
  bulk.OnConnect = bulk.OnData;
  bulk.OnChannelStatus = [](TTNC3HostmodeBase*, int ch, const TChannelStatus& st) {
    sink += static_cast<size_t>(ch) + st.RemoteCall.size();
  };
  bulk.Feed(data, size);
  single.FeedOneByOne(data, size);
  bulk.ProcessEvents();
  single.ProcessEvents();
  // Asks for channels -1 through 12, including a number below zero, to exercise the status lookup
  // at its edges.
  for (int ch = -1; ch <= 12; ++ch) sink += bulk.GetChannelStatus(ch).RemoteCall.size();
  return 0;
}
