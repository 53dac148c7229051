// Writing of the grid's XML documents.
#include "grid/gridxmlwriter.h"

#include <memory>
#include <utility>
#include <vector>

#include "grid/dimension.h"
#include "grid/gridxmlhost.h"
#include "grid/range.h"
#include "grid/screenppi.h"
#include "grid/style.h"
#include "grid/xmlescape.h"
#include "platform/codepage.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// Every element and section line ends with CR LF.
constexpr std::string_view kEol = "\r\n";
// The printable area of an A4 page the documents announce, in millimetres.
constexpr int kPrintWidthMm = 180;
constexpr int kPrintHeightMm = 277;

// Divides by 25.4 mm per inch, kept in integers as ppi*10/254. For example, 180 mm at 96 pixels
// per inch is 172800 / 254, about 680 pixels.
int MillimetresToPixels(int mm) { return MulDiv(mm, ScreenPixelsPerInch() * 10, 254); }

// `<name attrs/>` or `<name attrs>escaped text</name>`, and the line end.
void AppendElement(std::string& out, std::string_view name, const std::string& attrs,
                   const std::string& text) {
  out += '<';
  out += name;
  out += attrs;
  // An element with empty text is written self-closing, so empty text and no text read back the
  // same.
  if (text.empty()) {
    out += "/>";
  } else {
    out += '>';
    out += EscapeXMLText(text);
    out += "</";
    out += name;
    out += '>';
  }
  out += kEol;
}

// Which columns (or rows) of a span are written, and the number each written
// one gets: its position less the ones left out before it.
class TSavedNumbers {
 public:
  // Walks first..last once and records whether each index is written and its number among the
  // written ones. Example: for 3..7 with 4 and 6 left out, 3, 5 and 7 get 1, 2 and 3, and Skipped
  // is 2.
  template <typename TIsSaved>
  TSavedNumbers(int first, int last, bool all, TIsSaved isSaved) : first_(first) {
    int skipped = 0;
    for (int i = first; i <= last; ++i) {
      const bool saved = all || isSaved(i);
      if (!saved) ++skipped;
      saved_.push_back(saved);
      numbers_.push_back(i - first + 1 - skipped);
    }
    skipped_ = skipped;
  }
  // i must lie in first..last; both vectors are indexed from first.
  bool Saved(int i) const { return saved_[i - first_]; }
  // The written number of i.
  int Number(int i) const { return numbers_[i - first_]; }
  int Skipped() const { return skipped_; }

 private:
  int first_;
  int skipped_ = 0;
  std::vector<bool> saved_;
  std::vector<int> numbers_;
};

// The section of the columns (or rows) first..last that have anything to
// write; write(i, attrs, text, position from 1) asks one of them.
template <typename TWrite>
void AppendDimensions(std::string& out, std::string_view section, std::string_view element,
                      int first, int last, const TSavedNumbers& numbers, TWrite write) {
  std::string attrs;
  std::string text;
  out += '<';
  out += section;
  out += '>';
  out += kEol;
  for (int i = first; i <= last; ++i) {
    // A left-out column or row is skipped here, and its number was never given to a written one,
    // so the written ids stay without gaps.
    if (!numbers.Saved(i)) continue;
    // The last argument is the position inside the span counted from 1, not the written number
    // from numbers.
    write(i, attrs, text, i - first + 1);
    // A column or row with nothing to write gets no element; the reader finds the others by their
    // id.
    if (attrs.empty() && text.empty()) continue;
    std::string id;
    AppendXMLAttr(id, "id", numbers.Number(i));
    AppendElement(out, element, id + attrs, text);
  }
  out += "</";
  out += section;
  out += '>';
  out += kEol;
}


// Ranges whose top row is row and whose columns lie inside rect, in the
// order of the row's list.
template <typename TVisit>
void ForEachRangeStarting(IFastGridXMLHost& grid, int row, const TRect& rect, TVisit visit) {
  for (TFastRangeBase* base : grid.GetRow(row).Ranges) {
    const TRect& r = base->Rect;
    // A range is visited only at its top row and only when all its columns lie inside rect. A
    // range that starts above rect or crosses its left or right edge is not written, while one
    // that runs below rect.Bottom still is.
    if (r.Top == row && r.Left >= rect.Left && r.Right <= rect.Right) visit(*AsRange(base));
  }
}

}  // namespace

std::string EncodeGridXML(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    // Printable ASCII passes through byte for byte; every other byte starts a UTF-8 sequence that
    // is decoded whole.
    if (byte >= 0x20 && byte < 0x80) {
      out += static_cast<char>(byte);
      ++pos;
      continue;
    }
    const char32_t ch = Utf8Next(utf8, pos);
    // U+FFFE and U+FFFF are dropped like the disallowed control characters.
    if ((ch < 0x20 && ch != '\t' && ch != '\r' && ch != '\n') || ch == 0xFFFE || ch == 0xFFFF)
      continue;
    const int code = UnicodeToCodePage(cp1251, ch);
    // 0x98 is a hole in windows-1251 that other decoders refuse.
    if (code >= 0 && code != 0x98) {
      out += static_cast<char>(code);
    } else {
      // For example, U+4E2D, which windows-1251 cannot hold, is written as "&#20013;".
      out += "&#";
      out += IntToStr(static_cast<int64_t>(ch));
      out += ';';
    }
  }
  return out;
}

void WriteGridXML(TStream& stream, std::string_view utf8) {
  const std::string bytes = EncodeGridXML(utf8);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void SaveGridFragment(IFastGridXMLHost& grid, TStream& stream, const TRect& rect, bool all) {
  // Item 0 is a fresh style: what a style element leaves out.
  std::unique_ptr<TFastStyle> fresh = grid.CreateStyle();
  std::vector<TFastStyle*> styles{fresh.get()};

  // With all, every index counts as saved and Skipped is 0.
  const TSavedNumbers cols(rect.Left, rect.Right, all, [&](int c) { return grid.IsColSaved(c); });
  const TSavedNumbers rows(rect.Top, rect.Bottom, all, [&](int r) { return grid.IsRowSaved(r); });

  std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";
  out += kEol;
  out += "<fastgrid";
  AppendXMLAttr(out, "id", grid.GetGridId());
  AppendXMLAttr(out, "from_col", rect.Left);
  // The ends count only written columns and rows. For example, rect columns 3..7 with two left out
  // give from_col 3 and to_col 5.
  AppendXMLAttr(out, "to_col", rect.Right - cols.Skipped());
  AppendXMLAttr(out, "from_row", rect.Top);
  AppendXMLAttr(out, "to_row", rect.Bottom - rows.Skipped());
  AppendXMLAttr(out, "row_height", grid.GetDefaultRowHeight());
  AppendXMLAttr(out, "col_width", grid.GetDefaultColWidth());
  AppendXMLAttr(out, "pixels_per_inch", ScreenPixelsPerInch());
  AppendXMLAttr(out, "page_width", grid.GetPageWidth());
  AppendXMLAttr(out, "page_height", grid.GetPageHeight());
  AppendXMLAttr(out, "version", grid.GetVersion());
  int printWidth = MillimetresToPixels(kPrintWidthMm);
  int printHeight = MillimetresToPixels(kPrintHeightMm);
  // A page wider than it is tall swaps the announced print area to landscape.
  if (grid.GetPageHeight() < grid.GetPageWidth()) std::swap(printWidth, printHeight);
  AppendXMLAttr(out, "print_width", printWidth);
  AppendXMLAttr(out, "print_height", printHeight);
  std::string text;
  // The grid's own root attributes follow the standard ones inside the same start tag.
  grid.WriteRootAttrs(text);
  out += text;
  out += '>';
  out += kEol;

  // Each range carries the index of its look in Tag until its cell is written.
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    ForEachRangeStarting(grid, r, rect, [&](TFastRange& range) {
      range.Tag = AddUniqueStyle(styles, &range.GetStyle(), false);
    });

  std::string attrs;
  out += "<styles>";
  out += kEol;
  // Starts at 1 because entry 0 is the fresh style, which is never written. A cell's style 0
  // therefore means a fresh style, matching the reader's default.
  for (size_t i = 1; i < styles.size(); ++i) {
    styles[i]->WriteXMLAttrs(static_cast<int>(i), *fresh, attrs);
    AppendElement(out, "style", attrs, {});
  }
  out += "</styles>";
  out += kEol;

  AppendDimensions(out, "cols", "col", rect.Left, rect.Right, cols,
                   [&](int c, std::string& a, std::string& t, int index) {
                     grid.GetCol(c).WriteXMLAttrs(a, t, index);
                   });
  AppendDimensions(out, "rows", "row", rect.Top, rect.Bottom, rows,
                   [&](int r, std::string& a, std::string& t, int index) {
                     grid.GetRow(r).WriteXMLAttrs(a, t, index);
                   });

  out += "<cells>";
  out += kEol;
  for (int r = rect.Top; r <= rect.Bottom; ++r) {
    // A cell is written only when both its top row and its left column are saved, and it is
    // numbered by their written numbers.
    if (!rows.Saved(r)) continue;
    ForEachRangeStarting(grid, r, rect, [&](TFastRange& range) {
      const int left = range.Rect.Left;
      if (!cols.Saved(left)) return;
      range.WriteXMLAttrs(attrs, text, left - rect.Left + 1, r - rect.Top + 1);
      // With all, a range that writes no text of its own still carries its displayed text.
      if (all && text.empty()) text = range.GetText();
      if (attrs.empty() && text.empty()) return;
      std::string position;
      AppendXMLAttr(position, "row", rows.Number(r));
      AppendXMLAttr(position, "col", cols.Number(left));
      AppendElement(out, "cell", position + attrs, text);
    });
  }
  out += "</cells>";
  out += kEol;

  out += "<zones>";
  out += kEol;
  // Every zone of the grid is written in the grid's own coordinates, neither clipped nor shifted
  // to rect.
  for (const TRect& zone : grid.GetZones()) {
    attrs.clear();
    AppendXMLAttr(attrs, "left", zone.Left);
    AppendXMLAttr(attrs, "top", zone.Top);
    AppendXMLAttr(attrs, "right", zone.Right);
    AppendXMLAttr(attrs, "bottom", zone.Bottom);
    AppendElement(out, "zone", attrs, {});
  }
  out += "</zones>";
  out += kEol;
  // Everything up to the zones goes out as one encoded block. The derived grid then appends its
  // own sections to the stream before the root is closed.
  WriteGridXML(stream, out);

  grid.WriteExtraXML(stream, rect, all);
  WriteGridXML(stream, "</fastgrid>\r\n");
}

}  // namespace tarq
