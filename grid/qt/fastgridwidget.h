// The window of a grid on Qt Widgets: it shows a TFastGrid, gives it a
// QPainter canvas and a viewport (client size, repaints, scroll bars, timers,
// focus) and turns Qt's input into the grid's key, mouse, wheel and scroll
// calls. It decides nothing itself; everything a test would want to reach
// is in the grid.
#pragma once

#include <QAbstractScrollArea>
#include <map>
#include <memory>

#include "grid/gridinput.h"
#include "grid/gridviewport.h"

class QScrollBar;

namespace tarq {

class TFastGrid;

class TFastGridWidget : public QAbstractScrollArea, private IFastViewport {
  Q_OBJECT

 public:
  // Shows grid, which must outlive the widget; the widget attaches itself
  // as the grid's viewport and detaches when it goes.
  explicit TFastGridWidget(TFastGrid& grid, QWidget* parent = nullptr);
  ~TFastGridWidget() override;

  TFastGrid& Grid() const { return grid_; }

  // Qt's keyboard modifiers and mouse buttons as the grid's shift state.
  static TShiftState ShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
  // The virtual-key code of a Qt key; 0 for keys the grid has no code for.
  static uint16_t VirtualKey(int qtKey);
  // Whether the focus that left widget (for another window when
  // otherWindow), looked at once it has settled, ends the entry typed
  // there: it has not come back, and no modal window is up over widget's
  // own when it went to another window. Such a modal window was opened
  // from the entry (a dictionary's dialog, whose pick comes back into it).
  static bool FocusLeftEntry(const QWidget& widget, bool otherWindow);
  // The grid widget holds the window's focus for the user's return, once
  // an entry on it ended while he turned to another window.
  static void KeepFocusForReturn(QWidget& inside);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Turning to another window ends what was typed where no cell takes it,
  // as it ends an editor's edit.
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  // The grid takes Tab and Shift+Tab itself.
  bool focusNextPrevChild(bool next) override;
  // Scrolling is the grid's: the scroll area moves nothing.
  void scrollContentsBy(int dx, int dy) override;

 private:
  // IFastViewport.
  int ClientWidth() const override;
  int ClientHeight() const override;
  bool IsShowing() const override;
  void InvalidateRect(const TPixelRect& rect, bool erase) override;
  void InvalidateAll() override;
  void SetScrollBars(TScrollStyle style) override;
  void SetBorderStyle(TBorderStyle style) override;
  void SetScrollRange(TScrollBarKind bar, int min, int max) override;
  void SetScrollPosition(TScrollBarKind bar, int position) override;
  int GetScrollTrackPosition(TScrollBarKind bar) const override;
  void StartTimer(int id, int milliseconds) override;
  void StopTimer(int id) override;
  TPoint CursorPos() const override;
  void SetFocus() override;
  void PostKey(uint16_t key, TShiftState shift) override;
  std::unique_ptr<IFastEditControl> CreateEditControl(TEditControlKind kind) override;

  QScrollBar* Bar(TScrollBarKind bar) const;
  // A scroll bar's action as the grid's scroll request.
  void BarAction(TScrollBarKind bar, int action);
  // The pointer the grid asks for over the client point.
  void UpdateCursorShape(const QPoint& point);

  TFastGrid& grid_;
  // The grid's timer ids and Qt's.
  std::map<int, int> timers_;
};

}  // namespace tarq
