/*
 * Keeps a change count per model in the table model_changes and raises it by upsert, reads it back
 * into a map and formats it as "count;time;what". Both raising functions create the table when it
 * is missing and give every model of one call the same time. ReadModelChanges only reads and
 * returns an empty map when the table is missing, so readers never create it. ModelWriteNote adds
 * the owner of the model's lock, which it looks up under the key "$" followed by the model key.
 */
#include "xbrlruntime/core/modelchanges.h"

#include <algorithm>

#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {

namespace {

bool HasTable(TSqlDatabase& db) {
  // Step is true exactly when sqlite_master has a row for the table.
  TSqlStatement select(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'model_changes'");
  return select.Step();
}

// Counts are raised by upsert: a model never counted starts at one.
void Raise(TSqlDatabase& db, const std::string& model, int64_t floor, TDateTime now,
           const std::string& what) {
  // ?2 is the floor: a new row gets floor + 1, and an existing one gets max(revision, floor) + 1.
  // For example, revision 4 with floor 7 becomes 8, and revision 9 with floor 7 becomes 10.
  TSqlStatement upsert(db,
                       "INSERT INTO model_changes(model, revision, changed, what) VALUES (?1, ?2 + 1, ?3, ?4) "
                       "ON CONFLICT(model) DO UPDATE SET revision = max(revision, ?2) + 1, "
                       "changed = excluded.changed, what = excluded.what");
  upsert.Bind(1, model).Bind(2, floor).Bind(3, now).Bind(4, what).Run();
}

}  // namespace

void EnsureModelChangeTables(TSqlDatabase& db) {
  // Asked first: a file that has them is not written to at every open.
  if (HasTable(db)) return;
  // IF NOT EXISTS keeps this from failing when another connection made the table after the check.
  // The index goes on model_cells, so that table must already exist.
  db.Exec("CREATE TABLE IF NOT EXISTS model_changes(model TEXT PRIMARY KEY, "
          "revision INTEGER NOT NULL, changed REAL NOT NULL, what TEXT NOT NULL);"
          "CREATE INDEX IF NOT EXISTS model_cells_by_concept ON model_cells(concept);");
}

void RaiseModelChanges(TSqlDatabase& db, const std::set<std::string>& models,
                       const std::string& what) {
  // An empty set writes nothing and does not create the table.
  if (models.empty()) return;
  EnsureModelChangeTables(db);
  // Taken once, so every model raised by this call carries the same time.
  const TDateTime now = Now();
  for (const std::string& model : models) Raise(db, model, 0, now, what);
}

void RaiseAllModelChanges(TSqlDatabase& db, const std::string& what,
                          const std::map<std::string, int64_t>& floor) {
  EnsureModelChangeTables(db);
  // Starts from the floor map. try_emplace keeps a model's floor and adds any other model at 0.
  // The UNION also keeps raising models that are counted but no longer in models.
  std::map<std::string, int64_t> models = floor;
  {
    TSqlStatement select(db, "SELECT key FROM models UNION SELECT model FROM model_changes");
    while (select.Step()) models.try_emplace(select.Text(0), 0);
  }
  const TDateTime now = Now();
  for (const auto& [model, least] : models) Raise(db, model, least, now, what);
}

std::map<std::string, TModelChange> ReadModelChanges(TSqlDatabase& db) {
  std::map<std::string, TModelChange> changes;
  if (!HasTable(db)) return changes;
  TSqlStatement select(db, "SELECT model, revision, changed, what FROM model_changes");
  while (select.Step())
    changes[select.Text(0)] = {select.Int(1), select.Real(2), select.Text(3)};
  return changes;
}

std::string ModelChangeText(const TModelChange& change) {
  // Count 3 gives "3;" then the DateTimeToStr text, then ";" and What.
  return std::to_string(change.Count) + ";" + DateTimeToStr(change.Time) + ";" + change.What;
}

std::string ModelWriteNote(TSqlDatabase& db, const std::string& road, const std::string& model) {
  if (model.empty()) return road;
  TSqlStatement select(db, "SELECT owner FROM locks WHERE key = ?");
  // Model locks are stored under the model key prefixed with "$".
  select.Bind(1, "$" + model);
  // With a lock held by owner X, road R becomes "R (X)"; with no lock, R stays as it is.
  return select.Step() ? road + " (" + select.Text(0) + ")" : road;
}

}  // namespace tarq
