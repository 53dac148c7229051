// Where a window restored from a stored placement comes back. The screens
// change between runs (a smaller screen, a monitor no longer attached), and
// a window restored as stored would stand partly or wholly where the user
// cannot reach it; every window that restores a placement goes through here.
#pragma once

#include <QMargins>
#include <QRect>

class QScreen;
class QWidget;

namespace tarq {

// rect moved, and cut where it is larger than area, so that it lies whole
// in area; a rect that lies in area already comes back as it is.
QRect FitRectInArea(const QRect& rect, const QRect& area);

// The screen that rect overlaps most; the primary screen when it overlaps
// none (null only without any screen).
QScreen* ScreenOfRect(const QRect& rect);

// Between the window's frame and its client area: none before it is shown.
QMargins FrameMargins(const QWidget* window);

// The top-left corner a window stores: that of its client area (geometry())
// or that of its frame (pos()). It comes back as it was stored, so that a
// window does not creep by its frame from one run to the next.
enum class TStoredCorner { Client, Frame };

// Gives the top-level window its stored normal rect, fitted to the available
// area of the screen the rect falls on, and puts the window on that screen,
// so that maximising it afterwards maximises it there.
void PlaceRestoredWindow(QWidget* window, const QRect& stored, TStoredCorner corner);

}  // namespace tarq
