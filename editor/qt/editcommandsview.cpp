/*
 * Installs the Qt dialogs the editing commands call: a text input box and the part-validation
 * protocol window.
 */
#include "editor/qt/editcommandsview.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

#include "editor/editcommands.h"
#include "editor/validation/qt/validationwindow.h"

namespace tarq {

void InstallEditCommandViews() {
  SetInputBoxRunner([](const std::string& caption, const std::string& prompt, std::string& value) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(QApplication::activeWindow(), QString::fromStdString(caption),
                              QString::fromStdString(prompt), QLineEdit::Normal, QString::fromStdString(value), &ok);
    // On cancel value keeps its text; the runner returns whether the user accepted.
    if (ok) value = answer.toStdString();
    return ok;
  });
  SetPartValidationRunner(
      [](TProxy& proxy, const TValidationRequest& request) { ShowValidationProtocol(proxy, request); });
}

}  // namespace tarq
