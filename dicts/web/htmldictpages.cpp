#include "dicts/web/htmldictpages.h"

#include <QApplication>
#include <QWidget>

#include "browser/web/browserwindow.h"
#include "dicts/htmldict.h"

namespace tarq {

namespace {

// The control a pick is for, in screen coordinates: a cell's editor takes
// the focus before its button asks the dictionary. Empty when nothing has
// the focus.
QRect FocusedControl() {
  const QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr || !focused->isVisible()) return {};
  return QRect(focused->mapToGlobal(QPoint(0, 0)), focused->size());
}

}  // namespace

void InstallHtmlDictPages() {
  SetHtmlDictPageRunner([](const std::string& uri, const std::string& request, int flags) {
    const QRect near = (flags & kOpenVisible) ? FocusedControl() : QRect();
    return OpenBrowser(QString::fromStdString(uri), QString::fromStdString(request), flags,
                       nullptr, kOpenBrowserTimeoutMs, near)
        .toStdString();
  });
}

}  // namespace tarq
