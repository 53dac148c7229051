// Report models known to a data place: the client uploads a model when the
// place does not know it under the configuration's version.
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "core/words.h"
#include "xbrlruntime/core/commands.h"
#include "xbrlruntime/core/eventlog.h"
#include "xbrlruntime/core/modelcoverage.h"
#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {

namespace {

// Empty unless the key is stored under exactly this configuration version,
// so that a configuration update uploads its models again.
void GetModelId(TCommand& c) {
  const std::string key = c.In.ReadString();
  const std::string version = c.In.ReadString();
  std::string id;
  if (auto db = c.OpenForReading()) {
    TSqlStatement select(*db, "SELECT model_id, config_version FROM models WHERE key = ?");
    select.Bind(1, key);
    if (select.Step() && select.Text(1) == version) id = select.Text(0);
  }
  c.Out.WriteString(id);
}

void StoreCoverage(TSqlDatabase& db, const std::string& key, const TModelCoverage& coverage) {
  TSqlStatement cell(db,
                     "INSERT INTO model_cells(model, concept, period_expr, period_type, instant, "
                     "start_date, end_date, dims, formula, unit, decimals) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const TCoverageCell& item : coverage.Cells) {
    cell.Reset();
    cell.Bind(1, key).Bind(2, item.Concept).Bind(3, item.PeriodExpression);
    cell.Bind(4, item.Instant ? "instant" : "duration");
    BindDate(cell, 5, item.Period.Instant);
    BindDate(cell, 6, item.Period.StartDate);
    BindDate(cell, 7, item.Period.EndDate);
    cell.Bind(8, item.DimensionsText()).Bind(9, item.Formula).Bind(10, item.Unit);
    cell.Bind(11, item.Decimals).Run();
  }
  auto storePairs = [&](const char* sql, const std::map<std::string, std::string>& pairs) {
    TSqlStatement insert(db, sql);
    for (const auto& [name, value] : pairs) {
      insert.Reset();
      insert.Bind(1, key).Bind(2, name).Bind(3, value).Run();
    }
  };
  storePairs("INSERT INTO model_dim_defaults(model, dimension, member) VALUES (?, ?, ?)",
             coverage.DimensionDefaults);
  storePairs("INSERT INTO model_typed_domains(model, dimension, element) VALUES (?, ?, ?)",
             coverage.TypedDomains);
  storePairs("INSERT INTO model_attributes(model, name, value) VALUES (?, ?, ?)",
             coverage.Attributes);
  // The first prefix a place learns for a URI stays its prefix, so the
  // forms' prefixes win over those of files uploaded later.
  TSqlStatement space(db, "INSERT OR IGNORE INTO namespaces(prefix, uri) VALUES (?, ?)");
  for (const auto& [prefix, uri] : coverage.Namespaces) {
    space.Reset();
    space.Bind(1, prefix).Bind(2, uri).Run();
  }
}

// A new model id on every upload, never one given out before in the place.
std::string NextModelId(TSqlDatabase& db) {
  const int64_t last = db.QueryInt("SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'last_model_id'");
  TSqlStatement store(db,
                      "INSERT INTO meta(key, value) VALUES ('last_model_id', ?) "
                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  store.Bind(1, last + 1).Run();
  return std::string("M").append(std::to_string(last + 1));
}

// Replaces an earlier upload of the key, its coverage with it.
void PutModelStream(TCommand& c) {
  const std::string key = c.In.ReadString();
  const std::string version = c.In.ReadString();
  TStringList variables;
  c.In.ReadStrings(variables);
  TMemoryStream xml;
  c.In.ReadStream(xml);
  xml.SetPosition(0);
  const TModelCoverage coverage = ReadModelCoverage(xml, variables);

  auto db = c.OpenForWriting(false);
  TSqlTransaction transaction(*db);
  TSqlStatement remove(*db, "DELETE FROM models WHERE key = ?");
  remove.Bind(1, key).Run();
  const std::string id = NextModelId(*db);
  TSqlStatement insert(*db,
                       "INSERT INTO models(key, model_id, config_version, variables, xml, uploaded) "
                       "VALUES (?, ?, ?, ?, ?, ?)");
  insert.Bind(1, key).Bind(2, id).Bind(3, version).Bind(4, variables.Text());
  insert.BindBlob(5, xml.Memory(), xml.Size()).Bind(6, Now()).Run();
  StoreCoverage(*db, key, coverage);
  for (const std::string& warning : coverage.Warnings)
    AddLogEntry(*db, kLogWarning, "Модель " + key + ": " + warning);
  transaction.Commit();
  c.Out.WriteString(id);
}

constexpr TCommandInfo kModelCommands[] = {
    {"GET_MODEL_ID", TPlaceKind::DataFile, GetModelId},
    {"PUT_MODEL_STREAM", TPlaceKind::DataFile, PutModelStream},
};

}  // namespace

std::span<const TCommandInfo> ModelCommands() { return kModelCommands; }

}  // namespace tarq
