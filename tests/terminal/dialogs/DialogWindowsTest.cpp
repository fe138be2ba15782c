// The confirmation dialog, the TNC command dialog, the editor and the
// information window on the offscreen platform.
#include "DialogTestSupport.h"
#include "common/AtomicFile.h"
#include "terminal/core/dialogs/InfoText.h"
#include "terminal/gui/CloseWriteDialog.h"
#include "terminal/gui/CommandForm.h"
#include "terminal/gui/EditForm.h"
#include "terminal/gui/GermanMessageDialog.h"
#include "terminal/gui/InfoForm.h"
#include "tests/fakes/TempDir.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

// fontconfig keeps a cache for the life of the process; under
// LeakSanitizer it shows up as a leak that is not ours (one definition for
// the whole test program).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using B = TMsgDlgBtn;

// The fixture only makes sure the single offscreen QApplication exists before a test builds any
// widget.
class DialogWindowsTest : public testing::Test {
protected:
  void SetUp() override { TestApp(); }
};

// Sends one key press, with no modifiers and no release, straight to w through sendEvent, so it is
// delivered at once to that widget and not to whichever widget has focus.
void Key(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// OnNextModal is armed before ShowGermanMessageDialog because the show call blocks in the dialog's
// own event loop. The callback runs inside that loop, so answer must end the dialog or the call
// never returns; the 20 s limit only covers waiting for the window to appear. The default buttons
// are Yes and No.
int32_t AnswerWith(std::function<void(TGermanMessageDialog&)> answer, TMsgDlgButtons buttons = {B::mbYes, B::mbNo}) {
  OnNextModal([answer](QWidget* w) { answer(*static_cast<TGermanMessageDialog*>(w)); });
  return ShowGermanMessageDialog("Kanalinhalt 1 wirklich löschen?", "Bestätigung", TMsgDlgType::mtConfirmation,
                                 buttons);
}

// Five ways to end a Yes/No question. Each button gives its own result, Escape gives the escape
// button's result, Return gives the default's, and closing the frame gives Cancel even though
// there is no Cancel button.
TEST_F(DialogWindowsTest, ConfirmationAnswersByButtonKeyAndFrame) {
  EXPECT_EQ(AnswerWith([](TGermanMessageDialog& d) { d.Buttons[0]->click(); }), mr::Yes);
  EXPECT_EQ(AnswerWith([](TGermanMessageDialog& d) { d.Buttons[1]->click(); }), mr::No);
  // Escape is sent to the Yes button itself, yet the answer is No, the escape button's result.
  EXPECT_EQ(AnswerWith([](TGermanMessageDialog& d) { Key(d.Buttons[0], Qt::Key_Escape); }), mr::No);
  // Return goes to the focused widget if there is one and otherwise to the dialog, so the case
  // does not depend on which button took focus.
  EXPECT_EQ(AnswerWith([](TGermanMessageDialog& d) { Key(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_Return); }), mr::Yes);
  EXPECT_EQ(AnswerWith([](TGermanMessageDialog& d) { d.close(); }), mr::Cancel);
  // Help answers nothing and leaves the dialog open.
  EXPECT_EQ(AnswerWith(
                [](TGermanMessageDialog& d) {
                  // With {mbOK, mbHelp} the help button is the last one. Clicking it must leave
                  // the dialog open, so OK is clicked afterwards to end the loop; without that
                  // click the show call would keep waiting.
                  d.Buttons.back()->click();
                  EXPECT_TRUE(d.isVisible());
                  d.Buttons[0]->click();
                },
                {B::mbOK, B::mbHelp}),
            mr::OK);
}

// The question of a write that failed at the close: only its second
// button ends without the file; a key or the frame tries again. Its long
// captions are readable and its buttons stay inside the dialog.
TEST_F(DialogWindowsTest, CloseWriteQuestionEndsWithoutTheFileOnlyByItsButton) {
  // The question is built from the path and the error text; the dialog's message is compared with
  // this same string, so the test does not fix its wording.
  const std::string question = CloseWriteQuestion("/home/op/Vantrelle/Save/qso.json",
                                                  "cannot write /home/op/Vantrelle/Save/qso.json.tmpAbc123: No space "
                                                  "left on device");
  // One row per way of ending the dialog: Name labels a failure, Answer acts on the open dialog,
  // and Expected is what AskAboutCloseWrite must return.
  const struct {
    const char* Name;
    std::function<void(TGermanMessageDialog&)> Answer;
    TCloseWriteAnswer Expected;
  } cases[] = {
      {"Nochmal versuchen", [](TGermanMessageDialog& d) { d.Buttons[0]->click(); }, TCloseWriteAnswer::TryAgain},
      {"Trotzdem beenden", [](TGermanMessageDialog& d) { d.Buttons[1]->click(); }, TCloseWriteAnswer::EndWithout},
      {"Escape", [](TGermanMessageDialog& d) { Key(d.Buttons[1], Qt::Key_Escape); }, TCloseWriteAnswer::TryAgain},
      {"Enter",
       [](TGermanMessageDialog& d) {
         Key(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_Return);
       },
       TCloseWriteAnswer::TryAgain},
      {"frame", [](TGermanMessageDialog& d) { d.close(); }, TCloseWriteAnswer::TryAgain},
  };
  // Each pass arms a fresh OnNextModal, because the helper fires once and then deletes its timer.
  for (const auto& c : cases) {
    // c and question are captured by reference; they are still in scope because AskAboutCloseWrite
    // blocks until this dialog has ended within the same pass.
    OnNextModal([&c, &question](QWidget* w) {
      auto& d = *static_cast<TGermanMessageDialog*>(w);
      EXPECT_EQ(d.Message->text().toStdString(), question);
      EXPECT_EQ(d.windowTitle(), "Vantrelle");
      ASSERT_EQ(d.Buttons.size(), 2u);
      EXPECT_EQ(d.Buttons[0]->text(), "Nochmal versuchen");
      EXPECT_EQ(d.Buttons[1]->text(), "Trotzdem beenden");
      for (auto* b : d.Buttons) {
        // An 8-pixel margin beyond the caption's advance is the test's measure of a readable
        // button, so a button squeezed down to its text width fails here.
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 8) << b->text().toStdString();
        EXPECT_TRUE(d.rect().contains(b->geometry())) << b->text().toStdString();
      }
      // The first button ends no further right than the second begins, so the two keep their
      // left-to-right order and do not overlap.
      EXPECT_LE(d.Buttons[0]->geometry().right(), d.Buttons[1]->geometry().left());
      c.Answer(d);
    });
    EXPECT_EQ(AskAboutCloseWrite(nullptr, question), c.Expected) << c.Name;
  }
}

// Pixel geometry of a Yes/No confirmation, checked against the numbers the layout rules use:
// 20-pixel margins, a 40-pixel symbol, the message at x 74, and buttons of 92 by 28 with 8 between
// them.
TEST_F(DialogWindowsTest, ConfirmationLooksAsItShould) {
  // A short message: the minimum width.
  EXPECT_EQ(TGermanMessageDialog("Löschen?", "Bestätigung", TMsgDlgType::mtConfirmation, {B::mbYes, B::mbNo}).size(),
            QSize(340, 128));
  TGermanMessageDialog d("Kanalinhalt 1 wirklich löschen?", "Bestätigung", TMsgDlgType::mtConfirmation,
                         {B::mbYes, B::mbNo});
  d.show();
  QApplication::processEvents();
  EXPECT_EQ(d.windowTitle().toStdString(), "Bestätigung");
  // The message is measured the way the dialog wraps it, within 506 pixels. The expected width is
  // that text plus 94 (74 on the left, 20 on the right) but never below 340; a 300-pixel line, for
  // example, gives 394.
  const QRect text = QFontMetrics(d.Message->font()).boundingRect(QRect(0, 0, 506, 1000), Qt::TextWordWrap,
                                                                   d.Message->text());
  EXPECT_EQ(d.size(), QSize(std::max(340, text.width() + 94), 128));
  const int w = d.width();
  ASSERT_EQ(d.Buttons.size(), 2u);
  EXPECT_EQ(d.Buttons[0]->text(), "Ja");
  EXPECT_EQ(d.Buttons[1]->text(), "Nein");
  EXPECT_TRUE(d.Buttons[0]->isDefault());
  EXPECT_TRUE(d.Buttons[0]->hasFocus());
  // The buttons are placed from the right. The second starts at w-112 (a 20-pixel margin plus 92),
  // the first 100 further left (92 plus the 8-pixel gap), and y 80 is 128 minus 48.
  EXPECT_EQ(d.Buttons[0]->geometry(), QRect(w - 212, 80, 92, 28));
  EXPECT_EQ(d.Buttons[1]->geometry(), QRect(w - 112, 80, 92, 28));
  EXPECT_EQ(d.Message->geometry().left(), 74);
  ASSERT_NE(d.Symbol, nullptr);
  EXPECT_EQ(d.Symbol->geometry(), QRect(20, 20, 40, 40));
  // A blue disc with a white letter in the middle.
  const QImage sym = d.Symbol->pixmap().toImage();
  // The pixel at (20,4) lies inside the disc near its top and must be the confirmation blue. The
  // corner (0,0) lies outside the disc and must be transparent.
  EXPECT_EQ(sym.pixelColor(20, 4), QColor(0, 120, 215));
  EXPECT_EQ(sym.pixelColor(0, 0).alpha(), 0);
  // Counts near-white pixels in the middle 24 by 24 square. More than 10 shows that a letter was
  // drawn, without depending on the font's exact shape.
  int white = 0;
  for (int y = 8; y < 32; ++y)
    for (int x = 8; x < 32; ++x) white += sym.pixelColor(x, y).lightness() > 240;
  EXPECT_GT(white, 10);
  EXPECT_FALSE(SaveScreenshot(&d, "confirmation-dialog").isEmpty());

  // Every caption of the button table, on real buttons.
  TGermanMessageDialog all("?", "Alle", TMsgDlgType::mtWarning,
                           {B::mbYes, B::mbNo, B::mbOK, B::mbCancel, B::mbAbort, B::mbRetry, B::mbIgnore, B::mbAll,
                            B::mbNoToAll, B::mbYesToAll, B::mbHelp, B::mbClose});
  // A set, so order and duplicates do not matter; the help button's caption is the empty string.
  std::set<std::string> captions;
  for (QPushButton* b : all.Buttons) captions.insert(b->text().toStdString());
  EXPECT_EQ(captions, (std::set<std::string>{"Ja", "Nein", "OK", "Abbrechen", "Abbruch", "Wiederholen", "Ignorieren",
                                             "Alle", "Nein für alle", "Ja für alle", "", "Schließen"}));
  // Twelve buttons of 92 with eleven 8-pixel gaps and 20 on each side give 1104 + 88 + 40 = 1232,
  // far wider than the one-character message would make the dialog.
  EXPECT_EQ(all.width(), 12 * 92 + 11 * 8 + 40);
}

TEST_F(DialogWindowsTest, LongMessageWrapsAndGrowsInHeightOnly) {
  std::string msg;
  // Forty repetitions make a message far longer than one line at the wrap width.
  for (int i = 0; i < 40; ++i) msg += "Inhalt aller Kanäle wirklich löschen? ";
  TGermanMessageDialog d(msg, "Bestätigung", TMsgDlgType::mtConfirmation, {B::mbYes, B::mbNo});
  // The width is capped at the wrap width 506 plus 94. The lower bound of 450 shows that the
  // window widened toward that cap instead of staying at the 340 minimum.
  EXPECT_LE(d.width(), 506 + 94);
  EXPECT_GE(d.width(), 450);
  EXPECT_GT(d.height(), 200);
  EXPECT_EQ(d.Message->width(), d.width() - 94);
  // geometry().bottom() is the last pixel row of the button, hence the +1; the button row ends 20
  // pixels above the dialog's bottom edge.
  EXPECT_EQ(d.Buttons[1]->geometry().bottom() + 1, d.height() - 20);
  // mtCustom has no symbol, so Symbol stays null and the text starts at the left margin, x 20,
  // instead of 74.
  TGermanMessageDialog custom("kurz", "Hinweis", TMsgDlgType::mtCustom, {B::mbOK});
  EXPECT_EQ(custom.Symbol, nullptr);
  EXPECT_EQ(custom.Message->geometry().left(), 20);
  SaveScreenshot(&d, "confirmation-dialog-long");
}

// The command comes back exactly as entered, with its leading and trailing spaces. Cancel leaves
// the caller's string untouched even after text was typed.
TEST_F(DialogWindowsTest, CommandDialogReturnsTheTextExactlyAsTyped) {
  OnNextModal([](QWidget* w) {
    auto* f = static_cast<TCommandForm*>(w);
    EXPECT_EQ(f->windowTitle(), "TNC-Kommando");
    EXPECT_EQ(f->size(), QSize(441, 174));
    EXPECT_EQ(f->lHint->text().toStdString(), "WA8DED-Kommandos: siehe Handbuch (M, E, U, T, R)");
    EXPECT_EQ(f->CommandEdit->width(), 408);
    EXPECT_EQ(f->CommandEdit->placeholderText(), "Kommando eingeben");
    EXPECT_TRUE(f->SendButton->isDefault());
    // setText instead of key clicks, so the spaces go in exactly as written.
    f->CommandEdit->setText("  M USIC ");
    f->SendButton->click();
  });
  // The preset "old" shows that a sent command overwrites the argument and a cancelled one does
  // not.
  std::string cmd = "old";
  EXPECT_TRUE(RunCommandDialog("WA8DED-Kommandos: siehe Handbuch (M, E, U, T, R)", cmd));
  EXPECT_EQ(cmd, "  M USIC ");

  OnNextModal([](QWidget* w) {
    static_cast<TCommandForm*>(w)->CommandEdit->setText("X");
    static_cast<TCommandForm*>(w)->CancelButton->click();
  });
  cmd = "old";
  EXPECT_FALSE(RunCommandDialog("hint", cmd));
  EXPECT_EQ(cmd, "old");
}

TEST_F(DialogWindowsTest, EditorHoldsExactlyEightyColumns) {
  TfrmEdit e;
  e.show();
  QApplication::processEvents();
  EXPECT_EQ(e.windowTitle(), "Editor");
  EXPECT_LE(e.height(), 491);
  EXPECT_EQ(e.minimumHeight(), 400);
  EXPECT_GE(e.minimumWidth(), 600);
  // Wider than 915 only when 80 columns of the font need it: the window
  // always holds the text field whole.
  EXPECT_TRUE(e.rect().contains(e.MemoEdit->geometry()));
  // The window may be wider than 915 only when the 80-column field forces it, and then it sits
  // exactly at its minimum width.
  if (e.width() > 915) {
    EXPECT_EQ(e.width(), e.minimumWidth());
  }
  // The width of 'M' serves as the column width. The two bounds leave some slack above 80 columns
  // without fixing the field's width exactly.
  const int m = QFontMetrics(e.MemoEdit->font()).horizontalAdvance(QLatin1Char('M'));
  EXPECT_GE(e.MemoEdit->width(), 80 * m + 17);
  EXPECT_LE(e.MemoEdit->width(), 80 * (m + 1) + 60);
  // Equal minimum and maximum widths pin the field, so resizing the window cannot change how many
  // columns fit.
  EXPECT_EQ(e.MemoEdit->minimumWidth(), e.MemoEdit->maximumWidth());
  // Fills the editor with `letters` copies of 'M' and returns how many lines the first block wraps
  // into: 80 fit on one line, and the 81st starts a second.
  auto lineCount = [&e](int letters) {
    e.SetEditText(std::string(static_cast<size_t>(letters), 'M'));
    QApplication::processEvents();
    QTextBlock b = e.MemoEdit->document()->firstBlock();
    e.MemoEdit->document()->documentLayout()->blockBoundingRect(b);  // lays the block out
    return b.layout()->lineCount();
  };
  EXPECT_EQ(lineCount(80), 1);
  EXPECT_EQ(lineCount(81), 2);
  for (const char* name : {"ButtonCancel", "btnLoad", "btnSave", "ZTabelle", "ButtonOK"}) {
    EXPECT_NE(Child<QPushButton>(&e, name), nullptr) << name;
  }
  EXPECT_EQ(e.ButtonOK->text().toStdString(), "Übernehmen");
}

// Loading turns CRLF and lone CR into LF. Saving writes LF line ends and adds a final newline.
TEST_F(DialogWindowsTest, EditorLoadsSavesAndReportsFileErrors) {
  TTempDir dir;
  // The input mixes \r\n with a lone \r and has no final line break.
  ASSERT_TRUE(WriteFileAtomic(dir.File("in.txt"), "eins\r\nzwei\rdrei", 0644));
  TfrmEdit e;
  QString next;
  // ChooseFile is replaced so that no file dialog opens; each click uses whatever path `next`
  // holds at that moment.
  e.ChooseFile = [&next](bool) { return next; };
  next = QString::fromStdString(dir.File("in.txt"));
  e.btnLoadClick();
  EXPECT_EQ(e.GetEditText(), "eins\nzwei\ndrei");
  next = QString::fromStdString(dir.File("out.txt"));
  e.btnSaveClick();
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(dir.File("out.txt"), bytes));
  EXPECT_EQ(bytes, "eins\nzwei\ndrei\n");

  // A file that cannot be read or written: a message, the text unchanged.
  std::string shown;
  // The load error appears as a modal QMessageBox. Its text is captured and the box closed, so
  // btnLoadClick can return.
  OnNextModal([&shown](QWidget* w) {
    shown = static_cast<QMessageBox*>(w)->text().toStdString();
    w->close();
  });
  next = QString::fromStdString(dir.File("missing.txt"));
  e.btnLoadClick();
  EXPECT_NE(shown.find("nicht geladen"), std::string::npos);
  EXPECT_EQ(e.GetEditText(), "eins\nzwei\ndrei");
  shown.clear();
  OnNextModal([&shown](QWidget* w) {
    shown = static_cast<QMessageBox*>(w)->text().toStdString();
    w->close();
  });
  // The folder does not exist under the temporary directory, so the write cannot succeed.
  next = QString::fromStdString(dir.File("no/folder/out.txt"));
  e.btnSaveClick();
  EXPECT_NE(shown.find("nicht gespeichert"), std::string::npos);
}

TEST_F(DialogWindowsTest, InformationWindow) {
  TInfoForm f;
  f.SetVersion("1.03b");
  EXPECT_EQ(f.windowTitle().toStdString(), "Über Vantrelle");
  EXPECT_EQ(f.size(), QSize(650, 550));
  EXPECT_EQ(f.minimumSize(), QSize(600, 500));
  EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
  // SetVersion feeds both the memo, which must match BuildInfoText for the same version, and the
  // version label.
  EXPECT_EQ(f.MemoInfo->toPlainText().toStdString(), BuildInfoText("1.03b"));
  EXPECT_TRUE(f.MemoInfo->isReadOnly());
  EXPECT_TRUE(f.LabelVersion->text().startsWith("Version 1.03b"));
  EXPECT_TRUE(f.ButtonOK->isDefault());
  std::string shown;
  // The licence button opens a modal box; its text is captured and the box closed, so click()
  // returns.
  OnNextModal([&shown](QWidget* w) {
    shown = static_cast<QMessageBox*>(w)->text().toStdString();
    w->close();
  });
  f.ButtonLicenseGPL->click();
  EXPECT_NE(shown.find("Free Software Foundation"), std::string::npos);
  SaveScreenshot(&f, "information-window");
}

}  // namespace
