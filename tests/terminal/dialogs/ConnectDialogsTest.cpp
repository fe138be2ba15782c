// The connect, beacon and unproto dialogs on the offscreen platform, typed
// into key by key as the operator types.
#include "DialogTestSupport.h"
#include "terminal/core/window/ThemeColors.h"
#include "terminal/gui/BakeForm.h"
#include "terminal/gui/ConnectDialog.h"
#include "terminal/gui/uUnproto.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ConnectDialogsTest : public testing::Test {
protected:
  void SetUp() override { TestApp(); }
};

TEST_F(ConnectDialogsTest, TypedCallReplacesThePreset) {
  const TConnectDialogRequest request{"Verbindung aufbauen", "Rufzeichen der Gegenstation:", "NOCALL", "DB0XYZ",
                                      true, false};
  OnNextModal([](QWidget* w) {
    auto* call = Child<QLineEdit>(w, "edtCall");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->selectedText(), "NOCALL");
    EXPECT_TRUE(CutLabels(w).empty());
    QTest::keyClicks(call, "n0bbb");
    Child<QPushButton>(w, "btnOK")->click();
  });
  std::string call, via;
  ASSERT_TRUE(ShowConnectDialog(nullptr, request, call, via));
  EXPECT_EQ(call, "N0BBB");
  EXPECT_EQ(via, "DB0XYZ");
}

TEST_F(ConnectDialogsTest, BeaconIntervalIsTheNumberTyped) {
  TCQBakenForm f({"CQ", "DB0ABC", "Vantrelle Bake", 10}, false, nullptr);
  f.ApplyColors(ThemeColors.ColorMonitorBack, ThemeColors.ColorMonitorText, ThemeColors.ColorInputBack,
                ThemeColors.ColorInputText);
  f.show();
  // Completion only runs in the field that has the keyboard, as on a desktop.
  f.activateWindow();
  QLineEdit* typed = f.SendeInterval->lineEdit();
  ASSERT_NE(typed, nullptr);
  typed->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(typed->hasFocus());
  // Each a prefix of an entry of the list (10, 20, 40, 60, 15).
  for (const char* number : {"1", "2", "4", "6", "15", "7"}) {
    typed->selectAll();
    QTest::keyClicks(typed, number);
    EXPECT_EQ(f.SendeInterval->currentText().toStdString(), number);
    EXPECT_EQ(f.Values().Interval, std::stoi(number)) << number;
  }
  EXPECT_EQ(CutLabels(&f), std::vector<std::string>{});
  EXPECT_FALSE(SaveScreenshot(&f, "beacon-dialog").isEmpty());
}

TEST_F(ConnectDialogsTest, OnceSentTheUnprotoDialogClosesAsSent) {
  // Escape and the frame's close button during the close delay (long here,
  // so the timer never decides): the text still goes.
  const std::vector<std::pair<const char*, std::function<void(TUnprotoForm*)>>> closers{
      {"Escape", [](TUnprotoForm* f) { QTest::keyClick(f, Qt::Key_Escape); }},
      {"close button", [](TUnprotoForm* f) { f->close(); }},
  };
  for (const auto& [name, closeIt] : closers) {
    SCOPED_TRACE(name);
    bool seen = false;
    OnNextModal([&, closeIt = closeIt](QWidget* w) {
      auto* f = static_cast<TUnprotoForm*>(w);
      EXPECT_TRUE(CutLabels(f).empty());
      SaveScreenshot(f, "unproto-dialog");
      QTest::keyClicks(f->EditUnprotoText, "Hallo alle");
      f->SendButton->click();
      ASSERT_FALSE(f->CancelButton->isEnabled());
      // Drawn disabled: the style's greyed text, not the black of an
      // enabled button; the send button keeps its green "✓ Gesendet".
      const QPalette style = QApplication::palette(f->CancelButton);
      EXPECT_EQ(f->CancelButton->palette().color(QPalette::Disabled, QPalette::ButtonText),
                style.color(QPalette::Disabled, QPalette::ButtonText));
      EXPECT_EQ(f->CancelButton->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::black));
      EXPECT_EQ(f->SendButton->palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(0, 128, 0));
      SaveScreenshot(f, "unproto-dialog-sent");
      seen = true;
      closeIt(f);
    });
    std::string call, via, text;
    EXPECT_TRUE(ShowUnprotoDialog(nullptr, call, via, text, ThemeColors.ColorMonitorBack,
                                  ThemeColors.ColorMonitorText, ThemeColors.ColorInputBack,
                                  ThemeColors.ColorInputText, "(Digis, Nodes durch Leerzeichen getrennt):", 600000));
    EXPECT_TRUE(seen);
    EXPECT_EQ(call, "ALL");
    EXPECT_EQ(text, "Hallo alle");
  }
  // Before "Senden", Escape still cancels.
  OnNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  std::string call, via, text;
  EXPECT_FALSE(ShowUnprotoDialog(nullptr, call, via, text, 0, 0, 0xFFFFFF, 0, "", 600000));
}

}  // namespace
