// The whole main window offscreen, used as the operator uses it: the
// settings dialog through the menu, clearing channels, the TNC command,
// Remote-Echo, the panes' popup menu, the editor and the clock panel.
#include "DialogTestSupport.h"
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/CommandForm.h"
#include "terminal/gui/EditForm.h"
#include "terminal/gui/GermanMessageDialog.h"
#include "terminal/gui/SettingsForm.h"
#include "terminal/gui/TerminalPane.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/TempDir.h"
#include "tests/terminal/window/RecordingView.h"

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Milliseconds from Start until the settings dialog is on screen: shown,
// filled from the settings and laid out.
class TOpenClock : public QObject {
public:
  // Arms the filter and restarts the clock; each Start yields at most one sample.
  void Start() {
    Clock.start();
    Waiting = true;
  }
  std::vector<qint64> Ms;

protected:
  // The filter is installed on the application, so it sees every object's events. The first
  // ShowToParent of a TSettingsForm after Start records the elapsed time and disarms, so later
  // shows add no sample. Returning false lets every event pass on unchanged.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (Waiting && e->type() == QEvent::ShowToParent && dynamic_cast<TSettingsForm*>(o)) {
      Ms.push_back(Clock.elapsed());
      Waiting = false;
    }
    return false;
  }

private:
  QElapsedTimer Clock;
  bool Waiting = false;
};

class MenuWindowsTest : public testing::Test {
protected:
  void SetUp() override {
    TestApp();
    // HOME points at the test's own temporary directory before InitAppConfig runs, so each test
    // starts from an empty home; the 1 overwrites any existing value.
    setenv("HOME", Home.Path().c_str(), 1);
    InitAppConfig();
  }
  // The window is destroyed first, while the temporary home still exists.
  void TearDown() override { Form.reset(); }

  // withDriver: a driver that records what is sent (hostmode as given).
  TVantrelleForm& Open(bool withDriver = false, bool hostmode = true) {
    // Without a driver the factory stays empty. With one, each call builds a fake that appends to
    // Sent, and keeps a raw pointer in Driver so the test can flip its hostmode later.
    TDriverFactory factory;
    if (withDriver) {
      factory = [this, hostmode](int32_t, const std::string&, int32_t) {
        auto d = std::make_unique<TFakeTerminalDriver>(&Sent, hostmode);
        Driver = d.get();
        return d;
      };
    }
    Form = std::make_unique<TVantrelleForm>(std::move(factory));
    Form->show();
    QApplication::processEvents();
    return *Form;
  }
  QAction* Action(const char* name) { return Form->findChild<QAction*>(name); }
  std::string SettingsBytes() const {
    std::string s;
    ReadWholeFile(DataDir + "settings.ini", s);
    return s;
  }
  // Answers the next confirmation with its button captioned caption.
  std::string Answer(const char* caption) {
    // The text lives in a shared_ptr because the callback runs later, after Answer has returned;
    // both the callback and Answers hold it.
    auto text = std::make_shared<std::string>();
    OnNextModal([text, caption](QWidget* w) {
      auto* d = static_cast<TGermanMessageDialog*>(w);
      *text = d->windowTitle().toStdString() + "|" + d->Message->text().toStdString();
      for (QPushButton* b : d->Buttons) {
        // Every button whose caption matches is clicked; if none matches, the dialog stays open.
        if (b->text() == caption) b->click();
      }
    });
    Answers.push_back(text);
    // Returns an empty string. The question is read afterwards through LastQuestion, once the
    // triggered action has come back.
    return {};
  }
  std::string LastQuestion() const { return *Answers.back(); }

  TTempDir Home;
  std::unique_ptr<TVantrelleForm> Form;
  std::vector<TSentBlock> Sent;
  TFakeTerminalDriver* Driver = nullptr;
  std::vector<std::shared_ptr<std::string>> Answers;
};

TEST_F(MenuWindowsTest, SettingsThroughTheMenuAsTheOperatorDoes) {
  auto& f = Open();
  TOpenClock clock;
  qApp->installEventFilter(&clock);
  std::string told;
  bool nestedOpened = false;
  OnNextModal([&](QWidget* w) {
    auto* s = static_cast<TSettingsForm*>(w);
    EXPECT_EQ(s->windowTitle(), "Vantrelle Einstellungen");
    // A second request while it is open does nothing.
    f.MenuItem3Click();
    nestedOpened = QApplication::activeModalWidget() != w;
    s->EditMyCall->setText("DB0ABC");
    s->CheckBoxTerminalEcho->setChecked(false);
    s->ColorTheme->setCurrentText("Nord");
    // The saved notice is a second modal window. Passing w makes the helper skip the settings
    // form, which stays the active modal until the notice shows.
    OnNextModal([&told](QWidget* box) {
      told = static_cast<QMessageBox*>(box)->text().toStdString();
      box->close();
    }, w);
    s->ButtonSave->click();
  });
  // The clock starts just before the trigger, so the sample covers showing, filling and laying out
  // the dialog.
  clock.Start();
  Action("MenuItem3")->trigger();
  EXPECT_FALSE(nestedOpened);
  EXPECT_EQ(told, "Einstellungen gespeichert !\n\nVantrelle muss neu gestartet werden, damit die Einstellungen "
                  "übernommen werden.");
  const std::string saved = SettingsBytes();
  // The key is searched with its surrounding newlines so that only a whole line matches.
  EXPECT_NE(saved.find("\nTheme=Nord\n"), std::string::npos);
  EXPECT_NE(saved.find("\nMyCall=DB0ABC\n"), std::string::npos);
  EXPECT_NE(saved.find("\nEcho=0\n"), std::string::npos);
  EXPECT_FALSE(f.MenuRemoteEcho->isChecked());  // the menu follows the saved setting
  EXPECT_FALSE(f.State().SettingsOpen);

  // Second time: changed, then cancelled; nothing is written.
  OnNextModal([&](QWidget* w) {
    auto* s = static_cast<TSettingsForm*>(w);
    EXPECT_EQ(s->EditMyCall->text(), "DB0ABC");
    s->EditMyCall->setText("XX0XX");
    s->CheckBoxRemote->setChecked(false);
    // Unchecking remote in the dialog updates the menu at once, before any save. Cancelling then
    // restores both the menu and AppConfig.
    EXPECT_FALSE(f.MenuEnableRemoteCommands->isChecked());  // at once
    s->ButtonCancel->click();
  });
  clock.Start();
  Action("MenuItem3")->trigger();
  EXPECT_EQ(SettingsBytes(), saved);
  EXPECT_TRUE(f.MenuEnableRemoteCommands->isChecked());
  EXPECT_TRUE(AppConfig.Terminal.RemoteEnabled);
  EXPECT_EQ(AppConfig.TNC.MyCall, "DB0ABC");
  qApp->removeEventFilter(&clock);
  ASSERT_EQ(clock.Ms.size(), 2u);
  std::printf("settings dialog open: first %lld ms, second %lld ms\n", static_cast<long long>(clock.Ms[0]),
              static_cast<long long>(clock.Ms[1]));
  // Only the second opening is bounded; the times are printed for comparison.
  EXPECT_LT(clock.Ms[1], 2000);  // generous: the machine is shared
}

TEST_F(MenuWindowsTest, ClearingAChannelAsksFirst) {
  auto& f = Open();
  f.AddChannelText(0, "eins\r", ThemeColors.ColorRxText);
  f.AddChannelText(1, "zwei\r", ThemeColors.ColorRxText);
  // The answer must be armed before the trigger, because trigger() blocks inside the
  // confirmation's loop.
  Answer("Nein");
  // MenuItem9 asks about "Kanalinhalt 1" and clears only channel 0; after "Nein", channel 0 keeps
  // its line.
  Action("MenuItem9")->trigger();
  EXPECT_EQ(LastQuestion(), "Bestätigung|Kanalinhalt 1 wirklich löschen?");
  EXPECT_EQ(f.State().Channel(0).ChannelBuffers.size(), 1u);
  Answer("Ja");
  Action("MenuItem9")->trigger();
  EXPECT_TRUE(f.State().Channel(0).ChannelBuffers.empty());
  EXPECT_EQ(f.State().Channel(1).ChannelBuffers.size(), 1u);

  Answer("Nein");
  Action("MenuItem8")->trigger();
  EXPECT_EQ(LastQuestion(), "Bestätigung|Inhalt Aller Kanäle wirklich löschen?");
  EXPECT_EQ(f.State().Channel(1).ChannelBuffers.size(), 1u);
  Answer("Ja");
  Action("MenuItem8")->trigger();
  EXPECT_TRUE(f.State().Channel(1).ChannelBuffers.empty());
}

TEST_F(MenuWindowsTest, TncCommandSaysWhenItWasNotSent) {
  // A driver is present but starts outside hostmode.
  auto& f = Open(true, false);
  ASSERT_NE(Driver, nullptr);
  auto command = [&](const char* text) {
    OnNextModal([text](QWidget* w) {
      auto* c = static_cast<TCommandForm*>(w);
      c->CommandEdit->setText(text);
      c->SendButton->click();
    });
    Action("MenuItem10")->trigger();
  };
  command("M USIC");
  EXPECT_TRUE(Sent.empty());
  EXPECT_EQ(f.StatusPanels[7]->text().toStdString(), "Kommando: M USIC – nicht gesendet (kein Hostmode)");
  EXPECT_EQ(f.State().MonitorLines.back(), "TNC-Kommando Kanal 0: \"M USIC\" – nicht gesendet (kein Hostmode)");
  // The flag is flipped after the window was opened, and the next command is then sent.
  Driver->Host = true;
  command("");
  // Even an empty command goes out as one 'C' block on channel 0 with empty text.
  EXPECT_EQ(Sent, (std::vector<TSentBlock>{{'C', 0, ""}}));
  EXPECT_EQ(f.StatusPanels[7]->text().toStdString(), "Kommando: ");
  EXPECT_EQ(f.State().MonitorLines.back(), "TNC-Kommando Kanal 0: \"\"");
}

TEST_F(MenuWindowsTest, RemoteEchoTogglesTheSettingOnlyWithADriver) {
  {
    auto& f = Open();
    ASSERT_TRUE(f.MenuRemoteEcho->isChecked());
    // Without a driver, triggering changes nothing: the check and AppConfig.Terminal.Echo both
    // stay set.
    f.MenuRemoteEcho->trigger();
    EXPECT_TRUE(f.MenuRemoteEcho->isChecked());
    EXPECT_TRUE(AppConfig.Terminal.Echo);
  }
  // The first window is destroyed so that the second Open builds a fresh one with a driver.
  Form.reset();
  auto& f = Open(true);
  f.MenuRemoteEcho->trigger();
  EXPECT_FALSE(f.MenuRemoteEcho->isChecked());
  EXPECT_FALSE(AppConfig.Terminal.Echo);
  f.MenuRemoteEcho->trigger();
  EXPECT_TRUE(f.MenuRemoteEcho->isChecked());
  EXPECT_TRUE(AppConfig.Terminal.Echo);
}

TEST_F(MenuWindowsTest, DeletingASelectionKeepsEveryLineItsColours) {
  auto& f = Open();
  f.AddChannelText(0, "rot\r", 0x0000FF);
  f.AddChannelText(0, "gruen\r", 0x00FF00);
  f.AddChannelText(0, "blau\r", 0xFF0000);
  f.FlushPanes();
  TTerminalPane* pane = f.SynEditOutput;
  f.ActiveEditor = pane;
  f.PopupMenu1Popup(pane);
  EXPECT_FALSE(f.MenuItemClear->isEnabled());
  EXPECT_TRUE(f.MenuItemSelectAll->isEnabled());
  // Select the whole second line with its line break, as a drag does.
  pane->Select({1, 0}, {2, 0});
  f.PopupMenu1Popup(pane);
  EXPECT_TRUE(f.MenuItemClear->isEnabled());
  EXPECT_TRUE(f.MenuItemCopy->isEnabled());
  f.MenuItemClear->trigger();
  const auto& buf = f.State().Channel(0).ChannelBuffers;
  ASSERT_EQ(buf, (TTextLines{"rot", "blau"}));
  // After the removal "blau" moves up to index 1, and its foreground colour moves with it.
  EXPECT_EQ(f.State().Channel(0).ChannelHighlighters.GetLineForeground(1), 0xFF0000u);
  EXPECT_EQ(pane->LineText(1), "blau");
  // Part of a line: the part goes, the line keeps its colour.
  pane->Select({0, 0}, {0, 2});
  f.MenuItemClear->trigger();
  EXPECT_EQ(f.State().Channel(0).ChannelBuffers, (TTextLines{"t", "blau"}));
  EXPECT_EQ(f.State().Channel(0).ChannelHighlighters.GetLineForeground(0), 0x0000FFu);
  // Lines arriving afterwards still get their own colours.
  f.AddChannelText(0, "neu\r", 0x123456);
  EXPECT_EQ(f.State().Channel(0).ChannelHighlighters.GetLineForeground(2), 0x123456u);
  f.MenuItemSelectAll->trigger();
  EXPECT_TRUE(pane->HasSelection());
}

TEST_F(MenuWindowsTest, DoubleClickOnTheInputOpensTheEditor) {
  auto& f = Open();
  f.Input->setPlainText("eine Zeile");
  auto doubleClick = [&f] {
    QMouseEvent ev(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
    // The synthetic double-click goes to the viewport, where a QPlainTextEdit receives its mouse
    // events.
    QApplication::sendEvent(f.Input->viewport(), &ev);
  };
  OnNextModal([](QWidget* w) {
    auto* e = static_cast<TfrmEdit*>(w);
    EXPECT_EQ(e->GetEditText(), "eine Zeile");
    e->SetEditText("verworfen");
    e->ButtonCancel->click();
  });
  doubleClick();
  EXPECT_EQ(f.Input->toPlainText(), "eine Zeile");
  // Cancel leaves the input text unchanged, and EditorBounds.Left remains -1.
  EXPECT_EQ(f.State().EditorBounds.Left, -1);
  OnNextModal([](QWidget* w) {
    auto* e = static_cast<TfrmEdit*>(w);
    e->SetEditText("zwei\nZeilen");
    e->ButtonOK->click();
  });
  doubleClick();
  EXPECT_EQ(f.Input->toPlainText(), "zwei\nZeilen");
  // OK copies the editor's text into the input and records bounds whose Right lies beyond Left.
  EXPECT_GT(f.State().EditorBounds.Right, f.State().EditorBounds.Left);
}

TEST_F(MenuWindowsTest, ClockPanelStaysAtTheTopRight) {
  auto& f = Open();
  Action("MenuUhr")->trigger();
  ASSERT_NE(f.ClockPanel, nullptr);
  EXPECT_TRUE(f.ClockPanel->isVisible());
  auto expectPlace = [&f] {
    // The panel sits 19 pixels in from the right edge of the central widget at y 107, and keeps
    // that place after a resize.
    EXPECT_EQ(f.ClockPanel->x(), f.centralWidget()->width() - f.ClockPanel->width() - 19);
    EXPECT_EQ(f.ClockPanel->y(), 107);
  };
  expectPlace();
  f.resize(1600, 800);
  QApplication::processEvents();
  expectPlace();
  f.close();
  // Closing the window keeps ShowClock as the menu set it.
  EXPECT_TRUE(AppConfig.Terminal.ShowClock);
}

TEST_F(MenuWindowsTest, InformationWindowFromTheMenu) {
  Open();
  std::string title;
  // The title is captured and the window closed, so trigger() returns.
  OnNextModal([&title](QWidget* w) {
    title = w->windowTitle().toStdString();
    w->close();
  });
  Action("MenuInfo")->trigger();
  EXPECT_EQ(title, "Über Vantrelle");
}

}  // namespace
