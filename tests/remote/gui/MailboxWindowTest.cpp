// The mailbox window driven as the operator drives it: clicks on the grid
// and the buttons, editors filled through their widgets, every question
// answered from the test.
#include <QImage>
#include <QMenu>

#include "tests/fakes/NoRoom.h"
#include "tests/remote/gui/MailboxGuiFixture.h"

// LeakSanitizer calls this hook at start-up and ignores any leak whose stack passes through
// libfontconfig.so, so leaks inside that library do not fail a sanitizer run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Expected row fills, checked both through RowColor and on screen: rows 3 to 5 (bulletins) get
// kBulletin whether read or not, and unread private rows get kUnread.
const QColor kBulletin(0xA6, 0xCA, 0xF0);
const QColor kUnread(0xFF, 0xFF, 0x00);

// Gives the tests one group name. FillFixture, Open, RowOf, Dialogs, Bbs, Memo and the click
// helpers all come from TMailboxGuiTest.
class MailboxWindow : public TMailboxGuiTest {};

TEST_F(MailboxWindow, GridShowsEveryMessageFieldByFieldInItsColour) {
  FillFixture();
  TfrmBBS& f = Open();
  EXPECT_EQ(f.windowTitle(), "BBS-Nachrichtenverwaltung");
  EXPECT_EQ(f.size(), QSize(920, 575));
  // FillFixture leaves six messages with IDs 1 to 6, one row each.
  ASSERT_EQ(f.RowCount(), 6);
  QStringList headers;
  for (int c = 0; c < 7; ++c)
    headers << f.StringGrid1->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  EXPECT_EQ(headers, (QStringList{"ID", "Von", "An", "Rubrik", "Betreff", "Datum", "Gelesen"}));
  // A "|" in the subject moves no column.
  const int bar = RowOf(6);
  EXPECT_EQ(f.Cell(bar, 1), "DL3CCC");
  EXPECT_EQ(f.Cell(bar, 4), "a|b|c");
  EXPECT_EQ(f.Cell(bar, 5), "17.05.2024 13:45:30");
  EXPECT_EQ(f.Cell(bar, 6), "False");
  // A bulletin shows "*" as its recipient and its board in the Rubrik column.
  EXPECT_EQ(f.Cell(RowOf(3), 2), "*");
  EXPECT_EQ(f.Cell(RowOf(3), 3), "INFO");
  // Opening makes row 0 current, whichever message that row holds.
  EXPECT_EQ(f.CurrentRow(), 0);

  // A read private row has no colour of its own; it uses the palette's Base colour, so the
  // expectation follows the running style.
  const QColor window = QApplication::palette().color(QPalette::Base);
  const struct {
    int32_t Id;
    QColor Colour;
  } rows[] = {{1, kUnread}, {2, window}, {3, kBulletin}, {4, kBulletin}, {5, kBulletin}, {6, kUnread}};
  // What the screen shows: unselected cells are filled in the row's colour
  // right into their corners; the current row keeps the grid's highlight.
  const QImage shot = f.StringGrid1->viewport()->grab().toImage();
  // grab() returns an image at the device pixel ratio, so logical cell coordinates are scaled by
  // dpr before sampling. Without this, a HiDPI screen would sample the wrong cell.
  const qreal dpr = shot.devicePixelRatio();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Id);
    const int row = RowOf(r.Id);
    EXPECT_EQ(f.RowColor(row), r.Colour);
    const QRect cell = CellRect(row, 2);
    // Samples 3 px in from the right edge and 2 px up from the bottom edge of the recipient cell.
    // This shows the fill reaches the cell's corner, not just the area behind the text.
    const QColor shown = shot.pixelColor(QPoint(cell.right() - 3, cell.bottom() - 2) * dpr);
    // The current row is drawn with the selection highlight, so its pixel must differ from its row
    // colour.
    if (row == f.CurrentRow()) {
      EXPECT_NE(shown, r.Colour);
    } else {
      EXPECT_EQ(shown, r.Colour);
    }
  }
  f.DisplayMessage(1);
  // The save must succeed, so ShotPath has to name a writable place.
  EXPECT_TRUE(f.grab().save(QString::fromStdString(ShotPath("mailbox-window.png"))));
}

TEST_F(MailboxWindow, ReadMarksPrivateMessagesAndLeavesBulletinsAlone) {
  FillFixture();
  TfrmBBS& f = Open();
  // "Lesen" on an unread private message: shown, marked, refreshed.
  ClickRow(RowOf(6));
  Click(f.btnRead);
  // The pane lists "Key: value" header lines, then "---", then the body. Gelesen still reads False
  // because the text is built before the mark, while the store is already marked on the next line.
  EXPECT_TRUE(Memo().startsWith("Von: DL3CCC\nAn: DB0XYZ\nBetreff: a|b|c\nDatum: 17.05.2024 13:45:30\n"
                                "Gelesen: False\n---\nBetreff mit Strichen"));
  EXPECT_TRUE(Bbs->IsRead(6));
  EXPECT_EQ(f.Cell(RowOf(6), 6), "True");
  EXPECT_EQ(f.GetSelectedID(), 6);  // the row of the message shown stays current
  // Once read, the private row drops its unread colour and takes Base.
  EXPECT_EQ(f.RowColor(RowOf(6)), QApplication::palette().color(QPalette::Base));
  // A bulletin is shown with its board and stays unread.
  ClickRow(RowOf(3));
  Click(f.btnRead);
  EXPECT_TRUE(Memo().contains("Rubrik: INFO\nBetreff: Treffen"));
  EXPECT_FALSE(Bbs->IsRead(3));
  // A double click marks read in place: the current row stays.
  const int first = RowOf(1);
  Click(f.btnRefresh);
  ClickRow(RowOf(5));
  // Double-clicking row first while the row of message 5 is current makes first current, and it
  // stays current through the in-place refresh.
  DoubleClickRow(first);
  EXPECT_TRUE(Bbs->IsRead(1));
  EXPECT_EQ(f.CurrentRow(), first);
  EXPECT_EQ(f.Cell(first, 6), "True");
  EXPECT_TRUE(Memo().contains("Wie geht es?\nGruss Anna"));
}

TEST_F(MailboxWindow, PopupActsOnTheRightClickedRow) {
  FillFixture();
  TfrmBBS& f = Open();
  // Row 0 is current before the right click; the right click alone must move the current row to
  // message 4.
  ASSERT_EQ(f.CurrentRow(), 0);
  RightClickRow(RowOf(4));
  EXPECT_EQ(f.GetSelectedID(), 4);
  EXPECT_TRUE(f.PopupMenu1->isVisible());
  // The menu is hidden by hand, and the actions are triggered directly instead of being picked
  // from it.
  f.PopupMenu1->hide();
  // ConfirmAnswers is a queue with one answer for each question asked; true answers the single
  // delete question.
  Dialogs->ConfirmAnswers = {true};
  f.miDelete->trigger();
  EXPECT_FALSE(Exists("000004.txt"));
  // Each message is kept in a file named after its ID, zero-padded to six digits plus ".txt"; only
  // message 4's file goes.
  EXPECT_TRUE(Exists("000001.txt"));
  ASSERT_EQ(Dialogs->Confirms.size(), 1u);
  EXPECT_EQ(Dialogs->Confirms[0].Title, QString::fromUtf8("Löschen"));
  EXPECT_EQ(Dialogs->Confirms[0].Text, QString::fromUtf8("Nachricht Nr. 4 wirklich löschen?\nBetreff: Antenne"));
  // The read flags, on private messages and bulletins alike.
  RightClickRow(RowOf(2));
  f.PopupMenu1->hide();
  f.miMarkUnread->trigger();
  EXPECT_FALSE(Bbs->IsRead(2));
  EXPECT_EQ(f.RowColor(RowOf(2)), kUnread);
  // Marking unread also shows the message, so the pane reflects the new flag.
  EXPECT_TRUE(Memo().contains("Gelesen: False"));
  RightClickRow(RowOf(5));
  f.PopupMenu1->hide();
  f.miMarkRead->trigger();
  EXPECT_TRUE(Bbs->IsRead(5));
  // Marking a bulletin read leaves it kBulletin, because a bulletin's colour does not depend on
  // its read flag.
  EXPECT_EQ(f.RowColor(RowOf(5)), kBulletin);
}

TEST_F(MailboxWindow, DeleteAfterAnEditOrAReadTakesTheMessageShown) {
  FillFixture();
  TfrmBBS& f = Open();
  ClickRow(RowOf(4));
  // Each editor the window opens runs the next script in EditorScripts; this one accepts the text
  // unchanged.
  Dialogs->EditorScripts.push_back([](TfrmMessageEditor& e) { ClickOK(e); });
  Click(f.btnEdit);
  // After the edit the pane shows message 4. Delete then acts on the message shown, and the
  // confirm text names it.
  ASSERT_TRUE(Memo().contains("Betreff: Antenne"));
  Dialogs->ConfirmAnswers = {true};
  Click(f.btnDelete);
  EXPECT_FALSE(Exists("000004.txt"));
  EXPECT_TRUE(Exists("000001.txt"));
  ASSERT_EQ(Dialogs->Confirms.size(), 1u);
  EXPECT_EQ(Dialogs->Confirms[0].Text, QString::fromUtf8("Nachricht Nr. 4 wirklich löschen?\nBetreff: Antenne"));

  // Read, then refreshes: a message posted meanwhile moves no current row.
  ClickRow(RowOf(6));
  Click(f.btnRead);
  EXPECT_EQ(f.GetSelectedID(), 6);
  Bbs->PostPrivate("DL4DDD", "DB0XYZ", "Neu", "von einer Station");
  Click(f.btnRefresh);
  // 6 messages, minus message 4, plus the one just posted, gives 6 rows again.
  EXPECT_EQ(f.RowCount(), 6);
  EXPECT_EQ(f.GetSelectedID(), 6);
  // A row chosen without reading stays; when a station deletes it, the
  // row of the message shown becomes current, not the first one.
  ClickRow(RowOf(2));
  Click(f.btnRefresh);
  EXPECT_EQ(f.GetSelectedID(), 2);
  Bbs->DeleteMessage(2);
  Click(f.btnRefresh);
  // When the selected message 2 has vanished, selection falls back to message 6, the one in the
  // pane, and not to row 0.
  EXPECT_EQ(f.GetSelectedID(), 6);
  EXPECT_TRUE(Memo().contains("Betreff: a|b|c"));
}

TEST_F(MailboxWindow, DeleteAndResetAskFirst) {
  FillFixture();
  // The login creates one DL1AAA.usr file, which the reset question counts.
  Bbs->UpdateUserLogin("DL1AAA", BBSNow(*Clock));
  TfrmBBS& f = Open();
  ClickRow(RowOf(2));
  Click(f.btnRead);
  ClickRow(RowOf(2));
  Dialogs->ConfirmAnswers = {false};
  // The answer false keeps the file; the next Delete asks again and is answered true.
  Click(f.btnDelete);
  EXPECT_TRUE(Exists("000002.txt"));
  Dialogs->ConfirmAnswers = {true};
  Click(f.btnDelete);
  EXPECT_FALSE(Exists("000002.txt"));
  EXPECT_EQ(f.RowCount(), 5);
  // The pane keeps the text of message 2, which has now been deleted.
  EXPECT_TRUE(Memo().contains("schon gelesen"));  // the pane keeps what it showed

  Dialogs->ConfirmAnswers = {false};
  Click(f.btnReset);
  EXPECT_EQ(f.RowCount(), 5);
  EXPECT_TRUE(Exists("DL1AAA.usr"));
  // Three questions in total: two deletes and this reset.
  ASSERT_EQ(Dialogs->Confirms.size(), 3u);
  const TAsked& reset = Dialogs->Confirms[2];
  EXPECT_EQ(reset.Title, QString::fromUtf8("BBS zurücksetzen"));
  EXPECT_TRUE(reset.Warning);
  // After one deletion the store holds 5 messages and 1 user file, and the question gives these
  // counts.
  EXPECT_TRUE(reset.Text.contains("5 Nachrichten und 1 Benutzerdateien")) << reset.Text.toStdString();
  EXPECT_TRUE(Dialogs->Informs.empty());

  Dialogs->ConfirmAnswers = {true};
  Click(f.btnReset);
  EXPECT_EQ(f.RowCount(), 0);
  EXPECT_EQ(Memo(), "");
  // Reset removes every message and user file and leaves only counter.txt, set to "0\n".
  EXPECT_EQ(Entries(), std::vector<std::string>{"counter.txt"});
  EXPECT_EQ(Read("counter.txt"), "0\n");
  ASSERT_EQ(Dialogs->Informs.size(), 1u);
  EXPECT_EQ(Dialogs->Informs[0].Text, "BBS wurde zurückgesetzt.");
}

TEST_F(MailboxWindow, NewMessageThroughTheEditor) {
  TfrmBBS& f = Open();
  Dialogs->EditorScripts.push_back([](TfrmMessageEditor& e) {
    EXPECT_EQ(e.windowTitle(), "Neue Nachricht verfassen");
    // The recipient is limited to 6 characters. Typing "dl1-abcde" gives DL1ABC: letters are
    // upper-cased, '-' is dropped, and input stops at 6.
    EXPECT_EQ(e.RecipientMaxLength(), 6);
    EXPECT_EQ(e.focusWidget(), e.EditRecipient);
    Type(e.EditRecipient, "dl1-abcde");
    Type(e.EditSubject, "Treffen");
    TypeLines(e.MemoBody, {"Zeile 1", "Zeile 2"});
    EXPECT_EQ(e.EditRecipient->text(), "DL1ABC");
    ClickOK(e);
  });
  // Subject left empty: OK stores nothing and says nothing.
  Dialogs->EditorScripts.push_back([](TfrmMessageEditor& e) {
    Type(e.EditRecipient, "DL1ABC");
    Type(e.MemoBody, "Text");
    ClickOK(e);
  });
  Dialogs->EditorScripts.push_back([](TfrmMessageEditor& e) {
    Type(e.EditRecipient, "DL1ABC");
    Type(e.EditSubject, "s");
    Type(e.MemoBody, "Text");
    ClickCancel(e);
  });
  for (int i = 0; i < 3; ++i) Click(f.btnNew);
  // Three editors ran but only the first stored anything: the second had no subject and the third
  // was cancelled.
  EXPECT_EQ(Dialogs->EditorsRun, 3);
  ASSERT_EQ(f.RowCount(), 1);
  // The store was empty, so the first message gets ID 1; the sender is the fixture's own call,
  // DB0XYZ.
  const TBBSMessage m = Load(1);
  EXPECT_EQ(m.Value("Von"), "DB0XYZ");
  EXPECT_EQ(m.Value("An"), "DL1ABC");
  EXPECT_EQ(m.Value("Betreff"), "Treffen");
  // Each typed line is stored ending in a newline.
  EXPECT_EQ(GetBodyText(m), "Zeile 1\nZeile 2\n");
  EXPECT_FALSE(Exists("000002.txt"));
  EXPECT_TRUE(Dialogs->Informs.empty());
}

TEST_F(MailboxWindow, NewBoardNamesAreCheckedAgainstOneLimit) {
  TfrmBBS& f = Open();
  const struct {
    const char* Answer;
    // Blanks are trimmed and letters upper-cased. A board name is refused for '-', for more than
    // 10 characters, for being empty or blanks only, and for non-ASCII letters. Unlike the
    // recipient field, refused characters are not silently dropped.
    const char* Board;  // nullptr: refused
  } cases[] = {{" info ", "INFO"},         {"MY-BOARD", nullptr}, {"ABCDEFGHIJK", nullptr},
               {"", nullptr},              {"abcdefghij", "ABCDEFGHIJ"}, {"   ", nullptr},
               {"R\xC3\xBC" "ck", nullptr}};
  // Only accepted names create a message, so their IDs run 1, 2.
  int32_t expectId = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer);
    // Informs is cleared for each case, so the size check counts only this case's box.
    Dialogs->Informs.clear();
    Dialogs->TextAnswers = {{true, QString::fromUtf8(c.Answer)}};
    if (c.Board) {
      const QString board = c.Board;
      Dialogs->EditorScripts.push_back([board](TfrmMessageEditor& e) {
        EXPECT_EQ(e.windowTitle(), "Rubrik anlegen: " + board);
        EXPECT_TRUE(e.EditRecipient->isReadOnly());
        Type(e.EditRecipient, "XY");
        // The recipient is read-only here: typing XY leaves the board name unchanged.
        EXPECT_EQ(e.EditRecipient->text(), board);
        EXPECT_EQ(e.EditSubject->text(), "(Rubrik angelegt)");
        EXPECT_EQ(e.MemoBody->toPlainText(),
                  QString::fromUtf8("Diese Rubrik wurde vom Sysop angelegt.\nSie können hier Bulletins schreiben."));
        ClickOK(e);
      });
    }
    Click(f.btnNewBoard);
    ASSERT_EQ(Dialogs->TextAsks.back().Text, "Name (max. 10 Zeichen A-Z 0-9):");
    if (!c.Board) {
      ASSERT_EQ(Dialogs->Informs.size(), 1u);
      EXPECT_EQ(Dialogs->Informs[0].Text, QString::fromUtf8("Ungültiger Name."));
      continue;
    }
    EXPECT_TRUE(Dialogs->Informs.empty());
    const TBBSMessage m = Load(expectId++);
    // A board is created as a message addressed to "*" with the board in Kategorie.
    EXPECT_EQ(m.Value("An"), "*");
    EXPECT_EQ(m.Value("Kategorie"), c.Board);
    EXPECT_EQ(m.Value("Von"), "DB0XYZ");
  }
  // A cancelled input box does nothing.
  Dialogs->TextAnswers = {{false, "NEU"}};
  Click(f.btnNewBoard);
  // The cancelled input opens no editor, so the two accepted cases account for both editors and
  // both rows.
  EXPECT_EQ(Dialogs->EditorsRun, 2);
  EXPECT_EQ(f.RowCount(), 2);
  // Boards are listed here in alphabetical order, not in the order they were created.
  EXPECT_EQ(Bbs->GetBoards(), (std::vector<std::string>{"ABCDEFGHIJ", "INFO"}));
}

TEST_F(MailboxWindow, ReplyGoesToTheSender) {
  FillFixture();
  TfrmBBS& f = Open();
  ClickRow(RowOf(1));
  Dialogs->EditorScripts.push_back([](TfrmMessageEditor& e) {
    EXPECT_EQ(e.windowTitle(), "Antwort verfassen");
    EXPECT_FALSE(e.EditRecipient->isVisible());
    EXPECT_EQ(e.EditSubject->text(), "Re: Hallo");
    EXPECT_EQ(e.focusWidget(), e.EditSubject);
    Type(e.EditSubject, " geaendert");
    Type(e.MemoBody, "Danke, gut!");
    ClickOK(e);
  });
  Click(f.btnReply);
  // The six fixture messages take IDs 1 to 6, so the reply is stored as 7.
  const TBBSMessage m = Load(7);
  EXPECT_EQ(m.Value("Von"), "DB0XYZ");
  EXPECT_EQ(m.Value("An"), "DL1AAA");
  // " geaendert" was typed into the subject field, but the stored reply keeps "Re: Hallo".
  EXPECT_EQ(m.Value("Betreff"), "Re: Hallo");
  EXPECT_EQ(GetBodyText(m), "Danke, gut!\n");
  EXPECT_EQ(f.RowCount(), 7);
  // An empty body stores nothing.
  Dialogs->EditorScripts.push_back([](TfrmMessageEditor& e) { ClickOK(e); });
  Click(f.btnReply);
  // An empty body leaves ID 8 unused.
  EXPECT_FALSE(Exists("000008.txt"));
}

// The message went while the editor was open, deleted by its sender in a
// remote session: the operator is told, the station hears nothing.
TEST_F(MailboxWindow, ReplyToAMessageDeletedMeanwhileIsReportedInTheWindow) {
  FillFixture();
  TfrmBBS& f = Open();
  // Opens a remote session on channel 3 as DL1AAA, the sender of message 1.
  Bbs->StartSession(3, "DL1AAA");
  ClickRow(RowOf(1));
  Dialogs->EditorScripts.push_back([this](TfrmMessageEditor& e) {
    Type(e.MemoBody, "Antwort");
    // The remote command deletes message 1 while the editor is still open.
    EXPECT_EQ(Say("E 1\r"), "Nachricht geloescht.\r\n\r\nBBS> ");
    ClickOK(e);
  });
  Click(f.btnReply);
  // Nothing is sent to the station after its delete; the failed reply is told only in the window.
  EXPECT_EQ(Channel.Take(), "");
  EXPECT_FALSE(Exists("000007.txt"));
  ASSERT_EQ(Dialogs->Informs.size(), 1u);
  EXPECT_TRUE(Dialogs->Informs[0].Text.startsWith("Originalnachricht nicht gefunden."));
}

TEST_F(MailboxWindow, EditChangesOnlySubjectAndBody) {
  FillFixture();
  Bbs->MarkRead(3);
  const TBBSMessage before = Load(3);
  // Message 3 is marked read and the clock is moved on one hour, so any rewrite of Datum or the
  // read flag would show in the comparison below.
  Clock->Advance(3600 * 1000);
  TfrmBBS& f = Open();
  ClickRow(RowOf(3));
  Dialogs->EditorScripts.push_back([](TfrmMessageEditor& e) {
    EXPECT_EQ(e.windowTitle(), "Nachricht bearbeiten");
    EXPECT_FALSE(e.EditRecipient->isVisible());
    EXPECT_EQ(e.EditSubject->text(), "Treffen");
    EXPECT_EQ(e.MemoBody->toPlainText(), "Samstag 10 Uhr");
    e.EditSubject->selectAll();
    Type(e.EditSubject, "Treffen verschoben");
    // Ctrl+End puts the caret at the body's end. The empty first line then starts a new line
    // before "jetzt Sonntag".
    QTest::keyClick(e.MemoBody, Qt::Key_End, Qt::ControlModifier);
    TypeLines(e.MemoBody, {"", "jetzt Sonntag"});
    ClickOK(e);
  });
  Click(f.btnEdit);
  const TBBSMessage after = Load(3);
  EXPECT_EQ(after.Value("Betreff"), "Treffen verschoben");
  EXPECT_EQ(GetBodyText(after), "Samstag 10 Uhr\njetzt Sonntag\n");
  for (const char* key : {"ID", "Von", "An", "Kategorie", "Datum", "Gelesen"})
    EXPECT_EQ(after.Value(key), before.Value(key)) << key;
  EXPECT_EQ(after.Value("Gelesen"), "True");
  EXPECT_TRUE(Memo().contains("Betreff: Treffen verschoben"));
  // Untouched bytes in a foreign code page stay as they were.
  Write("000009.txt", "Von=DL5EEE\nAn=DB0XYZ\nBetreff=Gr\x81sse\n---\nS\x94hne\n");
  Click(f.btnRefresh);
  // The message is found as ID 9, which can only come from its file name.
  ClickRow(RowOf(9));
  Dialogs->EditorScripts.push_back([](TfrmMessageEditor& e) { ClickOK(e); });
  Click(f.btnEdit);
  // Accepting the editor unchanged must leave the file byte-identical.
  EXPECT_EQ(Read("000009.txt"), "Von=DL5EEE\nAn=DB0XYZ\nBetreff=Gr\x81sse\n---\nS\x94hne\n");
}

TEST_F(MailboxWindow, AMessagePostedByARemoteSessionShowsAtTheNextRefresh) {
  FillFixture();
  TfrmBBS& f = Open();
  Bbs->StartSession(2, "DL4DDD");
  // A station posts a message through the session; the open window does not change until Refresh.
  Say("S DB0XYZ Funkrunde\rHeute 20 Uhr\r***END\r");
  EXPECT_EQ(f.RowCount(), 6);
  Click(f.btnRefresh);
  ASSERT_EQ(f.RowCount(), 7);
  const int row = RowOf(7);
  EXPECT_EQ(f.Cell(row, 1), "DL4DDD");
  // The subject the station typed is shown upper-cased.
  EXPECT_EQ(f.Cell(row, 4), "FUNKRUNDE");
  EXPECT_EQ(f.RowColor(row), kUnread);
}

TEST_F(MailboxWindow, EmptyStoreOffersNothingToActOn) {
  TfrmBBS& f = Open();
  EXPECT_EQ(f.RowCount(), 0);
  // GetSelectedID returns 0 when there are no rows.
  EXPECT_EQ(f.GetSelectedID(), 0);
  // Every action on an empty grid does nothing: no editor, no question, no box, no text in the
  // pane.
  for (QPushButton* b : {f.btnRead, f.btnReply, f.btnEdit, f.btnDelete}) Click(b);
  for (QAction* a : {f.miMarkRead, f.miMarkUnread, f.miDelete, f.miReply}) a->trigger();
  EXPECT_EQ(Dialogs->EditorsRun, 0);
  EXPECT_TRUE(Dialogs->Confirms.empty());
  EXPECT_TRUE(Dialogs->Informs.empty());
  EXPECT_EQ(Memo(), "");
  f.DisplayMessage(42);
  // Showing an unknown ID puts the not-found text in the pane.
  EXPECT_EQ(Memo(), "Nachricht nicht gefunden.");
}

TEST_F(MailboxWindow, KeepsItsSizeWhenMaximised) {
  TfrmBBS& f = Open();
  f.setWindowState(Qt::WindowMaximized);
  QApplication::processEvents();
  // Maximising is undone: the state returns to normal and the size stays 920x575.
  EXPECT_EQ(f.windowState(), Qt::WindowNoState);
  EXPECT_EQ(f.size(), QSize(920, 575));
}

// A store that fails costs the operator nothing typed: the box says why
// and the editor opens again with the text; once there is room again, OK
// keeps it.
TEST_F(MailboxWindow, AStoreErrorIsToldAndTheEditorKeepsTheText) {
  const struct {
    const char* Name;
    // This is a pointer to member, so one loop can click the same button on each fresh window
    // through f.*(c.Button).
    QPushButton* TfrmBBS::*Button;
    bool HasRecipient;
    bool SubjectTyped;
    // Says whether the store puts the message under a new ID (new and reply) or rewrites message 1
    // (edit).
    bool NewNumber;
  } cases[] = {
      {"new", &TfrmBBS::btnNew, true, true, true},
      {"reply", &TfrmBBS::btnReply, false, false, true},
      {"edit", &TfrmBBS::btnEdit, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Removing the store and reopening gives every case the same six fixture messages.
    std::filesystem::remove_all(Dir);
    Reopen();
    FillFixture();
    TfrmBBS& f = Open();
    // Message 1 becomes the target for reply and edit.
    f.SelectRow(RowOf(1));
    Dialogs->Informs.clear();
    Dialogs->EditorScripts.clear();  // a case that failed leaves none to the next
    // While this holds a TNoRoom, the store's write fails. The first script creates it just before
    // OK, and the second script drops it so that its OK succeeds.
    std::unique_ptr<TNoRoom> full;
    const QString body = QString::fromUtf8("Zeile eins\nZeile zwei mit \xC3\xA4");
    // The scripts capture locals by reference; this is sound only because they run inside the
    // Click below.
    Dialogs->EditorScripts.push_back([&](TfrmMessageEditor& e) {
      if (c.HasRecipient) Type(e.EditRecipient, "DL1ABC");
      if (c.SubjectTyped) {
        e.EditSubject->clear();
        Type(e.EditSubject, "Betreff neu");
      }
      e.MemoBody->clear();
      TypeLines(e.MemoBody, body.split('\n'));
      full = std::make_unique<TNoRoom>();
      ClickOK(e);
    });
    Dialogs->EditorScripts.push_back([&](TfrmMessageEditor& e) {
      full.reset();
      EXPECT_TRUE(e.isVisible());
      if (c.HasRecipient) {
        EXPECT_EQ(e.EditRecipient->text(), "DL1ABC");
      }
      if (c.SubjectTyped) {
        EXPECT_EQ(e.EditSubject->text(), "Betreff neu");
      }
      EXPECT_EQ(e.MemoBody->toPlainText(), body);
      if (std::string(c.Name) == "new") e.grab().save(QString::fromStdString(ShotPath("MessageEditorAfterFailedStore.png")));
      ClickOK(e);
    });
    // One click runs both editors: the first OK fails, and the editor opens again with the text
    // for the second OK.
    Click(f.*(c.Button));
    // Drops the TNoRoom even if the second script never ran, so the next case can write.
    full.reset();
    EXPECT_EQ(Dialogs->EditorsRun, 2);
    Dialogs->EditorsRun = 0;
    ASSERT_EQ(Dialogs->Informs.size(), 1u);
    const QString told = Dialogs->Informs[0].Text;
    EXPECT_TRUE(told.startsWith("Fehler: Datei kann nicht geschrieben werden: ")) << told.toStdString();
    EXPECT_TRUE(told.endsWith("Die Nachricht wurde nicht gespeichert. Der Text steht weiter im Editor.")) << told.toStdString();
    // A reply types no subject, so only the body is checked for that case.
    const TBBSMessage m = Load(c.NewNumber ? Bbs->GetLastID() : 1);
    EXPECT_EQ(GetBodyText(m), "Zeile eins\nZeile zwei mit \xC3\xA4\n");
    if (c.SubjectTyped) {
      EXPECT_EQ(m.Value("Betreff"), "Betreff neu");
    }
    // Destroys the window before the next case removes the store folder.
    Form.reset();
  }
}

}  // namespace
