/*
 * Gives a QLabel a link's look through its own palette and font and derives clicked() from mouse
 * events.
 */
#include "app/qt/linklabel.h"

#include <QMouseEvent>

namespace tarq {

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
  QPalette colors = palette();
  colors.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
  setPalette(colors);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
}

void TLinkLabel::Loaded() { SetBold(false); }

void TLinkLabel::SetBold(bool bold) {
  QFont changed = font();
  changed.setBold(bold);
  setFont(changed);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  if (isEnabled()) SetBold(true);
}

void TLinkLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  if (isEnabled()) SetBold(false);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A click counts only for the left button released inside the label, so moving off before the
  // release cancels it.
  if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

}  // namespace tarq
