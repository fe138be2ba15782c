#include "terminal/gui/CloseWriteDialog.h"

#include "terminal/gui/GermanMessageDialog.h"
#include "terminal/gui/StopSignals.h"

#include <cstdio>

TCloseWriteAnswer AskAboutCloseWrite(QWidget* parent, const std::string& question) {
  // A stop ended the question (the write was tried once more) or another
  // box: nobody is asked again, the program ends without the file, and says
  // so where it can still be read once the window is gone.
  if (StopEndedABox()) {
    std::string oneLine;
    for (const char c : question) {
      if (c != '\n') oneLine += c;
      else if (!oneLine.ends_with(' ')) oneLine += ' ';
    }
    std::fprintf(stderr, "vantrelle: Beendet durch ein Signal - %s\n", oneLine.c_str());
    return TCloseWriteAnswer::EndWithout;
  }
  TGermanMessageDialog dialog(question, "Vantrelle", TMsgDlgType::mtWarning,
                              {TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbIgnore}, parent);
  dialog.setObjectName("CloseWriteQuestion");
  dialog.SetButtonCaptions({"Nochmal versuchen", "Trotzdem beenden"});
  // A key pressed by habit must not drop the operator's file: Escape tries
  // again as Enter does.
  dialog.Layout.EscapeButton = 0;
  return dialog.exec() == mr::Ignore ? TCloseWriteAnswer::EndWithout : TCloseWriteAnswer::TryAgain;
}
