#include "platform/qt/windowplacement.h"

#include <QGuiApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tarq {

QRect FitRectInArea(const QRect& rect, const QRect& area) {
  const QSize size = rect.size().boundedTo(area.size());
  const int left = std::clamp(rect.left(), area.left(), area.left() + area.width() - size.width());
  const int top = std::clamp(rect.top(), area.top(), area.top() + area.height() - size.height());
  return QRect(QPoint(left, top), size);
}

QScreen* ScreenOfRect(const QRect& rect) {
  QScreen* best = nullptr;
  qint64 bestArea = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->geometry().intersected(rect);
    const qint64 area = qint64(common.width()) * common.height();
    if (area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  return best != nullptr ? best : QGuiApplication::primaryScreen();
}

QMargins FrameMargins(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect inner = window->geometry();
  return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                  frame.bottom() - inner.bottom());
}

namespace {

void FitWindow(QWidget* window, const QRect& stored, TStoredCorner corner) {
  // Fitted as the window will stand: Qt holds it to the least size its
  // layout allows, and its frame must be on the screen too.
  if (QLayout* layout = window->layout()) layout->activate();
  const QSize size = stored.size().expandedTo(window->minimumSize()).boundedTo(window->maximumSize());
  const QMargins margins = FrameMargins(window);
  QRect outer = corner == TStoredCorner::Client ? QRect(stored.topLeft(), size).marginsAdded(margins)
                                                : QRect(stored.topLeft(), size.grownBy(margins));
  if (QScreen* screen = ScreenOfRect(outer)) {
    if (window->screen() != screen) window->setScreen(screen);
    outer = FitRectInArea(outer, screen->availableGeometry());
  }
  if (corner == TStoredCorner::Frame) {
    window->move(outer.topLeft());
    window->resize(outer.size().shrunkBy(margins));
  } else {
    window->setGeometry(outer.marginsRemoved(margins));
  }
}

// A window's frame counts only once the window is shown: one placed before
// is fitted again as it shows, before it reaches the screen.
class TFitWhenShown final : public QObject {
 public:
  TFitWhenShown(QWidget* window, TStoredCorner corner) : QObject(window), corner_(corner) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* window = static_cast<QWidget*>(watched);
    window->removeEventFilter(this);
    if (window->windowState() == Qt::WindowNoState) {
      const QRect placed = corner_ == TStoredCorner::Frame ? QRect(window->pos(), window->size()) : window->geometry();
      FitWindow(window, placed, corner_);
    }
    deleteLater();
    return false;
  }

 private:
  TStoredCorner corner_;
};

}  // namespace

void PlaceRestoredWindow(QWidget* window, const QRect& stored, TStoredCorner corner) {
  FitWindow(window, stored, corner);
  if (!window->isVisible()) new TFitWhenShown(window, corner);
}

}  // namespace tarq
