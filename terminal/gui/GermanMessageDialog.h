#pragma once
// The system's own message box with German buttons and a drawn symbol,
// sized to its text; used for the questions that clear channel contents.
#include "terminal/core/dialogs/MessageDialogLayout.h"

#include <QDialog>
#include <QPixmap>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

class TGermanMessageDialog : public QDialog {
public:
  TGermanMessageDialog(const std::string& msg, const std::string& caption, TMsgDlgType type,
                       const TMsgDlgButtons& buttons, QWidget* parent = nullptr);

  TMessageDialogLayout Layout;
  QLabel* Symbol = nullptr;  // none for the custom kind
  QLabel* Message = nullptr;
  std::vector<QPushButton*> Buttons;  // in the layout's order

  // Closing by the frame answers Cancel; Escape answers the Escape button.
  void reject() override;

  // Other captions for the buttons, in the layout's order (the results stay
  // the kinds'); the buttons grow to fit them, right-aligned as before.
  void SetButtonCaptions(const std::vector<std::string>& captions);

protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The 40 x 40 symbol of a dialog kind: a filled circle with a white letter.
QPixmap DrawDialogSymbol(TMsgDlgType type, int size = kSymbolSize);

// Shows the dialog modally; the result of the button that closed it (the
// modal results of MessageDialogLayout.h), Cancel when closed by the frame.
int32_t ShowGermanMessageDialog(const std::string& msg, const std::string& caption, TMsgDlgType type,
                                const TMsgDlgButtons& buttons, QWidget* parent = nullptr);
