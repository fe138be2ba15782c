// The main window's menu item "BBS": a new mailbox window at each use, on
// the one mailbox of the program, whose own call follows the settings.
#include <QAction>

#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/TempHome.h"
#include "tests/remote/gui/MailboxGuiFixture.h"

namespace {

std::vector<TfrmBBS*> MailboxWindows(QWidget* owner) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::vector<TfrmBBS*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = dynamic_cast<TfrmBBS*>(w); f && f->parentWidget() == owner) out.push_back(f);
  return out;
}

TEST(MailboxMenu, EachUseOpensANewWindowOnTheOneMailbox) {
  GuiApp();
  TTempHome home;
  InitAppConfig();
  AppConfig.TNC.MyCall = "DL9TST";
  TVantrelleForm form;
  form.show();
  ASSERT_NE(form.BBS(), nullptr);
  EXPECT_EQ(form.BBS()->GetBaseDir(), BBSDir);
  form.BBS()->PostBulletin("DL1AAA", "INFO", "Treffen", "Samstag");

  auto* item = form.findChild<QAction*>("BBSMenu");
  ASSERT_NE(item, nullptr);
  item->trigger();
  item->trigger();
  QApplication::processEvents();
  auto windows = MailboxWindows(&form);
  ASSERT_EQ(windows.size(), 2u);
  for (TfrmBBS* w : windows) {
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(&w->Manager, form.BBS());
    EXPECT_EQ(w->RowCount(), 1);
  }
  // The sender of the operator's messages is the own call of now.
  AppConfig.TNC.MyCall = "DL0NEW";
  EXPECT_EQ(form.BBS()->OwnCall(), "DL0NEW");
  // A closed window is gone; the next use makes another.
  windows[0]->close();
  EXPECT_EQ(MailboxWindows(&form).size(), 1u);
  item->trigger();
  EXPECT_EQ(MailboxWindows(&form).size(), 2u);
}

}  // namespace
