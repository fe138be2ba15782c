// Writes the 7PLUS target's seed corpus: encoder output for a few files and
// option sets, several parts of one file joined with the target's 0x00 0xFF
// separator. Run: fuzz_sevenplus_seeds fuzz/sevenplus/corpus
#include "transfer/core/SevenPlus.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A fixed linear congruential generator: the same seed yields the same bytes every run, each byte
// taken from bits 16 to 23 of the state.
std::string Sample(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

bool Write(const std::string& dir, const std::string& name, const TSevenPlusPartArray& parts) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Parts are joined with 0x00 0xFF, the pair the decode target splits at; the explicit length
    // keeps the NUL, which a plain literal would end at.
    if (i) joined += std::string("\0\xFF", 2);
    joined += parts[i].Data;
  }
  std::ofstream f(dir + "/" + name, std::ios::binary);
  f << joined;
  // False if the file could not be opened or written.
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = "bericht.txt";
  // A fixed timestamp keeps the encoder output the same on every run.
  o.Timestamp = 0x5A2B6C3D;
  ok &= Write(dir, "one_part_text", SevenPlusEncode("Hallo aus Berlin\r\n73 de DL1ABC\r\n", o));
  o.FileName = "bild.jpg";
  o.MaxPartBytes = 1000;
  ok &= Write(dir, "three_parts_binary", SevenPlusEncode(Sample(1500, 7), o));
  o.LineSep = lsLF;
  o.ExtendedName = false;
  o.FileName = "KURZ.BIN";
  ok &= Write(dir, "lf_short_name", SevenPlusEncode(Sample(300, 11), o));
  // Resetting drops the LF separator and short-name setting of the seeds before.
  o = DefaultEncodeOptions();
  o.FileName = "langer dateiname mit leerzeichen.dat";
  o.Timestamp = 0x5A2B6C3D;
  o.Trailer = "73 de DL1ABC";
  o.PartCount = 2;
  ok &= Write(dir, "trailer_two_parts", SevenPlusEncode(Sample(700, 3), o));
  // o still carries PartCount 2 and the trailer, so only part 2 of the same file is encoded.
  o.PartList = {2};
  ok &= Write(dir, "second_part_only", SevenPlusEncode(Sample(700, 3), o));
  o = DefaultEncodeOptions();
  o.FileName = "ein.txt";
  o.Timestamp = 0x5A2B6C3D;
  o.LineSep = lsCR;
  ok &= Write(dir, "one_byte_cr", SevenPlusEncode("x", o));
  return ok ? 0 : 1;
}
