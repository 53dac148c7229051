#include "platform/qt/windowplacement.h"

#include <QEvent>
#include <QWindowStateChangeEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace tarq {

QRect ToQRect(const TScreenRect& rect) {
  const TScreenRect bounded = BoundedRect(rect);
  return QRect(bounded.Left, bounded.Top, bounded.Width, bounded.Height);
}

TScreenRect ToScreenRect(const QRect& rect) {
  // Read from the corners: a rect's width is figured from them and may be
  // past int for a rect made beyond the bound.
  const qint64 width = qint64(rect.right()) - rect.left() + 1;
  const qint64 height = qint64(rect.bottom()) - rect.top() + 1;
  const auto bounded = [](qint64 value) { return int(std::clamp<qint64>(value, -kPlacementLimit, kPlacementLimit)); };
  return BoundedRect(TScreenRect{rect.left(), rect.top(), bounded(width), bounded(height)});
}

std::vector<TScreenArea> ScreenAreas() {
  std::vector<TScreenArea> areas;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary != nullptr) areas.push_back({ToScreenRect(primary->geometry()), ToScreenRect(primary->availableGeometry())});
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != primary) areas.push_back({ToScreenRect(screen->geometry()), ToScreenRect(screen->availableGeometry())});
  return areas;
}

QRect FitRectInArea(const QRect& rect, const QRect& area) {
  return ToQRect(FitRectInArea(ToScreenRect(rect), ToScreenRect(area)));
}

namespace {

// The screens in the order of ScreenAreas().
std::vector<QScreen*> ScreensInOrder() {
  std::vector<QScreen*> screens;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary != nullptr) screens.push_back(primary);
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != primary) screens.push_back(screen);
  return screens;
}

QScreen* ScreenOfRect(const TScreenRect& rect) {
  const int index = ScreenOfRect(rect, ScreenAreas());
  return index >= 0 ? ScreensInOrder()[index] : nullptr;
}

}  // namespace

QScreen* ScreenOfRect(const QRect& rect) { return ScreenOfRect(ToScreenRect(rect)); }

QMargins FrameMargins(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect inner = window->geometry();
  const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
  // While the window manager puts its frame around the window, the frame
  // may be told from a frame window not yet grown to the window: a frame
  // that does not hold the window is not known yet.
  if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0) return QMargins();
  // Nor a frame window that still holds the window at its corner, before
  // the window manager moves the window into its place in it: the title bar
  // would be counted below the window, not above it.
  if (margins.left() == 0 && margins.top() == 0 && !margins.isNull()) return QMargins();
  return margins;
}

namespace {

// The window's client area is asked at rect. A shown window's platform
// window holds the last rect the window system told or the program asked,
// and the widget its own, and the two part while answers are on their way:
// told a rect of the size it holds, the widget asks its platform window for
// a move alone, to which that adds the size the window system told last,
// maybe one from before a request still on its way; told the rect it
// holds, it asks nothing, while the request on its way puts the window
// elsewhere. The platform window is therefore asked for the whole rect
// first, which it sends wherever it holds another, and the widget follows.
void SetClientRect(QWidget* window, const QRect& rect) {
  QWindow* handle = window->windowHandle();
  if (handle != nullptr && window->testAttribute(Qt::WA_WState_Created)) handle->setGeometry(rect);
  window->setGeometry(rect);
}

void FitWindow(QWidget* window, const TScreenRect& stored, TStoredCorner corner) {
  // Fitted as the window will stand: Qt holds it to the least size its
  // layout allows, and its frame must be on the screen too.
  if (QLayout* layout = window->layout()) layout->activate();
  const QSize least = window->minimumSize();
  const QSize size = QSize(stored.Width, stored.Height).expandedTo(least).boundedTo(window->maximumSize());
  const QMargins margins = FrameMargins(window);
  const int frameWidth = margins.left() + margins.right();
  const int frameHeight = margins.top() + margins.bottom();
  TScreenRect outer{stored.Left, stored.Top, size.width() + frameWidth, size.height() + frameHeight};
  if (corner == TStoredCorner::Client) {
    outer.Left -= margins.left();
    outer.Top -= margins.top();
  }
  const int index = ScreenOfRect(outer, ScreenAreas());
  if (index >= 0) {
    QScreen* screen = ScreensInOrder()[index];
    if (window->screen() != screen) window->setScreen(screen);
    outer = FitRectInArea(outer, ToScreenRect(screen->availableGeometry()), least.width() + frameWidth,
                          least.height() + frameHeight);
  }
  const QSize client(outer.Width - frameWidth, outer.Height - frameHeight);
  if (corner == TStoredCorner::Frame && margins.isNull()) {
    // Where the frame is not known, the window system puts the frame's
    // corner at the point.
    window->move(outer.Left, outer.Top);
    window->resize(client);
  } else {
    SetClientRect(window, QRect(QPoint(outer.Left + margins.left(), outer.Top + margins.top()), client));
  }
}

// Under a window manager the frame is known only once the window is mapped,
// after it was placed: the stored rect is fitted again as soon as the frame
// differs from the one it was fitted with, until it has been fitted with a
// frame. The stored rect, not where the window stands meanwhile: the window
// manager may have put the window a place of its own choosing before it
// heard of the stored one. The window's platform window hears of the
// mapping (Expose) and of the window manager's moves even where the widget
// hears nothing.
class TFitWhenFramed final : public QObject {
 public:
  static constexpr char kName[] = "TFitWhenFramed";

  TFitWhenFramed(QWidget* window, const TScreenRect& stored, TStoredCorner corner)
      : QObject(window),
        window_(window),
        stored_(stored),
        corner_(corner),
        fitted_(FrameMargins(window)),
        fittedShown_(window->isVisible()) {
    setObjectName(kName);
    window->installEventFilter(this);
    WatchPlatformWindow();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Expose:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
        break;
      default:
        return false;
    }
    if (watched == window_) WatchPlatformWindow();
    // Back from a state the window manager placed the window in: the frame
    // told at this moment is still the one it had there, even where none
    // was told while it stood so (the answers came together, as on a busy
    // machine).
    if (event->type() == QEvent::WindowStateChange && watched == window_ &&
        (static_cast<QWindowStateChangeEvent*>(event)->oldState() & kPlacedByManager)) {
      backFromManager_ = true;
      const QMargins margins = FrameMargins(window_);
      if (!margins.isNull() && margins != fitted_) managersFrame_ = margins;
    }
    Refit();
    return false;
  }

 private:
  void WatchPlatformWindow() {
    QWindow* handle = window_->windowHandle();
    if (handle == nullptr || handle == watchedHandle_) return;
    if (watchedHandle_ != nullptr) watchedHandle_->removeEventFilter(this);
    watchedHandle_ = handle;
    handle->installEventFilter(this);
  }

  // A maximised or minimised window stands where the window manager puts
  // it; its normal rect is fitted when it is back.
  static constexpr Qt::WindowStates kPlacedByManager = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

  void Refit() {
    if (fitting_ || window_ == nullptr || !window_->isVisible()) return;
    const QMargins margins = FrameMargins(window_);
    // Back from it, the window may still stand as the window manager put
    // it, filling the screen's area, until the window manager has heard it
    // is back: its frame then is not the window's own either.
    if ((window_->windowState() & kPlacedByManager) || (backFromManager_ && FillsArea())) {
      // The frame a window manager gives a maximised window (often without
      // edges) is still told for a moment after the window is back.
      if (!margins.isNull()) managersFrame_ = margins;
      return;
    }
    // Back from the window manager's placement with its frame still told,
    // the window waits for its own: a request fitted with that frame could
    // reach the window manager after it has put the window back itself,
    // and would be carried out then, after every fit with the right frame,
    // leaving the window a frame's edge off the screen.
    if (!margins.isNull() && margins == managersFrame_) return;
    // Without a window manager the frame stays unknown: the window is
    // fitted once more as it shows, as Qt lets it stand.
    const bool told = !margins.isNull();
    if (margins == fitted_ && (fittedShown_ || !margins.isNull())) {
      if (told) Done();
      return;
    }
    fitting_ = true;
    fitted_ = margins;
    fittedShown_ = true;
    FitWindow(window_, stored_, corner_);
    fitting_ = false;
    if (told) Done();
  }

  // Whether the window's frame takes the whole available area of its
  // screen, or the window the whole screen, as the window manager makes a
  // maximised or full-screen window.
  bool FillsArea() const {
    const QScreen* screen = window_->screen();
    return screen != nullptr && (window_->frameGeometry().size() == screen->availableGeometry().size() ||
                                 window_->geometry().size() == screen->geometry().size());
  }

  void Done() {
    window_->removeEventFilter(this);
    if (watchedHandle_ != nullptr) watchedHandle_->removeEventFilter(this);
    deleteLater();
  }

  QPointer<QWidget> window_;
  QPointer<QWindow> watchedHandle_;
  TScreenRect stored_;
  TStoredCorner corner_;
  QMargins fitted_;
  // The frame told while the window manager placed the window itself.
  QMargins managersFrame_;
  // The window left a state the window manager placed it in, and has not
  // been fitted with its own frame since.
  bool backFromManager_ = false;
  bool fittedShown_;
  bool fitting_ = false;
};

}  // namespace

void PlaceRestoredWindow(QWidget* window, const TScreenRect& stored, TStoredCorner corner) {
  // The last placement holds: one told before waits no longer.
  for (QObject* earlier : window->findChildren<QObject*>(TFitWhenFramed::kName, Qt::FindDirectChildrenOnly))
    delete earlier;
  const TScreenRect bounded = BoundedRect(stored);
  FitWindow(window, bounded, corner);
  new TFitWhenFramed(window, bounded, corner);
}

}  // namespace tarq
