#pragma once
// The MHeard window: the heard stations with the time they were last
// heard, always on top; "Connect" (or a double click) connects the current
// channel to the selected station. Lives from its opening to its closing.
#include "terminal/core/connect/MHeardList.h"
#include "terminal/core/window/ThemeColors.h"

#include <QDialog>
#include <functional>
#include <string>

class QListWidget;
class QPushButton;

class TfrmMHList final : public QDialog {
public:
  explicit TfrmMHList(QWidget* mainForm);
  ~TfrmMHList() override;

  // The window that opened it: connect to a call, forget this window.
  std::function<void(const std::string& call)> ConnectFromMHeard;
  std::function<void()> ForgetMHeardForm;

  void SetListColors(TColor back, TColor text);
  // One line per entry: the call, two blanks and "(hh:nn)".
  void FillMHList(const std::vector<TMHEntry>& entries);

  void btnConnectClick();

  QListWidget* MHListBox = nullptr;
  QPushButton* btnClose = nullptr;
  QPushButton* btnConnect = nullptr;
};
