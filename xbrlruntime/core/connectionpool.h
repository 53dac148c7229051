// Connections to data files kept open between commands: opening a data file
// (WAL index, schema check) costs more than many a command's work, and the
// client sends several commands a second. A connection serves one command
// at a time; a file replaced or removed behind the pool's back is noticed
// by its identity and opened afresh.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {

class TConnectionPool;

// Gives the connection back to its pool (or closes it) at the end of the
// command.
struct TConnectionReturn {
  TConnectionPool* Pool = nullptr;
  void operator()(TSqlDatabase* db) const;
};
using TPlaceConnection = std::unique_ptr<TSqlDatabase, TConnectionReturn>;

class TConnectionPool {
 public:
  // Idle connections kept per data file.
  static constexpr size_t kIdlePerPlace = 4;

  TConnectionPool() = default;
  TConnectionPool(const TConnectionPool&) = delete;
  TConnectionPool& operator=(const TConnectionPool&) = delete;

  // Null when the file does not exist (as OpenPlaceForReading).
  TPlaceConnection OpenForReading(const std::string& dataFile);
  // Creates the place when missing (as OpenPlaceForWriting).
  TPlaceConnection OpenForWriting(const std::string& dataFile);

  // Closes the idle connections of one data file, or of all.
  void Release(const std::string& dataFile);
  void ReleaseAll();

 private:
  friend struct TConnectionReturn;
  struct TIdle {
    std::unique_ptr<TSqlDatabase> Db;
    dev_t Device;
    ino_t Inode;
  };

  TPlaceConnection Take(const std::string& dataFile);
  void Give(TSqlDatabase* db);

  std::mutex mutex_;
  std::map<std::string, std::vector<TIdle>> idle_;
};

}  // namespace tarq
