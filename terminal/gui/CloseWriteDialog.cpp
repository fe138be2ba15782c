#include "terminal/gui/CloseWriteDialog.h"

#include "terminal/gui/GermanMessageDialog.h"

TCloseWriteAnswer AskAboutCloseWrite(QWidget* parent, const std::string& question) {
  TGermanMessageDialog dialog(question, "Vantrelle", TMsgDlgType::mtWarning,
                              {TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbIgnore}, parent);
  dialog.setObjectName("CloseWriteQuestion");
  dialog.SetButtonCaptions({"Nochmal versuchen", "Trotzdem beenden"});
  // A key pressed by habit must not drop the operator's file: Escape tries
  // again as Enter does.
  dialog.Layout.EscapeButton = 0;
  return dialog.exec() == mr::Ignore ? TCloseWriteAnswer::EndWithout : TCloseWriteAnswer::TryAgain;
}
