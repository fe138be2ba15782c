/*
 * Drives the mailbox window offscreen, with every dialog it would open answered by the test.
 * TScriptedDialogs records each question, notice and input box, and answers from queues filled by
 * the test beforehand; a call with no queued answer fails the test and answers no. The message
 * editor is shown without a modal loop, and a queued script types into it and clicks its buttons.
 * TMailboxGuiTest opens a TfrmBBS over the fixture's mailbox with those dialogs, and reaches the
 * grid by clicking the centre of a row's second cell.
 */
#pragma once
// The mailbox window on the offscreen platform over a temporary mailbox
// folder, with every box it asks answered from the test: questions from a
// queue of answers, editors filled through their widgets by a script.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "remote/gui/BBSDialogs.h"
#include "remote/gui/uBBSForm.h"
#include "remote/gui/uMessageEditor.h"
#include "tests/fakes/TestApplication.h"
#include "tests/remote/BBSFixture.h"

inline QApplication& GuiApp() {
  return TestApplication("remote_gui_tests");
}

inline std::string ShotPath(const std::string& name) {
  // The shot folder is created on every call, so a test never has to make it first.
  QDir().mkpath(VANTRELLE_SHOT_DIR);
  return std::string(VANTRELLE_SHOT_DIR) + "/" + name;
}

struct TAsked {
  QString Title, Text;
  bool Warning = false;
};

class TScriptedDialogs : public IBBSDialogs {
public:
  using TEditorScript = std::function<void(TfrmMessageEditor&)>;

  std::deque<bool> ConfirmAnswers;
  std::deque<std::pair<bool, QString>> TextAnswers;  // ok, text
  std::deque<TEditorScript> EditorScripts;
  std::vector<TAsked> Confirms, Informs, TextAsks;
  int EditorsRun = 0;

  bool Confirm(QWidget*, const QString& title, const QString& text, bool warning) override {
    Confirms.push_back({title, text, warning});
    // With no answer queued, the question is still recorded, and the test fails with its text.
    if (ConfirmAnswers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text.toStdString();
      return false;
    }
    const bool a = ConfirmAnswers.front();
    ConfirmAnswers.pop_front();
    return a;
  }
  void Inform(QWidget*, const QString& title, const QString& text) override {
    Informs.push_back({title, text, false});
  }
  bool AskText(QWidget*, const QString& title, const QString& prompt, QString& answer) override {
    TextAsks.push_back({title, prompt, false});
    // On an empty queue the answer string is left unchanged and false is returned, as a cancelled
    // box would be.
    if (TextAnswers.empty()) {
      ADD_FAILURE() << "unexpected input box";
      return false;
    }
    const auto a = TextAnswers.front();
    TextAnswers.pop_front();
    answer = a.second;
    return a.first;
  }
  // Shown without a modal loop; the script types and clicks, and the result
  // is what the clicked button made of the dialog.
  bool RunEditor(TfrmMessageEditor& editor) override {
    ++EditorsRun;
    if (EditorScripts.empty()) {
      ADD_FAILURE() << "unexpected editor";
      return false;
    }
    auto script = std::move(EditorScripts.front());
    EditorScripts.pop_front();
    // The result is reset to -1 first, so the editor counts as accepted only if the script's click
    // set it; processing events before the script lets the shown editor lay out, and processing
    // after lets the click close it.
    editor.setResult(-1);
    editor.show();
    QApplication::processEvents();
    script(editor);
    QApplication::processEvents();
    EXPECT_FALSE(editor.isVisible()) << "the script must end the editor with a button";
    return editor.result() == QDialog::Accepted;
  }
};

// Scripts for the editor, as an operator fills it.
// Key by key; characters beyond ASCII arrive as a keyboard layout sends them.
inline void Type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    // ASCII goes through QTest::keyClick; any other character is sent as a press and release with
    // Qt::Key_unknown that carry only the text, as a layout key would.
    if (c.unicode() < 128) {
      QTest::keyClick(w, static_cast<char>(c.unicode()));
      continue;
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
}
inline void TypeLines(QPlainTextEdit* memo, const QStringList& lines) {
  for (int i = 0; i < lines.size(); ++i) {
    // Return goes between lines only, so no empty last line is typed.
    if (i > 0) QTest::keyClick(memo, Qt::Key_Return);
    Type(memo, lines[i]);
  }
}
inline void ClickOK(TfrmMessageEditor& e) { QTest::mouseClick(e.btnOK, Qt::LeftButton); }
inline void ClickCancel(TfrmMessageEditor& e) { QTest::mouseClick(e.btnCancel, Qt::LeftButton); }

class TMailboxGuiTest : public ::testing::Test, public TBBSFixture {
protected:
  void SetUp() override { GuiApp(); }
  void TearDown() override { Form.reset(); }

  // Private messages, read and unread, and bulletins on two boards.
  void FillFixture() {
    // The ids in the comments hold only if the mailbox numbers from 1 in posting order; message 2
    // is marked read and 6 has pipes in its subject.
    Bbs->PostPrivate("DL1AAA", "DB0XYZ", "Hallo", "Wie geht es?\nGruss Anna");  // 1 unread
    Bbs->PostPrivate("DL2BBB", "DB0XYZ", "Gelesen", "schon gelesen");           // 2 read
    Bbs->MarkRead(2);
    Bbs->PostBulletin("DL1AAA", "INFO", "Treffen", "Samstag 10 Uhr");   // 3
    Bbs->PostBulletin("DL2BBB", "TECHNIK", "Antenne", "Dipol fuer 2m");  // 4
    Bbs->PostBulletin("DL3CCC", "INFO", "Relais", "DB0ABC ist QRV");     // 5
    Bbs->PostPrivate("DL3CCC", "DB0XYZ", "a|b|c", "Betreff mit Strichen");  // 6 unread
  }

  TfrmBBS& Open() {
    Form = std::make_unique<TfrmBBS>(nullptr, *Bbs, Dialogs);
    Form->show();
    QApplication::processEvents();
    return *Form;
  }

  QRect CellRect(int row, int column) const {
    return Form->StringGrid1->visualRect(Form->StringGrid1->model()->index(row, column));
  }
  // Column 0 shows the id as text; -1 means the message is not listed.
  int RowOf(int32_t id) const {
    for (int r = 0; r < Form->RowCount(); ++r)
      if (Form->Cell(r, 0) == QString::number(id)) return r;
    return -1;
  }
  void ClickRow(int row) {
    // Scrolling first keeps the row's rectangle inside the viewport, so the click lands on it.
    Form->StringGrid1->scrollTo(Form->StringGrid1->model()->index(row, 0));
    QTest::mouseClick(Form->StringGrid1->viewport(), Qt::LeftButton, {}, CellRect(row, 1).center());
  }
  void DoubleClickRow(int row) {
    const QPoint at = CellRect(row, 1).center();
    QTest::mouseClick(Form->StringGrid1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Form->StringGrid1->viewport(), Qt::LeftButton, {}, at);
  }
  void RightClickRow(int row) {
    const QPoint at = CellRect(row, 1).center();
    QWidget* vp = Form->StringGrid1->viewport();
    // The context menu event carries both the viewport position and its global position, and is
    // sent directly rather than by a mouse click.
    QContextMenuEvent ev(QContextMenuEvent::Mouse, at, vp->mapToGlobal(at));
    QApplication::sendEvent(vp, &ev);
    QApplication::processEvents();
  }
  void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
  QString Memo() const { return Form->MemoText->toPlainText(); }
  TBBSMessage Load(int32_t id) {
    TBBSMessage m;
    // A failed load is reported with its id, and a default TBBSMessage is returned.
    EXPECT_TRUE(Bbs->LoadMessage(id, m)) << id;
    return m;
  }

  // Shared with the form, so the queues the test fills are the ones the form asks.
  std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
  std::unique_ptr<TfrmBBS> Form;
};
