/*
 * Builds the row choice dialog from a TfrmSelectRows: a search line with next and previous buttons
 * above a check list, plus matching menu actions with shortcuts. A custom delegate draws each item
 * as a check box and word-wrapped text, bold on grey when ticked, and sizes it through ItemHeight
 * at the list's width. Ticks, the current row and the search text go to the model as they change.
 * ShowFindState then shows the model's selection and which search directions are enabled, with
 * showing_ held so its own list changes are not sent back.
 */
#include "editor/dialogs/qt/selectrowsview.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/qt/dialogparts.h"
#include "platform/qt/standardbuttons.h"

namespace tarq {
namespace {

// Gap in pixels between the check column and the text.
constexpr int kTextIndent = 10;
// Width in pixels of the column left of the text that holds the check box and takes toggling
// clicks.
constexpr int kCheckWidth = 20;

QFont ItemFont(QFont font, bool checked) {
  font.setBold(checked);
  return font;
}

}  // namespace

class TfrmSelectRowsView::TItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* list = static_cast<const QListWidget*>(parent());
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return QSize(list->viewport()->width(),
                 ItemHeight(option.font, index.data().toString(), checked, list->viewport()->width()));
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    QColor background = Qt::white;
    // Selection wins over the tick, so a ticked selected item is drawn in the highlight colour.
    if (selected)
      background = option.palette.color(QPalette::Active, QPalette::Highlight);
    else if (checked)
      background = QColor(224, 224, 224);
    painter->fillRect(option.rect, background);

    QStyleOptionViewItem check = option;
    // The box sits 2 pixels from the left and 5 from the top, 16 pixels wide and no taller than
    // the row less 10. For example, a 22-pixel row gives a 12-pixel box.
    check.rect = QRect(option.rect.left() + 2, option.rect.top() + 5, kCheckWidth - 4,
                       std::min(kCheckWidth - 4, option.rect.height() - 10));
    // Focus is removed so no focus frame is drawn around the box. The on or off state comes from
    // the item's tick.
    check.state = (option.state & ~QStyle::State_HasFocus) | (checked ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter);

    painter->setFont(ItemFont(option.font, checked));
    painter->setPen(selected ? option.palette.color(QPalette::Active, QPalette::HighlightedText)
                             : QColor(Qt::black));
    // The text starts 30 pixels in, after the check column and indent, with 5 pixels above and
    // below and 6 on the right.
    const QRect text = option.rect.adjusted(kCheckWidth + kTextIndent, 5, -6, -5);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, index.data().toString());
    painter->restore();
  }

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    // The whole check column toggles, as the box drawn there suggests.
    if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Only releases within the first 20 pixels of the item toggle here; all others get the
      // default handling. Returning setData's result reports whether the tick was stored.
      if (mouse->position().x() < option.rect.left() + kCheckWidth) {
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
      }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  }
};

int TfrmSelectRowsView::ItemHeight(const QFont& font, const QString& caption, bool checked, int listWidth) {
  const QFontMetrics metrics(ItemFont(font, checked));
  // Wraps at the list width less 20, at least 1 so the rectangle is never empty, with a height
  // large enough that no text is cut off.
  const QRect bounds(0, 0, std::max(1, listWidth - 20), 100000);
  // The prefix widens the first line as the check column would. For example, text wrapping to
  // three 15-pixel lines gives 45 + 10 = 55.
  return metrics.boundingRect(bounds, Qt::TextWordWrap, "[XX]" + caption).height() + 10;
}

TfrmSelectRowsView::TfrmSelectRowsView(TfrmSelectRows& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(kSelectRowsCaption);
  resize(870, 450);
  EditFind = new QLineEdit(this);
  EditFind->setToolTip("Текст для поиска");
  BtnNext = new QToolButton(this);
  BtnNext->setText("V");
  BtnNext->setToolTip("Найти ниже");
  BtnPrev = new QToolButton(this);
  BtnPrev->setText("^");
  BtnPrev->setToolTip("Найти выше");
  List = new QListWidget(this);
  List->setItemDelegate(new TItemDelegate(List));
  List->setUniformItemSizes(false);
  List->setWordWrap(true);
  List->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  List->setContextMenuPolicy(Qt::ActionsContextMenu);
  MiFind = new QAction("Найти", this);
  MiFind->setShortcut(QKeySequence("Ctrl+F"));
  MiNext = new QAction("Найти ниже", this);
  MiNext->setShortcut(QKeySequence("F3"));
  MiPrev = new QAction("Найти выше", this);
  MiPrev->setShortcut(QKeySequence("Shift+F3"));
  for (QAction* action : {MiFind, MiNext, MiPrev}) {
    // Window context lets the shortcuts work whichever widget of the dialog has focus.
    action->setShortcutContext(Qt::WindowShortcut);
    List->addAction(action);
  }
  BtnOk = NewStandardButton(QDialogButtonBox::Ok, this);
  BtnCancel = NewStandardButton(QDialogButtonBox::Cancel, this);

  showing_ = true;
  for (const TSelectRowsItem& item : model.Items()) {
    auto* row = new QListWidgetItem(Qs(item.Caption), List);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    row->setCheckState(item.Checked ? Qt::Checked : Qt::Unchecked);
  }
  showing_ = false;
  ShowFindState();

  connect(List, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (showing_) return;
    model_.SetChecked(List->row(item), item->checkState() == Qt::Checked);
    // Bold text may need another height.
    List->doItemsLayout();
  });
  connect(List, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!showing_) model_.Select(row);
  });
  connect(EditFind, &QLineEdit::textChanged, this, [this](const QString& text) {
    model_.SetFindText(Ss(text));
    ShowFindState();
  });
  auto findNext = [this] {
    if (!model_.FindNextEnabled()) return;
    model_.FindNext();
    ShowFindState();
  };
  auto findPrev = [this] {
    if (!model_.FindPrevEnabled()) return;
    model_.FindPrev();
    ShowFindState();
  };
  connect(BtnNext, &QToolButton::clicked, this, findNext);
  connect(MiNext, &QAction::triggered, this, findNext);
  connect(BtnPrev, &QToolButton::clicked, this, findPrev);
  connect(MiPrev, &QAction::triggered, this, findPrev);
  connect(MiFind, &QAction::triggered, this, [this] {
    EditFind->setFocus();
    EditFind->selectAll();
  });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* find = new QHBoxLayout;
  find->addWidget(EditFind, 1);
  find->addWidget(BtnNext);
  find->addWidget(BtnPrev);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(find);
  layout->addWidget(List, 1);
  layout->addLayout(ButtonRow({BtnOk, BtnCancel}));
}

void TfrmSelectRowsView::ShowFindState() {
  // setCurrentRow emits currentRowChanged, and the flag keeps that from calling model_.Select
  // back.
  showing_ = true;
  // A negative index means no match, so the list is left with no current or selected row.
  if (model_.Selected() < 0) {
    List->clearSelection();
    List->setCurrentRow(-1);
  } else {
    List->setCurrentRow(model_.Selected());
    List->scrollToItem(List->currentItem());
  }
  showing_ = false;
  BtnNext->setEnabled(model_.FindNextEnabled());
  MiNext->setEnabled(model_.FindNextEnabled());
  BtnPrev->setEnabled(model_.FindPrevEnabled());
  MiPrev->setEnabled(model_.FindPrevEnabled());
}

void TfrmSelectRowsView::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Wrapped heights follow the width.
  List->doItemsLayout();
}

}  // namespace tarq
