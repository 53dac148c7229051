/*
 * Keeps database connections to data files open between commands, keyed by file name and checked
 * against the file's device and inode. OpenForReading and OpenForWriting first try Take and
 * otherwise open afresh; either way the handle's deleter passes the connection to Give when the
 * command drops it. Give keeps at most kIdlePerPlace connections per name and maxIdle_ in all,
 * dropping the oldest first. Connections removed from the list are moved into local lists that are
 * destroyed only after the mutex is released.
 */
#include "xbrlruntime/core/connectionpool.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>

#include "xbrlruntime/core/placedb.h"

namespace tarq {

namespace {

constexpr size_t kMaxIdleConnections = 256;

// False for a missing path or for anything but a regular file. The device and inode pair tells a
// file replaced under the same name apart from the one a connection was opened on.
bool Identify(const std::string& file, dev_t& device, ino_t& inode) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  device = info.st_dev;
  inode = info.st_ino;
  return true;
}

}  // namespace

void TConnectionReturn::operator()(TSqlDatabase* db) const {
  if (Pool != nullptr)
    Pool->Give(db);
  else
    delete db;
}

size_t TConnectionPool::DefaultIdleBound() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kMaxIdleConnections;
  // A quarter of the limit, split by three descriptors each. A limit of 1024 gives 1024 / 4 / 3 =
  // 85. A limit of 65536 gives 5461, which is clamped to 256. A limit below 12 gives 0, which is
  // raised to 1.
  const size_t forPool = static_cast<size_t>(limit.rlim_cur) / 4 / kDescriptorsPerConnection;
  return std::clamp<size_t>(forPool, 1, kMaxIdleConnections);
}

TConnectionPool::TConnectionPool() : TConnectionPool(DefaultIdleBound()) {}

TConnectionPool::TConnectionPool(size_t maxIdle) : maxIdle_(std::max<size_t>(maxIdle, 1)) {}

TPlaceConnection TConnectionPool::Take(const std::string& dataFile) {
  dev_t device = 0;
  ino_t inode = 0;
  // A missing file yields a null handle that still carries this pool as its deleter, so the caller
  // can reset it with a fresh connection.
  if (!Identify(dataFile, device, inode)) return TPlaceConnection(nullptr, {this});
  // Declared before the lock, so these stale connections are closed after the mutex is released.
  std::list<TIdle> stale;
  std::lock_guard lock(mutex_);
  // The most recently given back first: its pages are the likeliest cached.
  for (auto it = idle_.end(); it != idle_.begin();) {
    --it;
    if (it->Db->FileName() != dataFile) continue;
    // Another file now stands under the name: its connections are of no use.
    if (it->Device != device || it->Inode != inode) {
      auto next = std::next(it);
      stale.splice(stale.end(), idle_, it);
      it = next;
      continue;
    }
    // The handle comes back to this pool through TConnectionReturn.
    TPlaceConnection db(it->Db.release(), {this});
    idle_.erase(it);
    return db;
  }
  return TPlaceConnection(nullptr, {this});
}

void TConnectionPool::Give(TSqlDatabase* db) {
  std::unique_ptr<TSqlDatabase> owned(db);
  dev_t device = 0;
  ino_t inode = 0;
  // A file that is gone, or is no longer a regular file, is not pooled: owned deletes the
  // connection on return.
  if (!Identify(db->FileName(), device, inode)) return;
  // Connections closed here go after the lock: closing may checkpoint.
  std::list<TIdle> closing;
  std::lock_guard lock(mutex_);
  // Counted by name, not by identity.
  const auto ofPlace = std::count_if(idle_.begin(), idle_.end(), [&](const TIdle& idle) {
    return idle.Db->FileName() == db->FileName();
  });
  if (static_cast<size_t>(ofPlace) >= kIdlePerPlace) {
    closing.push_back({std::move(owned), device, inode});
    return;
  }
  idle_.push_back({std::move(owned), device, inode});
  while (idle_.size() > maxIdle_) closing.splice(closing.end(), idle_, idle_.begin());
}

TPlaceConnection TConnectionPool::OpenForReading(const std::string& dataFile) {
  TPlaceConnection db = Take(dataFile);
  // A freshly opened connection also gets this pool as its deleter, so it is pooled when the
  // command ends. It stays null when the file is missing.
  if (db == nullptr) db.reset(OpenPlaceForReading(dataFile).release());
  return db;
}

TPlaceConnection TConnectionPool::OpenForWriting(const std::string& dataFile) {
  TPlaceConnection db = Take(dataFile);
  if (db == nullptr) db.reset(OpenPlaceForWriting(dataFile).release());
  return db;
}

void TConnectionPool::Release(const std::string& dataFile) {
  std::list<TIdle> closing;
  std::lock_guard lock(mutex_);
  for (auto it = idle_.begin(); it != idle_.end();) {
    auto next = std::next(it);
    if (it->Db->FileName() == dataFile) closing.splice(closing.end(), idle_, it);
    it = next;
  }
}

void TConnectionPool::ReleaseAll() {
  std::list<TIdle> closing;
  std::lock_guard lock(mutex_);
  closing.swap(idle_);
}

}  // namespace tarq
