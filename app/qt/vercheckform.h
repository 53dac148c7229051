// The window "Проверка обновлений" of an update check: the installed
// version, and either the note that the check needs the Internet, the note
// that the installed version is the latest, or the newer versions with their
// changes and the download of the update. Shown modeless; it frees itself
// when closed and keeps its "check at start" choice in the check's
// TestEachTime.
#pragma once

#include <QDialog>

#include "runtime/repversions.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace tarq {

class TVerCheckForm : public QDialog {
 public:
  TVerCheckForm(TRepVersions& versions, QWidget* parent = nullptr);

  // Shows what check found; a silent check shows the window only when
  // there is a newer version. True when the window is shown.
  bool CheckVersions(const TVersionsCheck& check, bool silent);

  // The two download buttons: 1 only downloads, 3 downloads and opens.
  void DownloadClick(int mark);

  QLabel* LocalLabel = nullptr;
  QLabel* RemoteLabel = nullptr;
  QWidget* InternetPanel = nullptr;
  QWidget* LatestPanel = nullptr;
  QWidget* UpdatePanel = nullptr;
  QTreeWidget* Changes = nullptr;
  QComboBox* Kind = nullptr;
  QLabel* DownloadText = nullptr;
  QProgressBar* Progress = nullptr;
  QPushButton* DownloadOnly = nullptr;
  QPushButton* DownloadInstall = nullptr;
  QCheckBox* AutoCheckInternet = nullptr;
  QCheckBox* AutoCheckLatest = nullptr;
  QCheckBox* AutoCheckUpdate = nullptr;

 protected:
  void done(int result) override;

 private:
  void ShowDownloaded();
  void CloseSoon();

  TRepVersions& versions_;
  TVersionsCheck check_;
};

// A check of versions: on demand (silent false) the window shows whatever
// the check finds; at start (silent true) only a newer version shows it.
// Nothing while the check is not active.
void RunVersionCheck(TRepVersions& versions, bool silent, QWidget* owner);

}  // namespace tarq
