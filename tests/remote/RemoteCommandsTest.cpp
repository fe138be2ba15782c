/*
 * Exercises the remote command interpreter. It first tests the free functions that parse a
 * received line, build the help texts, clean file names, match masks and check bridge connect
 * arguments. It then tests TRemoteCommands on the fixture's recording driver and host. Each test
 * sends pieces as a far station would and compares what goes out on the driver, the host double's
 * records and the channel state. //QTH answers arrive through the poster the test pumps, and
 * delayed disconnects through timers it runs.
 */
#include "remote/core/AutoBinListing.h"
#include "remote/core/RemoteCommandText.h"
#include "terminal/core/session/SessionText.h"
#include "terminal/core/session/WriteCapture.h"
#include "tests/remote/RemoteCommandsFixture.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates or truncates path and fills it with size bytes of 'x'.
void WriteFile(const std::string& path, size_t size) {
  std::ofstream f(path, std::ios::binary);
  f << std::string(size, 'x');
}

}  // namespace

TEST(RemoteLineTest, ParsingExamples) {
  // A command starts with '//', on its own or after a single prompt such as 'Station>'. The word
  // is uppercased and the arguments trimmed. A blank after the slashes leaves the word empty. Only
  // trailing CR and LF are cut, so an inner CR stays part of the word.
  struct Case {
    const char* Piece;
    const char* Word;
    const char* Args;
  } cases[] = {
      {"Station> //time", "TIME", ""},
      {"//TIME", "TIME", ""},
      {"//TIME\r", "TIME", ""},
      {"  //Echo  hallo welt \r\n", "ECHO", "hallo welt"},
      {"// TIME", "", "TIME"},
      {"a> b>> //H", "", ""},
      {"//TIME\r//DIR", "TIME\r//DIR", ""},
      {"//h help", "H", "help"},
      {"no command", "", ""},
      {"/", "", ""},
  };
  for (const auto& c : cases) {
    const TRemoteLine l = ParseRemoteLine(c.Piece);
    EXPECT_EQ(l.Word, c.Word) << c.Piece;
    EXPECT_EQ(l.Arguments, c.Args) << c.Piece;
  }
}

TEST(RemoteLineTest, HelpTextsExactly) {
  const std::string longHelp = RemoteLongHelp();
  // The long help is compared by exact size, head and tail, so any change to its text must update
  // these figures.
  EXPECT_EQ(longHelp.size(), 1289u);
  EXPECT_EQ(longHelp.substr(0, 25), "[## Vantrelle 1.03b ##]\r\n");
  // Inside the long help, a bare CR separates some entries, as before UNLINK.
  EXPECT_NE(longHelp.find("(Bridge)\rUNLINK"), std::string::npos);
  EXPECT_EQ(longHelp.substr(longHelp.size() - 39), "Alle Befehle muessen mit // beginnen.\r\n");
  // The short help also joins its first two parts with a bare CR.
  EXPECT_EQ(RemoteShortHelp(),
            "[## Vantrelle 1.03b ##]\rRemote: HELP, H HELP, INFO, MH, C, BBS, RTT, VERSION, DISC.\r\n"
            "        (Ausfuehrliche Hilfe mit allen Befehlen gibt es mit H HELP).\r\n");
}

TEST(RemoteLineTest, SanitizeFileNameExamplesAndHostileNames) {
  // Directory parts are dropped for both '/' and backslash. Each disallowed byte, such as ':',
  // '*', CR, LF or a byte above 127, becomes '_'. Blanks and dots are trimmed from both ends, and
  // a name left empty becomes unnamed.txt.
  struct Case {
    std::string In, Out;
  } cases[] = {
      {"../../etc/passwd", "passwd"},
      {"a:b*c.txt", "a_b_c.txt"},
      {"...", "unnamed.txt"},
      {"", "unnamed.txt"},
      {" name.txt. ", "name.txt"},
      {" . .", "unnamed.txt"},
      {". . .x. .", "x"},
      {"..", "unnamed.txt"},
      {"dir\\..\\evil", "evil"},
      {"f\xC3\xBCr.txt", "f__r.txt"},
      {"a\r\nb", "a__b"},
      {"/", "unnamed.txt"},
  };
  for (const auto& c : cases) {
    const std::string s = SanitizeFileName(c.In);
    EXPECT_EQ(s, c.Out) << c.In;
    // Whatever the input, the result is never . or .., and cleaning it again changes nothing.
    EXPECT_NE(s, ".");
    EXPECT_NE(s, "..");
    EXPECT_EQ(SanitizeFileName(s), s) << c.In;  // a fixpoint
  }
}

TEST(RemoteLineTest, MaskMatcherIsPlain) {
  // Only '*' and '?' act as wildcards. Matching ignores case, and brackets and braces are plain
  // characters.
  struct Case {
    const char* Mask;
    const char* Name;
    bool Match;
  } cases[] = {
      {"*", "a.txt", true},      {"*.7pl", "x.7PL", true},  {"?.txt", "a.txt", true}, {"?.txt", "ab.txt", false},
      {"a*b*c", "axxbyyc", true}, {"a*b*c", "axxbyy", false}, {"[a].txt", "a.txt", false},
      {"[a].txt", "[a].txt", true}, {"{a,b}", "a", false},     {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskMatches(c.Mask, c.Name), c.Match) << c.Mask << " " << c.Name;
}

TEST(RemoteLineTest, BridgeConnectArguments) {
  // The target and up to eight digipeaters, joined by VIA or V, are uppercased into a TNC connect
  // command. Refused are an SSID above 15, an eight-character call, control bytes, a digipeater
  // without VIA or VIA without one, a ninth digipeater, a slash, a byte above 127, the own call in
  // any form or position, and the asking station as target.
  struct Case {
    std::string Args;
    bool Ok;
    std::string Command;
  } cases[] = {
      {"DB0ABC", true, "C DB0ABC"},
      {"db0abc-7", true, "C DB0ABC-7"},
      {"DB0ABC VIA DB0DIG DB0XX-15", true, "C DB0ABC VIA DB0DIG DB0XX-15"},
      {"DB0ABC v DB0DIG", true, "C DB0ABC VIA DB0DIG"},
      {"DB0ABC-16", false, ""},
      {"DB0ABCDE", false, ""},
      {"DB0ABC\rJHOST1", false, ""},
      {"DB0ABC\x1b" "D", false, ""},
      {"DB0ABC DB0DIG", false, ""},
      {"DB0ABC VIA", false, ""},
      {"DB0ABC VIA A B C D E F G H I", false, ""},
      {"DB0ABC VIA A B C D E F G H", true, "C DB0ABC VIA A B C D E F G H"},
      {"DL1AAA", false, ""},
      {"dl1aaa-0", false, ""},
      {"DB0XYZ", false, ""},
      {"DB0ABC VIA DL1AAA", false, ""},
      {"DB0ABC/DB0X", false, ""},
      {"D\xC3\xBC", false, ""},
      {"DB0ABC" + std::string(74, ' '), true, "C DB0ABC"},
      {"DB0ABC" + std::string(74, ' ') + "V", false, ""},
  };
  for (const auto& c : cases) {
    std::string cmd;
    // The second and third arguments are the own call and the asking station's call; both are
    // checked against the target.
    EXPECT_EQ(ParseBridgeConnect(c.Args, "DL1AAA", "DB0XYZ", &cmd), c.Ok) << c.Args;
    if (c.Ok) {
      EXPECT_EQ(cmd, c.Command) << c.Args;
    }
  }
}

TEST_F(TRemoteTest, AnswerTailWithAndWithoutPrompt) {
  // Each answer ends with CR LF and a prompt that names the far station and the own call.
  EXPECT_EQ(Answer("//MYCALL"), "Mein Rufzeichen: DL1AAA\r\n" + Tail());
  AppConfig.Terminal.ShowPrompt = false;
  // With the prompt switched off, and likewise on a bridged channel, the tail shrinks to a bare
  // CR.
  EXPECT_EQ(Answer("//MYCALL"), "Mein Rufzeichen: DL1AAA\r\n\r");
  AppConfig.Terminal.ShowPrompt = true;
  State.Channel(0).BridgePartner = 1;
  EXPECT_EQ(Answer("//MYCALL"), "Mein Rufzeichen: DL1AAA\r\n\r");
}

TEST_F(TRemoteTest, HelpForms) {
  // The long help needs HELP in all upper or all lower case; mixed case gets the short help, as
  // '?' does.
  EXPECT_EQ(Answer("//h help"), RemoteLongHelp() + Tail());
  EXPECT_EQ(Answer("//H HELP"), RemoteLongHelp() + Tail());
  EXPECT_EQ(Answer("//H Help"), RemoteShortHelp() + Tail());
  EXPECT_EQ(Answer("//?"), RemoteShortHelp() + Tail());
  // A malformed or unknown command gets no answer at all.
  EXPECT_EQ(Answer("// TIME"), "");
  EXPECT_EQ(Answer("//TIME\r//DIR"), "");
  EXPECT_EQ(Answer("//NOSUCH"), "");
}

TEST_F(TRemoteTest, EverySwitchOffGivesItsRefusal) {
  struct Case {
    const char* Line;
    // Each case names a switch of AppConfig.RemoteOn through a pointer to member, so a single loop
    // can turn each command off and on again.
    bool TRemoteOn::*Switch;
    const char* Name;
  } cases[] = {
      {"//H", &TRemoteOn::Help, "Help"},          {"//BBS", &TRemoteOn::BBS, "BBS"},
      {"//VER", &TRemoteOn::Version, "Version"},  {"//I", &TRemoteOn::Info, "Info"},
      {"//BELL", &TRemoteOn::Klingel, "Klingel"}, {"//TIME", &TRemoteOn::Time, "Time"},
      {"//MYCALL", &TRemoteOn::Mycall, "MYCALL"}, {"//STATUS", &TRemoteOn::Status, "Status"},
      {"//LS", &TRemoteOn::Dir, "DIR"},           {"//HEARD", &TRemoteOn::MHeard, "MHeard"},
      {"//ECHO", &TRemoteOn::Echo, "Echo"},       {"//PING", &TRemoteOn::RTT, "RTT"},
      {"//Q", &TRemoteOn::Disc, "DISC"},          {"//WRITE a", &TRemoteOn::Write, "WRITE"},
      {"//GET a", &TRemoteOn::RBin, "RBIN"},      {"//LOC 1 2", &TRemoteOn::Locator, "LOCATOR"},
      {"//LOCOORD", &TRemoteOn::Locoord, "LOCOORD"}, {"//LODIST", &TRemoteOn::Lodist, "LODIST"},
      {"//QTH", &TRemoteOn::QTH, "QTH"},          {"//CONNECT X", &TRemoteOn::Connect, "Connect"},
      {"//UNLINK", &TRemoteOn::Unlink, "UNLINK"},
  };
  for (const auto& c : cases) {
    // Switched off, the command answers with the display name from its case and a fixed refusal.
    AppConfig.RemoteOn.*c.Switch = false;
    EXPECT_EQ(Answer(c.Line), std::string(c.Name) + " - Befehl ist auf dieser Station deaktiviert.\r\n" + Tail())
        << c.Line;
    AppConfig.RemoteOn.*c.Switch = true;
    const std::string on = Answer(c.Line);
    EXPECT_EQ(on.find("Befehl ist auf dieser Station"), std::string::npos) << c.Line;
    Host.SessionChannel = -1;  // //BBS started the mailbox
    State.Channel(0).WriteModeActive = false;  // and //WRITE the upload
    State.Channel(0).WriteModeStreams.Reset();
  }
  // Runs the disconnect timer that //Q queued, so it fires while the fixture still exists.
  Host.RunTimers();
}

TEST_F(TRemoteTest, SimpleAnswers) {
  EXPECT_EQ(Answer("//TIME"), "Aktuelle Zeit: 17.05.2024 13:45:30\r\n" + Tail());
  // Echo puts a CR before the text and, given no argument, answers PONG.
  EXPECT_EQ(Answer("x> //echo hallo"), "\rhallo\r\n" + Tail());
  EXPECT_EQ(Answer("//ECHO"), "\rPONG\r\n" + Tail());
  EXPECT_EQ(Answer("//MH"), "Gehoerte Stationen (letzte 60 min):\r\nKeine Stationen geh\xC3\xB6rt.\r\n" + Tail());
  State.Channel(0).ChannelStatus.LinkState = 4;
  State.Channel(0).ChannelStatus.Tries = 2;
  State.Channel(0).ChannelStatus.Unacked = 3;
  EXPECT_EQ(Answer("//STATUS").substr(0, 8), "Channel:");
  EXPECT_NE(Answer("//STATUS").find(", Tries: 2, Unack: 3\r\n"), std::string::npos);
  EXPECT_NE(Answer("//VERSION").find("\r\nUp: "), std::string::npos);
  const std::string info = Answer("//INFO");
  EXPECT_NE(info.find("Sysop: DL1AAA"), std::string::npos);
  AppConfig.Terminal.SoundEnabled = false;
  Log.clear();
  Remote->HandleRemoteCommand(0, "//BELL");
  // With sound off, BELL sends its notice and the tail as two separate blocks.
  ASSERT_EQ(Log.size(), 2u);
  EXPECT_EQ(Log[0].Data, "Sysop hat Sound deaktiviert.\a\r\n");
  EXPECT_EQ(Log[1].Data, Tail());
}

TEST_F(TRemoteTest, GateAndMailboxRouting) {
  AppConfig.Terminal.RemoteEnabled = false;
  // With remote commands switched off, or the driver not in hostmode, nothing is answered.
  EXPECT_EQ(Answer("//H"), "");
  AppConfig.Terminal.RemoteEnabled = true;
  Driver->Host = false;
  EXPECT_EQ(Answer("//H"), "");
  Driver->Host = true;
  // The far side of a bridge made by //C: relayed, never interpreted.
  State.Channel(2).ConnectMadeByBridge = true;
  EXPECT_EQ(Answer("//ECHO x", 2), "");
  EXPECT_EQ(Answer("//C DB0ABC", 2), "");
  State.Channel(2).ConnectMadeByBridge = false;
  State.Channel(2).ConnectPending = true;
  // A channel whose connect is still pending is silent too.
  EXPECT_EQ(Answer("//ECHO x", 2), "");
  State.Channel(2).ConnectPending = false;

  // //BBS returns true, and the host double now holds the session on index 1.
  EXPECT_TRUE(Remote->HandleRemoteCommand(1, "//BBS"));
  EXPECT_EQ(Host.SessionChannel, 1);
  // While the session runs, the channel's pieces go to the mailbox unchanged and the interpreter
  // answers nothing.
  EXPECT_EQ(Answer("//TIME", 1), "");
  ASSERT_EQ(Host.MailboxTexts.size(), 1u);
  EXPECT_EQ(Host.MailboxTexts[0], "//TIME");
}

TEST_F(TRemoteTest, AMailboxSessionLeavesTheOtherChannelsTheirCommands) {
  EXPECT_TRUE(Remote->HandleRemoteCommand(1, "//BBS"));
  ASSERT_EQ(Host.SessionChannel, 1);
  // Another station is served as ever while the mailbox is taken.
  EXPECT_EQ(Answer("//TIME", 0), "Aktuelle Zeit: 17.05.2024 13:45:30\r\n" + Tail());
  EXPECT_EQ(Answer("//ECHO x", 2), "\rx\r\n" + Tail());
  // Its //BBS is told the mailbox is taken; the session stays where it is.
  State.Channel(2).ChannelRemoteCalls = "DL7QQQ";
  // The prompt now names DL7QQQ, the call set just before.
  EXPECT_EQ(Answer("//BBS", 2),
            "Die Mailbox ist gerade belegt, bitte sp\xC3\xA4ter noch einmal versuchen.\r\n\r\nDL7QQQ de DL1AAA>>");
  EXPECT_EQ(Host.SessionChannel, 1);
  // The monitor line counts channels from 1, so index 2 appears as Kanal 3 and the session's index
  // 1 as Kanal 2.
  EXPECT_EQ(State.MonitorLines.back(), "[BBS] DL7QQQ auf Kanal 3 abgewiesen: Mailbox belegt (Kanal 2)");
  EXPECT_TRUE(Host.MailboxTexts.empty());
}

TEST_F(TRemoteTest, BbsWithoutPlausibleCallIsRefused) {
  State.Channel(0).ChannelRemoteCalls = "";
  // With no call, the prompt still follows, with its call left empty.
  EXPECT_EQ(Answer("//BBS"), "BBS - Rufzeichen unbekannt.\r\n\r\n de DL1AAA>>");
  State.Channel(0).ChannelRemoteCalls = "???";
  // An implausible call is refused the same way and starts no session.
  EXPECT_EQ(Answer("//BBS").substr(0, 29), "BBS - Rufzeichen unbekannt.\r\n");
  EXPECT_EQ(Host.SessionChannel, -1);
}

TEST_F(TRemoteTest, RttTokens) {
  // The advance is chosen so that the token sent for this measurement is 1234.
  Clock.Advance(86400000ULL * 3 + 1234 - 1000000);
  Log.clear();
  // Starting a measurement returns false and sends the token as a //RTT line.
  EXPECT_FALSE(Remote->HandleRemoteCommand(0, "//RTT"));
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0].Data, "//RTT 1234\r\n");
  EXPECT_EQ(State.Channel(0).RttTokens, "1234");
  // The own token coming back ends the measurement silently; a foreign token is sent back.
  EXPECT_EQ(Answer("//RTT 1234"), "");
  EXPECT_EQ(Answer("//RTT 999"), "//RTT 999\r\n");
}

TEST_F(TRemoteTest, DiscSendsFarewellThenDisconnectAfterThePause) {
  Log.clear();
  // On a channel with no connection, //DISC sends only a command block and no farewell text.
  EXPECT_TRUE(Remote->HandleRemoteCommand(1, "//DISC"));  // channel 2 is not connected
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0].Kind, 'C');
  Log.clear();
  EXPECT_TRUE(Remote->HandleRemoteCommand(0, "//Q"));
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0].Kind, 'T');
  EXPECT_NE(Log[0].Data.find("Bis bald DB0XYZ.."), std::string::npos);
  ASSERT_EQ(Host.Timers.size(), 1u);
  // The disconnect follows 500 ms later through the host's timer, sent on driver channel 1 for
  // index 0.
  EXPECT_EQ(Host.Timers[0].first, 500u);
  Host.RunTimers();
  ASSERT_EQ(Log.size(), 2u);
  EXPECT_EQ(Log[1], (TSentBlock{'C', 1, "D"}));
  // A new connection meanwhile: the old farewell's "D" is not for it.
  Log.clear();
  Remote->HandleRemoteCommand(0, "//DISC");
  // The serial bump stands for a new connection, so the queued timer sends nothing and only the
  // farewell stays in the log.
  ++State.Channel(0).ConnectionSerial;
  Host.RunTimers();
  EXPECT_EQ(Log.size(), 1u);
}

TEST_F(TRemoteTest, WriteNeverOverwrites) {
  EXPECT_EQ(Answer("//WRITE"), "Fehler: Kein Dateiname angegeben. Verwendung: //write <dateiname>" + Tail());
  mkdir(WriteDir.c_str(), 0755);
  WriteFile(WriteDir + "log.txt", 5);
  // '../' is stripped and log.txt already exists, so the upload goes to log_1.txt and the old file
  // keeps its 5 bytes.
  EXPECT_EQ(Answer("//WRITE ../log.txt"), "Schreibe in Textdatei: \"log_1.txt\" (Maximal 1MB), beende mit ^Z oder ***END.\r");
  EXPECT_TRUE(State.Channel(0).WriteModeActive);
  struct stat st {};
  ASSERT_EQ(stat((WriteDir + "log.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 5);
  // A second //WRITE on a channel that is already writing is refused.
  EXPECT_EQ(Answer("//WRITE x"), "Fehler: Schreibmodus bereits aktiv f\xC3\xBCr diesen Kanal.\r");
  // A link in the name's place is not followed.
  symlinkat("/etc/passwd", AT_FDCWD, (WriteDir + "ln.txt").c_str());
  // Uses index 2, because index 0 is still in write mode.
  const std::string a = Answer("//WRITE ln.txt", 2);
  EXPECT_NE(a.find("\"ln_1.txt\""), std::string::npos) << a;
  // A long name is cut to 100 bytes.
  const std::string b = Answer("//WRITE " + std::string(300, 'a'), 3);
  // Uses index 3 for a fresh channel; the 300-character name is stored cut to 100.
  EXPECT_EQ(State.Channel(3).WriteModeFileNames, std::string(100, 'a'));
}

TEST_F(TRemoteTest, RbinChecks) {
  mkdir(AutoBinDir.c_str(), 0755);
  WriteFile(AutoBinDir + "ok.bin", 5242880);
  // ok.bin has exactly 5242880 bytes, the limit, and big.bin one byte more.
  WriteFile(AutoBinDir + "big.bin", 5242881);
  WriteFile(AutoBinDir + "empty.bin", 0);
  mkdir((AutoBinDir + "sub").c_str(), 0755);
  symlinkat("/etc/passwd", AT_FDCWD, (AutoBinDir + "link").c_str());
  WriteFile(AutoBinDir + "part.bin", 10);
  // part.bin counts as being received, so it is treated like a file that is not there.
  Host.Receiving.insert("part.bin");
  EXPECT_EQ(Answer("//RBIN"), "Fehler: Dateiname fehlt. Verwendung: //rbin <dateiname>\r\n" + Tail());
  // A folder, a link, a file in transfer and a missing name all get the same not-in-folder answer.
  for (const char* name : {"sub", "link", "part.bin", "nothere"}) {
    EXPECT_EQ(Answer(std::string("//RBIN ") + name),
              std::string("Fehler: Datei \"") + name + "\" nicht im AutoBin-Verzeichnis.\r\n" + Tail());
  }
  EXPECT_EQ(Answer("//RBIN empty.bin"),
            "Fehler: Datei \"empty.bin\" hat ungueltige Groesse (0 Bytes, max 5242880).\r\n" + Tail());
  // Over the limit, the answer names the size; GET reaches the same command as RBIN.
  EXPECT_NE(Answer("//GET big.bin").find("(5242881 Bytes"), std::string::npos);
  Host.SendActive.insert(0);
  EXPECT_EQ(Answer("//RBIN ok.bin"), "Fehler: Auf diesem Kanal laeuft bereits ein AutoBin-Transfer.\r\n" + Tail());
  Host.SendActive.clear();
  // '../' is stripped, and the host is asked to send ok.bin on this channel.
  EXPECT_TRUE(Remote->HandleRemoteCommand(0, "//RBIN ../ok.bin"));
  ASSERT_EQ(Host.Sends.size(), 1u);
  EXPECT_EQ(Host.Sends[0].second, "ok.bin");
}

TEST_F(TRemoteTest, ListingOfSixtyFilesAndWhatIsLeftOut) {
  // A missing folder and an empty one each give a one-line note.
  EXPECT_EQ(ListAutoBinFolder(AutoBinDir + "none/", ""), "(AutoBin-Verzeichnis nicht vorhanden)\r\n");
  mkdir(AutoBinDir.c_str(), 0755);
  EXPECT_EQ(ListAutoBinFolder(AutoBinDir, ""), "(keine Dateien)\r\n");
  for (int i = 0; i < 60; ++i) WriteFile(AutoBinDir + "f" + std::to_string(100 + i) + ".bin", 10);
  mkdir((AutoBinDir + "dir.bin").c_str(), 0755);
  symlinkat((AutoBinDir + "f100.bin").c_str(), AT_FDCWD, (AutoBinDir + "link.bin").c_str());
  WriteFile(AutoBinDir + "busy.bin", 10);
  // The predicate marks busy.bin as being in transfer.
  const std::string list = ListAutoBinFolder(AutoBinDir, "*.bin", [](const std::string& n) { return n == "busy.bin"; });
  size_t lines = 0;
  for (size_t at = 0; (at = list.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  // 52 lines: 50 shown files, the note about the 10 left out, and the totals line; 60 files of 10
  // bytes give 600.
  EXPECT_EQ(lines, 52u);
  EXPECT_NE(list.find("... (10 weitere Dateien nicht angezeigt)\r\n"), std::string::npos);
  EXPECT_NE(list.find("--- 60 Datei(en), 600 Bytes gesamt ---\r\n"), std::string::npos);
  // Links, busy files and folders are neither listed nor counted.
  EXPECT_EQ(list.find("link.bin"), std::string::npos);
  EXPECT_EQ(list.find("busy.bin"), std::string::npos);
  EXPECT_EQ(list.find("dir.bin"), std::string::npos);
  // The mask's path part is dropped, and f10? then matches f100 to f109.
  EXPECT_EQ(ListAutoBinFolder(AutoBinDir, "../f10?.bin").find("--- 10 Datei(en)") != std::string::npos, true);
  // //DIR takes its argument as the mask and names it in the header.
  EXPECT_EQ(Answer("//DIR f100.bin").substr(0, 34), "AutoBin-Inhalt: (Maske: f100.bin)\r");
}

TEST_F(TRemoteTest, LocatorCommands) {
  struct Case {
    // Each case checks only how the answer starts. Valid input gives the result; a comma decimal,
    // inf, nan, an out-of-range value, a missing argument or a four-character locator gives the
    // usage or error text.
    const char* Line;
    const char* Start;
  } cases[] = {
      {"//LOCATOR 48.79559 9.21837", "Dein Locator = JN48OT"},
      {"//LOC 48,79559 9,21837", "Locator-Berchnung"},
      {"//LOC inf 9", "Locator-Berchnung"},
      {"//LOC nan nan", "Locator-Berchnung"},
      {"//LOC 91 9", "Locator-Berchnung"},
      {"//LOC 48 -181", "Locator-Berchnung"},
      {"//LOC 48", "Locator-Berchnung"},
      {"//LOCOORD JN48OT", "Aus dem Locator \"JN48OT\" ergibt sich Breitengrad: 48.812"},
      {"//LOCOORD XX", "Koordinatenberechnung Eingabe nach diesem Format: //LOCOORD"},
      {"//LODIST JN48OT JN48PN", "Die zwei Locator Punkte sind 28.4"},
      {"//LODIST JN48OT", "Koordinatenberechnung Eingabe nach diesem Format: //LODIST"},
      {"//LODIST JN48 JN48PN", "Fehler bei der Berechnung!"},
      {"//QTH JN48", "QTH Ermittling: //QTH LOCATOR\r\n"},
  };
  for (const auto& c : cases) {
    const std::string a = Answer(c.Line);
    EXPECT_EQ(a.substr(0, std::strlen(c.Start)), c.Start) << c.Line << " -> " << a;
  }
}

// A station that follows the help must get its own locator: the help line
// names the arguments in the order the command reads them, the same order
// as the command's usage text and its example.
TEST_F(TRemoteTest, LocatorHelpNamesTheArgumentsInTheOrderTheCommandTakes) {
  const std::string help = RemoteLongHelp();
  const size_t at = help.find("\r\nLOCATOR ");
  ASSERT_NE(at, std::string::npos);
  // Cuts the LOCATOR line out of the help, from after its CR LF to the next one.
  const std::string line = help.substr(at + 2, help.find("\r\n", at + 2) - at - 2);
  EXPECT_EQ(line, "LOCATOR Breite Laenge - Berechnet den Maidenhead Locator");
  const std::vector<std::string> helpWords = SplitAtBlanks(line);
  ASSERT_GE(helpWords.size(), 3u);

  const std::string usage = Answer("//LOCATOR");
  const std::string form = "//LOCATOR ";
  const size_t u = usage.find(form);
  ASSERT_NE(u, std::string::npos) << usage;
  const std::vector<std::string> usageWords = SplitAtBlanks(usage.substr(u, usage.find("\r\n", u) - u));
  ASSERT_GE(usageWords.size(), 3u);
  for (size_t i = 1; i <= 2; ++i) {
    // rfind at position 0 checks that each usage word starts with the help word in the same
    // position, so both name latitude before longitude.
    EXPECT_EQ(usageWords[i].rfind(helpWords[i], 0), 0u) << helpWords[i] << " / " << usageWords[i];
  }
  // The example of the usage text, latitude first, is the locator of that place.
  EXPECT_EQ(Answer("//LOCATOR 48.79559 9.21837").substr(0, 21), "Dein Locator = JN48OT");
}

TEST_F(TRemoteTest, QthAnswersLaterWithControlBytesReplaced) {
  // CR, LF and the control byte each become a space in the answer, as the expected text shows.
  Host.Place = "Stuttgart\r\nD\x01" "X";
  Log.clear();
  EXPECT_TRUE(Remote->HandleRemoteCommand(0, "//QTH JN48OT"));
  // The answer is not sent at once. It is posted from the worker; WaitForPost waits for the post
  // and Pump delivers it on this thread.
  EXPECT_TRUE(Log.empty());
  ASSERT_TRUE(Poster->WaitForPost(10000));
  Poster->Pump();
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0].Data, "QTH f\xC3\xBCr \"JN48OT\" ist: Stuttgart  D X.\r\n" + Tail());
  // The station went away meanwhile: the answer is dropped.
  Log.clear();
  Remote->HandleRemoteCommand(0, "//QTH JN48OT");
  // The station reconnected before the answer came, so the posted answer is dropped.
  ++State.Channel(0).ConnectionSerial;
  ASSERT_TRUE(Poster->WaitForPost(10000));
  Poster->Pump();
  EXPECT_TRUE(Log.empty());
}

TEST_F(TRemoteTest, QthRunsOneQueryAtATimeAndEachChannelHasOneWaiting) {
  // A service that answers only when the test lets it.
  std::atomic<int> released{0}, started{0};
  // Query number n answers 'Ort n' once released is above n, or gives up when stopped.
  Host.Query = [&](const std::function<bool()>& stop) {
    const int mine = started++;
    while (mine >= released.load() && !stop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return "Ort " + std::to_string(mine);
  };
  // Driver channels 1 to 4 are all connected, so every index can be answered.
  for (int i = 0; i < 4; ++i) Driver->Statuses[i + 1].Connected = true;
  // One station asks five times: its first query is taken, the rest are
  // told to wait for it.
  Log.clear();
  EXPECT_TRUE(Remote->HandleRemoteCommand(0, "//QTH JN48OT"));
  EXPECT_TRUE(Log.empty());
  const std::string busy = "QTH-Abfrage belegt, bitte sp\xC3\xA4ter erneut versuchen.\r\n" + Tail();
  // The four further requests from index 0 are refused while its first query runs.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Answer("//QTH JN48OT"), busy);
  // The other stations are not kept out by it.
  for (int ch = 1; ch < 4; ++ch) EXPECT_EQ(Answer("//QTH JN48OT", ch), "") << ch;
  // Indexes 1 to 3 each queued a query and got no answer yet; a second request from index 3 is
  // refused.
  EXPECT_EQ(Answer("//QTH JN48OT", 3), busy);
  Log.clear();
  // Releasing four lets the queries run one at a time in submission order, so index i gets 'Ort i'
  // on driver channel i + 1.
  released.store(4);
  std::string all;
  for (int answers = 0; answers < 4;) {
    ASSERT_TRUE(Poster->WaitForPost(10000));
    // Pump returns how many posts it delivered, so the loop ends after four answers however they
    // are batched.
    answers += Poster->Pump();
  }
  std::vector<int32_t> channels;
  for (const auto& b : Log) {
    all += b.Data;
    channels.push_back(b.Channel);
  }
  std::string want;
  for (int i = 0; i < 4; ++i) want += "QTH f\xC3\xBCr \"JN48OT\" ist: Ort " + std::to_string(i) + ".\r\n" + Tail();
  EXPECT_EQ(all, want);
  EXPECT_EQ(channels, (std::vector<int32_t>{1, 2, 3, 4}));
  // Only four queries ran; the refused requests never started one.
  EXPECT_EQ(started.load(), 4);
  // Answered, the first station may ask again.
  EXPECT_TRUE(Remote->HandleRemoteCommand(0, "//QTH JN48OT"));
  // Index 0 was accepted again once answered; releasing a fifth lets its query end.
  released.store(5);
  ASSERT_TRUE(Poster->WaitForPost(10000));
}

TEST_F(TRemoteTest, ClosingAbandonsRunningAndWaitingQueries) {
  std::atomic<int> started{0};
  std::atomic<bool> stopped{false};
  Host.Query = [&](const std::function<bool()>& stop) {
    ++started;
    while (!stop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stopped.store(true);
    return std::string("zu spaet");
  };
  // The four later requests from the same channel are refused, so only one query ever exists.
  for (int i = 0; i < 5; ++i) Remote->HandleRemoteCommand(0, "//QTH JN48OT");
  // Waits up to about 20 seconds for the worker to start the query.
  for (int i = 0; i < 20000 && started.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Log.clear();
  Remote.reset();  // would wait forever for a query it did not stop
  // Destroying the interpreter made the running query see its stop test.
  EXPECT_TRUE(stopped.load());
  EXPECT_EQ(started.load(), 1);
  Poster->Pump();
  // The result the stopped query returned is not delivered.
  EXPECT_TRUE(Log.empty());
}

TEST_F(TRemoteTest, ConnectAndUnlink) {
  EXPECT_EQ(Answer("//C"), "Fehler: Rufzeichen fehlt. Verwendung: //C <Rufzeichen>" + Tail());
  // A CR followed by a TNC command, a part after ';' and the own call are all refused as invalid.
  EXPECT_EQ(Answer("//C DB0ABC\rJHOST1"), "Fehler: Ungueltiges Rufzeichen.\r\n" + Tail());
  EXPECT_EQ(Answer("//C DB0ABC ;X"), "Fehler: Ungueltiges Rufzeichen.\r\n" + Tail());
  EXPECT_EQ(Answer("//C DL1AAA"), "Fehler: Ungueltiges Rufzeichen.\r\n" + Tail());
  // Channel 2 is connected, channel 3 has a connect pending: channel 4 it is.
  Driver->Statuses[2].Connected = true;
  State.Channel(2).ConnectPending = true;
  // Indexes 1 and 2 are busy, so index 3 (driver channel 4) takes the connect. The C command goes
  // out there, and the host records target 3 for requester 0.
  const std::string a = Answer("//C db0abc");
  EXPECT_EQ(a, "Verbindung zu DB0ABC auf Kanal 4 wird aufgebaut..." + Tail());
  EXPECT_EQ(Log[0], (TSentBlock{'C', 4, "C DB0ABC"}));
  ASSERT_EQ(Host.Pending.size(), 1u);
  EXPECT_EQ(Host.Pending[0], (std::pair<int32_t, int32_t>{3, 0}));
  // Kept for the station's notice should the connect fail.
  EXPECT_EQ(State.Channel(3).BridgeTarget, "DB0ABC");
  // The connect on channel 4 failed; channel 4 still waits for the TNC's word.
  State.Channel(3).BridgePending = -1;
  // The host double left ConnectPending set on index 3, so with the other channels still busy no
  // channel is free.
  EXPECT_EQ(Answer("//C DB0ABD"), "Fehler: Kein freier Kanal verf\xC3\xBCgbar." + Tail());

  EXPECT_EQ(Answer("//UNLINK"), "Keine Bridge auf diesem Kanal." + Tail());
  State.Channel(0).BridgePartner = 1;
  State.Channel(1).BridgePartner = 0;
  // A channel that is already bridged cannot start another bridge; this refusal ends in a bare CR
  // without a prompt.
  EXPECT_EQ(Answer("//C X"), "Fehler: Dieser Kanal ist bereits mit einer Bridge verbunden.\r");
  const std::string u = Answer("//UNLINK");
  // UNLINK disconnects the partner, index 1 on driver channel 2, and clears the partner's record.
  EXPECT_EQ(Log[0], (TSentBlock{'C', 2, "D"}));
  EXPECT_EQ(u, "Bridge aufgeloest, Verbindung auf Kanal 2 getrennt." + Tail());
  EXPECT_EQ(State.Channel(1).BridgePartner, -1);
}

namespace {

// Every bridge record of every channel is -1: nothing points anywhere.
void ExpectNoBridgeRecords(const TVantrelleState& state) {
  for (int32_t i = 0; i < state.ChannelCount; ++i) {
    EXPECT_EQ(state.Channel(i).BridgePartner, -1) << "channel " << i + 1;
    EXPECT_EQ(state.Channel(i).BridgePending, -1) << "channel " << i + 1;
  }
}

// Keeps only the command blocks of a log, in their order.
std::vector<TSentBlock> CommandsIn(const std::vector<TSentBlock>& log) {
  std::vector<TSentBlock> out;
  for (const auto& b : log) {
    if (b.Kind == 'C') out.push_back(b);
  }
  return out;
}

}  // namespace

TEST_F(TRemoteTest, OneBridgePerCallerAndUnlinkEndsEveryConnectionMadeForIt) {
  EXPECT_EQ(Answer("//C DL2XYZ"), "Verbindung zu DL2XYZ auf Kanal 2 wird aufgebaut..." + Tail());
  // Before the first connect has completed: refused, nothing on the wire.
  EXPECT_EQ(Answer("//C DL3XYZ"), "Fehler: F\xC3\xBCr diesen Kanal wird bereits eine Bridge aufgebaut." + Tail());
  // Answer cleared the log first, so this looks only at what the second //C sent.
  EXPECT_TRUE(CommandsIn(Log).empty());
  EXPECT_EQ(Host.Pending.size(), 1u);

  // UNLINK ends the connect still under way.
  EXPECT_EQ(Answer("//UNLINK"), "Bridge aufgeloest, Verbindung auf Kanal 2 getrennt." + Tail());
  // The only command is D on driver channel 2, the channel the pending connect used.
  EXPECT_EQ(CommandsIn(Log), (std::vector<TSentBlock>{{'C', 2, "D"}}));
  EXPECT_TRUE(View.MonitorTexts().back() == "[Bridge] Kanal 2 wird getrennt (UNLINK)");
  ExpectNoBridgeRecords(State);
  EXPECT_EQ(Answer("//UNLINK"), "Keine Bridge auf diesem Kanal." + Tail());

  // An established bridge, and a channel left pointing at the caller
  // without being pointed at: both end, no record is left.
  Driver->Statuses[2].Connected = true;
  Driver->Statuses[3].Connected = true;
  State.Channel(0).BridgePartner = 1;
  State.Channel(1).BridgePartner = 0;
  // Index 2 points at the caller without being its partner, so UNLINK disconnects it too, on
  // driver channel 3.
  State.Channel(2).BridgePartner = 0;
  EXPECT_EQ(Answer("//UNLINK"), "Bridge aufgeloest, Verbindung auf Kanal 2 getrennt." + Tail());
  EXPECT_EQ(CommandsIn(Log), (std::vector<TSentBlock>{{'C', 2, "D"}, {'C', 3, "D"}}));
  ExpectNoBridgeRecords(State);
}

TEST_F(TRemoteTest, ForeignRttTokenGoesBackOnceSoALoopBetweenTwoTerminalsDies) {
  // A second terminal running the same interpreter, joined to this one's
  // first channel: what one sends there, the other receives.
  struct TOther {
    TVantrelleState State;
    TRecordingView View{State};
    TChannelOutput Output{State, View};
    TRemoteTestHost Host;
    std::vector<TSentBlock> Log;
    std::unique_ptr<TRemoteCommands> Remote;
  } b;
  // The second terminal shares the clock and poster but has its own state, driver log and host.
  // Its far station is DL1AAA, this fixture's own call.
  b.State.ChannelCount = 4;
  CreateChannelRecords(b.State);
  auto d = std::make_unique<TRemoteTestDriver>(&b.Log);
  d->Statuses[1].Connected = true;
  b.State.Driver = std::move(d);
  b.State.Channel(0).ChannelRemoteCalls = "DL1AAA";
  b.Host.State = &b.State;
  b.Remote = std::make_unique<TRemoteCommands>(b.State, b.Output, Clock, b.Host, Poster);

  // Somebody typed two tokens of nobody's measurement at the other terminal.
  Log.clear();
  // Tokens that neither side started, so both sides see them as foreign.
  b.Remote->HandleRemoteCommand(0, "//RTT 4711\r");
  b.Remote->HandleRemoteCommand(0, "//RTT 4712\r");
  int fromA = 0, fromB = 0, rounds = 0;
  // Each round hands what each side sent to the other; a loop that never died would run into the
  // 200-round bound.
  for (; rounds < 200 && !(Log.empty() && b.Log.empty()); ++rounds) {
    auto toB = std::exchange(Log, {});
    auto toA = std::exchange(b.Log, {});
    for (const auto& blk : toB) {
      ++fromA;
      b.Remote->HandleRemoteCommand(0, blk.Data);
    }
    for (const auto& blk : toA) {
      ++fromB;
      Remote->HandleRemoteCommand(0, blk.Data);
    }
  }
  EXPECT_LT(rounds, 200);
  EXPECT_EQ(fromB, 2);  // each token went back once from each side
  EXPECT_EQ(fromA, 2);

  // Long after, the same token may go back again.
  Clock.Advance(TRemoteCommands::kRttReflectMs);
  // After kRttReflectMs, 4711 is reflected again.
  EXPECT_EQ(Answer("//RTT 4711"), "//RTT 4711\r\n");
  // A flood of new tokens: a bounded number goes back, then none.
  int back = 0;
  for (int t = 0; t < 40; ++t) back += Answer("//RTT " + std::to_string(9000 + t)).empty() ? 0 : 1;
  // The expected count is one below kRttReflectMax, with the reflection of 4711 made just before.
  EXPECT_EQ(back, static_cast<int>(TRemoteCommands::kRttReflectMax) - 1);
  // The own measurement is untouched by all this.
  Log.clear();
  Remote->HandleRemoteCommand(0, "//RTT");
  ASSERT_EQ(Log.size(), 1u);
  // A fresh own measurement still sends a //RTT token.
  EXPECT_EQ(Log[0].Data.rfind("//RTT ", 0), 0u);
}

TEST_F(TRemoteTest, WriteIsRefusedOnceTheWriteFolderIsFull) {
  mkdir(WriteDir.c_str(), 0755);  // made at start already
  // A sparse file stands for the uploads so far; a link to a big file
  // elsewhere is not the folder's.
  const std::string held = WriteDir + "bisher.txt";
  WriteFile(held, 0);
  // truncate makes a sparse file of kFolderLimit bytes without writing them.
  ASSERT_EQ(truncate(held.c_str(), TWriteCapture::kFolderLimit), 0);
  WriteFile((Home.Path() + "/gross.bin"), 0);
  ASSERT_EQ(truncate((Home.Path() + "/gross.bin").c_str(), TWriteCapture::kFolderLimit), 0);
  // The link points at a file of the same size outside the folder, and FolderBytes below does not
  // count it.
  ASSERT_EQ(symlink((Home.Path() + "/gross.bin").c_str(), (WriteDir + "link.bin").c_str()), 0);
  EXPECT_EQ(TWriteCapture::FolderBytes(WriteDir), TWriteCapture::kFolderLimit);
  EXPECT_EQ(Answer("//WRITE b.txt"), "Fehler: Schreibverzeichnis voll (max. 50 MB)." + Tail());
  EXPECT_FALSE(State.Channel(0).WriteModeActive);
  struct stat st {};
  // lstat finds no b.txt: the refusal created nothing.
  EXPECT_NE(lstat((WriteDir + "b.txt").c_str(), &st), 0);

  // The operator makes room: a refusal reads the folder again, so the next
  // upload finds it.
  ASSERT_EQ(truncate(held.c_str(), TWriteCapture::kFolderLimit - 1), 0);
  EXPECT_EQ(Answer("//WRITE a.txt"), "Schreibe in Textdatei: \"a.txt\" (Maximal 1MB), beende mit ^Z oder ***END.\r");
  // After the refusal, the next //WRITE read the folder again: one reading for the refusal and one
  // for this start.
  EXPECT_EQ(State.WriteFolderUse.Readings(), 2u);
  // Uploads that fit do not read it at all: the count is kept.
  for (int i = 0; i < 3; ++i) {
    State.Channel(0).WriteModeActive = false;
    State.Channel(0).WriteModeStreams.Reset();
    EXPECT_EQ(Answer("//WRITE c.txt").rfind("Schreibe in Textdatei: ", 0), 0u);
  }
  // The three uploads that fit use the kept figure, so the count stays at 2.
  EXPECT_EQ(State.WriteFolderUse.Readings(), 2u);
}

TEST_F(TRemoteTest, Figures) {
  // A piece that is no command runs for every received piece.
  const std::string piece = "Hallo, wie geht es dir heute? Hier ist alles gut. 73 de DB0XYZ\r";
  constexpr int kRounds = 200000;
  const auto t0 = std::chrono::steady_clock::now();
  int hits = 0;
  // Checks only that no piece is taken as a command; the time per piece is printed, not asserted.
  for (int i = 0; i < kRounds; ++i) hits += Remote->HandleRemoteCommand(0, piece) ? 1 : 0;
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / kRounds;
  EXPECT_EQ(hits, 0);
  std::printf("[figure] non-command piece: %.1f ns\n", ns);

  mkdir(AutoBinDir.c_str(), 0755);
  for (int i = 0; i < 10000; ++i) {
    // Ten thousand one-byte files in the AutoBin folder.
    const int fd = ::open((AutoBinDir + "file" + std::to_string(i) + ".bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::write(fd, "x", 1);
    ::close(fd);
  }
  const auto t1 = std::chrono::steady_clock::now();
  const std::string a = Answer("//DIR");
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
  // Only the first thousand entries are read, and the station is told.
  EXPECT_NE(a.find(" weitere Dateien nicht angezeigt)\r\n"), std::string::npos);
  // The listing reads only the first thousand directory entries, says so, and counts only those.
  EXPECT_NE(a.find("... (mehr als 1000 Eintraege im Verzeichnis, nur diese gezaehlt)\r\n"), std::string::npos);
  const size_t totals = a.find("--- ");
  ASSERT_NE(totals, std::string::npos);
  const std::string counted = a.substr(totals + 4, a.find(" Datei(en)", totals) - totals - 4);
  // The count is allowed to be 998 to 1000, depending on which entries the first thousand read
  // include.
  EXPECT_TRUE(counted == "998" || counted == "999" || counted == "1000") << counted;
  std::printf("[figure] //DIR on 10,000 files: %.2f ms\n", ms);

  // //WRITE into a folder of 10,000 files: read once, then kept.
  const std::string savedWriteDir = WriteDir;
  // Points the write folder at the 10,000 files; WriteDir is restored after the three uploads.
  WriteDir = AutoBinDir;
  double writes[3];
  for (double& w : writes) {
    State.Channel(0).WriteModeActive = false;
    State.Channel(0).WriteModeStreams.Reset();
    const auto tw = std::chrono::steady_clock::now();
    EXPECT_EQ(Answer("//WRITE neu.txt").rfind("Schreibe in Textdatei: ", 0), 0u);
    w = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tw).count();
  }
  WriteDir = savedWriteDir;
  State.Channel(0).WriteModeActive = false;
  State.Channel(0).WriteModeStreams.Reset();
  // Three uploads read the folder only once.
  EXPECT_EQ(State.WriteFolderUse.Readings(), 1u);
  std::printf("[figure] //WRITE into 10,000 files: first %.2f ms, then %.2f and %.2f ms\n", writes[0], writes[1],
              writes[2]);

  // What WRITE pays to look at a full write folder before it starts.
  const auto t2 = std::chrono::steady_clock::now();
  // 10,000 files of one byte each total 10000 bytes.
  EXPECT_EQ(TWriteCapture::FolderBytes(AutoBinDir), 10000u);
  std::printf("[figure] write folder size over 10,000 files: %.2f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t2).count());
}
