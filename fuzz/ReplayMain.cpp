// Runs a fuzz target without libFuzzer: every file named on the command
// line, and every file in each folder named there (in name order), goes
// once through LLVMFuzzerTestOneInput. The ordinary build runs each target
// over its seed corpus this way, so every seed stays a regression case and
// a target that no longer builds is noticed at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

bool ReadWhole(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const fs::path arg(argv[i]);
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(arg, ec))
        if (e.is_regular_file()) files.push_back(e.path());
      if (ec) {
        std::fprintf(stderr, "%s: %s\n", argv[i], ec.message().c_str());
        return 2;
      }
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else {
      inputs.push_back(arg);
    }
  }
  // A corpus that has gone missing must not pass as a clean run.
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s corpus-folder-or-file...  (no inputs found)\n", argv[0]);
    return 2;
  }
  std::string data;
  for (const auto& path : inputs) {
    if (!ReadWhole(path, data)) {
      std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
      return 2;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), data.size());
    std::fflush(stdout);
    // A copy of exactly the input's size, so a read past its end is a read
    // past the allocation (seen by the sanitizers); an empty input still
    // gets a valid pointer, as libFuzzer gives it.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[data.empty() ? 1 : data.size()]);
    std::copy(data.begin(), data.end(), copy.get());
    LLVMFuzzerTestOneInput(copy.get(), data.size());
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
