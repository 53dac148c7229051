/*
 * A main window that is a thin view over a TPreviewModel: widgets forward actions to the model and
 * redraw from its state. The page box and the progress bar paint straight from the model. SyncList
 * copies its items and selection into the list, and zoomChange sizes the page box for its zoom. A
 * one-second timer calls the model's Tick and refreshes the list and page when it reports a
 * change. ShowPreviewForm keeps at most one window through a guarded pointer that goes null when
 * the window, deleted on close, is destroyed.
 */
#include "printing/qt/previewform.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/exceptions.h"
#include "printing/fastpages.h"
#include "printing/qt/pagedialog.h"

namespace tarq {

// The paint box the page is drawn on.
class TPreviewPage : public QWidget {
 public:
  TPreviewPage(const TPreviewModel& model, QWidget* parent) : QWidget(parent), model_(model) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The model paints the whole box, whose size zoomChange sets from the model's page size.
    model_.Paint(painter, {0, 0, width(), height()});
  }

 private:
  const TPreviewModel& model_;
};

// The status line's second panel: a blue bar as long as the progress.
class TPreviewProgress : public QWidget {
 public:
  TPreviewProgress(const TPreviewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedWidth(300);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Multiplying before dividing keeps the integer result to the pixel: with Progress 40 and
    // width 300 the bar is 120 pixels.
    painter.fillRect(QRect(0, 0, width() * model_.Progress() / 100, height()), Qt::blue);
  }

 private:
  const TPreviewModel& model_;
};

namespace {

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

QPointer<TPreviewForm>& Single() {
  static QPointer<TPreviewForm> form;
  return form;
}

QToolButton* Button(const char* text, const char* hint, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(Text(text));
  button->setToolTip(Text(hint));
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

}  // namespace

TPreviewForm::TPreviewForm(TFastPages* pages, const std::string& folder, QWidget* parent)
    : QMainWindow(parent),
      model_(std::make_unique<TPreviewModel>(pages, folder, logicalDpiY() > 0 ? logicalDpiY() : 96)),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  // Closing deletes the window, which empties the single-window pointer so the next
  // ShowPreviewForm builds a new one.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Text("Печать отчета"));

  auto* central = new QWidget(this);
  auto* layout = new QHBoxLayout(central);
  auto* left = new QWidget(central);
  left->setFixedWidth(180);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  zoom = new QComboBox(left);
  // The item index is the TPreviewZoom value; the View menu uses the same texts in the same order.
  for (const char* text : kPreviewZoomTexts) zoom->addItem(Text(text));
  leftLayout->addWidget(zoom);
  ListBox1 = new QListWidget(left);
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Actions added to the list in BuildMenus become its right-click menu.
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  leftLayout->addWidget(ListBox1, 1);
  auto* buttons = new QGridLayout;
  // The print button names itself; the others say what they do in hints.
  BitBtn1 = Button("Печать", "Печать", left);
  BitBtn2 = Button("Принтер", "Настройки принтера", left);
  BitBtn3 = Button("#", "Настройки страницы", left);
  pdfBtn = Button("PDF", "Вывести в PDF файл", left);
  buttons->addWidget(BitBtn1, 0, 0);
  buttons->addWidget(BitBtn2, 0, 1);
  buttons->addWidget(BitBtn3, 1, 0);
  buttons->addWidget(pdfBtn, 1, 1);
  leftLayout->addLayout(buttons);
  layout->addWidget(left);

  Panel = new QScrollArea(central);
  Panel->setAlignment(Qt::AlignCenter);
  Panel->setBackgroundRole(QPalette::Dark);
  img = new TPreviewPage(*model_, Panel);
  // The page box keeps the size zoomChange gives it, and the scroll area scrolls it when it is
  // larger than the viewport.
  Panel->setWidget(img);
  layout->addWidget(Panel, 1);
  setCentralWidget(central);

  StatusText = new QLabel(statusBar());
  StatusText->setFixedWidth(200);
  StatusProgress = new TPreviewProgress(*model_, statusBar());
  statusBar()->addWidget(StatusText);
  statusBar()->addWidget(StatusProgress);

  BuildMenus();

  // activated fires only on the user's choice, not on the setCurrentIndex in zoomChange, so the
  // two do not call each other.
  connect(zoom, &QComboBox::activated, this, [this](int index) {
    model_->SetZoom(static_cast<TPreviewZoom>(index));
    zoomChange();
  });
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  // The list's selection goes to the model except while SyncList is writing it.
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QToolButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BitBtn3, &QToolButton::clicked, this, [this] { miPageSetupClick(); });
  connect(pdfBtn, &QToolButton::clicked, this, [this] { pdfBtnClick(); });
  model_->OnStatusChanged = [this] { StatusChanged(); };

  // FormCreate: the pages there are now.
  model_->Load();
  SyncList();
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
}

TPreviewForm::~TPreviewForm() {
  // Cleared first so a status change during teardown does not call into the window being
  // destroyed.
  model_->OnStatusChanged = nullptr;
  if (opener_) opener_->activateWindow();
}

void TPreviewForm::BuildMenus() {
  QMenu* file = menuBar()->addMenu(Text("Файл"));
  connect(file->addAction(Text("Параметры страницы")), &QAction::triggered, this, [this] { miPageSetupClick(); });
  connect(file->addAction(Text("Настройки принтера")), &QAction::triggered, this, [this] { BitBtn2Click(); });
  QAction* print = file->addAction(Text("Печатать выделенные"));
  print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  connect(print, &QAction::triggered, this, [this] { BitBtn1Click(); });
  connect(file->addAction(Text("Закрыть")), &QAction::triggered, this, &QWidget::close);

  QMenu* view = menuBar()->addMenu(Text("Вид"));
  auto* group = new QActionGroup(this);
  // Eight zoom actions, one per TPreviewZoom value, grouped so only one is checked.
  for (int tag = 0; tag < 8; ++tag) {
    ViewItems[tag] = view->addAction(Text(kPreviewZoomTexts[tag]));
    ViewItems[tag]->setCheckable(true);
    group->addAction(ViewItems[tag]);
    connect(ViewItems[tag], &QAction::triggered, this, [this, tag] {
      model_->SetZoom(static_cast<TPreviewZoom>(tag));
      zoomChange();
    });
  }

  // The edit menu and the page list's pop-up share their handlers.
  const auto selector = [this](void (TPreviewModel::*select)(bool), bool on) {
    return [this, select, on] {
      (model_.get()->*select)(on);
      SyncList();
    };
  };
  QMenu* edit = menuBar()->addMenu(Text("Правка"));
  miSelectAll = edit->addAction(Text("Выделить все страницы"));
  miUnselectAll = edit->addAction(Text("Полностью снять выделение"));
  miSelectEven = edit->addAction(Text("Выделить четные страницы"));
  miUnselectEven = edit->addAction(Text("Снять выделение четных"));
  miSelectOdd = edit->addAction(Text("Выделить нечетные страницы"));
  miUnselectOdd = edit->addAction(Text("Снять выделение нечетных"));
  connect(miSelectAll, &QAction::triggered, this, selector(&TPreviewModel::SelectAll, true));
  connect(miUnselectAll, &QAction::triggered, this, selector(&TPreviewModel::SelectAll, false));
  connect(miSelectEven, &QAction::triggered, this, selector(&TPreviewModel::SelectEven, true));
  connect(miUnselectEven, &QAction::triggered, this, selector(&TPreviewModel::SelectEven, false));
  connect(miSelectOdd, &QAction::triggered, this, selector(&TPreviewModel::SelectOdd, true));
  connect(miUnselectOdd, &QAction::triggered, this, selector(&TPreviewModel::SelectOdd, false));
  const struct {
    const char* text;
    void (TPreviewModel::*select)(bool);
    bool on;
  } popup[] = {{"Выбрать все", &TPreviewModel::SelectAll, true},
               {"Выбрать четные", &TPreviewModel::SelectEven, true},
               {"Выбрать нечетные", &TPreviewModel::SelectOdd, true},
               {"Отменить все", &TPreviewModel::SelectAll, false},
               {"Отменить четные", &TPreviewModel::SelectEven, false},
               {"Отменить нечетные", &TPreviewModel::SelectOdd, false}};
  // The pop-up lists its items in a different order from the Edit menu but calls the same
  // selectors.
  for (const auto& item : popup) {
    auto* action = new QAction(Text(item.text), ListBox1);
    connect(action, &QAction::triggered, this, selector(item.select, item.on));
    ListBox1->addAction(action);
  }
}

void TPreviewForm::SyncList() {
  syncing_ = true;
  const std::vector<std::string>& items = model_->Items();
  // The list is cleared and refilled only when its count or any text differs from the model's
  // items, so a sync of an unchanged list keeps its rows.
  bool same = ListBox1->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < ListBox1->count(); ++i)
    same = ListBox1->item(i)->text().toStdString() == items[static_cast<size_t>(i)];
  if (!same) {
    ListBox1->clear();
    for (const std::string& item : items) ListBox1->addItem(QString::fromStdString(item));
  }
  // Selection is rewritten on every sync, since the model may change it without changing items.
  for (int i = 0; i < ListBox1->count(); ++i) ListBox1->item(i)->setSelected(model_->Selected(static_cast<size_t>(i)));
  // NoUpdate moves the current row without altering the selection just set.
  if (model_->ItemIndex() >= 0 && model_->ItemIndex() < ListBox1->count())
    ListBox1->setCurrentRow(model_->ItemIndex(), QItemSelectionModel::NoUpdate);
  syncing_ = false;
}

void TPreviewForm::SelectionChanged() {
  if (syncing_) return;
  for (int i = 0; i < ListBox1->count(); ++i) model_->SetSelected(static_cast<size_t>(i), ListBox1->item(i)->isSelected());
}

void TPreviewForm::ListBox1Click() {
  model_->Show(ListBox1->currentRow());
  zoomChange();
}

void TPreviewForm::Timer1Timer() {
  // Stopped during the tick so a nested event loop cannot run this handler again before it ends;
  // the next second counts from the restart.
  Timer1->stop();
  if (model_->Tick()) {
    SyncList();
    zoomChange();
  }
  if (model_->TakeBringToFront()) {
    raise();
    activateWindow();
  }
  Timer1->start();
}

void TPreviewForm::zoomChange() {
  const int zoomIndex = static_cast<int>(model_->Zoom());
  // The combo and the View menu follow the zoom even when it was set elsewhere.
  zoom->setCurrentIndex(zoomIndex);
  ViewItems[zoomIndex]->setChecked(true);
  const QSize client = Panel->viewport()->size();
  const TPixelPoint size = model_->PageSize(client.width(), client.height());
  // Scroll positions are saved and restored around the resize, which can move them.
  const int h = Panel->horizontalScrollBar()->value(), v = Panel->verticalScrollBar()->value();
  // A negative page size becomes an empty box.
  img->resize(std::max(size.X, 0), std::max(size.Y, 0));
  Panel->horizontalScrollBar()->setValue(h);
  Panel->verticalScrollBar()->setValue(v);
  img->update();
}

void TPreviewForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The page size depends on the viewport size, so every resize recomputes it.
  zoomChange();
}

void TPreviewForm::StatusChanged() {
  StatusText->setText(QString::fromStdString(model_->StatusText()));
  StatusProgress->update();
  // Printing and export run on this thread: the status line shows meanwhile.
  StatusText->repaint();
  StatusProgress->repaint();
}

void TPreviewForm::BitBtn1Click() {
  try {
    // The model asks its questions through this callback: text and caption become a box whose OK
    // means true.
    model_->Print(*printer_, [this](const std::string& text, const std::string& caption) {
      return QMessageBox::question(this, QString::fromStdString(caption), QString::fromStdString(text),
                                   QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    });
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
  }
}

void TPreviewForm::BitBtn2Click() {
  QPrintDialog dialog(printer_.get(), this);
  // The dialog edits printer_ directly, which Print then uses.
  dialog.exec();
}

void TPreviewForm::miPageSetupClick() {
  // The timer is held while the page dialog is open, and restarted after it closes even when an
  // error was shown.
  Timer1->stop();
  try {
    model_->PageSetup([this](TPageSetup& setup) { return ExecutePageDialog(setup, this); });
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
  }
  // The page box shrinks to nothing until zoomChange sizes it again.
  img->resize(0, 0);
  img->update();
  Timer1->start();
}

void TPreviewForm::pdfBtnClick() {
  QFileDialog dialog(this, Text("Сохранить выбранные страницы в PDF файл"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("pdf");
  dialog.setNameFilter(Text("PDF-файлы (*.pdf)"));
  // Cancel, or no file chosen, does nothing; a name typed without a suffix gets .pdf.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  try {
    model_->SaveToPdf(dialog.selectedFiles().front().toStdString());
  } catch (const std::exception& e) {
    QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
  }
}

void ShowPreviewForm(TFastPages* pages) {
  QPointer<TPreviewForm>& form = Single();
  // Null pages closes the window; deleting through a null pointer does nothing when none is open.
  if (!pages) {
    delete form.data();
    return;
  }
  if (!form) {
    // Taken before the window exists, so it is the window that was active when the preview opened.
    QWidget* active = QApplication::activeWindow();
    form = new TPreviewForm(pages, pages->Folder());
    form->SetOpener(active);
    // Where nothing maximizes windows (no window manager) the window would
    // keep its small natural size: its normal bounds are the work area.
    const QScreen* screen = active != nullptr ? active->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) form->setGeometry(screen->availableGeometry());
  }
  // Runs for a new or an already open window alike; the request made through the model is picked
  // up by Timer1Timer, which raises the window again.
  form->showMaximized();
  form->raise();
  form->activateWindow();
  form->Model().MarkBringToFront();
}

TPreviewForm* PreviewForm() { return Single().data(); }

}  // namespace tarq
