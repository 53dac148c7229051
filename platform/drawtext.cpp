// Text laid out in a rectangle on a canvas.
#include "platform/drawtext.h"

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace tarq {

namespace {

// Splits text at CR LF, CR and LF.
std::vector<std::string_view> Paragraphs(std::string_view text) {
  std::vector<std::string_view> result;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    result.push_back(text.substr(start, i - start));
    // CR LF is one break, not two.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // The last piece is always added, so empty text gives one empty paragraph and "a\n" gives "a"
  // and "".
  result.push_back(text.substr(start));
  return result;
}

// The longest prefix of text (whole code points, at least one) no wider than
// width.
size_t FittingPrefix(const TCanvas& canvas, std::string_view text, int width) {
  size_t fit = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos;
    Utf8Next(text, next);
    // The first code point is taken even when it is too wide, so each call returns at least one
    // and the caller's loop moves on.
    if (fit > 0 && canvas.TextWidth(text.substr(0, next)) > width) break;
    fit = next;
    pos = next;
  }
  return fit;
}

// Greedy word wrap at blanks; the blanks at a break are dropped.
void WrapParagraph(const TCanvas& canvas, std::string_view paragraph, int width, bool breakWords,
                   std::vector<std::string>& lines) {
  std::string line;
  size_t pos = 0;
  while (pos < paragraph.size()) {
    size_t wordStart = paragraph.find_first_not_of(' ', pos);
    // Trailing blanks stay on the current line.
    if (wordStart == std::string_view::npos) {
      line.append(paragraph.substr(pos));
      break;
    }
    size_t wordEnd = paragraph.find(' ', wordStart);
    if (wordEnd == std::string_view::npos) wordEnd = paragraph.size();
    std::string candidate = line;
    // The candidate includes the blanks before the word, so the gap between words is measured with
    // it.
    candidate.append(paragraph.substr(pos, wordEnd - pos));
    pos = wordEnd;
    if (canvas.TextWidth(candidate) <= width) {
      line = std::move(candidate);
      continue;
    }
    std::string_view word = paragraph.substr(wordStart, wordEnd - wordStart);
    // A word that does not fit starts a new line; the blanks before it are dropped because word
    // starts after them.
    if (!line.empty()) {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      // The line's own leading blanks went with it.
      word = std::string_view(candidate);
    }
    std::string rest(word);
    while (breakWords && canvas.TextWidth(rest) > width) {
      size_t fit = FittingPrefix(canvas, rest, width);
      // Ends the loop when the rest is a single code point that is itself wider than width.
      if (fit == rest.size()) break;
      lines.push_back(rest.substr(0, fit));
      rest.erase(0, fit);
    }
    // Whatever remains starts the next line; without breakWords it may still be wider than width.
    line = std::move(rest);
  }
  lines.push_back(std::move(line));
}

// line, cut so that it ends in "..." within width when it is wider (or in
// any case with force).
std::string EndEllipsis(const TCanvas& canvas, const std::string& line, int width, bool force) {
  if (!force && canvas.TextWidth(line) <= width) return line;
  std::u32string chars = Utf8ToU32(line);
  // Code points are dropped from the end until the cut fits; at n == 0 the result is "..." alone,
  // even when that is wider.
  for (size_t n = chars.size();; --n) {
    std::string cut = U32ToUtf8(std::u32string_view(chars).substr(0, n)) + "...";
    if (n == 0 || canvas.TextWidth(cut) <= width) return cut;
  }
}

}  // namespace

int DrawText(TCanvas& canvas, std::string_view text, const TPixelRect& rect, unsigned flags) {
  const int width = rect.Width();
  std::vector<std::string> lines;
  if (flags & DT_SINGLELINE) {
    lines.emplace_back(text);
  } else {
    for (std::string_view paragraph : Paragraphs(text)) {
      if (flags & DT_WORDBREAK)
        WrapParagraph(canvas, paragraph, width, (flags & DT_EDITCONTROL) != 0, lines);
      else
        lines.emplace_back(paragraph);
    }
  }

  std::vector<int> heights;
  int total = 0;
  for (const std::string& line : lines) {
    heights.push_back(canvas.TextHeight(line));
    total += heights.back();
  }

  // Measuring returns before any vertical placement or drawing.
  if (flags & DT_CALCRECT) return total;

  int y = rect.Top;
  // Vertical alignment applies to a single line only; several lines always start at rect.Top.
  if (flags & DT_SINGLELINE) {
    if (flags & DT_BOTTOM)
      y = rect.Bottom - heights[0];
    else if (flags & DT_VCENTER)
      y = rect.Top + (rect.Height() - heights[0]) / 2;
  }

  size_t shown = lines.size();
  if ((flags & DT_EDITCONTROL) && !(flags & DT_SINGLELINE)) {
    int bottom = y;
    for (size_t i = 0; i < lines.size(); ++i) {
      bottom += heights[i];
      // i > 0 keeps the first line even when it is taller than the rectangle. With a height of 30
      // and lines of 14, the third line would end at 42, so two lines are shown.
      if (i > 0 && bottom > rect.Bottom) {
        shown = i;
        break;
      }
    }
  }

  // A null clip lets TextOut draw outside the rectangle.
  const TPixelRect* clip = (flags & DT_NOCLIP) ? nullptr : &rect;
  for (size_t i = 0; i < shown; ++i) {
    std::string line = lines[i];
    // The last line shown gets an ellipsis when lines below it were left out, even if it fits.
    if (flags & DT_END_ELLIPSIS) line = EndEllipsis(canvas, line, width, i + 1 == shown && shown < lines.size());
    int x = rect.Left;
    if (flags & DT_RIGHT)
      x = rect.Right - canvas.TextWidth(line);
    else if (flags & DT_CENTER)
      x = rect.Left + (width - canvas.TextWidth(line)) / 2;
    canvas.TextOut(x, y, line, clip);
    y += heights[i];
  }
  return total;
}

}  // namespace tarq
