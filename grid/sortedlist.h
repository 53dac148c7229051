// An ascending list of distinct integers with the searches the view layout
// needs (rows of tracked headers, columns of frozen ones).
#pragma once

#include <vector>

namespace tarq {

class TSortedList {
 public:
  // Inserts value in order unless it is already there.
  void Add(int value);
  // Position of value, -1 when absent.
  int IndexOf(int value) const;
  void Remove(int value);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  int Items(int index) const { return items_[index]; }
  // The largest value; the list must not be empty.
  int Last() const { return items_.back(); }

  // Positions found by value, -1 when there is none: the first value >= v,
  // the last value <= v, the first value > v, the last value < v.
  int FirstAtLeast(int value) const;
  int LastAtMost(int value) const;
  int FirstAbove(int value) const;
  int LastBelow(int value) const;

  // Adds delta to every value >= from (the order stays as it is).
  void Shift(int from, int delta);
  // Removes every value in first..last.
  void RemoveRange(int first, int last);

  const std::vector<int>& Values() const { return items_; }

 private:
  std::vector<int> items_;
};

}  // namespace tarq
