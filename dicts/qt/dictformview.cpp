/*
 * Shows the pick-list model TDictForm as a modal dialog with tabs, a hidden find bar, an
 * information line, a list of key and value rows, and add, load, OK and Cancel buttons. The model
 * holds all state: each user action calls into it and then one of the Show methods redraws from
 * it. showing_ is set while widgets are filled, so their change signals are not sent back to the
 * model. ShowModel rebuilds tabs and rows, ShowRows the rows, ShowSelection the current row, and
 * ShowFindButtons the find buttons. Placement and sort choice are read from the user's settings on
 * construction and written in done.
 */
#include "dicts/qt/dictformview.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/exceptions.h"
#include "platform/qt/qtext.h"
#include "platform/qt/standardbuttons.h"
#include "platform/qt/windowrect.h"
#include "platform/settingsstore.h"
#include "runtime/messagehook.h"

namespace tarq {

namespace {

// The State value stored for a maximized window; SavePlacement writes 1 for minimized and 0
// otherwise.
constexpr int kMaximized = 2;

}  // namespace

// Rows of variable height: the value wraps in what the key column leaves.
class TDictFormView::TRowDelegate : public QStyledItemDelegate {
 public:
  explicit TRowDelegate(TDictFormView* view) : QStyledItemDelegate(view), view_(view) {}

  // Only the height varies: the value, with " w" appended, is wrapped in the width the key column
  // leaves, and 5 pixels are added to the wrapped text's height.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QFontMetrics metrics(option.font);
    const int listWidth = view_->List->viewport()->width();
    // At least 1, so the measuring rectangle never gets a zero or negative width.
    const int width = std::max(
        1,
        TDictForm::ValueWidth(listWidth, metrics.horizontalAdvance(Qs(view_->model_.WidestKey()))));
    const QString value = Qs(view_->model_.RowAt(index.row()).Value) + " w";
    // 100000 is only a height large enough that wrapping, not clipping, decides the result.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, value);
    return QSize(listWidth, bounds.height() + 5);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const TDictRow row = view_->model_.RowAt(index.row());
    const QRect rect = option.rect;
    const QPalette& palette = option.palette;
    painter->save();
    painter->setFont(option.font);
    const bool selected = option.state & QStyle::State_Selected;
    QColor back = palette.base().color();
    if (selected)
      back = palette.highlight().color();
    else if (index.row() % 2 == 1)
      back = QColor(0xF0, 0xF0, 0xF0);
    painter->fillRect(rect, back);
    painter->setPen(QColor(Qt::lightGray).darker(110));
    painter->drawLine(rect.topLeft(), rect.topRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    const int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
    // Rows with only a value use the whole width from the left margin.
    if (row.ValueOnly) {
      painter->drawText(rect.adjusted(5, 2, -2, 0), flags, Qs(row.Value));
    } else {
      const QFontMetrics metrics(option.font);
      const int listWidth = view_->List->viewport()->width();
      int keyWidth = view_->KeyColumnWidth();
      int valueLeft = keyWidth + 10;
      QString key = Qs(row.Key);
      // When the key column would leave less than 100 pixels, key and value get half the width
      // each and the key is cut with an ellipsis: a 300-pixel list and a 250-pixel key give a
      // 150-pixel key column and values from 155.
      if (5 + keyWidth > listWidth - 100) {
        keyWidth = listWidth / 2;
        valueLeft = listWidth / 2 + 5;
        key = metrics.elidedText(key, Qt::ElideRight, keyWidth - 5);
      }
      painter->drawText(QRect(rect.left() + 5, rect.top() + 2, keyWidth, rect.height() - 2),
                        Qt::AlignHCenter | Qt::AlignTop, key);
      painter->drawText(QRect(rect.left() + valueLeft, rect.top() + 2,
                              rect.width() - valueLeft - 2, rect.height() - 2),
                        flags, Qs(row.Value));
    }
    painter->restore();
  }

 private:
  TDictFormView* view_;
};

TDictFormView::TDictFormView(TDictForm& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(Qs(model_.Caption));
  resize(440, 480);
  // Centred on the primary screen's free area first; RestorePlacement may then move and resize it.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  auto* layout = new QVBoxLayout(this);
  Tabs = new QTabBar(this);
  Tabs->setExpanding(false);
  layout->addWidget(Tabs);

  PanelFind = new QWidget(this);
  auto* find = new QHBoxLayout(PanelFind);
  find->setContentsMargins(0, 0, 0, 0);
  EditFind = new QLineEdit(PanelFind);
  BtnFind = new QToolButton(PanelFind);
  BtnFind->setText("V");
  BtnFind->setToolTip("Найти ниже");
  BtnFindPrev = new QToolButton(PanelFind);
  BtnFindPrev->setText("^");
  BtnFindPrev->setToolTip("Найти выше");
  SpeedButton1 = new QToolButton(PanelFind);
  SpeedButton1->setText("X");
  find->addWidget(EditFind, 1);
  find->addWidget(BtnFind);
  find->addWidget(BtnFindPrev);
  find->addWidget(SpeedButton1);
  // The find bar stays hidden until the find action shows it; the X button hides it again.
  PanelFind->hide();
  layout->addWidget(PanelFind);

  InfoLabel = new QLabel(this);
  QFont bold = InfoLabel->font();
  bold.setBold(true);
  InfoLabel->setFont(bold);
  InfoLabel->setAlignment(Qt::AlignCenter);
  InfoLabel->setWordWrap(true);
  InfoLabel->setText(Qs(model_.Info));
  // The info line takes space only when the model has text for it.
  InfoLabel->setVisible(!model_.Info.empty());
  layout->addWidget(InfoLabel);

  List = new QListWidget(this);
  QFont listFont("Tahoma");
  listFont.setPixelSize(13);
  List->setFont(listFont);
  // Rows differ in height, so each is sized by the delegate rather than the first row.
  List->setUniformItemSizes(false);
  List->setResizeMode(QListView::Adjust);
  List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  List->setItemDelegate(new TRowDelegate(this));
  // The actions added to the list form its context menu; they are added to the dialog too.
  List->setContextMenuPolicy(Qt::ActionsContextMenu);
  layout->addWidget(List, 1);

  auto* bottom = new QHBoxLayout();
  BtnAdd = new QPushButton("Добавить", this);
  BtnLoad = new QPushButton("Загрузить", this);
  BtnOk = NewStandardButton(QDialogButtonBox::Ok, this);
  BtnOk->setDefault(true);
  BtnCancel = NewStandardButton(QDialogButtonBox::Cancel, this);
  bottom->addWidget(BtnAdd);
  bottom->addWidget(BtnLoad);
  bottom->addStretch(1);
  bottom->addWidget(BtnOk);
  bottom->addWidget(BtnCancel);
  layout->addLayout(bottom);
  BtnAdd->setVisible(model_.AllowAdd);
  BtnLoad->setVisible(model_.AllowAdd);

  MiFind = new QAction("Поиск", this);
  MiFind->setShortcut(QKeySequence("Ctrl+F"));
  MiSort = new QAction("Сортировка", this);
  MiSort->setShortcut(QKeySequence("Ctrl+S"));
  MiSort->setCheckable(true);
  List->addAction(MiFind);
  List->addAction(MiSort);
  addAction(MiFind);
  addAction(MiSort);

  connect(Tabs, &QTabBar::currentChanged, this, [this](int index) {
    // Skipped while ShowModel removes and adds tabs, which emits this signal.
    if (showing_) return;
    model_.SetTabIndex(index);
    ShowRows();
  });
  connect(List, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    model_.Click(List->row(item));
  });
  connect(List, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    model_.Click(List->row(item));
    accept();
  });
  // Keys move the selection too; the chosen row is the result as a click's.
  connect(List, &QListWidget::currentRowChanged, this, [this](int row) {
    // Skips changes made by ShowSelection and rows the model already holds as selected, so each
    // row reaches Click once.
    if (!showing_ && row >= 0 && row != model_.Selected()) model_.Click(row);
  });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnAdd, &QPushButton::clicked, this, &TDictFormView::AskValue);
  connect(BtnLoad, &QPushButton::clicked, this, &TDictFormView::LoadFile);
  connect(MiFind, &QAction::triggered, this, [this] {
    PanelFind->show();
    EditFind->setFocus();
    EditFind->selectAll();
  });
  connect(SpeedButton1, &QToolButton::clicked, PanelFind, &QWidget::hide);
  // Emitted both for a user's choice and for RestorePlacement's setChecked, so the model takes the
  // stored sort.
  connect(MiSort, &QAction::toggled, this, [this](bool checked) {
    model_.SetSorted(checked);
    ShowRows();
  });
  connect(EditFind, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Each edit moves the model's match, and the list then shows it.
    model_.SetFindText(text.toStdString());
    ShowSelection();
  });
  connect(BtnFind, &QToolButton::clicked, this, [this] {
    model_.FindNext();
    ShowSelection();
  });
  connect(BtnFindPrev, &QToolButton::clicked, this, [this] {
    model_.FindPrev();
    ShowSelection();
  });

  RestorePlacement();
  ShowModel();
}

TDictFormView::~TDictFormView() = default;

int TDictFormView::KeyColumnWidth() const {
  // Measured in the list's own font, with one extra character's room after the widest key.
  return QFontMetrics(List->font()).horizontalAdvance(Qs(model_.WidestKey()) + "*");
}

void TDictFormView::ShowModel() {
  showing_ = true;
  while (Tabs->count() > 0) Tabs->removeTab(0);
  for (const std::string& tab : model_.Tabs()) Tabs->addTab(Qs(tab));
  Tabs->setCurrentIndex(model_.TabIndex());
  Tabs->setVisible(model_.TabsVisible());
  showing_ = false;
  ShowRows();
}

void TDictFormView::ShowRows() {
  showing_ = true;
  List->clear();
  // Filling the list moves its current row, and showing_ keeps that from being taken as a click.
  for (const std::string& line : model_.Rows()) List->addItem(Qs(line));
  showing_ = false;
  ShowSelection();
}

void TDictFormView::ShowSelection() {
  showing_ = true;
  List->clearSelection();
  // With no selection in the model the list is left with nothing selected.
  if (model_.Selected() >= 0) {
    List->setCurrentRow(model_.Selected());
    List->scrollToItem(List->currentItem());
  }
  showing_ = false;
  ShowFindButtons();
}

void TDictFormView::ShowFindButtons() {
  BtnFind->setEnabled(model_.FindNextEnabled());
  BtnFindPrev->setEnabled(model_.FindPrevEnabled());
}

void TDictFormView::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Row heights follow the width the values wrap in.
  List->doItemsLayout();
}

void TDictFormView::AskValue() {
  bool ok = false;
  const QString value = QInputDialog::getText(this, "Другой элемент", "Введите значение вручную",
                                              QLineEdit::Normal, QString(), &ok);
  // The dialog closes as accepted only when the model takes the typed value; otherwise it stays
  // open.
  if (ok && model_.AddValue(value.toStdString())) accept();
}

void TDictFormView::LoadFile() {
  QFileDialog dialog(this);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({"Текстовые файлы (*.txt)", "Все файлы (*)"});
  dialog.setDefaultSuffix("txt");
  // A cancelled file dialog changes nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  try {
    model_.LoadFile(dialog.selectedFiles().first().toStdString());
  } catch (const Exception& e) {
    // A file the model cannot load is reported in a message and the view is left as it was.
    MessageHook(this, e.what(), windowTitle().toStdString(), kMbOk | kMbIconError);
    return;
  }
  // A loaded file can change tabs and rows, so the whole model is shown again.
  ShowModel();
}

void TDictFormView::RestorePlacement() {
  try {
    const TSettingsStore store = TSettingsStore::User();
    std::string state, sort;
    RestoreWindowRect(this, store, kDictFormKey, QSize(100, 100));
    // Only the stored maximized value is restored; a minimized window reopens normal.
    if (store.ReadValue(kDictFormKey, "State", state) && std::atoi(state.c_str()) == kMaximized)
      setWindowState(windowState() | Qt::WindowMaximized);
    if (store.ReadValue(kDictFormKey, "Sort", sort) && sort == "1") {
      MiSort->setChecked(true);  // the model follows through toggled
    }
  } catch (const Exception&) {
    // No configuration folder: the window opens as designed.
  }
}

void TDictFormView::SavePlacement() {
  try {
    TSettingsStore store = TSettingsStore::User();
    const bool maximized = windowState() & Qt::WindowMaximized;
    // A maximized window does not write its rectangle, so the last normal one stays stored.
    if (!maximized) SaveWindowRect(this, store, kDictFormKey);
    int state = 0;
    if (maximized)
      state = kMaximized;
    else if (windowState() & Qt::WindowMinimized)
      state = 1;
    store.WriteValue(kDictFormKey, "State", std::to_string(state));
    store.WriteValue(kDictFormKey, "Sort", MiSort->isChecked() ? "1" : "0");
  } catch (const Exception&) {
    // A placement that cannot be kept is no reason to lose the choice.
  }
}

// OK, Cancel, a double click and closing the window all pass through done, so placement is saved
// on each of them.
void TDictFormView::done(int result) {
  SavePlacement();
  QDialog::done(result);
}

void InstallDictFormView() {
  // Each pick builds a new dialog over the active window; the runner returns whether it was
  // accepted.
  SetDictFormRunner([](TDictForm& form) {
    TDictFormView view(form, QApplication::activeWindow());
    return view.exec() == QDialog::Accepted;
  });
}

}  // namespace tarq
