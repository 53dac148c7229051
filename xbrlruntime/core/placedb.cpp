#include "xbrlruntime/core/placedb.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/exceptions.h"
#include "xbrlruntime/core/scratchfiles.h"

namespace tarq {

namespace fs = std::filesystem;

namespace {

// 'TARQ'.
constexpr int64_t kApplicationId = 0x54415251;

constexpr const char* kSchema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE namespaces(prefix TEXT PRIMARY KEY, uri TEXT NOT NULL UNIQUE);
CREATE TABLE units(id TEXT PRIMARY KEY, measure TEXT NOT NULL);
CREATE TABLE contexts(
  id         INTEGER PRIMARY KEY,
  signature  TEXT NOT NULL UNIQUE,
  entity     TEXT NOT NULL,
  instant    TEXT, start_date TEXT, end_date TEXT);
CREATE TABLE context_dims(
  context_id INTEGER NOT NULL REFERENCES contexts(id) ON DELETE CASCADE,
  part       TEXT NOT NULL CHECK (part IN ('scenario','segment')),
  dimension  TEXT NOT NULL,
  member     TEXT NOT NULL,
  typed_element TEXT,
  PRIMARY KEY (context_id, part, dimension));
CREATE INDEX context_dims_member ON context_dims(dimension, member);
CREATE TABLE context_model_index(
  context_id INTEGER NOT NULL REFERENCES contexts(id) ON DELETE CASCADE,
  model TEXT NOT NULL, idx INTEGER NOT NULL,
  PRIMARY KEY (context_id, model));
CREATE TABLE facts(
  id         INTEGER PRIMARY KEY,
  context_id INTEGER NOT NULL REFERENCES contexts(id) ON DELETE CASCADE,
  concept    TEXT NOT NULL,
  value      TEXT NOT NULL,
  unit_id    TEXT REFERENCES units(id),
  decimals   TEXT,
  model_key  TEXT,
  changed    REAL NOT NULL,
  UNIQUE (context_id, concept));
CREATE INDEX facts_concept ON facts(concept);
CREATE TABLE models(
  key TEXT PRIMARY KEY, model_id TEXT NOT NULL UNIQUE, config_version TEXT NOT NULL,
  variables TEXT NOT NULL, xml BLOB NOT NULL, uploaded REAL NOT NULL);
CREATE TABLE model_cells(
  model TEXT NOT NULL REFERENCES models(key) ON DELETE CASCADE,
  concept TEXT NOT NULL, period_expr TEXT, period_type TEXT NOT NULL,
  instant TEXT, start_date TEXT, end_date TEXT,
  dims TEXT NOT NULL,
  formula TEXT, unit TEXT, decimals TEXT);
CREATE INDEX model_cells_concept ON model_cells(model, concept);
CREATE TABLE model_dim_defaults(model TEXT NOT NULL REFERENCES models(key) ON DELETE CASCADE,
  dimension TEXT NOT NULL, member TEXT NOT NULL, PRIMARY KEY (model, dimension));
CREATE TABLE model_typed_domains(model TEXT NOT NULL REFERENCES models(key) ON DELETE CASCADE,
  dimension TEXT NOT NULL, element TEXT NOT NULL, PRIMARY KEY (model, dimension));
CREATE TABLE model_attributes(model TEXT NOT NULL REFERENCES models(key) ON DELETE CASCADE,
  name TEXT NOT NULL, value TEXT, PRIMARY KEY (model, name));
CREATE TABLE library(name TEXT PRIMARY KEY, version_id TEXT NOT NULL, text BLOB NOT NULL,
  uploaded REAL NOT NULL);
CREATE TABLE instance_info(name TEXT NOT NULL, field TEXT NOT NULL, value TEXT NOT NULL,
  PRIMARY KEY (name, field));
CREATE TABLE locks(key TEXT PRIMARY KEY, owner TEXT NOT NULL, peer TEXT,
  acquired REAL NOT NULL, renewed REAL NOT NULL);
CREATE TABLE log(id INTEGER PRIMARY KEY, time REAL NOT NULL, kind INTEGER NOT NULL,
  text TEXT NOT NULL);
CREATE INDEX log_time ON log(time);
)sql";

std::string PragmaText(TSqlDatabase& db, const char* sql) {
  TSqlStatement statement(db, sql);
  return statement.Step() ? statement.Text(0) : std::string();
}

// Refuses files that are not ours or come from a newer runtime; false when
// the file has no schema yet. One statement, so that the three values come
// from one snapshot while another process may be creating the schema.
bool CheckSchema(TSqlDatabase& db) {
  TSqlStatement select(db,
                       "SELECT a.application_id, v.user_version, "
                       "(SELECT count(*) FROM sqlite_master) "
                       "FROM pragma_application_id AS a, pragma_user_version AS v");
  if (!select.Step()) throw Exception("Файл \"" + db.FileName() + "\" не читается");
  const int64_t applicationId = select.Int(0);
  const int64_t version = select.Int(1);
  if (applicationId == 0 && version == 0 && select.Int(2) == 0) return false;
  if (applicationId != kApplicationId)
    throw Exception("Файл \"" + db.FileName() + "\" не является файлом данных XBRL");
  if (version > kSchemaVersion)
    throw Exception("Файл данных \"" + db.FileName() +
                    "\" создан более новой версией XBRL-библиотеки");
  return true;
}

bool Exists(const std::string& fileName) {
  struct stat info;
  return ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void WriteSchema(TSqlDatabase& db) {
  db.Exec(kSchema);
  db.Exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
  db.Exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
}

// The file is made complete beside its place and then linked in, so no
// process ever opens a data file without its schema, and of two processes
// creating the same place one simply finds the other's file.
void CreateDataFile(const std::string& dataFile) {
  const fs::path folder = fs::path(dataFile).parent_path();
  MakePrivateFolders(folder.string());
  // The data are the owner's alone, as the scratch file is; SQLite gives
  // its journals the mode of the data file.
  TScratchFile scratch(folder.string());
  {
    TSqlDatabase db(scratch.Path(), false, kBusyTimeoutMs);
    db.Exec("PRAGMA journal_mode = WAL");
    TSqlTransaction transaction(db);
    WriteSchema(db);
    transaction.Commit();
  }
  if (::link(scratch.Path().c_str(), dataFile.c_str()) == 0 || errno == EEXIST) return;
  // File systems without hard links: a rename, which could only replace a
  // file made in the same instant by another process with an equal one.
  if (!Exists(dataFile)) scratch.MoveTo(dataFile);
}

void Configure(TSqlDatabase& db) { db.Exec("PRAGMA foreign_keys = ON"); }

}  // namespace

std::unique_ptr<TSqlDatabase> OpenPlaceForReading(const std::string& dataFile) {
  if (!Exists(dataFile)) return nullptr;
  auto db = std::make_unique<TSqlDatabase>(dataFile, false, kBusyTimeoutMs);
  Configure(*db);
  if (!CheckSchema(*db)) return nullptr;
  return db;
}

std::unique_ptr<TSqlDatabase> OpenPlaceForWriting(const std::string& dataFile) {
  if (!Exists(dataFile)) CreateDataFile(dataFile);
  auto db = std::make_unique<TSqlDatabase>(dataFile, false, kBusyTimeoutMs);
  Configure(*db);
  // A file restored from a backup of another runtime may come in another
  // journal mode; WAL lets readers go on while one process writes.
  if (PragmaText(*db, "PRAGMA journal_mode") != "wal") db->Exec("PRAGMA journal_mode = WAL");
  if (!CheckSchema(*db)) {
    // An empty file someone else left: it becomes a data file.
    TSqlTransaction transaction(*db);
    if (!CheckSchema(*db)) WriteSchema(*db);
    transaction.Commit();
  }
  return db;
}

void CheckDataFile(const std::string& fileName) {
  TSqlDatabase db(fileName, false, kBusyTimeoutMs);
  if (!CheckSchema(db)) throw Exception("Файл \"" + fileName + "\" не является файлом данных XBRL");
  const std::string check = PragmaText(db, "PRAGMA quick_check");
  if (check != "ok") throw Exception("Файл данных \"" + fileName + "\" поврежден: " + check);
}

void RemoveDataFile(const std::string& dataFile) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code error;
    fs::remove(dataFile + suffix, error);
    if (error)
      throw EInOutError("Не удается удалить файл \"" + dataFile + suffix + "\"", error.value());
  }
}

}  // namespace tarq
