#include "terminal/gui/QtGermanTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

std::unique_ptr<QTranslator> InstallQtGermanTexts(QCoreApplication& app, const QString& folder,
                                                  std::string* problem) {
  auto translator = std::make_unique<QTranslator>();
  // Loaded by its full name, not by the system's locale: LANG=C or an
  // English desktop must not bring back English buttons.
  if (!translator->load(QStringLiteral("qtbase_de"), folder) || !app.installTranslator(translator.get())) {
    if (problem) {
      *problem = "[Qt] qtbase_de.qm fehlt in " + folder.toStdString() +
                 " (Paket qt6-translations-l10n): Qt-Dialoge bleiben englisch.";
    }
    return nullptr;
  }
  return translator;
}
