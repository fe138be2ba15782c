/*
 * Tests the BBS message store through a fixture that supplies Bbs, a store folder Dir and helpers
 * to read, write, check and list files in it. Each message is one numbered .txt file, zero-padded
 * to six digits, holding Key=Value header lines, a '---' line and the body. counter.txt mirrors
 * the last number given out, and .usr files keep a login record per call. The tests post messages
 * or write files by hand, reopen the store where start-up scanning matters, and compare exact file
 * contents that carry the fixture clock's formatted time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <cstdio>

#include "tests/remote/BBSFixture.h"

namespace {

// Joins the gtest base and the fixture, so each TEST_F runs on its own fixture instance with its
// own Bbs and folder.
class BBSStore : public ::testing::Test, public TBBSFixture {};

TEST_F(BBSStore, PrivateMessageFileLayout) {
  // The body's CR LF comes back as LF lines, each ended by a newline. The header order is Von, An,
  // Betreff, Datum, Gelesen, and in an empty store the first message gets number 1.
  Bbs->PostPrivate("DL1AAA", "DL2BBB", "Hallo", "Zeile 1\r\nZeile 2");
  EXPECT_EQ(Read("000001.txt"),
            "Von=DL1AAA\nAn=DL2BBB\nBetreff=Hallo\nDatum=17.05.2024 13:45:30\nGelesen=False\n"
            "---\nZeile 1\nZeile 2\n");
  // The counter holds the last number given out, not the next one.
  EXPECT_EQ(Read("counter.txt"), "1\n");
  // A bulletin is addressed to '*' and its board is written uppercased as Kategorie. An empty body
  // leaves nothing after the separator line.
  Bbs->PostBulletin("DL1AAA", "info", "Treffen", "");
  EXPECT_EQ(Read("000002.txt"),
            "Von=DL1AAA\nAn=*\nKategorie=INFO\nBetreff=Treffen\nDatum=17.05.2024 13:45:30\n"
            "Gelesen=False\n---\n");
}

TEST_F(BBSStore, BodyAndValuesSurviveRoundTrips) {
  // The body holds lines that look like separators, a header line and a blank line, so the round
  // trip shows that only the first '---' line splits header from body.
  const std::string body = "erste\n---\n  ---  \nB:kein Kopf\nKategorie=X\n\nletzte\n";
  Bbs->PostPrivate("DL1AAA", "DL2BBB", "a=b=c", body);
  TBBSMessage msg;
  ASSERT_TRUE(Bbs->LoadMessage(1, msg));
  // No ID line is written to the file; on load ID is filled in from the file number.
  EXPECT_EQ(msg.Value("ID"), "1");
  // Only the first '=' splits key from value, so 'a=b=c' survives intact.
  EXPECT_EQ(msg.Value("Betreff"), "a=b=c");
  // A key the header lacks reads as an empty string, even when a body line looks like it.
  EXPECT_EQ(msg.Value("Kategorie"), "");
  EXPECT_EQ(GetBodyText(msg), body);
  // Marking read rewrites the file; only the first "---" separates.
  Bbs->MarkRead(1);
  EXPECT_TRUE(Bbs->IsRead(1));
  ASSERT_TRUE(Bbs->LoadMessage(1, msg));
  EXPECT_EQ(GetBodyText(msg), body);
  // SetReadFlag can clear the flag that MarkRead set.
  Bbs->SetReadFlag(1, false);
  EXPECT_FALSE(Bbs->IsRead(1));
}

TEST_F(BBSStore, EmptyFieldsWriteNoLine) {
  // Empty Von and Betreff produce no header line at all, rather than a bare 'Key=' line.
  Bbs->PostPrivate("", "DL2BBB", "", "x");
  EXPECT_EQ(Read("000001.txt"), "An=DL2BBB\nDatum=17.05.2024 13:45:30\nGelesen=False\n---\nx\n");
  Bbs->PostBulletin("DL1AAA", "", "S", "y");
  TBBSMessage msg;
  ASSERT_TRUE(Bbs->LoadMessage(2, msg));
  EXPECT_EQ(msg.Value("Kategorie"), "");
  // With no category given, the board list holds only ALL.
  EXPECT_EQ(Bbs->GetBoards(), std::vector<std::string>{"ALL"});
}

TEST_F(BBSStore, LoadTrimsHeaderAndIgnoresForeignNumberKeys) {
  // The header mixes padded keys, ID lines in two other spellings, lines with no usable key, and
  // two Betreff lines that differ only in case, and it ends with a padded separator.
  Write("000007.txt",
        "  Von  =  DL1AAA  \nid=99\nId=98\nB:Betreff=geplant\nohne Gleich\n=leer\n"
        "Betreff=alt\nbetreff=neu\nExtra=bleibt\n --- \nText\n");
  TBBSMessage msg;
  ASSERT_TRUE(Bbs->LoadMessage(7, msg));
  // The number comes from the file name 7; the id=99 and Id=98 lines do not change it.
  EXPECT_EQ(msg.Value("ID"), "7");
  EXPECT_EQ(msg.Value("Von"), "DL1AAA");
  // Keys match without regard to case and the later line wins, so Betreff reads 'neu'.
  EXPECT_EQ(msg.Value("Betreff"), "neu");
  EXPECT_EQ(GetBodyText(msg), "Text\n");
  Bbs->SaveMessage(msg);
  // Saving writes the surviving key in its own spelling 'betreff', drops the ID lines, the keyless
  // lines and the earlier duplicate, writes keys and separator without padding, and adds no Datum
  // or Gelesen.
  EXPECT_EQ(Read("000007.txt"), "Von=DL1AAA\nbetreff=neu\nExtra=bleibt\n---\nText\n");
  // Nothing is written under the numbers the ID lines named.
  EXPECT_FALSE(Exists("000099.txt"));
  EXPECT_FALSE(Exists("000098.txt"));
}

TEST_F(BBSStore, FileWithoutSeparatorHasEmptyBody) {
  Write("000003.txt", "Von=X\nB:y\n");
  TBBSMessage msg;
  ASSERT_TRUE(Bbs->LoadMessage(3, msg));
  EXPECT_EQ(GetBodyText(msg), "");
  // A failed load returns false and leaves msg with no lines, although it still held message 3.
  EXPECT_FALSE(Bbs->LoadMessage(4, msg));
  EXPECT_TRUE(msg.Lines.empty());
}

TEST_F(BBSStore, HeaderValuesCannotPlantLines) {
  // Each line break inside a value becomes a space: a lone LF gives one space and a CR LF pair
  // gives two, as the expected An and Betreff values show. Only the store's own Gelesen=False line
  // and separator follow.
  Bbs->PostPrivate("DL1AAA", "DL2BBB\nAn=DL9ZZZ", "Betreff\r\n---\r\nGelesen=True", "x");
  EXPECT_EQ(Read("000001.txt"),
            "Von=DL1AAA\nAn=DL2BBB An=DL9ZZZ\nBetreff=Betreff  ---  Gelesen=True\n"
            "Datum=17.05.2024 13:45:30\nGelesen=False\n---\nx\n");
}

TEST_F(BBSStore, SaveWithoutNumberWritesNothing) {
  // SaveMessage writes nothing unless ID is a positive number; an absent ID, '0' and 'abc' are all
  // tried.
  TBBSMessage msg;
  msg.SetValue("Von", "X");
  Bbs->SaveMessage(msg);
  msg.SetValue("ID", "0");
  Bbs->SaveMessage(msg);
  msg.SetValue("ID", "abc");
  Bbs->SaveMessage(msg);
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_F(BBSStore, NumberingStartsAboveCounterAndFiles) {
  // Each case gives the counter file content (or none), the message files present at start, and
  // the number the next message must get.
  const struct {
    const char* Counter;  // nullptr: no counter file
    std::vector<std::string> Files;
    int32_t Expected;
  } cases[] = {
      {nullptr, {}, 1},
      {"5\n", {}, 6},
      {"garbled\n", {}, 1},
      {nullptr, {"000004.txt", "000009.txt"}, 10},   // counter lost
      {"abc", {"000012.txt"}, 13},                  // counter garbled
      {"3\n", {"000008.txt"}, 9},                   // counter behind the files
      {"20\n", {"000008.txt"}, 21},
      {"-4\n", {"42.txt"}, 43},                     // unpadded names count too
      {"2\n", {"notes.txt"}, 3},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty folder and reopens the store, because the numbering is worked
    // out when the store opens.
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
    if (c.Counter) Write("counter.txt", c.Counter);
    for (const auto& f : c.Files) Write(f, "Von=X\n---\n");
    Reopen();
    // The expected number is one more than the larger of the counter and the highest numbered
    // file, and a garbled or negative counter counts as none. Counter -4 with 42.txt gives 43;
    // notes.txt carries no number, so counter 2 gives 3.
    EXPECT_EQ(Bbs->NextMessageID(), c.Expected) << (c.Counter ? c.Counter : "none");
    // Asking for the number writes it back to the counter at once.
    EXPECT_EQ(Read("counter.txt"), std::to_string(c.Expected) + "\n");
  }
}

TEST_F(BBSStore, NumberingSkipsTakenNumbersAndNeverOverwrites) {
  Write("counter.txt", "1\n");
  Reopen();
  // The counter says 1, yet 2 and 3 exist (one as a folder).
  Write("000002.txt", "Von=ALT\n---\nalter Text\n");
  // These entries appear after Reopen, so the store has to check for taken numbers when it writes,
  // not only at start.
  std::filesystem::create_directory(Path("000003.txt"));
  Bbs->PostPrivate("DL1AAA", "DL2BBB", "neu", "neuer Text");
  // 2 is a message and 3 a folder, so both are skipped, the post lands on 4, and 000002.txt keeps
  // its old text.
  EXPECT_EQ(Bbs->GetLastID(), 4);
  EXPECT_EQ(Read("000002.txt"), "Von=ALT\n---\nalter Text\n");
  EXPECT_TRUE(Exists("000004.txt"));
}

TEST_F(BBSStore, LongNumbersAndReset) {
  Write("counter.txt", "1234566\n");
  Reopen();
  Bbs->PostPrivate("A", "B", "s", "b");
  // Numbers longer than six digits are written in full, so 1234567 gets a seven-character name.
  EXPECT_TRUE(Exists("1234567.txt"));
  Bbs->UpdateUserLogin("DL1AAA", EncodeBBSDateTime(2024, 1, 1, 0, 0, 0));
  Write("keep.dat", "x");
  std::filesystem::create_directory(Path("sub.txt"));
  // What the confirmation names is what goes.
  EXPECT_EQ(Bbs->CountStoreFiles().Messages, 1);
  // The count covers only numbered message files and .usr files, not keep.dat or the folder named
  // sub.txt.
  EXPECT_EQ(Bbs->CountStoreFiles().UserFiles, 1);
  Bbs->ResetStore();
  // Reset removes just what was counted: counter.txt stays, rewritten to 0, beside the unrelated
  // file and folder.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"counter.txt", "keep.dat", "sub.txt"}));
  EXPECT_EQ(Read("counter.txt"), "0\n");
  EXPECT_EQ(Bbs->CountStoreFiles().Messages, 0);
  EXPECT_EQ(Bbs->CountStoreFiles().UserFiles, 0);
  // With the .usr file gone, the last login falls back to 30 days before now.
  EXPECT_EQ(Bbs->GetLastLogin("DL1AAA"), BBSNow(*Clock) - 30.0);
  std::filesystem::remove(Path("sub.txt"));
  Bbs->PostPrivate("A", "B", "s", "b");
  // After the reset, numbering restarts at 1.
  EXPECT_TRUE(Exists("000001.txt"));
}

TEST_F(BBSStore, ReplyGoesToSenderWithOriginalSubject) {
  Bbs->PostPrivate("DL1AAA", "DL2BBB", "Frage", "?");
  // A reply goes to the original sender, and its subject is the original one prefixed with 'Re: '.
  EXPECT_TRUE(Bbs->PostReply(1, "DL2BBB", "Antwort"));
  TBBSMessage msg;
  ASSERT_TRUE(Bbs->LoadMessage(2, msg));
  EXPECT_EQ(msg.Value("An"), "DL1AAA");
  EXPECT_EQ(msg.Value("Betreff"), "Re: Frage");
  // A reply to a message that does not exist fails and stores nothing.
  EXPECT_FALSE(Bbs->PostReply(9, "DL2BBB", "Antwort"));
  EXPECT_FALSE(Exists("000003.txt"));
  // Without a session the error text reaches nobody.
  EXPECT_TRUE(Channel.Pieces.empty());
}

TEST_F(BBSStore, UserFileRoundTrip) {
  // The file name uppercases the call, keeps its SSID and ends in .usr.
  EXPECT_EQ(Bbs->UserFileName("dl1aaa-7"), Path("DL1AAA-7.usr"));
  // A call with no file reads as 30 days before now.
  EXPECT_EQ(Bbs->GetLastLogin("DL1AAA"), BBSNow(*Clock) - 30.0);
  const TDateTime when = EncodeBBSDateTime(2024, 5, 1, 9, 8, 7);
  Bbs->UpdateUserLogin("dl1aaa", when);
  // Both spellings of the call share one file. Two updates give LoginCount 2, and LastLogin is the
  // later time, one day after when.
  Bbs->UpdateUserLogin("DL1AAA", when + 1.0);
  EXPECT_EQ(Read("DL1AAA.usr"), "[User]\nCall=DL1AAA\nLastLogin=02.05.2024 09:08:07\nLoginCount=2\n");
  EXPECT_EQ(Bbs->GetLastLogin("dl1aaa"), when + 1.0);
  // A LastLogin value that cannot be parsed falls back to the same default.
  Write("DL1AAA.usr", "[User]\nLastLogin=Dienstag\n");
  EXPECT_EQ(Bbs->GetLastLogin("DL1AAA"), BBSNow(*Clock) - 30.0);
}

TEST_F(BBSStore, HostileCallsNameNoFile) {
  std::filesystem::create_directories(Temp.Path() + "/BBS/sub");
  // Path parts, an empty call, a three-digit SSID, a dot, a subfolder and a line break: none of
  // them may name a user file.
  for (const char* call : {"../../evil", "..", "a/b", "", "DL1ABC-150", "x.y", "sub/X", "A\nB"}) {
    EXPECT_EQ(Bbs->UserFileName(call), "") << call;
    EXPECT_EQ(Bbs->GetLastLogin(call), BBSNow(*Clock) - 30.0) << call;
    Bbs->UpdateUserLogin(call, 1.0);
  }
  // Only the folder the test made is left in the store, and it is still empty.
  EXPECT_EQ(Entries(), std::vector<std::string>{"sub"});
  EXPECT_TRUE(std::filesystem::is_empty(Temp.Path() + "/BBS/sub"));
  int outside = 0;
  // Counts entries next to the store folder in the temporary root, where a name that escaped the
  // folder would land.
  for (const auto& e : std::filesystem::directory_iterator(Temp.Path())) outside += e.path() != Dir;
  EXPECT_EQ(outside, 0);
}

// The counter only mirrors the numbers: one that cannot be written costs
// no message (the number is free all the same), and the operator is told
// once. A file that holds data of its own raises.
TEST_F(BBSStore, ACounterThatCannotBeWrittenCostsNoMessage) {
  // A folder where a file belongs cannot be replaced, even by root.
  std::filesystem::create_directory(Path("counter.txt"));
  std::vector<std::string> status;
  // OnStatus collects what the store reports to the operator.
  Bbs->OnStatus = [&](const std::string& m) { status.push_back(m); };
  Bbs->PostPrivate("A", "B", "s", "b");
  Bbs->PostPrivate("A", "B", "t", "c");
  // Both posts are stored, under 1 and 2, although the counter could never be written.
  EXPECT_EQ(Bbs->GetLastID(), 2);
  EXPECT_TRUE(Read("000001.txt").starts_with("Von=A\nAn=B\nBetreff=s\n"));
  EXPECT_TRUE(Read("000002.txt").starts_with("Von=A\nAn=B\nBetreff=t\n"));
  // Only the first failure is reported; the second post stays silent.
  ASSERT_EQ(status.size(), 1u);
  EXPECT_TRUE(status[0].starts_with("*** BBS: counter.txt: Datei kann nicht geschrieben werden")) << status[0];
  EXPECT_TRUE(status[0].ends_with(" - die Nachricht wird trotzdem als 1 gespeichert ***")) << status[0];
  EXPECT_TRUE(std::filesystem::is_directory(Path("counter.txt")));
  // The next start numbers from the files.
  Reopen();
  // With counter.txt unreadable, the start numbers from the highest file: 2 gives 3.
  EXPECT_EQ(Bbs->NextMessageID(), 3);

  std::filesystem::create_directory(Path("DL1AAA.usr"));
  // A .usr path taken by a folder is not tolerated the way the counter is; the update throws.
  EXPECT_THROW(Bbs->UpdateUserLogin("DL1AAA", 1.0), EBBSError);
}

// A full disk fails the counter and then the message: nothing may claim
// that the message was stored. Told when it is true, with its number.
TEST_F(BBSStore, ACounterProblemIsToldOnlyOnceTheMessageIsStored) {
  std::vector<std::string> status;
  Bbs->OnStatus = [&](const std::string& m) { status.push_back(m); };
  // A file where the folder was: every write in it fails, as on a full disk.
  std::filesystem::remove_all(Dir);
  { std::FILE* f = std::fopen(Dir.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  // Writing the message itself fails, so the post throws, and no status message claims a stored
  // number.
  EXPECT_THROW(Bbs->PostPrivate("A", "B", "s", "b"), EBBSError);
  EXPECT_TRUE(status.empty()) << status.front();

  std::filesystem::remove(Dir);
  // create_directories makes the store folder again with counter.txt inside it as a folder, so now
  // only the counter write fails.
  std::filesystem::create_directories(Path("counter.txt"));
  Bbs->PostPrivate("A", "B", "t", "c");
  ASSERT_EQ(status.size(), 1u);
  // The number is read back rather than assumed, so the check holds whether or not the failed post
  // used a number up. The name is zero-padded to six digits.
  const std::string stored = std::to_string(Bbs->GetLastID());
  EXPECT_TRUE(Exists(std::string(6 - stored.size(), '0') + stored + ".txt"));
  EXPECT_TRUE(status[0].ends_with(" - die Nachricht wird trotzdem als " + stored + " gespeichert ***")) << status[0];
}

// What the folder holds that cannot be read is named for the operator at
// start: otherwise its message would be missing from every listing without
// a word. A folder full of such entries names a few and counts the rest.
TEST_F(BBSStore, WhatCannotBeReadIsNamedAtStart) {
  namespace fs = std::filesystem;
  const std::string dir = Dir + "/";
  const std::string listed = ", die Nachricht fehlt in den Listen";
  const std::string numbered = ", neue Nachrichten erhalten die n\xC3\xA4" "chste freie Nummer";
  // Each case builds one kind of entry in an empty folder, reopens the store and expects exactly
  // these start problems. A message entry ends with the 'missing from the listings' text; the
  // counter ends with the 'next free number' text.
  const struct {
    const char* Name;
    std::function<void(const std::string& path)> Make;
    std::vector<std::string> Expected;
  } cases[] = {
      {"all well", [](const std::string& p) { WriteFileAtomic(p + "000001.txt", "Von=A\n---\n", 0644);
                                              WriteFileAtomic(p + "counter.txt", "1\n", 0644); }, {}},
      {"folder as message", [](const std::string& p) { fs::create_directory(p + "000001.txt"); },
       {dir + "000001.txt kann nicht gelesen werden (ein Ordner)" + listed}},
      {"folder as counter", [](const std::string& p) { fs::create_directory(p + "counter.txt"); },
       {dir + "counter.txt kann nicht gelesen werden (ein Ordner)" + numbered}},
      {"link to nothing", [](const std::string& p) { fs::create_symlink(p + "weg.txt", p + "000002.txt"); },
       {dir + "000002.txt kann nicht gelesen werden (eine Verkn\xC3\xBCpfung ins Leere)" + listed}},
      {"links that lead round", [](const std::string& p) { fs::create_symlink(p + "000004.txt", p + "000003.txt");
                                                          // Two links point at each other. Both are named,
                                                          // each with the system's reason for a link loop.
                                                          fs::create_symlink(p + "000003.txt", p + "000004.txt"); },
       {dir + "000003.txt kann nicht gelesen werden (Zu viele Ebenen symbolischer Links)" + listed,
        dir + "000004.txt kann nicht gelesen werden (Zu viele Ebenen symbolischer Links)" + listed}},
      {"counter without a number", [](const std::string& p) { WriteFileAtomic(p + "counter.txt", "\x01\x02", 0644); },
       {dir + "counter.txt enth\xC3\xA4lt keine Zahl" + numbered}},
      {"empty counter", [](const std::string& p) { WriteFileAtomic(p + "counter.txt", "", 0644); },
       {dir + "counter.txt enth\xC3\xA4lt keine Zahl" + numbered}},
      {"other entries", [](const std::string& p) { fs::create_directory(p + "notes.dat");
                                                  // A folder with a foreign name or a .usr name is no
                                                  // start problem.
                                                  fs::create_directory(p + "DL1AAA.usr"); }, {}},
  };
  for (const auto& c : cases) {
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    c.Make(dir);
    Reopen();
    EXPECT_EQ(Bbs->GetStartProblems(), c.Expected) << c.Name;
  }

  fs::remove_all(Dir);
  fs::create_directories(Dir);
  fs::create_directory(Path("counter.txt"));
  // Thirteen folders, named 000011.txt to 000023.txt, none of them readable as a message.
  for (int i = 1; i <= 13; ++i) fs::create_directory(Path("0000" + std::to_string(10 + i) + ".txt"));
  Reopen();
  const auto& problems = Bbs->GetStartProblems();
  // Named messages come first, then the counter, then one summary line. Message entries are listed
  // by number from 000011, and entry kMaxReportedEntries - 1 is 000020, so ten are named and the
  // other 13 - 10 = 3 are summed up.
  ASSERT_EQ(problems.size(), TBBSManager::kMaxReportedEntries + 2);
  EXPECT_EQ(problems.front(), dir + "000011.txt kann nicht gelesen werden (ein Ordner)" + listed);
  EXPECT_EQ(problems[TBBSManager::kMaxReportedEntries - 1],
            dir + "000020.txt kann nicht gelesen werden (ein Ordner)" + listed);
  // The counter is always named: it decides the numbering.
  EXPECT_EQ(problems[TBBSManager::kMaxReportedEntries], dir + "counter.txt kann nicht gelesen werden (ein Ordner)" + numbered);
  EXPECT_EQ(problems.back(), "3 weitere Eintr\xC3\xA4ge in " + dir + " k\xC3\xB6nnen nicht gelesen werden");
}

TEST_F(BBSStore, MissingMessagesAreIgnored) {
  // Deleting a message that is missing, or marking it read, does nothing and creates no file.
  Bbs->DeleteMessage(5);
  Bbs->MarkRead(5);
  EXPECT_FALSE(Bbs->IsRead(5));
  EXPECT_EQ(Entries(), std::vector<std::string>{});
  Bbs->PostPrivate("A", "B", "s", "b");
  Bbs->DeleteMessage(1);
  EXPECT_FALSE(Exists("000001.txt"));
}

}  // namespace
