/*
 * Checks DrawText's layout through the text calls a recording canvas logs. Each case draws into a
 * fresh canvas and compares entries of the form "text x,y 'string' clip ...", so position, line
 * splitting, ellipsis and clipping are all read from those strings. A second test checks the
 * returned height and that DT_CALCRECT only measures. A third checks that a turned font is still
 * placed as level text.
 */
#include "platform/drawtext.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

// The recording canvas's default font: 6 pixels a character, lines of 16.
struct TDrawTextCase {
  const char* name;
  std::string text;
  TPixelRect rect;
  unsigned flags;
  // The text calls the canvas should log, in order: the reference point, the string drawn and,
  // unless DT_NOCLIP is set, the clip rectangle.
  std::vector<std::string> calls;
};

// With 6-pixel characters in the 60 by 40 box, "abc" is 18 wide, so centred it starts at (60-18)/2
// = 21 and right-aligned at 42. A single 16-pixel line sits at 40-16 = 24 at the bottom and at 12
// in the middle. "абв" is six bytes but three code points, so it also starts at 42.
TEST(DrawTextTest, LaysOutLikeTheWindowsRoutine) {
  const TPixelRect box{0, 0, 60, 40};
  const std::string clip = " clip 0,0,60,40";
  // Word break fits "aaa bbb" in 42 pixels but not "aaa bbb ccc" in 66; centred, the two lines
  // start at 9 and 21. Ten characters fill the 60-pixel width, which is where DT_EDITCONTROL cuts
  // a long word and where "abcdefg..." ends. The line-break case goes on to y 48, below the box,
  // since only DT_EDITCONTROL leaves out lines past the bottom.
  const TDrawTextCase cases[] = {
      {"left", "abc", box, DT_LEFT, {"text 0,0 'abc'" + clip}},
      {"centre", "abc", box, DT_CENTER, {"text 21,0 'abc'" + clip}},
      {"right", "abc", box, DT_RIGHT, {"text 42,0 'abc'" + clip}},
      {"bottom of one line", "abc", box, DT_SINGLELINE | DT_BOTTOM, {"text 0,24 'abc'" + clip}},
      {"middle of one line", "abc", box, DT_SINGLELINE | DT_VCENTER, {"text 0,12 'abc'" + clip}},
      {"bottom ignored on several lines", "abc", box, DT_BOTTOM, {"text 0,0 'abc'" + clip}},
      {"code points, not bytes", "абв", box, DT_RIGHT, {"text 42,0 'абв'" + clip}},
      {"every kind of line break",
       "a\r\nb\rc\nd",
       box,
       DT_LEFT,
       {"text 0,0 'a'" + clip, "text 0,16 'b'" + clip, "text 0,32 'c'" + clip, "text 0,48 'd'" + clip}},
      {"one line keeps its breaks", "a\r\nb", box, DT_SINGLELINE, {"text 0,0 'a\r\nb'" + clip}},
      {"word break drops the blank", "aaa bbb ccc", box, DT_WORDBREAK,
       {"text 0,0 'aaa bbb'" + clip, "text 0,16 'ccc'" + clip}},
      {"word break aligns each line", "aaa bbb ccc", box, DT_WORDBREAK | DT_CENTER,
       {"text 9,0 'aaa bbb'" + clip, "text 21,16 'ccc'" + clip}},
      {"a long word stays whole", "abcdefghijklmn", box, DT_WORDBREAK, {"text 0,0 'abcdefghijklmn'" + clip}},
      {"a long word broken like an edit control", "xx abcdefghijklmn", TPixelRect{0, 0, 60, 48},
       DT_WORDBREAK | DT_EDITCONTROL,
       {"text 0,0 'xx' clip 0,0,60,48", "text 0,16 'abcdefghij' clip 0,0,60,48", "text 0,32 'klmn' clip 0,0,60,48"}},
      {"partial last line left out", "a\nb\nc", box, DT_EDITCONTROL,
       {"text 0,0 'a'" + clip, "text 0,16 'b'" + clip}},
      {"the first line shows even in part", "a\nb", TPixelRect{0, 0, 60, 10}, DT_EDITCONTROL,
       {"text 0,0 'a' clip 0,0,60,10"}},
      {"end ellipsis", "abcdefghijklmn", box, DT_SINGLELINE | DT_END_ELLIPSIS,
       {"text 0,0 'abcdefg...'" + clip}},
      {"no ellipsis when it fits", "abcdefghij", box, DT_SINGLELINE | DT_END_ELLIPSIS,
       {"text 0,0 'abcdefghij'" + clip}},
      {"ellipsis after the last line shown", "a\nb\nc", box, DT_EDITCONTROL | DT_END_ELLIPSIS,
       {"text 0,0 'a'" + clip, "text 0,16 'b...'" + clip}},
      {"no clipping", "abc", box, DT_NOCLIP, {"text 0,0 'abc'"}},
      {"ampersand drawn as it stands", "A&B", box, DT_LEFT, {"text 0,0 'A&B'" + clip}},
      {"empty text still sets a line", "", box, DT_LEFT, {"text 0,0 ''" + clip}},
  };
  // A fresh canvas for each case, so only that case's calls are compared.
  for (const TDrawTextCase& c : cases) {
    TRecordingCanvas canvas;
    DrawText(canvas, c.text, c.rect, c.flags);
    EXPECT_EQ(canvas.Calls("text"), c.calls) << c.name;
  }
}

// Three 16-pixel lines make 48 even though the third is not drawn. With Arial at -20 the canvas
// gives 23-pixel lines, and the word-broken text takes three of them.
TEST(DrawTextTest, ReturnsTheHeightOfEveryLaidOutLine) {
  TRecordingCanvas canvas;
  // Three lines, one of them left out of the drawing.
  EXPECT_EQ(DrawText(canvas, "a\nb\nc", TPixelRect{0, 0, 60, 40}, DT_EDITCONTROL), 48);
  canvas.SetFont(TCanvasFont{.Name = "Arial", .Height = -20});
  EXPECT_EQ(DrawText(canvas, "a", TPixelRect{0, 0, 60, 40}, DT_SINGLELINE), 23);
  // Measuring only draws nothing.
  canvas.calls.clear();
  // DT_CALCRECT still lays out and returns the height, but the log, cleared just before, must stay
  // empty.
  EXPECT_EQ(DrawText(canvas, "aaa bbb ccc", TPixelRect{0, 0, 60, 40}, DT_WORDBREAK | DT_CALCRECT), 3 * 23);
  EXPECT_EQ(canvas.calls, std::vector<std::string>{});
}

TEST(DrawTextTest, TurnedFontsAreSetAtTheUnturnedPosition) {
  // The reference point is laid out as for level text; the canvas turns the
  // text about it.
  TRecordingCanvas canvas;
  canvas.SetFont(TCanvasFont{.Name = "Arial", .Height = -13, .Escapement = 900, .Orientation = 900});
  canvas.calls.clear();
  // Level layout puts a single bottom line at 110 less 16, which is 94, and keeps x at the
  // rectangle's left, 10, although the font is turned.
  DrawText(canvas, "up", TPixelRect{10, 10, 30, 110}, DT_SINGLELINE | DT_BOTTOM);
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{"text 10,94 'up' clip 10,10,30,110"}));
}

}  // namespace
}  // namespace tarq
