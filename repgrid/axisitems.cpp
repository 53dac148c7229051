// The item commands of open axes: items of a list added, cleared, deleted
// and moved with their oids renumbered and the list extents kept current.
#include <algorithm>
#include <string>

#include "grid/undoscope.h"
#include "platform/sysutils.h"
#include "repgrid/axis.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"

namespace tarq {

namespace {

// Counts the lines of an inclusive span, so {5, 7} gives 3 and {5, 5} gives 1.
int Size(TPoint span) { return span.Y - span.X + 1; }

// True only when the whole extent lies within the span, both ends inclusive. A list that starts
// before span.X or ends after span.Y is not inside.
bool Inside(const TXBRLAxis::TListExtent& extent, TPoint span) {
  return extent.First >= span.X && extent.Last <= span.Y;
}

// What a copy of an item takes of the rows under it: its own rows and the
// first item of each nested list.
bool IsFirstOfNested(const std::string& rest) {
  // Suffixes that follow the item's oid and its dot. "1" is the first item of a list nested one
  // level down, "1.1" the first item of the list inside that, and so on down four levels. A later
  // item such as "2" or "1.2", or anything deeper, does not match.
  static const char* const kFirst[] = {"", "1", "1.1", "1.1.1", "1.1.1.1"};
  return std::find(std::begin(kFirst), std::end(kFirst), rest) != std::end(kFirst);
}

}  // namespace

// ---- Lists and items ------------------------------------------------------------------

int TXBRLAxis::ListFirst(int index, bool bySiblings) const {
  // Without bySiblings the stored extent gives the answer. With it, the list is found by walking
  // sibling links, and an index outside 1..Count() gives 0.
  if (!bySiblings) return ListExtent(index).X;
  if (index < 1 || index > Count()) return 0;
  int head = ItemFirst(index);
  // Each step jumps to the first line of the previous sibling. The walk stops at the list's first
  // item, whose PrevSibling is 0.
  for (int prev = PrevSibling(head); prev != 0; prev = PrevSibling(head)) head = ItemFirst(prev);
  return head;
}

int TXBRLAxis::ListLast(int index, bool bySiblings) const {
  if (!bySiblings) return ListExtent(index).Y;
  if (index < 1 || index > Count()) return 0;
  int tail = index;
  // Walks NextSibling to the list's last item and returns that item's last line, so nested lines
  // under the last item are included.
  for (int next = NextSibling(tail); next != 0; next = NextSibling(tail)) tail = next;
  return ItemLast(tail);
}

TPoint TXBRLAxis::FirstItemSpan(int index) const { return ItemSpan(ListFirst(index, true)); }

// Returns 0 for a top-level item (empty parent), for an item with no stored extent, or when
// neither neighbour matches.
int TXBRLAxis::OwnerItem(int index) const {
  const std::string parent = ParentOid(GetOid(index), true);
  if (parent.empty()) return 0;
  const TPoint extent = ListExtent(index);
  if (extent.X == 0) return 0;
  // Only the two lines that flank the list are tried. A neighbour whose oid with a dot appended
  // equals the parent string owns the list.
  for (const int owner : {extent.X - 1, extent.Y + 1}) {
    const std::string oid = GetOid(owner);
    if (!oid.empty() && oid + "." == parent) return owner;
  }
  return 0;
}

// With exact false, a shallower a matches any b whose oid starts with a's oid, for example "2" and
// "2.1". Otherwise a and b match when they share a parent, which makes any two siblings match.
bool TXBRLAxis::IsSameItem(int a, int b, bool exact) const {
  const std::string oidA = GetOid(a);
  const std::string oidB = GetOid(b);
  if (exact) return oidA == oidB;
  if (Level(a) < Level(b)) return oidB.starts_with(oidA);
  return ParentOid(oidA, true) == ParentOid(oidB, true);
}

uint16_t TXBRLAxis::AvailableCommands(int index) const {
  // An index out of range, a read-only grid or a line with no aspects offers nothing. Each other
  // result has bit c set for each allowed command c.
  if (index < 1 || index > Count() || grid_.ReadOnly || Aspects(index).Count() == 0) return 0;
  const auto bits = [](std::initializer_list<int> commands) {
    uint16_t mask = 0;
    for (const int c : commands) mask |= static_cast<uint16_t>(1u << c);
    return mask;
  };
  const TPoint span = ItemSpan(index);
  const TPoint extent = ListExtent(index);
  // A list of one item offers only clearing and adding, because deleting or moving it needs a
  // sibling.
  if (span == extent) return bits({icClear, icAddBefore, icAddAfter});
  uint16_t mask = bits({icClear, icClearList, icDelete, icAddBefore, icAddAfter, icDeleteEmpty,
                        icDeleteWithoutNumbers});
  // Moving back or to the front needs list lines before the item. Moving forward or to the end
  // needs list lines after it.
  if (extent.X < span.X) mask |= bits({icMoveBack, icMoveFirst});
  if (extent.Y > span.Y) mask |= bits({icMoveForward, icMoveLast});
  // Only rows are stepped through by item.
  if (!columns_ && extent.X < span.X) mask |= bits({icGoPrevious});
  if (!columns_ && extent.Y > span.Y) mask |= bits({icGoNext});
  return mask;
}

// ---- Commands --------------------------------------------------------------------------

int TXBRLAxis::ExecuteItemCommand(int index, int command) {
  if (index < 1 || index > Count() || command < 0) return 0;
  // While undo is on, a command must fit the 16 mask bits and be among AvailableCommands, or
  // nothing is done.
  if (!grid_.IsUndoOff() && (command > 15 || !(AvailableCommands(index) & (1u << command)))) return 0;
  // The group lives until the command returns, so every edit below is made within its scope.
  TUndoGroup<TFastGrid> group(grid_);
  // Each command returns the change in line count: negative for lines removed, positive for lines
  // added.
  switch (command) {
    case icClear: return ClearItem(index);
    case icClearList: return ClearList(index);
    case icDelete: return DeleteItem(index);
    case icAddBefore: return AddItem(index, true);
    case icAddAfter: return AddItem(index, false);
    case icDeleteEmpty: return DeleteEmptyItems(index, false);
    case icDeleteWithoutNumbers: return DeleteEmptyItems(index, true);
    case icMoveBack:
    case icMoveForward:
    case icMoveFirst:
    // A move keeps the line count, so it reports 0.
    case icMoveLast: MoveItem(index, command); return 0;
    // Going to an item moves the grid's cursor, which is the grid's to do.
    default: return 0;
  }
}

int TXBRLAxis::ClearItem(int index) {
  int result = 0;
  TPoint span = ItemSpan(index);
  // Lines of the item itself are skipped. The first line of a nested list has that list cut down
  // to its first item, and the walk then resumes after it.
  for (int at = span.X; at < span.Y; ++at) {
    if (IsSameItem(at, index, false)) continue;
    // A nested list: it keeps its first item only, emptied.
    result += ClearList(at);
    // ClearList removed lines, so the item's span is read again before the walk goes on.
    span = ItemSpan(index);
    at = ListLast(at, true);
  }
  // Last, the content of every line still in the item is wiped, including the first items kept
  // from nested lists.
  ClearSpan(span);
  return result;
}

int TXBRLAxis::ClearList(int index) {
  const TPoint first = FirstItemSpan(index);
  const int last = ListLast(index, true);
  int result = 0;
  if (last > first.Y) {
    const TPoint rest{first.Y + 1, last};
    DeleteSpan(rest);
    // Keeps the stored extents in step with the grid before ClearItem walks the first item.
    ExtentsDeleted(rest);
    result -= Size(rest);
  }
  // Counted too: what the first item's own nested lists gave up.
  result += ClearItem(first.X);
  ItemsChanged(first.X, ItemLast(first.X));
  return result;
}

int TXBRLAxis::DeleteItem(int index) {
  const TPoint span = ItemSpan(index);
  const TPoint extent = ListExtent(index);
  const TPoint first = FirstItemSpan(index);
  // A sole item, or an item without a stored extent, is emptied in place of deletion, so a list
  // always keeps one item.
  if (extent.X == 0 || first == extent) return ClearItem(first.X);
  // Later siblings are numbered down by one while they still sit after the item, and only then are
  // its lines removed.
  Renumber(span.Y + 1, extent.Y, -1, ParentOid(GetOid(index), true));
  DeleteSpan(span);
  ExtentsDeleted(span);
  ItemsChanged(span.X, extent.Y - Size(span));
  return -Size(span);
}

int TXBRLAxis::AddItem(int index, bool before) {
  const TPoint span = ItemSpan(index);
  const std::string parent = ParentOid(GetOid(index), true);
  const int last = ListLast(index, true);
  int n = 0;
  if (before) {
    // All items from this one to the list's end go up by one. The copy, made from the renumbered
    // lines, is then set back by one. For item 3 the blank copy becomes 3 and the original becomes
    // 4.
    Renumber(span.X, last, 1, parent);
    n = CloneItem(span.X, span.Y, span.X, GetOid(index), false);
    Renumber(span.X, span.X + n - 1, -1, parent);
    ExtentsInserted(span, span.X, n);
    // The original item now starts n lines further down, so index + n reads its oid.
    RegisterLists(span.X, span.X + n - 1, GetOid(index + n));
    ItemsChanged(span.X, last + n);
  } else {
    // The copy goes right after the item carrying its number, then it and every later sibling go
    // up by one. For item 3 of 5, the copy becomes 4 and the old 4 and 5 become 5 and 6.
    n = CloneItem(span.X, span.Y, span.Y + 1, GetOid(index), false);
    Renumber(span.Y + 1, last + n, 1, parent);
    ExtentsInserted(span, span.Y + 1, n);
    RegisterLists(span.Y + 1, span.Y + n, GetOid(index));
    ItemsChanged(span.Y + 1, last + n);
  }
  return n;
}

int TXBRLAxis::DeleteEmptyItems(int index, bool withoutNumbers) {
  TPoint extent = ListExtent(index);
  if (extent.X == 0) return 0;
  const std::string parent = ParentOid(GetOid(index), true);
  int delta = 0;
  int result = 0;
  // After a deletion at is not advanced, because the next item slides up into the same line. The
  // walk ends when NextSibling gives 0 or the extent is passed.
  for (int at = extent.X; at >= 1 && at <= extent.Y;) {
    const TPoint item = ItemSpan(at);
    if (!IsEmptySpan(item, withoutNumbers)) {
      if (delta != 0) Renumber(item.X, item.Y, delta, parent);
      at = NextSibling(at);
      continue;
    }
    // The span equals the extent only when this empty item is the last one left in the list.
    if (item == extent) {
      // The last one left stays, emptied.
      if (delta != 0) Renumber(item.X, item.Y, delta, parent);
      result += ClearItem(item.X);
      break;
    }
    // delta counts the items deleted so far. With items 1, 2 and 3 where 2 is empty, 2 goes and 3
    // is renumbered by -1 to become 2.
    --delta;
    DeleteSpan(item);
    ExtentsDeleted(item);
    extent.Y -= Size(item);
    result -= Size(item);
  }
  ItemsChanged(extent.X, extent.Y);
  return result;
}

void TXBRLAxis::MoveItem(int index, int command) {
  const TPoint s = ItemSpan(index);
  const TPoint e = ListExtent(index);
  const std::string parent = ParentOid(GetOid(index), true);
  const std::string oid = GetOid(index);
  switch (command) {
    case icMoveBack: {
      if (e.X == 0 || s.X == e.X) return;
      const TPoint q = ItemSpan(PrevSibling(index));
      Renumber(s.X, e.Y, -1, parent);
      CloneItem(q.X, q.Y, s.Y + 1, oid, true);
      DeleteSpan(q);
      Renumber(s.Y + 1 - Size(q), e.Y, 1, parent);
      // Nested lists inside the previous item move down by the item's size, and those inside the
      // item move up by the previous item's size.
      ExtentsSwapped(q, Size(s), s, -Size(q));
      ItemsChanged(q.X, s.Y);
      return;
    }
    case icMoveForward: {
      if (e.X == 0 || s.Y == e.Y) return;
      const TPoint n = ItemSpan(NextSibling(index));
      // This mirrors the backward move: the item is copied past its next sibling, its original
      // lines are removed, and the numbers are swapped the same way.
      Renumber(s.Y + 1, e.Y, -1, parent);
      CloneItem(s.X, s.Y, n.Y + 1, oid, true);
      DeleteSpan(s);
      Renumber(s.X + Size(n), e.Y, 1, parent);
      ExtentsSwapped(s, Size(n), n, -Size(s));
      ItemsChanged(s.X, n.Y);
      return;
    }
    case icMoveFirst: {
      if (e.X == 0 || s.X == e.X) return;
      // k is the item's number. The copy placed at the list's start is renumbered by 1 - k to
      // become 1. For k = 3, the old items 1 and 2 then become 2 and 3.
      const int k = ItemNumber(index);
      CloneItem(s.X, s.Y, e.X, oid, true);
      // The copy inserted Size(s) lines before the source pushed the source down by that much.
      DeleteSpan(TPoint{s.X + Size(s), s.Y + Size(s)});
      Renumber(e.X, e.X + Size(s) - 1, 1 - k, parent);
      Renumber(e.X + Size(s), s.Y, 1, parent);
      // Lists inside the items that were before the item move down by its size. Lists inside the
      // item move up to the list's start.
      ExtentsSwapped(TPoint{e.X, s.X - 1}, Size(s), s, -(s.X - e.X));
      ItemsChanged(e.X, s.Y);
      return;
    }
    case icMoveLast: {
      if (e.X == 0 || s.Y == e.Y) return;
      int tail = index;
      for (int next = NextSibling(tail); next != 0; next = NextSibling(tail)) tail = next;
      // d is how far the item's number must rise. For item 2 of 5, d is 3: items 3..5 drop to 2..4
      // and the moved copy rises to 5.
      const int d = ItemNumber(tail) - ItemNumber(index);
      Renumber(s.Y + 1, e.Y, -1, parent);
      CloneItem(s.X, s.Y, e.Y + 1, oid, true);
      DeleteSpan(s);
      Renumber(e.Y - Size(s) + 1, e.Y, d, parent);
      // Lists inside the item move to the end, and lists inside the items after it move up by the
      // item's size.
      ExtentsSwapped(s, e.Y - s.Y, TPoint{s.Y + 1, e.Y}, -Size(s));
      ItemsChanged(s.X, e.Y);
      return;
    }
    default: return;
  }
}

int TXBRLAxis::CloneItem(int first, int last, int dest, const std::string& oid, bool move) {
  // A move copies every line whole, with its content, and returns the line count. The oid is used
  // only when copying a new item.
  if (move) {
    DuplicateSpan(dest, first, last, 0x40);
    // The copies took the heights the rows had, which may yet be on their
    // way from the auto-height thread for the rows they copy.
    if (!columns_)
      for (int r = dest; r <= dest + last - first; ++r) grid_.RepRow(r)->UpdateAutoHeight(false);
    return last - first + 1;
  }
  const std::string lead = oid + ".";
  const auto belongs = [&](int at) {
    const std::string own = GetOid(at);
    if (own == oid) return true;
    return own.starts_with(lead) && IsFirstOfNested(own.substr(lead.size()));
  };
  int copied = 0;
  // Without move, only the item's own lines and the first items of its nested lists are copied.
  // Each consecutive run of such lines is copied and emptied at dest.
  for (int at = first; at <= last;) {
    if (!belongs(at)) {
      ++at;
      continue;
    }
    int runLast = at;
    while (runLast < last && belongs(runLast + 1)) ++runLast;
    const int n = runLast - at + 1;
    DuplicateSpan(dest, at, runLast, 255);
    ClearSpan(TPoint{dest, dest + n - 1});
    // The source moves down by what went in before it.
    if (dest <= at) {
      at += n;
      runLast += n;
      last += n;
    }
    // Runs keep their order, each landing right after the one before.
    dest += n;
    copied += n;
    at = runLast + 1;
  }
  return copied;
}

// ---- The engine's edits ------------------------------------------------------------------

void TXBRLAxis::DeleteSpan(TPoint span) {
  if (columns_)
    grid_.DeleteCols(span.X, span.Y);
  else
    grid_.DeleteRows(span.X, span.Y);
}

void TXBRLAxis::DuplicateSpan(int dest, int first, int last, int flags) {
  if (columns_)
    grid_.DuplicateCols(dest, first, last, flags);
  else
    grid_.DuplicateRows(dest, first, last, flags);
}

void TXBRLAxis::ClearSpan(TPoint span) {
  // On the column axis the rectangle covers every row of the span's columns. On the row axis it
  // covers every column of the span's rows. Every row it touches then has its auto height
  // recomputed.
  const TRect rect = columns_ ? TRect{span.X, 1, span.Y, grid_.GetMaxRow()} : TRect{1, span.X, grid_.GetMaxCol(), span.Y};
  grid_.ClearContent(rect);
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    if (TXBRLRepRow* row = grid_.RepRow(r)) row->UpdateAutoHeight(false);
}

bool TXBRLAxis::IsEmptySpan(TPoint span, bool withoutNumbers) {
  // withoutNumbers counts a cell as empty unless it is an integer or decimal whose text parses to
  // a nonzero number. Otherwise a cell is empty when its type holds no value or it has no content.
  const auto empty = [&](TXBRLRepRange& cell) {
    const int type = cell.ItemType();
    if (withoutNumbers) {
      if (type != itInteger && type != itDecimal) return true;
      double value = 0;
      return !TryStrToFloat(cell.GetText(), value) || value == 0;
    }
    return !IsValueItemType(type) || cell.IsEmpty();
  };
  const int firstRow = columns_ ? 1 : span.X;
  const int lastRow = columns_ ? grid_.GetMaxRow() : span.Y;
  for (int r = firstRow; r <= lastRow; ++r)
    for (TFastRangeBase* base : grid_.GetRow(r).Ranges) {
      auto* cell = dynamic_cast<TXBRLRepRange*>(base);
      // Ranges that are not report ranges are skipped. On the column axis, ranges lying wholly
      // outside the span's columns are skipped too.
      if (!cell || (columns_ && (cell->Rect.Right < span.X || cell->Rect.Left > span.Y))) continue;
      if (!empty(*cell)) return false;
    }
  return true;
}

// Recalculates the open-axis properties over the changed lines, in column or row form. Only the
// row axis then refreshes the view.
void TXBRLAxis::ItemsChanged(int first, int last) {
  if (columns_)
    grid_.taxisProps.Recalculate(grid_, 0, first, 0, last);
  else
    grid_.taxisProps.Recalculate(grid_, first, 0, last, 0);
  if (!columns_) grid_.UpdateView();
}

// ---- Extents -------------------------------------------------------------------------------

void TXBRLAxis::ExtentsInserted(TPoint span, int at, int n) {
  // A list holding the whole source item takes in the new lines. A list starting at or after the
  // insertion point is shifted. For example, list 10..20 with item 12..13 and 3 lines added at 14
  // becomes 10..23, and a list at 16..18 becomes 19..21.
  for (TListExtent& extent : Lists()) {
    if (extent.First <= span.X && extent.Last >= span.Y) {
      extent.Last += n;
    } else if (extent.First >= at) {
      extent.First += n;
      extent.Last += n;
    }
  }
}

void TXBRLAxis::ExtentsDeleted(TPoint span) {
  const int n = Size(span);
  std::vector<TListExtent>& lists = Lists();
  // Lists wholly inside the deleted span disappear.
  std::erase_if(lists, [&](const TListExtent& extent) { return Inside(extent, span); });
  for (TListExtent& extent : lists) {
    if (extent.Last < span.X) continue;
    if (extent.First > span.Y) {
      extent.First -= n;
      extent.Last -= n;
      continue;
    }
    // Example with span 12..14: list 10..20 becomes 10..17, list 13..16 becomes 12..13, and list
    // 10..13 becomes 10..11.
    if (extent.First >= span.X) extent.First = span.X;
    extent.Last = extent.Last > span.Y ? extent.Last - n : span.X - 1;
  }
}

void TXBRLAxis::ExtentsSwapped(TPoint a, int aShift, TPoint b, int bShift) {
  for (TListExtent& extent : Lists()) {
    // A list wholly inside a is shifted by aShift, one wholly inside b by bShift, and any other
    // list, such as the one holding both, stays put.
    const int shift = Inside(extent, a) ? aShift : Inside(extent, b) ? bShift : 0;
    extent.First += shift;
    extent.Last += shift;
  }
}

}  // namespace tarq
