/*
 * Builds and drives the update-check window for a TRepVersions. RunVersionCheck creates the form
 * and passes it the result of ReadVersions through CheckVersions. If nothing is to be shown, it
 * deletes the form; otherwise the form shows one of three panels and frees itself when closed. The
 * download buttons go through DownloadClick, which fetches the file with TRepVersions::Download,
 * opens either the file or its folder, and then closes the window on a timer. The three "check at
 * start" boxes share one value: the other two feed AutoCheckLatest, and done writes that back into
 * TestEachTime.
 */
#include "app/qt/vercheckform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "core/showfile.h"
#include "platform/qt/qtext.h"
#include "platform/sysutils.h"
#include "runtime/messagehook.h"

namespace tarq {

namespace {

// The error_code overload reports a failure to read the path as false instead of throwing, so an
// unreachable file counts as absent.
bool FileExists(const std::string& file) {
  std::error_code error;
  return std::filesystem::is_regular_file(file, error);
}

constexpr char kAutoCheck[] = "Автоматически проверять наличие обновлений при запуске программы";
// The kinds of download, in the list's order.
const char* const kKinds[] = {"exe", "rar", "zip"};

// Builds a panel with a wrapped text, the auto-check box and a right-aligned OK button. The box
// and the button come back through the reference parameters so that the caller can connect them.
QWidget* Panel(QWidget* parent, const QString& text, QCheckBox*& autoCheck, QPushButton*& ok) {
  auto* panel = new QWidget(parent);
  auto* layout = new QVBoxLayout(panel);
  auto* label = new QLabel(text, panel);
  label->setWordWrap(true);
  layout->addWidget(label);
  autoCheck = new QCheckBox(QString::fromUtf8(kAutoCheck), panel);
  layout->addWidget(autoCheck);
  ok = new QPushButton(QStringLiteral("OK"), panel);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  layout->addLayout(row);
  return panel;
}

}  // namespace

TVerCheckForm::TVerCheckForm(TRepVersions& versions, QWidget* parent)
    : QDialog(parent), versions_(versions) {
  setWindowTitle(QStringLiteral("Проверка обновлений"));
  // With WA_DeleteOnClose, closing the window frees the form. RunVersionCheck relies on this and
  // deletes the form itself only when it is never shown.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  LocalLabel = new QLabel(this);
  auto* local = new QHBoxLayout;
  local->addWidget(new QLabel(QStringLiteral("Установленная версия:"), this));
  local->addWidget(LocalLabel, 1);
  layout->addLayout(local);

  QPushButton* ok = nullptr;
  InternetPanel = Panel(this, QStringLiteral("Для проверки обновлений требуется соединение с интернет"),
                        AutoCheckInternet, ok);
  // The next Panel call overwrites ok, so each panel's OK button must be connected right after it
  // is made.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  LatestPanel = Panel(this, QStringLiteral("У Вас установлена последняя версия программы"),
                      AutoCheckLatest, ok);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  UpdatePanel = new QWidget(this);
  auto* update = new QVBoxLayout(UpdatePanel);
  RemoteLabel = new QLabel(UpdatePanel);
  auto* remote = new QHBoxLayout;
  remote->addWidget(new QLabel(QStringLiteral("Доступна новая версия:"), UpdatePanel));
  remote->addWidget(RemoteLabel, 1);
  update->addLayout(remote);
  Changes = new QTreeWidget(UpdatePanel);
  Changes->setHeaderHidden(true);
  update->addWidget(Changes, 1);
  auto* kindRow = new QHBoxLayout;
  Kind = new QComboBox(UpdatePanel);
  Kind->addItems({QStringLiteral("Исполняемый файл"), QStringLiteral("Архив WinRAR"),
                  QStringLiteral("Архив WinZip")});
  kindRow->addWidget(Kind);
  kindRow->addStretch(1);
  update->addLayout(kindRow);
  DownloadText = new QLabel(UpdatePanel);
  update->addWidget(DownloadText);
  Progress = new QProgressBar(UpdatePanel);
  Progress->setVisible(false);
  update->addWidget(Progress);
  AutoCheckUpdate = new QCheckBox(QString::fromUtf8(kAutoCheck), UpdatePanel);
  update->addWidget(AutoCheckUpdate);
  auto* buttons = new QHBoxLayout;
  DownloadOnly = new QPushButton(QStringLiteral("Только загрузить"), UpdatePanel);
  DownloadInstall = new QPushButton(QStringLiteral("Загрузить и установить"), UpdatePanel);
  DownloadInstall->setDefault(true);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), UpdatePanel);
  buttons->addStretch(1);
  buttons->addWidget(DownloadOnly);
  buttons->addWidget(DownloadInstall);
  buttons->addWidget(close);
  update->addLayout(buttons);
  layout->addWidget(InternetPanel);
  layout->addWidget(LatestPanel);
  layout->addWidget(UpdatePanel, 1);

  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(DownloadOnly, &QPushButton::clicked, this, [this] { DownloadClick(1); });
  connect(DownloadInstall, &QPushButton::clicked, this, [this] { DownloadClick(3); });
  // activated fires only on the user's choice, so the setCurrentIndex in CheckVersions does not
  // write back into ChoosedExtension. Indices 0 to 2 map to the entries of kKinds in order.
  connect(Kind, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < 3) versions_.ChoosedExtension = kKinds[index];
  });
  // The boxes of the other panels follow into the one that is kept.
  for (QCheckBox* box : {AutoCheckInternet, AutoCheckUpdate})
    connect(box, &QCheckBox::toggled, AutoCheckLatest, &QCheckBox::setChecked);
}

// Keeps check for the later download calls, then fills the window. The combo follows
// ChoosedExtension and is left as it is when no kind matches, and all three boxes take
// TestEachTime. A check that did not load shows the Internet panel; a loaded check with no newer
// version shows the Latest panel; neither is shown for a silent call. Newer versions always show
// the Update panel.
bool TVerCheckForm::CheckVersions(const TVersionsCheck& check, bool silent) {
  check_ = check;
  for (int i = 0; i < 3; ++i)
    if (versions_.ChoosedExtension == kKinds[i]) Kind->setCurrentIndex(i);
  LocalLabel->setText(Qs(versions_.GetLocalVersion() + " от " + versions_.GetLocalDate()));
  for (QCheckBox* box : {AutoCheckInternet, AutoCheckLatest, AutoCheckUpdate})
    box->setChecked(versions_.TestEachTime);
  Changes->clear();
  if (!check.Loaded) {
    InternetPanel->setVisible(true);
    LatestPanel->setVisible(false);
    UpdatePanel->setVisible(false);
    if (silent) return false;
    adjustSize();
    show();
    return true;
  }
  // Each newer version becomes an expanded root item "Id от Date" with one child per feature.
  // Changes was cleared above, so a repeated check does not append.
  for (const TRemoteVersion& version : check.Newer) {
    auto* root = new QTreeWidgetItem(Changes, {Qs(version.Id + " от " + version.Date)});
    for (const std::string& feature : version.Features) new QTreeWidgetItem(root, {Qs(feature)});
    root->setExpanded(true);
  }
  RemoteLabel->setText(Qs(check.RemoteLabel));
  const bool newer = !check.Newer.empty();
  InternetPanel->setVisible(false);
  UpdatePanel->setVisible(newer);
  LatestPanel->setVisible(!newer);
  if (!newer && silent) return false;
  if (newer) ShowDownloaded();
  adjustSize();
  show();
  return true;
}

// Looks for a file already downloaded under the name for the remote label. When it exists, the
// text turns red and the buttons switch to installing it, so mark 3 can open it without a new
// download.
void TVerCheckForm::ShowDownloaded() {
  const std::string file = versions_.DownloadFileName(check_.RemoteLabel);
  if (!FileExists(file)) return;
  Progress->setVisible(false);
  DownloadText->setText(QStringLiteral("Вы загрузили, но не установили обновление"));
  DownloadText->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
  DownloadInstall->setText(QStringLiteral("Установить"));
  DownloadOnly->setText(QStringLiteral("Загрузить вновь"));
}

void TVerCheckForm::DownloadClick(int mark) {
  Progress->setVisible(true);
  DownloadText->clear();
  const std::string file = versions_.DownloadFileName(check_.RemoteLabel);
  // A file kept from before is opened only while it is still what the
  // versions file describes.
  if (mark == 3 && FileExists(file) && DownloadMatchesDigest(file, check_.Download)) {
    ShowFile(file, "", false);
    CloseSoon();
    return;
  }
  std::string error;
  // The download runs within this call. The callback pumps events so that the window repaints
  // while it runs, and it returns true on each call.
  const bool loaded = versions_.Download(
      check_,
      [this](int64_t done, int64_t total) {
        // A total of zero or less leaves the bar as it was. QProgressBar takes int, so both
        // numbers are capped at INT32_MAX.
        if (total > 0) {
          Progress->setMaximum(static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
          Progress->setValue(static_cast<int>(std::min<int64_t>(done, INT32_MAX)));
        }
        QCoreApplication::processEvents();
        return true;
      },
      error);
  Progress->reset();
  if (!loaded) {
    MessageHook(this, "Ошибка загрузки обновления", "Ошибка", kMbOk | kMbIconError);
    return;
  }
  const std::string folder = ExcludeTrailingPathDelimiter(ExtractFilePath(file));
  // A program from the network runs only when the versions file vouches for
  // its bytes; without a digest the user gets the file to judge.
  if (mark == 3 && !DownloadMatchesDigest(file, check_.Download)) {
    MessageHook(this,
                "Контрольная сумма обновления не указана в списке версий, поэтому файл " +
                    ExtractFileName(file) + " не открыт.\rОн сохранен в папке \r" + folder,
                "Ошибка", kMbOk | kMbIconError);
    CloseSoon();
    return;
  }
  // Mark 1 opens the folder so the user starts the file. Mark 3 reaches this point only when the
  // digest matched, and it opens the file.
  if (mark == 1) {
    MessageHook(this,
                "Загрузка завершена. Для обновления программы \rнеобходимо открыть файл " +
                    ExtractFileName(file) + ",\rсохраненный в папке \r" + folder +
                    "\rПапка сейчас будет открыта в проводнике.",
                "Информация", kMbOk);
    ShowFile(folder, "", false);
  } else {
    ShowFile(file, "", false);
  }
  CloseSoon();
}

// Closes one second later rather than at once. Closing frees the form, so the timer is tied to
// this and is dropped if the form is destroyed first.
void TVerCheckForm::CloseSoon() {
  QTimer::singleShot(1000, this, [this] { close(); });
}

// Every way out passes through done: OK, Close, the window's close, and CloseSoon. It stores
// AutoCheckLatest, the box the other two feed, into TestEachTime.
void TVerCheckForm::done(int result) {
  versions_.TestEachTime = AutoCheckLatest->isChecked();
  QDialog::done(result);
}

// An inactive versions object returns at once. A form that CheckVersions did not show is deleted
// here; a shown one frees itself on close.
void RunVersionCheck(TRepVersions& versions, bool silent, QWidget* owner) {
  if (!versions.Active) return;
  auto* form = new TVerCheckForm(versions, owner);
  if (!form->CheckVersions(versions.ReadVersions(), silent)) delete form;
}

}  // namespace tarq
