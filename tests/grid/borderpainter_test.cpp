/*
 * Checks TBorderPainter, which takes cell sides through AddBorders or single edges through
 * AddSegment. It merges segments that cover the same edge into one, choosing which line survives.
 * It sorts segments by top y and then left x, and groups them into buckets of equal pen. Flush
 * draws each bucket as one pen call plus one polyline, and TRecordingCanvas records these as
 * strings. Segments stay after a flush until Reset.
 */
#include "grid/borderpainter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grid/style.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

// The recorded pen prints clRed as 0000FF and clBlue as FF0000. The expected strings below follow
// that order.
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;

// Uses a fresh canvas each time. Calling it twice flushes twice and does not clear the painter.
std::vector<std::string> Drawn(TBorderPainter& painter) {
  TRecordingCanvas canvas;
  painter.Flush(canvas);
  return canvas.calls;
}

TEST(BorderPainterTest, ASharedEdgeIsDrawnOnceWithTheStrongerLine) {
  // Cell A's right border is thin, cell B's left border medium; the order of
  // the cells does not matter.
  TFastStyle thinRight, mediumLeft;
  thinRight.SetBorder(sdRight, 1);
  mediumLeft.SetBorder(sdLeft, 2);
  for (bool thinFirst : {true, false}) {
    TBorderPainter painter;
    // Hiding grid lines drops the unstyled sides of both cells, so the shared edge at x=50 is the
    // only segment left to count.
    painter.HideGridLines = true;
    const auto a = [&] { painter.AddBorders(&thinRight, {0, 0, 50, 20}, bdAll, 0); };
    const auto b = [&] { painter.AddBorders(&mediumLeft, {50, 0, 100, 20}, bdAll, 0); };
    if (thinFirst) {
      a();
      b();
    } else {
      b();
      a();
    }
    EXPECT_EQ(painter.Count(), 1);
    EXPECT_EQ(Drawn(painter), (std::vector<std::string>{"pen 000000 2 solid", "polyline 50,0 50,20"}))
        << thinFirst;
  }
}

// A grid-line colour loses to any other colour, even with a greater kind. Otherwise the greater
// kind wins, and an equal kind keeps the colour given first.
TEST(BorderPainterTest, WhichLineKeepsASharedEdge) {
  struct {
    const char* name;
    uint8_t kind1;
    TColor color1;
    uint8_t kind2;
    TColor color2;
    const char* pen;
  } const cases[] = {
      {"a coloured border over a grid line", 1, clGridLine, 1, clRed, "pen 0000FF 1 solid"},
      {"a grid line under a coloured border", 1, clRed, 1, clGridLine, "pen 0000FF 1 solid"},
      {"a greater kind wins", 3, clRed, 5, clBlue, "pen FF0000 3 solid"},
      {"a smaller kind loses", 5, clBlue, 3, clRed, "pen FF0000 3 solid"},
      {"an equal kind keeps the first colour", 2, clBlue, 2, clRed, "pen FF0000 2 solid"},
      {"a silver line of a greater kind loses all the same", 4, clGridLine, 1, clRed, "pen 0000FF 1 solid"},
  };
  for (const auto& c : cases) {
    TBorderPainter painter;
    painter.AddSegment({10, 0}, {10, 30}, c.kind1, c.color1);
    // The same edge given from its other end.
    painter.AddSegment({10, 30}, {10, 0}, c.kind2, c.color2);
    EXPECT_EQ(Drawn(painter), (std::vector<std::string>{c.pen, "polyline 10,0 10,30"})) << c.name;
  }
}

TEST(BorderPainterTest, AllSidesOfACellInOrder) {
  TBorderPainter painter;
  TFastStyle style;
  style.SetBorder(sdBottom, 5);
  style.BorderColors[sdBottom] = clBlue;
  // Sides without a border become grey grid lines of width 1. Bottom kind 5 becomes width 3.
  painter.AddBorders(&style, {10, 20, 60, 40}, bdAll, 0);
  // Segments go by top y, then left x: top, left, right, bottom; the grid
  // lines form one bucket, the blue border another.
  EXPECT_EQ(Drawn(painter), (std::vector<std::string>{
                                "pen C0C0C0 1 solid", "polyline 10,20 60,20; 10,20 10,40; 60,20 60,40",
                                "pen FF0000 3 solid", "polyline 10,40 60,40"}));
}

TEST(BorderPainterTest, HiddenGridLinesLeaveOnlyBordersAndTheSelectionFrame) {
  TBorderPainter painter;
  painter.HideGridLines = true;
  painter.AddBorders(nullptr, {0, 0, 50, 20}, bdAll, 0);
  EXPECT_EQ(painter.Count(), 0);
  EXPECT_TRUE(Drawn(painter).empty());

  // The last argument marks frame sides. They are drawn black with width 3 even with no style and
  // with grid lines hidden.
  painter.AddBorders(nullptr, {0, 0, 50, 20}, bdAll, bdTop | bdLeft);
  EXPECT_EQ(Drawn(painter),
            (std::vector<std::string>{"pen 000000 3 solid", "polyline 0,0 50,0; 0,0 0,20"}));
  // The frame wins over a border of a style too.
  TFastStyle style;
  style.SetBorder(sdTop, 2);
  // The frame from the call above is still held, because flushing keeps segments.
  painter.AddBorders(&style, {0, 0, 50, 20}, bdTop, 0);
  EXPECT_EQ(Drawn(painter)[0], "pen 000000 3 solid");
}

// Blue's only segment, at y=10 x=0, sorts first. So blue's bucket comes before red's, even though
// red was added first.
TEST(BorderPainterTest, BucketsFollowTheSegmentOrderNotTheOrderOfAdding) {
  TBorderPainter painter;
  painter.AddSegment({0, 50}, {10, 50}, 1, clRed);
  painter.AddSegment({0, 10}, {10, 10}, 1, clBlue);
  painter.AddSegment({0, 30}, {10, 30}, 1, clRed);
  painter.AddSegment({20, 10}, {30, 10}, 1, clRed);
  EXPECT_EQ(Drawn(painter), (std::vector<std::string>{"pen FF0000 1 solid", "polyline 0,10 10,10",
                                                      "pen 0000FF 1 solid",
                                                      "polyline 20,10 30,10; 0,30 10,30; 0,50 10,50"}));
}

// Kind 42 has no pen, so only the colour changes. Width and style carry over from kind 10's pen.
TEST(BorderPainterTest, AKindWithoutAPenKeepsThePenBefore) {
  TBorderPainter painter;
  painter.AddSegment({0, 0}, {10, 0}, 10, clRed);
  painter.AddSegment({0, 5}, {10, 5}, 42, clBlue);
  EXPECT_EQ(Drawn(painter), (std::vector<std::string>{"pen 0000FF 2 dashdot", "polyline 0,0 10,0",
                                                      "pen FF0000 2 dashdot", "polyline 0,5 10,5"}));
}

TEST(BorderPainterTest, PensOfTheLineKinds) {
  const char* const expected[] = {"1 solid",      "2 solid",  "1 dash",       "1 dot",
                                  "3 solid",      "2 insideframe", "2 dash", "2 dash",
                                  "1 dashdot",    "2 dashdot", "1 dashdotdot", "2 dashdotdot",
                                  "1 dashdotdot"};
  for (int kind = 1; kind <= 13; ++kind) {
    TBorderPainter painter;
    painter.AddSegment({0, 0}, {1, 0}, static_cast<uint8_t>(kind), clBlack);
    EXPECT_EQ(Drawn(painter)[0], std::string("pen 000000 ") + expected[kind - 1]) << kind;
  }
  int width = 0;
  TPenStyle style = psSolid;
  // Only kinds 1 to 13 have a pen. Both 0 and 14 give false.
  EXPECT_FALSE(LineKindPen(0, width, style));
  EXPECT_FALSE(LineKindPen(14, width, style));
}

TEST(BorderPainterTest, EveryColourGetsItsBucket) {
  // Far more colour and kind pairs than a fixed table of buckets would hold.
  TBorderPainter painter;
  // Three hundred distinct colours make 300 buckets of two calls each. The last colour, 300,
  // prints as 00012C.
  for (int i = 0; i < 300; ++i) painter.AddSegment({0, i}, {5, i}, 1, static_cast<TColor>(i + 1));
  const std::vector<std::string> calls = Drawn(painter);
  ASSERT_EQ(calls.size(), 600u);
  EXPECT_EQ(calls[598], "pen 00012C 1 solid");
  EXPECT_EQ(calls[599], "polyline 0,299 5,299");
}

TEST(BorderPainterTest, FlushRedrawsUntilReset) {
  TBorderPainter painter;
  painter.AddSegment({0, 0}, {10, 0}, 1, clRed);
  EXPECT_TRUE(painter.Dirty());
  EXPECT_EQ(Drawn(painter).size(), 2u);
  EXPECT_FALSE(painter.Dirty());
  EXPECT_EQ(Drawn(painter).size(), 2u);
  painter.AddSegment({0, 0}, {10, 0}, 1, clBlue);
  // The edge already exists, and an equal kind keeps the first colour, so the painter stays clean.
  EXPECT_FALSE(painter.Dirty()) << "an equal kind in another colour changes nothing";
  painter.Reset();
  EXPECT_TRUE(Drawn(painter).empty());
}

}  // namespace
}  // namespace tarq
