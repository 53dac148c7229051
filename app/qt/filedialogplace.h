// An open-file dialog that starts where it was left: with the filter and in
// the folder its place holds, which the choice of a file updates.
#pragma once

#include <QString>
#include <QStringList>

#include "app/dataoptions.h"

class QWidget;

namespace tarq {

// The file chosen, or "" when the dialog was cancelled (the place stays).
QString ChooseOpenFile(QWidget* parent, const QString& title, const QStringList& filters,
                       TFileDialogPlace& place);

}  // namespace tarq
