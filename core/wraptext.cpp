// Word wrap of cell texts.
#include "core/wraptext.h"

#include "core/hyphenation.h"
#include "platform/codepage.h"

namespace tarq {

namespace {

bool IsBreakChar(char32_t ch) {
  return ch == U'\n' || ch == U'\r' || ch == U' ' || ch == U'!' || ch == U',' || ch == U'.' ||
         ch == U'/' || ch == U':' || ch == U';' || ch == U'?';
}

}  // namespace

void WrapText(const ITextMeasurer& canvas, std::string_view text, int width, std::string& lines,
              int& height) {
  if (width < canvas.TextWidth("www")) {
    lines = std::string(text);
    height = canvas.TextHeight(text);
    return;
  }
  lines.clear();
  height = 0;
  const std::u32string chars = Utf8ToU32(HyphenateText(text));
  const int usable = width - canvas.TextWidth("w");
  auto widthOf = [&canvas](const std::u32string& line) { return canvas.TextWidth(U32ToUtf8(line)); };

  size_t pos = 0;
  bool first = true;
  while (pos < chars.size()) {
    std::u32string line;
    bool endedByFeed = false;
    // The first character is always taken, so that every line moves on.
    while (pos < chars.size() && (line.empty() || widthOf(line) < usable)) {
      char32_t ch = chars[pos++];
      if (ch == U'\n') {
        endedByFeed = true;
        break;
      }
      if (ch != kHyphenationMark && ch != U'\r') line += ch;
    }

    if (!endedByFeed && pos < chars.size()) {
      // Move the end back to the last break character or syllable mark.
      const std::u32string taken = line;
      const size_t takenEnd = pos;
      bool atMark = false;
      while (!line.empty() && !IsBreakChar(line.back())) {
        if (chars[pos - 1] == kHyphenationMark) {
          atMark = true;
          break;
        }
        line.pop_back();
        --pos;
      }
      if (!line.empty()) {
        if (atMark) line += U'-';
      } else if (taken.size() > 1) {
        // No place to break: the last character taken starts the next line.
        line = taken.substr(0, taken.size() - 1);
        pos = takenEnd - 1;
      } else {
        line = taken;
        pos = takenEnd;
      }
    }

    std::string lineText = U32ToUtf8(line);
    height += canvas.TextHeight(lineText);
    if (!first) lines += "\r\n";
    lines += lineText;
    first = false;
  }
}

}  // namespace tarq
