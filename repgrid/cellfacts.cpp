// The fact a report cell stands for: its period, its scenario dimensions,
// the model key that ties it to its place in the form, its unit and
// decimals; the query that finds its facts in an instance; and the key
// values open-axis cells give to the aspects of their items.
#include <string>
#include <utility>
#include <vector>

#include "core/dimensions.h"
#include "core/fact.h"
#include "core/instance.h"
#include "core/period.h"
#include "core/periodtree.h"
#include "core/words.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "repgrid/factrules.h"
#include "repgrid/reparea.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "repgrid/repstyle.h"

namespace tarq {

namespace {

bool HasAspect(const THashTree& aspects, const std::string& name) { return aspects.FindNode(name) != nullptr; }

// A "#period" aspect into period: a duration takes its two parts as start
// and end; an instant takes the later date of two, else the only one.
void ReadAspectPeriod(const std::string& text, bool duration, TPeriod& period) {
  if (duration) {
    period.StartDate = TextToDate(GetWord(text, 1, "-"));
    period.EndDate = TextToDate(GetWord(text, 2, "-"));
  } else {
    period.Instant = TextToDate(GetWord(text, WordCount(text, "-") >= 2 ? 2 : 1, "-"));
  }
}

// A date cell's value as a fact: "yyyy-mm-dd". A text that is no date (an
// input marked invalid, an impossible day) is kept as the user left it: the
// zero date in its place would lose it, and an exception here would end the
// writing half way. The check before a save (CheckTaxisValues) stops a save
// that would write such a text and says where it is.
std::string IsoDateOrText(const std::string& value) {
  try {
    const TDateTime date = TextToDate(value);
    return date != 0 ? DateToIsoText(date) : value;
  } catch (const EConvertError&) {
    return value;
  }
}

}  // namespace

bool TXBRLRepRange::HasPeriod() {
  if (!GetPeriod().empty()) return true;
  TXBRLRepCol* col = RepCol();
  TXBRLRepRow* row = RepRow();
  return (col && HasAspect(col->Aspects(), kPeriodAspect)) || (row && HasAspect(row->Aspects(), kPeriodAspect));
}

void TXBRLRepRange::ReadPeriod(const std::string& text, TPeriod& period, const TPeriodTree* tree) {
  std::string resolved;
  Grid().ResolvePeriod(text, tree, resolved);
  const size_t dash = resolved.find('-');
  if (dash == std::string::npos) {
    period.Instant = TextToDate(resolved);
    period.StartDate = 0;
    period.EndDate = 0;
  } else {
    period.Instant = 0;
    period.StartDate = TextToDate(Trim(resolved.substr(0, dash)));
    period.EndDate = TextToDate(Trim(resolved.substr(dash + 1)));
  }
}

std::string TXBRLRepRange::DecimalsText() {
  if (const THashNode* decimals = Grid().ConceptDecimals.FindNode(GetConcept())) return decimals->GetValue();
  if (StyleUnit().empty()) return {};
  const std::string alternative = AltDecimals();
  return alternative.empty() ? std::to_string(Decimals()) : alternative;
}

void TXBRLRepRange::WriteFact(int32_t version, TInstance& instance, int32_t* counter) {
  WriteFact(version, instance, counter, nullptr);
}

void TXBRLRepRange::WriteFact(int32_t version, TInstance& instance, int32_t* counter, TFactWriteMemo* memo) {
  if (GetDisabled()) return;
  const std::string conceptName = GetConcept();
  if (conceptName.empty() || !HasPeriod()) return;
  const std::string value = GetText();
  if (value.empty() || value == "-" || value == "#") return;

  TXBRLRepGrid& grid = Grid();
  TXBRLRepRow* row = RepRow();
  TXBRLRepCol* col = RepCol();
  const THashTree* rowAspects = row ? &row->Aspects() : nullptr;
  const THashTree* colAspects = col ? &col->Aspects() : nullptr;

  // The period type is an attribute of the template cell, like the concept:
  // a cell of work mode was made without it.
  const bool duration = RepArea().IsDuration();
  TPeriod period;
  if (const std::string own = GetPeriod(); !own.empty()) {
    if (const TPeriod* known = memo ? memo->Period(own) : nullptr) {
      period = *known;
    } else {
      ReadPeriod(own, period, nullptr);
      if (memo) memo->KeepPeriod(own, period);
    }
  } else if (colAspects && HasAspect(*colAspects, kPeriodAspect))
    ReadAspectPeriod(colAspects->GetValue(kPeriodAspect), duration, period);
  else if (rowAspects && HasAspect(*rowAspects, kPeriodAspect))
    ReadAspectPeriod(rowAspects->GetValue(kPeriodAspect), duration, period);
  else
    return;

  std::vector<TFactWriteMemo::TMember> members;
  for (int i = 0; i < ScenarioCount(); ++i) {
    std::string dimension = GetScenarioName(i);
    const bool inRow = rowAspects && HasAspect(*rowAspects, dimension);
    const bool inCol = colAspects && HasAspect(*colAspects, dimension);
    std::string member = inRow   ? rowAspects->GetValue(dimension)
                         : inCol ? colAspects->GetValue(dimension)
                                 : GetScenarioValueAt(i);
    const bool typed = grid.typedDomains.IndexOfName(dimension) >= 0;
    if (member.empty() && (inRow || inCol) && typed) member = kNotStated;
    if (member == grid.dimDefaults.Values(dimension)) continue;
    std::string element = typed ? grid.typedDomains.Values(dimension) : std::string();
    members.push_back({std::move(dimension), std::move(member), typed, std::move(element)});
  }

  const auto prefix = [memo](const TXBRLAxis& axis, int index) {
    return memo ? memo->ItemPrefix(axis, index) : axis.ItemPrefix(index);
  };
  const std::string modelKey =
      grid.modelId + ":" + prefix(grid.RowAxis(), Rect.Top) + ":" + prefix(grid.ColAxis(), Rect.Left);
  std::string memoKey;
  TContext* context = nullptr;
  if (memo) {
    memoKey = TFactWriteMemo::ContextKey(grid.Entity, period, members);
    context = memo->Context(memoKey);
  }
  if (!context) {
    TDimensions scenario;
    for (const TFactWriteMemo::TMember& member : members) {
      TDimension* added = scenario.AddDimension(member.Dimension);
      added->SetMember(member.Member);
      if (member.Typed) added->SetTypedElement(member.Element);
    }
    const TDimensions segment;
    context = instance.FindOrAddContext(grid.Entity, period, nullptr, "", &segment, &scenario);
    if (memo) memo->KeepContext(std::move(memoKey), context);
  }
  if (counter && context->GetModelIndex(grid.modelId) == 0) {
    context->SetModelIndex(grid.modelId, *counter);
    ++*counter;
  }

  const std::string& contextId = context->GetName();
  if (!StyleUnit().empty()) {
    instance.SetFact(version, contextId, modelKey, DecimalsText(), CellUnit(), value, conceptName);
  } else if (ItemType() == itDate) {
    instance.SetFact(version, contextId, modelKey, "", "", IsoDateOrText(value), conceptName);
  } else {
    instance.SetFact(version, contextId, modelKey, "", "", value, conceptName);
  }
}

void TXBRLRepRange::BuildQueryDimensions(TDimensions& scenario, TDimensions& /*segment*/) {
  TXBRLRepGrid& grid = Grid();
  TXBRLRepRow* row = RepRow();
  TXBRLRepCol* col = RepCol();
  for (int i = 0; i < ScenarioCount(); ++i) {
    const std::string dimension = GetScenarioName(i);
    const std::string member = GetScenarioValueAt(i);
    const bool typed = grid.typedDomains.IndexOfName(dimension) >= 0;
    const std::string domain = grid.typedDomains.Values(dimension);
    const std::string defaultMember = grid.dimDefaults.Values(dimension);
    const bool open = (row && HasAspect(row->Aspects(), dimension)) || (col && HasAspect(col->Aspects(), dimension));
    if (!open) {
      // A dimension of the cell itself; its default member is never stored.
      if (typed) {
        TDimension* added = scenario.AddDimension(dimension);
        added->SetMember(member);
        added->SetTypedElement(domain);
      } else if (member != defaultMember) {
        scenario.AddDimension(dimension)->SetMember(member);
      }
      continue;
    }
    TDimension* added = scenario.AddDimension(dimension);
    const int fixed = grid.FixedTaxisValues.IndexOfName(dimension);
    if (fixed >= 0) {
      added->SetMember(grid.FixedTaxisValues.ValueFromIndex(fixed));
    } else {
      added->SetMember("*");
      THashNode* keys = grid.ListTaxisKeys.FindNode(dimension);
      if (!defaultMember.empty() && keys && keys->HasChildren() && keys->GetChildren()->FindNode(defaultMember)) {
        // Facts of the default member were stored without the dimension:
        // the search takes contexts lacking it only for a default that is
        // among the members asked for.
        added->SetDefaultMember(defaultMember);
        added->GetMembers()->Add(defaultMember);
      }
    }
    if (typed) added->SetTypedElement(domain);
  }
}

void TXBRLRepRange::FindFacts(TFactsList& list, int32_t version, const TPeriodTree* periodTree, bool anyEntity,
                              TInstance& instance) {
  if (GetDisabled() || !HasPeriod()) return;
  const std::string conceptName = GetConcept();
  if (conceptName.empty()) return;
  TPeriod period;
  const bool withPeriod = !GetPeriod().empty();
  if (withPeriod) ReadPeriod(GetPeriod(), period, periodTree);
  TDimensions scenario;
  TDimensions segment;
  BuildQueryDimensions(scenario, segment);
  instance.FindFacts(version, list, nullptr, false, "", &segment, &scenario, withPeriod ? &period : nullptr,
                     anyEntity ? std::string() : Grid().Entity, conceptName);
}

void TXBRLRepRange::PushTaxisValue() {
  const std::string value = GetText();
  if (value.empty() || TaxisCount() == 0) return;
  TXBRLRepGrid& grid = Grid();
  const bool keyCell = GetConcept().empty();
  const TPoint rows = grid.RowAxis().ItemSpan(Rect.Top);
  const TPoint cols = grid.ColAxis().ItemSpan(Rect.Left);
  const auto push = [&](THashTree& aspects, const std::string& name) {
    THashNode* aspect = aspects.FindNode(name);
    if (!aspect) return;
    if (keyCell) {
      if (aspect->GetValue().empty()) aspect->SetValue(value);
    } else if (!aspect->GetValue().empty()) {
      aspect->SetValue(aspect->GetValue() + "#" + value);
    }
  };
  for (int i = 0; i < TaxisCount(); ++i) {
    const std::string name = GetTaxisName(i);
    for (int r = rows.X; r <= rows.Y; ++r)
      if (TXBRLRepRow* row = grid.RepRow(r)) push(row->Aspects(), name);
    for (int c = cols.X; c <= cols.Y; ++c)
      if (TXBRLRepCol* col = grid.RepCol(c)) push(col->Aspects(), name);
  }
}

}  // namespace tarq
