/*
 * Converts day-count TDateTime values to and from QDateTime, and implements the list and date
 * editor controls that the grid places over a cell. The list control holds the items and the
 * chosen index itself and builds its popup list only on first use in DropDownList. Each change of
 * the index, whether from the list, from keys or from SetItemIndex, is copied into the read-only
 * line through ShowChosen. An event filter on the line and the arrow button tracks a left press,
 * so that a release over the shown list picks the item there. The date control wraps a
 * QDateTimeEdit with an arrow that opens a calendar popup, also made on first use. Both controls
 * report to IFastEditEvents through Report.
 */
#include "grid/qt/fastgridpickers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <cmath>

#include "grid/qt/editwidget.h"

namespace tarq {

namespace {

// Hands the events of the objects it watches to a function.
class TEventFilter : public QObject {
 public:
  // The function is called for every event of every object this filter is installed on. Returning
  // true stops the event before that object sees it.
  explicit TEventFilter(std::function<bool(QObject*, QEvent*)> filter) : filter_(std::move(filter)) {}
  bool eventFilter(QObject* watched, QEvent* event) override { return filter_(watched, event); }

 private:
  std::function<bool(QObject*, QEvent*)> filter_;
};

// Only keys that move a list's current row are mapped. Every other key becomes Key_unknown, which
// DropDownKey ignores.
Qt::Key QtKey(uint16_t key) {
  switch (key) {
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    default: return Qt::Key_unknown;
  }
}

}  // namespace

// Days from 30.12.1899, the time of day as fraction.
const QDate kEpoch(1899, 12, 30);

// Whole days come from floor, and the fraction of a day becomes rounded milliseconds. For example,
// 2.75 gives 2 days and 64800000 ms, which is 1900-01-01 18:00. Because floor is used, the
// fraction stays positive for negative values: -0.25 gives -1 day plus 0.75, which is 1899-12-29
// 18:00.
QDateTime ToQDateTime(TDateTime value) {
  const double days = std::floor(value);
  const qint64 ms = std::llround((value - days) * 86400000.0);
  return QDateTime(kEpoch.addDays(static_cast<qint64>(days)), QTime(0, 0).addMSecs(static_cast<int>(ms)));
}

// The inverse of ToQDateTime: days since the epoch plus milliseconds since midnight over a day's
// length. For example, 1900-01-01 18:00 gives 2 + 64800000 / 86400000 = 2.75. Time zone and offset
// are ignored.
TDateTime FromQDateTime(const QDateTime& value) {
  return static_cast<double>(kEpoch.daysTo(value.date())) + value.time().msecsSinceStartOfDay() / 86400000.0;
}

// A frameless tool window that is shown without activation and takes no focus, so the editor's
// line keeps the keyboard while the list is open. Uniform item sizes let sizeHintForRow(0) stand
// for every row in ShowDropDown.
TPopupListbox::TPopupListbox() : QListWidget(nullptr) {
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::Box);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUniformItemSizes(true);
}

// The base handler runs first so the list's own selection handling is done. Only the left button
// goes on. The item under the release point becomes current. A release dragged outside the list
// still reports, with inside set to false.
void TPopupListbox::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  if (QListWidgetItem* item = itemAt(at)) setCurrentItem(item);
  if (OnMouseUp) OnMouseUp(rect().contains(at));
}

// List.

TFastListControl::TFastListControl(QWidget* parent) : TFastEditControl(parent, ekList) {
  // A single filter serves both the line and the arrow, so a press on either starts tracking. The
  // control owns the filter through filter_, so the filter lives as long as the control.
  filter_ = std::make_unique<TEventFilter>([this](QObject* watched, QEvent* event) { return Filter(watched, event); });
  line_->installEventFilter(filter_.get());
  button_->installEventFilter(filter_.get());
}

TFastListControl::~TFastListControl() = default;

// The popup is a top-level window without a parent, owned by list_. It is filled from items_ and
// index_ only here; later changes reach it through SetItems and SetItemIndex.
TPopupListbox* TFastListControl::DropDownList() {
  if (list_) return list_.get();
  list_ = std::make_unique<TPopupListbox>();
  // A click released in the list commits its current row, updates the line, and passes the inside
  // flag on to the events.
  list_->OnMouseUp = [this](bool inside) {
    index_ = list_->currentRow();
    ShowChosen();
    Report([inside](IFastEditEvents& e) { e.DropDownMouseUp(inside); });
  };
  // Keyboard and click changes of the row keep index_ and the line equal to the list's current
  // row.
  QObject::connect(list_.get(), &QListWidget::currentRowChanged, [this](int row) {
    index_ = row;
    ShowChosen();
  });
  for (const std::string& item : items_) list_->addItem(QString::fromStdString(item));
  list_->setCurrentRow(index_);
  return list_.get();
}

// A left press or double click on the line or the arrow is swallowed, so the line never sees it.
// Tracking starts and the press is reported; the events decide whether the list opens. Other
// buttons pass through untouched.
bool TFastListControl::Filter(QObject* /*watched*/, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    tracking_ = true;
    Report([](IFastEditEvents& e) { e.PickerMouseDown(); });
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease && tracking_) {
    tracking_ = false;
    // Released over the shown list: the item there is chosen.
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (list_ && list_->isVisible()) {
      // The release's global position is mapped into the list's viewport to find whether the drag
      // ended over the shown list.
      const QPoint at = list_->viewport()->mapFromGlobal(mouse->globalPosition().toPoint());
      if (list_->viewport()->rect().contains(at)) {
        if (QListWidgetItem* item = list_->itemAt(at)) list_->setCurrentItem(item);
        // Over an empty area below the items, no item is found and the earlier current row is
        // kept. The line follows through the currentRowChanged connection whenever setCurrentItem
        // changed the row.
        index_ = list_->currentRow();
        Report([](IFastEditEvents& e) { e.DropDownMouseUp(true); });
      }
    }
    // The release is consumed wherever it happens. Away from the list it only ends tracking, with
    // no report.
    return true;
  }
  return false;
}

void TFastListControl::SetItems(const std::vector<std::string>& items) {
  items_ = items;
  // New items clear the choice, so the line shows nothing until an index is set.
  index_ = -1;
  if (list_) {
    list_->clear();
    for (const std::string& item : items_) list_->addItem(QString::fromStdString(item));
  }
  ShowChosen();
}

int TFastListControl::GetItemIndex() const { return index_; }

void TFastListControl::SetItemIndex(int index) {
  // An out-of-range index, for example 5 with three items, or -2, becomes -1, which means no
  // choice. setCurrentRow(-1) then clears the list's current row.
  index_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
  if (list_) list_->setCurrentRow(index_);
  ShowChosen();
}

void TFastListControl::ShowChosen() {
  // Relies on index_ being -1 or in range of items_, which SetItems and SetItemIndex keep true.
  if (line_ && widget_)
    line_->setText(index_ >= 0 ? QString::fromStdString(items_[static_cast<size_t>(index_)]) : QString());
}

void TFastListControl::ShowDropDown() {
  if (!widget_) return;
  TPopupListbox* list = DropDownList();
  list->setFont(widget_->font());
  list->setPalette(widget_->palette());
  // As wide as the editor or its widest item, as tall as its items.
  const int frame = 2 * list->frameWidth();
  // An item's text is inset by the style's focus margin on each side.
  const int inset = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 2;
  // Example: an editor 100 wide, a widest item advance of 120, an inset of 8 and a frame of 2 give
  // a list 130 wide.
  int width = widget_->width();
  for (const std::string& item : items_)
    width = std::max(width, list->fontMetrics().horizontalAdvance(QString::fromStdString(item)) + inset + frame);
  const int rowHeight = list->count() > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
  // With no items the list is one text line tall. Five rows of 18 plus a frame of 2 give 92.
  int height = std::max(1, list->count()) * rowHeight + frame;
  const QPoint below = widget_->mapToGlobal(QPoint(0, widget_->height()));
  QPoint at = below;
  if (const QScreen* screen = widget_->screen()) {
    const QRect area = screen->availableGeometry();
    // The height is cut to half the screen's available height. If the list would pass the screen
    // bottom, it opens above the editor with that height instead.
    height = std::min(height, area.height() / 2);
    if (below.y() + height > area.bottom()) at = widget_->mapToGlobal(QPoint(0, -height));
  }
  list->setGeometry(at.x(), at.y(), width, height);
  // The row is set again before showing, and the arrow is held down while the list is open.
  list->setCurrentRow(index_);
  list->show();
  list->raise();
  if (button_) button_->setDown(true);
}

void TFastListControl::HideDropDown() {
  if (list_) list_->hide();
  if (button_) button_->setDown(false);
}

void TFastListControl::DropDownKey(uint16_t key, TShiftState /*shift*/) {
  // Works only while the list is visible, and shift is ignored. The key is replayed to the list as
  // a Qt key press, so the list's own navigation (page size, ends) picks the row, which is then
  // read back.
  if (!list_ || !list_->isVisible()) return;
  const Qt::Key qtKey = QtKey(key);
  if (qtKey == Qt::Key_unknown) return;
  QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
  QApplication::sendEvent(list_.get(), &press);
  index_ = list_->currentRow();
  ShowChosen();
}

// Date.

namespace {

using TDateWidget = TEditWidget<QDateTimeEdit>;

}  // namespace

// The base control is built around a TDateWidget, and edit_ is that same widget seen as a
// QDateTimeEdit. Spin buttons and Qt's calendar popup are turned off because the arrow button
// opens this control's own calendar.
TFastDateControl::TFastDateControl(QWidget* parent) : TFastEditControl(new TDateWidget(parent)) {
  kind_ = ekDate;
  edit_ = static_cast<QDateTimeEdit*>(widget_.data());
  edit_->setFrame(false);
  edit_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  edit_->setCalendarPopup(false);
  edit_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  edit_->setCurrentSection(QDateTimeEdit::DaySection);
  edit_->hide();
  // The arrow is a child of the edit, and SetBounds places it at the edit's right edge.
  button_ = new QToolButton(edit_);
  button_->setArrowType(Qt::DownArrow);
  button_->setAutoRaise(true);
  button_->setFocusPolicy(Qt::NoFocus);
  QObject::connect(button_, &QToolButton::clicked, [this] { OpenCalendar(); });
  QObject::connect(edit_, &QDateTimeEdit::dateTimeChanged, [this] { Report([](IFastEditEvents& e) { e.EditChanged(); }); });
}

TFastDateControl::~TFastDateControl() = default;

void TFastDateControl::SetEvents(IFastEditEvents* events) {
  events_ = events;
  // The wrapper widget gets the events too, so what it reports reaches the same receiver.
  if (widget_) static_cast<TDateWidget*>(edit_)->Events = events;
}

std::string TFastDateControl::GetText() const { return widget_ ? edit_->text().toStdString() : std::string(); }

void TFastDateControl::TypeChar(char32_t ch) {
  // EditKeyPress can refuse the character. Nothing is sent without a widget.
  if (!widget_ || (events_ && !events_->EditKeyPress(ch))) return;
  const QString text = QString::fromUcs4(&ch, 1);
  // Digits get their own key code, for example '7' gives Key_0 + 7 = Key_7. Other characters go
  // with key 0 and only their text.
  QKeyEvent press(QEvent::KeyPress, ch >= U'0' && ch <= U'9' ? Qt::Key_0 + static_cast<int>(ch - U'0') : 0,
                  Qt::NoModifier, text);
  QApplication::sendEvent(edit_, &press);
}

void TFastDateControl::SetReadOnly(bool readOnly) {
  if (widget_) edit_->setReadOnly(readOnly);
  if (button_) button_->setEnabled(!readOnly);
}

void TFastDateControl::SetBounds(int left, int top, int width, int height) {
  if (!widget_) return;
  edit_->setGeometry(left, top, width, height);
  edit_->show();
  // In time mode the arrow has no space and is hidden. Otherwise it takes ButtonSide pixels,
  // limited to the width; for example, width 80 and a side of 20 put it at x 60 across the full
  // height.
  const int side = time_ ? 0 : std::min(ButtonSide(), width);
  button_->setGeometry(width - side, 0, side, height);
  button_->setVisible(side > 0);
}

// Without a widget this returns 0, which is the epoch itself.
TDateTime TFastDateControl::GetDateTime() const { return widget_ ? FromQDateTime(edit_->dateTime()) : 0; }

void TFastDateControl::SetDateTime(TDateTime value) {
  if (widget_) edit_->setDateTime(ToQDateTime(value));
}

void TFastDateControl::SetTimeMode(bool time) {
  time_ = time;
  if (!widget_) return;
  edit_->setDisplayFormat(time ? QStringLiteral("H:mm:ss") : QStringLiteral("dd.MM.yyyy"));
  // The arrow shows only in date mode, and only once SetBounds has shown the edit.
  button_->setVisible(!time && edit_->isVisible());
}

void TFastDateControl::OpenCalendar() {
  // No calendar is shown in time mode or while read-only.
  if (!widget_ || time_ || edit_->isReadOnly()) return;
  if (!calendar_) {
    // A parentless popup owned by calendar_. Its connections are made once here: a click or an
    // activation (Enter or double click) sets the date and closes the popup.
    calendar_ = std::make_unique<QCalendarWidget>();
    calendar_->setWindowFlags(Qt::Popup);
    calendar_->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    calendar_->setFirstDayOfWeek(Qt::Monday);
    QObject::connect(calendar_.get(), &QCalendarWidget::clicked, [this](QDate date) {
      if (widget_) edit_->setDate(date);
      calendar_->hide();
    });
    QObject::connect(calendar_.get(), &QCalendarWidget::activated, [this](QDate date) {
      if (widget_) edit_->setDate(date);
      calendar_->hide();
    });
  }
  calendar_->setSelectedDate(edit_->date());
  // The popup is sized before its height is used to decide between below the edit and above it.
  calendar_->adjustSize();
  QPoint at = edit_->mapToGlobal(QPoint(0, edit_->height()));
  if (const QScreen* screen = edit_->screen()) {
    const QRect area = screen->availableGeometry();
    if (at.y() + calendar_->height() > area.bottom()) at = edit_->mapToGlobal(QPoint(0, -calendar_->height()));
  }
  calendar_->move(at);
  calendar_->show();
  // The popup gets the focus so its keyboard navigation works.
  calendar_->setFocus(Qt::PopupFocusReason);
}

}  // namespace tarq
