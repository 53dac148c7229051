/*
 * Hands the HTML and plain text that GridClipboardData builds for a rectangle to the system
 * clipboard as one QMimeData, which the clipboard takes ownership of.
 */
#include "grid/qt/gridmimedata.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "grid/gridclipboard.h"

namespace tarq {

QMimeData* CreateGridMimeData(TFastGrid& grid, const TRect& rect) {
  const TGridClipboardData data = GridClipboardData(grid, rect);
  auto* mime = new QMimeData;
  // The HTML goes in as raw bytes; setText fills text/plain.
  mime->setData(QStringLiteral("text/html"), QByteArray::fromStdString(data.Html));
  mime->setText(QString::fromStdString(data.Text));
  return mime;
}

void CopyGridToClipboard(TFastGrid& grid, const TRect& rect) {
  QGuiApplication::clipboard()->setMimeData(CreateGridMimeData(grid, rect));
}

}  // namespace tarq
