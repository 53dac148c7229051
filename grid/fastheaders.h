// The rows a grid view keeps in sight while it scrolls: header rows (levels
// 1 to 5) stay above the scrolling rows, footer rows (levels -1 to -5) would
// stay below them. The grid tells the lists about every level change and
// every insertion and deletion of rows.
#pragma once

#include <array>
#include <vector>

#include "grid/sortedlist.h"

namespace tarq {

// What the grid calls to keep the lists in step with its rows.
class IFastHeaders {
 public:
  virtual void RowsInserted(int row, int count) = 0;
  virtual void RowsDeleted(int first, int last) = 0;
  virtual void SetRowLevel(int row, int level) = 0;

 protected:
  ~IFastHeaders() = default;
};

class TFastHeaders final : public IFastHeaders {
 public:
  static constexpr int kMaxLevel = 5;

  // Every value >= row grows by count.
  void RowsInserted(int row, int count) override;
  // Rows first..last leave the lists; the values below them move up.
  void RowsDeleted(int first, int last) override;
  // Moves row to the list of level (none for 0). A level beyond 5 counts as
  // 5, one below -5 as -5.
  void SetRowLevel(int row, int level) override;

  // With Track on, for levels 1 to 5 in turn: the nearest row of the level
  // above pos, when it lies below the one taken at the level before, with
  // the rows of that level directly above it. Appended to list.
  void HeadersAt(int pos, std::vector<int>& list) const;
  // The mirror image for levels -1 to -5 below pos.
  void FootersAt(int pos, std::vector<int>& list) const;

  // The list of level (-5 to 5).
  const TSortedList& Level(int level) const { return lists_[level + kMaxLevel]; }

  bool Track = false;

 private:
  std::array<TSortedList, 2 * kMaxLevel + 1> lists_;
};

}  // namespace tarq
