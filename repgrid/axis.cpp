// Open axes of a report grid: items, lists, codes and list extents.
#include "repgrid/axis.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "core/hashtree.h"
#include "grid/undolog.h"
#include "platform/endian.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprow.h"

namespace tarq {

namespace {

// The component as a number; 1 when it is not one.
int ComponentNumber(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only a text made wholly of one number counts: "12" gives 12, while "", "x" and "3a" give 1.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 1;
  return value;
}

int ComponentCount(const std::string& text) {
  if (text.empty()) return 0;
  // "1.2.3" has two dots, so three components.
  return static_cast<int>(std::count(text.begin(), text.end(), '.')) + 1;
}

// text cut to its first count dot-separated components.
std::string FirstComponents(const std::string& text, int count) {
  // Trace for ("1.2.3", 2): the first dot is at 1 and the search moves past it to 2, then the
  // second dot is found at 3, giving "1.2". Fewer components than count returns the whole text,
  // and count 0 returns an empty string.
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    at = text.find('.', at);
    if (at == std::string::npos) return text;
    if (i + 1 < count) ++at;
  }
  return text.substr(0, at);
}

}  // namespace

TXBRLAxis::TXBRLAxis(TXBRLRepGrid& grid, bool columns) : grid_(grid), columns_(columns) {}

// Indexes run from 1 to Count on either axis.
int TXBRLAxis::Count() const { return columns_ ? grid_.GetMaxCol() : grid_.GetMaxRow(); }

THashTree& TXBRLAxis::Aspects(int index) const {
  return columns_ ? grid_.RepCol(index)->Aspects() : grid_.RepRow(index)->Aspects();
}

std::string TXBRLAxis::GetOid(int index) const {
  if (index < 1 || index > Count()) return {};
  return columns_ ? grid_.RepCol(index)->Oid() : grid_.RepRow(index)->Oid();
}

void TXBRLAxis::SetOid(int index, const std::string& oid) {
  if (index < 1 || index > Count()) return;
  if (columns_)
    grid_.RepCol(index)->SetOid(oid);
  else
    grid_.RepRow(index)->SetOid(oid);
}

int TXBRLAxis::Level(int index) const { return ComponentCount(GetOid(index)); }

std::string TXBRLAxis::ParentOid(const std::string& oid, bool withDot) {
  if (oid.empty()) return {};
  const size_t dot = oid.rfind('.');
  // A top-level oid such as "5" has "." as parent with the dot; "1.2.3" gives "1.2." with the dot
  // or "1.2" without.
  if (dot == std::string::npos) return withDot ? "." : "";
  return withDot ? oid.substr(0, dot + 1) : oid.substr(0, dot);
}

int TXBRLAxis::ItemNumber(int index) const {
  const std::string oid = GetOid(index);
  if (oid.empty()) return 0;
  const size_t dot = oid.rfind('.');
  return ComponentNumber(dot == std::string::npos ? std::string_view(oid) : std::string_view(oid).substr(dot + 1));
}

int TXBRLAxis::ItemFirst(int index) const {
  const std::string oid = GetOid(index);
  if (oid.empty()) return index;
  int first = index;
  while (first > 1 && GetOid(first - 1).starts_with(oid)) --first;
  return first;
}

int TXBRLAxis::ItemLast(int index) const {
  const std::string oid = GetOid(index);
  if (oid.empty()) return index;
  int last = index;
  while (last < Count() && GetOid(last + 1).starts_with(oid)) ++last;
  return last;
}

TPoint TXBRLAxis::ItemSpan(int index) const { return TPoint{ItemFirst(index), ItemLast(index)}; }

int TXBRLAxis::NextSibling(int index) const {
  const int level = Level(index);
  const std::string parent = ParentOid(GetOid(index), true);
  // Deeper rows are skipped, and the next row at this level or above is a sibling only if it has
  // the same parent prefix. For oids 1.1, 1.1.1, 1.2 at indexes 1..3, index 1 spans 1..2 and index
  // 3 is its next sibling.
  int at = ItemLast(index) + 1;
  while (at <= Count() && Level(at) > level) ++at;
  if (at > Count()) return 0;
  return ParentOid(GetOid(at), true) == parent ? at : 0;
}

int TXBRLAxis::PrevSibling(int index) const {
  const int level = Level(index);
  const std::string parent = ParentOid(GetOid(index), true);
  int at = ItemFirst(index) - 1;
  while (at >= 1 && Level(at) > level) --at;
  // The index returned may be the previous item's last row, so callers take ItemFirst of it.
  if (at < 1) return 0;
  return ParentOid(GetOid(at), true) == parent ? at : 0;
}

bool TXBRLAxis::IsTemplateItem(int index) const {
  const std::string oid = GetOid(index);
  if (oid.empty()) return true;
  static const char* const kTemplates[] = {"1", "1.1", "1.1.1", "1.1.1.1", "1.1.1.1.1", "1.1.1.1.1.1"};
  return std::find(std::begin(kTemplates), std::end(kTemplates), oid) != std::end(kTemplates);
}

std::string TXBRLAxis::DisplayPrefix(int index) const {
  if (index < 1 || index > Count()) return {};
  if (columns_) return grid_.RepCol(index)->Prefix;
  return grid_.RepRow(index)->DisplayPrefix();
}

std::string TXBRLAxis::RowZIndex(int index) const {
  if (columns_ || index < 1 || index > Count()) return {};
  return grid_.RepRow(index)->ZIndex;
}

std::string TXBRLAxis::ItemPrefix(int index) const {
  // With the grid's prefixes option a prefix is shown as it stands; otherwise it is combined with
  // the oid.
  if (HasOption(grid_.GetOptions(), goPrefixes)) return DisplayPrefix(index);
  // Rows with empty prefixes at either end of the span are left out of the comparison.
  TPoint span = ItemSpan(index);
  while (span.X < span.Y && DisplayPrefix(span.X).empty()) ++span.X;
  while (span.Y > span.X && DisplayPrefix(span.Y).empty()) --span.Y;
  std::string common = DisplayPrefix(span.X);
  bool allEqual = true;
  for (int at = span.X + 1; at <= span.Y; ++at) {
    std::string p = DisplayPrefix(at);
    if (p == common) continue;
    allEqual = false;
    // Differing prefixes are cut to the shorter one's component count; if they still differ, no
    // common part remains.
    const int n = std::min(ComponentCount(p), ComponentCount(common));
    p = FirstComponents(p, n);
    common = FirstComponents(common, n);
    if (p != common) {
      common.clear();
      break;
    }
  }
  const std::string p = DisplayPrefix(index);
  const std::string o = GetOid(index);
  if (allEqual) {
    if (o.empty()) return p;
    if (p.empty()) return o;
    const std::string t = ParentOid(o, true);
    // Examples where the prefix is the same throughout: oid "1.2" with prefix "A" gives "1.A.2",
    // and the top-level oid "3" gives "A.3".
    if (t != "." && !t.empty()) return t + p + o.substr(t.size() - 1);
    return p + "." + o;
  }
  // Without a shared part the oid leads, so oid "2" with prefix "B" gives "2.B".
  if (common.empty() && !p.empty() && !o.empty()) return o + "." + p;
  if (!p.empty() && o.empty()) return p;
  if (!common.empty() && !p.empty() && !o.empty()) {
    if (common == p) return common + "." + o;
    // With common "A", prefix "A.5" and oid "2", rest is "5" and the result is "A.2.5".
    const std::string rest = p.size() > common.size() + 1 ? p.substr(common.size() + 1) : std::string();
    return common + "." + o + "." + rest;
  }
  return o;
}

std::vector<TXBRLAxis::TListExtent>& TXBRLAxis::Lists() const {
  if (listsStale_) {
    listsStale_ = false;
    extents_.clear();
    // RegisterLists is not const but changes only the mutable extents_; the flag is cleared before
    // the rebuild.
    const_cast<TXBRLAxis*>(this)->RegisterLists(1, Count(), "");
  }
  return extents_;
}

const std::vector<TXBRLAxis::TListExtent>& TXBRLAxis::Extents() const { return Lists(); }

TPoint TXBRLAxis::ListExtent(int index) const {
  // The strict < keeps the earliest of equally small extents.
  const TListExtent* best = nullptr;
  for (const TListExtent& extent : Lists())
    if (extent.First <= index && index <= extent.Last &&
        (!best || extent.Last - extent.First < best->Last - best->First))
      best = &extent;
  return best ? TPoint{best->First, best->Last} : TPoint{0, 0};
}

void TXBRLAxis::ClearLists() {
  extents_.clear();
  listsStale_ = false;
}

void TXBRLAxis::RegisterLists(int first, int last, const std::string& filterOid) {
  const int filterLevel = ComponentCount(filterOid);
  std::vector<TListExtent> added;
  // Every item of a chain gives the chain's extent: each chain is walked
  // once, from the first of its items met (rows without an oid are one long
  // chain, which walked from each of them would cost the square).
  // An item is known by its first index and its level (a nested item may
  // begin where its owner does).
  std::unordered_set<int64_t> walked;
  // The level sits in the low 8 bits: index 5 at level 2 gives 5·256 + 2 = 1282.
  const auto item = [&](int index) { return static_cast<int64_t>(ItemFirst(index)) << 8 | Level(index); };
  for (int index = std::max(first, 1); index <= std::min(last, Count()); ++index) {
    // With a filter, only items deeper than the filter oid are taken.
    if (!filterOid.empty() && Level(index) <= filterLevel) continue;
    if (walked.contains(item(index))) continue;
    int head = index;
    walked.insert(item(head));
    // Walks back to the chain's head, marking each item passed so that later indexes of the same
    // chain are skipped.
    for (int prev = PrevSibling(head); prev != 0; prev = PrevSibling(head)) {
      head = ItemFirst(prev);
      walked.insert(item(head));
    }
    int tail = index;
    for (int next = NextSibling(tail); next != 0; next = NextSibling(tail)) {
      tail = next;
      walked.insert(item(tail));
    }
    const TListExtent extent{ItemFirst(head), ItemLast(tail)};
    // Duplicates are checked only against this call's additions, not against extents already in
    // extents_.
    if (std::any_of(added.begin(), added.end(),
                    [&](const TListExtent& e) { return e.First == extent.First && e.Last == extent.Last; }))
      continue;
    added.push_back(extent);
    extents_.push_back(extent);
  }
}

void TXBRLAxis::Renumber(int first, int last, int delta, const std::string& prefix) {
  first = std::max(first, 1);
  last = std::min(last, Count());
  // The prefix "." stands for top-level oids, which have no lead.
  const std::string lead = prefix == "." ? std::string() : prefix;
  for (int index = first; index <= last; ++index) {
    const std::string oid = GetOid(index);
    if (!oid.starts_with(lead)) continue;
    // For prefix "1.", oid "1.3.2" and delta 1, the component runs from 2 to the dot at 3, and the
    // number 3 becomes 4, giving "1.4.2".
    const size_t end = std::min(oid.find('.', lead.size()), oid.size());
    const int number = ComponentNumber(std::string_view(oid).substr(lead.size(), end - lead.size()));
    SetOid(index, lead + std::to_string(number + delta) + oid.substr(end));
  }
  // The undo record holds first and last after clamping, the prefix's length and bytes, and delta,
  // in that order and little-endian; ApplyUndo reads them back the same way.
  if (first > last || grid_.IsUndoOff()) return;
  auto record = std::make_unique<TUndoStream>();
  WriteLE<int32_t>(*record, first);
  WriteLE<int32_t>(*record, last);
  WriteLE<int32_t>(*record, static_cast<int32_t>(prefix.size()));
  record->WriteBuffer(prefix.data(), static_cast<int64_t>(prefix.size()));
  WriteLE<int32_t>(*record, delta);
  grid_.AddUndoRecord(columns_ ? "CANS" : "RANS", std::move(record));
}

void TXBRLAxis::ApplyUndo(TUndoStream& record, const std::string& code, const TRect& /*rect*/) {
  if (code.find("ANS") == std::string::npos) return;
  record.SetPosition(0);
  const int first = ReadLE<int32_t>(record);
  const int last = ReadLE<int32_t>(record);
  const int length = ReadLE<int32_t>(record);
  // A length beyond what remains in the record ends the replay without change.
  if (length < 0 || length > record.Size() - record.Position()) return;
  std::string prefix(static_cast<size_t>(length), '\0');
  record.ReadBuffer(prefix.data(), length);
  const int delta = ReadLE<int32_t>(record);
  // Renumbering the same range by -delta undoes the shift. The extents are then marked for
  // rebuilding, since the replay goes around the commands' extent upkeep.
  Renumber(first, last, -delta, prefix);
  InvalidateLists();
}

}  // namespace tarq
