/*
 * Shows the comment memo of a TcommForm in a plain text edit and writes the edited text back to
 * the model only when the dialog ends accepted. The constructor loads the text with CR LF turned
 * into line feeds. Clear acts on the model and the edit together. OK and Cancel both end in done,
 * which is where the text is stored.
 */
#include "editor/dialogs/qt/commformview.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "editor/qt/dialogparts.h"
#include "platform/qt/standardbuttons.h"

namespace tarq {

TcommFormView::TcommFormView(TcommForm& model, QWidget* parent) : QDialog(parent), model_(model) {
  setWindowTitle(Qs(model.Caption));
  resize(436, 251);
  Box = new QPlainTextEdit(this);
  // The memo keeps CR LF; the edit shows line feeds.
  QString text = Qs(model.Box());
  text.replace("\r\n", "\n");
  Box->setPlainText(text);
  BtnOk = NewStandardButton(QDialogButtonBox::Ok, this);
  BtnCancel = NewStandardButton(QDialogButtonBox::Cancel, this);
  BtnClear = new QPushButton("Очистить", this);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnClear, &QPushButton::clicked, this, [this] {
    model_.Clear();
    Box->clear();
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Box, 1);
  layout->addLayout(ButtonRow({BtnOk, BtnCancel, BtnClear}));
}

void TcommFormView::done(int result) {
  // Every accepting close passes through done, whether from OK or a call to accept() elsewhere, so
  // storing the text here covers them all. A rejected close stores nothing.
  if (result == QDialog::Accepted) model_.SetBox(Ss(Box->toPlainText()));
  QDialog::done(result);
}

}  // namespace tarq
