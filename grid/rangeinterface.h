// A cell range as in-place editors see it: its value, the text it shows, its
// font and alignment, and where an editor over it goes. Editors borrow the
// range; they never own or free it.
#pragma once

#include <string>
#include <string_view>

#include "platform/pixelrect.h"

namespace tarq {

class TFont;

class IFastRange {
 public:
  // The stored value.
  virtual std::string GetText() const = 0;
  virtual void SetText(std::string_view text) = 0;
  // The text as shown.
  virtual std::string GetDisplayText() const = 0;
  // The font of the range's style.
  virtual const TFont& GetFont() = 0;
  // The style's HAlign: 0 and 1 left, 2 right, 3 centre.
  virtual int GetAlignment() = 0;
  // The client rectangle for an editor over the range.
  virtual TPixelRect GetEditorRect() = 0;

 protected:
  ~IFastRange() = default;
};

}  // namespace tarq
