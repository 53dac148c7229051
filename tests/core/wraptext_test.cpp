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

TEST(WrapTextTest, BreaksAtBlanksAndSyllables) {
  TFixedMeasurer canvas;
  std::string lines;
  int height = 0;
  WrapText(canvas, "молоко молоко", 60, lines, height);
  EXPECT_EQ(lines, "моло-\r\nко \r\nмоло-\r\nко");
  EXPECT_EQ(height, 64);

  WrapText(canvas, "молоко молоко", 200, lines, height);
  EXPECT_EQ(lines, "молоко молоко");
  EXPECT_EQ(height, 16);
}

TEST(WrapTextTest, EndsLinesAtLineFeeds) {
  TFixedMeasurer canvas;
  std::string lines;
  int height = 0;
  WrapText(canvas, "да\r\nнет\n\nок", 200, lines, height);
  EXPECT_EQ(lines, "да\r\nнет\r\n\r\nок");
  EXPECT_EQ(height, 64);
}

TEST(WrapTextTest, CutsWordsWithoutBreakAtTheWidth) {
  TFixedMeasurer canvas;
  std::string lines;
  int height = 0;
  // usable width 40: "1234" reaches it and has no place to break, so its
  // last character moves on to the next line
  WrapText(canvas, "1234567", 50, lines, height);
  EXPECT_EQ(lines, "123\r\n4567");
  EXPECT_EQ(height, 32);
}

TEST(WrapTextTest, NarrowWidthKeepsTheTextWhole) {
  TFixedMeasurer canvas;
  std::string lines;
  int height = 0;
  WrapText(canvas, "молоко молоко", 29, lines, height);
  EXPECT_EQ(lines, "молоко молоко");
  EXPECT_EQ(height, 16);
}

TEST(WrapTextTest, GivesAGlyphWiderThanTheLineALineOfItsOwn) {
  TFixedMeasurer canvas;
  std::string lines;
  int height = 0;
  WrapText(canvas, "ЖЖ", 60, lines, height);
  EXPECT_EQ(lines, "Ж\r\nЖ");
  EXPECT_EQ(height, 32);

  WrapText(canvas, "", 60, lines, height);
  EXPECT_EQ(lines, "");
  EXPECT_EQ(height, 0);
}

}  // namespace
}  // namespace tarq
