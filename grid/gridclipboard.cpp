#include "grid/gridclipboard.h"

#include <set>
#include <vector>

#include "grid/cellhtml.h"
#include "grid/dimension.h"
#include "grid/fastgrid.h"
#include "grid/range.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

constexpr const char* kCRLF = "\r\n";

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The column's share of total as hundredths of a percent: "12.05".
std::string ShareText(int width, int total) {
  const int share = MulDiv(width, 10000, total);
  std::string hundredths = std::to_string(share % 100);
  if (hundredths.size() < 2) hundredths.insert(0, 1, '0');
  return std::to_string(share / 100) + "." + hundredths;
}

struct TTable {
  std::string HeaderRows;
  std::string BodyRows;
  bool HasBody = false;
  bool HasContent = false;
};

void WriteTable(std::string& out, const TTable& table, const std::vector<int>& widths, int total) {
  out += "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"1\" style=\"border-collapse:collapse;\">";
  out += kCRLF;
  out += "<thead>";
  out += kCRLF;
  out += "<tr height=\"2px\">";
  out += kCRLF;
  for (int width : widths) {
    out += "<td style=\"padding:0px; font-size:1pt\" width=\"" + ShareText(width, total) + "%\">&nbsp;</td>";
    out += kCRLF;
  }
  out += "</tr>";
  out += kCRLF;
  out += table.HeaderRows;
  out += "</thead>";
  out += kCRLF;
  out += "<tbody>";
  out += kCRLF;
  out += table.BodyRows;
  out += "</tbody>";
  out += kCRLF;
  out += "</table>";
  out += kCRLF;
}

// The range starting at (col, row) within rect.
TFastRange* RangeStartingAt(TFastGrid& grid, int col, int row) { return grid.RangeAt(TPoint{col, row}); }

std::string RangeClipboardText(const TFastRange& range) {
  const std::string display = range.GetDisplayText();
  if (!range.ShowsValue()) return " " + ReplaceAll(display, "\r\n", "\n ");
  if (Trim(display).empty()) return "-";
  return ReplaceAll(display, "\r\n", "\n");
}

}  // namespace

std::string GridHtmlTables(TFastGrid& grid, const TRect& rect, TFastStyles* styles, int zoom) {
  std::vector<int> cols;
  std::vector<int> widths;
  int total = 0;
  for (int col = rect.Left; col <= rect.Right; ++col) {
    const int width = grid.GetPrintColWidth(col);
    if (width == 0) continue;
    cols.push_back(col);
    widths.push_back(width);
    total += width;
  }

  std::string out;
  std::set<const TFastRange*> written;
  TTable table;
  for (int row = rect.Top; row <= rect.Bottom; ++row) {
    if (!grid.IsRowVisible(row)) continue;
    std::string cells;
    bool newCell = false;
    for (int col : cols) {
      auto* range = dynamic_cast<TFastRange*>(grid.FindRange(TPoint{col, row}, false));
      if (!range) {
        cells += "<td style=\"font-size:1pt\">&nbsp;</td>";
      } else if (written.insert(range).second) {
        std::string cell;
        RangeToHTMLCell(*range, zoom, &rect, cell, styles);
        cells += cell;
        newCell = true;
      }
    }
    if (grid.GetRow(row).IsHat()) {
      if (table.HasBody) {
        if (table.HasContent) WriteTable(out, table, widths, total);
        table = TTable{};
      }
      table.HeaderRows += "<tr>" + cells + "</tr>" + kCRLF;
    } else {
      table.BodyRows += "<tr style=\"padding: 0pt 0pt 0pt 0pt;\">" + cells + "</tr>" + kCRLF;
      table.HasBody = true;
      table.HasContent = table.HasContent || newCell;
    }
  }
  if (table.HasContent) WriteTable(out, table, widths, total);
  return out;
}

std::string GridClipboardText(TFastGrid& grid, const TRect& rect) {
  std::set<int> markedCols;
  std::set<int> markedRows;
  for (int row = rect.Top; row <= rect.Bottom; ++row)
    for (int col = rect.Left; col <= rect.Right; ++col)
      if (RangeStartingAt(grid, col, row)) {
        if (grid.IsColVisible(col)) markedCols.insert(col);
        if (grid.IsRowVisible(row)) markedRows.insert(row);
      }

  std::string text;
  for (int row = rect.Top; row <= rect.Bottom; ++row) {
    if (!markedRows.count(row)) continue;
    for (int col = rect.Left; col <= rect.Right; ++col) {
      if (!grid.IsColVisible(col)) continue;
      if (const TFastRange* range = RangeStartingAt(grid, col, row)) text += RangeClipboardText(*range);
      if (col != rect.Right && markedCols.count(col)) text += '\t';
    }
    if (row != rect.Bottom) text += kCRLF;
  }
  return text;
}

TGridClipboardData GridClipboardData(TFastGrid& grid, const TRect& rect) {
  TGridClipboardData data;
  // The charset is named in the document: readers of the clipboard's
  // text/html fall back to a code page of their own otherwise.
  data.Html = std::string("<html>") + kCRLF + "<head>" + kCRLF +
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>" + kCRLF + "</head>" +
              kCRLF + "<body>" + kCRLF + GridHtmlTables(grid, rect, nullptr, 100) + "</body>" + kCRLF +
              "</html>" + kCRLF;
  data.Text = GridClipboardText(grid, rect);
  return data;
}

}  // namespace tarq
