// The message editor's filters and focus rule, typed and pasted as an
// operator does.
#include <QClipboard>

#include "tests/remote/gui/MailboxGuiFixture.h"

namespace {

// Starts the application for each test. ShowNow shows the editor and processes events so that
// visibility and focus have settled before any check.
class MessageEditor : public ::testing::Test {
protected:
  void SetUp() override { GuiApp(); }
  void ShowNow(TfrmMessageEditor& e) {
    e.show();
    QApplication::processEvents();
  }
};

TEST_F(MessageEditor, RecipientFilterWhenTypingAndPasting) {
  const struct {
    int Limit;
    const char* Typed;   // typed key by key
    const char* Pasted;  // then pasted with Ctrl+V
    const char* Shown;
  } cases[] = {
      {6, "n0c-all", "", "N0CALL"},
      {6, "", "a-b-c-d-e-f-g-h", "ABCDEF"},
      {6, "dl", "1 a.b/c", "DL1ABC"},
      {6, "db0xyz7", "", "DB0XYZ"},
      {10, "info", "-board!", "INFOBOARD"},
      {10, "\xC3\xA4" "bc", "\xC3\xBC" "x", "BCX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed + std::string(" / ") + c.Pasted);
    auto e = TfrmMessageEditor::CreateNew(nullptr, "");
    e->SetRecipientMaxLength(c.Limit);
    ShowNow(*e);
    Type(e->EditRecipient, QString::fromUtf8(c.Typed));
    if (*c.Pasted) {
      QApplication::clipboard()->setText(QString::fromUtf8(c.Pasted));
      QTest::keyClick(e->EditRecipient, Qt::Key_V, Qt::ControlModifier);
    }
    EXPECT_EQ(e->EditRecipient->text(), QString::fromUtf8(c.Shown));
    EXPECT_EQ(e->GetRecipient(), c.Shown);
  }
}

TEST_F(MessageEditor, CaretStaysWhereTheOperatorTyped) {
  auto e = TfrmMessageEditor::CreateNew(nullptr, "");
  e->SetRecipientMaxLength(6);
  ShowNow(*e);
  Type(e->EditRecipient, "dlabc");
  // With the caret at 2, x goes in there: "DL" + "X" + "ABC" fills all 6, and the caret lands at
  // 3.
  e->EditRecipient->setCursorPosition(2);
  Type(e->EditRecipient, "x");
  EXPECT_EQ(e->EditRecipient->text(), "DLXABC");
  EXPECT_EQ(e->EditRecipient->cursorPosition(), 3);
  // Backspace and the cursor keys still work.
  QTest::keyClick(e->EditRecipient, Qt::Key_Backspace);
  QTest::keyClick(e->EditRecipient, Qt::Key_Left);
  Type(e->EditRecipient, "9");
  EXPECT_EQ(e->EditRecipient->text(), "D9LABC");
  EXPECT_EQ(e->EditRecipient->cursorPosition(), 2);
}

TEST_F(MessageEditor, SubjectLimitAndBodyAsTyped) {
  auto e = TfrmMessageEditor::CreateNew(nullptr, "DL1ABC");
  // The recipient given to CreateNew comes back whole until SetRecipientMaxLength is called.
  EXPECT_EQ(e->GetRecipient(), "DL1ABC");  // no limit before the caller sets one
  ShowNow(*e);
  Type(e->EditSubject, QString(60, 'x'));
  // 60 characters typed, 50 kept.
  EXPECT_EQ(e->GetSubject(), std::string(50, 'x'));
  Type(e->MemoBody, QString(300, 'y'));
  TypeLines(e->MemoBody, {"", "zweite"});
  // The body has no such cap, and its lines are joined by "\n" with no trailing newline.
  EXPECT_EQ(e->GetBody(), std::string(300, 'y') + "\nzweite");
}

TEST_F(MessageEditor, EachUseShowsItsFieldsAndFocus) {
  auto n = TfrmMessageEditor::CreateNew(nullptr, "");
  // CreateReply adds "Re: " in front of the subject.
  auto r = TfrmMessageEditor::CreateReply(nullptr, 7, "Frage");
  auto e = TfrmMessageEditor::CreateEdit(nullptr, 9, "Alt", "eins\nzwei");
  const struct {
    TfrmMessageEditor* Editor;
    int32_t Mode, Id;
    const char* Title;
    bool Recipient;
    QWidget* Focus;
  } cases[] = {
      {n.get(), TfrmMessageEditor::NewMessage, 0, "Neue Nachricht verfassen", true, n->EditRecipient},
      {r.get(), TfrmMessageEditor::Reply, 7, "Antwort verfassen", false, r->EditSubject},
      {e.get(), TfrmMessageEditor::Edit, 9, "Nachricht bearbeiten", false, e->EditSubject},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    ShowNow(*c.Editor);
    EXPECT_EQ(c.Editor->Mode(), c.Mode);
    EXPECT_EQ(c.Editor->MessageID(), c.Id);
    EXPECT_EQ(c.Editor->windowTitle(), c.Title);
    // All three modes share one fixed size, 599x477.
    EXPECT_EQ(c.Editor->size(), QSize(599, 477));
    EXPECT_EQ(c.Editor->EditRecipient->isVisible(), c.Recipient);
    EXPECT_EQ(c.Editor->LabelRecipient->isVisible(), c.Recipient);
    EXPECT_EQ(c.Editor->focusWidget(), c.Focus);
  }
  EXPECT_EQ(r->GetSubject(), "Re: Frage");
  EXPECT_EQ(e->GetSubject(), "Alt");
  EXPECT_EQ(e->GetBody(), "eins\nzwei");
  EXPECT_TRUE(n->grab().save(QString::fromStdString(ShotPath("message-editor-new.png"))));
  // Without recipient or subject the body gets the focus.
  n->LabelRecipient->hide();
  n->EditRecipient->hide();
  n->EditSubject->hide();
  n->hide();
  ShowNow(*n);
  EXPECT_EQ(n->focusWidget(), n->MemoBody);
  EXPECT_TRUE(e->grab().save(QString::fromStdString(ShotPath("message-editor.png"))));
}

TEST_F(MessageEditor, CancelAndCloseBoxDoNotEndWithOK) {
  auto a = TfrmMessageEditor::CreateNew(nullptr, "");
  ShowNow(*a);
  QTest::mouseClick(a->btnCancel, Qt::LeftButton);
  EXPECT_EQ(a->result(), QDialog::Rejected);
  auto b = TfrmMessageEditor::CreateNew(nullptr, "");
  ShowNow(*b);
  b->close();
  EXPECT_EQ(b->result(), QDialog::Rejected);
  auto c = TfrmMessageEditor::CreateNew(nullptr, "");
  ShowNow(*c);
  c->setWindowState(Qt::WindowMaximized);
  QApplication::processEvents();
  EXPECT_EQ(c->windowState(), Qt::WindowNoState);
  EXPECT_EQ(c->size(), QSize(599, 477));
  // The result is Accepted without any click on OK.
  QTest::keyClick(c->EditSubject, Qt::Key_Return);  // OK is the default button
  EXPECT_EQ(c->result(), QDialog::Accepted);
}

}  // namespace
