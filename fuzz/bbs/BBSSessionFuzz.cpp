// Feeds arbitrary pieces of received text to a mailbox session over a
// temporary mailbox folder. Besides the sanitizers it checks after every
// input that nothing was written outside that folder and that the folder
// holds only the files the mailbox itself makes.
//
// Input layout: byte 0 picks the call length (0..15), then the call bytes,
// then pieces separated by the byte 0xFF.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "remote/core/uBBS.h"

namespace fs = std::filesystem;

namespace {

std::string Root;     // the folder this run owns
std::string MailDir;  // Root/BBS

void Init() {
  // TMPDIR is where the caller wants scratch files (a RAM disk for a long
  // fuzzing run, or the build's own folder).
  std::string tmpl = (fs::temp_directory_path() / "vantrelle-bbsfuzz-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  Root = tmpl;
  MailDir = Root + "/BBS";
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(Root, ec);
  });
}

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// What the mailbox may leave in its folder: counter.txt, message files and
// user files of proper calls; nothing else, and no folders.
void CheckFolder() {
  for (const auto& e : fs::directory_iterator(Root))
    if (e.path().filename() != "BBS") std::abort();
  for (const auto& e : fs::recursive_directory_iterator(MailDir)) {
    if (!e.is_regular_file()) std::abort();
    const std::string name = e.path().filename().string();
    if (name == "counter.txt") continue;
    if (name.ends_with(".txt") && IsDigits(name.substr(0, name.size() - 4))) continue;
    if (name.ends_with(".usr") && IsUserFileCall(name.substr(0, name.size() - 4))) continue;
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Root.empty()) Init();
  std::error_code ec;
  fs::remove_all(MailDir, ec);

  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.empty()) return 0;
  const size_t callLen = std::min<size_t>(static_cast<uint8_t>(in[0]) & 0x0F, in.size() - 1);
  const std::string call(in.substr(1, callLen));
  in.remove_prefix(1 + callLen);

  {
    TBBSManager bbs(TBBSSettings{MailDir, [] { return std::string("DB0XYZ"); }, nullptr});
    size_t sent = 0;
    bbs.OnData = [&](int32_t channel, const std::string& text) {
      if (channel != 3) std::abort();
      sent += text.size();
    };
    // A message to read, reply to and delete, and a bulletin on a board.
    bbs.PostPrivate("DB0XYZ", "DL1AAA", "Hallo", "Text\n---\nB:x");
    bbs.PostBulletin("DL2BBB", "INFO", "Treffen", "Samstag");
    bbs.StartSession(3, call);
    try {
      while (!in.empty()) {
        const size_t cut = in.find('\xFF');
        bbs.HandleInput(in.substr(0, cut));
        if (cut == std::string_view::npos) break;
        in.remove_prefix(cut + 1);
      }
      bbs.EndSession();
    } catch (const EBBSError&) {
      // A file error is reported to the caller; that is allowed.
    }
  }
  CheckFolder();
  return 0;
}
