/*
 * Checks the listings of TBBSManager against one hand-written mailbox folder: the raw
 * pipe-separated rows, the personal, board and sent-by lists, the summaries, the board counts, the
 * fixed-column board rows and the dated new-bulletin list. The expectations pin down which files
 * count as messages, how a number comes from a file name, and which header fields are matched and
 * which are kept as written.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/remote/BBSFixture.h"

namespace {

using Lines = std::vector<std::string>;

// One mailbox folder that every listing is read from. Files are written by
// hand so that odd ones (foreign names, unpadded numbers, a folder, keys in
// the body) stand beside the ordinary ones.
class BBSListings : public ::testing::Test, public TBBSFixture {
protected:
  // As the expectations below show, notes.txt lists as number 0 and 42.txt as 42, while
  // counter.txt, readme.TXT and the folder 000009.txt never appear.
  void SetUp() override {
    Write("000010.txt",
          "Von=DL1AAA\nAn=DL2BBB\nBetreff=Gruss\nDatum=01.05.2024 10:00:00\nGelesen=False\n---\nHallo\n");
    // Raw rows keep "dl2bbb" and "tRuE" as written, yet DL2BBB's personal lists treat this message
    // as addressed and read, so both match regardless of case.
    Write("000002.txt",
          "Von=DL3CCC\nAn=dl2bbb\nBetreff=Gelesen\nDatum=02.05.2024 11:00:00\nGelesen=tRuE\n---\n");
    Write("000003.txt", "Von=DL2BBB\nAn=DL2BBB\nBetreff=An mich\nGelesen=False\n---\n");
    Write("000004.txt",
          "Von=DL1AAA\nAn=*\nKategorie=info\nBetreff=Treffen\nDatum=03.05.2024 12:30:00\n"
          "Gelesen=False\n---\nAm Samstag\n");
    Write("000005.txt",
          "Von=DL12345678\nAn=*\nBetreff=Ohne Rubrik und mit einem Betreff, der lang ist\n"
          "Datum=04.05.2024 08:05:00\n---\n");
    // Though An is " * ", this still counts as a bulletin on INFO; the unparsable date leaves the
    // board-row date blank and keeps it out of the new bulletins.
    Write("000006.txt", "Von=DL2BBB\nAn= * \nKategorie=INFO\nBetreff=Kaputt\nDatum=kein Datum\n---\n");
    // A private message with key-like body lines: they are body, not header.
    Write("000007.txt",
          "Von=DL2BBB\nAn=DL1AAA\nBetreff=Koerper\nDatum=05.05.2024 09:00:00\n---\n"
          "Kategorie=X\nAn=DL2BBB\n");
    Write("notes.txt", "Von=DL2BBB\nAn=DL2BBB\nBetreff=Notiz\n");
    Write("42.txt", "Von=DL9ZZZ\nAn=DL2BBB\nBetreff=Ungepolstert\n---\n");
    Write("counter.txt", "10\n");
    Write("readme.TXT", "Von=DL2BBB\nAn=DL2BBB\n");
    std::filesystem::create_directory(Path("000009.txt"));
  }
};

TEST_F(BBSListings, RawListingsInNumberOrder) {
  // Rows are Number|Von|An|Kategorie|Betreff|Datum|Gelesen, sorted by number, so notes.txt (0)
  // comes first although it sorts last by name.
  EXPECT_EQ(Bbs->ListAllMessages(),
            (Lines{"0|DL2BBB|DL2BBB||Notiz||",
                   "2|DL3CCC|dl2bbb||Gelesen|02.05.2024 11:00:00|tRuE",
                   "3|DL2BBB|DL2BBB||An mich||False",
                   "4|DL1AAA|*|info|Treffen|03.05.2024 12:30:00|False",
                   "5|DL12345678|*||Ohne Rubrik und mit einem Betreff, der lang ist|04.05.2024 08:05:00|",
                   "6|DL2BBB| * |INFO|Kaputt|kein Datum|",
                   "7|DL2BBB|DL1AAA||Koerper|05.05.2024 09:00:00|",
                   "10|DL1AAA|DL2BBB||Gruss|01.05.2024 10:00:00|False",
                   "42|DL9ZZZ|DL2BBB||Ungepolstert||"}));
  // Von is matched regardless of case: lower-case dl2bbb finds all four DL2BBB messages.
  EXPECT_EQ(Bbs->ListSentBy("dl2bbb"),
            (Lines{"0|DL2BBB|DL2BBB||Notiz||", "3|DL2BBB|DL2BBB||An mich||False",
                   "6|DL2BBB| * |INFO|Kaputt|kein Datum|", "7|DL2BBB|DL1AAA||Koerper|05.05.2024 09:00:00|"}));
}

TEST_F(BBSListings, ListingsFollowFilesChangedBehindTheMailbox) {
  // Every listing, as one text, so a stale header anywhere shows.
  auto everything = [](const TBBSManager& b) {
    std::string all;
    auto add = [&all](const Lines& l) {
      for (const auto& x : l) all += x + "\n";
      all += "--\n";
    };
    add(b.ListAllMessages());
    add(b.ListPersonal("DL2BBB", true));
    add(b.ListPersonal("DL1AAA", false));
    add(b.ListBoard("INFO"));
    add(b.ListBoardBrief("INFO"));
    add(b.ListNewBulletins(0.0));
    add(b.ListSentBy("DL2BBB"));
    add(b.GetBoards());
    return all;
  };
  // Reading every listing once first means any header the manager keeps from this pass would show
  // up stale below.
  everything(*Bbs);  // the mailbox has seen every file once
  // Rewritten in place (same file, new text and length), replaced, deleted,
  // added, and the read flag set through the mailbox itself.
  std::ofstream(Path("000010.txt"), std::ios::trunc)
      << "Von=DL1AAA\nAn=DL1AAA\nBetreff=Neu geschrieben\nDatum=01.05.2024 10:00:00\nGelesen=False\n---\nA\nB\n";
  Write("000004.txt", "Von=DL1AAA\nAn=*\nKategorie=info\nBetreff=Verlegt\nDatum=03.05.2024 12:30:00\n---\nX\n");
  std::filesystem::remove(Path("000003.txt"));
  Write("000012.txt", "Von=DL2BBB\nAn=*\nKategorie=INFO\nBetreff=Neu\nDatum=06.05.2024 09:00:00\n---\nY\n");
  Bbs->MarkRead(7);
  const std::string cached = everything(*Bbs);
  // A new manager over the same folder has nothing kept from before, so equal text means no
  // listing is stale.
  TBBSManager fresh(TBBSSettings{Dir, [] { return std::string("DB0XYZ"); }, nullptr}, Clock);
  EXPECT_EQ(cached, everything(fresh));
  EXPECT_NE(cached.find("Neu geschrieben"), std::string::npos);
  EXPECT_EQ(cached.find("An mich"), std::string::npos);
}

TEST_F(BBSListings, PersonalListsHonourReadFlagAndOwnMessages) {
  // With true, the read message 2 and the call's own 0 and 3 drop out; 42 has no Gelesen line and
  // counts as unread.
  EXPECT_EQ(Bbs->ListPersonal("DL2BBB", true),
            (Lines{"ID:10  Von: DL1AAA  Betr: Gruss", "ID:42  Von: DL9ZZZ  Betr: Ungepolstert"}));
  EXPECT_EQ(Bbs->ListPersonal("dl2bbb", false),
            (Lines{"ID:0  Von: DL2BBB  Betr: Notiz", "ID:2  Von: DL3CCC  Betr: Gelesen",
                   "ID:3  Von: DL2BBB  Betr: An mich", "ID:10  Von: DL1AAA  Betr: Gruss",
                   "ID:42  Von: DL9ZZZ  Betr: Ungepolstert"}));
  // Only 7 is addressed to DL1AAA; its body lines An=DL2BBB and Kategorie=X keep it out of
  // DL2BBB's lists above.
  EXPECT_EQ(Bbs->ListPersonal("DL1AAA", false), (Lines{"ID:7  Von: DL2BBB  Betr: Koerper"}));
}

TEST_F(BBSListings, SummariesKeepFieldsApart) {
  Write("000011.txt", "Von=DL1|AAA\nAn=DL2BBB\nBetreff=a|b\nGelesen=False\n---\n");
  const auto all = Bbs->ListAllSummaries();
  ASSERT_EQ(all.size(), Bbs->ListAllMessages().size());
  // Rows run 0, 2, 3 … 10, 11, 42, so the next to last is the new 11.
  const TBBSSummary& s = all[all.size() - 2];
  EXPECT_EQ(s.Number, 11);
  EXPECT_EQ(s.Von, "DL1|AAA");
  EXPECT_EQ(s.An, "DL2BBB");
  EXPECT_EQ(s.Kategorie, "");
  EXPECT_EQ(s.Betreff, "a|b");
  EXPECT_EQ(s.Gelesen, "False");
  // The remote listing text stays as it was.
  EXPECT_EQ(Bbs->ListAllMessages()[all.size() - 2], "11|DL1|AAA|DL2BBB||a|b||False");
  EXPECT_EQ(all[3].Kategorie, "info");
  EXPECT_EQ(Bbs->ListSentBySummaries("DL1|aaa").size(), 1u);
}

TEST_F(BBSListings, BoardsAndCounts) {
  // Boards come upper-cased: info and INFO merge, and 5, without Kategorie, falls on ALL.
  EXPECT_EQ(Bbs->GetBoards(), (Lines{"ALL", "INFO"}));
  const auto counts = Bbs->CountBoards();
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0].Board, "ALL");
  EXPECT_EQ(counts[0].Count, 1);
  EXPECT_EQ(counts[1].Board, "INFO");
  EXPECT_EQ(counts[1].Count, 2);
  EXPECT_EQ(Bbs->CountBoardMessages("info"), 2);
  EXPECT_EQ(Bbs->CountBoardMessages("ALL"), 1);
  EXPECT_EQ(Bbs->CountBoardMessages("NONE"), 0);
  EXPECT_EQ(Bbs->ListBoardBrief("Info"),
            (Lines{"ID:4  Von: DL1AAA  Betr: Treffen", "ID:6  Von: DL2BBB  Betr: Kaputt"}));
}

TEST_F(BBSListings, BoardListColumns) {
  // Worked number: 4's body "Am Samstag\n" is 11 bytes, shown right-aligned; 6 has no body and an
  // unreadable date, so it shows 0 and a blank date.
  EXPECT_EQ(Bbs->ListBoard("INFO"),
            (Lines{"   4 DL1AAA 03.05.24 12:30     11  Treffen                                 ",
                   "   6 DL2BBB                     0  Kaputt                                  "}));
  // A ten-letter call widens its row instead of being cut, and the long subject is not cut either.
  EXPECT_EQ(Bbs->ListBoard("all"),
            (Lines{"   5 DL12345678 04.05.24 08:05      0  Ohne Rubrik und mit einem Betreff, der lang ist"}));
}

TEST_F(BBSListings, NewBulletinsNeedAParsableDate) {
  // A zero bound lists every bulletin with a parsable date, so 6 is missing; these rows carry the
  // board between the size and the subject.
  EXPECT_EQ(Bbs->ListNewBulletins(0.0),
            (Lines{"   4 DL1AAA 03.05.24 12:30     11 INFO     Treffen                                 ",
                   "   5 DL12345678 04.05.24 08:05      0 ALL      Ohne Rubrik und mit einem Betreff, der lang ist"}));
  // Strictly after: a bulletin dated exactly at the bound is not new.
  EXPECT_EQ(Bbs->ListNewBulletins(EncodeBBSDateTime(2024, 5, 3, 12, 30, 0)).size(), 1u);
}

TEST_F(BBSListings, UnpaddedDuplicateIsCountedOnce) {
  // 4.txt has the same number as 000004.txt; the count stays 2 and the brief list still shows
  // 000004's subject.
  Write("4.txt", "Von=DL1AAA\nAn=*\nKategorie=INFO\nBetreff=Doppelt\n---\n");
  EXPECT_EQ(Bbs->CountBoardMessages("INFO"), 2);
  EXPECT_EQ(Bbs->ListBoardBrief("INFO").front(), "ID:4  Von: DL1AAA  Betr: Treffen");
}

TEST(BBSListingsEmpty, EmptyOrMissingFolderListsNothing) {
  TBBSFixture f;
  EXPECT_EQ(f.Bbs->ListAllMessages(), Lines{});
  EXPECT_EQ(f.Bbs->GetBoards(), Lines{});
  EXPECT_EQ(f.Bbs->CountBoardMessages("ALL"), 0);
  // With the folder itself gone, the listings still come back empty.
  std::filesystem::remove_all(f.Dir);
  EXPECT_EQ(f.Bbs->ListPersonal("DL1AAA", false), Lines{});
  EXPECT_EQ(f.Bbs->ListNewBulletins(0.0), Lines{});
}

}  // namespace
