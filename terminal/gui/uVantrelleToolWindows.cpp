// The windows of the station tools and of the mailbox, each opened through
// one entry of the main window. Until a tool's window exists its entry does
// nothing; the clock panel shows a plain placeholder.
#include "remote/gui/OpenMailboxWindow.h"
#include "terminal/core/window/ThemeColors.h"
#include "terminal/gui/TerminalPane.h"
#include "terminal/gui/uVantrelle.h"

#include <QLabel>

void TVantrelleForm::OpenQthWindow() {}
void TVantrelleForm::OpenCalculator() {}
void TVantrelleForm::OpenCharacterTable() {}
void TVantrelleForm::CloseCharacterTable() {}
void TVantrelleForm::OpenSysopTool() {}
void TVantrelleForm::OpenMailboxWindow() {
  if (BBSManager) ::OpenMailboxWindow(this, *BBSManager);
}

QWidget* TVantrelleForm::CreateClockPanel(QWidget* parent) {
  auto* panel = new QLabel("Uhr", parent);
  panel->setObjectName("ClockPanel");
  panel->setAlignment(Qt::AlignCenter);
  panel->setFixedSize(160, 160);
  panel->setAutoFillBackground(true);
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, ToQColor(ThemeColors.ColorChannelBack));
  panel->setPalette(p);
  return panel;
}
