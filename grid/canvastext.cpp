// Cell text on a canvas.
#include "grid/canvastext.h"

namespace tarq {

TCanvasFont CanvasFont(const TFont& font) {
  TCanvasFont result;
  result.Name = font.Name();
  result.Height = font.Height();
  result.Style = font.Style();
  result.Color = font.Color();
  result.Charset = font.Charset();
  result.Pitch = font.Pitch();
  return result;
}

}  // namespace tarq
