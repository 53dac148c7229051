// Grid cells as HTML, the pieces that copying to the clipboard and the HTML
// exports share: the CSS of a style, the "td" element of one range, a list
// of distinct styles that become CSS classes, and the envelope of the
// clipboard's "HTML Format". Tables and documents are put together by whoever
// copies or exports (grid/gridclipboard.h for a plain block of cells).
//
// Texts are UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grid/rect.h"

namespace tarq {

class TFastRange;
class TFastStyle;

// The class of a style of a TFastStyles list: this prefix and the position.
inline constexpr const char* kStyleClassPrefix = "mv";

// Scaled copies of cell styles; the position of a style is its class number
// (kStyleClassPrefix and the position). The list owns its styles.
class TFastStyles {
 public:
  TFastStyles();
  ~TFastStyles();
  TFastStyles(const TFastStyles&) = delete;
  TFastStyles& operator=(const TFastStyles&) = delete;

  // Frees the styles and empties the list.
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TFastStyle& GetItem(int index) const { return *items_.at(static_cast<size_t>(index)); }
  // The last item equal to style at scale percent (the item's SameAs), or -1.
  int IndexOf(const TFastStyle& style, int scale) const;
  // IndexOf; when absent, a plain copy of style whose font size is scaled
  // by scale percent is appended. Returns the position.
  int AddStyle(const TFastStyle& style, int scale);

 private:
  std::vector<std::unique_ptr<TFastStyle>> items_;
};

// The CSS declarations of style, with the font size scaled by zoom percent:
// font, colour, borders, padding, alignments and font style, without blanks
// between them. Colours are written as decimal Windows colour values.
std::string StyleToCSS(const TFastStyle& style, int zoom);

// The "td" element of range, a range of a TFastGrid: its row span over the
// visible rows and its column span over the printed columns (both within
// clip when given), the style as a class of styles when given or inline
// otherwise, and its display text. A range that shows its value but whose
// text is blank reads "-"; one that does not show its value is preceded by
// "&nbsp;". Raises Exception when the range belongs to no TFastGrid.
void RangeToHTMLCell(TFastRange& range, int zoom, const TRect* clip, std::string& text, TFastStyles* styles);

// The clipboard's "HTML Format" text of an HTML fragment: the version 0.9
// header with the fragment starting at byte 81 and the total length in
// bytes as its end, the fragment, and CR LF.
void MakeClipboardHTML(std::string_view fragment, std::string& text);

// text with "&", "<" and ">" as entities, so that a cell's text stays text.
std::string EscapeHTMLText(std::string_view text);

}  // namespace tarq
