// Where a window restored from a stored placement comes back, on the
// screens of this run: the fitting of platform/windowfit.h done on Qt's
// windows, with their least sizes and their frames. Every window that
// restores a placement goes through here.
#pragma once

#include <QMargins>
#include <QRect>

#include <vector>

#include "platform/windowfit.h"

class QScreen;
class QWidget;

namespace tarq {

QRect ToQRect(const TScreenRect& rect);
// rect bounded as stored values are.
TScreenRect ToScreenRect(const QRect& rect);

// The screens of this run, the primary one first.
std::vector<TScreenArea> ScreenAreas();

// rect moved, and cut where it is larger than area, so that it lies whole
// in area; a rect that lies in area already comes back as it is.
QRect FitRectInArea(const QRect& rect, const QRect& area);

// The screen that rect overlaps most; the primary screen when it overlaps
// none (null only without any screen).
QScreen* ScreenOfRect(const QRect& rect);

// Between the window's frame and its client area: none before the window
// system has told it, which under a window manager is after the window is
// mapped, and none while the frame told does not hold the window.
QMargins FrameMargins(const QWidget* window);

// The top-left corner a window stores: that of its client area (geometry())
// or that of its frame (pos()). It comes back as it was stored, so that a
// window does not creep by its frame from one run to the next.
enum class TStoredCorner { Client, Frame };

// Gives the top-level window its stored normal rect (bounded first), fitted
// to the available area of the screen the rect falls on, and puts the
// window on that screen, so that maximising it afterwards maximises it
// there. Once the window system tells the window's frame, the window is
// fitted again with it, so that its title bar and edges are on the screen.
void PlaceRestoredWindow(QWidget* window, const TScreenRect& stored, TStoredCorner corner);

}  // namespace tarq
