/*
 * Keeps eleven sorted lists of marked rows, one per level from -5 to 5. Insertions and deletions
 * shift every list, so the marks stay on their rows. HeadersAt and FootersAt read the nearest runs
 * of marked rows above or below a position.
 */
#include "grid/fastheaders.h"

#include <algorithm>
#include <climits>

namespace tarq {

void TFastHeaders::RowsInserted(int row, int count) {
  for (TSortedList& list : lists_) list.Shift(row, count);
}

void TFastHeaders::RowsDeleted(int first, int last) {
  if (last < first) return;
  // The marks of the deleted rows go with them; moving them up would mark
  // rows that never were headers.
  for (TSortedList& list : lists_) {
    list.RemoveRange(first, last);
    // The rows after the gap move up by its size: deleting 3..4 turns a mark on row 7 into row 5.
    list.Shift(first, -(last - first + 1));
  }
}

void TFastHeaders::SetRowLevel(int row, int level) {
  for (TSortedList& list : lists_) list.Remove(row);
  level = std::clamp(level, -kMaxLevel, kMaxLevel);
  // The list index is level + 5, so -5 maps to list 0 and 5 to list 10.
  if (level != 0) lists_[level + kMaxLevel].Add(row);
}

void TFastHeaders::HeadersAt(int pos, std::vector<int>& list) const {
  if (!Track) return;
  int bound = -1;
  for (int level = 1; level <= kMaxLevel; ++level) {
    const TSortedList& rows = Level(level);
    const int at = rows.LastBelow(pos);
    if (at < 0 || rows.Items(at) <= bound) continue;
    const int value = rows.Items(at);
    // Walks back while the rows are consecutive: with {3,4,5,9} and at on 5, it pushes 5, 4 and 3.
    for (int i = at; i >= 0 && rows.Items(i) == value - (at - i); --i) list.push_back(rows.Items(i));
    bound = value;
  }
}

void TFastHeaders::FootersAt(int pos, std::vector<int>& list) const {
  if (!Track) return;
  int bound = INT_MAX;
  for (int level = 1; level <= kMaxLevel; ++level) {
    const TSortedList& rows = Level(-level);
    const int at = rows.FirstAbove(pos);
    if (at < 0 || rows.Items(at) >= bound) continue;
    const int value = rows.Items(at);
    for (int i = at; i < rows.Count() && rows.Items(i) == value + (i - at); ++i)
      list.push_back(rows.Items(i));
    bound = value;
  }
}

}  // namespace tarq
