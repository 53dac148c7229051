// Connections to data files kept open between commands: opening a data file
// (WAL index, schema check) costs more than many a command's work, and the
// client sends several commands a second. A connection serves one command
// at a time; a file replaced or removed behind the pool's back is noticed
// by its identity and opened afresh.
//
// Each kept connection holds up to three descriptors (the file, its WAL and
// shared-memory index) and some memory, and a server may see thousands of
// places: the pool keeps at most a bounded number, closing the connection
// given back longest ago when it is full. Only connections given back are
// kept, so none is ever closed under a running command.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>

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
  // Descriptors an idle connection may hold.
  static constexpr size_t kDescriptorsPerConnection = 3;

  // Keeps as many idle connections as DefaultIdleBound() allows.
  TConnectionPool();
  explicit TConnectionPool(size_t maxIdle);
  TConnectionPool(const TConnectionPool&) = delete;
  TConnectionPool& operator=(const TConnectionPool&) = delete;

  // The idle connections a process may keep: a quarter of its descriptor
  // limit (RLIMIT_NOFILE) goes to them, so that clients' sockets and the
  // places of running commands find descriptors too, and at most 256 (about
  // 40 MB).
  static size_t DefaultIdleBound();

  // Null when the file does not exist (as OpenPlaceForReading).
  TPlaceConnection OpenForReading(const std::string& dataFile);
  // Creates the place when missing (as OpenPlaceForWriting).
  TPlaceConnection OpenForWriting(const std::string& dataFile);

  // Closes the idle connections of one data file, or of all.
  void Release(const std::string& dataFile);
  void ReleaseAll();

  size_t MaxIdle() const { return maxIdle_; }

 private:
  friend struct TConnectionReturn;
  struct TIdle {
    std::unique_ptr<TSqlDatabase> Db;
    dev_t Device;
    ino_t Inode;
  };

  TPlaceConnection Take(const std::string& dataFile);
  void Give(TSqlDatabase* db);

  const size_t maxIdle_;
  std::mutex mutex_;
  // Least recently given back first.
  std::list<TIdle> idle_;
};

}  // namespace tarq
