/*
 * Keeps integers ascending and distinct in one vector, so each search is a binary search with
 * lower_bound or upper_bound. The searches return positions, which Items turns back into values.
 * Add, Remove and RemoveRange keep the order; Shift adds delta in place without sorting again.
 */
#include "grid/sortedlist.h"

#include <algorithm>

namespace tarq {

void TSortedList::Add(int value) {
  auto it = std::lower_bound(items_.begin(), items_.end(), value);
  if (it == items_.end() || *it != value) items_.insert(it, value);
}

int TSortedList::IndexOf(int value) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), value);
  return it != items_.end() && *it == value ? static_cast<int>(it - items_.begin()) : -1;
}

void TSortedList::Remove(int value) {
  auto it = std::lower_bound(items_.begin(), items_.end(), value);
  if (it != items_.end() && *it == value) items_.erase(it);
}

int TSortedList::FirstAtLeast(int value) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), value);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

int TSortedList::LastAtMost(int value) const {
  auto it = std::upper_bound(items_.begin(), items_.end(), value);
  // For items {2, 5, 9}, LastAtMost(6) gives 1; a value below every item gives -1 by the
  // subtraction.
  return static_cast<int>(it - items_.begin()) - 1;
}

int TSortedList::FirstAbove(int value) const {
  auto it = std::upper_bound(items_.begin(), items_.end(), value);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

int TSortedList::LastBelow(int value) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), value);
  // For items {2, 5, 9}, LastBelow(5) gives 0, and LastBelow(2) gives -1.
  return static_cast<int>(it - items_.begin()) - 1;
}

void TSortedList::Shift(int from, int delta) {
  for (int& item : items_)
    if (item >= from) item += delta;
}

void TSortedList::RemoveRange(int first, int last) {
  auto lo = std::lower_bound(items_.begin(), items_.end(), first);
  // The upper search starts at lo, so when first > last, hi equals lo and nothing is erased.
  auto hi = std::upper_bound(lo, items_.end(), last);
  items_.erase(lo, hi);
}

}  // namespace tarq
