/*
 * Keeps window rectangles within plus or minus kPlacementLimit and on the screens: each input
 * passes through BoundedRect, and sums such as Left + Width are computed in 64 bits.
 * ReadPlacementValue turns stored text into such a bounded number, FitRectInArea shrinks and moves
 * a rectangle into an area, and FitRectOnScreens picks a screen with ScreenOfRect and fits into
 * its Available area.
 */
#include "platform/windowfit.h"

#include <algorithm>
#include <cstdint>

#include "platform/settingsstore.h"

namespace tarq {

namespace {

// Widths and heights pass low 0, so a negative size becomes 0.
int Bounded(std::int64_t value, std::int64_t low = -kPlacementLimit) {
  return static_cast<int>(std::clamp<std::int64_t>(value, low, kPlacementLimit));
}

// The start of a span of size placed at start, moved into [low, low + room):
// a span larger than the room starts at low.
std::int64_t MovedInto(std::int64_t start, std::int64_t size, std::int64_t low, std::int64_t room) {
  // Start 900, size 300, low 0, room 1000: min(900, 700) gives 700, so the right edge lands on
  // 1000.
  return std::max(low, std::min(start, low + room - size));
}

// The common part of two spans, none when they do not meet.
std::int64_t Overlap(std::int64_t start1, std::int64_t size1, std::int64_t start2, std::int64_t size2) {
  // Spans [0, 100) and [50, 200) share 100 - 50 = 50.
  return std::max<std::int64_t>(0, std::min(start1 + size1, start2 + size2) - std::max(start1, start2));
}

}  // namespace

TScreenRect BoundedRect(const TScreenRect& rect) {
  return TScreenRect{Bounded(rect.Left), Bounded(rect.Top), Bounded(rect.Width, 0), Bounded(rect.Height, 0)};
}

bool ReadPlacementValue(const TSettingsStore& store, const std::string& key, const std::string& name, int& value) {
  std::string text;
  if (!store.ReadValue(key, name, text)) return false;
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  if (first == std::string::npos) return false;
  std::size_t at = first;
  const bool negative = text[at] == '-';
  if (text[at] == '-' || text[at] == '+') ++at;
  // A lone sign, such as "-", is rejected; on any failure value is left unchanged.
  if (at > last) return false;
  // Digits past the bound change nothing: the number saturates there.
  std::int64_t number = 0;
  for (; at <= last; ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
    // Capping at kPlacementLimit + 1, which fits an int, keeps number * 10 within int64 however
    // many digits follow.
    number = std::min<std::int64_t>(number * 10 + (text[at] - '0'), kPlacementLimit + 1);
  }
  value = Bounded(negative ? -number : number);
  return true;
}

TScreenRect FitRectInArea(const TScreenRect& rect, const TScreenRect& area, int leastWidth, int leastHeight) {
  const TScreenRect r = BoundedRect(rect);
  const TScreenRect a = BoundedRect(area);
  // The least size wins even over a smaller area; MovedInto then starts such a rectangle at the
  // area's left edge.
  const std::int64_t width = std::max<std::int64_t>(std::min(r.Width, a.Width), std::clamp(leastWidth, 0, kPlacementLimit));
  const std::int64_t height =
      std::max<std::int64_t>(std::min(r.Height, a.Height), std::clamp(leastHeight, 0, kPlacementLimit));
  return TScreenRect{Bounded(MovedInto(r.Left, width, a.Left, a.Width)),
                     Bounded(MovedInto(r.Top, height, a.Top, a.Height)), Bounded(width, 0), Bounded(height, 0)};
}

int ScreenOfRect(const TScreenRect& rect, const std::vector<TScreenArea>& screens, int primary) {
  if (screens.empty()) return -1;
  const TScreenRect r = BoundedRect(rect);
  int best = -1;
  std::int64_t bestArea = 0;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const TScreenRect s = BoundedRect(screens[i].Geometry);
    const std::int64_t area = Overlap(r.Left, r.Width, s.Left, s.Width) * Overlap(r.Top, r.Height, s.Top, s.Height);
    // Strict greater keeps the first screen on equal overlap.
    if (area > bestArea) {
      best = static_cast<int>(i);
      bestArea = area;
    }
  }
  if (best >= 0) return best;
  // With no overlap at all, a valid primary index is used, otherwise screen 0.
  return primary >= 0 && static_cast<std::size_t>(primary) < screens.size() ? primary : 0;
}

TScreenRect FitRectOnScreens(const TScreenRect& rect, const std::vector<TScreenArea>& screens, int leastWidth,
                             int leastHeight) {
  const int screen = ScreenOfRect(rect, screens);
  if (screen < 0) return BoundedRect(rect);
  return FitRectInArea(rect, screens[screen].Available, leastWidth, leastHeight);
}

}  // namespace tarq
