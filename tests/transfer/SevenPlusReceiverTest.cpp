#include "transfer/core/uSevenPlusTransfer.h"
#include "tests/transfer/SevenPlusTestData.h"

#include "common/AtomicFile.h"
#include "tests/fakes/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using SevenPlus::JoinLines;
using SevenPlus::SplitLines;

namespace {


std::string Fixture(const std::string& name) { return SevenPlusFixture(name); }

TSevenPlusPartArray Encode(const std::string& data, const std::string& name, bool extName = true) {
  TSevenPlusEncodeOptions o = DefaultEncodeOptions();
  o.FileName = name;
  o.Timestamp = 0x58B16DAF;
  o.ExtendedName = extName;
  return SevenPlusEncode(data, o);
}

struct TFile {
  int32_t Channel;
  std::string Name, Data;
  int32_t Corrupted, Missing;
};

// A receiver with every event recorded.
struct TRecorder {
  TSevenPlusReceiver Rx{4};
  std::vector<std::string> Log;     // "E:" for errors
  std::vector<std::string> Events;  // in order: log, marker, file, partfiles
  std::vector<TFile> Files;
  std::vector<TSevenPlusPartArray> PartFiles;
  std::vector<int32_t> ProgressAt;  // LinesReceived at each progress line

  TRecorder() {
    Rx.OnLog = [this](int32_t c, const std::string& m, bool err) {
      Log.push_back((err ? "E:" : "") + m);
      Events.push_back("log " + m);
      if (!err && m.find('%') != std::string::npos) ProgressAt.push_back(Rx.Channel(c).LinesReceived);
    };
    Rx.OnMarkerLine = [this](int32_t, const std::string& l) { Events.push_back("marker " + l.substr(0, 9)); };
    Rx.OnFile = [this](int32_t c, const std::string& n, const std::string& d, int32_t cor, int32_t mis) {
      Files.push_back({c, n, d, cor, mis});
      Events.push_back("file " + n);
    };
    Rx.OnPartFiles = [this](int32_t, const TSevenPlusPartArray& p) {
      PartFiles.push_back(p);
      Events.push_back("partfiles");
    };
  }

  // Feeds text in pieces of `piece` bytes; returns everything passed through.
  std::string Feed(const std::string& text, std::size_t piece = 256, int32_t channel = 1) {
    std::string shown, rest;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      Rx.ProcessText(channel, std::string_view(text).substr(at, piece), rest);
      shown += rest;
    }
    return shown;
  }
};

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST(SevenPlusReceiver, LineEndsAndPassThrough) {
  const std::string header68 = " go_7+." + std::string(61, 'x');
  struct {
    std::vector<std::string> pieces;
    std::vector<std::string> shown;  // per piece
  } cases[] = {
      {{"abc\r\ndef"}, {"abc\r\ndef"}},
      {{" ", "x\r\n"}, {"", " x\r\n"}},
      {{"ab\r\n go", "_7+ no\r\n"}, {"ab\r\n", " go_7+ no\r\n"}},
      {{"x\r"}, {"x\r\n"}},
      {{"x\n\r"}, {"x\r\n"}},
      {{"x\r\r"}, {"x\r\n\r\n"}},
      {{"x\r\n\r\n"}, {"x\r\n\r\n"}},
      {{"x\r", "\ny\r\n"}, {"x\r\n", "y\r\n"}},  // CR LF split over two pieces
      {{"x\n", "\ry"}, {"x\r\n", "y"}},
      {{"x\r", "\r"}, {"x\r\n", "\r\n"}},
      {{header68 + "\r\n"}, {header68 + "\r\n"}},
      {{header68 + "yy\n"}, {header68 + "yy\r\n"}},
      {{" stop_7+." + std::string(60, 's') + "\r"}, {" stop_7+." + std::string(60, 's') + "\r\n"}},
  };
  for (const auto& c : cases) {
    TRecorder r;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      std::string shown;
      EXPECT_FALSE(r.Rx.ProcessText(1, c.pieces[i], shown));
      EXPECT_EQ(shown, c.shown[i]) << "case " << c.pieces[0] << " piece " << i;
    }
    EXPECT_TRUE(r.Log.empty());
  }
  // A channel beyond the count is not looked at.
  TRecorder r;
  std::string shown;
  const std::string header = SplitLines(Encode("x", "a")[0].Data)[0] + "\r\n";
  EXPECT_FALSE(r.Rx.ProcessText(5, header, shown));
  EXPECT_EQ(shown, header);
  EXPECT_FALSE(r.Rx.ProcessText(0, "a\n", shown));
  EXPECT_EQ(shown, "a\n");
}

TEST(SevenPlusReceiver, OnePartTransferInSmallPieces) {
  TRecorder r;
  const std::string data = RandomBytes(300, 1);
  const std::string text = "hi\r\n" + Encode(data, "small.bin")[0].Data + "bye\r\n";
  const std::string shown = r.Feed(text, 7);  // every framing line split over pieces
  EXPECT_EQ(shown, "hi\r\nbye\r\n");
  const std::vector<std::string> want = {
      "log [7plus] Kanal 1: Transfer startet (1 Teil(e))",
      "marker  go_7+. 0",
      "log [7plus] Teil 1/1: 40%",
      "log [7plus] Teil 1/1: 80%",
      "log [7plus] Teil 1/1: 100%",
      "marker  stop_7+.",
      "log [7plus] Kanal 1: Teil 1 von 1 empfangen",
      "file small.bin",
  };
  EXPECT_EQ(r.Events, want);
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_TRUE(r.Files[0].Data == data);
  EXPECT_EQ(r.Files[0].Corrupted + r.Files[0].Missing, 0);
  EXPECT_FALSE(r.Rx.IsReceiving(1));
  EXPECT_EQ(r.Rx.Channel(1).PartCount, 0);
}

TEST(SevenPlusReceiver, ProgressOfA138LinePart) {
  TRecorder r;
  const std::string data = RandomBytes(8556, 2);
  r.Feed(Encode(data, "exact.bin", false)[0].Data);
  EXPECT_EQ(r.ProgressAt, (std::vector<int32_t>{35, 69, 104, 138}));
  EXPECT_TRUE(Contains(r.Log, "[7plus] Teil 1/1: 25%"));
  EXPECT_TRUE(Contains(r.Log, "[7plus] Teil 1/1: 100%"));
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(r.Files[0].Name, "EXACT.BIN");

  // With the extended name, part 1 skips that line; part 2's "*" skips nothing.
  TRecorder three;
  const std::string big = RandomBytes(20000, 3);
  const TSevenPlusPartArray parts = Encode(big, "report.txt");
  three.Feed(parts[0].Data + parts[1].Data + parts[2].Data);
  EXPECT_EQ(three.ProgressAt, (std::vector<int32_t>{35, 69, 104, 138, 35, 69, 104, 138, 12, 24, 36, 47}));
  ASSERT_EQ(three.Files.size(), 1u);
  EXPECT_TRUE(three.Files[0].Data == big);
}

TEST(SevenPlusReceiver, PartsByNumberInAnyOrderWithChatBetween) {
  const std::string want = Fixture("report.txt");
  const std::string p1 = Fixture("report.p01"), p2 = Fixture("report.p02"), p3 = Fixture("report.p03");
  auto withEnds = [](const std::string& text, const std::string& end) {
    std::string out;
    for (const auto& l : SplitLines(text)) out += l + end;
    return out;
  };
  TRecorder r;
  const std::string shown = r.Feed("Hallo\r\n" + withEnds(p2, "\r") + "Teil 1 kommt\n" +
                                   withEnds(p1, "\r\n") + "noch einer\r" + withEnds(p3, "\n") + "73\r\n");
  EXPECT_EQ(shown, "Hallo\r\nTeil 1 kommt\r\nnoch einer\r\n73\r\n");
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(r.Files[0].Name, "report.txt");
  EXPECT_TRUE(r.Files[0].Data == want);
  EXPECT_TRUE(Contains(r.Log, "[7plus] Kanal 1: Empfange Teil 1/3"));

  // A repeated part replaces the earlier, damaged copy instead of taking
  // another part's slot.
  TRecorder rep;
  TBytesArray lines = SplitLines(p2);
  lines[20][5] = lines[20][5] == '!' ? '"' : '!';
  std::string damaged;
  for (const auto& l : lines) damaged += l + "\r\n";
  rep.Feed(p1 + damaged + "bitte Teil 2 nochmal\r\n" + p2 + p3);
  ASSERT_EQ(rep.Files.size(), 1u);
  EXPECT_TRUE(rep.Files[0].Data == want);
  EXPECT_EQ(rep.Files[0].Missing, 0);
  EXPECT_TRUE(rep.PartFiles.empty());
}

TEST(SevenPlusReceiver, UnfinishedOrBrokenTransfersLeavePartFiles) {
  const std::string p1 = Fixture("report.p01"), p2 = Fixture("report.p02"), p3 = Fixture("report.p03");
  TBytesArray lines = SplitLines(p2);
  lines.erase(lines.begin() + 30);  // one code line lost
  std::string lost;
  for (const auto& l : lines) lost += l + "\n";

  TRecorder r;
  r.Feed(p1 + lost + p3);
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(r.Files[0].Missing, 1);
  ASSERT_EQ(r.PartFiles.size(), 1u);
  const TSevenPlusPartArray& files = r.PartFiles[0];
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].FileName, "report.p01");
  EXPECT_EQ(files[2].FileName, "report.p03");
  EXPECT_TRUE(files[0].Data == p1);  // as received, LF line ends
  // The operator adds a good part 2 later and decodes.
  const TSevenPlusDecodeResult d =
      SevenPlusDecode({{"1", files[0].Data}, {"2", p2}, {"3", files[2].Data}});
  EXPECT_TRUE(d.Data == Fixture("report.txt"));

  // A decode failure keeps the parts too: here part 2's header fails its
  // check (the receiver looks only at its fields, the decoder at all of it).
  TBytesArray broken = SplitLines(p2);
  broken[0][66] = broken[0][66] == '!' ? '"' : '!';
  std::string badPart;
  for (const auto& l : broken) badPart += l + "\r\n";
  TRecorder bad;
  bad.Feed(p1 + badPart + p3);
  EXPECT_TRUE(bad.Files.empty());
  ASSERT_EQ(bad.PartFiles.size(), 1u);
  EXPECT_EQ(bad.PartFiles[0].size(), 3u);
  EXPECT_EQ(bad.Log.back().substr(0, 26), "E:[7plus] Decode-Fehler: p");
}

// Two files on one channel are told apart by what their headers carry,
// however their parts arrive, so neither takes the other's parts.
TEST(SevenPlusReceiver, FilesOnOneChannelAreKeptApart) {
  // Same size, same part count: only the name tells them apart.
  const std::string first = RandomBytes(40000, 21), second = RandomBytes(40000, 22);
  const TSevenPlusPartArray a = Encode(first, "first.bin"), b = Encode(second, "second.bin");
  ASSERT_EQ(a.size(), 5u);
  ASSERT_EQ(b.size(), 5u);

  // first.bin loses part 4; second.bin follows whole.
  TRecorder lost;
  lost.Feed(a[0].Data + a[1].Data + a[2].Data + a[4].Data);
  lost.Feed(b[0].Data + b[1].Data + b[2].Data + b[3].Data + b[4].Data);
  ASSERT_EQ(lost.Files.size(), 1u);
  EXPECT_EQ(lost.Files[0].Name, "second.bin");
  EXPECT_TRUE(lost.Files[0].Data == second);
  EXPECT_EQ(lost.Files[0].Missing + lost.Files[0].Corrupted, 0);
  EXPECT_TRUE(lost.PartFiles.empty());
  EXPECT_EQ(lost.Feed("danach\r\n"), "danach\r\n");  // nothing swallowed
  // The resent part 4 completes the first file.
  lost.Feed(a[3].Data);
  ASSERT_EQ(lost.Files.size(), 2u);
  EXPECT_EQ(lost.Files[1].Name, "first.bin");
  EXPECT_TRUE(lost.Files[1].Data == first);

  // Interleaved part by part, and files that differ only in size or in
  // part size (same name, same count).
  const std::string bigger = RandomBytes(40001, 23);
  TSevenPlusEncodeOptions wide = DefaultEncodeOptions();
  wide.FileName = "first.bin";
  wide.Timestamp = 0x58B16DAF;
  wide.MaxPartBytes = 9000;
  const TSevenPlusPartArray sized = Encode(bigger, "first.bin"), otherSplit = SevenPlusEncode(first, wide);
  ASSERT_EQ(sized.size(), 5u);
  ASSERT_EQ(otherSplit.size(), 5u);
  const std::vector<TSevenPlusPartArray> rivals = {b, sized, otherSplit};
  const std::vector<std::string> rivalData = {second, bigger, first};
  for (std::size_t r = 0; r < rivals.size(); ++r) {
    SCOPED_TRACE(r);
    TRecorder mixed;
    for (std::size_t k = 0; k < 5; ++k) mixed.Feed(a[k].Data + rivals[r][4 - k].Data);
    ASSERT_EQ(mixed.Files.size(), 2u);
    std::vector<std::string> got, want = {first, rivalData[r]};
    for (const TFile& f : mixed.Files) {
      EXPECT_EQ(f.Missing + f.Corrupted, 0);
      got.push_back(f.Data);
    }
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_TRUE(got == want);
    EXPECT_TRUE(mixed.PartFiles.empty());
    EXPECT_TRUE(std::none_of(mixed.Log.begin(), mixed.Log.end(),
                             [](const std::string& l) { return l.rfind("E:", 0) == 0; }));
  }
}

// Stale transfers do not pile up: past the limit the one unused longest
// goes, its parts kept as part files, and the file that comes now arrives.
TEST(SevenPlusReceiver, StaleTransfersMakeRoomForNewOnes) {
  TRecorder r;
  std::vector<TSevenPlusPartArray> files;
  for (std::size_t i = 0; i <= SevenPlusTransfersPerChannel; ++i) {
    files.push_back(Encode(RandomBytes(10000, 30 + static_cast<uint32_t>(i)), "f" + std::to_string(i) + ".bin"));
    r.Feed(files.back()[0].Data);  // part 2 of each never comes
  }
  EXPECT_EQ(r.Rx.Channel(1).Transfers.size(), SevenPlusTransfersPerChannel);
  EXPECT_TRUE(Contains(r.Log, "E:[7plus] Kanal 1: unvollst\xC3\xA4ndiger Transfer F0.BIN (1 von 2 Teilen) "
                              "beendet (zu viele offene Transfers)"));
  ASSERT_EQ(r.PartFiles.size(), 1u);
  ASSERT_EQ(r.PartFiles[0].size(), 1u);
  EXPECT_EQ(r.PartFiles[0][0].FileName, "f0.p01");
  const std::string last = RandomBytes(10000, 30 + static_cast<uint32_t>(SevenPlusTransfersPerChannel));
  r.Feed(files.back()[1].Data);
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_TRUE(r.Files[0].Data == last);
}

TEST(SevenPlusReceiver, TransferRestartsAndDisconnect) {
  const TSevenPlusPartArray three = Encode(RandomBytes(20000, 6), "a.txt");
  const TSevenPlusPartArray two = Encode(RandomBytes(10000, 7), "b.txt");
  TRecorder r;
  // A header in the middle of a part: that part's footer was lost.
  r.Feed(SplitLines(two[0].Data)[0] + "\r\n" + two[0].Data);
  EXPECT_TRUE(Contains(r.Log, "[7plus] Kanal 1: Neuer Header, alten Transfer verworfen"));
  r.Feed(three[0].Data + SplitLines(two[1].Data)[0] + "\r\n");
  r.Feed(two[1].Data);
  EXPECT_TRUE(Contains(r.Log, "[7plus] Kanal 1: Neuer Header, unvollst\xC3\xA4ndiger Teil 2/2 verworfen"));
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(r.Files[0].Name, "b.txt");
  EXPECT_EQ(r.Rx.Channel(1).Transfers.size(), 1u);  // a.txt still waits

  // A disconnect in the middle of a part: the next station's text is shown.
  TRecorder d;
  d.Feed(three[0].Data.substr(0, 2000));
  EXPECT_TRUE(d.Rx.IsReceiving(1));
  d.Rx.CancelTransfer(1);
  EXPECT_FALSE(d.Rx.IsReceiving(1));
  EXPECT_EQ(d.Feed("neue Station\r\n"), "neue Station\r\n");
  d.Rx.CancelTransfer(9);  // out of range: nothing
  d.Rx.ResetChannel(-1);
}

TEST(SevenPlusReceiver, CapsOnALostFooterAndEndlessLines) {
  const TSevenPlusPartArray parts = Encode(RandomBytes(20000, 8), "c.txt");
  const TBytesArray lines = SplitLines(parts[0].Data);
  std::string noFooter;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) noFooter += lines[i] + "\r\n";

  TRecorder r;
  std::string extra;
  for (int i = 0; i < 64; ++i) extra += lines[5] + "\r\n";
  EXPECT_EQ(r.Feed(noFooter + extra), "");  // within the margin: still the part's
  EXPECT_EQ(r.Feed(lines[6] + "\r\nwieder sichtbar\r\n"), lines[6] + "\r\nwieder sichtbar\r\n");
  EXPECT_TRUE(Contains(r.Log, "E:[7plus] Kanal 1: Teil 1/3 verworfen (mehr als 203 Zeilen)"));
  EXPECT_FALSE(r.Rx.IsReceiving(1));

  // A line without end grows only to the limit; it is the station's text,
  // and the part goes on.
  TRecorder p;
  const std::string endless(3000, 'z');
  const std::string shown = p.Feed(lines[0] + "\r\n" + endless, 256);
  EXPECT_TRUE(p.Rx.IsReceiving(1));
  EXPECT_LE(p.Rx.Channel(1).Pending.size(), SevenPlusPendingLimit);
  EXPECT_EQ(p.Log.back(), "[7plus] Kanal 1: Teil 1/3: Zeile ohne 7plus-Code nicht \xC3\xBC" "bernommen");
  EXPECT_EQ(shown + p.Rx.Channel(1).Pending, endless);

  // A header prefix that never ends is shown once it passes the limit.
  TRecorder h;
  const std::string fake = " go_7+." + std::string(2000, 'q');
  const std::string held = h.Feed(fake, 100);
  EXPECT_FALSE(held.empty());
  EXPECT_LE(h.Rx.Channel(1).Pending.size(), SevenPlusPendingLimit);
  EXPECT_EQ(held + h.Rx.Channel(1).Pending, fake);
}

TEST(SevenPlusReceiver, HostileNamesStayInsideTheFolder) {
  TTempDir dir;
  const std::string outside = dir.File("outside");
  std::filesystem::create_directory(dir.File("in"));
  std::filesystem::create_directory(outside);
  const std::string folder = dir.File("in");
  struct {
    std::string name, savedAs;  // "" = refused
  } cases[] = {
      {"report.txt", "report.txt"},
      {"../../x.sh", "x.sh"},
      {"C:\\dos\\AUTOEXEC.BAT", "AUTOEXEC.BAT"},
      {"..", ""},
      {".", ""},
      {"", ""},
      {"dir/", ""},
      {"   ", ""},
      {std::string("a\0b", 3), ""},
      {"a\x1b[31mred", ""},
      {"tab\there", ""},
      // As long as a name in the folder may be: the temporary file beside
      // it must not need a longer one.
      {std::string(250, 'L') + ".txt", std::string(250, 'L') + ".txt"},
  };
  for (const auto& c : cases) {
    std::string path, error;
    const bool ok = SaveSevenPlusFile(folder, c.name, "data", path, error);
    EXPECT_EQ(ok, !c.savedAs.empty()) << c.name;
    if (ok) {
      EXPECT_EQ(path, folder + "/" + c.savedAs);
      std::string back;
      EXPECT_TRUE(ReadWholeFile(path, back));
      EXPECT_EQ(back, "data");
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  // Nothing is replaced: an older file, a link (not followed, even when it
  // dangles) and a folder at the name stay; the next free name is used.
  std::string path, error;
  ASSERT_TRUE(SaveSevenPlusFile(folder, "report.txt", "newer", path, error));
  EXPECT_EQ(path, folder + "/report_1.txt");
  std::string back;
  ReadWholeFile(folder + "/report.txt", back);
  EXPECT_EQ(back, "data");
  ReadWholeFile(path, back);
  EXPECT_EQ(back, "newer");
  ASSERT_EQ(::symlink((outside + "/victim").c_str(), (folder + "/link.txt").c_str()), 0);
  ASSERT_TRUE(SaveSevenPlusFile(folder, "link.txt", "x", path, error)) << error;
  EXPECT_EQ(path, folder + "/link_1.txt");
  EXPECT_FALSE(std::filesystem::exists(outside + "/victim"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link.txt"));
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  std::filesystem::create_directory(folder + "/sub");
  ASSERT_TRUE(SaveSevenPlusFile(folder, "sub", "x", path, error));
  EXPECT_EQ(path, folder + "/sub_1");
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/sub"));
  // No temporary file stays behind.
  for (const auto& e : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  // Part files are named and reduced the same way.
  const std::vector<std::string> written =
      SaveSevenPlusPartFiles(folder, {{"report.p01", "1"}, {"../bad.p02", "2"}, {"..", "3"}}, error);
  EXPECT_EQ(written, (std::vector<std::string>{"report.p01", "bad.p02"}));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(SaveSevenPlusPartFiles(folder, {{"report.p01", "again"}}, error),
            std::vector<std::string>{"report_1.p01"});
}

TEST(SevenPlusReceiver, TextBeforeAnEventIsHandedOnFirst) {
  TRecorder r;
  r.Rx.OnEarlyPassThrough = [&](int32_t, const std::string& t) { r.Events.push_back("text " + t); };
  const std::string part = Encode("abc", "t.txt")[0].Data;
  std::string rest;
  r.Rx.ProcessText(1, "vorher\r\n" + part + "nachher\r\n", rest);
  EXPECT_EQ(rest, "nachher\r\n");
  ASSERT_GE(r.Events.size(), 2u);
  EXPECT_EQ(r.Events[0], "text vorher\r\n");
  EXPECT_EQ(r.Events[1].substr(0, 4), "log ");
  EXPECT_EQ(r.Events.back(), "file t.txt");
}

// A station that goes (or a program that ends) in the middle of a file
// leaves the parts that came complete, to be decoded once the rest is in.
TEST(SevenPlusReceiver, DisconnectAndExitLeaveTheCompleteParts) {
  const std::string p1 = Fixture("report.p01"), p2 = Fixture("report.p02"), p3 = Fixture("report.p03");
  TRecorder r;
  r.Feed(p1 + p2 + p3.substr(0, 3000));
  ASSERT_TRUE(r.Rx.IsReceiving(1));
  r.Rx.EndChannel(1, "Verbindung getrennt");
  EXPECT_TRUE(Contains(r.Log, "E:[7plus] Kanal 1: Teil 3/3 verworfen (Verbindung getrennt)"));
  EXPECT_TRUE(Contains(r.Log, "E:[7plus] Kanal 1: unvollst\xC3\xA4ndiger Transfer REPORT.TXT (2 von 3 Teilen) "
                              "abgebrochen (Verbindung getrennt)"));
  ASSERT_EQ(r.PartFiles.size(), 1u);
  const TSevenPlusPartArray& files = r.PartFiles[0];
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].FileName, "report.p01");
  EXPECT_EQ(files[1].FileName, "report.p02");
  EXPECT_TRUE(files[0].Data == p1 && files[1].Data == p2);  // as the classic program wrote them
  EXPECT_TRUE(SevenPlusDecode({{"1", files[0].Data}, {"2", files[1].Data}, {"3", p3}}).Data ==
              Fixture("report.txt"));
  // The channel starts afresh: the next station's text is its own.
  EXPECT_FALSE(r.Rx.IsReceiving(1));
  EXPECT_TRUE(r.Rx.Channel(1).Transfers.empty());
  const std::string code = SplitLines(p3)[20] + "\r\n";
  EXPECT_EQ(r.Feed(code + "neue Station\r\n"), code + "neue Station\r\n");

  // At exit every channel does the same; a channel with nothing complete
  // leaves nothing, and one without a transfer says nothing.
  TRecorder x;
  const TSevenPlusPartArray other = Encode(RandomBytes(20000, 41), "other.bin");
  x.Feed(p1, 256, 1);
  x.Feed(other[0].Data + other[1].Data, 256, 3);
  x.Feed(other[0].Data.substr(0, 500), 256, 2);
  x.Rx.EndAll("Programmende");
  ASSERT_EQ(x.PartFiles.size(), 2u);
  EXPECT_EQ(x.PartFiles[0].size(), 1u);
  EXPECT_EQ(x.PartFiles[0][0].FileName, "report.p01");
  ASSERT_EQ(x.PartFiles[1].size(), 2u);
  EXPECT_EQ(x.PartFiles[1][1].FileName, "other.p02");
  EXPECT_TRUE(Contains(x.Log, "E:[7plus] Kanal 2: Teil 1/3 verworfen (Programmende)"));
  EXPECT_TRUE(Contains(x.Log, "E:[7plus] Kanal 3: unvollst\xC3\xA4ndiger Transfer OTHER.BIN (2 von 3 Teilen) "
                              "abgebrochen (Programmende)"));
  for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(x.Rx.HeldBytes(c), 0u);
}

// Inside a part only code lines are taken: what else the station sends is
// shown as its text, and the part and its file come through whole.
TEST(SevenPlusReceiver, OnlyCodeLinesJoinAPart) {
  const std::string p1 = Fixture("report.p01"), p2 = Fixture("report.p02"), p3 = Fixture("report.p03");
  const TBytesArray lines = SplitLines(p2);
  std::string code69 = lines[10];
  code69[30] = ' ';  // a blank is no code character
  const std::vector<std::string> foreign = {
      "Moment, Teil 2 kommt gleich",
      std::string(1200, 'x'),              // long, and of code characters
      code69,
      lines[10].substr(0, 68),             // one byte short
      lines[10] + "z",                     // one byte long
      std::string(69, '*'),                // "*" is no code character either
  };
  std::string mixed, shown;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    mixed += lines[i] + "\r\n";
    if (i >= 5 && i - 5 < foreign.size()) {
      mixed += foreign[i - 5] + "\r\n";
      shown += foreign[i - 5] + "\r\n";
    }
  }
  TRecorder r;
  EXPECT_EQ(r.Feed(p1 + mixed + p3), shown);
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(r.Files[0].Missing + r.Files[0].Corrupted, 0);
  EXPECT_TRUE(r.Files[0].Data == Fixture("report.txt"));
  // Said once per part.
  EXPECT_EQ(std::count(r.Log.begin(), r.Log.end(),
                       "[7plus] Kanal 1: Teil 2/3: Zeile ohne 7plus-Code nicht \xC3\xBC" "bernommen"),
            1);
}

namespace {

// The text of a part as a hostile station sends it: a header announcing
// the most lines a part may have, then as many copies of one code line as
// the receiver takes, then the footer.
std::string HostilePart(int32_t number, int32_t parts, const std::string& name, const std::string& codeLine) {
  char line[SevenPlusLineLength];
  std::string text;
  const std::string shortName = MakeShortFileName(name);
  BuildHeaderLine(line, number, parts, shortName, 8000000, 0xFFFF, 0x200, false);
  text.append(line, SevenPlusLineLength).append("\r\n");
  for (int32_t i = 0; i < SevenPlusMaxPartLines + SevenPlusPartLineMargin; ++i) text += codeLine + "\r\n";
  BuildFooterLine(line, shortName, number, parts, 0x58B16DAF);
  text.append(line, SevenPlusLineLength).append("\r\n");
  return text;
}

}  // namespace

// Every byte a channel holds counts: the fullest transfers a station can
// make, one after the other, never take a channel past its budget, and
// what has to go leaves part files instead of vanishing.
TEST(SevenPlusReceiver, AChannelHoldsNoMoreThanItsBudget) {
  const std::string code = SplitLines(Fixture("report.p02"))[5];
  TRecorder r;
  std::size_t most = 0;
  for (const std::string name : {"flood1.bin", "flood2.bin"}) {
    for (int32_t k = 1; k < SevenPlusMaxParts; ++k) {  // the last part never comes
      r.Feed(HostilePart(k, SevenPlusMaxParts, name, code), 4096);
      most = std::max(most, r.Rx.HeldBytes(1));
    }
  }
  EXPECT_LE(most, SevenPlusHeldBytesPerChannel);
  // The first flood made way for the second and left its parts behind.
  ASSERT_EQ(r.PartFiles.size(), 1u);
  EXPECT_GE(r.PartFiles[0].size(), 100u);
  EXPECT_EQ(r.PartFiles[0][0].FileName, "flood1.p01");
  EXPECT_TRUE(std::any_of(r.Log.begin(), r.Log.end(), [](const std::string& l) {
    return l.find("FLOOD1.BIN") != std::string::npos && l.find("Speichergrenze von 12 MiB je Kanal") != std::string::npos;
  }));

  // Junk lines of a kilobyte and more take nothing at all.
  TRecorder j;
  const std::string junk(1200, 'J');
  char line[SevenPlusLineLength];
  BuildHeaderLine(line, 1, 2, MakeShortFileName("junk.bin"), 8000000, 0xFFFF, 0x200, false);
  std::string text(line, SevenPlusLineLength);
  text += "\r\n";
  for (int i = 0; i < 2000; ++i) text += junk + "\r\n";
  j.Feed(text, 4096);
  EXPECT_TRUE(j.Rx.IsReceiving(1));
  EXPECT_LT(j.Rx.HeldBytes(1), 64u << 10);
}

// When one file alone would pass the budget, the part that does not fit is
// refused: the station is told, the operator too, and the parts already in
// stay until they leave as part files.
TEST(SevenPlusReceiver, APartBeyondTheBudgetIsRefused) {
  const TSevenPlusPartArray parts = Encode(RandomBytes(40000, 43), "big.bin");  // 5 parts of ~9.7 KB
  TSevenPlusReceiver rx(2, 24u << 10);
  std::vector<std::string> told, log;
  TSevenPlusPartArray kept;
  rx.OnStationNotice = [&](int32_t c, const std::string& t) { told.push_back(std::to_string(c) + t); };
  rx.OnLog = [&](int32_t, const std::string& m, bool e) { log.push_back((e ? "E:" : "") + m); };
  rx.OnPartFiles = [&](int32_t, const TSevenPlusPartArray& p) { kept = p; };
  std::string rest, shown;
  std::size_t most = 0;
  for (const auto& p : parts) {
    for (std::size_t at = 0; at < p.Data.size(); at += 256) {
      rx.ProcessText(1, std::string_view(p.Data).substr(at, 256), rest);
      shown += rest;
      most = std::max(most, rx.HeldBytes(1));
    }
  }
  EXPECT_LE(most, 24u << 10);
  // Each part that comes and does not fit is refused on its own.
  EXPECT_EQ(told, (std::vector<std::string>{
                      "1*** 7plus: Speichergrenze erreicht, Teil 3/5 von BIG.BIN nicht angenommen. ***\r",
                      "1*** 7plus: Speichergrenze erreicht, Teil 4/5 von BIG.BIN nicht angenommen. ***\r",
                      "1*** 7plus: Speichergrenze erreicht, Teil 5/5 von BIG.BIN nicht angenommen. ***\r"}));
  EXPECT_TRUE(Contains(log, "E:[7plus] Kanal 1: Teil 3/5 verworfen (Speichergrenze von 24 KiB je Kanal erreicht)"));
  EXPECT_FALSE(shown.empty());  // the rest of the refused part is the station's text again
  ASSERT_EQ(rx.Channel(1).Transfers.size(), 1u);
  EXPECT_EQ(rx.Channel(1).Transfers[0].PartsReceived, 2);
  rx.EndChannel(1, "Verbindung getrennt");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].FileName, "big.p02");
  EXPECT_TRUE(SplitLines(kept[0].Data) == SplitLines(parts[0].Data));
  EXPECT_TRUE(SplitLines(kept[1].Data) == SplitLines(parts[1].Data));
}
