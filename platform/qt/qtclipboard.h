// The desktop clipboard behind the program-wide clipboard interface
// (platform/clipboard.h): every format of a copy goes into one QMimeData,
// plain text as Qt's text so that other programs read it in their own
// encoding.
#pragma once

#include "platform/clipboard.h"

namespace tarq {

class TQtClipboard : public IClipboard {
 public:
  void SetFormats(const TFormats& formats) override;
  bool HasFormat(const std::string& mime) override;
  std::string GetFormat(const std::string& mime) override;
};

// Makes the desktop clipboard the program-wide one for the life of the
// process; needs a QGuiApplication.
void InstallQtClipboard();

}  // namespace tarq
