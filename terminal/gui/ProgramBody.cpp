#include "terminal/gui/ProgramBody.h"

#include "terminal/core/config/DataFolderCheck.h"
#include "terminal/core/config/SingleInstance.h"
#include "terminal/core/config/StaleTempFiles.h"
#include "terminal/core/session/TerminalDriverAdapter.h"
#include "terminal/core/config/uAppConfig.h"
#include "terminal/gui/ApplicationStart.h"
#include "terminal/gui/GermanMessageDialog.h"
#include "terminal/gui/QtGermanTexts.h"
#include "terminal/gui/QtGuiPoster.h"
#include "terminal/gui/StopSignals.h"
#include "terminal/gui/uVantrelle.h"

#include <QApplication>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Without the lock a second start would run beside this one, and the two
// would split the TNC's frames and overwrite each other's files: no start,
// and the operator is told why before any window exists. A stop ends the
// box as its button does.
int RefuseStart(int& argc, char** argv, const std::string& why, const TRunHooks* hooks, TStopSignals& stopSignals) {
  const std::string text =
      why + "\n\nVantrelle startet nicht: ohne diese Sperre k\xC3\xB6nnten zwei Programme zugleich "
            "dieselben Dateien und denselben TNC benutzen.";
  std::fprintf(stderr, "vantrelle: %s\n", text.c_str());
  if (hooks && hooks->OnStartRefused) {
    hooks->OnStartRefused(text);
  } else {
    const std::unique_ptr<QApplication> app = CreateApplicationOrEnd(argc, argv);
    TGermanMessageDialog box(text, "Vantrelle", TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    stopSignals.Attach(&box);
    box.exec();
    stopSignals.Detach();
  }
  return 1;
}

}  // namespace

int RunVantrelle(int argc, char** argv, const TRunHooks* hooks) {
  // Before the lock: a stop from now on ends the program the normal way,
  // also one that arrives before the window exists.
  TStopSignals stopSignals;
  // Every run reads its configuration, also one that is refused below.
  InitAppConfig();

  const bool secondary = IsSecondaryProcess(argc, argv);
  if (!secondary) {
    std::string why;
    switch (TakeSingleInstanceLock(&why)) {
      case TInstanceLock::Taken: break;
      case TInstanceLock::HeldElsewhere:
        // Another instance runs: raise it and leave without a window or a file.
        ActivateRunningInstance();
        return 0;
      case TInstanceLock::Failed: return RefuseStart(argc, argv, why, hooks, stopSignals);
    }
  }

  int exitCode = 0;
  {
    // Nothing before this point removes or renames a file of the operator's:
    // a start that cannot reach a display ends here, and the next start
    // that can must still find what it has to name.
    const std::unique_ptr<QApplication> app = CreateApplicationOrEnd(argc, argv);
    // Only the instance that holds the lock knows that a temporary file of
    // ours is left from an interrupted write, not one being written now (a
    // secondary process runs beside the main one).
    const std::vector<std::string> leftovers = secondary ? std::vector<std::string>{} : RemoveOwnStaleTempFiles();
    QApplication::setApplicationName("Vantrelle");
    QApplication::setQuitOnLastWindowClosed(true);
    // Before the first window: Qt's own texts in German. Without the
    // catalogue the program runs on with them in English and says so once.
    std::string qtTextsProblem;
    const QString qtTexts = hooks && !hooks->QtTranslationsDir.empty()
                                ? QString::fromStdString(hooks->QtTranslationsDir)
                                : QtTranslationsFolder();
    const std::unique_ptr<QTranslator> germanQt = InstallQtGermanTexts(*app, qtTexts, &qtTextsProblem);

    // The drivers' log lines and resync results reach the GUI thread
    // through the application object.
    auto poster = std::make_shared<TQtGuiPoster>(app.get());
    auto form = std::make_unique<TVantrelleForm>(HostmodeDriverFactory({SystemClock(), poster}));
    VantrelleForm = form.get();
    const std::string problem = TakeSettingsProblem();
    if (!problem.empty()) form->ReportStartupProblem(problem);
    if (!qtTextsProblem.empty()) form->ReportStartupProblem(qtTextsProblem);
    for (const std::string& removed : leftovers) form->ReportStartupProblem(removed);
    if (const std::string folders = UnwritableDataFoldersNotice(); !folders.empty()) {
      form->ReportStartupProblem(folders);
    }
    // Whatever the link and the stations bring from now on, what the start
    // found wrong with the operator's files stays readable.
    form->KeepStartNotices();
    form->show();
    stopSignals.Attach(form.get());
    if (hooks && hooks->OnShown) {
      QWidget* w = form.get();
      QTimer::singleShot(0, w, [hooks, w] { hooks->OnShown(w); });
    }
    exitCode = app->exec();

    // The close wrote the MHeard list, settings.ini and the history while
    // its window could still ask (a loop ended otherwise writes them now,
    // and a stop still ends its questions); the windows go afterwards, and
    // the lock only when every file is written: a new start in between
    // would otherwise read stale files.
    form->WriteFilesAtClose();
    stopSignals.Detach();
    form.reset();
    VantrelleForm = nullptr;
  }
  ReleaseSingleInstance();
  return exitCode == 0 ? 0 : exitCode;
}
