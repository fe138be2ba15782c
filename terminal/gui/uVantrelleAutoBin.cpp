// The main window's AutoBin parts: the send menu item with its file
// dialog, the progress panel and its Stop button.
#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/uVantrelle.h"
#include "transfer/gui/AutoBinPanel.h"

#include <QAction>
#include <QFileDialog>

// Expects PanelAutoBinStatus and SendAutoBinFile to exist already, since both are used without a
// check.
void TVantrelleForm::CreateAutoBin() {
  // The session gets the same shared transfers object, and this window serves as its panel view.
  AutoBinTransfers = std::make_shared<TAutoBinTransfers>(S, Output, *SystemClock(), *this, AutoBinDir);
  Session.SetAutoBinStages(AutoBinTransfers);
  PanelAutoBinStatus->OnStop = [this] { AutoBinStopButtonClick(); };
  PanelAutoBinStatus->hide();
  SendAutoBinFile->setEnabled(true);
  connect(SendAutoBinFile, &QAction::triggered, this, [this] { SendAutoBinFileClick(); });
  // A chooser set before this call, as tests do, is kept rather than replaced by the file dialog.
  if (!ChooseAutoBinFile) {
    ChooseAutoBinFile = [this] {
      const QString name = QFileDialog::getOpenFileName(this, QString::fromUtf8("Datei für AutoBin-Transfer wählen"),
                                                        QString::fromStdString(AutoBinDir),
                                                        QString::fromUtf8("Alle Dateien (*)"));
      // Cancelling the dialog gives an empty name, which SendAutoBinFileClick treats as no send.
      return name.toStdString();
    };
  }
}

void TVantrelleForm::SendAutoBinFileClick() {
  Safely([this] {
    if (!AutoBinTransfers->SendMenuUsable()) return;
    // The target channel is read before the chooser runs, so the send goes to the channel current
    // at the menu click.
    const int32_t ch = S.CurrentChannel;
    const std::string file = ChooseAutoBinFile ? ChooseAutoBinFile() : std::string();
    if (file.empty()) return;
    AutoBinTransfers->StartAutoBinSend(ch, file);
  });
}

void TVantrelleForm::ShowAutoBinPanel(const TAutoBinPanelModel& model) { PanelAutoBinStatus->ShowModel(model); }

void TVantrelleForm::SetSendAutoBinFileEnabled(bool enabled) { SendAutoBinFile->setEnabled(enabled); }

void TVantrelleForm::SetSendSevenPlusFileEnabled(bool enabled) {
  // The 7PLUS item may be null; until it exists the call does nothing.
  if (MenuSevenPlusSend) MenuSevenPlusSend->setEnabled(enabled);
}
