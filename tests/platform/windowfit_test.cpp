// The fitting of a stored window rect onto the screens of this run.
#include "platform/windowfit.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

#include "platform/settingsstore.h"
#include "tempdir.h"

namespace tarq {

// Rects in failure messages as people read them.
void PrintTo(const TScreenRect& rect, std::ostream* out) {
  *out << rect.Left << "," << rect.Top << " " << rect.Width << "x" << rect.Height;
}

namespace {

// A screen without panels: its usable area is the same rect as its geometry.
TScreenArea Screen(const TScreenRect& geometry) { return TScreenArea{geometry, geometry}; }

// Stored is the rect read back and Screens lists this run's screens, the primary first. LeastWidth
// and LeastHeight give the smallest size allowed, and Fitted is the expected result.
struct TFitCase {
  const char* What;
  TScreenRect Stored;
  std::vector<TScreenArea> Screens;
  int LeastWidth;
  int LeastHeight;
  TScreenRect Fitted;
};

TEST(WindowFit, AStoredRectComesBackAsStoredElseMovedAndCutOnlyWhereLargerThanItsScreen) {
  const TScreenArea small = Screen({0, 0, 1024, 768});
  const TScreenArea narrow = Screen({0, 0, 800, 600});
  // The second monitor right of the first, the first the primary.
  const TScreenArea second = Screen({1024, 0, 1280, 1024});
  // A panel along the top of the screen.
  const TScreenArea underPanel{{0, 0, 1024, 768}, {0, 27, 1024, 741}};
  // An 800-wide rect at left 1300 on a 1024-wide screen moves to 1024-800 = 224. A rect spanning
  // 900..1500 lies mostly on the second monitor, so it moves to that monitor's edge at 1024. On no
  // screen, a 300-high rect goes to the primary at top 768-300 = 468. A least width above the
  // screen's wins (823 on 800). Extreme ints, and every value when there are no screens, are
  // clamped to ±kPlacementLimit.
  const TFitCase cases[] = {
      {"fits", {300, 100, 600, 400}, {small}, 100, 100, {300, 100, 600, 400}},
      {"the editing window off to the right is moved, not cut", {1300, 100, 800, 600}, {small}, 100, 100,
       {224, 100, 800, 600}},
      {"larger than the screen is cut to it, no further", {3000, 2500, 1500, 1200}, {small}, 388, 173,
       {0, 0, 1024, 768}},
      {"fits the second monitor", {1100, 50, 1100, 900}, {small, second}, 100, 100, {1100, 50, 1100, 900}},
      {"mostly on the second monitor", {900, 100, 600, 400}, {small, second}, 100, 100, {1024, 100, 600, 400}},
      {"the second monitor gone", {1100, 50, 1100, 900}, {small}, 100, 100, {0, 0, 1024, 768}},
      {"on no screen goes to the primary", {-5000, 9000, 400, 300}, {small, second}, 100, 100, {0, 468, 400, 300}},
      {"under the panel", {10, 0, 500, 300}, {underPanel}, 100, 100, {10, 27, 500, 300}},
      {"least width larger than the screen: at its left edge", {300, 500, 1200, 450}, {narrow}, 823, 300,
       {0, 150, 823, 450}},
      {"least size larger both ways: at the top-left corner", {1300, 100, 900, 700}, {narrow}, 900, 650,
       {0, 0, 900, 650}},
      {"too small grows to the least size", {10, 10, 20, -30}, {small}, 100, 100, {10, 10, 100, 100}},
      {"at the upper limits of int", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {small, second}, 100, 100,
       {0, 0, 1024, 768}},
      {"far right, of ordinary size", {INT_MAX, 100, 800, 600}, {small}, 100, 100, {224, 100, 800, 600}},
      {"at the lower limits of int", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {small}, 100, 100, {0, 0, 1024, 768}},
      {"sizes at the lower limit of int", {100, 100, INT_MIN, INT_MIN}, {small}, 0, 0, {100, 100, 0, 0}},
      {"least size at the limit of int", {100, 100, 300, 200}, {small}, INT_MAX, INT_MAX,
       {0, 0, kPlacementLimit, kPlacementLimit}},
      {"no screens: bounded as it is", {INT_MAX, INT_MIN, INT_MAX, -1}, {}, 100, 100,
       {kPlacementLimit, -kPlacementLimit, kPlacementLimit, 0}},
  };
  for (const TFitCase& c : cases) {
    EXPECT_EQ(FitRectOnScreens(c.Stored, c.Screens, c.LeastWidth, c.LeastHeight), c.Fitted) << c.What;
  }
}

// Whole numbers, with a sign and surrounding blanks, are read and clamped to ±kPlacementLimit even
// past 64 bits. Anything else returns false and leaves value as it was.
TEST(WindowFit, StoredValuesAreReadBoundedAndOnlyWhenWholeNumbers) {
  test::TempDir dir;
  TSettingsStore store(dir.File("registry.ini"));
  const struct {
    const char* Text;
    bool Read;
    int Value;
  } cases[] = {
      {"1300", true, 1300},
      {"-40", true, -40},
      {" 25 ", true, 25},
      {"+7", true, 7},
      {"2147483647", true, kPlacementLimit},
      {"-2147483648", true, -kPlacementLimit},
      {"99999999999999999999999", true, kPlacementLimit},
      {"-99999999999999999999999", true, -kPlacementLimit},
      {"12px", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"1e3", false, 0},
  };
  for (const auto& c : cases) {
    // Each case rewrites the same key, so the read sees only this case's text.
    store.WriteValue("Software\\Window", "Left", c.Text);
    int value = 0;
    EXPECT_EQ(ReadPlacementValue(store, "Software\\Window", "Left", value), c.Read) << c.Text;
    EXPECT_EQ(value, c.Value) << c.Text;
  }
  // A key never written returns false and keeps the caller's 5.
  int value = 5;
  EXPECT_FALSE(ReadPlacementValue(store, "Software\\Window", "Top", value));
  EXPECT_EQ(value, 5);
}

}  // namespace
}  // namespace tarq
