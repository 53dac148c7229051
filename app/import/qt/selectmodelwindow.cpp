/*
 * Runs a dialog for picking a model from the tree of a menu set. The logic lives in
 * TselectModelFrm over the tree widget's model; the window passes on tree changes and
 * double-clicks and enables or disables OK. A single window is made on first use through the
 * registered runner and is reused after that.
 */
#include "app/import/qt/selectmodelwindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "xmls/xmltreelistwidget.h"

namespace tarq {

namespace {

// Becomes null when the window is deleted, so the runner makes a new one on its next call.
QPointer<TselectModelWindow> selectModelWindow;

}  // namespace

TselectModelWindow::TselectModelWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(TselectModelFrm::kCaption));
  Tree = new TVXMLTreeListWidget(this);
  model_ = std::make_unique<TselectModelFrm>(Tree->Model());
  Tree->Loaded();
  Tree->header()->hide();
  OkButton = new QPushButton(QStringLiteral("OK"), this);
  CancelButton = new QPushButton(QString::fromUtf8("Отмена"), this);
  OkButton->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Tree, 1);
  layout->addLayout(buttons);
  resize(166 + 321 + 241 + 40, 420);

  // After each tree change the model updates itself first, and only then is OK enabled or disabled
  // from it.
  Tree->Model().OnChange = [this](TVXMLTreeList&) {
    model_->Change();
    OkButton->setEnabled(model_->OkEnabled());
  };
  // The focused node is taken before DoubleClick runs. If the double-click does not choose a
  // model, the widget's expansion is synced to that node's state.
  connect(Tree, &QAbstractItemView::doubleClicked, this, [this] {
    TVXMLTreeNode* node = model_->Tree().GetFocusedNode();
    if (model_->DoubleClick()) {
      accept();
    } else if (node != nullptr) {
      Tree->setExpanded(Tree->ItemModel().IndexOf(node), node->Expanded());
    }
  });
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The callback captures this, so it is cleared before the window goes away.
TselectModelWindow::~TselectModelWindow() { Tree->Model().OnChange = nullptr; }

// Focus is cleared and OK disabled until a selection enables it. An accept still returns false
// unless the model allows OK. The key changes only when true is returned.
bool TselectModelWindow::Execute(const TXmlNode& menuSet, std::string& key) {
  model_->Prepare(menuSet);
  Tree->Model().SetFocusedNode(nullptr);
  OkButton->setEnabled(false);
  if (exec() != QDialog::Accepted || !model_->OkEnabled()) return false;
  key = model_->Key();
  return true;
}

void InstallSelectModelWindow() {
  SetSelectModelRunner([](const TXmlNode& menuSet, std::string& key) {
    // Created without a parent, so it lives until FreeSelectModelWindow deletes it.
    if (selectModelWindow.isNull()) selectModelWindow = new TselectModelWindow;
    return selectModelWindow->Execute(menuSet, key);
  });
}

void FreeSelectModelWindow() {
  // The runner is removed before the window is deleted; deleting a null pointer does nothing.
  SetSelectModelRunner(nullptr);
  delete selectModelWindow.data();
}

}  // namespace tarq
