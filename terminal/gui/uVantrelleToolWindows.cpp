// The windows of the station tools and of the mailbox, each opened through
// one entry of the main window.
#include "remote/gui/OpenMailboxWindow.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/window/ThemeColors.h"
#include "terminal/gui/TerminalPane.h"
#include "terminal/gui/uVantrelle.h"
#include "tools/gui/StationTools.h"
#include "tools/gui/Uhrform.h"
#include "tools/gui/Zeichentabelle.h"

void TVantrelleForm::OpenQthWindow() { ShowQthWindow(this, AppConfig.Web.MapUrl); }

void TVantrelleForm::OpenCalculator() { ShowCalculator(this); }

void TVantrelleForm::OpenCharacterTable() { ShowCharacterTable(this); }

void TVantrelleForm::CloseCharacterTable() {
  // Only a table that exists is closed; none is made for it.
  if (auto* table = findChild<TZeichenForm*>("ZeichenForm", Qt::FindDirectChildrenOnly)) table->close();
}

void TVantrelleForm::OpenSysopTool() {
  // The station on the current channel, else the last one called.
  const std::string call = S.ValidChannel(S.CurrentChannel) ? S.Channel(S.CurrentChannel).ChannelRemoteCalls : "";
  ShowSysopTool(this, SaveDir, call.empty() ? S.LastConnectCall : call);
}

void TVantrelleForm::OpenMailboxWindow() {
  if (BBSManager) ::OpenMailboxWindow(this, *BBSManager);
}

QWidget* TVantrelleForm::CreateClockPanel(QWidget* parent) {
  TUhrPanel* panel = ::ShowClockPanel(parent, ToQColor(ThemeColors.ColorChannelBack));
  return panel;
}
