#pragma once
// The settings dialog: the link to the TNC, the TNC's command lists, the
// AGWPE login, the own call, channels, theme and terminal options, the
// remote-command switches and the prompt; its buttons open the station
// texts in the editor. Filled from AppConfig every time it is shown;
// "Speichern" stores every control and writes settings.ini (an own call
// that is no AX.25 address is refused with a message, and the dialog stays
// open), "Abbrechen" stores nothing and undoes the remote switch.
#include "terminal/core/dialogs/SettingsValues.h"

#include <QDialog>
#include <QFont>
#include <array>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TfrmEdit;

class TSettingsForm : public QDialog {
public:
  // deviceDir is where the serial devices are looked for, home the folder
  // the TheNetNode socket proposal lies under.
  explicit TSettingsForm(QWidget* parent = nullptr, std::string deviceDir = "/dev/", std::string home = {});

  void LoadSettingsDialog();
  // Every control into AppConfig, then settings.ini; false when the file
  // could not be written, and why tells why.
  bool StoreSettingsDialog(std::string* why = nullptr);
  void FillPortList();
  void ComboTransportChange();
  void CheckBoxRemoteChange();
  void ButtonSaveClick();
  void ButtonCancelClick();
  void ButtonRefreshClick();
  void ctextClick();
  void dtextClick();
  void sinfoClick();

  // The values the controls hold now.
  TSettingsValues Values() const;

  // Runs when the remote switch changes (at once, and when Cancel undoes
  // it), so the main window's menu check follows.
  std::function<void(bool enabled)> OnRemoteEnabledChanged;
  // Sets up each station-text editor before it is shown (its character
  // table button).
  std::function<void(TfrmEdit&)> PrepareEditor;

  QComboBox* ComboBoxPort = nullptr;
  QLabel* LabelBaud = nullptr;
  QComboBox* ComboBoxBaud = nullptr;
  QComboBox* ComboTransport = nullptr;
  QPushButton* ButtonRefresh = nullptr;
  QLabel* ComError = nullptr;
  QLineEdit* EditTNCInit = nullptr;
  QLineEdit* EditTNCDeInit = nullptr;
  QLineEdit* EditTNCInitTNN = nullptr;
  QLineEdit* EditTNCDeInitTNN = nullptr;
  QGroupBox* GroupBoxAGWPELogin = nullptr;
  QCheckBox* chkbxNeedAGWPassword = nullptr;
  QCheckBox* chkbxAGWAutoReconnect = nullptr;
  QLineEdit* edAGWPEUser = nullptr;
  QLineEdit* edAGWPEPassword = nullptr;
  QLineEdit* EditMyCall = nullptr;
  QComboBox* ComboBoxChannels = nullptr;
  QCheckBox* CheckBoxTerminalEcho = nullptr;
  QComboBox* ColorTheme = nullptr;
  QCheckBox* CheckBoxRemote = nullptr;
  QCheckBox* ClearChannels = nullptr;
  QCheckBox* AutoBinRxEnabled = nullptr;
  QCheckBox* SevenPlusRXEnabled = nullptr;
  QCheckBox* RemoteSound = nullptr;
  QCheckBox* SendPrompt = nullptr;
  QLineEdit* PromptEdit = nullptr;
  QGroupBox* GroupBoxRemoteCMD = nullptr;
  std::array<QCheckBox*, 21> RemoteChecks{};  // in RemoteSwitches() order
  QPushButton* ctext = nullptr;
  QPushButton* dtext = nullptr;
  QPushButton* sinfo = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonSave = nullptr;

  // Closing by the frame or Escape is "Abbrechen".
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BuildPortGroup(QWidget* parent);
  void BuildTncGroup(QWidget* parent);
  void BuildTerminalGroup(QWidget* parent);
  void BuildOtherGroup(QWidget* parent);
  void BuildSidePanel();
  void ApplyPortField(const TPortField& field);
  // What the port field starts from at a change of the link kind.
  std::string PortText() const;
  void EditStationText(const char* fileName, const char* savedText);
  void SetRemoteEnabled(bool enabled);

  std::string DeviceDir;
  std::string Home;
  bool RemoteEnabledAtOpen = false;
  bool Loading = false;
  QFont ComErrorFont;  // before it is fitted to a long warning
  // What the operator typed into or chose in the port field since the
  // dialog was filled; it survives a change of the link kind.
  std::optional<std::string> TypedPort;
};
