/*
 * Keeps one model-choice dialog for the process in a file-level pointer, made on the first
 * SelectPrepareModels and freed by FreeSelectPrepareModels. Execute fills the hosted model from
 * the data place and then runs the dialog modally. OK has the model write the choice and closes
 * the dialog only when that write finished. Every close passes through done, which stores the
 * tree's column widths.
 */
#include "app/package/qt/selectmodelsdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/package/preparepackage.h"
#include "xmls/xmllistviewwidget.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {
namespace {

std::unique_ptr<TselectPrepareModelsDialog> selectPrepareModelsFrm;

}  // namespace

TselectPrepareModelsDialog::TselectPrepareModelsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kSelectPrepareModelsCaption));
  VXMLTreeList1 = new TVXMLTreeListWidget(this);
  // The model wraps the tree widget's own model, so the widget must exist first; column widths are
  // restored only after the widget has loaded.
  model_ = std::make_unique<TselectPrepareModelsFrm>(VXMLTreeList1->Model());
  VXMLTreeList1->Loaded();
  model_->RestoreColWidths();
  cbAll = new QCheckBox(QStringLiteral("Выбрать / Снять все"), this);
  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(cbAll);
  layout->addWidget(VXMLTreeList1, 1);
  layout->addLayout(buttons);
  resize(820, 480);

  connect(cbAll, &QCheckBox::clicked, this, [this](bool checked) { model_->CheckAllClick(checked); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TselectPrepareModelsDialog::~TselectPrepareModelsDialog() = default;

bool TselectPrepareModelsDialog::Execute(IPackageData& data) {
  data_ = &data;
  bool filled = false;
  bool loaded = false;
  // filled turns true only when Fill returned, so a Fill that raised leaves the dialog unshown and
  // Execute returns false.
  RunShowingErrors(this, [&] {
    loaded = model_->Fill(data);
    filled = true;
  });
  if (!filled) return false;
  if (loaded) VXMLTreeList1->expandAll();
  return exec() == QDialog::Accepted;
}

void TselectPrepareModelsDialog::BitBtn1Click() {
  bool written = false;
  RunShowingErrors(
      this,
      [&] {
        model_->Accept(*data_);
        written = true;
      },
      "запись выбора моделей для пакета");
  // After a failed write the dialog stays open, and the user's ticks stay with it.
  if (written) accept();
}

void TselectPrepareModelsDialog::done(int result) {
  // Runs for OK, Cancel and a closed window alike, since accept and reject both end in done.
  model_->SaveColWidths();
  QDialog::done(result);
}

bool SelectPrepareModels(IPackageData& data) {
  if (!selectPrepareModelsFrm)
    selectPrepareModelsFrm = std::make_unique<TselectPrepareModelsDialog>();
  return selectPrepareModelsFrm->Execute(data);
}

TselectPrepareModelsDialog* SelectPrepareModelsDialog() { return selectPrepareModelsFrm.get(); }

void FreeSelectPrepareModels() { selectPrepareModelsFrm.reset(); }

}  // namespace tarq
