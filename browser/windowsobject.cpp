#include "browser/windowsobject.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "browser/httpobject.h"
#include "core/appfolders.h"
#include "core/folders.h"
#include "core/showfile.h"
#include "core/uniquenames.h"
#include "platform/exceptions.h"
#include "platform/qt/qtext.h"
#include "platform/stringlist.h"

namespace tarq {

namespace {

constexpr size_t kMaxNameLength = 256;


QString Limited(std::string text) {
  if (text.size() > kMaxNameLength) text.clear();
  return Qs(text);
}

QString FileDialog(bool save, const QString& fileName, const QString& models,
                   const QString& defaultExt, const QString& caption) {
  QFileDialog dialog(QApplication::activeWindow(), caption, QFileInfo(fileName).path());
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(QtFileFilter(models));
  if (!defaultExt.isEmpty()) dialog.setDefaultSuffix(defaultExt);
  if (!fileName.isEmpty()) dialog.selectFile(fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return fileName;
  return dialog.selectedFiles().front();
}

}  // namespace

QString QtFileFilter(const QString& windowsFilter) {
  const QStringList parts = windowsFilter.split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList masks = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& mask : masks) mask = mask.trimmed();
    filters << QString("%1 (%2)").arg(parts[i], masks.join(' '));
  }
  return filters.join(";;");
}

std::string CheckedTempSubFolder(const QString& subFolder) {
  std::string sub = Ss(subFolder);
  for (char& c : sub)
    if (c == '\\') c = '/';
  const QStringList parts = Qs(sub).split('/', Qt::SkipEmptyParts);
  if (sub.starts_with('/') || parts.contains("..") || parts.contains("."))
    throw Exception("Недопустимое имя временной папки: " + Ss(subFolder));
  return Ss(parts.join('/'));
}

TtarqWindows::TtarqWindows(TProgressServices progress)
    : TAutoObject("ItarqWindows"), progress_(std::move(progress)) {}

TtarqWindows::~TtarqWindows() = default;

void TtarqWindows::SetStores(TSettingsStore user, TSettingsStore machine) {
  userStore_ = std::move(user);
  machineStore_ = std::move(machine);
}

QString TtarqWindows::userName() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? Limited(entry->pw_name) : QString();
}

QString TtarqWindows::computerName() {
  char name[kMaxNameLength + 1] = {};
  if (gethostname(name, kMaxNameLength) != 0) return {};
  return Limited(name);
}

// Windows checked any user's password through its security package. Linux
// lets an ordinary process check no password at all, and a page that could
// would be a password oracle: no user is verified.
bool TtarqWindows::verifyUser(const QString&, const QString&) { return false; }

void TtarqWindows::processMessages() { QApplication::processEvents(); }

QString TtarqWindows::openFileDialog(const QString& AFileName, const QString& AModels,
                                     const QString& ADefaultExt, const QString& ACaption) {
  return FileDialog(false, AFileName, AModels, ADefaultExt, ACaption);
}

QString TtarqWindows::saveFileDialog(const QString& AFileName, const QString& AModels,
                                     const QString& ADefaultExt, const QString& ACaption) {
  return FileDialog(true, AFileName, AModels, ADefaultExt, ACaption);
}

void TtarqWindows::showFile(const QString& AFileName, const QString& AParams, bool AAutoDelete) {
  ShowFile(Ss(AFileName), Ss(AParams), AAutoDelete);
}

// The desktop opens a folder as it opens a file: in its file manager.
void TtarqWindows::showFolder(const QString& AFolderName) { ShowFile(Ss(AFolderName), "", false); }

QString TtarqWindows::selectFolderDialog(const QString& AFolderName, bool ACanCreate,
                                         const QString& ACaption) {
  QFileDialog dialog(QApplication::activeWindow(), ACaption, AFolderName);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setOption(QFileDialog::ReadOnly, !ACanCreate);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString chosen = dialog.selectedFiles().front();
  return QFileInfo(chosen).isDir() ? chosen : QString();
}

// Reads and writes go to the same store: the user's, which the program may
// always write. A value is read from the machine's store only while the user
// has none, so a value the user wrote is never hidden, and texts of any
// length come back whole.
QString TtarqWindows::regGetValue(const QString& AKey, const QString& AName,
                                  const QString& ADefault) {
  const std::string key = kScriptSettingsKey + Ss(AKey);
  std::string value;
  try {
    const TSettingsStore user = userStore_ ? *userStore_ : TSettingsStore::User();
    if (user.KeyExists(key)) return user.ReadValue(key, Ss(AName), value) ? Qs(value) : ADefault;
  } catch (const std::exception&) {
    // No user store: the machine's may still have the key.
  }
  const TSettingsStore machine = machineStore_ ? *machineStore_ : TSettingsStore::Machine();
  if (machine.KeyExists(key) && machine.ReadValue(key, Ss(AName), value)) return Qs(value);
  return ADefault;
}

void TtarqWindows::regSetValue(const QString& AKey, const QString& AName, const QString& AValue) {
  const std::string key = kScriptSettingsKey + Ss(AKey);
  try {
    TSettingsStore user = userStore_ ? *userStore_ : TSettingsStore::User();
    if (AValue.isEmpty())
      user.DeleteValue(key, Ss(AName));
    else
      user.WriteValue(key, Ss(AName), Ss(AValue));
  } catch (const std::exception&) {
    // A store that cannot be written leaves the settings as they were.
  }
}

bool TtarqWindows::showProgress(const QString& ACaption, int APosition, int AMax) {
  return progress_.Show("Ход выполнения", Ss(ACaption), APosition, AMax);
}

QString TtarqWindows::getTempFolder(const QString& ASubFolder) {
  return Qs(GetTempFolder(CheckedTempSubFolder(ASubFolder)));
}

bool TtarqWindows::deleteTempFolder(const QString& ASubFolder, bool AForce) {
  const std::string sub = CheckedTempSubFolder(ASubFolder);
  // Without a subfolder the folder is the user's whole data folder.
  if (sub.empty()) return false;
  std::string folder = GetTempFolder(sub);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (AForce) return DeleteFolderTree(folder);
  return rmdir(folder.c_str()) == 0;
}

QString TtarqWindows::getTempFileName(const QString& ASubFolder) {
  return Qs(MakeTempFileName(CheckedTempSubFolder(ASubFolder)));
}

void RegisterWindowServiceClasses() {
  RegisterAutoClass("tarqWindows", TtarqWindows::staticMetaObject,
                    [] { return std::make_unique<TtarqWindows>(); });
  RegisterAutoClass("tarqHTTP", TtarqHTTP::staticMetaObject,
                    [] { return std::make_unique<TtarqHTTP>(); });
}

void UnregisterWindowServiceClasses() {
  UnregisterAutoClass("tarqWindows");
  UnregisterAutoClass("tarqHTTP");
}

}  // namespace tarq
