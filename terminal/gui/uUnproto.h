#pragma once
// The unproto dialog: one text to a destination (and path) as a UI frame.
// After "Senden" the dialog shows that it was taken and closes itself a
// moment later; only then does the caller send. Created for each use.
#include "terminal/core/window/ThemeColors.h"

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TUnprotoForm final : public QDialog {
public:
  TUnprotoForm(const std::string& viaHint, int closeDelayMs, QWidget* parent);

  // False (with the warning shown and the focus on the call) when the call
  // field holds only blanks.
  bool ValidateUnprotoCall();
  void SendButtonClick();
  void TimerCloseTimer();

  QLabel* lblUnprotoCall = nullptr;
  QLabel* lblUnprotoVia = nullptr;
  QLabel* lblUnprotoText = nullptr;
  QLabel* LDigi = nullptr;
  QLineEdit* EditUnprotoCall = nullptr;
  QLineEdit* EditUnprotoVia = nullptr;
  QLineEdit* EditUnprotoText = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* SendButton = nullptr;
  QTimer* TimerClose = nullptr;

  // Escape and the frame's close button: cancel, or once "Senden" was
  // accepted, close as sent at once.
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormShow();
  bool Sent = false;
};

// Modal. True when sent: call, via and text are the fields exactly as
// typed. False for "Abbrechen" or Escape.
bool ShowUnprotoDialog(QWidget* parent, std::string& call, std::string& via, std::string& text, TColor back,
                       TColor labelColor, TColor inputBack, TColor inputText, const std::string& viaHint,
                       int closeDelayMs);
