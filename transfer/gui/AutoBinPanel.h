#pragma once
// The AutoBin progress panel of the head area: file name, percentage,
// progress bar and Stop, 208 x 66 pixels on purple. It shows what
// AutoBinPanelFor worked out for the channel on screen and keeps no state
// of its own; Stop is handed to OnStop.
#include "transfer/core/AutoBinPanelModel.h"

#include <QFrame>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class TAutoBinPanel : public QFrame {
public:
  explicit TAutoBinPanel(QWidget* parent = nullptr);

  // Visibility changes only when it differs; labels, bar and Stop are
  // updated only while the panel is shown (hidden, they keep their values).
  void ShowModel(const TAutoBinPanelModel& model);

  std::function<void()> OnStop;

  QLabel* Label1 = nullptr;
  QLabel* AutoBinFileLabel = nullptr;
  QProgressBar* AutoBinProgressBar = nullptr;
  QLabel* AutoBinPercentLabel = nullptr;
  QPushButton* AutoBinStopButton = nullptr;

private:
  void AutoBinStopButtonClick();
};
