#pragma once
// The connect dialog: the station's call (only what a call can hold, in
// upper case) and, optionally, the digipeater path. Built per use.
#include "terminal/core/connect/ConnectControl.h"

#include <QDialog>
#include <string>

class QLineEdit;

class TConnectDialog final : public QDialog {
public:
  TConnectDialog(const TConnectDialogRequest& request, QWidget* parent);

  QLineEdit* CallEdit = nullptr;  // object name "edtCall"
  QLineEdit* ViaEdit = nullptr;   // object name "edtVia"; none without a path field

  // After OK: the two fields trimmed (via empty without a path field).
  std::string Call() const;
  std::string Via() const;

protected:
  void showEvent(QShowEvent* event) override;
};

// Modal. True when closed with OK and the trimmed call is not empty; call
// and via are then the trimmed fields, otherwise both empty.
bool ShowConnectDialog(QWidget* parent, const TConnectDialogRequest& request, std::string& call, std::string& via);
