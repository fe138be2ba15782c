#pragma once
// The TNC command dialog: one line typed by the operator for the TNC.
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TCommandForm : public QDialog {
public:
  explicit TCommandForm(QWidget* parent = nullptr);

  QLabel* lHint = nullptr;
  QLineEdit* CommandEdit = nullptr;
  QPushButton* SendButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

// Shows the dialog modally with hint; true with "Senden", command then the
// text exactly as typed (possibly empty); false with "Abbrechen".
bool RunCommandDialog(const std::string& hint, std::string& command, QWidget* parent = nullptr);
