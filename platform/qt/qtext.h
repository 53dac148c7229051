#pragma once
// Texts between the models (UTF-8 std::string) and Qt's widgets (QString).

#include <QString>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace tarq {

inline QString Qs(const std::string& text) { return QString::fromStdString(text); }
inline std::string Ss(const QString& text) { return text.toStdString(); }

// Appends bytes of the system's code page to a page's text. The code page
// has one byte a character, so a big body becomes text block by block,
// without a copy of the whole of it in between.
inline void AppendCp1251(QString& text, std::string_view bytes) {
  text += QString::fromStdString(Cp1251ToUtf8(bytes));
}

}  // namespace tarq
