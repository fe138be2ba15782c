#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/connect/MHeardList.h"
#include "terminal/core/session/MonitorLines.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/TempDir.h"
#include "tests/terminal/window/RecordingView.h"
#include "tests/tools/DecimalCommaLocale.h"

#include "common/AtomicFile.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

TLocalTime At(int hour, int minute, int second = 0, int ms = 0) { return {2024, 5, 17, hour, minute, second, ms, 5}; }

class MHeardListTest : public testing::Test {
protected:
  void SetUp() override {
    AppConfig = DefaultAppConfig();
    AppConfig.TNC.MyCall = "DL9TST";
    Clock.SetLocal(At(14, 0));
  }
  // Time passes as on a machine whose clock is not changed: the monotonic
  // reading and the wall clock move on together.
  void Walk(const TLocalTime& t) {
    const double ms = (DateTimeOf(t) - DateTimeOf(Clock.LocalNow())) * 86400000.0;
    if (ms > 0) Clock.Advance(static_cast<uint64_t>(std::llround(ms)));
    Clock.SetLocal(t);
  }
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const auto& e : List.Entries()) out.push_back(e.Call);
    return out;
  }
  TFakeClock Clock;
  TMHeardList List{Clock};
  TTempDir Dir;
};

TEST_F(MHeardListTest, SameCallUpdatesOtherSsidOrCaseIsAnotherEntryOwnCallIsSkipped) {
  List.RecordHeard("DL1ABC");
  Clock.SetLocal(At(14, 5));
  List.RecordHeard("DL1ABC");
  List.RecordHeard("DL1ABC-1");
  List.RecordHeard("dl1abc");
  List.RecordHeard("dl9tst");  // our own transmit echo (AGWPE)
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DL1ABC", "DL1ABC-1", "dl1abc"}));
  EXPECT_EQ(MHeardLine(List.Entries()[0]), "DL1ABC  (14:05)");
}

TEST_F(MHeardListTest, TheHundredAndFirstCallSortsAndDropsTheOldest) {
  for (int i = 0; i < 101; ++i) {
    Walk(At(14, i / 60, i % 60));
    List.RecordHeard("C" + std::to_string(i));
  }
  ASSERT_EQ(List.Entries().size(), 100u);
  EXPECT_EQ(List.Entries().front().Call, "C100");
  EXPECT_EQ(List.Entries().back().Call, "C1");  // C0 went
}

TEST_F(MHeardListTest, ExpiryKeepsFiftyNineMinutesAndDropsSixty) {
  Clock.SetLocal(At(13, 0));
  List.RecordHeard("OLD");
  Walk(At(13, 1));
  List.RecordHeard("YOUNG");
  Walk(At(14, 0));
  List.MHeardTimerTick();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"YOUNG"}));
}

// The wall clock jumps at a DST change (or when set by hand); an entry's
// age is the time that really passed.
TEST_F(MHeardListTest, EntriesAgeByRealTimeWhenTheWallClockJumps) {
  const struct {
    const char* Name;
    TLocalTime HeardAt;
    uint64_t PassedMs;
    TLocalTime ClockThen;  // what the wall clock says after PassedMs
    bool Kept;
  } cases[] = {
      {"spring: 90 s across the jump forward", At(1, 59), 90000, At(3, 0, 30), true},
      {"autumn: 90 min across the jump back", At(2, 30), 5400000, At(3, 0), false},
      {"clock set a day ahead, a minute passed", At(14, 0), 60000, {2024, 5, 18, 14, 1, 0, 0, 6}, true},
      {"clock set back, 61 minutes passed", At(14, 0), 3660000, At(13, 1), false},
  };
  for (const auto& c : cases) {
    TMHeardList list(Clock);
    Clock.SetLocal(c.HeardAt);
    list.RecordHeard("DL1ABC");
    Clock.Advance(c.PassedMs);
    Clock.SetLocal(c.ClockThen);
    list.MHeardTimerTick();
    EXPECT_EQ(list.Entries().size(), c.Kept ? 1u : 0u) << c.Name;
    // The line still shows the wall time it was heard at.
    if (c.Kept) {
      EXPECT_EQ(list.Entries()[0].LastHeard, DateTimeOf(c.HeardAt)) << c.Name;
    }
  }
  // Newest first is the one heard last, though the clock went back between.
  TMHeardList list(Clock);
  Clock.SetLocal(At(2, 50));
  list.RecordHeard("FIRST");
  Clock.Advance(20 * 60000);
  Clock.SetLocal(At(2, 10));
  list.RecordHeard("SECOND");
  list.MHeardTimerTick();
  ASSERT_EQ(list.Entries().size(), 2u);
  EXPECT_EQ(list.Entries()[0].Call, "SECOND");
}

TEST_F(MHeardListTest, TimeOfDayIsRoundedToTheMillisecondBeforeHoursAndMinutes) {
  // 14:05:00 as a day fraction lies a hair below the exact value.
  const double t = DateTimeOf(At(14, 5));
  EXPECT_EQ(FormatHourMinute(t - 1e-10), "14:05");
  EXPECT_EQ(FormatHourMinute(DateTimeOf(At(14, 4, 59, 999))), "14:04");
  EXPECT_EQ(FormatHourMinute(DateTimeOf(At(0, 0))), "00:00");
}

TEST_F(MHeardListTest, FileRoundTripKeepsOrderOtherSectionsAndTheDecimalPoint) {
  TDecimalCommaLocale comma;  // the file is written with "." whatever the locale
  const std::string file = Dir.File("mhlist.ini");
  ASSERT_TRUE(WriteFileAtomic(file, "[Other]\nKeep=1\n", 0644));
  Clock.SetLocal(At(14, 5));
  List.RecordHeard("DL2B");
  Clock.SetLocal(At(14, 6));
  List.RecordHeard("DL1A");
  ASSERT_TRUE(List.SaveMHeardList(file));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(file, text));
  EXPECT_NE(text.find("[Other]\nKeep=1\n"), std::string::npos);
  EXPECT_NE(text.find("[MHList]\nDL2B=" + FormatMHeardValue(DateTimeOf(At(14, 5))) + "\nDL1A="), std::string::npos);
  EXPECT_EQ(text.find(','), std::string::npos);
  EXPECT_EQ(FormatMHeardValue(DateTimeOf(At(13, 0))), "45429.5416666667");

  TMHeardList again(Clock);
  ASSERT_TRUE(again.LoadMHeardList(file));
  ASSERT_EQ(again.Entries().size(), 2u);
  EXPECT_EQ(again.Entries()[0].Call, "DL2B");
  EXPECT_EQ(MHeardLine(again.Entries()[0]), "DL2B  (14:05)");
  EXPECT_EQ(MHeardLine(again.Entries()[1]), "DL1A  (14:06)");
}

TEST_F(MHeardListTest, AListKeptAsALinkIsWrittenThroughIt) {
  std::filesystem::create_directories(Dir.File("elsewhere"));
  const std::string file = Dir.File("mhlist.ini"), kept = Dir.File("elsewhere/mh.ini");
  for (const bool dangling : {true, false}) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (dangling) std::filesystem::remove(kept, ec);
    std::filesystem::create_symlink("elsewhere/mh.ini", file);
    List.RecordHeard(dangling ? "DL2B" : "DL3C");
    ASSERT_TRUE(List.SaveMHeardList(file)) << dangling;
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(file))) << dangling;
    std::string text;
    ASSERT_TRUE(ReadWholeFile(kept, text)) << dangling;
    EXPECT_NE(text.find(dangling ? "DL2B=" : "DL3C="), std::string::npos) << dangling;
  }
}

TEST_F(MHeardListTest, LoadTakesNowForNonNumbersSkipsImplausibleCallsAndKeepsOldEntriesUntilTheTick) {
  const std::string file = Dir.File("mhlist.ini");
  ASSERT_TRUE(WriteFileAtomic(file,
                              "[MHList]\nOLD1=45429.1\nCOMMA=45429,5\nBAD\x01" "CALL=45429.5\nA(B=45429.5\n"
                              "WORD=gestern\nOLD2=45429.2\n",
                              0644));
  Clock.SetLocal(At(15, 30));
  ASSERT_TRUE(List.LoadMHeardList(file));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OLD1", "COMMA", "WORD", "OLD2"}));  // file order, not sorted
  EXPECT_EQ(MHeardLine(List.Entries()[1]), "COMMA  (15:30)");
  EXPECT_EQ(MHeardLine(List.Entries()[2]), "WORD  (15:30)");
  List.MHeardTimerTick();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"COMMA", "WORD"}));

  // A missing file is an empty list; an unreadable one is reported.
  EXPECT_TRUE(List.LoadMHeardList(Dir.File("none.ini")));
  EXPECT_TRUE(List.Entries().empty());
  std::string error;
  EXPECT_FALSE(List.LoadMHeardList(Dir.Path(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(List.SaveMHeardList(Dir.Path(), &error));
}

TEST_F(MHeardListTest, AHandMadeFileOfThousandsLoadsOnlyTheHundredNewest) {
  // 30,000 stations heard in the morning; every 300th line (99 of them,
  // spread through the file) heard in the last hour. A last line repeats
  // DL7 in small letters: to the INI file the same key, so DL7's value,
  // which makes it the hundredth of the newest.
  std::string text = "[MHList]\n";
  std::vector<std::string> newest;
  for (int i = 0; i < 30000; ++i) {
    const std::string call = "DL" + std::to_string(i);
    const bool recent = i % 300 == 7 && i < 29700;
    const double when = recent ? DateTimeOf(At(13, 30)) + static_cast<double>(newest.size()) * 1e-6
                               : DateTimeOf(At(9, i % 60, i % 59));
    text += call + "=" + FormatMHeardValue(when) + "\n";
    if (recent) newest.push_back(call);
  }
  text += "dl7=1.5\n";
  newest.push_back("dl7");
  ASSERT_EQ(newest.size(), TMHeardList::kMaxEntries);
  const std::string file = Dir.File("mhlist.ini");
  ASSERT_TRUE(WriteFileAtomic(file, text, 0644));

  ASSERT_TRUE(List.LoadMHeardList(file));
  EXPECT_EQ(Calls(), newest);  // the newest 100, in file order
  EXPECT_EQ(List.Entries().back().LastHeard, List.Entries().front().LastHeard);

  // The next new station makes 101: sorted and cut back to 100.
  List.RecordHeard("DB0NEU");
  ASSERT_EQ(List.Entries().size(), TMHeardList::kMaxEntries);
  EXPECT_EQ(List.Entries().front().Call, "DB0NEU");
}

TEST_F(MHeardListTest, MonitorLinesFeedTheList) {
  // Through the monitor handler, as the driver delivers frames.
  TVantrelleState state;
  state.ChannelCount = 1;
  CreateChannelRecords(state);
  TRecordingView view(state);
  TChannelOutput output(state, view);
  auto list = std::make_shared<TMHeardList>(Clock);
  TDispatchStages stages;
  stages.MHeard.Set(list);
  TMonitorLines monitor(output, stages);
  monitor.HandleMonitorLine(0, "fm DL1ABC-2 to CQ ctl UI^ pid F0hallo");
  monitor.HandleMonitorLine(0, "1:Fm DL2XYZ To ID <UI pid=F0 Len=3 >");
  monitor.HandleMonitorLine(0, "FM DL3UP to CQ");  // capitals only: not recorded
  ASSERT_EQ(list->Entries().size(), 2u);
  EXPECT_EQ(list->Entries()[0].Call, "DL1ABC-2");
  EXPECT_EQ(list->Entries()[1].Call, "DL2XYZ");
}

}  // namespace
