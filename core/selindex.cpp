#include "core/selindex.h"

#include <algorithm>
#include <array>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/words.h"
#include "platform/stringlist.h"

namespace tarq {

namespace {

using Strings = std::vector<std::string>;

constexpr std::string_view kAnyMember = "#";
constexpr std::string_view kAnyMember2 = "##";

bool IsWildcard(std::string_view member) { return member == kAnyMember || member == kAnyMember2; }

// The child tree of a node of the index; null for no node or no tree.
THashTree* ChildTree(const THashNode* node) {
  return node != nullptr ? dynamic_cast<THashTree*>(node->Payload()) : nullptr;
}

// The set dates of a period with their axes, in the order instant, start, end.
std::vector<std::pair<std::string_view, TDateTime>> DateAxes(const TPeriod& period) {
  std::vector<std::pair<std::string_view, TDateTime>> axes;
  if (period.Instant != 0) axes.emplace_back(TSelectionIndex::kInstant, period.Instant);
  if (period.StartDate != 0) axes.emplace_back(TSelectionIndex::kStartDate, period.StartDate);
  if (period.EndDate != 0) axes.emplace_back(TSelectionIndex::kEndDate, period.EndDate);
  return axes;
}

// The date of a period axis, or null when axis names a dimension.
const TDateTime* AxisDate(const TContext& context, std::string_view axis) {
  if (axis == TSelectionIndex::kInstant) return &context.Period.Instant;
  if (axis == TSelectionIndex::kStartDate) return &context.Period.StartDate;
  if (axis == TSelectionIndex::kEndDate) return &context.Period.EndDate;
  return nullptr;
}

// A context's scenario, then its segment.
std::array<const TDimensions*, 2> PartsOf(const TContext& context) {
  return {&context.Scenario, &context.Segment};
}

std::vector<TDimension*> DimensionsOf(const TDimensions& tree) {
  std::vector<TDimension*> dimensions;
  THashNodesList nodes;
  tree.GetNodeList(nodes);
  for (THashNode* node : nodes) dimensions.push_back(static_cast<TDimension*>(node));
  return dimensions;
}

// ---------------------------------------------------------------------------
// Signature nodes. Contexts that share a signature (the entity-less one is
// shared by contexts that differ only in the entity) share the node, whose
// Data is the last one entered; the others are kept in its child tree by id
// so that removing one leaves the rest findable.

void EnterSignature(THashTree& signatures, std::string_view signature, TContext& context) {
  // Most signatures are new: one descent inserts them.
  std::unique_ptr<THashNode> fresh = signatures.CreateNode();
  fresh->Name = InternString(signature);
  fresh->Key = THashTree::KeyOf(signature);
  fresh->Data = &context;
  if (signatures.InsertNode(fresh)) return;
  THashNode* node = signatures.FindNode(signature);
  auto* current = static_cast<TContext*>(node->Data);
  if (!node->HasChildren() && (current == nullptr || current == &context)) {
    node->Data = &context;
    return;
  }
  THashTree* sharers = node->GetChildren();
  if (current != nullptr) sharers->SetData(current->GetName(), current);
  sharers->SetData(context.GetName(), &context);
  node->Data = &context;
}

void LeaveSignature(THashTree& signatures, std::string_view signature, TContext& context) {
  THashNode* node = signatures.FindNode(signature);
  if (node == nullptr) return;
  THashTree* sharers = ChildTree(node);
  if (sharers == nullptr) {
    if (node->Data == &context) signatures.Delete(signature);
    return;
  }
  if (sharers->GetData(context.GetName()) == &context) sharers->Delete(context.GetName());
  if (sharers->Count() == 0) {
    signatures.Delete(signature);
  } else if (sharers->Count() == 1) {
    node->Data = sharers->GetNodeAt(0)->Data;
    node->SetPayload(nullptr);
  } else if (node->Data == &context) {
    node->Data = sharers->GetNodeAt(0)->Data;
  }
}

// ---------------------------------------------------------------------------
// Entries: root / axis / value / context id.

// The axes and values a context is entered under, worked out once for all
// the roots it goes under: its set dates as yyyy-mm-dd, then the dimensions
// of its scenario and of its segment with their members.
class TContextAxes {
 public:
  explicit TContextAxes(const TContext& context) : key_(THashTree::KeyOf(context.GetName())) {
    const auto dates = DateAxes(context.Period);
    for (size_t i = 0; i < dates.size(); ++i) {
      dates_[i] = DateToIsoText(dates[i].second);
      items_.emplace_back(dates[i].first, dates_[i]);
    }
    for (const TDimensions* part : PartsOf(context))
      part->ForEach([&](THashNode& node, bool&) { items_.emplace_back(node.GetName(), node.GetValue()); });
  }
  TContextAxes(const TContextAxes&) = delete;
  TContextAxes& operator=(const TContextAxes&) = delete;

  // The key of the context id, which every entry's node carries.
  TKey Key() const { return key_; }
  const std::vector<std::pair<std::string_view, std::string_view>>& Items() const { return items_; }

 private:
  TKey key_;
  std::string dates_[3];
  std::vector<std::pair<std::string_view, std::string_view>> items_;
};

// The entry's node is named by the context's own interned id, so entering
// a context interns nothing.
void AddEntry(THashTree& root, std::string_view axis, std::string_view value, TContext& context,
              TKey idKey) {
  THashNode* axisNode = root.FindOrAdd(axis);
  THashTree* ids = axisNode->GetChildren()->FindOrAdd(value)->GetChildren();
  std::unique_ptr<THashNode> entry = ids->CreateNode();
  entry->Name = context.Name;
  entry->Key = idKey;
  entry->Data = &context;
  // The count follows the entries really there, so entering a context twice
  // cannot inflate it.
  if (ids->InsertNode(entry))
    ++axisNode->IntValue;
  else
    ids->SetData(context.GetName(), &context);
}

void EnterAxes(THashTree& root, const TContextAxes& axes, TContext& context) {
  for (const auto& [axis, value] : axes.Items()) AddEntry(root, axis, value, context, axes.Key());
}

// Enters many contexts at once: where an entry goes (root, axis, value) is
// looked up once for all the contexts that share it, rather than through
// three trees per entry.
class TEntryMaker {
 public:
  explicit TEntryMaker(THashTree& index) : index_(index) {}

  // The entity-less signature node and the entries under "*" and under
  // every concept of the context's facts.
  void Enter(THashTree& signatures, TContext& context) {
    EnterSignature(signatures, context.GetSignature(true), context);
    const TContextAxes axes(context);
    items_.clear();
    for (const auto& [axis, value] : axes.Items()) items_.push_back(ItemOf(axis, value));
    if (allRoot_ == 0) allRoot_ = RootByName(std::string(TSelectionIndex::kAll));
    EnterUnder(roots_[allRoot_ - 1], axes, context);
    context.Facts.ForEach([&](THashNode& conceptNode, bool&) {
      EnterUnder(RootOf(conceptNode.GetName()), axes, context);
    });
  }

 private:
  struct TPlace {
    THashNode* Axis = nullptr;
    THashTree* Ids = nullptr;
  };
  struct TRoot {
    THashTree* Tree;
    std::vector<TPlace> Places;  // by item
  };

  // A number for the pair (axis, value), the same for every context.
  size_t ItemOf(std::string_view axis, std::string_view value) {
    key_.assign(axis);
    key_.push_back('\0');
    key_.append(value);
    auto [item, added] = itemsByText_.try_emplace(key_, itemTexts_.size());
    if (added) itemTexts_.emplace_back(std::string(axis), std::string(value));
    return item->second;
  }

  // The root of a concept, whose name is an interned text: found again by
  // where the text lies.
  TRoot& RootOf(const std::string& conceptName) {
    size_t& root = rootsByText_[&conceptName];
    if (root == 0) root = RootByName(conceptName);
    return roots_[root - 1];
  }

  // Position + 1.
  size_t RootByName(const std::string& name) {
    auto [found, added] = rootsByName_.try_emplace(name, roots_.size() + 1);
    if (added) roots_.push_back({index_.FindOrAdd(name)->GetChildren(), {}});
    return found->second;
  }

  void EnterUnder(TRoot& root, const TContextAxes& axes, TContext& context) {
    if (root.Places.size() < itemTexts_.size()) root.Places.resize(itemTexts_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
      TPlace& place = root.Places[items_[i]];
      if (place.Ids == nullptr) {
        const auto& [axis, value] = itemTexts_[items_[i]];
        place.Axis = root.Tree->FindOrAdd(axis);
        place.Ids = place.Axis->GetChildren()->FindOrAdd(value)->GetChildren();
      }
      std::unique_ptr<THashNode> entry = place.Ids->CreateNode();
      entry->Name = context.Name;
      entry->Key = axes.Key();
      entry->Data = &context;
      if (place.Ids->InsertNode(entry))
        ++place.Axis->IntValue;
      else
        place.Ids->SetData(context.GetName(), &context);
    }
  }

  THashTree& index_;
  std::vector<TRoot> roots_;
  std::unordered_map<std::string, size_t> rootsByName_;       // position + 1
  std::unordered_map<const std::string*, size_t> rootsByText_;  // position + 1
  size_t allRoot_ = 0;
  std::vector<std::pair<std::string, std::string>> itemTexts_;
  std::unordered_map<std::string, size_t> itemsByText_;
  std::vector<size_t> items_;  // of the context being entered
  std::string key_;
};

void RemoveEntry(THashTree& root, std::string_view axis, std::string_view value, TContext& context,
                 bool dropEmptyAxis) {
  THashNode* axisNode = root.FindNode(axis);
  THashTree* values = ChildTree(axisNode);
  if (values == nullptr) return;
  THashTree* ids = ChildTree(values->FindNode(value));
  if (ids == nullptr) return;
  if (ids->GetData(context.GetName()) != &context) return;
  ids->Delete(context.GetName());
  --axisNode->IntValue;
  if (ids->Count() == 0) values->Delete(value);
  if (dropEmptyAxis && values->Count() == 0) root.Delete(axis);
}

std::vector<std::string> ConceptsOf(const TContext& context) {
  std::vector<std::string> concepts;
  THashNodesList nodes;
  context.Facts.GetNodeList(nodes);
  for (THashNode* node : nodes) concepts.push_back(node->GetName());
  return concepts;
}

// ---------------------------------------------------------------------------
// The context search.

// Whether context has axis: the date set, or the dimension in its scenario or
// segment.
bool HasAxis(const TContext& context, std::string_view axis) {
  if (const TDateTime* date = AxisDate(context, axis)) return *date != 0;
  return context.Scenario.FindDimension(axis) != nullptr ||
         context.Segment.FindDimension(axis) != nullptr;
}

// Whether context matches value on axis. "*" matches any context that has the
// axis; a stored wildcard member matches any value unless strict.
bool Matches(const TContext& context, std::string_view axis, std::string_view value, bool strict) {
  if (value == TSelectionIndex::kAll) return HasAxis(context, axis);
  if (const TDateTime* date = AxisDate(context, axis))
    return *date != 0 && DateToIsoText(*date) == value;
  for (const TDimensions* part : PartsOf(context)) {
    const TDimension* dimension = part->FindDimension(axis);
    if (dimension == nullptr) continue;
    const std::string& member = dimension->GetValue();
    if (member == value || (!strict && IsWildcard(member))) return true;
  }
  return false;
}

bool Contains(const Strings& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

int32_t EntriesUnder(const THashNode* valueNode) {
  const THashTree* ids = ChildTree(valueNode);
  return ids != nullptr ? ids->Count() : 0;
}

// One filter axis of a search: a dimension or a period date, the members
// asked for, the members that rule a context out, the number of contexts
// expected to match, and whether the dimension's default member was asked
// for (then contexts without the dimension match too).
struct TRatingObject {
  std::string Axis;
  Strings Members;
  Strings Exclusions;
  int32_t Estimate = 0;
  bool Default = false;
};

// The state of one search over one root of the index: the candidates,
// built from the most selective rating and narrowed by the others.
class TContextSearch {
 public:
  TContextSearch(const THashTree& root, const TContexts& contexts)
      : root_(root), contexts_(contexts) {}

  TRatingObject RateDimension(const TDimension& dimension);
  TRatingObject RateDate(std::string_view axis, TDateTime date) const;
  // Candidates from all contexts when no rating is given.
  void Run(std::vector<TRatingObject>& ratings);

  const std::vector<TContext*>& Candidates() const { return candidates_; }

 private:
  const std::vector<TContext*>& AllContexts();
  int32_t CountOf(std::string_view axis, const Strings& members) const;
  void Append(TContext* context);
  void AppendEntries(const THashNode* valueNode);
  void Build(const TRatingObject& rating);
  void Filter(const TRatingObject& rating);
  template <class Keep>
  void KeepOnly(Keep keep);

  const THashTree& root_;
  const TContexts& contexts_;
  std::vector<TContext*> all_;
  bool allTaken_ = false;
  std::vector<TContext*> candidates_;
  std::unordered_set<const TContext*> appended_;
};

const std::vector<TContext*>& TContextSearch::AllContexts() {
  if (!allTaken_) {
    THashNodesList nodes;
    contexts_.GetNodeList(nodes);
    all_.reserve(nodes.size());
    for (THashNode* node : nodes) all_.push_back(static_cast<TContext*>(node));
    allTaken_ = true;
  }
  return all_;
}

// The entries under the members (or all of them for a "*" among them), plus
// those of contexts that stored a wildcard member.
int32_t TContextSearch::CountOf(std::string_view axis, const Strings& members) const {
  const THashNode* axisNode = root_.FindNode(axis);
  if (axisNode == nullptr) return 0;
  const THashTree* values = ChildTree(axisNode);
  if (values == nullptr) return 0;
  int64_t sum = 0;
  for (const std::string& member : members) {
    if (member == TSelectionIndex::kAll) return axisNode->IntValue;
    sum += EntriesUnder(values->FindNode(member));
  }
  if (!members.empty())
    sum += EntriesUnder(values->FindNode(kAnyMember)) + EntriesUnder(values->FindNode(kAnyMember2));
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

TRatingObject TContextSearch::RateDimension(const TDimension& dimension) {
  TRatingObject rating;
  rating.Axis = dimension.GetName();
  // The members GetMembers would give, without adding the list to the
  // caller's filter.
  if (const TStringList* members = dimension.FindMembers()) {
    for (int i = 0; i < members->Count(); ++i) rating.Members.push_back(members->Strings(i));
  } else if (!dimension.Value.Empty()) {
    rating.Members.push_back(dimension.GetValue());
  }
  if (const TStringList* exclusions = dimension.FindExclusions())
    for (int i = 0; i < exclusions->Count(); ++i) rating.Exclusions.push_back(exclusions->Strings(i));

  const int32_t all = contexts_.Count();
  const std::string& defaultMember = dimension.GetDefaultMember();
  if (!defaultMember.empty() && Contains(rating.Members, defaultMember)) {
    rating.Default = true;
    std::erase(rating.Members, defaultMember);
    rating.Estimate = all;
    if (!rating.Members.empty())
      rating.Estimate = static_cast<int32_t>(
          std::min<int64_t>(int64_t{all} + CountOf(rating.Axis, rating.Members), INT32_MAX));
  } else if (rating.Members.empty()) {
    // Asks for no member: it narrows nothing, so it must not be the rating
    // the candidates are built from while a narrower one exists.
    rating.Estimate = all;
  } else {
    rating.Estimate = CountOf(rating.Axis, rating.Members);
  }
  if (!rating.Exclusions.empty() && rating.Estimate == 0) rating.Estimate = all;
  if (rating.Default) rating.Exclusions = {std::string(TSelectionIndex::kAll)};
  return rating;
}

TRatingObject TContextSearch::RateDate(std::string_view axis, TDateTime date) const {
  TRatingObject rating;
  rating.Axis = axis;
  rating.Members.push_back(DateToIsoText(date));
  rating.Estimate = CountOf(axis, rating.Members);
  return rating;
}

// A context under several entries of one axis (a dimension in both the
// scenario and the segment, or a wildcard member) is still one candidate.
void TContextSearch::Append(TContext* context) {
  if (context != nullptr && appended_.insert(context).second) candidates_.push_back(context);
}

void TContextSearch::AppendEntries(const THashNode* valueNode) {
  if (const THashTree* ids = ChildTree(valueNode))
    ids->ForEach([&](THashNode& entry, bool&) { Append(static_cast<TContext*>(entry.Data)); });
}

void TContextSearch::Build(const TRatingObject& rating) {
  if (rating.Default)
    for (TContext* context : AllContexts())
      if (!HasAxis(*context, rating.Axis)) Append(context);
  const THashTree* values = ChildTree(root_.FindNode(rating.Axis));
  if (values == nullptr) return;
  // A "*" anywhere among the members asks for every member, as the filter
  // and the estimate take it.
  if (Contains(rating.Members, TSelectionIndex::kAll)) {
    values->ForEach([&](THashNode& valueNode, bool&) { AppendEntries(&valueNode); });
    return;
  }
  for (const std::string& member : rating.Members) AppendEntries(values->FindNode(member));
  if (!rating.Members.empty()) {
    AppendEntries(values->FindNode(kAnyMember));
    AppendEntries(values->FindNode(kAnyMember2));
  }
}

template <class Keep>
void TContextSearch::KeepOnly(Keep keep) {
  for (TContext*& context : candidates_)
    if (context != nullptr && !keep(*context)) context = nullptr;
}

void TContextSearch::Filter(const TRatingObject& rating) {
  const std::string& axis = rating.Axis;
  const Strings& members = rating.Members;
  const Strings& exclusions = rating.Exclusions;
  if (!members.empty()) {
    if (!rating.Default) KeepOnly([&](const TContext& c) { return HasAxis(c, axis); });
    if (members.front() != TSelectionIndex::kAll) {
      KeepOnly([&](const TContext& c) {
        for (const std::string& member : members)
          if (Matches(c, axis, member, false)) return true;
        return rating.Default && !HasAxis(c, axis);
      });
    }
  }
  if (!exclusions.empty()) {
    if (exclusions.front() == TSelectionIndex::kAll) {
      if (!(rating.Default && !members.empty()))
        KeepOnly([&](const TContext& c) { return !HasAxis(c, axis); });
    } else {
      KeepOnly([&](const TContext& c) {
        for (const std::string& excluded : exclusions)
          if (Matches(c, axis, excluded, true)) return false;
        return true;
      });
    }
  }
}

void TContextSearch::Run(std::vector<TRatingObject>& ratings) {
  if (ratings.empty()) {
    for (TContext* context : AllContexts()) Append(context);
    return;
  }
  std::stable_sort(ratings.begin(), ratings.end(),
                   [](const TRatingObject& a, const TRatingObject& b) { return a.Estimate < b.Estimate; });
  TRatingObject& first = ratings.front();
  if (first.Default) {
    Build(first);
  } else {
    if (first.Members.empty()) {
      for (TContext* context : AllContexts()) Append(context);
    } else {
      Build(first);
      first.Members.clear();
    }
    if (!first.Exclusions.empty()) Filter(first);
  }
  for (size_t i = 1; i < ratings.size(); ++i) Filter(ratings[i]);
}

// With partial false a context may carry only dimensions the filter names.
bool NamedByFilter(const TDimensions& dimensions, const TDimensions* filter) {
  return dimensions.ForEach([&](THashNode& node, bool& proceed) {
    proceed = filter != nullptr && filter->FindNode(node.GetName()) != nullptr;
  });
}

bool HasAnyConcept(const TContext& context, const TStringList& concepts) {
  for (int i = 0; i < concepts.Count(); ++i)
    if (context.Facts.FindNode(concepts.Strings(i)) != nullptr) return true;
  return false;
}

}  // namespace

void TSelectionIndex::AddToIndex(TContext& context, std::string_view root) {
  if (root == kAll) {
    EnterSignature(context, context.GetSignature(false));
    AddEntries(context);
    return;
  }
  const TContextAxes axes(context);
  EnterAxes(*Index.FindOrAdd(root)->GetChildren(), axes, context);
}

THashTree& TSelectionIndex::SignatureTree() {
  return *Index.FindOrAdd(kAll)->GetChildren()->FindOrAdd(kAll)->GetChildren();
}

void TSelectionIndex::EnterSignature(TContext& context, std::string_view signature) {
  tarq::EnterSignature(SignatureTree(), signature, context);
}

void TSelectionIndex::AddEntries(TContext& context) {
  TContext* one = &context;
  AddEntries(std::span<TContext* const>(&one, 1));
}

void TSelectionIndex::AddEntries(std::span<TContext* const> contexts) {
  THashTree& signatures = SignatureTree();
  TEntryMaker maker(Index);
  for (TContext* context : contexts) maker.Enter(signatures, *context);
}

void TSelectionIndex::RemoveFromIndex(TContext& context, std::string_view root) {
  THashTree* rootTree = ChildTree(Index.FindNode(root));
  if (rootTree == nullptr) return;
  if (root == kAll) {
    if (THashTree* signatures = ChildTree(rootTree->FindNode(kAll))) {
      const std::string signature = context.GetSignature(false);
      LeaveSignature(*signatures, signature, context);
      LeaveSignature(*signatures, WithoutEntity(signature), context);
    }
  }
  for (const auto& [axis, date] : DateAxes(context.Period))
    RemoveEntry(*rootTree, axis, DateToIsoText(date), context, false);
  for (const TDimensions* part : PartsOf(context))
    for (TDimension* dimension : DimensionsOf(*part))
      RemoveEntry(*rootTree, dimension->GetName(), dimension->GetValue(), context, true);
  if (root == kAll)
    for (const std::string& conceptName : ConceptsOf(context))
      RemoveFromIndex(context, conceptName);
}

TContext* TSelectionIndex::FindContext(const std::string& entity, const TPeriod& period,
                                       const TDimensions* scenario,
                                       const TDimensions* segment) const {
  return FindSignature(ContextSignature(&entity, period, scenario, segment));
}

TContext* TSelectionIndex::FindSignature(const std::string& signature) const {
  const THashTree* signatures = ChildTree(Index.FindNode(kAll));
  if (signatures != nullptr) signatures = ChildTree(signatures->FindNode(kAll));
  if (signatures == nullptr || signatures->Count() == 0) return nullptr;
  return static_cast<TContext*>(signatures->GetData(signature));
}

void TSelectionIndex::FindContexts(TContextList& list, const std::string& entity,
                                   const TStringList* concepts, bool partial,
                                   const TDimensions* segment, const TDimensions* scenario,
                                   const TPeriod* period) const {
  const std::string_view rootName =
      concepts != nullptr && concepts->Count() == 1 ? std::string_view(concepts->Strings(0)) : kAll;
  const THashTree* root = ChildTree(Index.FindNode(rootName));
  if (root == nullptr) return;

  TContextSearch search(*root, contexts_);
  std::vector<TRatingObject> ratings;
  for (const TDimensions* filter : {scenario, segment})
    if (filter != nullptr)
      for (TDimension* dimension : DimensionsOf(*filter)) ratings.push_back(search.RateDimension(*dimension));

  const bool hasPeriod = period != nullptr && !period->IsEmpty();
  // Most queries of a report grid name one member per dimension and a full
  // period: one signature lookup answers them. Without an entity the
  // entity-less signature finds a context of any entity.
  const bool exact = !partial && hasPeriod &&
                     std::all_of(ratings.begin(), ratings.end(), [](const TRatingObject& r) {
                       return r.Members.size() == 1 && r.Members.front() != kAll &&
                              r.Exclusions.empty();
                     });
  if (exact) {
    const THashTree* all = ChildTree(Index.FindNode(kAll));
    if (all != nullptr && ChildTree(all->FindNode(kAll)) != nullptr) {
      TContext* found = FindSignature(
          ContextSignature(entity.empty() ? nullptr : &entity, *period, scenario, segment));
      if (found != nullptr) list.push_back(found);
      return;
    }
  }

  if (hasPeriod)
    for (const auto& [axis, date] : DateAxes(*period)) ratings.push_back(search.RateDate(axis, date));
  search.Run(ratings);

  for (TContext* context : search.Candidates()) {
    if (context == nullptr) continue;
    if (!entity.empty() && context->Entity != entity) continue;
    if (!partial && !(NamedByFilter(context->Scenario, scenario) &&
                      NamedByFilter(context->Segment, segment)))
      continue;
    if (concepts != nullptr && concepts->Count() > 0 && !HasAnyConcept(*context, *concepts)) continue;
    list.push_back(context);
  }
}

}  // namespace tarq
