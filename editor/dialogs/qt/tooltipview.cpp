/*
 * Shows the model's text in a word-wrapped label in a tool window kept above other windows, with
 * an optional "no more" check box. done writes the box's state back as NoMore.
 */
#include "editor/dialogs/qt/tooltipview.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "editor/qt/dialogparts.h"

namespace tarq {

TfrmTooltipView::TfrmTooltipView(TfrmTooltip& model, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), model_(model) {
  setWindowTitle(kTooltipCaption);
  resize(384, 213);
  Label = new QLabel(Qs(model.Text), this);
  Label->setWordWrap(true);
  Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  CbNoMore = new QCheckBox(kTooltipNoMore, this);
  CbNoMore->setVisible(model.CheckBoxVisible);
  CbNoMore->setChecked(false);
  BtnOk = new QPushButton("OK", this);
  BtnOk->setDefault(true);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(CbNoMore);
  bottom->addLayout(ButtonRow({BtnOk}), 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label, 1);
  layout->addLayout(bottom);
}

void TfrmTooltipView::done(int result) {
  // A hidden check box can never set NoMore, and the flag is written on any close, OK or not.
  model_.NoMore = model_.CheckBoxVisible && CbNoMore->isChecked();
  QDialog::done(result);
}

}  // namespace tarq
