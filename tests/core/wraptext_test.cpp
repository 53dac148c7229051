#include "core/wraptext.h"

#include <string>

#include <gtest/gtest.h>

#include "core/hyphenation.h"
#include "platform/codepage.h"

namespace tarq {
namespace {

// Every character 10 pixels wide except "Ж" (100), lines 16 pixels high.
class TFixedMeasurer : public ITextMeasurer {
 public:
  int TextWidth(std::string_view text) const override {
    int width = 0;
    for (char32_t ch : Utf8ToU32(text)) width += ch == U'Ж' ? 100 : 10;
    return width;
  }
  int TextHeight(std::string_view) const override { return 16; }
};

// Marks shown as "|" so that expectations stay readable.
std::string Marked(std::string_view text) {
  std::string out = HyphenateText(text);
  for (char& c : out)
    if (c == static_cast<char>(kHyphenationMark)) c = '|';
  return out;
}

TEST(HyphenateTextTest, MarksSyllableBreaks) {
  const std::pair<std::string, std::string> cases[] = {
      {"молоко", "мо|ло|ко"},
      {"масса", "мас|са"},
      {"молоко молоко", "мо|ло|ко мо|ло|ко"},
      {"подъезд", "подъ|езд"},
      {"большой", "боль|шой"},
      {"сестра", "сес|тра"},
      {"banana", "ba|na|na"},
      {"мама", "ма|ма"},
      {"да", "да"},
      {"", ""},
      {"12345", "12345"},
      {"ёлочка", "ёлоч|ка"},
      // Ё is no letter: it ends the word before it
      {"учёба", "учёба"},
  };
  for (const auto& [text, marked] : cases) EXPECT_EQ(Marked(text), marked) << text;
}

struct TWrapCase {
  const char* what;
  std::string text;
  int width;
  std::string lines;
  int height;
};

TEST(WrapTextTest, BreaksLinesToFitTheWidth) {
  // The usable width is the width less that of "w" (10).
  const TWrapCase cases[] = {
      {"blanks and syllables", "молоко молоко", 60, "моло-\r\nко \r\nмоло-\r\nко", 64},
      {"wide enough", "молоко молоко", 200, "молоко молоко", 16},
      {"line feeds, CR dropped", "да\r\nнет\n\nок", 200, "да\r\nнет\r\n\r\nок", 64},
      // "1234" reaches the usable 40 with no place to break, so its last
      // character moves on to the next line
      {"no place to break", "1234567", 50, "123\r\n4567", 32},
      {"narrower than www", "молоко молоко", 29, "молоко молоко", 16},
      // a glyph wider than the line still gets a line of its own
      {"glyph wider than the line", "ЖЖ", 60, "Ж\r\nЖ", 32},
      {"empty", "", 60, "", 0},
  };
  TFixedMeasurer canvas;
  for (const auto& c : cases) {
    std::string lines = "old";
    int height = -1;
    WrapText(canvas, c.text, c.width, lines, height);
    EXPECT_EQ(lines, c.lines) << c.what;
    EXPECT_EQ(height, c.height) << c.what;
  }
}

}  // namespace
}  // namespace tarq
