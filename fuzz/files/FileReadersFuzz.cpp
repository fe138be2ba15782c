// The files the program reads back at start or when a tool opens:
// qso.json (channel history), settings.ini, mhlist.ini and sysop.ini, each
// as an operator or a damaged disk may leave it. The first byte picks the
// file (% 4), the rest is its content. What a reader accepts is written
// back the way the program does, and read again.
#include "fuzz/session/SessionRig.h"
#include "terminal/core/window/ChannelHistory.h"
#include "tools/core/SysopNodeStore.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>

size_t gFileSink = 0;

namespace {

// The input as the file (no fsync: only what is read back counts here).
void Put(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void History(const std::string& text) {
  TVantrelleState state;
  state.ChannelCount = 4;
  CreateChannelRecords(state);
  TChannelHistory history(state);
  try {
    history.ParseChannelJson(text);
  } catch (const std::runtime_error&) {
    return;
  }
  const std::string again = history.BuildChannelJson();
  history.ParseChannelJson(again);  // what this run writes, the next start reads
  gFileSink += again.size();
}

void Settings(const std::string& text) {
  Put(DataDir + "settings.ini", text);
  LoadSettings();
  gFileSink += TakeSettingsProblem().size();
  if (SaveSettings()) LoadSettings();
}

void Heard(const std::string& text) {
  const std::string file = SaveDir + "mhlist.ini";
  Put(file, text);
  TFakeClock clock;
  TMHeardList list(clock);
  list.LoadMHeardList(file);
  list.SortMHeardList();
  gFileSink += list.Entries().size();
  if (list.SaveMHeardList(file)) list.LoadMHeardList(file);
}

void Sysop(const std::string& text) {
  const std::string file = DataDir + "sysop.ini";
  Put(file, text);
  TSysopNodeStore store(file);
  const int n = store.NodeCount();
  for (int i = 0; i < n; ++i) gFileSink += store.NodeName(i).size() + store.NodePassword(i).size();
  for (const auto& name : store.NodeNames()) gFileSink += static_cast<size_t>(store.FindNodeForCall(name) + 1);
  const TSysopWindowPos pos = store.ReadWindowPos({1, 2, 3, 4});
  gFileSink += static_cast<size_t>(pos.Left + pos.Width);
  if (n > 0) store.DeleteNode(store.NodeName(0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  UseFuzzHome();
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: History(text); break;
    case 1: Settings(text); break;
    case 2: Heard(text); break;
    default: Sysop(text); break;
  }
  return 0;
}
