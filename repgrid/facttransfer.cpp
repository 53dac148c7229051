// Facts of another instance (another period's data) copied for the cells of
// a page: each cell's facts found in the source are written into the target
// at the period the cell has in this grid, and text facts of the source's
// report date are carried forward into cells of the current period.
#include <string>

#include "core/context.h"
#include "core/dimensions.h"
#include "core/fact.h"
#include "core/instance.h"
#include "core/period.h"
#include "core/periodtree.h"
#include "core/words.h"
#include "grid/undoscope.h"
#include "platform/exceptions.h"
#include "repgrid/factrules.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"

namespace tarq {

namespace {

// The dimensions of a source context, typed ones with their domain element.
void CopyDimensions(const TXBRLRepGrid& grid, const TDimensions& from, TDimensions& to) {
  for (int i = 0; i < from.Count(); ++i) {
    const TDimension* dimension = from.GetItem(i);
    TDimension* copy = to.AddDimension(dimension->GetName());
    copy->SetMember(dimension->GetMember());
    const int typed = grid.typedDomains.IndexOfName(dimension->GetName());
    if (typed >= 0) copy->SetTypedElement(grid.typedDomains.ValueFromIndex(typed));
  }
}

// The namespace URI a concept's prefix has in instance; empty without one.
std::string ConceptNamespace(TInstance& instance, const std::string& conceptName) {
  const size_t colon = conceptName.find(':');
  return colon == std::string::npos ? std::string() : instance.Namespaces.GetValue(conceptName.substr(0, colon));
}

// The concept of a fact of instance with its namespace in place of its
// prefix: the same fact read with other prefixes has the same name.
std::string QualifiedConcept(TInstance& instance, const TFact& fact) {
  const std::string& conceptName = fact.GetConcept();
  const size_t colon = conceptName.find(':');
  return "{" + ConceptNamespace(instance, conceptName) + "}" +
         (colon == std::string::npos ? conceptName : conceptName.substr(colon + 1));
}

// A currency or pure or shares unit of the source stays; anything else
// takes the cell's.
std::string TransferUnit(const TFact& fact, TXBRLRepRange& cell) {
  const std::string styleUnit = cell.StyleUnit();
  if (styleUnit == "pure" || styleUnit == "shares") return styleUnit;
  const std::string& unit = fact.GetUnitRef();
  if (unit.size() == 3 || unit == "pure" || unit == "shares") return unit;
  return styleUnit;
}

class TTransfer {
 public:
  TTransfer(TXBRLRepGrid& grid, TInstance& source, TInstance& target, int flags, TTransferTally* tally)
      : grid_(grid), source_(source), target_(target), flags_(flags), tally_(tally), read_(source), write_(target) {}

  void Run(const std::string& periodText) {
    for (int i = 0; i < grid_.GetNamespaces().Count(); ++i)
      target_.AddNamespace(grid_.GetNamespaces().Names(i), grid_.GetNamespaces().ValueFromIndex(i));
    try {
      sourceDate_ = !periodText.empty() ? TextToDate(periodText) : source_.GetReportDate();
    } catch (const EConvertError&) {
      sourceDate_ = 0;
    }
    if (grid_.onGetParamsForPeriod) {
      grid_.onGetParamsForPeriod(grid_, DateToDotText(sourceDate_), params_);
      haveParams_ = true;
    }
    for (int r = 1; r <= grid_.GetMaxRow(); ++r) {
      if (!grid_.RowAxis().IsTemplateItem(r)) continue;
      grid_.IterateCells(TRect{1, r, grid_.GetMaxCol(), r},
                         [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                           if (!cell.IsValueCell() || cell.GetConcept().empty() || cell.GetPeriod().empty() ||
                               !grid_.ColAxis().IsTemplateItem(cell.Rect.Left))
                             return;
                           MainPass(cell);
                           if (!(flags_ & 2)) CarryForward(cell);
                         },
                         nullptr);
    }
    write_.Commit();
  }

  int Written() const { return written_; }

 private:
  // The fact written into the context of period and the source context's
  // dimensions, unless the target has one there and is not to be replaced.
  void Copy(TXBRLRepRange& cell, const TFact& fact, const TContext& from, const TPeriod& period, bool always) {
    TDimensions scenario;
    TDimensions segment;
    CopyDimensions(grid_, from.Scenario, scenario);
    CopyDimensions(grid_, from.Segment, segment);
    const std::string conceptName = cell.GetConcept();
    TContext* context = target_.FindOrAddContext(grid_.Entity, period, nullptr, "", &segment, &scenario);
    const bool present = target_.GetFact(write_.Number(), context->GetName(), false, conceptName) != nullptr;
    if (present && !always) {
      if (tally_ != nullptr) tally_->Present.insert(from.GetName() + " " + QualifiedConcept(source_, fact));
      return;
    }
    if (flags_ & 0x40) context->SetModelIndex(grid_.modelId, from.GetModelIndex(grid_.modelId));
    const bool valueless = (flags_ & 8) != 0;
    const std::string unit = valueless ? cell.StyleUnit() : TransferUnit(fact, cell);
    target_.SetFact(write_.Number(), context->GetName(), (flags_ & 0x40) ? fact.ModelKey : std::string(),
                    fact.GetDecimals(), unit, valueless ? std::string() : fact.GetValue(), conceptName);
    DeclareFactUnit(target_, unit);
    ++written_;
    if (!valueless && tally_ != nullptr) ++tally_->Stored;
  }

  void MainPass(TXBRLRepRange& cell) {
    TFactsList found;
    cell.FindFacts(found, read_.Number(), (flags_ & 2) && haveParams_ ? &params_ : nullptr, (flags_ & 1) != 0,
                   source_);
    TPeriod period;
    cell.ReadPeriod(cell.GetPeriod(), period, nullptr);
    const bool replace = (flags_ & (4 | 0x20)) != 0;
    for (int i = found.Count() - 1; i >= 0; --i) {
      const TFact& fact = *found.GetItem(i);
      if (fact.GetValue().empty()) continue;
      const TContext* from = source_.FindContext(fact.GetContextRef());
      if (!from || !PassesMemberFilter(grid_, cell, *from)) continue;
      Copy(cell, fact, *from, period, replace);
    }
  }

  // A text of the source's report date reaches a cell of the current period.
  void CarryForward(TXBRLRepRange& cell) {
    const std::string expression = cell.GetPeriod();
    const bool single = (Contains(expression, "@") && !Contains(expression, "-")) ||
                        (Contains(expression, "{") && !Contains(expression, "}-{"));
    const std::string current = grid_.GetDefaultPeriod();
    if (!single || current.empty() || sourceDate_ == 0) return;
    std::string resolved;
    grid_.ResolvePeriod(expression, nullptr, resolved);
    if (resolved != current) return;
    TDimensions scenario;
    TDimensions segment;
    cell.BuildQueryDimensions(scenario, segment);
    TPeriod at;
    at.Instant = sourceDate_;
    TFactsList found;
    source_.FindFacts(read_.Number(), found, nullptr, false, "", &segment, &scenario, &at,
                      (flags_ & 1) ? std::string() : grid_.Entity, cell.GetConcept());
    TPeriod target;
    target.Instant = TextToDate(current);
    for (int i = 0; i < found.Count(); ++i) {
      const TFact& fact = *found.GetItem(i);
      if (fact.GetValue().empty() || !fact.GetUnitRef().empty()) continue;
      const TContext* from = source_.FindContext(fact.GetContextRef());
      if (!from || !PassesMemberFilter(grid_, cell, *from)) continue;
      Copy(cell, fact, *from, target, false);
    }
  }

  static bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

  TXBRLRepGrid& grid_;
  TInstance& source_;
  TInstance& target_;
  const int flags_;
  TTransferTally* tally_;
  TReadVersion read_;
  TWriteVersion write_;
  TPeriodTree params_;
  bool haveParams_ = false;
  TDateTime sourceDate_ = 0;
  int written_ = 0;
};

}  // namespace

void AddNamespaceUris(const TStringList& namespaces, std::set<std::string>& uris) {
  for (int i = 0; i < namespaces.Count(); ++i) uris.insert(namespaces.ValueFromIndex(i));
}

void TTransferTally::CountForeign(TInstance& source, const std::set<std::string>& known) {
  TReadVersion reading(source);
  TFactsList facts;
  source.Contexts.ForEach([&](THashNode& context, bool&) {
    source.GetContextFacts(reading.Number(), context.GetName(), facts, "");
  });
  for (int i = 0; i < facts.Count(); ++i) {
    const std::string uri = ConceptNamespace(source, facts.GetItem(i)->GetConcept());
    if (known.count(uri) != 0) continue;
    ++Foreign;
    ForeignNamespaces.insert(uri);
  }
}

int TXBRLRepGrid::TransferFacts(TInstance& source, TInstance& target, const std::string& period, int flags,
                                TTransferTally* tally) {
  if (source.Contexts.Count() == 0) return 0;
  TTransfer transfer(*this, source, target, flags, tally);
  transfer.Run(period);
  return transfer.Written();
}

std::vector<std::string> TXBRLRepGrid::TransferFromStream(TStream& stream, int flags,
                                                          const std::string& period, TTransferTally* tally) {
  TInstance source;
  std::vector<std::string> unkept = source.LoadFromStream(stream, 0, &namespaces_);
  if (tally != nullptr) {
    std::set<std::string> known;
    AddNamespaceUris(namespaces_, known);
    tally->CountForeign(source, known);
  }
  TInstance target;
  TTransferTally own;
  TTransferTally& counted = tally != nullptr ? *tally : own;
  BeginUpdate();
  try {
    if (!(flags & 0x20)) {
      // The page's own data is kept; an open-axis check that fails has
      // said why and the page stays as it was.
      if (!SaveFacts(target, true)) {
        counted.Refused = true;
        EndUpdate();
        return unkept;
      }
      TWriteVersion version(target);
      int counter = 1;
      WriteFacts(target, version.Number(), counter, GetMaxRow(), 1);
      version.Commit();
    }
    const int stored = counted.Stored;
    TransferFacts(source, target, period, flags, &counted);
    const int carried = (flags & 0x10) ? TransferFacts(source, target, "", 1 | 2 | 8) : 0;
    counted.Carried += carried;
    // A target started empty that took nothing would empty the page: the
    // page stays as it was, its undo log too.
    if (counted.Stored > stored || carried > 0) {
      TUndoGroup<TFastGrid> group(*this);
      LoadFacts(target, true);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return unkept;
}

}  // namespace tarq
