// The window of a grid on Qt Widgets.
#include "grid/qt/fastgridwidget.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <exception>

#include "grid/fastgrid.h"
#include "grid/qt/fastgrideditcontrol.h"
#include "grid/qt/fastgridpickers.h"
#include "platform/qt/qtcanvas.h"

namespace tarq {

namespace {

// Qt must not see an exception leave an event handler: a failing grid
// operation is reported and the event ends.
template <class F>
void Guarded(const char* what, F&& call) {
  // Only std::exception and types derived from it are caught. Nothing the call did before throwing
  // is undone here.
  try {
    call();
  } catch (const std::exception& error) {
    qWarning("Grid %s failed: %s", what, error.what());
  }
}

// Returns false for any other button, such as side buttons, and its callers then drop the event
// without calling the grid.
bool ToMouseButton(Qt::MouseButton qt, TMouseButton& button) {
  switch (qt) {
    case Qt::LeftButton: button = mbLeft; return true;
    case Qt::RightButton: button = mbRight; return true;
    case Qt::MiddleButton: button = mbMiddle; return true;
    default: return false;
  }
}

// Qt positions are fractional and are rounded to the nearest pixel, for example 10.5 gives 11.
int X(const QMouseEvent* event) { return qRound(event->position().x()); }
int Y(const QMouseEvent* event) { return qRound(event->position().y()); }

}  // namespace

// Both scroll bars start hidden until the grid calls SetScrollBars. Each bar's actions go through
// BarAction. Releasing a dragged thumb sends SB_THUMBPOSITION with its final position. The widget
// is attached as the grid's viewport only after this setup is done.
TFastGridWidget::TFastGridWidget(TFastGrid& grid, QWidget* parent) : QAbstractScrollArea(parent), grid_(grid) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  // Moves without a button pressed reach the grid too (border hovering).
  viewport()->setMouseTracking(true);
  // The grid paints every pixel of what it is asked to repaint.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (TScrollBarKind bar : {sbHorizontal, sbVertical}) {
    QScrollBar* scrollBar = Bar(bar);
    connect(scrollBar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) { BarAction(bar, action); });
    connect(scrollBar, &QAbstractSlider::sliderReleased, this,
            [this, bar] { Guarded("scroll", [&] { grid_.ScrollMessage(bar, SB_THUMBPOSITION, Bar(bar)->sliderPosition()); }); });
  }
  grid_.SetViewport(this);
}

// Every Qt timer is killed before the grid is detached, so no tick can reach it afterwards.
TFastGridWidget::~TFastGridWidget() {
  for (const auto& timer : timers_) killTimer(timer.second);
  grid_.SetViewport(nullptr);
}

// The buttons are the ones held during the event. For example, a drag with Ctrl and the left
// button gives ssCtrl | ssLeft.
TShiftState TFastGridWidget::ShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (buttons & Qt::LeftButton) shift |= ssLeft;
  if (buttons & Qt::RightButton) shift |= ssRight;
  if (buttons & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

uint16_t TFastGridWidget::VirtualKey(int qtKey) {
  // Letters and digits map to their upper-case ASCII codes, for example Key_C gives 'C'. F1 to F12
  // run on from VK_F1.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint16_t>('A' + (qtKey - Qt::Key_A));
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>('0' + (qtKey - Qt::Key_0));
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return static_cast<uint16_t>(VK_F1 + (qtKey - Qt::Key_F1));
  switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}

// ---- Qt events ------------------------------------------------------------------

void TFastGridWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), TQtCanvas::ToQColor(grid_.Color));
  // The canvas wraps this painter, so it is only valid during this paint.
  TQtCanvas canvas(painter);
  Guarded("painting", [&] { grid_.Paint(canvas); });
}

void TFastGridWidget::resizeEvent(QResizeEvent* /*event*/) {
  // The grid gets the widget's geometry in its parent's coordinates. The client size is reached
  // separately through ClientWidth and ClientHeight.
  Guarded("resize", [&] { grid_.SetBounds(x(), y(), width(), height()); });
}

void TFastGridWidget::mousePressEvent(QMouseEvent* event) {
  TMouseButton button;
  if (!ToMouseButton(event->button(), button)) return;
  const TShiftState shift = ShiftState(event->modifiers(), event->buttons());
  Guarded("mouse", [&] { grid_.MouseDown(button, shift, X(event), Y(event)); });
}

void TFastGridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  TMouseButton button;
  if (!ToMouseButton(event->button(), button)) return;
  // The second press of a double click arrives as the double click, then
  // as a press marked double, as the grid's platform delivers it.
  const TShiftState shift = ShiftState(event->modifiers(), event->buttons()) | ssDouble;
  // For the left button, DblClick runs before the press marked ssDouble. Other buttons get only
  // the marked press.
  Guarded("double click", [&] {
    if (button == mbLeft) grid_.DblClick();
    grid_.MouseDown(button, shift, X(event), Y(event));
  });
}

void TFastGridWidget::mouseMoveEvent(QMouseEvent* event) {
  const TShiftState shift = ShiftState(event->modifiers(), event->buttons());
  Guarded("mouse", [&] { grid_.MouseMove(shift, X(event), Y(event)); });
  // The cursor is updated after every move, with or without buttons held.
  UpdateCursorShape(event->position().toPoint());
}

void TFastGridWidget::mouseReleaseEvent(QMouseEvent* event) {
  TMouseButton button;
  if (!ToMouseButton(event->button(), button)) return;
  const TShiftState shift = ShiftState(event->modifiers(), event->buttons());
  Guarded("mouse", [&] { grid_.MouseUp(button, shift, X(event), Y(event)); });
}

void TFastGridWidget::wheelEvent(QWheelEvent* event) {
  const TShiftState shift = ShiftState(event->modifiers(), event->buttons());
  const QPoint at = event->position().toPoint();
  bool handled = false;
  // Only the vertical angle delta is passed on. The event is accepted only when the grid handled
  // it, so an unused wheel goes on to the parent.
  Guarded("wheel", [&] { handled = grid_.MouseWheel(shift, event->angleDelta().y(), at.x(), at.y()); });
  event->setAccepted(handled);
}

void TFastGridWidget::keyPressEvent(QKeyEvent* event) {
  uint16_t key = VirtualKey(event->key());
  TShiftState shift = ShiftState(event->modifiers(), Qt::NoButton);
  // Backtab always counts as Tab with Shift, whatever modifiers Qt reported.
  if (event->key() == Qt::Key_Backtab) shift |= ssShift;
  // Typed characters follow their key, control characters included;
  // Shift+Tab types a tab, whatever text Qt gives it.
  const QList<uint> typed = event->key() == Qt::Key_Backtab ? QList<uint>{'\t'} : event->text().toUcs4();
  Guarded("key", [&] {
    // KeyDown comes before the characters of the same event. Keys without a code send only their
    // characters. For example, "a" gives KeyDown('A') and then KeyPress('a').
    if (key != 0) grid_.KeyDown(key, shift);
    for (uint ch : typed) grid_.KeyPress(static_cast<char32_t>(ch));
  });
  // Every key event is accepted, so parents never receive keys pressed in the grid.
  event->accept();
}

void TFastGridWidget::timerEvent(QTimerEvent* event) {
  // Qt's timer id is looked up among the grid's timers. Ids that are not found go to the base
  // class.
  for (const auto& timer : timers_)
    if (timer.second == event->timerId()) {
      Guarded("timer", [&] { grid_.TimerTick(timer.first); });
      return;
    }
  QAbstractScrollArea::timerEvent(event);
}

bool TFastGridWidget::focusNextPrevChild(bool /*next*/) { return false; }

void TFastGridWidget::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // Only the loss of window activation counts. The check is queued so it runs after the focus has
  // settled, for example once a dialog opened from the entry is up.
  if (event->reason() != Qt::ActiveWindowFocusReason) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (FocusLeftEntry(*this, true)) Guarded("input", [&] { grid_.FlushUntakenInput(); });
      },
      Qt::QueuedConnection);
}

bool TFastGridWidget::FocusLeftEntry(const QWidget& widget, bool otherWindow) {
  // Focus that came back ends nothing. A move inside the same window ends the entry. A move to
  // another window ends it only when no modal window is up, or when the modal window is the
  // widget's own window.
  if (widget.hasFocus()) return false;
  if (!otherWindow) return true;
  QWidget* modal = QApplication::activeModalWidget();
  return modal == nullptr || modal == widget.window();
}

void TFastGridWidget::KeepFocusForReturn(QWidget& inside) {
  if (inside.isActiveWindow()) return;
  // The nearest enclosing grid widget gets the focus. With no such ancestor, nothing happens.
  for (QWidget* up = inside.parentWidget(); up != nullptr; up = up->parentWidget())
    if (auto* grid = qobject_cast<TFastGridWidget*>(up)) {
      // The window is not active: this only marks where its focus goes.
      grid->setFocus(Qt::OtherFocusReason);
      return;
    }
}

void TFastGridWidget::scrollContentsBy(int /*dx*/, int /*dy*/) {}

void TFastGridWidget::BarAction(TScrollBarKind bar, int action) {
  TScrollCode code;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    // Other actions, such as SliderNoAction, are ignored.
    default: return;
  }
  // Qt moved the thumb already; the grid's SyncScrollBars puts it where the
  // grid scrolled to, and Qt keeps that.
  Guarded("scroll", [&] { grid_.ScrollMessage(bar, code, Bar(bar)->sliderPosition()); });
}

void TFastGridWidget::UpdateCursorShape(const QPoint& point) {
  TCursorShape shape = crDefault;
  // If the grid fails, crDefault is kept and the cursor is unset. Only the two split shapes are
  // mapped.
  Guarded("cursor", [&] { shape = grid_.GetCursorShape(point.x(), point.y()); });
  switch (shape) {
    case crHSplit: viewport()->setCursor(Qt::SplitHCursor); break;
    case crVSplit: viewport()->setCursor(Qt::SplitVCursor); break;
    default: viewport()->unsetCursor(); break;
  }
}

QScrollBar* TFastGridWidget::Bar(TScrollBarKind bar) const {
  return bar == sbHorizontal ? horizontalScrollBar() : verticalScrollBar();
}

// ---- IFastViewport ------------------------------------------------------------------

int TFastGridWidget::ClientWidth() const { return viewport()->width(); }

int TFastGridWidget::ClientHeight() const { return viewport()->height(); }

bool TFastGridWidget::IsShowing() const { return isVisible(); }

// erase is not used.
void TFastGridWidget::InvalidateRect(const TPixelRect& rect, bool /*erase*/) {
  // Every repaint fills its area first.
  viewport()->update(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()));
}

void TFastGridWidget::InvalidateAll() { viewport()->update(); }

void TFastGridWidget::SetScrollBars(TScrollStyle style) {
  // Any style other than the three named turns both bars off.
  const bool horizontal = style == ssHorizontal || style == ssBoth;
  const bool vertical = style == ssVertical || style == ssBoth;
  setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TFastGridWidget::SetBorderStyle(TBorderStyle style) {
  setFrameShape(style == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
}

void TFastGridWidget::SetScrollRange(TScrollBarKind bar, int min, int max) {
  QScrollBar* scrollBar = Bar(bar);
  // Signals are blocked so the grid's own updates do not come back to it as bar actions. A max
  // below min is raised to min, for example 0..-5 becomes 0..0.
  const QSignalBlocker quiet(scrollBar);
  scrollBar->setRange(min, std::max(min, max));
}

void TFastGridWidget::SetScrollPosition(TScrollBarKind bar, int position) {
  QScrollBar* scrollBar = Bar(bar);
  const QSignalBlocker quiet(scrollBar);
  // Inside a bar's action this becomes the action's result.
  scrollBar->setSliderPosition(position);
}

int TFastGridWidget::GetScrollTrackPosition(TScrollBarKind bar) const { return Bar(bar)->sliderPosition(); }

void TFastGridWidget::StartTimer(int id, int milliseconds) {
  // Restarting an id kills its earlier Qt timer first, so each grid id has at most one running
  // timer.
  StopTimer(id);
  timers_[id] = startTimer(milliseconds);
}

void TFastGridWidget::StopTimer(int id) {
  const auto found = timers_.find(id);
  // Stopping an id that is not running does nothing.
  if (found == timers_.end()) return;
  killTimer(found->second);
  timers_.erase(found);
}

TPoint TFastGridWidget::CursorPos() const {
  // The global cursor position is mapped to viewport coordinates, the same ones the mouse events
  // use.
  const QPoint point = viewport()->mapFromGlobal(QCursor::pos());
  return TPoint{point.x(), point.y()};
}

void TFastGridWidget::SetFocus() { setFocus(Qt::OtherFocusReason); }

void TFastGridWidget::PostKey(uint16_t key, TShiftState shift) {
  // Queued, so the key reaches the grid after the current event returns rather than inside the
  // caller.
  QMetaObject::invokeMethod(
      this,
      [this, key, shift] {
        uint16_t posted = key;
        Guarded("key", [&] { grid_.KeyDown(posted, shift); });
      },
      Qt::QueuedConnection);
}

// Every control is parented to the viewport. List and date kinds get their own controls, and any
// other kind gets a plain edit control of that kind.
std::unique_ptr<IFastEditControl> TFastGridWidget::CreateEditControl(TEditControlKind kind) {
  switch (kind) {
    case ekList: return std::make_unique<TFastListControl>(viewport());
    case ekDate: return std::make_unique<TFastDateControl>(viewport());
    default: return std::make_unique<TFastEditControl>(viewport(), kind);
  }
}

}  // namespace tarq
