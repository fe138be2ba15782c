// The sysop tool: the node list in sysop.ini, the answer on the clipboard,
// the masked password and the window position.
#include "ToolWindowFixture.h"
#include "common/AtomicFile.h"
#include "tests/fakes/TempDir.h"
#include "tools/gui/uSysopPW.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <sys/stat.h>

namespace {

// Fixture for the sysop window. The constructor gets the temporary folder with a trailing slash,
// and the node list lives in sysop.ini inside it.
class SysopToolTest : public ToolWindowTest {
protected:
  std::string Ini() const { return Dir.Path() + "/sysop.ini"; }
  void Open() {
    Form = std::make_unique<TfrmSysopPW>(Dir.Path() + "/");
    Form->show();
    QApplication::processEvents();
  }
  // Starts a new entry, fills in the name and password, and saves. A password under 80 characters
  // raises a question, which the hook answers with `Answer` (true by default), so the save goes
  // ahead.
  void Store(const std::string& name, const std::string& password) {
    Form->btnNeuClick();
    Form->edtName->setText(QString::fromStdString(name));
    Form->edtPasswort->setText(QString::fromStdString(password));
    Press(Form->btnSpeichern);
  }
  // Fills the five number fields `edtZ[0]` to `edtZ[4]` in order.
  void Numbers(const std::array<const char*, 5>& z) {
    for (size_t k = 0; k < z.size(); ++k) Form->edtZ[k]->setText(z[k]);
  }
  // Reads the file as it is on disk to check what the window wrote.
  std::string FileText() const {
    std::string s;
    ReadWholeFile(Ini(), s);
    return s;
  }
  std::string Field(QLineEdit* e) const { return e->text().toStdString(); }
  TTempDir Dir;
  std::unique_ptr<TfrmSysopPW> Form;
};

TEST_F(SysopToolTest, StoredNodeAnswersTheChallengeOntoTheClipboard) {
  Open();
  EXPECT_EQ(Form->windowTitle(), "Sysop-Passwort");
  EXPECT_EQ(Form->size(), QSize(620, 560));
  EXPECT_EQ(Form->IniFileName(), Dir.Path() + "/sysop.ini");
  // The short password raises the length question first and the confirmation second; `Messages`
  // keeps that order.
  Store("DB0ABC", "ABCDEFGHIJ");
  EXPECT_EQ(Messages, (std::vector<std::string>{"Das Passwort ist k\xC3\xBCrzer als 80 Zeichen. Trotzdem speichern?",
                                                "Gespeichert."}));
  EXPECT_EQ(Form->cbNode->currentText(), "DB0ABC");
  struct stat st {};
  ASSERT_EQ(stat(Ini().c_str(), &st), 0);
  // The node file is written readable and writable by the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Numbers({"1", "2", "3", "10", "5"});
  Press(Form->btnBerechnen);
  // The numbers are 1-based positions into the password: for "ABCDEFGHIJ", positions 1,2,3,10,5
  // pick A,B,C,J,E.
  EXPECT_EQ(Field(Form->edtAntwort), "ABCJE");
  EXPECT_EQ(QApplication::clipboard()->text(), "ABCJE");
  // After a calculation the calculate button is the dialog's default, so Enter runs it again.
  EXPECT_TRUE(Form->btnBerechnen->isDefault());
  Shot(Form.get(), "tools-sysop");

  // Overwriting the clipboard first proves the copy button puts the answer back.
  QApplication::clipboard()->setText("x");
  Press(Form->btnCopy);
  EXPECT_EQ(QApplication::clipboard()->text(), "ABCJE");

  Messages.clear();
  Numbers({"1", "2", "3", "11", "5"});
  Press(Form->btnBerechnen);
  // The message names the field's position (4) and its value, and the previous answer stays.
  EXPECT_EQ(Messages, (std::vector<std::string>{"Zahl 4 (11) liegt au\xC3\x9F" "erhalb 1..10."}));
  EXPECT_EQ(Field(Form->edtAntwort), "ABCJE");  // unchanged
  // An empty number field is reported as value -1.
  Numbers({"", "2", "3", "4", "5"});
  Press(Form->btnBerechnen);
  EXPECT_EQ(Messages.back(), "Zahl 1 (-1) liegt au\xC3\x9F" "erhalb 1..10.");
  // Seven characters is below the minimum of eight, so the calculation is refused.
  Form->edtPasswort->setText("ABCDEFG");
  Press(Form->btnBerechnen);
  EXPECT_EQ(Messages.back(), "Passwort muss mindestens 8 Zeichen haben.");
}

TEST_F(SysopToolTest, PasswordIsMaskedUntilShownAndOnlyDigitsReachTheNumbers) {
  Open();
  EXPECT_EQ(Form->edtPasswort->echoMode(), QLineEdit::Password);
  // The check box switches the echo mode both ways.
  Form->chkZeigen->setChecked(true);
  EXPECT_EQ(Form->edtPasswort->echoMode(), QLineEdit::Normal);
  Form->chkZeigen->setChecked(false);
  EXPECT_EQ(Form->edtPasswort->echoMode(), QLineEdit::Password);
  Form->edtZ[0]->setFocus();
  // Keys are sent as text events to the first number field. The letter and the minus are dropped
  // and the fourth digit is not taken, so the field ends with three digits.
  for (const char* key : {"1", "a", "-", "2", "3", "4"}) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
    QApplication::sendEvent(Form->edtZ[0], &press);
  }
  EXPECT_EQ(Field(Form->edtZ[0]), "123");

  // A password that is not printable ASCII is refused before any question.
  Form->edtName->setText("DB0XYZ");
  // A non-ASCII password is refused before the length question, so it is the only message and the
  // file gains no entry for the name.
  Form->edtPasswort->setText(QString::fromUtf8("Passw\xC3\xB6rter sind ASCII"));
  Press(Form->btnSpeichern);
  EXPECT_EQ(Messages, (std::vector<std::string>{"Passwort darf nur druckbare ASCII-Zeichen enthalten."}));
  EXPECT_FALSE(FileText().find("DB0XYZ") != std::string::npos);
  // A name made only of spaces is refused.
  Form->edtName->setText("   ");
  Press(Form->btnSpeichern);
  EXPECT_EQ(Messages.back(), "Bitte einen Namen f\xC3\xBCr den NetRom angeben.");
}

TEST_F(SysopToolTest, SelectNodeFindsTheStationOrPreparesANewEntry) {
  // Three nodes: two names that differ only in case, and a third whose stored password is 81
  // characters long.
  ASSERT_TRUE(WriteFileAtomic(Ini(),
                              "[Nodes]\nCount=3\n[Node0]\nName=db0abc\nPassword=lowerlower\n"
                              "[Node1]\nName=DB0ABC\nPassword=upperupper\n"
                              "[Node2]\nName=DB0LONG\nPassword=" + std::string(81, 'L') + "\n",
                              0600));
  Open();
  ASSERT_EQ(Form->cbNode->count(), 3);
  // On opening, the first entry in the file is selected.
  EXPECT_EQ(Form->cbNode->currentText(), "db0abc");  // the first is shown
  EXPECT_EQ(Field(Form->edtPasswort), "lowerlower");
  // An exact match is preferred. "Db0AbC" matches no name exactly, so the first case-insensitive
  // match, index 0, is chosen.
  Form->SelectNode("DB0ABC");
  EXPECT_EQ(Form->cbNode->currentText(), "DB0ABC");
  EXPECT_EQ(Field(Form->edtPasswort), "upperupper");
  Form->SelectNode("Db0AbC");
  EXPECT_EQ(Form->cbNode->currentText(), "db0abc");
  EXPECT_EQ(Field(Form->edtName), "db0abc");
  // A blank call leaves the pending call at the last non-blank one given.
  Form->SelectNode("   ");
  EXPECT_EQ(Form->PendingCall(), "Db0AbC");
  // An unknown call clears the selection, puts the call into the name field and empties the
  // password, ready for a new entry.
  Form->SelectNode("DL1NEW");
  EXPECT_EQ(Form->cbNode->currentIndex(), -1);
  EXPECT_EQ(Field(Form->edtName), "DL1NEW");
  EXPECT_TRUE(Form->edtPasswort->text().isEmpty());

  // 81 characters from the file reach the field whole and are refused.
  Form->SelectNode("DB0LONG");
  // The password read from the file is not cut to 80 characters; the limit is only enforced when
  // calculating.
  EXPECT_EQ(Form->edtPasswort->text().size(), 81);
  Numbers({"1", "2", "3", "4", "5"});
  Press(Form->btnBerechnen);
  EXPECT_EQ(Messages.back(), "Passwort darf maximal 80 Zeichen haben.");
}

TEST_F(SysopToolTest, DeletingTheMiddleNodeMovesTheLastOneUp) {
  Open();
  // Passwords of exactly 80 characters avoid the length question.
  Store("N1", std::string(80, '1'));
  Store("N2", std::string(80, '2'));
  Store("N3", std::string(80, '3'));
  Messages.clear();
  Form->SelectNode("N2");
  // Answering no to the question keeps all three nodes.
  Answer = false;
  Press(Form->btnLoeschen);
  EXPECT_EQ(Messages, (std::vector<std::string>{"NetRom \"N2\" wirklich l\xC3\xB6schen?"}));
  EXPECT_EQ(Form->cbNode->count(), 3);
  Answer = true;
  Press(Form->btnLoeschen);
  EXPECT_EQ(Form->cbNode->count(), 2);
  EXPECT_EQ(Form->cbNode->currentText(), "N1");
  const std::string text = FileText();
  EXPECT_NE(text.find("Count=2\n"), std::string::npos);
  // The file is renumbered: the last node moves into the freed slot Node1, Node2 disappears, and
  // Count drops to 2.
  EXPECT_NE(text.find("[Node1]\nName=N3\nPassword=" + std::string(80, '3')), std::string::npos);
  EXPECT_EQ(text.find("[Node2]"), std::string::npos);
}

TEST_F(SysopToolTest, WindowPositionIsKeptOnlyWhenItLiesOnAScreen) {
  Open();
  // Closing writes position and size under [Window], and a new window reopens at that position.
  Form->move(40, 30);
  Form->close();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_NE(FileText().find("[Window]\nLeft=40\nTop=30\nWidth=620\nHeight=560"), std::string::npos);
  Form.reset();
  Open();
  EXPECT_EQ(Form->pos(), QPoint(40, 30));
  Form.reset();

  // Three stored windows that must not be restored: one partly off the left edge, one with a width
  // of 200 instead of 620, and one far beyond any screen.
  for (const char* window : {"Left=-50\nTop=10\nWidth=620\nHeight=560", "Left=10\nTop=10\nWidth=200\nHeight=560",
                             "Left=30000\nTop=20000\nWidth=620\nHeight=560"}) {
    ASSERT_TRUE(WriteFileAtomic(Ini(), std::string("[Window]\n") + window + "\n", 0600));
    Open();
    // The checks only exclude the stored position, leaving open where the window is placed
    // instead.
    EXPECT_NE(Form->pos(), QPoint(30000, 20000)) << window;
    EXPECT_NE(Form->pos().x(), -50) << window;
    EXPECT_NE(Form->pos(), QPoint(10, 10)) << window;
    Form->hide();  // not closed: nothing written
    Form.reset();
  }
}

}  // namespace
