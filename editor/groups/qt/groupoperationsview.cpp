/*
 * Builds the Qt dialogs of the two group operations and registers them as factories for the
 * operations. TGroupOperationView holds what both dialogs share. Bind lays the content over the
 * progress panel and the button row. It also gives the form this view's pump and wires the form's
 * OnChanged to Refresh, the stop button to Stop and the run button to the given action. ShowModal
 * applies the stored widths before exec, and a close the form allows writes them back under the
 * form's storage key. Each subclass creates its lists and form, calls Bind last, and supplies
 * ReadStorage and WriteStorage.
 */
#include "editor/groups/qt/groupoperationsview.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "editor/qt/dialogparts.h"
#include "platform/settingsstore.h"
#include "xmls/xmllistviewwidget.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {

namespace {

// These are value names within the form's storage key. The recalculation window keeps all three;
// the zero clearing keeps only the first.
constexpr char kMenuWidths[] = "VXMLTreeList1.ColWidths";
constexpr char kListWidths[] = "VXMLTreeList2.ColWidths";
constexpr char kLeftWidth[] = "Panel1.Width";

// Puts a caption label over content with no margins, and content takes all spare height. The box
// has no parent until a splitter or layout takes it.
QWidget* Titled(const char* title, QWidget* content) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(title));
  layout->addWidget(content, 1);
  return box;
}

// A window of the group operations kept for the program's run; it goes with
// the user interface.
template <class View, class Window>
class TQtGroupWindow : public Window {
 public:
  // The view's parent is whichever window is active when the wrapper is built. The QPointer
  // becomes null if Qt destroys the view along with that parent.
  TQtGroupWindow() : view_(new View(QApplication::activeWindow())) {}
  ~TQtGroupWindow() override {
    // The view is deleted only while an application object exists. If the parent already destroyed
    // it, data() is null and the delete does nothing.
    if (QCoreApplication::instance() != nullptr) delete view_.data();
  }
  // Returns whatever the view's Model returns, so the type follows the view class.
  decltype(std::declval<View&>().Model()) Model() override { return view_->Model(); }
  void Execute() override { view_->Execute(); }

 private:
  QPointer<View> view_;
};

}  // namespace

// ---- Progress panel --------------------------------------------------------------------------

TGroupProgressPanel::TGroupProgressPanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  KeyLabel = new QLabel(this);
  PathLabel = new QLabel(this);
  StatusLabel = new QLabel(this);
  // Plain text, so keys and paths that contain markup characters are shown literally.
  for (QLabel* label : {KeyLabel, PathLabel, StatusLabel}) label->setTextFormat(Qt::PlainText);
  ProgressBar = new QProgressBar(this);
  StopBtn = new QPushButton("Прервать", this);
  auto* layout = new QGridLayout(this);
  layout->addWidget(KeyLabel, 0, 0);
  layout->addWidget(PathLabel, 0, 1);
  // Key and path share row 0, where only the path column stretches. The status spans row 1, and
  // row 2 holds the bar with the stop button in column 2.
  layout->addWidget(StatusLabel, 1, 0, 1, 2);
  layout->addWidget(ProgressBar, 2, 0, 1, 2);
  layout->addWidget(StopBtn, 2, 2);
  layout->setColumnStretch(1, 1);
  // Stays hidden until Show receives a progress with Visible set.
  hide();
}

void TGroupProgressPanel::Show(const TGroupProgress& progress) {
  KeyLabel->setText(Qs(progress.KeyLabel));
  PathLabel->setText(Qs(progress.PathLabel));
  StatusLabel->setText(Qs(progress.StatusLabel));
  // The maximum is at least 1 because a range of 0..0 makes QProgressBar show a busy indicator
  // instead of a position.
  ProgressBar->setMaximum(std::max(progress.Max, 1));
  ProgressBar->setValue(progress.Position);
  setVisible(progress.Visible);
}

// ---- Shared ------------------------------------------------------------------------------------

TGroupOperationView::TGroupOperationView(QWidget* parent, const char* caption, const char* runCaption)
    : QDialog(parent) {
  setWindowTitle(caption);
  ProgressPanel = new TGroupProgressPanel(this);
  BitBtn1 = new QPushButton(runCaption, this);
  BitBtn2 = new QPushButton("Закрыть", this);
  // Goes through close(), so the close event and the form's CloseQuery decide, as they do for the
  // frame's close button.
  connect(BitBtn2, &QPushButton::clicked, this, [this] { close(); });
}

// form_ is set here, and Refresh, closeEvent, reject and WithStorage all dereference it, so none
// of them may run before Bind.
void TGroupOperationView::Bind(TGroupOperationForm& form, QWidget* content, std::function<void()> run) {
  form_ = &form;
  // The form pumps events through pump_, a member that lives as long as the dialog.
  form.SetPump(&pump_);
  form.OnChanged = [this] { Refresh(); };
  connect(ProgressPanel->StopBtn, &QPushButton::clicked, this, [this] { form_->Stop(); });
  // run is copied into the slot and passed through RunShowingErrors on each click.
  connect(BitBtn1, &QPushButton::clicked, this, [this, run] { RunShowingErrors(this, run); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(content, 1);
  layout->addWidget(ProgressPanel);
  layout->addLayout(ButtonRow({BitBtn1, BitBtn2}));
}

void TGroupOperationView::ShowModal() {
  // Stored widths are applied before Refresh and exec, so the window opens with them. Without a
  // store, the constructor's sizes stay.
  WithStorage([this](TSettingsStore& store, const std::string& key) { ReadStorage(store, key); });
  Refresh();
  exec();
}

void TGroupOperationView::Refresh() {
  ProgressPanel->Show(form_->Progress);
  // Both buttons follow the form's flag, so "Закрыть" is disabled whenever the run button is.
  BitBtn1->setEnabled(form_->ButtonsEnabled);
  BitBtn2->setEnabled(form_->ButtonsEnabled);
}

void TGroupOperationView::closeEvent(QCloseEvent* event) {
  // If the form refuses, the ignored event keeps the window open.
  if (!form_->CloseQuery()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TGroupOperationView::reject() {
  // A refused close returns before Closing and before the widths are written, and the dialog stays
  // open.
  if (!form_->CloseQuery()) return;
  // Subclass cleanup runs before the widths are saved and before the dialog is hidden.
  Closing();
  WithStorage([this](TSettingsStore& store, const std::string& key) { WriteStorage(store, key); });
  QDialog::reject();
}

void TGroupOperationView::WithStorage(
    const std::function<void(TSettingsStore& store, const std::string& key)>& action) {
  // Any std::exception from opening the store, from StorageKey or from the action itself is
  // dropped, so storage problems never stop showing or closing.
  try {
    TSettingsStore store = TSettingsStore::User();
    action(store, form_->StorageKey());
  } catch (const std::exception&) {
    // Without a store (or a configuration) the widths are not kept.
  }
}

// ---- Group recalculation -----------------------------------------------------------------------

TrecalculateAllView::TrecalculateAllView(QWidget* parent)
    : TGroupOperationView(parent, kRecalculateAllCaption, "Пересчитать отмеченные модели") {
  // Wide enough, on a 1,024-pixel screen, for the model list's three
  // columns to show whole, model keys included.
  resize(960, 560);
  // List 2 (models to recalculate) sits on the left and list 1 (all models) on the right. 400 +
  // 560 matches the 960-pixel width.
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  VXMLTreeList2 = new TVXMLTreeListWidget;
  VXMLTreeList1 = new TVXMLTreeListWidget;
  Splitter1->addWidget(Titled("Модели для пересчета", VXMLTreeList2));
  Splitter1->addWidget(Titled("Все модели в отчете", VXMLTreeList1));
  Splitter1->setSizes({400, 560});
  // The form is built over the models of both widgets before Loaded is called on them.
  model_ = std::make_unique<TrecalculateAllFrm>(VXMLTreeList1->Model(), VXMLTreeList2->Model());
  VXMLTreeList1->Loaded();
  VXMLTreeList2->Loaded();
  // Only the recalculation list has the automatic menu, which Execute pops up before the dialog
  // opens.
  VXMLTreeList2->SetAutoMenu(true);
  connect(VXMLTreeList1, &QTreeView::doubleClicked, this,
          [this] { RunShowingErrors(this, [this] { model_->MenuDblClick(); }); });
  // Bind comes last because it keeps a pointer to the form, which must exist by then.
  Bind(*model_, Splitter1, [this] { model_->RecalculateChecked(); });
}

void TrecalculateAllView::Execute() {
  VXMLTreeList2->AutoMenuPopup();
  ShowModal();
}

void TrecalculateAllView::Closing() {
  // The form's Close runs through RunShowingErrors before reject writes the widths.
  RunShowingErrors(this, [this] { model_->Close(); });
}

void TrecalculateAllView::ReadStorage(const TSettingsStore& store, const std::string& key) {
  std::string text;
  if (store.ReadValue(key, kMenuWidths, text)) VXMLTreeList1->Model().SetColWidths(text);
  if (store.ReadValue(key, kListWidths, text)) VXMLTreeList2->Model().SetColWidths(text);
  // The stored left width is applied only if it lies strictly between 0 and the current total. For
  // example, total 960 and stored 400 give {400, 560}. A stored 0, a non-number (atoi gives 0), or
  // 960 and above is ignored.
  if (store.ReadValue(key, kLeftWidth, text)) {
    const int left = std::atoi(text.c_str());
    const int total = Splitter1->sizes().value(0) + Splitter1->sizes().value(1);
    if (left > 0 && left < total) Splitter1->setSizes({left, total - left});
  }
}

void TrecalculateAllView::WriteStorage(TSettingsStore& store, const std::string& key) {
  store.WriteValue(key, kMenuWidths, VXMLTreeList1->Model().ColWidths());
  store.WriteValue(key, kListWidths, VXMLTreeList2->Model().ColWidths());
  // Only the left pane's width is kept; on reading, the right pane gets the rest of the total.
  store.WriteValue(key, kLeftWidth, std::to_string(Splitter1->sizes().value(0)));
}

// ---- Zero clearing ---------------------------------------------------------------------------

TclearZeroNumericsView::TclearZeroNumericsView(QWidget* parent)
    : TGroupOperationView(parent, kClearZeroNumericsCaption,
                          "Очистить числовые нулевые показатели выбранных моделей") {
  resize(760, 560);
  // The check box and the list sit on a content widget without margins, which Bind places above
  // the panel.
  auto* content = new QWidget(this);
  VXMLTreeList1 = new TVXMLTreeListWidget(content);
  model_ = std::make_unique<TclearZeroNumericsFrm>(VXMLTreeList1->Model());
  VXMLTreeList1->Loaded();
  cbAll = new QCheckBox("Выбрать / Снять все", content);
  // This uses clicked, which setChecked does not emit, so only a user's click ticks or unticks
  // every item.
  connect(cbAll, &QCheckBox::clicked, this, [this](bool checked) { model_->CheckAll(checked); });
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(cbAll);
  layout->addWidget(VXMLTreeList1, 1);
  Bind(*model_, content, [this] { model_->ClearChecked(); });
}

void TclearZeroNumericsView::Execute() { ShowModal(); }

// Only the list's column widths are kept for this window.
void TclearZeroNumericsView::ReadStorage(const TSettingsStore& store, const std::string& key) {
  std::string text;
  if (store.ReadValue(key, kMenuWidths, text)) VXMLTreeList1->Model().SetColWidths(text);
}

void TclearZeroNumericsView::WriteStorage(TSettingsStore& store, const std::string& key) {
  store.WriteValue(key, kMenuWidths, VXMLTreeList1->Model().ColWidths());
}

void InstallGroupOperationViews() {
  // Each call makes a new wrapper, and the wrapper creates its view at once.
  SetRecalculateAllMaker([] { return std::make_unique<TQtGroupWindow<TrecalculateAllView, TRecalculateAllWindow>>(); });
  SetClearZeroNumericsMaker(
      [] { return std::make_unique<TQtGroupWindow<TclearZeroNumericsView, TClearZeroNumericsWindow>>(); });
}

}  // namespace tarq
