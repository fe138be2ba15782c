#pragma once
// The information window: product, version, description and licences.
#include <QDialog>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TInfoForm : public QDialog {
public:
  explicit TInfoForm(QWidget* parent = nullptr);

  // Stores the version and builds the texts again with it.
  void SetVersion(const std::string& version);

  QLabel* LabelTitle = nullptr;
  QLabel* LabelVersion = nullptr;
  QLabel* Image1 = nullptr;
  QPlainTextEdit* MemoInfo = nullptr;
  QPushButton* ButtonLicenseMIT = nullptr;
  QPushButton* ButtonLicenseGPL = nullptr;
  QPushButton* ButtonOK = nullptr;

private:
  std::string Version;
};

// A new information window with version, shown modally, then freed.
void ShowInfoForm(const std::string& version, QWidget* parent = nullptr);
