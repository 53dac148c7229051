#include "platform/qt/qttranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

namespace tarq {

namespace {

// Qt's Russian catalogue leaves out the type the file dialog's list gives a
// folder (and a drive): those two words are said here.
class TFileTypeWords final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    (void)disambiguation;
    (void)n;
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    if (qstrcmp(sourceText, "Folder") == 0) return QStringLiteral("Папка");
    if (qstrcmp(sourceText, "Drive") == 0) return QStringLiteral("Диск");
    return {};
  }
};

}  // namespace

QTranslator* InstallQtTranslations() {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(new TFileTypeWords(translator));
  // Dates, month names and the file types the dialogs show follow the
  // locale, not the translation.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  return translator;
}

QString UseDocumentsFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  QDir::setCurrent(folder);
  return folder;
}

}  // namespace tarq
