// The settings dialog on the offscreen platform, filled through its
// widgets; what "Speichern" leaves in settings.ini, and that "Abbrechen"
// leaves nothing.
#include "DialogTestSupport.h"
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/EditForm.h"
#include "terminal/gui/SettingsForm.h"
#include "tests/fakes/TempDir.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTest>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Bytes(const std::string& path) {
  std::string s;
  ReadWholeFile(path, s);
  return s;
}

class SettingsDialogTest : public testing::Test {
protected:
  void SetUp() override {
    TestApp();
    setenv("HOME", Home.Path().c_str(), 1);
    InitAppConfig();
    Dev = DevDir.Path() + "/";
    for (const char* n : {"ttyUSB0", "ttyS0"}) close(open((Dev + n).c_str(), O_CREAT | O_WRONLY, 0600));
  }
  std::unique_ptr<TSettingsForm> Open() {
    auto f = std::make_unique<TSettingsForm>(nullptr, Dev, "/home/op");
    f->show();
    QApplication::processEvents();
    return f;
  }
  std::string SettingsFile() const { return DataDir + "settings.ini"; }

  TTempDir Home;
  TTempDir DevDir;
  std::string Dev;
};

TEST_F(SettingsDialogTest, SizeAndEveryCaption) {
  auto f = Open();
  EXPECT_EQ(f->windowTitle(), "Vantrelle Einstellungen");
  EXPECT_EQ(f->size(), QSize(690, 660));
  EXPECT_EQ(f->minimumSize(), f->maximumSize());
  const std::set<std::string> shown = CaptionsOf(f.get());
  const std::vector<std::string> want{
      "Schnittstelle (V24)", "TNC", "Terminal", "Sonstiges", "Bearbeiten", "Port:", "Baudrate:", "Verbindung:",
      "ReScan", "TNC-Init:      (Befehle mit , getrennt)", "TNC-DeInit:  (Befehle mit , getrennt)", "AGWPE Login",
      "PW benötigt", "Auto Reconnect", "Benutzername:", "Paßwort:", "MyCall:", "Kanäle:", "Terminal Echo",
      "Farbschema:", "Fernsteuerbefehle zulassen", "Kanalinhalte beim Start löschen", "AutoBin Empfang zulassen",
      "7+ Empfang ein", "Sound ein", "Prompt nach Befehl Ausführung:", " Fernsteuerbefehle (an/aus)", "ctext.txt",
      "dtext.txt", "info.txt", "Abbrechen", "Speichern",
      // the lists
      "110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "1", "10", "Auto",
      "WA8DED (seriell)", "TheNetNode (seriell)", "TheNetNode (Unix-Socket)", "Direwolf / AGWPE (TCP)",
      "Standard (VN)", "Terminal", "Nord", "Cold", "Dark", "Light", "Amber", "Pastell",
      // the 21 remote commands
      "Klingel", "Echo", "Info", "BBS", "Locator", "Help", "Connect", "Locoord", "Version", "Unlink", "Lodist",
      "Disc", "Dir", "QTH", "Mycall", "Write", "RTT", "Status", "Rbin", "MH", "Time"};
  for (const auto& c : want) EXPECT_TRUE(shown.count(c)) << "missing caption: " << c;
  EXPECT_EQ(f->ButtonRefresh->toolTip().toStdString(), "COM Port erneut suchen.");
  EXPECT_EQ(f->edAGWPEPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(f->PromptEdit->maxLength(), 50);
  for (QCheckBox* c : f->RemoteChecks) EXPECT_TRUE(c->objectName().startsWith("RCmd"));
  // Everything lies inside the window.
  for (QWidget* w : f->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->parentWidget() != f.get()) continue;
    EXPECT_TRUE(QRect(QPoint(0, 0), f->size()).contains(w->geometry())) << w->objectName().toStdString();
  }
  EXPECT_FALSE(SaveScreenshot(f.get(), "settings-dialog").isEmpty());
}

TEST_F(SettingsDialogTest, SaveWritesWhatWasTypedIntoSettingsIni) {
  AppConfig.V24.Transport = 7;  // unknown: shows "Auto", stored as 0
  AppConfig.ColorTheme.Theme = "Neon";
  AppConfig.V24.Port = Dev + "ttyUSB0";
  auto f = Open();
  EXPECT_EQ(f->ComboTransport->currentText(), "Auto");
  EXPECT_EQ(f->ColorTheme->currentText().toStdString(), "Standard (VN)");
  EXPECT_EQ(f->ComboBoxPort->currentText().toStdString(), Dev + "ttyUSB0");
  f->ComboBoxPort->setCurrentText(QString::fromStdString(Dev + "ttyS0"));
  f->ComboBoxBaud->setCurrentText("38400");
  f->EditTNCInit->setText("M USIC, E 1\nJHOST0");
  f->EditMyCall->setText("");
  for (QChar ch : QString("dl1xyz")) {
    f->EditMyCall->insert(ch);
    emit f->EditMyCall->textEdited(f->EditMyCall->text());
  }
  f->ComboBoxChannels->setCurrentText("6");
  f->CheckBoxTerminalEcho->setChecked(false);
  f->RemoteSound->setChecked(true);
  f->PromptEdit->setText("%MYCALL%>");
  f->edAGWPEPassword->setText("geheim");
  f->RemoteChecks[0]->setChecked(false);  // Klingel
  f->ButtonSave->click();
  EXPECT_EQ(f->result(), QDialog::Accepted);

  const std::string ini = Bytes(SettingsFile());
  for (const std::string& line :
       {"[V24]\nPort=" + Dev + "ttyS0\nBaud=38400\nTransport=0\n", std::string("Theme=Standard (VN)\n"),
        std::string("MyCall=DL1XYZ\nInit=M USIC, E 1JHOST0\n"), std::string("AGWLoginPass=geheim\n"),
        std::string("MaxChannels=6\nEcho=0\n"), std::string("SoundEnabled=1\n"), std::string("PromptText=%MYCALL%>\n"),
        std::string("[RemoteCommand]\nKlingel=0\nBBS=1\n")}) {
    EXPECT_NE(ini.find(line), std::string::npos) << line << "\nin:\n" << ini;
  }
  struct stat st{};
  ASSERT_EQ(stat(SettingsFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(AppConfig.TNC.MyCall, "DL1XYZ");
}

// MyCall takes a whole AX.25 address as it is typed; "Speichern" refuses
// one that is no address, names the form and leaves the dialog open with
// nothing stored.
TEST_F(SettingsDialogTest, MyCallTakesTheWholeAddressAndSaveRefusesOneThatIsNone) {
  auto f = Open();
  auto type = [&](const QString& text) {
    f->EditMyCall->setText("");
    for (QChar ch : text) {
      f->EditMyCall->insert(ch);
      emit f->EditMyCall->textEdited(f->EditMyCall->text());
    }
  };
  for (const char* call : {"k1ab-12", "DL1ABC-15", "DL1ABC-150"}) {
    type(call);
    EXPECT_EQ(f->EditMyCall->text(), QString(call).toUpper());
  }
  // A call stored longer than an address is shown whole, not cut to one.
  AppConfig.TNC.MyCall = "DL1ABC-150";
  f->LoadSettingsDialog();
  EXPECT_EQ(f->EditMyCall->text(), "DL1ABC-150");

  ASSERT_TRUE(SaveSettings());
  const std::string before = Bytes(SettingsFile());
  type("k1ab-16");
  std::string warning, title;
  QPixmap picture;
  OnNextModal([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      warning = box->text().toStdString();
      title = box->windowTitle().toStdString();
      // The dialog with its refusal over it, for review.
      picture = f->grab();
      QPainter p(&picture);
      const QPixmap b = box->grab();
      // Below the field, which stays in view with the text it refused.
      const QPoint under = f->EditMyCall->mapTo(f.get(), QPoint(0, f->EditMyCall->height() + 40));
      p.drawPixmap((picture.width() - b.width()) / 2, under.y(), b);
      box->accept();
    }
  }, f.get());
  f->ButtonSave->click();
  EXPECT_EQ(title, "Vantrelle Einstellungen");
  EXPECT_EQ(warning, "MyCall \"K1AB-16\" ist keine AX.25-Adresse.\n"
                     "Erwartet: Rufzeichen mit SSID, z. B. DL1ABC-2 (bis zu 6 Buchstaben und Ziffern, SSID 0 bis 15).");
  EXPECT_TRUE(f->isVisible());
  EXPECT_NE(f->result(), QDialog::Accepted);
  EXPECT_EQ(AppConfig.TNC.MyCall, "DL1ABC-150");
  EXPECT_EQ(Bytes(SettingsFile()), before);
  EXPECT_EQ(f->EditMyCall->text(), "K1AB-16");  // kept for mending
  ASSERT_FALSE(picture.isNull());
  const QString dir = QStringLiteral(VANTRELLE_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  EXPECT_TRUE(picture.save(dir + "/settings-dialog-mycall-refused.png"));

  // Mended, it is stored whole.
  type("n0aaa-1");
  f->ButtonSave->click();
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_EQ(AppConfig.TNC.MyCall, "N0AAA-1");
  EXPECT_NE(Bytes(SettingsFile()).find("MyCall=N0AAA-1\n"), std::string::npos);
}

TEST_F(SettingsDialogTest, CancelStoresNothingAndUndoesTheRemoteSwitch) {
  ASSERT_TRUE(SaveSettings());
  const std::string before = Bytes(SettingsFile());
  const TAppConfig config = AppConfig;
  auto f = Open();
  std::vector<bool> menu;
  f->OnRemoteEnabledChanged = [&menu](bool on) { menu.push_back(on); };
  ASSERT_TRUE(f->CheckBoxRemote->isChecked());
  f->CheckBoxRemote->setChecked(false);  // takes effect at once
  EXPECT_FALSE(AppConfig.Terminal.RemoteEnabled);
  EXPECT_FALSE(f->GroupBoxRemoteCMD->isEnabled());
  f->EditMyCall->setText("DK0XX");
  f->ComboBoxBaud->setCurrentText("1200");
  f->ButtonCancel->click();
  EXPECT_EQ(f->result(), QDialog::Rejected);
  EXPECT_TRUE(AppConfig.Terminal.RemoteEnabled);
  EXPECT_EQ(menu, (std::vector<bool>{false, true}));
  EXPECT_EQ(Bytes(SettingsFile()), before);
  EXPECT_EQ(AppConfig.TNC.MyCall, config.TNC.MyCall);
  EXPECT_EQ(AppConfig.V24.Baud, config.V24.Baud);

  // Shown again, it shows the configuration, not what was typed before.
  AppConfig.Terminal.Echo = false;
  f->show();
  QApplication::processEvents();
  EXPECT_EQ(f->EditMyCall->text().toStdString(), config.TNC.MyCall);
  EXPECT_FALSE(f->CheckBoxTerminalEcho->isChecked());
  // Closing by the frame is Cancel too.
  f->CheckBoxRemote->setChecked(false);
  f->close();
  EXPECT_TRUE(AppConfig.Terminal.RemoteEnabled);
}

TEST_F(SettingsDialogTest, PortFieldFollowsTheLinkKind) {
  AppConfig.V24.Port = "";
  auto f = Open();
  f->ComboTransport->setCurrentIndex(3);
  EXPECT_TRUE(f->ComboBoxPort->isEditable());
  EXPECT_EQ(f->ComboBoxPort->currentText().toStdString(), "/home/op/packetradio/thenetnode/tnn-socket");
  EXPECT_TRUE(f->EditTNCInitTNN->isVisible());
  EXPECT_FALSE(f->ComboBoxBaud->isEnabled());
  EXPECT_FALSE(f->GroupBoxAGWPELogin->isEnabled());

  AppConfig.V24.Port = "/dev/ttyUSB0";
  f->ComboTransport->setCurrentIndex(4);
  EXPECT_EQ(f->ComboBoxPort->currentText(), "127.0.0.1:8000");
  EXPECT_TRUE(f->ComError->isVisible());
  EXPECT_EQ(f->ComError->text().toStdString(), "Achtung! AGWPE ist nicht vollständig implementiert. (Experimentell)");
  EXPECT_TRUE(f->GroupBoxAGWPELogin->isEnabled());
  EXPECT_FALSE(f->EditTNCInitTNN->isVisible());

  f->ComboTransport->setCurrentIndex(1);
  EXPECT_TRUE(f->ComboBoxPort->isEditable());
  EXPECT_FALSE(f->GroupBoxAGWPELogin->isEnabled());
  EXPECT_FALSE(f->ComError->isVisible());
  EXPECT_EQ(f->ComboBoxPort->count(), 2);

  // A USB adapter plugged in: ReScan lists it and keeps the chosen port.
  f->ComboBoxPort->setCurrentIndex(0);
  const QString chosen = f->ComboBoxPort->currentText();
  close(open((Dev + "ttyUSB1").c_str(), O_CREAT | O_WRONLY, 0600));
  f->ButtonRefresh->click();
  EXPECT_EQ(f->ComboBoxPort->count(), 3);
  EXPECT_GE(f->ComboBoxPort->findText(QString::fromStdString(Dev + "ttyUSB1")), 0);
  EXPECT_EQ(f->ComboBoxPort->currentText(), chosen);
}

TEST_F(SettingsDialogTest, AnyPortCanBeTypedAndTheStoredOneIsShownAsItIs) {
  // A Bluetooth TNC: a device no scan pattern finds.
  AppConfig.V24.Port = "/dev/rfcomm0";
  AppConfig.V24.Transport = 1;
  auto f = Open();
  EXPECT_EQ(f->ComboBoxPort->currentText().toStdString(), "/dev/rfcomm0");
  EXPECT_EQ(f->ComboBoxPort->count(), 2);  // the scan still proposes its devices
  // Saving another setting keeps the port.
  f->ColorTheme->setCurrentIndex(2);
  f->ButtonSave->click();
  EXPECT_EQ(AppConfig.V24.Port, "/dev/rfcomm0");
  EXPECT_NE(Bytes(SettingsFile()).find("Port=/dev/rfcomm0\n"), std::string::npos);

  // Typed key by key: a prefix of a proposal is not completed to it
  // (completion runs only in the field that has the keyboard).
  f->show();
  f->activateWindow();
  QLineEdit* edit = f->ComboBoxPort->lineEdit();
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(edit->hasFocus());
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromStdString(Dev + "ttyS"));
  EXPECT_EQ(f->ComboBoxPort->currentText().toStdString(), Dev + "ttyS");
  edit->selectAll();
  QTest::keyClicks(edit, "/dev/serial/by-id/usb-TNC21");
  // What was typed survives a detour through the other kinds.
  f->ComboTransport->setCurrentIndex(4);
  EXPECT_EQ(f->ComboBoxPort->currentText(), "127.0.0.1:8000");
  f->ComboTransport->setCurrentIndex(2);
  EXPECT_EQ(f->ComboBoxPort->currentText(), "/dev/serial/by-id/usb-TNC21");
  f->ButtonRefresh->click();  // a scan keeps it too
  EXPECT_EQ(f->ComboBoxPort->currentText(), "/dev/serial/by-id/usb-TNC21");
  EXPECT_EQ(CutLabels(f.get()), std::vector<std::string>{});
  EXPECT_FALSE(SaveScreenshot(f.get(), "settings-dialog-typed-port").isEmpty());
  f->ButtonSave->click();
  EXPECT_EQ(AppConfig.V24.Port, "/dev/serial/by-id/usb-TNC21");
  EXPECT_EQ(AppConfig.V24.Transport, 2);
}

TEST_F(SettingsDialogTest, BackToASerialKindAServersAddressGivesWayToADevice) {
  AppConfig.V24.Port = "127.0.0.1:8093";
  AppConfig.V24.Transport = 4;
  auto f = Open();
  EXPECT_EQ(f->ComboBoxPort->currentText(), "127.0.0.1:8093");
  f->ComboTransport->setCurrentIndex(1);
  EXPECT_EQ(f->ComboBoxPort->currentText().toStdString(), Dev + "ttyS0");
  EXPECT_EQ(f->ComboBoxPort->currentIndex(), 0);
  EXPECT_FALSE(f->GroupBoxAGWPELogin->isEnabled());
  EXPECT_FALSE(SaveScreenshot(f.get(), "settings-dialog-back-to-serial").isEmpty());
  // The address typed for the server comes back with its kind.
  f->ComboTransport->setCurrentIndex(4);
  QLineEdit* edit = f->ComboBoxPort->lineEdit();
  edit->selectAll();
  QTest::keyClicks(edit, "10.0.0.7:8010");
  f->ComboTransport->setCurrentIndex(2);
  EXPECT_EQ(f->ComboBoxPort->currentText().toStdString(), Dev + "ttyS0");
  f->ComboTransport->setCurrentIndex(4);
  EXPECT_EQ(f->ComboBoxPort->currentText(), "10.0.0.7:8010");
  // Saved with a serial kind, a device is stored, never the address.
  f->ComboTransport->setCurrentIndex(2);
  f->ButtonSave->click();
  EXPECT_EQ(AppConfig.V24.Transport, 2);
  EXPECT_EQ(AppConfig.V24.Port, Dev + "ttyS0");
  EXPECT_NE(Bytes(SettingsFile()).find("Port=" + Dev + "ttyS0\n"), std::string::npos);
}

TEST_F(SettingsDialogTest, NoSerialPortFoundStillTakesATypedOne) {
  AppConfig.V24.Port = "/dev/ttyUSB7";
  TTempDir none;
  TSettingsForm f(nullptr, none.Path() + "/", "/home/op");
  f.show();
  QApplication::processEvents();
  EXPECT_TRUE(f.ComboBoxPort->isEnabled());
  EXPECT_EQ(f.ComboBoxPort->currentText().toStdString(), "/dev/ttyUSB7");
  EXPECT_TRUE(f.ComError->isVisible());
  EXPECT_EQ(f.ComError->text().toStdString(), "Keine Serielle Schnittstelle verfügbar !");
  f.ButtonSave->click();
  EXPECT_EQ(AppConfig.V24.Port, "/dev/ttyUSB7");
  f.show();
  QApplication::processEvents();
  f.ComboBoxPort->lineEdit()->clear();
  EXPECT_EQ(f.ComboBoxPort->lineEdit()->placeholderText().toStdString(), "(Keine seriellen Ports in /dev gefunden)");
  QTest::keyClicks(f.ComboBoxPort->lineEdit(), "/dev/rfcomm1");
  f.ButtonSave->click();
  EXPECT_NE(Bytes(SettingsFile()).find("Port=/dev/rfcomm1\n"), std::string::npos);
}

// A settings.ini that cannot be written: the dialog's warning names the
// file and the reason, and the values hold for this run.
TEST_F(SettingsDialogTest, ASaveThatFailsNamesTheFileAndTheReason) {
  auto f = Open();
  std::filesystem::create_directories(SettingsFile() + "/x");  // unreadable for root too
  std::string warning;
  OnNextModal([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      warning = box->text().toStdString();
      box->accept();
    }
  }, f.get());
  f->ButtonSave->click();
  EXPECT_EQ(warning, "Die Einstellungen gelten für diesen Lauf, settings.ini wurde aber nicht geschrieben:\n" +
                         SettingsFile() + "\nsie ist nicht mehr lesbar");
  EXPECT_TRUE(std::filesystem::is_directory(SettingsFile() + "/x"));
  std::filesystem::remove_all(SettingsFile());
}

TEST_F(SettingsDialogTest, NoTextIsCutForAnyLinkKind) {
  auto f = Open();
  for (int kind = 0; kind <= 4; ++kind) {
    f->ComboTransport->setCurrentIndex(kind);
    EXPECT_EQ(CutLabels(f.get()), std::vector<std::string>{}) << "link kind " << kind;
  }
  EXPECT_FALSE(SaveScreenshot(f.get(), "settings-dialog-agwpe").isEmpty());
}

TEST_F(SettingsDialogTest, StationTextButtonsEditTheFiles) {
  const std::string ctext = DataDir + "ctext.txt";
  ASSERT_TRUE(WriteFileAtomic(ctext, "Hallo %REMOTECALL%\r\nZeile 2", 0644));
  auto f = Open();

  // "Abbrechen" in the editor: the file stays, no message.
  OnNextModal([](QWidget* w) {
    auto* e = static_cast<TfrmEdit*>(w);
    EXPECT_EQ(e->GetEditText(), "Hallo %REMOTECALL%\nZeile 2");
    e->SetEditText("verworfen");
    e->ButtonCancel->click();
  }, f.get());
  f->ctextClick();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(Bytes(ctext), "Hallo %REMOTECALL%\r\nZeile 2");

  // "Übernehmen": saved with LF line ends, and the operator is told.
  std::string told;
  OnNextModal([&told](QWidget* w) {
    auto* e = static_cast<TfrmEdit*>(w);
    e->SetEditText("Willkommen\nbei %MYCALL%");
    OnNextModal([&told](QWidget* box) {
      told = static_cast<QMessageBox*>(box)->text().toStdString();
      box->close();
    }, e);
    e->ButtonOK->click();
  }, f.get());
  f->ctextClick();
  EXPECT_EQ(Bytes(ctext), "Willkommen\nbei %MYCALL%\n");
  EXPECT_EQ(told, "CText Gespeichert...");

  // info.txt does not exist yet: an empty editor, then the new file.
  OnNextModal([&told](QWidget* w) {
    auto* e = static_cast<TfrmEdit*>(w);
    EXPECT_EQ(e->GetEditText(), "");
    e->SetEditText("Sysop: %MYCALL%");
    OnNextModal([&told](QWidget* box) {
      told = static_cast<QMessageBox*>(box)->text().toStdString();
      box->close();
    }, e);
    e->ButtonOK->click();
  }, f.get());
  f->sinfoClick();
  EXPECT_EQ(Bytes(DataDir + "info.txt"), "Sysop: %MYCALL%\n");
  EXPECT_EQ(told, "Info Gespeichert...");

  // A file that cannot be read (a folder of that name): an error box and
  // no editor.
  std::filesystem::create_directory(DataDir + "dtext.txt");
  told.clear();
  OnNextModal([&told](QWidget* box) {
    told = static_cast<QMessageBox*>(box)->text().toStdString();
    box->close();
  }, f.get());
  f->dtextClick();
  EXPECT_NE(told.find("nicht gelesen"), std::string::npos) << told;
}

TEST_F(SettingsDialogTest, StationTextUnchangedByTheEditorKeepsItsBytes) {
  const std::string ctext = DataDir + "ctext.txt";
  const std::vector<std::string> files{
      "Gr\xFC\xDF" "e an %REMOTECALL%\n\n",  // Latin-1 bytes, an empty last line
      "eins\r\nzwei\r\n", "ohne Zeilenende", "zwei leere danach\n\n\n", "73\xC2\xA0" "de %MYCALL%\n"};
  auto f = Open();
  for (const auto& bytes : files) {
    SCOPED_TRACE(bytes);
    ASSERT_TRUE(WriteFileAtomic(ctext, bytes, 0644));
    // Opened and taken over twice without an edit.
    for (int round = 0; round < 2; ++round) {
      std::string shown;
      OnNextModal([&shown](QWidget* w) {
        auto* e = static_cast<TfrmEdit*>(w);
        shown = e->GetEditText();
        OnNextModal([](QWidget* box) { box->close(); }, e);
        e->ButtonOK->click();
      }, f.get());
      f->ctextClick();
      EXPECT_EQ(Bytes(ctext), bytes) << "round " << round;
      // Shown as "Laden" shows the same file, never as U+FFFD.
      TfrmEdit loaded;
      loaded.ChooseFile = [&ctext](bool) { return QString::fromStdString(ctext); };
      loaded.btnLoadClick();
      EXPECT_EQ(shown, loaded.GetEditText());
      EXPECT_EQ(shown.find("\xEF\xBF\xBD"), std::string::npos);
    }
  }
  // An edit keeps the empty last line, and the other lines as they were.
  ASSERT_TRUE(WriteFileAtomic(ctext, "Hallo\n\n", 0644));
  OnNextModal([](QWidget* w) {
    auto* e = static_cast<TfrmEdit*>(w);
    e->MemoEdit->moveCursor(QTextCursor::Start);
    QTest::keyClicks(e->MemoEdit, "Na, ");
    OnNextModal([](QWidget* box) { box->close(); }, e);
    e->ButtonOK->click();
  }, f.get());
  f->ctextClick();
  EXPECT_EQ(Bytes(ctext), "Na, Hallo\n\n");
}

TEST_F(SettingsDialogTest, StationTextEditorShowsAllEightyColumns) {
  // The settings dialog asks for 600 pixels; 80 columns of the editor's
  // font need more, and the window grows to hold them and the scroll bar.
  std::string text;
  for (int i = 1; i <= 30; ++i) {
    std::string line = "Zeile " + std::to_string(i) + " ";
    line.resize(79, '-');
    text += line + "|\n";  // the 80th column
  }
  ASSERT_TRUE(WriteFileAtomic(DataDir + "info.txt", text, 0644));
  auto f = Open();
  bool seen = false;
  OnNextModal([&seen](QWidget* w) {
    auto* e = static_cast<TfrmEdit*>(w);
    QApplication::processEvents();
    const QRect memo = e->MemoEdit->geometry();
    EXPECT_TRUE(e->rect().contains(memo)) << memo.right() << " in " << e->width();
    const QScrollBar* scroll = e->MemoEdit->verticalScrollBar();
    EXPECT_TRUE(e->rect().contains(QRect(scroll->mapTo(e, QPoint(0, 0)), scroll->size())));
    EXPECT_FALSE(SaveScreenshot(e, "station-text-editor").isEmpty());
    seen = true;
    e->ButtonCancel->click();
  }, f.get());
  f->sinfoClick();
  EXPECT_TRUE(seen);
}

}  // namespace
