/*
 * Implements the word-wrapping drop-down, the captioned panel around it and the position strip.
 * The drop-down measures items with the same wrap flags that its delegate and its closed-box
 * painting use, so measured heights match painted ones. Relayout sets the box's height from its
 * tallest item and then asks a TQelPanel parent to lay out again, while TQelPanel::LayOut itself
 * calls Relayout; each side keeps a busy flag so these mutual calls end instead of recursing.
 * TPosPanel builds cells with AddCell, fills them with SetCell, and LayOut, which runs on every
 * resize, places them in an inner widget centred in the strip.
 */
#include "dicts/qt/qelcontrols.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <algorithm>
#include <exception>
#include <string>

#include "runtime/messagehook.h"

namespace tarq {

namespace {

// Measuring and painting share these flags; if they differed, rows would be sized for one wrapping
// and drawn with another.
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
const QColor kOddRows(0xF0, 0xF0, 0xF0);

// Paints the items of the drop-down: word-wrapped, odd rows shaded, silver
// lines between them.
class TQelItemDelegate : public QStyledItemDelegate {
 public:
  // The box is kept so that rows are measured with the box's own font and width.
  explicit TQelItemDelegate(TQelComboBox* box) : QStyledItemDelegate(box), box_(box) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Before the view is laid out the option's rect can have no width, so the box's width is used
    // instead.
    int width = option.rect.width() > 0 ? option.rect.width() : box_->width();
    return QSize(width, box_->MeasureItem(index.row(), width));
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    // Rows 1, 3, 5 … are shaded and even rows take the base colour; a selected row always takes
    // the highlight colour.
    QColor back = selected ? pal.color(QPalette::Highlight)
                           : (index.row() % 2 ? kOddRows : pal.color(QPalette::Base));
    painter->fillRect(r, back);
    painter->setPen(Qt::lightGray);
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    // The text sits 4 px in from each side and 2 px below the top line.
    painter->drawText(r.adjusted(4, 2, -4, 0), kTextFlags, index.data().toString());
  }

 private:
  TQelComboBox* box_;
};

}  // namespace

TQelComboBox::TQelComboBox(QWidget* owner) : QComboBox(owner) {
  setMaxVisibleItems(dropDownCount_);
  setItemDelegate(new TQelItemDelegate(this));
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(1);
  // With no current item, the closed box starts out empty.
  setCurrentIndex(-1);
  setAutoFillBackground(true);
}

int TQelComboBox::MeasureItem(int i, int width) const {
  // The 20 px taken off the width is clamped to at least 1, so a very narrow box still measures.
  // The 100000 px height is large enough that the bounding rect gives the full wrapped height.
  const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, std::max(width - 20, 1), 100000),
                                                  kTextFlags, itemText(i));
  // For example, text that wraps to 32 px gives an item height of 36.
  return bounds.height() + 4;
}

void TQelComboBox::Relayout(int width) {
  if (relayingOut_) return;
  relayingOut_ = true;
  int largest = 16;
  if (count() > 0) {
    largest = 0;
    for (int i = 0; i < count(); ++i) largest = std::max(largest, MeasureItem(i, width));
  }
  itemHeight_ = largest;
  // For example, a tallest item of 36 gives a control height of 42.
  setFixedHeight(itemHeight_ + 6);
  relayingOut_ = false;
  // Only a TQelPanel parent is laid out again; any other parent is left alone.
  auto* panel = dynamic_cast<TQelPanel*>(parentWidget());
  if (!panel) return;
  try {
    panel->LayOut();
  } catch (const std::exception&) {
    // The failure is not passed on; the message shows the first item's text, the item height, the
    // control height and the width that was used.
    MessageHook(this,
                itemText(0).toStdString() + "h=" + std::to_string(itemHeight_) + "H=" +
                    std::to_string(height()) + "AWidth=" + std::to_string(width),
                "", kMbOk);
  }
}

bool TQelComboBox::event(QEvent* event) {
  try {
    return QComboBox::event(event);
  } catch (const std::exception&) {
    // Returning true marks the failed event as handled.
    return true;
  }
}

void TQelComboBox::SetRed(bool red) {
  red_ = red;
  QPalette pal = palette();
  // paintEvent fills the text field from Base, so this is the colour the closed box shows.
  pal.setColor(QPalette::Base, red ? QColor(Qt::red) : QColor(Qt::white));
  pal.setColor(QPalette::Button, red ? QColor(Qt::red) : QColor(Qt::white));
  setPalette(pal);
  update();
}

void TQelComboBox::showPopup() {
  // Opening the list removes the red mark.
  SetRed(false);
  QComboBox::showPopup();
  // The list is as high as its first items, not a fixed row count.
  const int n = std::max(1, std::min(count(), dropDownCount_));
  int height = 0;
  for (int i = 0; i < n; ++i) height += view()->sizeHintForRow(i);
  // The popup is resized only when the view sits in a separate window; the 2 px are extra room
  // below the rows.
  if (QWidget* popup = view()->window(); popup != window())
    popup->resize(popup->width(), height + 2);
}

void TQelComboBox::paintEvent(QPaintEvent*) {
  // The closed box shows the whole chosen text, wrapped, on its colour.
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // With the text cleared, the style draws only the frame and the arrow; the wrapped text is
  // painted over it below.
  option.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                             QStyle::SC_ComboBoxEditField, this);
  painter.fillRect(text, palette().color(QPalette::Base));
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(text.adjusted(4, 1, -2, 0), kTextFlags, currentText());
}

TQelPanel::TQelPanel(QWidget* parent, const QString& caption) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setAutoFillBackground(true);
  label_ = new QLabel(caption, this);
  label_->setWordWrap(true);
  label_->move(8, 8);
  list_ = new TQelComboBox(this);
}

void TQelPanel::LayOut() {
  if (layingOut_) return;
  layingOut_ = true;
  // The label and list get a margin of 8 px on each side, with a width of at least 20; for
  // example, a 300 px panel gives 284.
  const int width = std::max(this->width() - 16, 20);
  label_->setFixedWidth(width);
  label_->setFixedHeight(
      label_->fontMetrics().boundingRect(QRect(0, 0, width, 100000), kTextFlags, label_->text()).height());
  list_->setFixedWidth(width);
  list_->Relayout(width);
  // The list starts 8 px below the label's last row.
  list_->move(8, label_->geometry().bottom() + 1 + 8);
  // The 24 px are the 8 px top margin, the 8 px gap and 8 px below the list.
  setFixedHeight(list_->height() + label_->height() + 24);
  layingOut_ = false;
}

void TQelPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  LayOut();
}

TPosPanel::TPosPanel(QWidget* parent) : QFrame(parent), inner_(new QWidget(this)) {
  QFont f = font();
  f.setPointSize(14);
  setFont(f);
  inner_->move(0, 4);
}

void TPosPanel::AddCell(int firstPosition, int length) {
  TOnePos cell;
  cell.FirstPosition = firstPosition;
  // The cell shows length spaces until SetCell gives it a value.
  cell.Value = new QLabel(QString(length, ' '), inner_);
  cell.Value->setAlignment(Qt::AlignCenter);
  cell.Value->setAutoFillBackground(true);
  cell.Value->setFrameShape(QFrame::Box);
  cell.Value->setBackgroundRole(QPalette::Window);
  QFont courier("Courier", 13);
  courier.setStyleHint(QFont::Monospace);
  cell.Value->setFont(courier);
  // The width is the larger of 6 px per character plus 8 and the width of length 'W's plus 8, so a
  // cell is wide enough for any character in this font.
  const int width = std::max(length * 6 + 8,
                             QFontMetrics(courier).horizontalAdvance(QString(length, 'W')) + 8);
  cell.Value->setFixedSize(width, 13 + 8);
  QPalette pal = cell.Value->palette();
  pal.setColor(QPalette::Window, Qt::white);
  cell.Value->setPalette(pal);
  cell.Number = new QLabel(inner_);
  cell.Number->setAlignment(Qt::AlignCenter);
  QFont small = font();
  small.setPointSize(6);
  cell.Number->setFont(small);
  cell.Number->setFixedSize(width, 6 + 4);
  cells_.push_back(cell);
}

void TPosPanel::SetCell(int firstPosition, const QString& value, bool valid) {
  // Every cell with that first position is updated; when none has it, nothing changes.
  for (auto& cell : cells_)
    if (cell.FirstPosition == firstPosition) {
      cell.Value->setText(value);
      QPalette pal = cell.Value->palette();
      pal.setColor(QPalette::Window, valid ? QColor(Qt::white) : QColor(Qt::red));
      cell.Value->setPalette(pal);
    }
}

int TPosPanel::NeededHeight() const {
  if (cells_.empty()) return 8;
  // That is the 4 px offset, the 21 px value, the 4 px gap, the 10 px number and 8 px margins: 55
  // in all.
  return 4 + (21 + 4 + 10 + 8) + 8;
}

void TPosPanel::LayOut() {
  int left = 0;
  int ordinal = 0;
  for (auto& cell : cells_) {
    cell.Value->move(left, 0);
    cell.Number->move(left, cell.Value->height() + 4);
    // Ordinals are renumbered on every layout, so they follow the order in which cells were added.
    cell.Number->setText(QString::number(++ordinal));
    left += cell.Value->width() + 4;
  }
  // The last 4 px gap is dropped; for example, cells 26 and 32 wide give left 66 and width 62.
  const int width = cells_.empty() ? 0 : left - 4;
  inner_->setFixedSize(width, NeededHeight() - 12);
  // When the cells are wider than the strip, x is negative and both sides are clipped equally.
  inner_->move((this->width() - width) / 2, 4);
}

void TPosPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  LayOut();
}

}  // namespace tarq
