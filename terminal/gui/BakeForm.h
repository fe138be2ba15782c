#pragma once
// The beacon dialog "CQ Automatik-SendeBake": destination, path, text and
// interval of the CQ beacon. Created for each use.
#include "terminal/core/connect/Beacon.h"
#include "terminal/core/window/ThemeColors.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TCQBakenForm final : public QDialog {
public:
  TCQBakenForm(const TBeaconSettings& current, bool agwpe, QWidget* parent);

  void ApplyColors(TColor monitorBack, TColor monitorText, TColor inputBack, TColor inputText);
  // What the fields hold now; a non-numeric interval is 0.
  TBeaconSettings Values() const;

  QLineEdit* UnprotoCall = nullptr;
  QLineEdit* ViaEdit = nullptr;
  QLabel* Label6 = nullptr;
  QComboBox* SendeInterval = nullptr;
  QLineEdit* BeaconText = nullptr;
  QPushButton* Button1 = nullptr;  // "Abbrechen"
  QPushButton* Button2 = nullptr;  // "Übernehmen"
};
