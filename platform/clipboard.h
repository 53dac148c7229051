// The system clipboard as the program sees it: one copy places several
// formats at once, each named by a MIME type and holding bytes. The
// program-wide clipboard is an in-process store until a window layer
// installs the desktop's (platform/qt/qtclipboard.h), so hidden grids and
// tests copy and paste without a display.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarq {

// MIME types of the formats the program uses. Plain text is UTF-8.
inline constexpr const char* kMimeText = "text/plain";
inline constexpr const char* kMimeHtml = "text/html";

class IClipboard {
 public:
  using TFormats = std::vector<std::pair<std::string, std::string>>;  // MIME type, bytes

  IClipboard() = default;
  IClipboard(const IClipboard&) = delete;
  IClipboard& operator=(const IClipboard&) = delete;
  virtual ~IClipboard() = default;

  // Replaces whatever the clipboard held by formats.
  virtual void SetFormats(const TFormats& formats) = 0;
  virtual bool HasFormat(const std::string& mime) = 0;
  // Empty when the format is not offered.
  virtual std::string GetFormat(const std::string& mime) = 0;
};

// Kept in memory; the program-wide clipboard when none is installed.
class TMemoryClipboard : public IClipboard {
 public:
  void SetFormats(const TFormats& formats) override { formats_ = formats; }
  bool HasFormat(const std::string& mime) override;
  std::string GetFormat(const std::string& mime) override;

 private:
  TFormats formats_;
};

// The program-wide clipboard.
IClipboard& Clipboard();
// clipboard (not owned, null for the in-process store) becomes the
// program-wide clipboard; returns the one it replaces.
IClipboard* SetClipboard(IClipboard* clipboard);

}  // namespace tarq
