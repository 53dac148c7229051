// A thin layer over SQLite for the runtime's data files: a connection, its
// prepared statements with bound parameters (texts from clients never become
// SQL), and write transactions. A file that stays locked by another process
// raises EDatabaseBusy; other failures raise Exception with SQLite's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/datetime.h"
#include "xbrlruntime/core/writeturns.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tarq {

class TSqlDatabase;

// One prepared statement. Parameters count from 1, columns from 0.
class TSqlStatement {
 public:
  TSqlStatement(TSqlDatabase& db, std::string_view sql);
  ~TSqlStatement();
  TSqlStatement(const TSqlStatement&) = delete;
  TSqlStatement& operator=(const TSqlStatement&) = delete;

  TSqlStatement& Bind(int index, std::string_view text);
  TSqlStatement& BindBlob(int index, const void* data, int64_t size);
  TSqlStatement& Bind(int index, int64_t value);
  TSqlStatement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
  TSqlStatement& Bind(int index, double value);
  TSqlStatement& BindNull(int index);

  // True while a row is there to read; false once the statement is done.
  bool Step();
  // Steps a statement that gives no rows.
  void Run();
  // Ready for new parameters and another run.
  void Reset();

  bool IsNull(int column) const;
  std::string Text(int column) const;
  int64_t Int(int column) const;
  double Real(int column) const;
  // The bytes of a blob or text column, valid until the next step.
  const void* Blob(int column) const;
  int64_t Bytes(int column) const;

 private:
  TSqlDatabase& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class TSqlDatabase {
 public:
  // create: make the file when it does not exist; otherwise a missing file
  // raises. The connection waits up to busyTimeoutMs for locks held by
  // others.
  TSqlDatabase(const std::string& fileName, bool create, int busyTimeoutMs);
  ~TSqlDatabase();
  TSqlDatabase(const TSqlDatabase&) = delete;
  TSqlDatabase& operator=(const TSqlDatabase&) = delete;

  const std::string& FileName() const { return fileName_; }
  sqlite3* Handle() const { return db_; }
  int BusyTimeoutMs() const { return busyTimeoutMs_; }
  // How long this connection waits from now on; see TBusyWaitBound.
  void SetBusyTimeout(int busyTimeoutMs);

  // Runs statements without parameters.
  void Exec(const char* sql);
  // The first column of the first row as an integer, 0 without a row.
  int64_t QueryInt(const char* sql);
  int64_t LastInsertRowId() const;
  int Changes() const;

  // Raises for a result code other than OK, ROW and DONE.
  void Check(int result) const;

 private:
  std::string fileName_;
  int busyTimeoutMs_;
  sqlite3* db_ = nullptr;
};

// A shorter wait for one command on a kept connection: an ask the caller
// wants answered at once when another process writes. The connection's
// own wait comes back as the object ends, for the commands after it.
class TBusyWaitBound {
 public:
  TBusyWaitBound(TSqlDatabase& db, int busyTimeoutMs);
  ~TBusyWaitBound();
  TBusyWaitBound(const TBusyWaitBound&) = delete;
  TBusyWaitBound& operator=(const TBusyWaitBound&) = delete;

 private:
  TSqlDatabase& db_;
  const int kept_;
};

// BEGIN IMMEDIATE at once, so a writer waits for (or is refused by) another
// writer before it reads anything; rolled back unless committed. Writers of
// this process wait their turn first (writeturns.h).
class TSqlTransaction {
 public:
  explicit TSqlTransaction(TSqlDatabase& db);
  ~TSqlTransaction();
  TSqlTransaction(const TSqlTransaction&) = delete;
  TSqlTransaction& operator=(const TSqlTransaction&) = delete;

  void Commit();

 private:
  TSqlDatabase& db_;
  std::optional<TWriteTurn> turn_;
  bool open_ = true;
};

// A read transaction: every statement inside it sees the same state of the
// file, while writers of other connections go on.
class TSqlSnapshot {
 public:
  explicit TSqlSnapshot(TSqlDatabase& db);
  ~TSqlSnapshot();
  TSqlSnapshot(const TSqlSnapshot&) = delete;
  TSqlSnapshot& operator=(const TSqlSnapshot&) = delete;

 private:
  TSqlDatabase& db_;
};

// Binds a date as ISO text, and no date (0) as NULL.
void BindDate(TSqlStatement& statement, int index, TDateTime date);

}  // namespace tarq
