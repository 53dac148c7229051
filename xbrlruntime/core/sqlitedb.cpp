/*
 * Wraps SQLite connections, prepared statements and transactions, and turns result codes into
 * exceptions through Fail. Busy or locked becomes EDatabaseBusy, and anything else becomes an
 * Exception naming the file. Writes of this process are serialized through TWriteTurn. A
 * transaction holds its turn from BEGIN IMMEDIATE to commit or rollback, while a write stepped
 * outside any transaction takes a turn only for that step. Statements hold a reference to their
 * database, which must outlive them.
 */
#include "xbrlruntime/core/sqlitedb.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "core/words.h"
#include "platform/exceptions.h"
#include "xbrlruntime/core/rterrors.h"

namespace tarq {

namespace {

[[noreturn]] void Fail(sqlite3* db, int result, const std::string& what) {
  // Extended codes are on, so the low byte gives the primary code: SQLITE_BUSY_SNAPSHOT is 517,
  // and 517 & 0xFF is 5, SQLITE_BUSY.
  const int primary = result & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw EDatabaseBusy();
  // Without a connection, only the generic text for the code is available.
  std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
  throw Exception("Ошибка базы данных " + what + ": " + text);
}

// A write outside a transaction is a transaction of its own and waits its
// turn as one (writeturns.h); a transaction takes its turn as it begins.
bool WritesAlone(const TSqlDatabase& db, sqlite3_stmt* stmt) {
  // Autocommit on means no transaction is open. A read-only statement needs no turn, and neither
  // does one already stepped but not reset, so only a write's first step takes one.
  return sqlite3_get_autocommit(db.Handle()) != 0 && sqlite3_stmt_readonly(stmt) == 0 &&
         sqlite3_stmt_busy(stmt) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// TSqlStatement

TSqlStatement::TSqlStatement(TSqlDatabase& db, std::string_view sql) : db_(db) {
  // sqlite3_prepare_v2 takes the length as int, so longer text is refused rather than truncated.
  if (sql.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw Exception("SQL statement too long");
  const int result = sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()),
                                        &stmt_, nullptr);
  if (result != SQLITE_OK) Fail(db.Handle(), result, db.FileName());
}

TSqlStatement::~TSqlStatement() { sqlite3_finalize(stmt_); }

TSqlStatement& TSqlStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may be gone once Bind
  // returns.
  db_.Check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                SQLITE_UTF8));
  return *this;
}

TSqlStatement& TSqlStatement::BindBlob(int index, const void* data, int64_t size) {
  // A zero-length blob must not bind as NULL.
  static const char empty = 0;
  db_.Check(sqlite3_bind_blob64(stmt_, index, size > 0 ? data : &empty,
                                static_cast<sqlite3_uint64>(size), SQLITE_TRANSIENT));
  return *this;
}

TSqlStatement& TSqlStatement::Bind(int index, int64_t value) {
  db_.Check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

TSqlStatement& TSqlStatement::Bind(int index, double value) {
  db_.Check(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

TSqlStatement& TSqlStatement::BindNull(int index) {
  db_.Check(sqlite3_bind_null(stmt_, index));
  return *this;
}

bool TSqlStatement::Step() {
  std::optional<TWriteTurn> turn;
  // The turn, when taken, lasts only through this sqlite3_step and is released as Step returns.
  if (WritesAlone(db_, stmt_)) turn.emplace(db_.FileName().c_str(), db_.BusyTimeoutMs());
  const int result = sqlite3_step(stmt_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  // Reset before raising, so the statement is ready to run again after the failure.
  sqlite3_reset(stmt_);
  Fail(db_.Handle(), result, db_.FileName());
}

void TSqlStatement::Run() {
  // Rows, if any, are stepped through and discarded.
  while (Step()) {
  }
}

void TSqlStatement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool TSqlStatement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string TSqlStatement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // A NULL column yields an empty string, the same as empty text.
  if (text == nullptr) return {};
  // The length comes from sqlite3_column_bytes, called after the text, so embedded zero bytes are
  // kept.
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t TSqlStatement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

double TSqlStatement::Real(int column) const { return sqlite3_column_double(stmt_, column); }

const void* TSqlStatement::Blob(int column) const { return sqlite3_column_blob(stmt_, column); }

int64_t TSqlStatement::Bytes(int column) const { return sqlite3_column_bytes(stmt_, column); }

// ---------------------------------------------------------------------------
// TSqlDatabase

TSqlDatabase::TSqlDatabase(const std::string& fileName, bool create, int busyTimeoutMs)
    : fileName_(fileName), busyTimeoutMs_(busyTimeoutMs) {
  // NOMUTEX leaves SQLite's per-connection locking off, so one connection must not be used by two
  // threads at once.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  const int result = sqlite3_open_v2(fileName.c_str(), &db_, flags, nullptr);
  if (result != SQLITE_OK) {
    // The message is read before close, which frees the handle it comes from.
    const std::string text = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
    // sqlite3_open_v2 can hand back a handle even on failure, and it must still be closed.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    if ((result & 0xFF) == SQLITE_BUSY) throw EDatabaseBusy();
    throw Exception("Не удается открыть файл данных \"" + fileName + "\": " + text);
  }
  // Extended codes are why Fail and the open failure mask with 0xFF before comparing.
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busyTimeoutMs);
}

TSqlDatabase::~TSqlDatabase() { sqlite3_close_v2(db_); }

void TSqlDatabase::SetBusyTimeout(int busyTimeoutMs) {
  busyTimeoutMs_ = busyTimeoutMs;
  sqlite3_busy_timeout(db_, busyTimeoutMs);
}

TBusyWaitBound::TBusyWaitBound(TSqlDatabase& db, int busyTimeoutMs) : db_(db), kept_(db.BusyTimeoutMs()) {
  // Only ever shortens: a bound of 10000 against a kept 5000 changes nothing, and a negative bound
  // becomes 0, meaning no wait.
  if (busyTimeoutMs < kept_) db_.SetBusyTimeout(std::max(busyTimeoutMs, 0));
}

// Restores the saved wait even when it was never changed.
TBusyWaitBound::~TBusyWaitBound() { db_.SetBusyTimeout(kept_); }

void TSqlDatabase::Check(int result) const {
  // ROW and DONE pass so that step results can be checked too.
  if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE)
    Fail(db_, result, fileName_);
}

// Statement by statement, so that every write outside a transaction waits
// its turn.
void TSqlDatabase::Exec(const char* sql) {
  while (*sql != '\0') {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // tail points past the statement just prepared, so the loop walks the script one statement at
    // a time.
    const int prepared = sqlite3_prepare_v2(db_, sql, -1, &raw, &tail);
    if (prepared != SQLITE_OK) Fail(db_, prepared, fileName_);
    sql = tail;
    if (raw == nullptr) continue;  // blanks or a comment
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    std::optional<TWriteTurn> turn;
    if (WritesAlone(*this, raw)) turn.emplace(fileName_.c_str(), busyTimeoutMs_);
    int result = SQLITE_ROW;
    while (result == SQLITE_ROW) result = sqlite3_step(raw);
    if (result != SQLITE_DONE) Fail(db_, result, fileName_);
  }
}

int64_t TSqlDatabase::QueryInt(const char* sql) {
  TSqlStatement statement(*this, sql);
  // A missing row gives 0, the same as a row holding 0.
  return statement.Step() ? statement.Int(0) : 0;
}

int64_t TSqlDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

int TSqlDatabase::Changes() const { return sqlite3_changes(db_); }

// ---------------------------------------------------------------------------
// TSqlTransaction

TSqlTransaction::TSqlTransaction(TSqlDatabase& db) : db_(db) {
  // The turn is taken before BEGIN IMMEDIATE so this process's writers queue here. If BEGIN
  // raises, the already built turn_ is destroyed and so released.
  turn_.emplace(db_.FileName().c_str(), db_.BusyTimeoutMs());
  db_.Exec("BEGIN IMMEDIATE");
}

TSqlTransaction::~TSqlTransaction() {
  // The rollback's result is ignored, since a destructor must not throw.
  if (open_) sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TSqlTransaction::Commit() {
  db_.Exec("COMMIT");
  // open_ is cleared only after COMMIT succeeds, so a failing commit still rolls back in the
  // destructor.
  open_ = false;
  // The turn is released right after commit, letting the next writer of this process go on.
  turn_.reset();
}

// DEFERRED takes no lock until the first read and takes no write turn.
TSqlSnapshot::TSqlSnapshot(TSqlDatabase& db) : db_(db) { db_.Exec("BEGIN DEFERRED"); }

// COMMIT here only ends the read transaction; its result is ignored.
TSqlSnapshot::~TSqlSnapshot() { sqlite3_exec(db_.Handle(), "COMMIT", nullptr, nullptr, nullptr); }

void BindDate(TSqlStatement& statement, int index, TDateTime date) {
  if (date == 0)
    statement.BindNull(index);
  else
    statement.Bind(index, DateToIsoText(date));
}

}  // namespace tarq
