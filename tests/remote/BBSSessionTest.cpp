#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/remote/BBSFixture.h"
#include "tests/fakes/FakeFreeSpace.h"
#include "tests/fakes/NoRoom.h"

namespace {

const std::string kPrompt = "\r\nBBS> ";
const std::string kWelcome = "*** Willkommen im BBS, DL1AAA ***\r\nHilfe mit ? oder HELP\r\n" + kPrompt;
const std::string kBye = "*** BBS-Modus beendet ***\r\n\r\nDL1AAA de DB0XYZ>>\r\n";

class BBSSession : public ::testing::Test, public TBBSFixture {
protected:
  void Login(const std::string& call = "DL1AAA", int32_t channel = 2) {
    Bbs->StartSession(channel, call);
    Channel.Take();
  }
};

TEST_F(BBSSession, ScriptedSessionTranscript) {
  Bbs->PostPrivate("DB0XYZ", "DL1AAA", "Hallo", "Zeile 1\nZeile 2");
  const struct {
    std::string Sent;
    std::string Expected;
  } steps[] = {
      {"L\r", "Ungelesene Nachrichten:\r\nID:1  Von: DB0XYZ  Betr: Hallo\r\n" + kPrompt},
      {"R 1\r",
       "Von: DB0XYZ\r\nAn: DL1AAA\r\nBetreff: Hallo\r\nDatum: 17.05.2024 13:45:30\r\n---\r\n"
       "Zeile 1\nZeile 2\n\r\n" + kPrompt},
      {"L\r", "Keine ungelesenen Nachrichten.\r\n" + kPrompt},
      {"S DL2BBB Treffen\rHallo Bernd,\r", "Private Nachricht an DL2BBB. Text eingeben, Ende mit ***END oder ^Z.\r\n"},
      {"bis Samstag.\r***END\r", "Nachricht gespeichert (ID: 2).\r\n\r\nBBS> "},
      {"RE 1 Danke\rDanke fuer die Info.\r^Z\r",
       "Gebe nun den Antworttext ein (mehrere Zeilen moeglich).\r\nBeenden mit ***END oder ^Z.\r\n"
       "Nachricht gespeichert (ID: 3).\r\n\r\nBBS> "},
      {"p info Treffen am Samstag\r\nWir treffen uns um 10 Uhr.\r\n***end\r\n",
       "Bulletin in Rubrik \"INFO\". Text eingeben, Ende mit ***END oder ^Z.\r\n"
       "Nachricht gespeichert (ID: 4).\r\n\r\nBBS> "},
      {"B\r",
       "Oeffentliche Rubriken:\r\n\r\nINFO..........1  \r\n\r\nAnzeige: L <Thema>   (z.B. L INFO)\r\n" + kPrompt},
      {"L INFO\r",
       "List of INFO:\r\n Nr  Call   Date     Time   Bytes  Title\r\n\r\n"
       "   4 DL1AAA 17.05.24 13:45     27  TREFFEN AM SAMSTAG                      \r\n" + kPrompt},
      {"C ALL\r",
       "Alle Bulletins:\r\n Nr  Call   Date     Time   Bytes  Rubrik   Title\r\n\r\n"
       "   4 DL1AAA 17.05.24 13:45     27 INFO     TREFFEN AM SAMSTAG                      \r\n" + kPrompt},
      {"ML\r",
       "Von dir verfasste Nachrichten:\r\nID:2    An:DL2BBB     Betr: TREFFEN\r\n"
       "ID:3    An:DB0XYZ     Betr: Re: Hallo\r\nID:4    An:*          Betr: TREFFEN AM SAMSTAG\r\n" + kPrompt},
      {"DEL 2\r", "Nachricht geloescht.\r\n" + kPrompt},
      {"LA\r", "Alle Nachrichten:\r\nID:1  Von: DB0XYZ  Betr: Hallo\r\n" + kPrompt},
      {"Q\r", kBye},
  };
  Bbs->StartSession(2, "DL1AAA");
  EXPECT_EQ(Channel.Take(), kWelcome);
  for (const auto& s : steps) {
    EXPECT_EQ(Say(s.Sent), s.Expected) << s.Sent;
    for (const auto& p : Channel.Pieces) EXPECT_EQ(p.first, 2);
  }
  EXPECT_FALSE(Bbs->GetSessionActive());
  EXPECT_FALSE(Exists("000002.txt"));
  EXPECT_EQ(Read("000003.txt"),
            "Von=DL1AAA\nAn=DB0XYZ\nBetreff=Re: Hallo\nDatum=17.05.2024 13:45:30\nGelesen=False\n"
            "---\nDanke fuer die Info.\n");
  EXPECT_EQ(Read("000004.txt"),
            "Von=DL1AAA\nAn=*\nKategorie=INFO\nBetreff=TREFFEN AM SAMSTAG\nDatum=17.05.2024 13:45:30\n"
            "Gelesen=False\n---\nWir treffen uns um 10 Uhr.\n");
  EXPECT_TRUE(Bbs->IsRead(1));
  EXPECT_EQ(Read("DL1AAA.usr"), "[User]\nCall=DL1AAA\nLastLogin=17.05.2024 13:45:30\nLoginCount=1\n");
  // Text after the session is not the mailbox's.
  EXPECT_EQ(Say("L\r"), "");
}

// A read counts when the station gets its text. While the channel takes
// nothing more, a read is not even done (150 reads of a 1 MiB message in
// one frame took seconds of the window's time when each was loaded only to
// be dropped); a text larger than what the channel still takes goes to be
// refused there, and its message stays unread.
TEST_F(BBSSession, AReadIsMarkedOnlyWhenTheChannelTakesItsWholeText) {
  Bbs->PostPrivate("DL3CCC", "DL1AAA", "an mich", "Zeile");  // 1
  bool refusing = true;
  size_t room = 0;
  std::vector<std::pair<int32_t, size_t>> asked;
  Bbs->OutputTakes = [&](int32_t channel, size_t bytes) {
    asked.emplace_back(channel, bytes);
    return !refusing && bytes <= room;
  };
  Login("DL1AAA", 4);
  EXPECT_EQ(Say("R 1\r"), "");
  EXPECT_FALSE(Bbs->IsRead(1));
  EXPECT_EQ(asked, (std::vector<std::pair<int32_t, size_t>>{{4, 0}}));

  refusing = false;
  room = 20;
  const std::string answer = Say("R 1\r");
  ASSERT_TRUE(answer.starts_with("Von: DL3CCC\r\n")) << answer;
  EXPECT_FALSE(Bbs->IsRead(1));
  ASSERT_EQ(asked.size(), 3u);
  // Asked for exactly the text, without the prompt that follows it.
  EXPECT_EQ(asked[2], (std::pair<int32_t, size_t>{4, answer.size() - kPrompt.size()}));

  room = answer.size();
  EXPECT_EQ(Say("R 1\r"), answer);
  EXPECT_TRUE(Bbs->IsRead(1));
}

TEST_F(BBSSession, ReadPermissions) {
  Bbs->PostPrivate("DL2BBB", "DL3CCC", "fremd", "x");    // 1
  Bbs->PostPrivate("DL1AAA", "DL3CCC", "von mir", "x");  // 2
  Bbs->PostPrivate("DL3CCC", "dl1aaa", "an mich", "x");  // 3
  Bbs->PostBulletin("DL2BBB", "INFO", "offen", "x");     // 4
  Login("dl1aaa");
  const struct {
    const char* Cmd;
    bool Shown;
    bool MarkedAfter;
  } cases[] = {{"READ 1", false, false}, {"READ 2", true, false}, {"R 3", true, true}, {"r 4", true, true}};
  for (const auto& c : cases) {
    const std::string answer = Say(std::string(c.Cmd) + "\r");
    EXPECT_EQ(answer.starts_with("Von: "), c.Shown) << c.Cmd << answer;
    if (!c.Shown) {
      EXPECT_EQ(answer, "Nachricht nicht fuer dich bestimmt.\r\n" + kPrompt);
    }
    EXPECT_EQ(Bbs->IsRead(c.Cmd[std::string(c.Cmd).size() - 1] - '0'), c.MarkedAfter) << c.Cmd;
  }
  EXPECT_EQ(Say("REPLY 1 Hallo\r"), "Nachricht nicht fuer dich bestimmt.\r\n" + kPrompt);
  EXPECT_EQ(Say("READ\r"), "Fehler: READ <ID>\r\n" + kPrompt);
  EXPECT_EQ(Say("READ x\r"), "Ungueltige ID.\r\n" + kPrompt);
  EXPECT_EQ(Say("READ 77\r"), "Nachricht mit ID 77 nicht gefunden.\r\n" + kPrompt);
  EXPECT_EQ(Say("READ -1\r"), "Nachricht mit ID -1 nicht gefunden.\r\n" + kPrompt);
}

TEST_F(BBSSession, DeletePermissions) {
  Bbs->PostPrivate("DL2BBB", "DL3CCC", "fremd", "x");    // 1
  Bbs->PostPrivate("DL1AAA", "DL3CCC", "von mir", "x");  // 2
  Bbs->PostPrivate("DL3CCC", "DL1AAA", "an mich", "x");  // 3
  Bbs->PostBulletin("DL2BBB", "INFO", "fremd", "x");     // 4
  Bbs->PostBulletin("DL1AAA", "INFO", "eigen", "x");     // 5
  Login();
  const struct {
    int Id;
    bool Deleted;
  } cases[] = {{1, false}, {2, true}, {3, true}, {4, false}, {5, true}};
  for (const auto& c : cases) {
    const std::string answer = Say("DELETE " + std::to_string(c.Id) + "\r");
    EXPECT_EQ(answer, (c.Deleted ? "Nachricht geloescht.\r\n" : "Du darfst diese Nachricht nicht loeschen.\r\n") + kPrompt)
        << c.Id;
    TBBSMessage msg;
    EXPECT_EQ(Bbs->LoadMessage(c.Id, msg), !c.Deleted) << c.Id;
  }
  EXPECT_EQ(Say("DEL\r"), "Fehler: DELETE <ID>" + kPrompt);
  EXPECT_EQ(Say("E 2\r"), "Nachricht nicht gefunden.\r\n" + kPrompt);
  EXPECT_EQ(Say("E zwei\r"), "Ungueltige ID.\r\n" + kPrompt);
}

TEST_F(BBSSession, ComposeCommandErrors) {
  Login();
  const std::string tooLong(51, 'X');
  const struct {
    std::string Line;
    std::string Answer;
  } cases[] = {
      {"SEND", "Fehler: SEND <Call> <Betreff>\r\n"},
      {"S DL2BBB", "Fehler: Betreff fehlt.\r\n"},
      {"S DL2BBB-1 Hallo", "Ungueltiges Rufzeichen (max. 6 Zeichen A-Z 0-9).\r\n"},
      {"M DL2BBB " + tooLong, "Betreff zu lang (max. 50 Zeichen).\r\n"},
      {"REPLY", "Fehler: REPLY <ID> <Betreff>\r\n"},
      {"RE 1", "Fehler: ID und Betreff fehlen.\r\n"},
      {"RE x Hallo", "Ungueltige ID.\r\n"},
      {"RE 9 Hallo", "Nachricht mit ID 9 nicht gefunden.\r\n"},
      {"POST", "Fehler: POST [<Thema>] <Betreff>\r\n"},
      {"P INFO " + tooLong, "Betreff zu lang (max. 50 Zeichen).\r\n"},
      {"BLIST", "Fehler: BLIST <Thema>\r\n"},
      {"BL INFO", "Keine Bulletins in Rubrik INFO.\r\n"},
      {"L INFO", "Keine Bulletins in Rubrik INFO.\r\n"},
      {"LA", "Keine Nachrichten vorhanden.\r\n"},
      {"ML", "Du hast keine Nachrichten verfasst.\r\n"},
      {"B", "Keine Rubriken vorhanden.\r\n"},
      {"C foo", "Fehler: CHECK [<Tage>|ALL]\r\n"},
      {"C 3", "Bulletins der letzten 3 Tag(e):\r\nKeine Bulletins gefunden.\r\n"},
      {"C", "Neue Bulletins seit 17.04.24 13:45:\r\nKeine Bulletins gefunden.\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Say(c.Line + "\r"), c.Answer + kPrompt) << c.Line;
    EXPECT_FALSE(Bbs->GetComposing()) << c.Line;
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_F(BBSSession, PostTakesFirstWordAsBoardOnlyWhenItFits) {
  Login();
  const struct {
    const char* Line;
    const char* Board;
    const char* Subject;
  } cases[] = {
      {"POST INFO Treffen am Samstag", "INFO", "TREFFEN AM SAMSTAG"},
      {"P Treffen", "ALL", "TREFFEN"},
      {"P ABCDEFGHIJK zweites Wort", "ALL", "ABCDEFGHIJK ZWEITES WORT"},
      {"P IN-FO Thema", "ALL", "IN-FO THEMA"},
  };
  int32_t id = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(Say(std::string(c.Line) + "\rText\r***END\r"),
              "Bulletin in Rubrik \"" + std::string(c.Board) + "\". Text eingeben, Ende mit ***END oder ^Z.\r\n" +
                  "Nachricht gespeichert (ID: " + std::to_string(++id) + ").\r\n\r\nBBS> ")
        << c.Line;
    TBBSMessage msg;
    ASSERT_TRUE(Bbs->LoadMessage(id, msg));
    EXPECT_EQ(msg.Value("Kategorie"), c.Board);
    EXPECT_EQ(msg.Value("Betreff"), c.Subject);
  }
}

TEST_F(BBSSession, BoardsLayoutFourPerLine) {
  for (const char* b : {"ALPHA", "BETA", "GAMMA", "DELTA", "EINSEHRLANGERNAME"})
    Bbs->PostBulletin("DL2BBB", b, "s", "x");
  Bbs->PostBulletin("DL2BBB", "BETA", "s", "x");
  Login();
  EXPECT_EQ(Say("BOARDS\r"),
            "Oeffentliche Rubriken:\r\n\r\n"
            "ALPHA.........1  BETA..........2  DELTA.........1  EINSEHRLAN....1  \r\n"
            "GAMMA.........1  \r\n\r\nAnzeige: L <Thema>   (z.B. L INFO)\r\n" + kPrompt);
}

TEST_F(BBSSession, UnknownAndEmptyLinesGiveNoAnswer) {
  Login();
  Channel.Pieces.clear();
  Bbs->HandleInput("HALLO\r\r   \rBBS> L\r");
  std::string all;
  for (const auto& p : Channel.Pieces) all += p.second;
  EXPECT_EQ(all, "");
  // A command split over two pieces is two lines, neither a command.
  EXPECT_EQ(Say("LI"), "");
  EXPECT_EQ(Say("ST\r"), "");
  // In command mode a last line without line end is a whole line.
  EXPECT_EQ(Say("  l  "), "Keine ungelesenen Nachrichten.\r\n" + kPrompt);
}

TEST_F(BBSSession, ComposeJoinsPiecesAndCrLfSplits) {
  Login();
  Say("S DL2BBB Test\r");
  EXPECT_EQ(Say("abc"), "");
  EXPECT_EQ(Say("def\r"), "");
  EXPECT_EQ(Say("zwei\r"), "");
  EXPECT_EQ(Say("\ndrei\r\n"), "");
  EXPECT_EQ(Say("vier\r"), "");
  EXPECT_EQ(Say("\n"), "");
  EXPECT_EQ(Say("\n"), "");
  EXPECT_EQ(Say("EXIT\r^z\r\x1a\r"), "");
  EXPECT_EQ(Say("***end\r"), "Nachricht gespeichert (ID: 1).\r\n\r\nBBS> ");
  TBBSMessage msg;
  ASSERT_TRUE(Bbs->LoadMessage(1, msg));
  EXPECT_EQ(GetBodyText(msg), "abcdef\nzwei\ndrei\nvier\n\nEXIT\n^z\n\x1a\n");
}

TEST_F(BBSSession, EndMarkMidPieceLeavesCommands) {
  Bbs->PostPrivate("DL2BBB", "DL1AAA", "x", "y");
  Login();
  Say("S DL2BBB Test\r");
  EXPECT_EQ(Say("halb"), "");
  // The held "halb" belongs to this message; after the end mark the rest
  // of the piece, the unfinished last line too, is commands.
  EXPECT_EQ(Say("e Zeile\r***END\rLA\rL"),
            "Nachricht gespeichert (ID: 2).\r\n\r\nBBS> "
            "Alle Nachrichten:\r\nID:1  Von: DL2BBB  Betr: x\r\n" + kPrompt +
            "Ungelesene Nachrichten:\r\nID:1  Von: DL2BBB  Betr: x\r\n" + kPrompt);
  TBBSMessage msg;
  ASSERT_TRUE(Bbs->LoadMessage(2, msg));
  EXPECT_EQ(GetBodyText(msg), "halbe Zeile\n");
  // A message started mid-piece keeps its unfinished line for the next one.
  EXPECT_EQ(Say("S DL2BBB Neu\rerst"), "Private Nachricht an DL2BBB. Text eingeben, Ende mit ***END oder ^Z.\r\n");
  Say("e Zeile\r***END\r");
  ASSERT_TRUE(Bbs->LoadMessage(3, msg));
  EXPECT_EQ(GetBodyText(msg), "erste Zeile\n");
}

TEST_F(BBSSession, EmptyMessageAndDisconnectDuringCompose) {
  Login();
  EXPECT_EQ(Say("S DL2BBB Test\r***END\r"),
            "Private Nachricht an DL2BBB. Text eingeben, Ende mit ***END oder ^Z.\r\n"
            "Nachrichtentext ist leer \xE2\x80\x93 Abbruch.\r\nBBS> ");
  Say("S DL2BBB Test\rText\r");
  Channel.Take();
  Bbs->EndSession();
  EXPECT_EQ(Channel.Take(), "Nachricht verworfen.\r\nBBS> " + kBye);
  EXPECT_EQ(Entries(), std::vector<std::string>{"DL1AAA.usr"});
}

TEST_F(BBSSession, ReplyToVanishedMessageEndsWithPrompt) {
  Bbs->PostPrivate("DL2BBB", "DL1AAA", "Frage", "?");
  Login();
  Say("RE 1 Antwort\rmeine Antwort\r");
  Bbs->DeleteMessage(1);
  EXPECT_EQ(Say("***END\r"), "Fehler: Originalnachricht nicht gefunden." + kPrompt);
  EXPECT_FALSE(Bbs->GetComposing());
  EXPECT_FALSE(Exists("000002.txt"));
}

TEST_F(BBSSession, EchoSuppression) {
  Bbs->PostPrivate("DL2BBB", "DL1AAA", "Frage", "?");
  Login();
  Say("R 1\r");
  // "?" and a quote normalise to nothing and still work; the dashes of the
  // READ answer do not swallow them.
  EXPECT_TRUE(Say("?\r").starts_with("\r\n[BBS-Befehle]\r\nHELP, H, ?"));
  EXPECT_EQ(Say("S DL2BBB Echo\r"), "Private Nachricht an DL2BBB. Text eingeben, Ende mit ***END oder ^Z.\r\n");
  // Echoes of the mailbox's own lines are absorbed, each once.
  Say("bbs\r> ok\r\"\r");
  Say("Betreff: frage\rBetreff: frage\r***END\r");
  TBBSMessage msg;
  ASSERT_TRUE(Bbs->LoadMessage(2, msg));
  EXPECT_EQ(GetBodyText(msg), "> ok\n\"\nBetreff: frage\n");
  EXPECT_LE(Bbs->GetSentLines().size(), TBBSManager::MaxSentLines);
}

TEST_F(BBSSession, SentLinesAreCapped) {
  Login();
  for (int i = 0; i < 30; ++i) Say("?\r");
  EXPECT_EQ(Bbs->GetSentLines().size(), TBBSManager::MaxSentLines);
  EXPECT_EQ(Bbs->GetSentLines().back(), "BBS>");

  // A station reading a message of long lines again and again: what is kept
  // stays within its bytes, and echoes of the short lines still are known.
  std::string body;
  for (int i = 0; i < 16; ++i) body += std::string(60 * 1024, static_cast<char>('a' + i)) + "\n";
  body += std::string(TBBSManager::MaxLineBytes + 1, 'z') + "\n";
  Bbs->PostBulletin("DL2BBB", "ALLE", "Gross", body);
  for (int i = 0; i < 30; ++i) Say("R 1\r");
  size_t kept = 0;
  for (const auto& l : Bbs->GetSentLines()) kept += l.size();
  EXPECT_LE(kept, TBBSManager::MaxSentBytes);  // 200 lines of 60 KiB before
  EXPECT_LE(Bbs->GetSentBytes(), TBBSManager::MaxSentBytes);
  EXPECT_LE(kept, Bbs->GetSentBytes());
  for (const auto& l : Bbs->GetSentLines()) EXPECT_LE(l.size(), TBBSManager::MaxLineBytes);
  EXPECT_EQ(Bbs->GetSentLines().back(), "BBS>");
}

TEST_F(BBSSession, SizeLimitsDiscardTheMessage) {
  const std::string tooLong = "\r\nBBS> ";
  const std::string discarded =
      "Nachricht zu lang (max. 1 MiB, Zeilen max. 64 KiB) \xE2\x80\x93 verworfen.\r\nBBS> ";
  Login();
  // A held line that grows past 64 KiB.
  Say("S DL2BBB Lang\r");
  const std::string piece(250, 'x');
  std::string answers;
  for (size_t sent = 0; sent <= TBBSManager::MaxLineBytes; sent += piece.size()) answers += Say(piece);
  EXPECT_EQ(answers, discarded);
  EXPECT_FALSE(Bbs->GetComposing());
  // The rest of the dropped message goes with it, up to its end mark; an
  // end mark glued to the long line is still part of that line.
  EXPECT_EQ(Say("***END\r"), "");
  EXPECT_EQ(Say("***END\r"), "");
  // A line of exactly 64 KiB is fine; one byte more is not.
  Say("S DL2BBB Lang\r");
  EXPECT_EQ(Say(std::string(TBBSManager::MaxLineBytes, 'y') + "\r"), "");
  EXPECT_EQ(Say(std::string(TBBSManager::MaxLineBytes + 1, 'y') + "\r"), discarded);
  EXPECT_EQ(Say("^Z\r"), "");
  // A body past 1 MiB.
  Say("S DL2BBB Lang\r");
  const std::string line(1023, 'z');
  std::string body;
  for (int i = 0; i < 1024; ++i) body += line + "\r";
  EXPECT_EQ(Say(body), "");
  EXPECT_TRUE(Bbs->GetComposing());
  // After the end mark the same piece holds commands again.
  EXPECT_EQ(Say("a\rL\r***end\rL\r"), discarded + "Keine ungelesenen Nachrichten.\r\n" + tooLong);
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

// An oversized message must not turn its remaining lines into commands:
// "E 4" after a 70,000-byte line once deleted message 4.
TEST_F(BBSSession, LinesAfterAnOversizedLineNeverRunAsCommands) {
  const std::string huge(70000, 'x');
  const struct {
    const char* Name;
    std::vector<std::string> Pieces;
  } cases[] = {
      {"one piece", {"S DL2BBB Lang\r" + huge + "\rE 4\r***END\r"}},
      {"line end later", {"S DL2BBB Lang\r", huge, "\rE 4\r", "***E", "ND\r"}},
      {"pieces of 250", {}},
      {"padded end mark", {"S DL2BBB Lang\r" + huge + "\rE 4\r" + std::string(70000, ' '), "^Z  \r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBBSFixture f;
    f.Bbs->PostPrivate("DL1AAA", "DL2BBB", "eins", "1");
    for (int i = 0; i < 3; ++i) f.Bbs->PostPrivate("DL1AAA", "DL2BBB", "mehr", "x");
    f.Bbs->StartSession(2, "DL1AAA");
    std::vector<std::string> pieces = c.Pieces;
    if (pieces.empty()) {
      const std::string all = "S DL2BBB Lang\r" + huge + "\rE 4\r\r***END\r";
      for (size_t at = 0; at < all.size(); at += 250) pieces.push_back(all.substr(at, 250));
    }
    for (const auto& p : pieces) f.Bbs->HandleInput(p);
    EXPECT_TRUE(f.Exists("000004.txt"));
    EXPECT_FALSE(f.Exists("000005.txt"));
    EXPECT_FALSE(f.Bbs->GetComposing());
    // Commands work again after the end mark.
    EXPECT_EQ(f.Say("E 4\r"), "Nachricht geloescht.\r\n" + kPrompt);
  }
}

TEST_F(BBSSession, FarewellUsesTheOwnCallOfTheSettingsNow) {
  Login();
  MyCall = "DL0NEW";
  Bbs->HandleInput("Q\r");
  EXPECT_EQ(Channel.Take(), "*** BBS-Modus beendet ***\r\n\r\nDL1AAA de DL0NEW>>\r\n");
  EXPECT_EQ(Bbs->OwnCall(), "DL0NEW");
}

TEST_F(BBSSession, MyListKeepsColumnsWithABarInTheSubject) {
  Bbs->PostPrivate("DL1AAA", "DL2BBB", "a|b|c", "x");
  Login();
  EXPECT_EQ(Say("ML\r"), "Von dir verfasste Nachrichten:\r\nID:1    An:DL2BBB     Betr: a|b|c\r\n" + kPrompt);
}

TEST_F(BBSSession, OneSessionAtATimeAndOnlyForCalls) {
  for (const char* bad : {"../x", "", "DL1ABC-150", "A B", "x/y"}) {
    Bbs->StartSession(1, bad);
    EXPECT_FALSE(Bbs->GetSessionActive()) << bad;
  }
  EXPECT_TRUE(Channel.Pieces.empty());
  Bbs->StartSession(1, "DL1AAA-7");
  EXPECT_TRUE(Bbs->GetSessionActive());
  Channel.Take();
  Bbs->StartSession(3, "DL2BBB");
  EXPECT_EQ(Bbs->GetSessionCall(), "DL1AAA-7");
  EXPECT_TRUE(Channel.Pieces.empty());
  Say("q\r");
  EXPECT_EQ(Read("DL1AAA-7.usr"), "[User]\nCall=DL1AAA-7\nLastLogin=17.05.2024 13:45:30\nLoginCount=1\n");
  // The next session lists bulletins since the stored end time.
  Clock->SetLocal({2024, 5, 18, 8, 0, 0, 0, 6});
  Bbs->PostBulletin("DL2BBB", "INFO", "neu", "x");
  Bbs->StartSession(1, "DL1AAA-7");
  EXPECT_EQ(Say("C\r"),
            "Neue Bulletins seit 17.05.24 13:45:\r\n Nr  Call   Date     Time   Bytes  Rubrik   Title\r\n\r\n"
            "   1 DL2BBB 18.05.24 08:00      2 INFO     neu                                     \r\n" + kPrompt);
}

TEST_F(BBSSession, FailedLoginUpdateStillEndsTheSession) {
  Login();
  std::filesystem::create_directory(Path("DL1AAA.usr"));
  EXPECT_THROW(Bbs->EndSession(), EBBSError);
  EXPECT_FALSE(Bbs->GetSessionActive());
  EXPECT_EQ(Channel.Take(), kBye);
  Bbs->StartSession(4, "DL2BBB");
  EXPECT_TRUE(Bbs->GetSessionActive());
}

// A message the folder cannot take (a write that fails as on a quota or a
// file system error, a folder that is gone): the station hears at once
// that it was not stored and why, the operator reads the file and the
// reason, and the lines after it are commands again.
TEST_F(BBSSession, AStoreThatFailsEndsTheComposeAndTheMailboxAnswersOn) {
  struct TCase {
    const char* What;
    std::function<std::function<void()>()> Break;  // returns what mends it
    std::string Reason;
  };
  const std::string moved = Temp.Path() + "/BBS-weg";
  const std::vector<TCase> cases{
      {"no room for a byte",
       [] {
         auto room = std::make_shared<TNoRoom>();
         return [room]() mutable { room.reset(); };
       },
       "Datei zu gro\xC3\x9F"},
      {"the folder gone, a file in its place",
       [&] {
         std::filesystem::rename(Dir, moved);
         std::ofstream(Dir) << "x";
         return [&] {
           std::filesystem::remove(Dir);
           std::filesystem::rename(moved, Dir);
         };
       },
       "Ist kein Verzeichnis"},
  };
  std::vector<std::string> status;
  Bbs->OnStatus = [&](const std::string& m) { status.push_back(m); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    status.clear();
    Login("DL1ABC");
    EXPECT_EQ(Say("S DL9TST Test\rEine Zeile\r"),
              "Private Nachricht an DL9TST. Text eingeben, Ende mit ***END oder ^Z.\r\n");
    std::function<void()> mend = c.Break();
    EXPECT_EQ(Say("***END\r"), "Fehler: Nachricht nicht gespeichert (" + c.Reason + ").\r\nNachricht verworfen.\r\nBBS> ");
    EXPECT_FALSE(Bbs->GetComposing());
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].rfind("*** BBS: Nachricht von DL1ABC an DL9TST nicht gespeichert: ", 0), 0u) << status[0];
    EXPECT_NE(status[0].find(Path("0000")), std::string::npos) << status[0];
    EXPECT_NE(status[0].find(c.Reason), std::string::npos) << status[0];
    // The next lines are commands: the help, then the farewell.
    EXPECT_NE(Say("H\r").find("[BBS-Befehle]"), std::string::npos);
    mend();
    EXPECT_EQ(Say("QUIT\r"), "*** BBS-Modus beendet ***\r\n\r\nDL1ABC de DB0XYZ>>\r\n");
    EXPECT_FALSE(Bbs->GetSessionActive());
  }
  // Once the folder takes files again, a message is stored whole, and
  // nothing of the lines after the failure is in it.
  Login("DL1ABC");
  EXPECT_NE(Say("S DL9TST Neu\rNeue Zeile\r***END\r").find("Nachricht gespeichert"), std::string::npos);
  TBBSMessage msg;
  ASSERT_TRUE(Bbs->LoadMessage(Bbs->GetLastID(), msg));
  EXPECT_EQ(GetBodyText(msg), "Neue Zeile\n");
}

// The same for the other commands that touch a file: a message that
// cannot be read is answered with the reason, one whose read mark cannot
// be written is shown all the same, and the prompt follows either way.
TEST_F(BBSSession, ACommandWhoseFileFailsIsAnsweredWithTheReason) {
  std::vector<std::string> status;
  Bbs->OnStatus = [&](const std::string& m) { status.push_back(m); };
  Write("000001.txt", "Von=DL2BBB\nAn=DL1AAA\nBetreff=Hallo\nDatum=17.05.24 13:00\nGelesen=False\n---\nText\n");
  ASSERT_EQ(::symlink("000005.txt", Path("000005.txt").c_str()), 0);  // a link to itself
  Login();
  const std::string loop = "Zu viele Ebenen symbolischer Links";
  EXPECT_EQ(Say("R 5\r"), "Fehler: Befehl nicht ausgefuehrt (" + loop + ").\r\n" + kPrompt);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0], "*** BBS: Befehl R von DL1AAA nicht ausgef\xC3\xBChrt: Datei kann nicht gelesen werden: " +
                           Path("000005.txt") + ": " + loop + " ***");
  status.clear();
  {
    TNoRoom full;
    EXPECT_EQ(Say("R 1\r"), "Von: DL2BBB\r\nAn: DL1AAA\r\nBetreff: Hallo\r\nDatum: 17.05.24 13:00\r\n---\r\nText\n\r\n" + kPrompt);
  }
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].rfind("*** BBS: Nachricht 1 nicht als gelesen markiert: ", 0), 0u) << status[0];
  EXPECT_NE(status[0].find(Path("000001.txt")), std::string::npos) << status[0];
  EXPECT_FALSE(Bbs->IsRead(1));
  EXPECT_NE(Say("?\r").find("[BBS-Befehle]"), std::string::npos);
}

TEST_F(BBSSession, DestructorSaysFarewell) {
  Login();
  Say("S DL2BBB Test\rText\r");
  Bbs.reset();
  EXPECT_EQ(Channel.Take(), "Nachricht verworfen.\r\nBBS> " + kBye);
}

}  // namespace

namespace {

class BBSPostLimit : public BBSSession {
protected:
  // One private message from the session's station, as it would type it.
  std::string Post(int n) { return Say("S DL2BBB Nr " + std::to_string(n) + "\rText " + std::to_string(n) + "\r***END\r"); }
  // Stored messages written straight into the folder (no sync per file:
  // the store's own writing is not what is tested here).
  void Stored(int first, int count, const std::string& from, const std::string& date) {
    for (int id = first; id < first + count; ++id) {
      std::ofstream(Bbs->MessageFileName(id), std::ios::binary)
          << "Von=" << from << "\nAn=DL2BBB\nBetreff=alt\nDatum=" << date << "\nGelesen=False\n---\nx\n";
    }
  }
};

TEST_F(BBSPostLimit, TheDailyCountTakesEverySsidOfACallAndSkipsFilesThatCannotBeRead) {
  const std::string limit = "Fehler: Tageslimit erreicht (max. 50 Nachrichten pro Tag).\r\n" + kPrompt;
  // An old message file that cannot be read (a read gives an I/O error,
  // even for root), ahead of everything newer.
  ASSERT_EQ(::symlink("/proc/self/mem", Bbs->MessageFileName(1).c_str()), 0);
  // Sixteen SSIDs of one call, a few messages each, today: fifty together.
  int id = 2;
  for (int ssid = 0; ssid < 16; ++ssid) {
    const std::string call = ssid == 0 ? "DL1AAA" : "dl1aaa-" + std::to_string(ssid);
    Stored(id, ssid < 2 ? 4 : 3, call, "17.05.2024 09:00:00");
    id += ssid < 2 ? 4 : 3;
  }
  // A call that merely begins like it is another station.
  Stored(id, 3, "DL1AAAB", "17.05.2024 09:00:00");
  EXPECT_EQ(Bbs->CountPostsSince("DL1AAA-7", 0.0), 50);
  EXPECT_EQ(Bbs->CountPostsSince("dl1aaab", 0.0), 3);
  Login("DL1AAA-9");
  EXPECT_EQ(Say("S DL2BBB Noch eine\r"), limit);
  Say("Q\r");
  Login("DL1AAB");
  EXPECT_NE(Post(1).find("Nachricht gespeichert"), std::string::npos);
}

TEST_F(BBSPostLimit, AStationStoresFiftyMessagesADayTheOperatorAnyNumber) {
  const std::string limit = "Fehler: Tageslimit erreicht (max. 50 Nachrichten pro Tag).\r\n" + kPrompt;
  // Today (the clock says 17.05.2024 13:45:30): 49 of the station's, with
  // the call in another case, and some of other stations. Those of
  // yesterday and a message under a name not its own do not count.
  Stored(1, 49, "dl1aaa", "17.05.2024 09:00:00");
  Stored(50, 5, "DL3CCC", "17.05.2024 10:00:00");
  Stored(55, 5, "DL1AAA", "16.05.2024 13:45:30");
  std::ofstream(Path("77.txt")) << "Von=DL1AAA\nDatum=17.05.2024 11:00:00\n---\nx\n";

  Login();
  EXPECT_EQ(Post(50), "Private Nachricht an DL2BBB. Text eingeben, Ende mit ***END oder ^Z.\r\n"
                      "Nachricht gespeichert (ID: 78).\r\n\r\nBBS> ");
  // Every way of storing a message is refused now, before any text is taken.
  EXPECT_EQ(Say("S DL2BBB Noch eine\r"), limit);
  EXPECT_FALSE(Bbs->GetComposing());
  EXPECT_EQ(Say("P INFO Noch eine\r"), limit);
  EXPECT_EQ(Say("RE 1 Noch eine\r"), limit);
  // Argument errors still get their own answers, and reading goes on.
  EXPECT_EQ(Say("S DL2BBB\r"), "Fehler: Betreff fehlt.\r\n" + kPrompt);
  EXPECT_EQ(Say("R 1\r").rfind("Von: dl1aaa\r\n", 0), 0u);
  // A new session does not reset the count.
  Say("Q\r");
  Login("dl1aaa");
  EXPECT_EQ(Say("S DL2BBB Noch eine\r"), limit);
  Say("Q\r");

  // The operator writes from the mailbox window: never limited, even with
  // fifty of its own today.
  Stored(100, 50, Bbs->OwnCall(), "17.05.2024 12:00:00");
  Bbs->PostPrivate(Bbs->OwnCall(), "DL1AAA", "vom Sysop", "x");
  Bbs->PostBulletin(Bbs->OwnCall(), "INFO", "vom Sysop", "x");
  EXPECT_EQ(Bbs->GetLastID(), 151);
  // Another station still has its own fifty.
  Login("DL4DDD");
  EXPECT_NE(Post(1).find("Nachricht gespeichert (ID: 152)"), std::string::npos);
  Say("Q\r");

  // What a SEND costs a station with a thousand stored messages around.
  Stored(200, 1000, "DL5EEE", "17.05.2024 12:00:00");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Bbs->CountPostsSince("DL5EEE", 0.0), 1000);
  std::printf("[figure] daily count over 1,150 message files: %.2f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());

  // 24 hours after the earliest of them, that one no longer counts.
  Clock->SetLocal({2024, 5, 18, 9, 0, 0, 0, 6});
  Login();
  EXPECT_NE(Post(51).find("Nachricht gespeichert"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(BBSSession, AnIdleSessionEndsWithAFarewellAfterTenMinutes) {
  std::vector<std::string> status;
  Bbs->OnStatus = [&](const std::string& m) { status.push_back(m); };
  Login();
  // Input keeps it alive: the time-out counts from the last piece.
  Clock->Advance(TBBSManager::kSessionIdleMs - 1000);
  EXPECT_FALSE(Bbs->EndIdleSession());
  Say("L\r");
  Clock->Advance(TBBSManager::kSessionIdleMs - 1000);
  EXPECT_FALSE(Bbs->EndIdleSession());
  EXPECT_TRUE(Bbs->GetSessionActive());
  // A station composing a message that goes quiet loses it, as at a disconnect.
  Say("S DL2BBB Angefangen\rerste Zeile\r");
  Clock->Advance(TBBSManager::kSessionIdleMs);
  Channel.Take();
  EXPECT_TRUE(Bbs->EndIdleSession());
  EXPECT_FALSE(Bbs->GetSessionActive());
  EXPECT_EQ(Channel.Take(), "Nachricht verworfen.\r\nBBS> "
                            "*** 10 Minuten keine Eingabe \xE2\x80\x93 BBS-Sitzung beendet ***\r\n" + kBye);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0], "[BBS] Sitzung von DL1AAA auf Kanal 3 nach 10 Minuten ohne Eingabe beendet");
  // Nothing more happens once it is over, and the mailbox is free again.
  EXPECT_FALSE(Bbs->EndIdleSession());
  Login("DL4DDD", 0);
  EXPECT_TRUE(Bbs->GetSessionActive());
  EXPECT_EQ(Bbs->GetSessionChannel(), 0);
}

}  // namespace

namespace {

TEST_F(BBSPostLimit, MessagesDrawOnTheStationsStoreBudget) {
  auto disk = std::make_shared<TFakeFreeSpace>();
  auto budget = std::make_shared<TStationStoreBudget>(Clock, disk);
  Bbs.reset();
  Bbs = std::make_unique<TBBSManager>(TBBSSettings{Dir, [this] { return MyCall; }, budget}, Clock);
  Bbs->OnData = [this](int32_t ch, const std::string& text) { Channel.Pieces.emplace_back(ch, text); };
  std::vector<std::string> status;
  Bbs->OnStatus = [&](const std::string& m) { status.push_back(m); };
  Login("DL1AAA-2");
  EXPECT_NE(Post(1).find("Nachricht gespeichert (ID: 1)"), std::string::npos);
  EXPECT_EQ(budget->Use("DL1AAA").Files, 1u);
  EXPECT_GE(budget->Use("DL1AAA").Bytes, 512u);
  // Files stored elsewhere today (uploads, AutoBin) leave no room.
  budget->Charge("DL1AAA-5", 0, TStationStoreBudget::kFilesPerDay - 1);
  const std::string full =
      "Fehler: Tageslimit f\xC3\xBCr gespeicherte Dateien erreicht (max. 200 Dateien in 24 Stunden).\r\n";
  EXPECT_EQ(Say("S DL2BBB Noch eine\r"), full + kPrompt);
  EXPECT_FALSE(Bbs->GetComposing());
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0], "[Speicher] Mailbox-Nachricht von DL1AAA-2 abgelehnt: Tageslimit von 200 Dateien erreicht");
  // Room runs out while a message is typed: it is not stored, the older one stays.
  budget->Refund("DL1AAA", 0, 1);
  EXPECT_EQ(Say("S DL2BBB Lang\r"), "Private Nachricht an DL2BBB. Text eingeben, Ende mit ***END oder ^Z.\r\n");
  budget->Charge("DL1AAA", 0, 1);
  EXPECT_EQ(Say("Text\r***END\r"), full + "Nachricht verworfen.\r\nBBS> ");
  EXPECT_FALSE(Exists("000002.txt"));
  EXPECT_TRUE(Exists("000001.txt"));
}

}  // namespace

