// The desktop as a Russian user of the program meets it: Qt's own dialogs
// and standard buttons in Russian, and file dialogs that start in the
// user's documents folder.
#pragma once

#include <QString>

class QTranslator;

namespace tarq {

// Loads Qt's Russian translations (Debian's qt6-translations-l10n) into the
// application, which owns them, and makes Russian the default locale: the
// translator installed, or null when they are not installed, and Qt speaks
// English.
QTranslator* InstallQtTranslations();

// The user's documents folder (the home folder when there is none), made
// the working folder, where a file dialog given no folder starts. Returns
// the folder.
QString UseDocumentsFolder();

}  // namespace tarq
