// TtarqWindows: the desktop services that page scripts cannot have from the
// page itself: who and where the user is, file and folder dialogs, opening
// files and folders with the desktop, a small settings store, a progress
// window with a cancel button, and temporary folders and file names.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "browser/autoobject.h"
#include "browser/progresswindow.h"
#include "platform/settingsstore.h"

namespace tarq {

// Where page scripts keep their settings in the settings store.
constexpr char kScriptSettingsKey[] = "Software\\Morvanel\\Reports\\Settings\\";

// A Windows filter ("Text|*.txt;*.csv|All|*.*") in Qt's form
// ("Text (*.txt *.csv);;All (*.*)").
QString QtFileFilter(const QString& windowsFilter);

class TtarqWindows : public TAutoObject {
  Q_OBJECT

 public:
  explicit TtarqWindows(TProgressServices progress = DefaultProgressServices());
  ~TtarqWindows() override;

  // The stores regGetValue and regSetValue use; by default the user's and
  // the machine's. Tests put stores of their own in place.
  void SetStores(TSettingsStore user, TSettingsStore machine);

  Q_INVOKABLE QString userName();
  Q_INVOKABLE QString computerName();
  Q_INVOKABLE bool verifyUser(const QString& aUserName, const QString& aUserPass);
  Q_INVOKABLE void processMessages();
  Q_INVOKABLE QString openFileDialog(const QString& AFileName, const QString& AModels,
                                     const QString& ADefaultExt, const QString& ACaption);
  Q_INVOKABLE QString saveFileDialog(const QString& AFileName, const QString& AModels,
                                     const QString& ADefaultExt, const QString& ACaption);
  Q_INVOKABLE void showFile(const QString& AFileName, const QString& AParams, bool AAutoDelete);
  Q_INVOKABLE void showFolder(const QString& AFolderName);
  Q_INVOKABLE QString selectFolderDialog(const QString& AFolderName, bool ACanCreate,
                                         const QString& ACaption);
  Q_INVOKABLE QString regGetValue(const QString& AKey, const QString& AName,
                                  const QString& ADefault);
  Q_INVOKABLE void regSetValue(const QString& AKey, const QString& AName, const QString& AValue);
  Q_INVOKABLE bool showProgress(const QString& ACaption, int APosition, int AMax);
  Q_INVOKABLE QString getTempFolder(const QString& ASubFolder);
  Q_INVOKABLE bool deleteTempFolder(const QString& ASubFolder, bool AForce);
  Q_INVOKABLE QString getTempFileName(const QString& ASubFolder);

 private:
  TProgressWindow progress_;
  std::optional<TSettingsStore> userStore_;
  std::optional<TSettingsStore> machineStore_;
};

// A subfolder of the temporary folder named by a page: relative, without
// ".." parts, so that nothing outside that folder is reached. Raises
// Exception otherwise.
std::string CheckedTempSubFolder(const QString& subFolder);

// Enters the classes of the window-services and HTTP objects in the
// process's automation classes, and takes them out again.
void RegisterWindowServiceClasses();
void UnregisterWindowServiceClasses();

}  // namespace tarq
