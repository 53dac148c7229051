// Another program holding a data file, as the tests of a busy data file
// need it: the system's SQLite reached through its C entries (the tests do
// not link SQLite), a connection that runs the given statements and keeps
// what they took until it is released.
#pragma once

#include <dlfcn.h>

#include <initializer_list>
#include <string>

namespace tarq::testing {

class TSqliteHold {
 public:
  // Held() tells whether every statement ran.
  TSqliteHold(const std::string& file, std::initializer_list<const char*> statements) {
    library_ = ::dlopen("libsqlite3.so.0", RTLD_NOW);
    if (library_ == nullptr) return;
    open_ = reinterpret_cast<int (*)(const char*, void**)>(::dlsym(library_, "sqlite3_open"));
    exec_ = reinterpret_cast<int (*)(void*, const char*, void*, void*, char**)>(
        ::dlsym(library_, "sqlite3_exec"));
    close_ = reinterpret_cast<int (*)(void*)>(::dlsym(library_, "sqlite3_close"));
    if (open_ == nullptr || exec_ == nullptr || close_ == nullptr) return;
    if (open_(file.c_str(), &db_) != 0) return;
    held_ = true;
    for (const char* statement : statements)
      held_ = held_ && exec_(db_, statement, nullptr, nullptr, nullptr) == 0;
  }
  TSqliteHold(const TSqliteHold&) = delete;
  TSqliteHold& operator=(const TSqliteHold&) = delete;
  ~TSqliteHold() { Release(); }

  bool Held() const { return held_; }
  // Closes the connection, which gives up whatever it held.
  void Release() {
    if (db_ != nullptr) close_(db_);
    db_ = nullptr;
    if (library_ != nullptr) ::dlclose(library_);
    library_ = nullptr;
  }

 private:
  void* library_ = nullptr;
  void* db_ = nullptr;
  bool held_ = false;
  int (*open_)(const char*, void**) = nullptr;
  int (*exec_)(void*, const char*, void*, void*, char**) = nullptr;
  int (*close_)(void*) = nullptr;
};

}  // namespace tarq::testing
