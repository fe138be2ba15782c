// The codec as a whole program uses it: a file on disk encoded into part
// files, and the part files decoded back into the file, read and written
// part by part. Sizes: the largest file of default parts (2 MB) and the
// largest 7PLUS can carry at all (255 parts of 512 lines, about 8 MB).
#include "transfer/core/SevenPlus.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct TBenchDir {
  fs::path Path;
  TBenchDir() {
    std::string tmpl = (fs::temp_directory_path() / "vantrelle-bench-XXXXXX").string();
    Path = mkdtemp(tmpl.data());
  }
  ~TBenchDir() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

void WriteFile(const fs::path& p, std::string_view data) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size()) std::abort();
  std::fclose(f);
}

// As a program reads a part file: its size first, then one read into place.
std::string ReadFile(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n <= 0) std::abort();
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return data;
}

TSevenPlusEncodeOptions Options(int32_t partBytes) {
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = "bench.bin";
  o.Timestamp = 0x58B16DAF;
  o.MaxPartBytes = partBytes;
  o.LineSep = lsLF;
  return o;
}

// Encodes the file at input into part files in dir; returns their names.
std::vector<fs::path> EncodeFile(const fs::path& input, const fs::path& dir, int32_t partBytes) {
  std::FILE* in = std::fopen(input.c_str(), "rb");
  if (!in) std::abort();
  const auto size = static_cast<int64_t>(fs::file_size(input));
  std::vector<fs::path> written;
  SevenPlusEncodeStream(
      size,
      [&](int64_t off, char* buf, std::size_t len) {
        if (::pread(fileno(in), buf, len, off) != static_cast<ssize_t>(len)) std::abort();
      },
      Options(partBytes),
      [&](const TSevenPlusPart& p) {
        written.push_back(dir / p.FileName);
        WriteFile(written.back(), p.Data);
      });
  std::fclose(in);
  return written;
}

void DecodeFiles(const std::vector<fs::path>& parts, const fs::path& output) {
  TSevenPlusDecodeInputArray in;
  for (const auto& p : parts) in.push_back({p.filename().string(), ReadFile(p)});
  std::FILE* out = std::fopen(output.c_str(), "wb");
  if (!out) std::abort();
  SevenPlusDecodeStream(in, [&](std::string_view b) {
    if (std::fwrite(b.data(), 1, b.size(), out) != b.size()) std::abort();
  });
  std::fclose(out);
}

struct TCase {
  std::size_t Size;
  int32_t PartBytes;
};
const TCase Cases[] = {{255 * 8556, 8556}, {255 * 31744, 31744}};

void Prepare(const TBenchDir& dir, const TCase& c) {
  std::mt19937 rng(2024);
  std::string s(c.Size, '\0');
  for (char& ch : s) ch = static_cast<char>(rng());
  WriteFile(dir.Path / "bench.bin", s);
}

void BM_WholeFileEncode(benchmark::State& state) {
  const TCase c = Cases[state.range(0)];
  TBenchDir dir;
  Prepare(dir, c);
  for (auto _ : state) benchmark::DoNotOptimize(EncodeFile(dir.Path / "bench.bin", dir.Path, c.PartBytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.Size));
}
BENCHMARK(BM_WholeFileEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WholeFileDecode(benchmark::State& state) {
  const TCase c = Cases[state.range(0)];
  TBenchDir dir;
  Prepare(dir, c);
  const std::vector<fs::path> parts = EncodeFile(dir.Path / "bench.bin", dir.Path, c.PartBytes);
  for (auto _ : state) DecodeFiles(parts, dir.Path / "out.bin");
  if (ReadFile(dir.Path / "out.bin") != ReadFile(dir.Path / "bench.bin")) state.SkipWithError("mismatch");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.Size));
}
BENCHMARK(BM_WholeFileDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same through the whole-buffer entry point: the file decoded in
// memory, then written in one piece.
void BM_WholeFileDecodeBuffer(benchmark::State& state) {
  const TCase c = Cases[state.range(0)];
  TBenchDir dir;
  Prepare(dir, c);
  const std::vector<fs::path> parts = EncodeFile(dir.Path / "bench.bin", dir.Path, c.PartBytes);
  for (auto _ : state) {
    TSevenPlusDecodeInputArray in;
    for (const auto& p : parts) in.push_back({p.filename().string(), ReadFile(p)});
    const TSevenPlusDecodeResult r = SevenPlusDecode(in);
    WriteFile(dir.Path / "out.bin", r.Data);
  }
  if (ReadFile(dir.Path / "out.bin") != ReadFile(dir.Path / "bench.bin")) state.SkipWithError("mismatch");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.Size));
}
BENCHMARK(BM_WholeFileDecodeBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
