// The calculator window driven through its buttons.
#include "ToolWindowFixture.h"
#include "tools/gui/uRechnerForm.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// Each test gets a new calculator window, so the display starts at "0".
class CalculatorWindowTest : public ToolWindowTest {
protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    Form = std::make_unique<TRechnerForm>();
    Form->show();
    // Events are processed so the shown window is laid out before button geometry is measured.
    QApplication::processEvents();
  }
  // Captions separated by blanks; the display afterwards.
  std::string Keys(const std::string& keys) {
    // Pieces between blanks are pressed one by one; an empty piece from doubled blanks is skipped
    // by the end > at test.
    size_t at = 0;
    while (at < keys.size()) {
      size_t end = keys.find(' ', at);
      if (end == std::string::npos) end = keys.size();
      if (end > at) Press(Form->Key(QString::fromUtf8(keys.substr(at, end - at))));
      at = end + 1;
    }
    return Form->edtDisplay->text().toStdString();
  }
  std::unique_ptr<TRechnerForm> Form;
};

TEST_F(CalculatorWindowTest, TwentyButtonsDriveTheDisplay) {
  EXPECT_EQ(Form->windowTitle(), "Rechner");
  // A fixed size, checked before any key is pressed.
  EXPECT_EQ(Form->size(), QSize(284, 315));
  EXPECT_EQ(Form->edtDisplay->text(), "0");
  QStringList captions;
  for (QPushButton* b : Form->Buttons) {
    ASSERT_NE(b, nullptr);
    captions << b->text();
    // Every key lies inside the window and none covers another.
    EXPECT_TRUE(Form->rect().contains(b->geometry())) << b->text().toStdString();
    for (QPushButton* o : Form->Buttons) {
      if (o != b) {
        EXPECT_FALSE(b->geometry().intersects(o->geometry())) << b->text().toStdString();
      }
    }
  }
  // The buttons in their stored order, one per caption.
  EXPECT_EQ(captions.join(" ").toStdString(), "% / * - \xE2\x86\x90 C AC 7 8 9 4 5 6 1 2 3 0 . + =");

  // 1/3 shows 15 significant digits. Going on with * 3 gives 0.999999999999999, not 1, so the
  // calculation continues from the value shown.
  EXPECT_EQ(Keys("1 / 3 ="), "0.333333333333333");
  EXPECT_EQ(Keys("* 3 ="), "0.999999999999999");
  // With 200 + 10, % shows 20, and the next = shows 40.
  EXPECT_EQ(Keys("AC 2 0 0 + 1 0 %"), "20");
  EXPECT_EQ(Keys("="), "40");
  // The last key after 1 2 3 removes one digit, leaving 12.
  EXPECT_EQ(Keys("AC 1 2 3 \xE2\x86\x90"), "12");
  Shot(Form.get(), "tools-calculator");
  // Division by zero shows "Fehler", and the next digit starts a new number.
  EXPECT_EQ(Keys("AC 7 / 0 ="), "Fehler");
  EXPECT_EQ(Keys("5"), "5");
  EXPECT_TRUE(Messages.empty());
}

TEST_F(CalculatorWindowTest, AFailingKeyIsReportedAndTheCalculatorStaysUsable) {
  // A leading "." is reported once in a message naming the key, and the entry goes on: . + 5 =
  // still gives 5.
  EXPECT_EQ(Keys(". + 5 ="), "5");
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("\".\""), std::string::npos);
  EXPECT_EQ(Keys("AC 2 + 2 ="), "4");
}

}  // namespace
