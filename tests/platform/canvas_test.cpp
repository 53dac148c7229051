#include "platform/canvas.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/platform/recordingcanvas.h"

namespace tarq {
namespace {

TEST(CanvasTest, RectanglesGoThroughTheWorldTransformAndBack) {
  TRecordingCanvas canvas;
  const TPixelRect rect{10, 20, 31, 41};
  EXPECT_EQ(canvas.WorldToDevice(rect), rect);

  canvas.SetWorldTransform(TXForm::Scale(1.5, 1.5));
  // 31 * 1.5 = 46.5 rounds away from zero.
  EXPECT_EQ(canvas.WorldToDevice(rect), (TPixelRect{15, 30, 47, 62}));
  EXPECT_EQ(canvas.DeviceToWorld(TPixelRect{15, 30, 45, 60}), (TPixelRect{10, 20, 30, 40}));

  // A mirrored and shifted transform still gives an ordered rectangle.
  canvas.SetWorldTransform({-1, 0, 0, 2, 100, 5});
  EXPECT_EQ(canvas.WorldToDevice(rect), (TPixelRect{69, 45, 90, 87}));
  EXPECT_EQ(canvas.DeviceToWorld(canvas.WorldToDevice(rect)), rect);
}

TEST(CanvasTest, RectVisibleTestsTheDeviceRegion) {
  TRecordingCanvas canvas;
  EXPECT_TRUE(canvas.RectVisible({0, 0, 5, 5}));
  EXPECT_FALSE(canvas.RectVisible({5, 5, 5, 9})) << "an empty rectangle shows nothing";

  const TClipRegion region{{100, 100, 200, 200}, {300, 0, 310, 10}};
  canvas.SelectClipRegion(&region);
  struct {
    TPixelRect rect;
    bool visible;
  } const cases[] = {
      {{0, 0, 100, 100}, false},     // touches the corner only: the right edge is outside
      {{0, 0, 101, 101}, true},      // one pixel in
      {{150, 150, 160, 160}, true},  // inside
      {{200, 0, 300, 100}, false},   // between the two rectangles
      {{305, 5, 400, 400}, true},    // the second rectangle
  };
  for (const auto& c : cases)
    EXPECT_EQ(canvas.RectVisible(c.rect), c.visible) << TRecordingCanvas::Text(c.rect);

  // Regions are device pixels: at 200 % the logical rectangle (50, 50, 51, 51)
  // covers device pixels 100..101.
  canvas.SetWorldTransform(TXForm::Scale(2, 2));
  EXPECT_TRUE(canvas.RectVisible({50, 50, 51, 51}));
  EXPECT_FALSE(canvas.RectVisible({40, 40, 50, 50}));
}

TEST(CanvasTest, ClipScopeRestoresTheRegionBeforeEvenOnFailure) {
  TRecordingCanvas canvas;
  const TClipRegion outer{{0, 0, 50, 50}};
  const TClipRegion inner{{10, 10, 20, 20}};
  {
    TCanvasClip first(canvas, outer);
    try {
      TCanvasClip second(canvas, inner);
      ASSERT_EQ(*canvas.GetClipRegion(), inner);
      throw std::runtime_error("drawing failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_NE(canvas.GetClipRegion(), nullptr);
    EXPECT_EQ(*canvas.GetClipRegion(), outer);
  }
  EXPECT_EQ(canvas.GetClipRegion(), nullptr);
  EXPECT_EQ(canvas.Calls("clip"), (std::vector<std::string>{"clip 0,0,50,50", "clip 10,10,20,20",
                                                            "clip 0,0,50,50", "clip none"}));
}

TEST(CanvasTest, ColorsResolveToPlainValues) {
  EXPECT_EQ(ColorToRGB(0x00C0C0C0), 0xC0C0C0u);
  EXPECT_EQ(ColorToRGB(0x80000005), 0xFFFFFFu);  // window
  EXPECT_EQ(ColorToRGB(0x80000008), 0x000000u);  // window text
  EXPECT_EQ(ColorToRGB(0x8000000F), 0xF0F0F0u);  // button face
  EXPECT_EQ(ColorToRGB(0x800000FF), 0x000000u);  // no such system colour
  EXPECT_EQ(ColorToRGB(0x20FF0000), 0xFF0000u);  // a marker bit is dropped
}

}  // namespace
}  // namespace tarq
