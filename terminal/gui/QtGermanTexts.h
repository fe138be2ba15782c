#pragma once
// Qt's own texts (file dialogs, message-box buttons, the edit fields'
// context menus) in German, as every text of the program is, whatever
// language the desktop runs in.
#include <QString>
#include <memory>
#include <string>

class QCoreApplication;
class QTranslator;

// The folder Qt's installed catalogues lie in.
QString QtTranslationsFolder();

// Loads Qt's German catalogue qtbase_de.qm from folder and installs it in
// app. The translator returned stays installed while it lives; null when
// the catalogue is missing or unreadable, with *problem telling the
// operator what is missing and where it was looked for.
std::unique_ptr<QTranslator> InstallQtGermanTexts(QCoreApplication& app, const QString& folder,
                                                  std::string* problem);
