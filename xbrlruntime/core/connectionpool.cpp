#include "xbrlruntime/core/connectionpool.h"

#include <sys/stat.h>

#include "xbrlruntime/core/placedb.h"

namespace tarq {

namespace {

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

TPlaceConnection TConnectionPool::Take(const std::string& dataFile) {
  dev_t device = 0;
  ino_t inode = 0;
  if (!Identify(dataFile, device, inode)) return TPlaceConnection(nullptr, {this});
  std::lock_guard lock(mutex_);
  auto found = idle_.find(dataFile);
  if (found == idle_.end()) return TPlaceConnection(nullptr, {this});
  std::vector<TIdle>& list = found->second;
  while (!list.empty()) {
    TIdle idle = std::move(list.back());
    list.pop_back();
    // Another file now stands under the name: its connections are of no use.
    if (idle.Device == device && idle.Inode == inode)
      return TPlaceConnection(idle.Db.release(), {this});
  }
  return TPlaceConnection(nullptr, {this});
}

void TConnectionPool::Give(TSqlDatabase* db) {
  std::unique_ptr<TSqlDatabase> owned(db);
  dev_t device = 0;
  ino_t inode = 0;
  if (!Identify(db->FileName(), device, inode)) return;
  std::lock_guard lock(mutex_);
  std::vector<TIdle>& list = idle_[db->FileName()];
  if (list.size() < kIdlePerPlace) list.push_back({std::move(owned), device, inode});
}

TPlaceConnection TConnectionPool::OpenForReading(const std::string& dataFile) {
  TPlaceConnection db = Take(dataFile);
  if (db == nullptr) db.reset(OpenPlaceForReading(dataFile).release());
  return db;
}

TPlaceConnection TConnectionPool::OpenForWriting(const std::string& dataFile) {
  TPlaceConnection db = Take(dataFile);
  if (db == nullptr) db.reset(OpenPlaceForWriting(dataFile).release());
  return db;
}

void TConnectionPool::Release(const std::string& dataFile) {
  std::vector<TIdle> closing;
  std::lock_guard lock(mutex_);
  auto found = idle_.find(dataFile);
  if (found == idle_.end()) return;
  closing = std::move(found->second);
  idle_.erase(found);
}

void TConnectionPool::ReleaseAll() {
  std::map<std::string, std::vector<TIdle>> closing;
  std::lock_guard lock(mutex_);
  closing.swap(idle_);
}

}  // namespace tarq
