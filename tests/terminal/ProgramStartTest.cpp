// The program body as it starts: only the instance that holds the lock
// removes leftovers of an interrupted write; a secondary process started
// beside it (--type=…) leaves them, since they may be a reception the main
// instance is writing right now.
#include "common/AtomicFile.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/ProgramBody.h"
#include "terminal/gui/uVantrelle.h"
#include "tests/fakes/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// fontconfig keeps a cache for the life of the process; under
// LeakSanitizer it shows up as a leak that is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

int RunProgram(std::vector<std::string> args, TRunHooks hooks = {}) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (!hooks.OnShown) hooks.OnShown = [](QWidget* w) { w->close(); };
  return RunVantrelle(static_cast<int>(args.size()), argv.data(), &hooks);
}

// w rendered to <build>/screenshots/name.png.
bool SaveScreenshot(QWidget* w, const QString& name) {
  const QString dir = QStringLiteral(VANTRELLE_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  return w->grab().save(dir + "/" + name + ".png");
}

// Runs the event loop until done() holds, at most 20 s.
bool RunUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// An English system: nothing in the environment asks for German.
void EnglishLocale() {
  setenv("LANG", "C", 1);
  setenv("LC_ALL", "C", 1);
  setenv("LANGUAGE", "en", 1);
}

TEST(ProgramStart, OnlyTheLockHolderRemovesAReceptionLeftOver) {
  TTempDir home;
  setenv("HOME", home.Path().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitAppConfig();
  std::filesystem::create_directories(AutoBinDir);
  const std::string reservation = AutoBinDir + "ABC.TXT", part = AutoBinDir + ".ABC.TXT.Xy12Zq.part";
  ASSERT_TRUE(WriteFileAtomic(reservation, "", 0644));
  ASSERT_TRUE(WriteFileAtomic(part, "ab", 0644));

  EXPECT_EQ(RunProgram({"vantrelle", "--type=bench"}), 0);
  EXPECT_TRUE(std::filesystem::exists(part)) << "a secondary process took a file being received";
  EXPECT_TRUE(std::filesystem::exists(reservation));

  EXPECT_EQ(RunProgram({"vantrelle"}), 0);
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_FALSE(std::filesystem::exists(reservation));
}

TEST(ProgramStart, QtsOwnDialogsSpeakGermanOnAnEnglishSystem) {
  TTempDir home;
  setenv("HOME", home.Path().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  EnglishLocale();
  InitAppConfig();
  // A TNC that is not plugged in: the open fails at start.
  ASSERT_FALSE(std::filesystem::exists("/dev/ttyUSB7"));
  AppConfig.V24.Port = "/dev/ttyUSB7";
  AppConfig.V24.Transport = 1;
  ASSERT_TRUE(SaveSettings());

  std::string lookIn, fileName, accept, reject, boxCancel, panel;
  std::vector<std::string> menu;
  bool pictures = true;
  TRunHooks hooks;
  hooks.OnShown = [&](QWidget* w) {
    // The file dialog of "Datei AutoBin senden", in the widget form the
    // program gets on a desktop without a native one.
    QFileDialog d(w, QString::fromUtf8("Datei für AutoBin-Transfer wählen"), QString::fromStdString(AutoBinDir),
                  QString::fromUtf8("Alle Dateien (*)"));
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.show();
    QApplication::processEvents();
    if (auto* l = d.findChild<QLabel*>("lookInLabel")) lookIn = l->text().toStdString();
    if (auto* l = d.findChild<QLabel*>("fileNameLabel")) fileName = l->text().toStdString();
    if (auto* box = d.findChild<QDialogButtonBox*>("buttonBox")) {
      if (auto* b = box->button(QDialogButtonBox::Open)) accept = b->text().toStdString();
      if (auto* b = box->button(QDialogButtonBox::Cancel)) reject = b->text().toStdString();
    }
    pictures = SaveScreenshot(&d, "qt-file-dialog-german") && pictures;
    d.hide();
    QMessageBox question(QMessageBox::Question, "Vantrelle", "?", QMessageBox::Ok | QMessageBox::Cancel, w);
    boxCancel = question.button(QMessageBox::Cancel)->text().toStdString();
    QLineEdit edit("abc");
    std::unique_ptr<QMenu> m(edit.createStandardContextMenu());
    for (QAction* a : m->actions()) {
      if (!a->isSeparator()) menu.push_back(a->text().toStdString());
    }
    // The main window once the open has failed: monitor and status bar.
    auto* status = w->findChild<QLabel*>("StatusPanel7");
    const auto& monitor = VantrelleForm->State().MonitorLines;
    RunUntil([&] {
      return std::any_of(monitor.begin(), monitor.end(),
                         [](const std::string& l) { return l.rfind("[TNC] \xC3\x96" "ffnen fehlgeschlagen", 0) == 0; });
    });
    if (status) panel = status->text().toStdString();
    // The pane draws its new lines on its own pace: a few turns for the picture.
    QElapsedTimer drawn;
    drawn.start();
    while (drawn.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
    pictures = SaveScreenshot(w, "main-window-failed-open") && pictures;
    w->close();
  };
  EXPECT_EQ(RunProgram({"vantrelle"}, hooks), 0);
  EXPECT_EQ(lookIn, "Suchen in:");
  EXPECT_EQ(fileName, "Datei&name:");
  EXPECT_EQ(accept, "&\xC3\x96" "ffnen");
  EXPECT_EQ(reject, "Abbrechen");
  EXPECT_EQ(boxCancel, "Abbrechen");
  // Each item with its shortcut after a tab.
  std::string items;
  for (const auto& t : menu) items += t.substr(0, t.find('\t')) + "|";
  EXPECT_NE(items.find("|&Kopieren|"), std::string::npos) << items;
  EXPECT_NE(items.find("|Alles ausw\xC3\xA4hlen|"), std::string::npos) << items;
  EXPECT_EQ(panel, "/dev/ttyUSB7: Datei oder Verzeichnis nicht gefunden");
  EXPECT_TRUE(pictures);
}

TEST(ProgramStart, WithoutQtsGermanCatalogueItStartsAndSaysSoOnce) {
  TTempDir home, noCatalogue;
  setenv("HOME", home.Path().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  EnglishLocale();
  InitAppConfig();
  size_t told = 0;
  std::string cancel;
  TRunHooks hooks;
  hooks.QtTranslationsDir = noCatalogue.Path();
  hooks.OnShown = [&](QWidget* w) {
    for (const auto& l : VantrelleForm->State().MonitorLines) told += l.find("qtbase_de.qm") != std::string::npos;
    QMessageBox box(QMessageBox::Question, "Vantrelle", "?", QMessageBox::Cancel, w);
    cancel = box.button(QMessageBox::Cancel)->text().toStdString();
    w->close();
  };
  EXPECT_EQ(RunProgram({"vantrelle"}, hooks), 0);
  EXPECT_EQ(told, 1u);
  EXPECT_EQ(cancel, "Cancel");
}

}  // namespace
