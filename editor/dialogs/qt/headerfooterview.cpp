/*
 * Builds the header and footer dialog around a TAdjustHeaderFooterFrm: two panels in a vertical
 * splitter, each a combo of the model's entries over a preview grid bound to one of the model's
 * grids. Choosing another entry calls the model's change handler, shows any error to the user, and
 * then repaints that panel's preview, which draws the model's grid. OK and Cancel only accept or
 * reject, because each choice has already gone to the model.
 */
#include "editor/dialogs/qt/headerfooterview.h"

#include <QComboBox>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

#include "editor/qt/dialogparts.h"
#include "platform/qt/standardbuttons.h"
#include "repgrid/qt/repgridwidget.h"
#include "xmls/xmllistviewwidget.h"

namespace tarq {
namespace {

// A panel of a caption, the list of forms and the preview grid.
QWidget* FormPanel(QWidget* parent, const char* caption, const TAdjustHeaderFooterFrm& model, int index,
                   TXBRLRepGrid& grid, QComboBox*& list, TXBRLRepGridWidget*& preview) {
  auto* panel = new QWidget(parent);
  list = new QComboBox(panel);
  for (const std::string& entry : model.Entries()) list->addItem(Qs(entry));
  // The list and preview are handed back through the reference parameters. The index is set here,
  // before the constructor connects currentIndexChanged, so the initial choice does not call the
  // model's change handler.
  list->setCurrentIndex(index);
  preview = new TXBRLRepGridWidget(grid, panel);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(caption, panel));
  top->addWidget(list, 1);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);
  layout->addWidget(preview, 1);
  return panel;
}

}  // namespace

TAdjustHeaderFooterFrmView::TAdjustHeaderFooterFrmView(TAdjustHeaderFooterFrm& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(kAdjustHeaderFooterCaption);
  resize(900, 600);
  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->addWidget(FormPanel(Splitter1, "Шапка:", model, model.HeaderIndex(), model.HeaderGrid(), headers,
                                 headerGrid));
  Splitter1->addWidget(FormPanel(Splitter1, "Подвал:", model, model.FooterIndex(), model.FooterGrid(), footers,
                                 footerGrid));
  connect(headers, &QComboBox::currentIndexChanged, this, [this](int index) {
    RunShowingErrors(this, [&] { model_.headersChange(index); });
    headerGrid->update();
  });
  connect(footers, &QComboBox::currentIndexChanged, this, [this](int index) {
    RunShowingErrors(this, [&] { model_.footersChange(index); });
    footerGrid->update();
  });
  BtnOk = NewStandardButton(QDialogButtonBox::Ok, this);
  BtnOk->setDefault(true);
  BtnCancel = NewStandardButton(QDialogButtonBox::Cancel, this);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Splitter1, 1);
  layout->addLayout(ButtonRow({BtnOk, BtnCancel}));
}

}  // namespace tarq
