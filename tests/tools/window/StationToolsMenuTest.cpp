// The whole main window offscreen: the tool menu opens every tool, the
// sysop tool gets the station on the current channel, the clock shows at
// start when the setting asks for it and keeps its place.
#include "ToolWindowFixture.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/window/ThemeColors.h"
#include "terminal/gui/TerminalPane.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/TempDir.h"
#include "tools/gui/StationTools.h"
#include "tools/gui/Uhrform.h"
#include "tools/gui/Zeichentabelle.h"
#include "tools/gui/uRechnerForm.h"
#include "tools/gui/uSysopPW.h"
#include "tools/gui/uqthform.h"

#include <QAction>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace {

// Fixture for the whole main window, with a temporary home folder so that settings are read from
// and written to an empty place.
class StationToolsMenuTest : public ToolWindowTest {
protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    // `HOME` must point at the temporary folder before `InitAppConfig`, so the configuration comes
    // from there and not from the real home.
    setenv("HOME", Home.Path().c_str(), 1);
    InitAppConfig();
  }
  void TearDown() override {
    // The main window is destroyed while the test's message hook is still installed; the base
    // `TearDown` removes that hook.
    Form.reset();
    ToolWindowTest::TearDown();
  }
  // Returns a reference so tests can reach the window's state and channels; each call builds a
  // fresh window.
  TVantrelleForm& Open() {
    Form = std::make_unique<TVantrelleForm>();
    Form->show();
    QApplication::processEvents();
    return *Form;
  }
  // Finds the menu action by object name. A failed `ASSERT` ends only this helper, not the calling
  // test, but the failure is still reported.
  void Trigger(const char* name) {
    auto* a = Form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    QApplication::processEvents();
  }
  TTempDir Home;
  std::unique_ptr<TVantrelleForm> Form;
};

TEST_F(StationToolsMenuTest, CalculatorAndCharacterTableAreMadeOnceAndShownAgain) {
  Open();
  Trigger("MenuRechner");
  auto* calc = Form->findChild<TRechnerForm*>();
  ASSERT_NE(calc, nullptr);
  EXPECT_TRUE(calc->isVisible());
  // The digit typed here must still show after closing and reopening, proving the menu reuses the
  // same calculator instead of building a new one.
  calc->Key("7")->click();
  calc->close();
  Trigger("MenuRechner");
  // Two triggers leave exactly one calculator child.
  EXPECT_EQ(Form->findChildren<TRechnerForm*>().size(), 1);
  EXPECT_TRUE(calc->isVisible());
  EXPECT_EQ(calc->edtDisplay->text(), "7");

  Trigger("MenuZeichentabelle");
  auto* table = Form->findChild<TZeichenForm*>();
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->isVisible());
  // The same reuse check for the character table, this time through its favourite list.
  table->AddFavorite("x");
  table->close();
  Trigger("MenuZeichentabelle");
  EXPECT_EQ(Form->findChildren<TZeichenForm*>().size(), 1);
  EXPECT_EQ(table->FavoriteList(), QStringList{"x"});
}

TEST_F(StationToolsMenuTest, QthWindowIsModalAndFreedWhenClosed) {
  AppConfig.Web.MapUrl = "https://map.example/";
  Open();
  std::string locator;
  // The QTH window is modal, so `Trigger` blocks inside its event loop. Only a zero-delay timer
  // queued beforehand can drive the dialog and close it. If the active modal widget is not a QTH
  // form, the lambda does nothing, `locator` stays empty and the check fails.
  QTimer::singleShot(0, Form.get(), [&] {
    auto* qth = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* form = dynamic_cast<TQTHform*>(qth);
    if (!form) return;
    form->Button1->click();
    locator = form->Locator->text().toStdString();
    Shot(form, "tools-qth-from-menu");
    form->Button2->click();
  });
  Trigger("MenuQTH");
  EXPECT_EQ(locator, "JN48OT 60EW");
  // No QTH form child remains after closing, so the window was freed, not just hidden.
  EXPECT_EQ(Form->findChild<TQTHform*>(), nullptr);
}

TEST_F(StationToolsMenuTest, SysopItemPassesTheStationOnTheCurrentChannel) {
  auto& f = Open();
  // Channel 0 has a remote call set, and that call wins over the last connected call.
  f.State().LastConnectCall = "DB0LST";
  f.State().Channel(0).ChannelRemoteCalls = "DB0RMT";
  Trigger("SysopPWD");
  auto* sysop = Form->findChild<TfrmSysopPW*>();
  ASSERT_NE(sysop, nullptr);
  EXPECT_TRUE(sysop->isVisible());
  EXPECT_EQ(sysop->edtName->text(), "DB0RMT");
  EXPECT_EQ(sysop->IniFileName(), SaveDir + "sysop.ini");

  // A free channel: the last station called.
  f.SelectChannel(1);
  // Reopening reuses the single sysop window but refills the name from the newly selected channel,
  // which has no remote call.
  sysop->close();
  Trigger("SysopPWD");
  EXPECT_EQ(Form->findChildren<TfrmSysopPW*>().size(), 1);
  EXPECT_TRUE(sysop->isVisible());
  EXPECT_EQ(sysop->edtName->text(), "DB0LST");
}

TEST_F(StationToolsMenuTest, ClockShowsAtStartInTheThemeColourAndKeepsItsPlace) {
  AppConfig.Terminal.ShowClock = true;
  auto& f = Open();
  QWidget* host = f.centralWidget();
  TUhrPanel* clock = ClockPanelOf(host);
  ASSERT_NE(clock, nullptr);
  EXPECT_TRUE(clock->isVisible());
  EXPECT_EQ(FromQColor(clock->BackColor()), ThemeColors.ColorChannelBack);
  // The panel sits 175 plus 19 pixels in from the host's right edge at y 107. After widening by
  // 120 the x follows the new width, so the panel stays anchored to the right edge.
  EXPECT_EQ(clock->geometry().topLeft(), QPoint(host->width() - 175 - 19, 107));
  f.resize(f.width() + 120, f.height());
  QApplication::processEvents();
  EXPECT_EQ(clock->x(), host->width() - 175 - 19);
  Shot(&f, "tools-main-window-clock");

  // The close box hides it; closing the window keeps that for next time.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(165, 10), clock->mapToGlobal(QPointF(165, 10)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // The press is delivered straight to the panel at panel coordinates (165, 10), the spot the test
  // treats as the close box.
  QApplication::sendEvent(clock, &press);
  EXPECT_FALSE(clock->isVisible());
  Trigger("MenuUhr");
  EXPECT_TRUE(clock->isVisible());
  // The menu item shows the existing panel again rather than creating a second one.
  EXPECT_EQ(f.findChildren<TUhrPanel*>().size(), 1);
  clock->hide();
  f.close();
  // A panel hidden at close is written as `ShowClock` false.
  EXPECT_FALSE(AppConfig.Terminal.ShowClock);
}

TEST_F(StationToolsMenuTest, ClockVisibleAtCloseIsShownAtTheNextStart) {
  auto& f = Open();
  // With nothing set in the empty home folder, no clock panel is created at start.
  EXPECT_EQ(ClockPanelOf(f.centralWidget()), nullptr);
  Trigger("MenuUhr");
  f.close();
  // A clock shown through the menu and still visible at close is stored as `ShowClock` true.
  EXPECT_TRUE(AppConfig.Terminal.ShowClock);
}

}  // namespace
