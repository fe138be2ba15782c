/*
 * The settings dialog: its widgets sit at fixed positions in four groups and a side panel, are
 * filled from AppConfig by LoadSettingsDialog at construction and at every showing, and are read
 * back whole by Values when the operator saves. While Loading is set, the transport and remote
 * handlers stay quiet, and the load calls ComboTransportChange once at its end. The transport
 * index chooses, through PortFieldFor, the port proposals, which init fields show, and whether
 * baud and AGWPE login are enabled. The remote switch writes AppConfig at once and reject restores
 * it; the side buttons edit station texts in DataDir.
 */
#include "terminal/gui/SettingsForm.h"

#include "terminal/core/config/uAppConfig.h"
#include "terminal/core/dialogs/SerialPorts.h"
#include "terminal/core/dialogs/SmallWindows.h"
#include "terminal/core/dialogs/TextFileLines.h"
#include "terminal/core/window/ThemeColors.h"
#include "gui/WindowState.h"
#include "terminal/gui/EditForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Converts the string's full byte length as UTF-8, so a zero byte inside it does not end the text;
// S goes back to UTF-8.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toStdString(); }

QStringList Items(const std::vector<std::string>& items) {
  QStringList list;
  for (const auto& i : items) list << Q(i);
  return list;
}

// Only the position is given: adjustSize makes the label as large as its text needs.
QLabel* Label(QWidget* parent, const char* text, int x, int y) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->move(x, y);
  l->adjustSize();
  return l;
}

// Gives a widget its object name and a fixed geometry and returns it with its own type, so the
// caller can keep it in a typed member.
template <class W>
W* Place(W* w, const char* name, int x, int y, int width, int height) {
  w->setObjectName(name);
  w->setGeometry(x, y, width, height);
  return w;
}

// Every check box is 20 pixels high; without a width it is 220 wide.
QCheckBox* Check(QWidget* parent, const char* name, const char* caption, int x, int y, int width = 220) {
  return Place(new QCheckBox(QString::fromUtf8(caption), parent), name, x, y, width, 20);
}

// The warning line has one line's room: a text too long for it in the
// desktop's font gets a smaller one instead of being cut.
void FitOnOneLine(QLabel* l, QFont font) {
  // A font sized in pixels has no point size (pointSizeF gives -1), so the steps then start from 9
  // points.
  const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
  // Steps of half a point: from 9 points it tries 9, 8.5 and so on and keeps the first that fits;
  // if none fits the label gets 6.5, the last tried; a start at 6 or below is kept unchanged.
  for (qreal pt = size; pt > 6.0; pt -= 0.5) {
    font.setPointSizeF(pt);
    if (QFontMetrics(font).horizontalAdvance(l->text()) <= l->contentsRect().width()) break;
  }
  l->setFont(font);
}

}  // namespace

// An empty home means HomeFolder(). Every widget is built before LoadSettingsDialog fills them;
// showEvent loads them again at each showing.
TSettingsForm::TSettingsForm(QWidget* parent, std::string deviceDir, std::string home)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      DeviceDir(std::move(deviceDir)), Home(home.empty() ? HomeFolder() : std::move(home)) {
  setWindowTitle("Vantrelle Einstellungen");
  // 690 is the 486 pixels of the group column (8 + 478) plus the side panel at x 494, 196 wide;
  // the panel is 660 high.
  setFixedSize(690, 660);
  BuildPortGroup(this);
  BuildTncGroup(this);
  BuildTerminalGroup(this);
  BuildOtherGroup(this);
  BuildSidePanel();
  KeepWindowNormal(this);
  LoadSettingsDialog();
}

void TSettingsForm::BuildPortGroup(QWidget* parent) {
  auto* g = Place(new QGroupBox("Schnittstelle (V24)", parent), "GroupBoxV24", 8, 4, 478, 104);
  Label(g, "Port:", 10, 27);
  ComboBoxPort = Place(new QComboBox(g), "ComboBoxPort", 90, 22, 270, 26);
  // Free text for every link kind, the lists only as proposals; what is
  // typed stays as typed (no completion from the list).
  ComboBoxPort->setEditable(true);
  ComboBoxPort->setCompleter(nullptr);
  ComboBoxPort->setInsertPolicy(QComboBox::NoInsert);
  // textEdited comes only from typing and textActivated from a pick in the list, not from
  // setEditText, so TypedPort holds only the operator's own choice.
  connect(ComboBoxPort->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& t) { TypedPort = S(t); });
  connect(ComboBoxPort, &QComboBox::textActivated, this, [this](const QString& t) { TypedPort = S(t); });
  ButtonRefresh = Place(new QPushButton("ReScan", g), "ButtonRefresh", 370, 22, 96, 26);
  ButtonRefresh->setToolTip("COM Port erneut suchen.");
  ButtonRefresh->setAutoDefault(false);
  LabelBaud = Label(g, "Baudrate:", 10, 57);
  LabelBaud->setObjectName("LabelBaud");
  ComboBoxBaud = Place(new QComboBox(g), "ComboBoxBaud", 90, 52, 100, 26);
  ComboBoxBaud->setEditable(true);
  ComboBoxBaud->addItems(Items(BaudRateItems()));
  Label(g, "Verbindung:", 200, 57);
  ComboTransport = Place(new QComboBox(g), "ComboTransport", 280, 52, 186, 26);
  ComboTransport->addItems(Items(TransportItems()));
  ComError = Place(new QLabel(Q(kNoSerialPortWarning), g), "ComError", 10, 80, 458, 20);
  QPalette red = ComError->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  ComError->setPalette(red);
  QFont bold = ComError->font();
  bold.setBold(true);
  ComError->setFont(bold);
  // The full-size bold font is kept apart: each FitOnOneLine starts from it, not from the smaller
  // font an earlier long text left on the label.
  ComErrorFont = bold;
  ComError->hide();
  // While LoadSettingsDialog sets the index this does nothing; the load then calls
  // ComboTransportChange once itself, after every field is set.
  connect(ComboTransport, &QComboBox::currentIndexChanged, this, [this] {
    if (!Loading) ComboTransportChange();
  });
  connect(ButtonRefresh, &QPushButton::clicked, this, [this] { ButtonRefreshClick(); });
}

void TSettingsForm::BuildTncGroup(QWidget* parent) {
  auto* g = Place(new QGroupBox("TNC", parent), "GroupBoxTNC", 8, 112, 478, 196);
  Label(g, "TNC-Init:      (Befehle mit , getrennt)", 10, 20);
  EditTNCInit = Place(new QLineEdit(g), "EditTNCInit", 10, 38, 458, 24);
  // The TNN pair lies on the plain init pair; ComboTransportChange shows one pair and hides the
  // other by TnnFieldsVisible, and both keep their texts.
  EditTNCInitTNN = Place(new QLineEdit(g), "EditTNCInitTNN", 10, 38, 458, 24);
  Label(g, "TNC-DeInit:  (Befehle mit , getrennt)", 10, 66);
  EditTNCDeInit = Place(new QLineEdit(g), "EditTNCDeInit", 10, 84, 458, 24);
  EditTNCDeInitTNN = Place(new QLineEdit(g), "EditTNCDeInitTNN", 10, 84, 458, 24);
  EditTNCInitTNN->hide();
  EditTNCDeInitTNN->hide();

  GroupBoxAGWPELogin = Place(new QGroupBox("AGWPE Login", g), "GroupBoxAGWPELogin", 10, 112, 458, 78);
  chkbxNeedAGWPassword = Check(GroupBoxAGWPELogin, "chkbxNeedAGWPassword", "PW benötigt", 10, 20, 140);
  chkbxAGWAutoReconnect = Check(GroupBoxAGWPELogin, "chkbxAGWAutoReconnect", "Auto Reconnect", 160, 20, 160);
  Label(GroupBoxAGWPELogin, "Benutzername:", 10, 50);
  edAGWPEUser = Place(new QLineEdit(GroupBoxAGWPELogin), "edAGWPEUser", 105, 46, 120, 24);
  Label(GroupBoxAGWPELogin, "Paßwort:", 235, 50);
  edAGWPEPassword = Place(new QLineEdit(GroupBoxAGWPELogin), "edAGWPEPassword", 300, 46, 148, 24);
  edAGWPEPassword->setEchoMode(QLineEdit::Password);
}

void TSettingsForm::BuildTerminalGroup(QWidget* parent) {
  auto* g = Place(new QGroupBox("Terminal", parent), "GroupBoxTerminal", 8, 312, 478, 84);
  Label(g, "MyCall:", 10, 27);
  EditMyCall = Place(new QLineEdit(g), "EditMyCall", 70, 22, 100, 24);
  // Upper case as it is typed, as the call goes out; nothing is cut (an
  // SSID makes it up to 9 characters): "Speichern" checks it whole.
  connect(EditMyCall, &QLineEdit::textEdited, this, [this](const QString& t) {
    // setText moves the caret to the end, so it is put back; setText does not emit textEdited, so
    // the handler does not call itself.
    const int caret = EditMyCall->cursorPosition();
    EditMyCall->setText(Q(NormaliseMyCall(S(t))));
    EditMyCall->setCursorPosition(caret);
  });
  Label(g, "Kanäle:", 190, 27);
  ComboBoxChannels = Place(new QComboBox(g), "ComboBoxChannels", 245, 22, 70, 24);
  ComboBoxChannels->setEditable(true);
  ComboBoxChannels->addItems(Items(ChannelCountItems()));
  CheckBoxTerminalEcho = Check(g, "CheckBoxTerminalEcho", "Terminal Echo", 10, 55, 150);
  Label(g, "Farbschema:", 190, 57);
  ColorTheme = Place(new QComboBox(g), "ColorTheme", 280, 52, 186, 24);
  ColorTheme->addItems(Items(ThemeNames()));
}

void TSettingsForm::BuildOtherGroup(QWidget* parent) {
  auto* g = Place(new QGroupBox("Sonstiges", parent), "GroupBoxSonstiges", 8, 400, 478, 254);
  CheckBoxRemote = Check(g, "CheckBoxRemote", "Fernsteuerbefehle zulassen", 10, 20);
  ClearChannels = Check(g, "ClearChannels", "Kanalinhalte beim Start löschen", 240, 20, 230);
  AutoBinRxEnabled = Check(g, "AutoBinRxEnabled", "AutoBin Empfang zulassen", 10, 42);
  SevenPlusRXEnabled = Check(g, "SevenPlusRXEnabled", "7+ Empfang ein", 240, 42, 120);
  RemoteSound = Check(g, "RemoteSound", "Sound ein", 370, 42, 100);
  SendPrompt = Check(g, "SendPrompt", "Prompt nach Befehl Ausführung:", 10, 66, 226);
  PromptEdit = Place(new QLineEdit(g), "PromptEdit", 240, 64, 228, 24);
  PromptEdit->setMaxLength(static_cast<int>(kPromptMaxLength));
  // The remote switch, unlike the other fields, acts while the dialog is open, through
  // SetRemoteEnabled.
  connect(CheckBoxRemote, &QCheckBox::toggled, this, [this] {
    if (!Loading) CheckBoxRemoteChange();
  });

  GroupBoxRemoteCMD = Place(new QGroupBox(" Fernsteuerbefehle (an/aus)", g), "GroupBoxRemoteCMD", 10, 94, 458, 154);
  const auto& switches = RemoteSwitches();
  for (size_t i = 0; i < switches.size(); ++i) {
    // Three columns 150 pixels apart and rows 18 high: switch 4 lands in column 1, row 1, at x
    // 162, y 40.
    const int col = static_cast<int>(i % 3), row = static_cast<int>(i / 3);
    const std::string name = std::string("RCmd") + switches[i].Caption;
    auto* box = new QCheckBox(QString::fromUtf8(switches[i].Caption), GroupBoxRemoteCMD);
    box->setObjectName(Q(name));
    box->setGeometry(12 + col * 150, 22 + row * 18, 140, 18);
    // RemoteChecks keeps the order of RemoteSwitches; LoadSettingsDialog and Values pair box and
    // switch by this index.
    RemoteChecks[i] = box;
  }
}

void TSettingsForm::BuildSidePanel() {
  auto* panel = Place(new QWidget(this), "PanelRight", 494, 0, 196, 660);
  // Without autoFillBackground the palette's Window colour would not be painted behind the panel.
  panel->setAutoFillBackground(true);
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, QColor(192, 192, 192));
  panel->setPalette(p);
  auto* g = Place(new QGroupBox("Bearbeiten", panel), "GroupBoxBearbeiten", 10, 8, 176, 136);
  ctext = Place(new QPushButton("ctext.txt", g), "ctext", 15, 24, 146, 30);
  dtext = Place(new QPushButton("dtext.txt", g), "dtext", 15, 60, 146, 30);
  sinfo = Place(new QPushButton("info.txt", g), "sinfo", 15, 96, 146, 30);
  ButtonCancel = Place(new QPushButton("Abbrechen", panel), "ButtonCancel", 15, 578, 166, 32);
  ButtonSave = Place(new QPushButton("Speichern", panel), "ButtonSave", 15, 618, 166, 32);
  // No button is a default, so Enter in an edit field neither saves nor cancels the dialog.
  for (QPushButton* b : {ctext, dtext, sinfo, ButtonCancel, ButtonSave}) b->setAutoDefault(false);
  connect(ctext, &QPushButton::clicked, this, [this] { ctextClick(); });
  connect(dtext, &QPushButton::clicked, this, [this] { dtextClick(); });
  connect(sinfo, &QPushButton::clicked, this, [this] { sinfoClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
}

void TSettingsForm::showEvent(QShowEvent* event) {
  // Filled at every showing: values changed elsewhere since the last one
  // (the Remote-Echo menu, a theme change) must not be written back stale.
  LoadSettingsDialog();
  QDialog::showEvent(event);
}

void TSettingsForm::LoadSettingsDialog() {
  const TSettingsValues v = LoadSettingsValues(AppConfig);
  Loading = true;
  // The port field starts again from the stored port: with nothing typed recorded, PortText falls
  // back to AppConfig's port.
  TypedPort.reset();
  ComboTransport->setCurrentIndex(v.Transport);
  ComboBoxBaud->setCurrentText(Q(v.Baud));
  EditTNCInit->setText(Q(v.TncInit));
  EditTNCDeInit->setText(Q(v.TncDeinit));
  EditTNCInitTNN->setText(Q(v.TncInitTnn));
  EditTNCDeInitTNN->setText(Q(v.TncDeinitTnn));
  chkbxNeedAGWPassword->setChecked(v.AgwNeedLogin);
  chkbxAGWAutoReconnect->setChecked(v.AgwAutoReconnect);
  edAGWPEUser->setText(Q(v.AgwUser));
  edAGWPEPassword->setText(Q(v.AgwPassword));
  EditMyCall->setText(Q(v.MyCall));
  ComboBoxChannels->setCurrentText(Q(v.Channels));
  CheckBoxTerminalEcho->setChecked(v.TerminalEcho);
  ColorTheme->setCurrentIndex(v.Theme);
  CheckBoxRemote->setChecked(v.RemoteEnabled);
  ClearChannels->setChecked(v.ClearChannels);
  AutoBinRxEnabled->setChecked(v.AutoBinRx);
  SevenPlusRXEnabled->setChecked(v.SevenPlusRx);
  RemoteSound->setChecked(v.Sound);
  SendPrompt->setChecked(v.ShowPrompt);
  PromptEdit->setText(Q(v.PromptText));
  const auto& switches = RemoteSwitches();
  // Each switch names a bool member of RemoteOn, read through the member pointer.
  for (size_t i = 0; i < switches.size(); ++i) RemoteChecks[i]->setChecked(v.RemoteOn.*(switches[i].Switch));
  // Long command lists are read from their start.
  for (QLineEdit* e : {EditTNCInit, EditTNCDeInit, EditTNCInitTNN, EditTNCDeInitTNN, PromptEdit}) e->setCursorPosition(0);
  Loading = false;
  // RemoteEnabledAtOpen is the value reject goes back to if the switch was toggled without saving.
  RemoteEnabledAtOpen = v.RemoteEnabled;
  GroupBoxRemoteCMD->setEnabled(v.RemoteEnabled);
  // Run here, not by the index signal Loading kept quiet: it fills the port field from PortText
  // and shows the fields the transport needs.
  ComboTransportChange();
}

// Reads every field as it stands, also the hidden init pair and disabled fields; the port is the
// combo's edit text, typed or picked.
TSettingsValues TSettingsForm::Values() const {
  TSettingsValues v;
  v.Port = S(ComboBoxPort->currentText());
  v.Baud = S(ComboBoxBaud->currentText());
  v.Transport = ComboTransport->currentIndex();
  v.TncInit = S(EditTNCInit->text());
  v.TncDeinit = S(EditTNCDeInit->text());
  v.TncInitTnn = S(EditTNCInitTNN->text());
  v.TncDeinitTnn = S(EditTNCDeInitTNN->text());
  v.AgwNeedLogin = chkbxNeedAGWPassword->isChecked();
  v.AgwAutoReconnect = chkbxAGWAutoReconnect->isChecked();
  v.AgwUser = S(edAGWPEUser->text());
  v.AgwPassword = S(edAGWPEPassword->text());
  v.MyCall = S(EditMyCall->text());
  v.Channels = S(ComboBoxChannels->currentText());
  v.TerminalEcho = CheckBoxTerminalEcho->isChecked();
  v.Theme = ColorTheme->currentIndex();
  v.RemoteEnabled = CheckBoxRemote->isChecked();
  v.ClearChannels = ClearChannels->isChecked();
  v.AutoBinRx = AutoBinRxEnabled->isChecked();
  v.SevenPlusRx = SevenPlusRXEnabled->isChecked();
  v.Sound = RemoteSound->isChecked();
  v.ShowPrompt = SendPrompt->isChecked();
  v.PromptText = S(PromptEdit->text());
  const auto& switches = RemoteSwitches();
  for (size_t i = 0; i < switches.size(); ++i) v.RemoteOn.*(switches[i].Switch) = RemoteChecks[i]->isChecked();
  return v;
}

void TSettingsForm::ApplyPortField(const TPortField& f) {
  // Clearing and refilling an editable list changes its edit text, so the field's own text is set
  // after the items and the selection.
  ComboBoxPort->clear();
  ComboBoxPort->addItems(Items(f.Items));
  if (f.Selected >= 0) ComboBoxPort->setCurrentIndex(f.Selected);
  ComboBoxPort->setEditText(Q(f.Text));
  ComboBoxPort->lineEdit()->setPlaceholderText(Q(f.Placeholder));
  ComboBoxPort->setEnabled(true);
  ComError->setText(Q(f.ErrorText));
  // Fitted to each new text, always from the kept full-size font.
  FitOnOneLine(ComError, ComErrorFont);
  ComError->setVisible(f.ErrorVisible);
}

// What was typed or picked since the last load wins, even an empty text; otherwise the stored
// port.
std::string TSettingsForm::PortText() const { return TypedPort ? *TypedPort : AppConfig.V24.Port; }

void TSettingsForm::FillPortList() {
  const int kind = ComboTransport->currentIndex();
  // Transport kinds 0 to 2 are serial and get a scan of DeviceDir; any other kind gets no
  // proposals.
  const bool serial = kind >= 0 && kind <= 2;
  ApplyPortField(PortFieldFor(kind, PortText(), serial ? ScanSerialPorts(DeviceDir) : std::vector<std::string>{},
                              Home));
}

void TSettingsForm::ComboTransportChange() {
  const int kind = ComboTransport->currentIndex();
  // No transport chosen (index -1): the fields stay as they are.
  if (kind < 0) return;
  const bool serial = kind <= 2;
  // The port text starts again from the stored port or from what the
  // operator typed, not from a proposal the last kind put there.
  const TPortField f =
      PortFieldFor(kind, PortText(), serial ? ScanSerialPorts(DeviceDir) : std::vector<std::string>{}, Home);
  // Exactly one init pair is visible: the TNN pair when the field says so, else the plain one.
  EditTNCInitTNN->setVisible(f.TnnFieldsVisible);
  EditTNCDeInitTNN->setVisible(f.TnnFieldsVisible);
  EditTNCInit->setVisible(!f.TnnFieldsVisible);
  EditTNCDeInit->setVisible(!f.TnnFieldsVisible);
  LabelBaud->setEnabled(f.BaudEnabled);
  ComboBoxBaud->setEnabled(f.BaudEnabled);
  GroupBoxAGWPELogin->setEnabled(f.AgwLoginEnabled);
  ApplyPortField(f);
}

void TSettingsForm::ButtonRefreshClick() {
  const int kind = ComboTransport->currentIndex();
  if (kind < 0 || kind > 2) return;  // nothing to scan for a socket or a server
  // The port the field shows stays, found by the scan or not.
  ApplyPortField(PortFieldFor(kind, S(ComboBoxPort->currentText()), ScanSerialPorts(DeviceDir), Home));
}

// Writes AppConfig at once, not at save; the callback runs only when one is set.
void TSettingsForm::SetRemoteEnabled(bool enabled) {
  AppConfig.Terminal.RemoteEnabled = enabled;
  GroupBoxRemoteCMD->setEnabled(enabled);
  if (OnRemoteEnabledChanged) OnRemoteEnabledChanged(enabled);
}

void TSettingsForm::CheckBoxRemoteChange() { SetRemoteEnabled(CheckBoxRemote->isChecked()); }

bool TSettingsForm::StoreSettingsDialog(std::string* why) {
  // AppConfig takes the values before the write, so a failed SaveSettings still leaves them in
  // effect for this run.
  StoreSettingsValues(Values(), AppConfig);
  return SaveSettings(why);
}

void TSettingsForm::ButtonSaveClick() {
  // An own call that is no AX.25 address would go on air as another
  // station, or be registered with the server as a name no frame carries.
  if (const std::string refusal = MyCallRefusal(S(EditMyCall->text())); !refusal.empty()) {
    // The refused call is focused and selected so it can be typed over.
    EditMyCall->setFocus();
    EditMyCall->selectAll();
    QMessageBox::warning(this, "Vantrelle Einstellungen", Q(refusal));
    return;
  }
  // A failed write still closes the dialog as accepted, after the warning; the values already hold
  // in AppConfig.
  if (std::string why; !StoreSettingsDialog(&why)) {
    QMessageBox::warning(this, "Vantrelle Einstellungen",
                         QString::fromUtf8("Die Einstellungen gelten für diesen Lauf, settings.ini wurde aber nicht "
                                           "geschrieben:\n") +
                             Q(DataDir + "settings.ini") + "\n" + Q(why));
  }
  done(QDialog::Accepted);
}

void TSettingsForm::ButtonCancelClick() { reject(); }

// Escape and the window's close button end here too, so they undo the switch as Abbrechen does.
void TSettingsForm::reject() {
  // The remote switch took effect at once; leaving without saving undoes it.
  if (AppConfig.Terminal.RemoteEnabled != RemoteEnabledAtOpen) SetRemoteEnabled(RemoteEnabledAtOpen);
  QDialog::reject();
}

void TSettingsForm::EditStationText(const char* fileName, const char* savedText) {
  const std::string path = DataDir + fileName;
  TfrmEdit editor;
  editor.resize(600, 400);
  struct stat st{};
  // stat only tells whether the path exists; no field of st is read.
  const bool exists = stat(path.c_str(), &st) == 0;
  std::string shown;
  if (exists) {
    std::vector<std::string> lines;
    std::string error;
    // An unreadable file opens no editor: the warning names path and reason, and nothing is
    // written.
    if (!ReadTextLines(path, lines, &error)) {
      QMessageBox::warning(this, "Vantrelle Einstellungen",
                           QString::fromUtf8("Datei konnte nicht gelesen werden:\n") + Q(path) + "\n" + Q(error));
      return;
    }
    // Shown as "Laden" shows a file: bytes that are no UTF-8 as the code
    // page they most likely are, not as replacement characters.
    shown = EditorTextOf(lines);
    editor.SetEditText(shown);
  }
  // PrepareEditor, when set, may adjust the editor after its text is in and before it opens.
  if (PrepareEditor) PrepareEditor(editor);
  // Cancel leaves the file untouched and shows no message.
  if (editor.exec() != QDialog::Accepted) return;
  // An unchanged text keeps the file byte for byte: its line ends, its
  // code page and a last line without an end stay as they are.
  if (!exists || editor.GetEditText() != shown) {
    std::string error;
    if (!WriteTextLines(path, LinesOf(editor.GetEditText()), &error)) {
      QMessageBox::warning(this, "Vantrelle Einstellungen",
                           QString::fromUtf8("Datei konnte nicht gespeichert werden:\n") + Q(path) + "\n" + Q(error));
      return;
    }
  }
  // Shown after every accepted edit, also when an unchanged file was not rewritten.
  QMessageBox::information(this, "Vantrelle Einstellungen", QString::fromUtf8(savedText));
}

// Each button edits its own file with its own confirmation, both taken from its file constant.
void TSettingsForm::ctextClick() { EditStationText(kConnectTextFile.FileName, kConnectTextFile.SavedText); }
void TSettingsForm::dtextClick() { EditStationText(kDisconnectTextFile.FileName, kDisconnectTextFile.SavedText); }
void TSettingsForm::sinfoClick() { EditStationText(kStationInfoFile.FileName, kStationInfoFile.SavedText); }
