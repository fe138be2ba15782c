// Pieces a station sends to the AutoBin receiver: headers ("#BIN#..."),
// file blocks, the station's own text around them, on two channels, with
// time passing (the 180 s silence), the operator's Stop and disconnects.
// Files are written into a private folder, emptied after each run.
//
// Records (see TRecords in fuzz/session/SessionRig.h): op & 3 is the
// event, (op >> 2) % 3 the channel (0 lies outside, 1..2): 0-1 a piece,
// 2 time passes (payload length times 10 s), 3 op bit 4: Stop, else the
// station disconnects.
#include "fuzz/session/SessionRig.h"
#include "transfer/core/AutoBinReceiver.h"

#include <cstddef>
#include <cstdint>

namespace {

class TRecordingPort final : public IAutoBinPort {
public:
  bool InHostmode() const override { return true; }
  bool Connected(int32_t channel) const override { return channel >= 1 && channel <= 2; }
  void SendInfo(int32_t, const std::string& data) override { Sent += data.size(); }
  bool SendBinary(int32_t, const std::string& data) override {
    Sent += data.size();
    return true;
  }
  bool MaySendBlock(int32_t) const override { return true; }
  void ChannelNotice(int32_t, const std::string& text, TAutoBinColor) override { Sent += text.size(); }
  void MonitorNotice(const std::string& text, TAutoBinColor) override { Sent += text.size(); }
  size_t Sent = 0;
};

const std::string& Folder() {
  static const std::string folder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantrelle-fuzz-autobin-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    static const std::string made = tmpl;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return tmpl + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFakeClock clock;
  TRecordingPort port;
  {
    TAutoBinReceiver receiver(port, clock, 2, Folder());
    TRecords records(data, size);
    uint8_t op = 0;
    std::string payload;
    while (records.Next(op, payload)) {
      const int32_t ch = (op >> 2) % 3;
      switch (op & 3) {
        case 2:
          clock.Advance(10000 * static_cast<uint64_t>(payload.size() + 1));
          receiver.Tick();
          break;
        case 3:
          if (op & 0x10) receiver.AbortAutoBinReceive(ch - 1);
          else receiver.ConnectionEnded(ch);
          break;
        default: {
          const TAutoBinRxResult r = receiver.ProcessAutoBinRx(ch, payload);
          // As the dispatch does: the text in front of a header goes on as
          // ordinary text, the rest is offered again.
          if (!r.Taken && r.HeaderAt > 0 && r.HeaderAt < payload.size())
            receiver.ProcessAutoBinRx(ch, payload.substr(r.HeaderAt));
          break;
        }
      }
    }
    receiver.LinkClosed();
  }
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Folder(), ec)) std::filesystem::remove_all(e.path(), ec);
  return 0;
}
