/*
 * Builds the row-alias dialog over the model's grid, with a clipboard context menu on the grid and
 * OK and Cancel below. OK first closes any open cell editor and then asks BitBtn1Click. Only a
 * true answer accepts; otherwise the dialog stays open for the user to correct the grid.
 */
#include "editor/dialogs/qt/rowaliasesview.h"

#include <QVBoxLayout>

#include "editor/qt/dialogparts.h"
#include "editor/qt/gridmenu.h"
#include "platform/qt/standardbuttons.h"
#include "repgrid/qt/repgridwidget.h"
#include "repgrid/repgrid.h"

namespace tarq {

TAdjustPrefixesFrmView::TAdjustPrefixesFrmView(TAdjustPrefixesFrm& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(kAdjustPrefixesCaption);
  resize(1000, 600);
  GridWidget = new TXBRLRepGridWidget(model.Grid(), this);
  PopupMenu1 = AddGridClipboardMenu(GridWidget, true);
  BitBtn1 = NewStandardButton(QDialogButtonBox::Ok, this);
  BitBtn1->setDefault(true);
  BtnCancel = NewStandardButton(QDialogButtonBox::Cancel, this);
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    // The cell being typed into counts too.
    model_.Grid().HideEditor();
    if (model_.BitBtn1Click()) accept();
  });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GridWidget, 1);
  layout->addLayout(ButtonRow({BitBtn1, BtnCancel}));
}

}  // namespace tarq
