/*
 * Copies the program's clipboard formats to Qt's clipboard and reads them back by MIME type. Each
 * copy builds one QMimeData holding every format, and reads look up a single type. The program's
 * text type goes through Qt's text accessors rather than raw bytes.
 */
#include "platform/qt/qtclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tarq {

void TQtClipboard::SetFormats(const TFormats& formats) {
  // setMimeData below hands this object's ownership to Qt's clipboard.
  auto* data = new QMimeData;
  for (const auto& [mime, bytes] : formats) {
    if (mime == kMimeText)
      data->setText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    else
      data->setData(QString::fromStdString(mime), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  }
  QGuiApplication::clipboard()->setMimeData(data);
}

bool TQtClipboard::HasFormat(const std::string& mime) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return false;
  if (mime == kMimeText) return data->hasText();
  return data->hasFormat(QString::fromStdString(mime));
}

std::string TQtClipboard::GetFormat(const std::string& mime) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return {};
  if (mime == kMimeText) return data->text().toStdString();
  return data->data(QString::fromStdString(mime)).toStdString();
}

void InstallQtClipboard() {
  // A function-local static, so every call installs the same object and it outlives all callers.
  static TQtClipboard desktop;
  SetClipboard(&desktop);
}

}  // namespace tarq
