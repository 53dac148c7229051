/*
 * Builds the XML import settings window in Qt around TAdjustXMLImportFrm: a tree of models and a
 * plain text editor for the chosen model's template, side by side in a splitter. Moving focus in
 * the tree or closing the window first hands the edited text to the model's Change, which can
 * refuse it and keep the old node. Execute prepares the model, restores column widths and the
 * splitter from user settings, runs the dialog modally, and then stores the templates and the
 * placement. One window and its option place are kept in a function-local static and reused while
 * the window exists.
 */
#include "app/import/qt/adjustxmlimportview.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/qt/linklabel.h"
#include "platform/settingsstore.h"
#include "runtime/structure.h"
#include "xmls/xmltreelist.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {

namespace {

// Window is a QPointer, so it reads null once Qt deletes the window; a new Place is then made
// along with the new window.
struct TSettingsWindow {
  std::unique_ptr<TXMLImportOptionsPlace> Place;
  QPointer<TAdjustXMLImportFrmView> Window;
};

TSettingsWindow& Shown() {
  static TSettingsWindow shown;
  return shown;
}

std::string PlacementKey(const std::string& prefix) {
  // The product prefix ends the key, so each prefix keeps its own stored widths.
  return std::string("software\\morvanel\\xbrlReports\\") + kAdjustXMLImportStorage + "\\" + prefix;
}

}  // namespace

TAdjustXMLImportFrmView::TAdjustXMLImportFrmView(IXMLImportOptionsPlace& place, std::string prefix, QWidget* parent)
    : QDialog(parent), prefix_(std::move(prefix)) {
  setWindowTitle(kAdjustXMLImportCaption);
  VXMLTreeList1 = new TVXMLTreeListWidget(this);
  // The form model is built on the tree widget's model, so the widget has to exist first.
  model_ = std::make_unique<TAdjustXMLImportFrm>(VXMLTreeList1->Model(), place);
  VXMLTreeList1->Loaded();
  text = new QPlainTextEdit(this);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Starts disabled; ShowText enables it only when the model allows the template to be edited.
  text->setEnabled(false);
  text->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* selectAll = new QAction("Выбрать все", text);
  selectAll->setShortcut(QKeySequence("Ctrl+A"));
  // The shortcut acts only while the editor has focus, and the same action is the one item of the
  // custom context menu.
  selectAll->setShortcutContext(Qt::WidgetShortcut);
  text->addAction(selectAll);
  connect(selectAll, &QAction::triggered, text, &QPlainTextEdit::selectAll);
  connect(text, &QWidget::customContextMenuRequested, this, [this, selectAll](const QPoint& at) {
    QMenu menu(text);
    menu.addAction(selectAll);
    menu.exec(text->mapToGlobal(at));
  });
  LinkLabel1 = new TLinkLabel("Описание шаблонов XML-импорта", this);
  LinkLabel1->Loaded();
  connect(LinkLabel1, &TLinkLabel::clicked, this, [this] { model_->LinkLabel1Click(); });
  Splitter = new QSplitter(this);
  Splitter->addWidget(VXMLTreeList1);
  Splitter->addWidget(text);
  Splitter->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Splitter, 1);
  layout->addWidget(LinkLabel1);
  resize(1000, 560);
  // The model keys stay in sight beside the captions without scrolling.
  VXMLTreeList1->header()->resizeSection(0, 250);
  VXMLTreeList1->header()->resizeSection(1, 200);
  VXMLTreeList1->header()->resizeSection(2, 90);
  Splitter->setSizes({560, 440});
  // Focus changes in the tree go to VXMLTreeList1Change; the destructor clears this handler
  // because it captures this.
  VXMLTreeList1->Model().OnChange = [this](TVXMLTreeList&) { VXMLTreeList1Change(); };
}

TAdjustXMLImportFrmView::~TAdjustXMLImportFrmView() { VXMLTreeList1->Model().OnChange = nullptr; }

void TAdjustXMLImportFrmView::ShowText() {
  text->setPlainText(QString::fromStdString(model_->Text));
  text->setEnabled(model_->TextEnabled);
}

void TAdjustXMLImportFrmView::VXMLTreeList1Change() {
  // changing_ stops the change event raised by SetFocusedNode below from running Change again on
  // the restored node.
  if (changing_) return;
  // The text is read before Change, so the template being left is judged with the user's last
  // edits.
  model_->Text = text->toPlainText().toStdString();
  TVXMLTreeNode* node = VXMLTreeList1->Model().GetFocusedNode();
  if (!model_->Change(node)) {
    // The old node is chosen again and the text keeps the user's words.
    changing_ = true;
    VXMLTreeList1->Model().SetFocusedNode(model_->Node());
    changing_ = false;
    text->setFocus();
    return;
  }
  ShowText();
}

void TAdjustXMLImportFrmView::done(int result) {
  // The template being edited counts as left, so its last words are kept;
  // one that does not parse keeps the window open.
  model_->Text = text->toPlainText().toStdString();
  if (!model_->Change(nullptr)) {
    text->setFocus();
    return;
  }
  ShowText();
  QDialog::done(result);
}

void TAdjustXMLImportFrmView::LoadPlacement() {
  const TSettingsStore store = TSettingsStore::User();
  const std::string key = PlacementKey(prefix_);
  std::string value;
  // Only positive stored widths are used; a missing or zero value leaves the widths set in the
  // constructor.
  for (int i = 0; i < 3; ++i)
    if (store.ReadValue(key, "VXMLTreeList1.Columns" + std::to_string(i) + ".Width", value) && std::atoi(value.c_str()) > 0)
      VXMLTreeList1->header()->resizeSection(i, std::atoi(value.c_str()));
  if (store.ReadValue(key, "Panel1.Width", value) && std::atoi(value.c_str()) > 0)
    Splitter->setSizes({std::atoi(value.c_str()), std::max(200, width() - std::atoi(value.c_str()))});
}

void TAdjustXMLImportFrmView::StorePlacement() {
  TSettingsStore store = TSettingsStore::User();
  const std::string key = PlacementKey(prefix_);
  for (int i = 0; i < 3; ++i)
    store.WriteValue(key, "VXMLTreeList1.Columns" + std::to_string(i) + ".Width",
                     std::to_string(VXMLTreeList1->header()->sectionSize(i)));
  // value(0) yields 0 when the splitter reports no sizes.
  store.WriteValue(key, "Panel1.Width", std::to_string(Splitter->sizes().value(0)));
}

void TAdjustXMLImportFrmView::Execute(const TXmlNode& menuSet) {
  model_->Prepare(menuSet);
  ShowText();
  LoadPlacement();
  exec();
  // The templates first: a placement the settings store cannot take must
  // not cost the user's edits.
  model_->Store();
  StorePlacement();
}

void InstallXMLImportSettingsWindow(TStructure& configuration) {
  SetXMLImportSettingsRunner([&configuration] {
    TSettingsWindow& shown = Shown();
    // The window is made once and reused; configuration is captured by reference, so it must
    // outlive the runner.
    if (shown.Window.isNull()) {
      shown.Place = std::make_unique<TXMLImportOptionsPlace>(configuration);
      shown.Window = new TAdjustXMLImportFrmView(*shown.Place, configuration.GetPrefix());
    }
    shown.Window->Execute(configuration.GetMenuSet());
  });
}

}  // namespace tarq
