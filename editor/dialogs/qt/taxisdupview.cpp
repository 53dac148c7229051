/*
 * Shows the repeated open-axis value sets as read-only, unwrapped text and asks whether to cancel
 * or continue. The constructor copies the model into the controls once; the choice goes back to
 * the model only in done.
 */
#include "editor/dialogs/qt/taxisdupview.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/qt/dialogparts.h"

namespace tarq {

TtaxisDupView::TtaxisDupView(TtaxisDupForm& model, QWidget* parent) : QDialog(parent), model_(model) {
  setWindowTitle(Qs(model.Caption));
  resize(744, 497);
  auto* headline = new QLabel(kTaxisDupHeadline, this);
  QFont bold = headline->font();
  bold.setBold(true);
  headline->setFont(bold);
  headline->setWordWrap(true);
  Box = new QPlainTextEdit(this);
  Box->setReadOnly(true);
  Box->setLineWrapMode(QPlainTextEdit::NoWrap);
  Box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Box->setPlainText(Qs(model.Box));
  RbCancel = new QRadioButton(kTaxisDupCancel, this);
  RbCancel->setFont(bold);
  RbContinue = new QRadioButton(kTaxisDupContinue, this);
  RbCancel->setChecked(!model.Continue);
  RbContinue->setChecked(model.Continue);
  BtnOk = new QPushButton("OK", this);
  BtnOk->setDefault(true);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(headline);
  layout->addWidget(Box, 1);
  layout->addWidget(RbCancel);
  layout->addWidget(RbContinue);
  layout->addLayout(ButtonRow({BtnOk}));
}

// done runs on every close (OK, Escape or the window's close button), so the caller can always
// read Continue after the dialog returns.
void TtaxisDupView::done(int result) {
  model_.Continue = RbContinue->isChecked();
  QDialog::done(result);
}

}  // namespace tarq
