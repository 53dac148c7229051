// Facts: the start of a model's save, single facts read and corrected by
// concept (the start-up busy check, the company name, the register check),
// and the output file for the regulator.
#include <charconv>
#include <functional>
#include <optional>
#include <set>

#include "core/context.h"
#include "core/fact.h"
#include "core/instance.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "xbrlruntime/core/commands.h"
#include "xbrlruntime/core/eventlog.h"
#include "xbrlruntime/core/factstore.h"
#include "xbrlruntime/core/instancefacts.h"
#include "xbrlruntime/core/instancexml.h"
#include "xbrlruntime/core/modelchanges.h"
#include "xbrlruntime/core/rterrors.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {

namespace {

constexpr char kIso4217Namespace[] = "http://www.xbrl.org/2003/iso4217";

// The model's change count a save starts from, when its client sends one
// (after the flag): the count its page was loaded or last saved at, as
// text, counts being 64 bits and the protocol's integers 32.
std::optional<int64_t> ReadStartCount(TtarqReader& in, const std::string& model) {
  if (in.PeekTag() != tagString) return std::nullopt;
  const std::string text = in.ReadString();
  int64_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || count < 0)
    throw ERequestError("Неверный счетчик изменений модели " + model + ": " + text);
  return count;
}

// What a save that carried its start count makes of it: written only
// while the model's count is still that, checked inside the transaction
// that writes (the caller's, taken at once for writing), so a write that
// landed since the client's page was loaded is never written over.
struct TCountedWrite {
  bool Written = true;
  // Written: every model whose count the save raised, and the model itself,
  // "model=count;when;what"; refused: the model's count now.
  TStringList After;
  // Written: the same models' counts when it began, "model=count".
  TStringList Began;
};

// Runs write unless from is given and is no longer the model's count.
TCountedWrite WriteCounted(TSqlDatabase& db, const std::string& model, std::optional<int64_t> from,
                           const std::function<void()>& write) {
  TCountedWrite counted;
  if (!from) {
    write();
    return counted;
  }
  const std::map<std::string, TModelChange> before = ReadModelChanges(db);
  const auto own = before.find(model);
  const TModelChange current = own != before.end() ? own->second : TModelChange();
  if (current.Count != *from) {
    counted.Written = false;
    counted.After.Add(model + "=" + ModelChangeText(current));
    return counted;
  }
  write();
  for (const auto& [key, change] : ReadModelChanges(db)) {
    const auto was = before.find(key);
    const int64_t count = was != before.end() ? was->second.Count : 0;
    if (change.Count == count && key != model) continue;
    counted.After.Add(key + "=" + ModelChangeText(change));
    counted.Began.Add(key + "=" + std::to_string(count));
  }
  return counted;
}

// A counted save answers whether it was written and the counts; one
// without a start count answers nothing, as before.
void WriteCountedAnswer(TCommand& c, std::optional<int64_t> from, const TCountedWrite& counted) {
  if (!from) return;
  c.Out.WriteBoolean(counted.Written);
  c.Out.WriteStrings(&counted.After);
  c.Out.WriteStrings(&counted.Began);
}

// Nothing is deleted here: the blocks that follow replace the model's facts
// together, with the last one. The flag (never set by the client) deletes
// at once, for tools that clear a model; with a start count, only while
// the model's count is still that (answered after the token).
void DeleteModelFacts(TCommand& c) {
  const std::string model = c.In.ReadString();
  TStringList lines;
  c.In.ReadStrings(lines);
  const bool now = c.In.ReadBoolean();
  const std::optional<int64_t> from = ReadStartCount(c.In, model);
  TRestrictions restrictions = RestrictionsOf(lines);
  TCountedWrite counted;
  if (now) {
    auto db = c.OpenForWriting(true);
    TSqlTransaction transaction(*db);
    counted = WriteCounted(*db, model, from, [&] {
      ReplaceModelFacts(*db, model, restrictions, TFactSet(),
                        ModelWriteNote(*db, "удаление данных модели " + model, model));
    });
    if (counted.Written) transaction.Commit();
  }
  c.Out.WriteInteger(c.Core.Saves().Begin(c.Place, model, std::move(restrictions), from));
  if (now) WriteCountedAnswer(c, from, counted);
}

// One block of a save (a fresh instance each, its context ids starting over).
// The blocks wait in the session; the last one replaces the facts the model
// covers (within the save's restrictions) by all of them in one transaction.
void PutModelFacts(TCommand& c) {
  const std::string model = c.In.ReadString();
  TMemoryStream xml;
  c.In.ReadStream(xml);
  const int32_t token = c.In.ReadInteger();
  const bool last = c.In.ReadBoolean();
  xml.SetPosition(0);
  TFactSet block = ReadInstanceDocument(xml);
  std::optional<TSaveSession> save =
      c.Core.Saves().Add(token, c.Place, model, std::move(block), last);
  if (!save) return;
  auto db = c.OpenForWriting(true);
  TSqlTransaction transaction(*db);
  const TCountedWrite counted = WriteCounted(*db, model, save->From, [&] {
    const TFactSet staged = WithPlacePrefixes(*db, std::move(save->Staged));
    const size_t deleted = ReplaceModelFacts(*db, model, save->Restrictions, staged,
                                             ModelWriteNote(*db, "сохранение модели " + model, model));
    AddLogEntry(*db, kLogSuccess,
                "Сохранены данные модели " + model + ": записано " +
                    std::to_string(staged.Facts.size()) + ", удалено " + std::to_string(deleted));
  });
  if (counted.Written) transaction.Commit();
  WriteCountedAnswer(c, save->From, counted);
}

// The facts of the model as an instance: what its cells show, and what its
// next save will replace.
void GetXbrl(TCommand& c) {
  const std::string model = c.In.ReadString();
  TStringList lines;
  c.In.ReadStrings(lines);
  TFactSet set;
  if (auto db = c.OpenForReading()) set = LoadModelFacts(*db, model, RestrictionsOf(lines));
  TMemoryStream xml;
  WriteInstanceDocument(set, xml);
  c.Out.WriteStream(xml);
}

// An instance from elsewhere (a transfer, a whole refreshed place, an
// outside XBRL file): with a model key it replaces that model's facts; with
// none it replaces every fact and context of the place.
void PutXbrl(TCommand& c) {
  const std::string model = c.In.ReadString();
  TMemoryStream xml;
  c.In.ReadStream(xml);
  TStringList lines;
  c.In.ReadStrings(lines);
  xml.SetPosition(0);
  TFactSet document = ReadInstanceDocument(xml);
  auto db = c.OpenForWriting(true);
  TSqlTransaction transaction(*db);
  const TFactSet set = WithPlacePrefixes(*db, std::move(document));
  if (model.empty()) {
    DeleteAllFacts(*db);
    StoreFacts(*db, set, Now());
    RaiseAllModelChanges(*db, "загрузка всех данных места хранения");
  } else {
    ReplaceModelFacts(*db, model, RestrictionsOf(lines), set,
                      ModelWriteNote(*db, "загрузка данных в модель " + model, model));
  }
  AddLogEntry(*db, kLogSuccess,
              (model.empty() ? std::string("Загружены данные экземпляра: записано ")
                             : "Загружены данные модели " + model + ": записано ") +
                  std::to_string(set.Facts.size()));
  transaction.Commit();
}

// The facts of the concept whose contexts match the query context (entity
// when given, each set date, each dimension filter; other dimensions are
// allowed), with the stored context ids. With allVersions the query context
// is not applied. The status says the place could be read, also when it does
// not exist yet.
void GetFacts2(TCommand& c) {
  const std::string conceptName = c.In.ReadString();
  c.In.ReadString();  // a second name the client always leaves empty
  TMemoryStream queryStream;
  c.In.ReadStream(queryStream);
  const bool allVersions = c.In.ReadBoolean();
  TContext query;
  if (queryStream.Size() > 0) {
    queryStream.SetPosition(0);
    query.LoadFromStream(queryStream);
  }

  TFactsList answer;
  answer.Status = 1;
  TInstance instance;
  if (auto db = c.OpenForReading()) FillInstance(LoadConceptFacts(*db, conceptName), instance);
  TReadVersion version(instance);
  instance.FindFacts(version.Number(), answer, nullptr, true, "",
                     allVersions ? nullptr : &query.Segment,
                     allVersions ? nullptr : &query.Scenario,
                     allVersions || query.Period.IsEmpty() ? nullptr : &query.Period,
                     allVersions ? std::string() : query.Entity, conceptName);
  TMemoryStream list;
  answer.SaveToStream(list);
  c.Out.WriteStream(list);
}

// Each fact replaces the stored value of its concept in the context it names
// by the id GET_FACTS2 gave; an empty value deletes the fact. Facts of
// unknown contexts or units are skipped and logged.
void SetFacts(TCommand& c) {
  TMemoryStream stream;
  c.In.ReadStream(stream);
  stream.SetPosition(0);
  TFactsList facts(true);
  facts.LoadFromStream(stream);

  auto db = c.OpenForWriting(true);
  TSqlTransaction transaction(*db);
  TSqlStatement context(*db, "SELECT 1 FROM contexts WHERE id = ?");
  TSqlStatement unit(*db, "SELECT 1 FROM units WHERE id = ?");
  TSqlStatement remove(*db, "DELETE FROM facts WHERE context_id = ? AND concept = ?");
  TSqlStatement orphan(*db, "DELETE FROM contexts WHERE id = ?1 AND NOT EXISTS "
                            "(SELECT 1 FROM facts WHERE context_id = ?1)");
  TSqlStatement upsert(*db, "INSERT INTO facts(context_id, concept, value, unit_id, decimals, "
                            "model_key, changed) VALUES (?, ?, ?, ?, ?, ?, ?) "
                            "ON CONFLICT(context_id, concept) DO UPDATE SET "
                            "value = excluded.value, unit_id = excluded.unit_id, "
                            "decimals = excluded.decimals, model_key = excluded.model_key, "
                            "changed = excluded.changed");
  const TDateTime now = Now();
  // Single facts are judged by concept alone: any model with a cell of the
  // concept counts the correction.
  std::set<std::string> concepts;
  for (int i = 0; i < facts.Count(); ++i) {
    const TFact& fact = *facts.GetItem(i);
    const int64_t row = StoredContextRow(fact.GetContextRef());
    context.Reset();
    context.Bind(1, row);
    const bool known = row != 0 && context.Step();
    context.Reset();
    if (!known) {
      AddLogEntry(*db, kLogWarning,
                  "Показатель " + fact.GetConcept() + " не записан: контекст " +
                      fact.GetContextRef() + " не найден");
      continue;
    }
    concepts.insert(fact.GetConcept());
    if (fact.GetValue().empty()) {
      remove.Reset();
      remove.Bind(1, row).Bind(2, fact.GetConcept()).Run();
      orphan.Reset();
      orphan.Bind(1, row).Run();
      continue;
    }
    if (!fact.GetUnitRef().empty()) {
      unit.Reset();
      unit.Bind(1, fact.GetUnitRef());
      const bool unitKnown = unit.Step();
      unit.Reset();
      if (!unitKnown) {
        AddLogEntry(*db, kLogWarning,
                    "Показатель " + fact.GetConcept() + " не записан: единица " +
                        fact.GetUnitRef() + " не найдена");
        continue;
      }
    }
    upsert.Reset();
    upsert.Bind(1, row).Bind(2, fact.GetConcept()).Bind(3, fact.GetValue());
    if (fact.GetUnitRef().empty())
      upsert.BindNull(4);
    else
      upsert.Bind(4, fact.GetUnitRef());
    if (fact.GetDecimals().empty())
      upsert.BindNull(5);
    else
      upsert.Bind(5, fact.GetDecimals());
    if (fact.ModelKey.empty())
      upsert.BindNull(6);
    else
      upsert.Bind(6, fact.ModelKey);
    upsert.Bind(7, now).Run();
  }
  std::set<std::string> models;
  TSqlStatement covering(*db, "SELECT DISTINCT model FROM model_cells WHERE concept = ?");
  for (const std::string& conceptName : concepts) {
    covering.Reset();
    covering.Bind(1, conceptName);
    while (covering.Step()) models.insert(covering.Text(0));
  }
  RaiseModelChanges(*db, models, "исправление отдельных показателей");
  transaction.Commit();
}

// The plain XBRL 2.1 file for the regulator: every fact of the place, or
// those the listed models cover; no maker's namespace, elements or
// attributes; the schema reference given. The two flags carry nothing for
// this runtime.
void GetOutXbrl(TCommand& c) {
  TStringList models;
  c.In.ReadStrings(models);
  c.In.ReadBoolean();
  c.In.ReadBoolean();
  const std::string schema = c.In.ReadString();
  TFactSet set;
  if (auto db = c.OpenForReading()) {
    TSqlSnapshot snapshot(*db);
    if (models.Count() == 0) {
      set = LoadAllFacts(*db);
    } else {
      std::set<int64_t> taken;
      for (int i = 0; i < models.Count(); ++i) {
        if (models[i].empty()) continue;
        TFactSet covered = LoadModelFacts(*db, models[i], {});
        // A fact two models show is written once.
        std::erase_if(covered.Facts, [&](const TStoreFact& fact) {
          return !taken.insert(fact.StoredId).second;
        });
        set.Append(std::move(covered));
      }
    }
  }
  // Forms declare their own namespaces but rarely the currencies'; the file
  // must declare every prefix its measures use.
  set.Namespaces.emplace("iso4217", kIso4217Namespace);
  TInstance instance;
  FillInstance(set, instance);
  TMemoryStream xml;
  TReadVersion version(instance);
  instance.SaveToStream(version.Number(), xml, nullptr, "", false, false, schema);
  c.Out.WriteStream(xml);
}

constexpr TCommandInfo kFactCommands[] = {
    {"^GET_OUT_XBRL", TPlaceKind::DataFile, GetOutXbrl},
    {"DELETE_MODEL_FACTS", TPlaceKind::DataFile, DeleteModelFacts},
    {"PUT_MODEL_FACTS", TPlaceKind::DataFile, PutModelFacts},
    {"^GET_XBRL", TPlaceKind::DataFile, GetXbrl},
    {"^PUT_XBRL", TPlaceKind::DataFile, PutXbrl},
    {"GET_FACTS2", TPlaceKind::DataFile, GetFacts2},
    {"SET_FACTS", TPlaceKind::DataFile, SetFacts},
};

}  // namespace

std::span<const TCommandInfo> FactCommands() { return kFactCommands; }

}  // namespace tarq
