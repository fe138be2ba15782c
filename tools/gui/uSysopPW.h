#pragma once
// "Sysop-Passwort": the nodes and their sysop passwords (sysop.ini), and
// the answer to a node's challenge of five positions, which lands on the
// clipboard for pasting into the channel. One window per run, hidden when
// closed. The password field is masked unless the operator asks to see it.
#include "tools/core/SysopNodeStore.h"

#include <QWidget>
#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

class TfrmSysopPW : public QWidget {
  Q_OBJECT
public:
  // saveDir ends in "/"; the list is saveDir + "sysop.ini".
  TfrmSysopPW(const std::string& saveDir, QWidget* parent = nullptr);
  ~TfrmSysopPW() override;

  // The station on the current channel: its node is selected, or the call
  // is put into the name field ready to be stored. Blanks only: nothing.
  void SelectNode(const std::string& Call);

  void cbNodeChange();
  void btnNeuClick();
  void btnSpeichernClick();
  void btnLoeschenClick();
  void btnBerechnenClick();
  void btnCopyClick();
  void edtAntwortDblClick();
  void btnCloseClick();

  const std::string& IniFileName() const { return FileName; }
  const std::string& PendingCall() const { return Pending; }

  QGroupBox* gbVerwaltung = nullptr;
  QComboBox* cbNode = nullptr;
  QLineEdit* edtName = nullptr;
  QLineEdit* edtPasswort = nullptr;
  QCheckBox* chkZeigen = nullptr;
  QPushButton* btnNeu = nullptr;
  QPushButton* btnSpeichern = nullptr;
  QPushButton* btnLoeschen = nullptr;
  QGroupBox* gbBerechnen = nullptr;
  std::array<QLineEdit*, 5> edtZ{};
  QLineEdit* edtAntwort = nullptr;
  QPushButton* btnBerechnen = nullptr;
  QPushButton* btnCopy = nullptr;
  QPushButton* btnClose = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LoadNodeList();
  void ShowNode(int index);
  void LoadWindowPos();
  void SaveWindowPos();
  void SetAnswerBack(const QColor& c);
  void Report(const QString& text);
  void ToClipboard(const QString& text);

  std::string FileName;
  TSysopNodeStore Store;
  std::string Pending;
};
