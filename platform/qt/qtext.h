#pragma once
// Texts between the models (UTF-8 std::string) and Qt's widgets (QString).

#include <QString>
#include <string>

namespace tarq {

inline QString Qs(const std::string& text) { return QString::fromStdString(text); }
inline std::string Ss(const QString& text) { return text.toStdString(); }

}  // namespace tarq
