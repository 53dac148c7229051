/*
 * Runs a modal open-file dialog seeded from a TFileDialogPlace, and writes the used filter and
 * folder back only when a file is chosen.
 */
#include "app/qt/filedialogplace.h"

#include <QDir>
#include <QFileDialog>

namespace tarq {

QString ChooseOpenFile(QWidget* parent, const QString& title, const QStringList& filters,
                       TFileDialogPlace& place) {
  QFileDialog dialog(parent, title, QString::fromStdString(place.InitialDir));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  // FilterIndex counts from 1: with filters {A, B}, 2 selects B, while 0 or 3 leaves the dialog's
  // default.
  if (place.FilterIndex >= 1 && place.FilterIndex <= filters.size())
    dialog.selectNameFilter(filters[place.FilterIndex - 1]);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const int filter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  if (filter >= 0) place.FilterIndex = filter + 1;
  place.InitialDir = dialog.directory().absolutePath().toStdString();
  return dialog.selectedFiles().front();
}

}  // namespace tarq
