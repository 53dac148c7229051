/*
 * Reads and writes fact sets in the SQLite tables facts, contexts, context_dims,
 * context_model_index, units and namespaces. A load runs one joined query narrowed by a condition,
 * then SortLoaded puts contexts in stored-id order, which ReadContextRows relies on to merge each
 * context's dimension and model-index rows. A model load narrows the result further: it checks
 * cell patterns from model_cells and dimension defaults with CellCovers and RestrictionsHold, then
 * compacts the set with Filter. A store matches contexts by signature, maps unit ids through
 * PlaceUnitId and upserts facts at (context, concept). ReplaceModelFacts chains load, delete and
 * store, then compares the old and new sets to raise change counts.
 */
#include "xbrlruntime/core/factstore.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "core/words.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "xbrlruntime/core/modelchanges.h"
#include "xbrlruntime/core/modelperiods.h"
#include "xbrlruntime/core/sqlitedb.h"
#include "xbrlruntime/core/texts.h"

namespace tarq {

namespace {

// A NULL column and a text that TextToDate rejects with EConvertError both give 0, the value the
// period fields hold when unset.
TDateTime DateOf(const TSqlStatement& row, int column) {
  if (row.IsNull(column)) return 0;
  try {
    return TextToDate(row.Text(column));
  } catch (const EConvertError&) {
    return 0;
  }
}

// An empty text is written as NULL; the loads coalesce NULL back to '', so an empty value reads
// back unchanged.
void BindOptional(TSqlStatement& statement, int index, const std::string& text) {
  if (text.empty())
    statement.BindNull(index);
  else
    statement.Bind(index, text);
}

// Orders the contexts by stored id and the facts by context, then row: the
// order every caller sees, made here since sorting wide rows in SQL costs more.
void SortLoaded(TFactSet& set) {
  // order is the permutation of context indexes by StoredId, and position is its inverse. For
  // example, StoredIds [7, 3, 5] give order [1, 2, 0] and position [2, 0, 1], so a fact that
  // pointed at old context 0 (id 7) now points at 2.
  std::vector<size_t> order(set.Contexts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return set.Contexts[a].StoredId < set.Contexts[b].StoredId;
  });
  std::vector<size_t> position(order.size());
  std::vector<TStoreContext> contexts;
  contexts.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    position[order[i]] = i;
    contexts.push_back(std::move(set.Contexts[order[i]]));
  }
  set.Contexts = std::move(contexts);
  // Facts are re-pointed before they are sorted, because the fact sort key uses the new context
  // index.
  for (TStoreFact& fact : set.Facts) fact.Context = position[fact.Context];
  // Sorting keys and moving each fact once is far cheaper than sorting facts.
  struct TKey {
    size_t Context;
    int64_t Row;
    // Index is the fact's place before sorting, so each fact is moved exactly once, into its
    // sorted slot.
    size_t Index;
  };
  std::vector<TKey> keys;
  keys.reserve(set.Facts.size());
  // If the keys already ascend by (Context, Row), as the join often gives them, the sort and the
  // moves are skipped.
  bool sorted = true;
  for (size_t i = 0; i < set.Facts.size(); ++i) {
    keys.push_back({set.Facts[i].Context, set.Facts[i].StoredId, i});
    if (i > 0 &&
        std::tie(keys[i - 1].Context, keys[i - 1].Row) > std::tie(keys[i].Context, keys[i].Row))
      sorted = false;
  }
  if (sorted) return;
  std::sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
    return std::tie(a.Context, a.Row) < std::tie(b.Context, b.Row);
  });
  std::vector<TStoreFact> facts;
  facts.reserve(keys.size());
  for (const TKey& key : keys) facts.push_back(std::move(set.Facts[key.Index]));
  set.Facts = std::move(facts);
}

// Steps the statement (parameters ?1 and ?2: a range of context ids, rows
// ordered by context id) for the set's contexts, sorted by stored id, and
// hands each row of one of them to take. A selection that fills most of its
// id range is read in one pass; a sparse one context by context.
template <class TTake>
void ReadContextRows(TSqlStatement& select, TFactSet& set, TTake take) {
  // This needs set.Contexts in ascending StoredId order, which SortLoaded gives. The difference
  // last - first is never negative, so the unsigned cast is exact.
  if (set.Contexts.empty()) return;
  const int64_t first = set.Contexts.front().StoredId;
  const int64_t last = set.Contexts.back().StoredId;
  // The dense case applies when the id span is at most 8 times the context count. For example, 10
  // contexts with ids 100..180 have a span of 80, which is at most 80, so there is one range
  // query; ids 100..1000 are read context by context.
  if (static_cast<uint64_t>(last - first) <= 8 * static_cast<uint64_t>(set.Contexts.size())) {
    select.Bind(1, first).Bind(2, last);
    // This is a merge of two ascending sequences. at skips contexts whose ids lie below the row's
    // id, rows of contexts in the range that are not in the set are passed over, and reading stops
    // once every context is passed.
    size_t at = 0;
    while (select.Step()) {
      const int64_t id = select.Int(0);
      while (at < set.Contexts.size() && set.Contexts[at].StoredId < id) ++at;
      if (at == set.Contexts.size()) break;
      if (set.Contexts[at].StoredId == id) take(set.Contexts[at], select);
    }
    return;
  }
  for (TStoreContext& context : set.Contexts) {
    // The statement is reset before it is rebound for each context. The range is the single id,
    // given as both bounds.
    select.Reset();
    select.Bind(1, context.StoredId).Bind(2, context.StoredId);
    while (select.Step()) take(context, select);
  }
}

// Loads the facts chosen by the condition (on facts "f", parameter ?1) with
// their contexts, and the place's units and namespaces. Room is made for
// expected facts first (a large set then fills its memory once instead of
// growing through copies of itself, each on fresh pages).
TFactSet LoadFacts(TSqlDatabase& db, const std::string& condition, const std::string& parameter,
                   size_t expected = 0) {
  TFactSet set;
  // Reserving for zero expected facts does nothing, and the vector grows as usual.
  set.Facts.reserve(expected);
  {
    // Facts and their contexts in one pass; a fact whose context is gone is
    // left out by the join.
    TSqlStatement select(db,
                         "SELECT f.id, f.context_id, f.concept, f.value, "
                         "coalesce(f.unit_id, ''), coalesce(f.decimals, ''), "
                         "coalesce(f.model_key, ''), c.entity, c.instant, c.start_date, "
                         "c.end_date FROM facts f JOIN contexts c ON c.id = f.context_id "
                         "WHERE " +
                             condition);
    // ?1 is bound only when the condition uses it, so LoadAllFacts's condition "1" is prepared
    // without a parameter.
    if (condition.find("?1") != std::string::npos) select.Bind(1, parameter);
    std::unordered_map<int64_t, size_t> contexts;
    while (select.Step()) {
      // contexts maps a stored context id to its index in set.Contexts. The first row of a context
      // builds it from columns 7 to 10, and later rows reuse the index.
      const auto [found, added] = contexts.try_emplace(select.Int(1), set.Contexts.size());
      if (added) {
        TStoreContext context;
        context.StoredId = found->first;
        context.Entity = select.Text(7);
        context.Period.Instant = DateOf(select, 8);
        context.Period.StartDate = DateOf(select, 9);
        context.Period.EndDate = DateOf(select, 10);
        set.Contexts.push_back(std::move(context));
      }
      TStoreFact fact;
      fact.StoredId = select.Int(0);
      fact.Context = found->second;
      fact.Concept = select.Text(2);
      fact.Value = select.Text(3);
      fact.Unit = select.Text(4);
      fact.Decimals = select.Text(5);
      fact.ModelKey = select.Text(6);
      set.Facts.push_back(std::move(fact));
    }
  }
  // The contexts must be in stored-id order before the two ReadContextRows passes below.
  SortLoaded(set);
  {
    TSqlStatement select(db,
                         "SELECT context_id, part, dimension, member, "
                         "coalesce(typed_element, '') FROM context_dims "
                         "WHERE context_id BETWEEN ?1 AND ?2 "
                         "ORDER BY context_id, part, dimension");
    ReadContextRows(select, set, [](TStoreContext& context, const TSqlStatement& row) {
      // Any part text other than "segment" is filed under Scenario.
      auto& part = row.Text(1) == "segment" ? context.Segment : context.Scenario;
      part.push_back({row.Text(2), row.Text(3), row.Text(4)});
    });
  }
  {
    TSqlStatement select(db,
                         "SELECT context_id, model, idx FROM context_model_index "
                         "WHERE context_id BETWEEN ?1 AND ?2 ORDER BY context_id, model");
    ReadContextRows(select, set, [](TStoreContext& context, const TSqlStatement& row) {
      // Rows arrive ordered by model, so the end hint makes each insert land in place at the map's
      // end.
      context.ModelIndexes.emplace_hint(context.ModelIndexes.end(), row.Text(1),
                                        static_cast<int32_t>(row.Int(2)));
    });
  }
  {
    // All of the place's units and namespaces are loaded, not only the ones the loaded facts use.
    TSqlStatement select(db, "SELECT id, measure FROM units");
    while (select.Step()) set.Units[select.Text(0)] = select.Text(1);
  }
  {
    TSqlStatement select(db, "SELECT prefix, uri FROM namespaces");
    while (select.Step()) set.Namespaces[select.Text(0)] = select.Text(1);
  }
  return set;
}

// ---------------------------------------------------------------------------
// Coverage

struct TCellPattern {
  // Instant tells whether the cell's period type is "instant"; it decides the match only when
  // Period is empty.
  bool Instant = false;
  TPeriod Period;  // unset: any period of the cell's type
  std::vector<std::pair<std::string, std::string>> Dimensions;
};

struct TModelPatterns {
  std::unordered_map<std::string, std::vector<TCellPattern>> Cells;  // by concept
  std::map<std::string, std::string> Defaults;
};

// A cell of model_cells from its columns period_type, instant, start_date,
// end_date and dims, the first at column first.
TCellPattern CellPatternOf(const TSqlStatement& row, int first) {
  TCellPattern cell;
  cell.Instant = row.Text(first) == "instant";
  cell.Period.Instant = DateOf(row, first + 1);
  cell.Period.StartDate = DateOf(row, first + 2);
  cell.Period.EndDate = DateOf(row, first + 3);
  // dims holds newline-separated "dimension=member" lines. Lines without '=' are skipped.
  for (const std::string& line : SplitText(row.Text(first + 4), '\n')) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos)
      cell.Dimensions.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  return cell;
}

TModelPatterns LoadPatterns(TSqlDatabase& db, const std::string& model) {
  TModelPatterns patterns;
  TSqlStatement cells(db, "SELECT concept, period_type, instant, start_date, end_date, dims "
                          "FROM model_cells WHERE model = ?");
  cells.Bind(1, model);
  while (cells.Step()) patterns.Cells[cells.Text(0)].push_back(CellPatternOf(cells, 1));
  TSqlStatement defaults(db, "SELECT dimension, member FROM model_dim_defaults WHERE model = ?");
  defaults.Bind(1, model);
  while (defaults.Step()) patterns.Defaults[defaults.Text(0)] = defaults.Text(1);
  return patterns;
}

// A cell with a set period needs all three dates to be equal. Otherwise an instant cell takes any
// context with an instant, and a duration cell takes one with no instant and both start and end
// dates.
bool PeriodMatches(const TCellPattern& cell, const TPeriod& period) {
  if (!cell.Period.IsEmpty())
    return cell.Period.Instant == period.Instant && cell.Period.StartDate == period.StartDate &&
           cell.Period.EndDate == period.EndDate;
  return cell.Instant ? period.Instant != 0
                      : period.Instant == 0 && period.StartDate != 0 && period.EndDate != 0;
}

// The grid's own rule: a cell's fact carries exactly the cell's dimensions,
// each with the cell's member ("*": any member of an open axis), except that
// a member equal to the dimension's default is left out of the context.
bool CellCovers(const TCellPattern& cell, const TStoreContext& context,
                const std::map<std::string, std::string>& defaults) {
  // Any segment dimension rules the context out. present counts the cell's dimensions found in the
  // scenario, and the final equality rejects scenario dimensions the cell lacks.
  if (!context.Segment.empty() || !PeriodMatches(cell, context.Period)) return false;
  size_t present = 0;
  for (const auto& [dimension, member] : cell.Dimensions) {
    auto found = defaults.find(dimension);
    const std::string none;
    const std::string& defaultMember = found != defaults.end() ? found->second : none;
    const TStoreDimension* stored = context.FindDimension(dimension);
    // An absent dimension is accepted only when it implies the default. For "*", a default must
    // exist; for a named member, the member must equal the default (an absent default counts as
    // the empty text).
    if (stored == nullptr) {
      if (member == "*" ? defaultMember.empty() : member != defaultMember) return false;
      continue;
    }
    ++present;
    if (member == "*") continue;
    // Trace: a cell with {B=*}, where B has no default, and a scenario {B=y} give present 1, which
    // equals the scenario size 1, so the cell covers. The same context with an added C=z has size
    // 2 and fails.
    if (member == defaultMember || stored->Member != member) return false;
  }
  return present == context.Scenario.size();
}

bool RestrictionsHold(const TRestrictions& restrictions, const TStoreContext& context) {
  // Each entry is "name=value". A line without '=' has an empty value, and an empty name is
  // skipped.
  for (const std::string& restriction : restrictions) {
    const size_t equals = restriction.find('=');
    const std::string name = restriction.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : restriction.substr(equals + 1);
    if (name.empty()) continue;
    if (name == "#period") {
      std::optional<TPeriod> period = PeriodOfValue(value);
      // Both periods are compared through PeriodValueText. A value PeriodOfValue cannot read
      // rejects every context.
      if (!period || PeriodValueText(*period) != PeriodValueText(context.Period)) return false;
      continue;
    }
    const TStoreDimension* stored = context.FindDimension(name);
    // A dimension the context lacks matches only an empty value.
    if ((stored != nullptr ? stored->Member : std::string()) != value) return false;
  }
  return true;
}

// Keeps the facts that pass and only the contexts they use, both in their
// order. Every fact is judged before anything moves, since the judgement reads
// the fact's context.
void Filter(TFactSet& set, const std::function<bool(const TStoreFact&)>& keep) {
  // kept holds each fact's verdict. In mapped, SIZE_MAX marks an unused context and 0 only marks a
  // used one until the next loop gives it its compacted position. For example, kept facts on
  // contexts 0 and 2 of three give mapped [0, SIZE_MAX, 1].
  std::vector<char> kept(set.Facts.size());
  std::vector<size_t> mapped(set.Contexts.size(), SIZE_MAX);
  for (size_t i = 0; i < set.Facts.size(); ++i) {
    kept[i] = keep(set.Facts[i]);
    if (kept[i]) mapped[set.Facts[i].Context] = 0;
  }
  size_t next = 0;
  for (size_t i = 0; i < set.Contexts.size(); ++i) {
    if (mapped[i] == SIZE_MAX) continue;
    if (i != next) set.Contexts[next] = std::move(set.Contexts[i]);
    mapped[i] = next++;
  }
  set.Contexts.erase(set.Contexts.begin() + static_cast<ptrdiff_t>(next), set.Contexts.end());
  next = 0;
  // next never passes i, so each move goes to a slot already read, and every fact is judged before
  // this loop.
  for (size_t i = 0; i < set.Facts.size(); ++i) {
    if (!kept[i]) continue;
    set.Facts[i].Context = mapped[set.Facts[i].Context];
    if (i != next) set.Facts[next] = std::move(set.Facts[i]);
    ++next;
  }
  set.Facts.erase(set.Facts.begin() + static_cast<ptrdiff_t>(next), set.Facts.end());
}

bool ModelKnown(TSqlDatabase& db, const std::string& model) {
  TSqlStatement select(db, "SELECT 1 FROM models WHERE key = ?");
  select.Bind(1, model);
  // The result is true when the models table has a row with this key.
  return select.Step();
}

// A unit id of the place for the measure: the id itself when free or equal,
// else one of the place's ids with that measure, else a new id.
std::string PlaceUnitId(TSqlDatabase& db, const std::string& id, const std::string& measure) {
  // byId and insert are reused: byId is reset on every probe, and at most one insert runs.
  TSqlStatement byId(db, "SELECT measure FROM units WHERE id = ?");
  TSqlStatement insert(db, "INSERT INTO units(id, measure) VALUES (?, ?)");
  byId.Bind(1, id);
  if (!byId.Step()) {
    insert.Bind(1, id).Bind(2, measure).Run();
    return id;
  }
  if (byId.Text(0) == measure) return id;
  TSqlStatement byMeasure(db, "SELECT id FROM units WHERE measure = ? ORDER BY id LIMIT 1");
  byMeasure.Bind(1, measure);
  // If several ids share the measure, ORDER BY gives the lowest one.
  if (byMeasure.Step()) return byMeasure.Text(0);
  // For example, if id "u" is held with another measure and no id has this measure, "u_2", "u_3"
  // and so on are probed until one is free, and that one is inserted.
  for (int n = 2;; ++n) {
    const std::string fresh = id + "_" + std::to_string(n);
    byId.Reset();
    byId.Bind(1, fresh);
    if (byId.Step()) continue;
    insert.Bind(1, fresh).Bind(2, measure).Run();
    return fresh;
  }
}

}  // namespace

TRestrictions RestrictionsOf(const TStringList& lines) {
  TRestrictions restrictions;
  for (int i = 0; i < lines.Count(); ++i)
    if (!lines[i].empty()) restrictions.push_back(lines[i]);
  return restrictions;
}

TFactSet LoadAllFacts(TSqlDatabase& db) {
  TSqlStatement count(db, "SELECT count(*) FROM facts");
  // The count only sizes the reserve; the query itself selects every joined row.
  const size_t expected = count.Step() ? static_cast<size_t>(count.Int(0)) : 0;
  return LoadFacts(db, "1", "", expected);
}

TFactSet LoadConceptFacts(TSqlDatabase& db, const std::string& conceptName) {
  return LoadFacts(db, "f.concept = ?1", conceptName);
}

TFactSet LoadDimensionFacts(TSqlDatabase& db, const std::string& dimension) {
  return LoadFacts(db, "f.context_id IN (SELECT context_id FROM context_dims WHERE dimension = ?1)",
                   dimension);
}

TFactSet LoadFactsBeside(TSqlDatabase& db, const std::string& conceptName) {
  return LoadFacts(db, "f.context_id IN (SELECT context_id FROM facts WHERE concept = ?1)",
                   conceptName);
}

TFactSet LoadModelFacts(TSqlDatabase& db, const std::string& model,
                        const TRestrictions& restrictions) {
  TFactSet loaded;
  std::function<bool(const TStoreFact&)> keep;
  TModelPatterns patterns;
  if (ModelKnown(db, model)) {
    // SQL keeps only the facts of the model's cell concepts; the patterns below decide which of
    // those stay.
    loaded = LoadFacts(db, "f.concept IN (SELECT concept FROM model_cells WHERE model = ?1)", model);
    patterns = LoadPatterns(db, model);
    // keep captures loaded, patterns and restrictions by reference. It is called only by Filter
    // below, while they are alive. The restrictions are checked before the cells.
    keep = [&](const TStoreFact& fact) {
      const TStoreContext& context = loaded.Contexts[fact.Context];
      if (!RestrictionsHold(restrictions, context)) return false;
      auto cells = patterns.Cells.find(fact.Concept);
      if (cells == patterns.Cells.end()) return false;
      for (const TCellPattern& cell : cells->second)
        if (CellCovers(cell, context, patterns.Defaults)) return true;
      return false;
    };
  } else {
    // For an unknown model, the model key must start with the model text followed by ':'. For
    // example, model "m" matches "m:1" but not "mx:1" or "m".
    loaded = LoadFacts(db, "substr(f.model_key, 1, length(?1) + 1) = ?1 || ':'", model);
    keep = [&](const TStoreFact& fact) {
      return RestrictionsHold(restrictions, loaded.Contexts[fact.Context]);
    };
  }
  Filter(loaded, keep);
  // Each context keeps only this model's index, if it has one.
  for (TStoreContext& context : loaded.Contexts) {
    std::map<std::string, int32_t> own;
    if (auto index = context.ModelIndexes.find(model); index != context.ModelIndexes.end())
      own.insert(*index);
    context.ModelIndexes = std::move(own);
  }
  return loaded;
}

void StoreFacts(TSqlDatabase& db, const TFactSet& set, TDateTime changed) {
  // INSERT OR IGNORE leaves a stored prefix with its stored uri.
  TSqlStatement space(db, "INSERT OR IGNORE INTO namespaces(prefix, uri) VALUES (?, ?)");
  for (const auto& [prefix, uri] : set.Namespaces) {
    space.Reset();
    space.Bind(1, prefix).Bind(2, uri).Run();
  }
  std::map<std::string, std::string> units;
  // units maps each of the set's unit ids to the id the place uses for that measure; the facts are
  // bound through it.
  for (const auto& [id, measure] : set.Units) units[id] = PlaceUnitId(db, id, measure);

  TSqlStatement find(db, "SELECT id FROM contexts WHERE signature = ?");
  TSqlStatement context(db, "INSERT INTO contexts(signature, entity, instant, start_date, "
                            "end_date) VALUES (?, ?, ?, ?, ?)");
  TSqlStatement dimension(db, "INSERT INTO context_dims(context_id, part, dimension, member, "
                              "typed_element) VALUES (?, ?, ?, ?, ?)");
  TSqlStatement index(db, "INSERT OR REPLACE INTO context_model_index(context_id, model, idx) "
                          "VALUES (?, ?, ?)");
  std::vector<int64_t> rows;
  rows.reserve(set.Contexts.size());
  for (const TStoreContext& item : set.Contexts) {
    const std::string signature = item.Signature();
    find.Reset();
    find.Bind(1, signature);
    int64_t row = 0;
    // A context whose signature is stored reuses that row and keeps its stored dimension rows.
    // Dimensions are written only for new contexts.
    if (find.Step()) {
      row = find.Int(0);
      find.Reset();
    } else {
      context.Reset();
      context.Bind(1, signature).Bind(2, item.Entity);
      BindDate(context, 3, item.Period.Instant);
      BindDate(context, 4, item.Period.StartDate);
      BindDate(context, 5, item.Period.EndDate);
      context.Run();
      // The new context's row id keys its dimension and index rows.
      row = db.LastInsertRowId();
      for (const auto& [part, dimensions] :
           {std::pair{"scenario", &item.Scenario}, std::pair{"segment", &item.Segment}}) {
        for (const TStoreDimension& d : *dimensions) {
          dimension.Reset();
          dimension.Bind(1, row).Bind(2, part).Bind(3, d.Dimension).Bind(4, d.Member);
          BindOptional(dimension, 5, d.TypedElement);
          dimension.Run();
        }
      }
    }
    // Model indexes are written for found and new contexts alike; INSERT OR REPLACE overwrites a
    // stored position for the same model.
    for (const auto& [model, position] : item.ModelIndexes) {
      index.Reset();
      index.Bind(1, row).Bind(2, model).Bind(3, position).Run();
    }
    // rows runs parallel to set.Contexts, so rows.at(item.Context) gives each fact's context row;
    // at throws on an index out of range.
    rows.push_back(row);
  }

  // The upsert at (context_id, concept) keeps the stored fact's id and replaces its other columns.
  TSqlStatement fact(db, "INSERT INTO facts(context_id, concept, value, unit_id, decimals, "
                         "model_key, changed) VALUES (?, ?, ?, ?, ?, ?, ?) "
                         "ON CONFLICT(context_id, concept) DO UPDATE SET value = excluded.value, "
                         "unit_id = excluded.unit_id, decimals = excluded.decimals, "
                         "model_key = excluded.model_key, changed = excluded.changed");
  for (const TStoreFact& item : set.Facts) {
    fact.Reset();
    fact.Bind(1, rows.at(item.Context)).Bind(2, item.Concept).Bind(3, item.Value);
    auto unit = units.find(item.Unit);
    // A unit id that is not in set.Units is written as NULL.
    BindOptional(fact, 4, unit != units.end() ? unit->second : std::string());
    BindOptional(fact, 5, item.Decimals);
    BindOptional(fact, 6, item.ModelKey);
    fact.Bind(7, changed).Run();
  }
}

void DeleteStoredFacts(TSqlDatabase& db, const TFactSet& set, const std::string& model) {
  TSqlStatement fact(db, "DELETE FROM facts WHERE id = ?");
  for (const TStoreFact& item : set.Facts) {
    fact.Reset();
    fact.Bind(1, item.StoredId).Run();
  }
  TSqlStatement index(db, "DELETE FROM context_model_index WHERE context_id = ? AND model = ?");
  // A context is deleted only if no fact at all is left in it, including facts outside the set.
  // Facts are deleted first so that emptied contexts qualify. The model's index is removed from
  // every context of the set, even the ones that stay.
  TSqlStatement context(db, "DELETE FROM contexts WHERE id = ?1 AND NOT EXISTS "
                            "(SELECT 1 FROM facts WHERE context_id = ?1)");
  for (const TStoreContext& item : set.Contexts) {
    index.Reset();
    index.Bind(1, item.StoredId).Bind(2, model).Run();
    context.Reset();
    context.Bind(1, item.StoredId).Run();
  }
}

void DeleteAllFacts(TSqlDatabase& db) {
  // The facts and the tables keyed by context id are cleared before contexts.
  db.Exec("DELETE FROM facts; DELETE FROM context_model_index; DELETE FROM context_dims; "
          "DELETE FROM contexts;");
}

namespace {

// The facts of before and after that differ at their context and concept:
// gone, new, or with another value, unit or decimals. A save that writes
// back what it loaded changes no count.
std::vector<TFactAt> ChangedFacts(const TFactSet& before, const TFactSet& after) {
  // A fact's key is its context signature plus its concept. Its state is value, unit measure (the
  // unit id when the unit is unknown) and decimals, so a unit renamed by PlaceUnitId but with the
  // same measure is no change. Model key and time are not compared.
  const auto keyOf = [](const TFactSet& set, const TStoreFact& fact) {
    return set.Contexts[fact.Context].Signature() + '\n' + fact.Concept;
  };
  const auto stateOf = [](const TFactSet& set, const TStoreFact& fact) {
    auto unit = set.Units.find(fact.Unit);
    return fact.Value + '\n' + (unit != set.Units.end() ? unit->second : fact.Unit) + '\n' +
           fact.Decimals;
  };
  // If before holds duplicate keys, emplace keeps the first. Matched entries are erased, so what
  // remains afterwards are facts that are gone, reported with before's contexts. The result points
  // into both sets.
  std::unordered_map<std::string, const TStoreFact*> old;
  for (const TStoreFact& fact : before.Facts) old.emplace(keyOf(before, fact), &fact);
  std::vector<TFactAt> changed;
  for (const TStoreFact& fact : after.Facts) {
    auto found = old.find(keyOf(after, fact));
    if (found == old.end() || stateOf(before, *found->second) != stateOf(after, fact))
      changed.push_back({&after.Contexts[fact.Context], fact.Concept});
    if (found != old.end()) old.erase(found);
  }
  for (const auto& [key, fact] : old) changed.push_back({&before.Contexts[fact->Context], fact->Concept});
  return changed;
}

}  // namespace

std::set<std::string> ModelsCovering(TSqlDatabase& db, const std::vector<TFactAt>& facts) {
  EnsureModelChangeTables(db);
  std::set<std::string> models;
  // Cells by concept, each with its model; the models' defaults once each.
  std::unordered_map<std::string, std::vector<std::pair<std::string, TCellPattern>>> cells;
  std::map<std::string, std::map<std::string, std::string>> defaults;
  TSqlStatement select(db, "SELECT model, period_type, instant, start_date, end_date, dims "
                           "FROM model_cells WHERE concept = ?");
  TSqlStatement selectDefaults(db, "SELECT dimension, member FROM model_dim_defaults WHERE model = ?");
  for (const TFactAt& fact : facts) {
    // Cells are cached per concept, and try_emplace keeps a concept with no cells as an empty
    // entry so it is queried once. Each model's defaults are also read once.
    auto [found, added] = cells.try_emplace(fact.Concept);
    if (added) {
      select.Reset();
      select.Bind(1, fact.Concept);
      while (select.Step()) {
        TCellPattern cell = CellPatternOf(select, 1);
        found->second.emplace_back(select.Text(0), std::move(cell));
      }
      for (const auto& [model, cell] : found->second) {
        if (defaults.count(model) != 0) continue;
        auto& byDimension = defaults[model];
        selectDefaults.Reset();
        selectDefaults.Bind(1, model);
        while (selectDefaults.Step()) byDimension[selectDefaults.Text(0)] = selectDefaults.Text(1);
      }
    }
    for (const auto& [model, cell] : found->second)
      if (models.count(model) == 0 && CellCovers(cell, *fact.Context, defaults[model]))
        models.insert(model);
  }
  return models;
}

size_t ReplaceModelFacts(TSqlDatabase& db, const std::string& model,
                         const TRestrictions& restrictions, const TFactSet& set,
                         const std::string& what) {
  // The covered facts carry StoredIds for the delete, and they are also the before side of the
  // comparison. The returned count is the number of facts deleted, not the number stored.
  const TFactSet covered = LoadModelFacts(db, model, restrictions);
  DeleteStoredFacts(db, covered, model);
  StoreFacts(db, set, Now());
  const std::vector<TFactAt> changed = ChangedFacts(covered, set);
  if (!changed.empty()) {
    // changed points into covered and set, which both outlive this call. The model itself is
    // raised whenever anything changed.
    std::set<std::string> models = ModelsCovering(db, changed);
    models.insert(model);
    RaiseModelChanges(db, models, what);
  }
  return covered.Facts.size();
}

std::string StoredContextId(int64_t row) {
  return std::string("C").append(std::to_string(row));
}

// This is the inverse of StoredContextId. For example, "C42" gives 42, while "C", "C0", "C-1",
// "C4x" and "x42" give 0, because any parse error, trailing text or non-positive row falls to 0.
int64_t StoredContextRow(std::string_view id) {
  if (id.size() < 2 || id[0] != 'C') return 0;
  int64_t row = 0;
  const auto [end, error] = std::from_chars(id.data() + 1, id.data() + id.size(), row);
  return error == std::errc() && end == id.data() + id.size() && row > 0 ? row : 0;
}

}  // namespace tarq
