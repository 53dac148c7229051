// The settings store that takes the place of the Windows registry: keys
// (backslash paths such as "Software\Morvanel\tarqRisks") holding named text
// values, kept in an INI file, one section per key. Key and value names
// compare without regard to case (ASCII and Cyrillic), as registry names do;
// a key keeps the spelling it was first written with.
//
// The user's store is $XDG_CONFIG_HOME/morvanel/registry.ini; the machine's is
// /etc/morvanel/registry.ini, which the program only reads. Several processes
// may write one file at once: each change takes an exclusive lock (flock on
// "<file>.lock"), reads the file afresh, applies itself and replaces the file
// by renaming a complete temporary file over it, so no change is lost and a
// reader never sees half a file. Reads take no lock.
//
// Lines the store did not write (comments, hand edits it cannot parse) are
// kept as they stand. Names and values are stored with "%XX" escapes for the
// characters the line format cannot hold (line breaks, "%", "=" in names,
// "]" in keys, blanks at either end), so any text survives a round trip.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tarq {

class TSettingsStore {
 public:
  // A store over fileName; a read-only store raises on every change.
  explicit TSettingsStore(std::string fileName, bool readOnly = false);

  // The current user's store (the registry's current-user hive). Raises
  // EInOutError when the user has no configuration folder.
  static TSettingsStore User();
  // The machine's store (the local-machine hive), read-only.
  static TSettingsStore Machine();

  const std::string& FileName() const { return fileName_; }
  bool ReadOnly() const { return readOnly_; }
  // How long a change waits for another process's lock before it raises.
  void SetLockTimeout(std::chrono::milliseconds timeout) { lockTimeout_ = timeout; }

  // A missing or unreadable file holds no keys.
  bool KeyExists(std::string_view key) const;
  // False when the key or the value is missing.
  bool ReadValue(std::string_view key, std::string_view name, std::string& value) const;
  std::string ReadString(std::string_view key, std::string_view name,
                         const std::string& defaultValue = {}) const;

  // Creates the key when missing. Raises EInOutError when the store is
  // read-only, the file cannot be read or written, or the lock is not had in
  // time; the file is then as it was.
  void WriteValue(std::string_view key, std::string_view name, std::string_view value);
  // Nothing when the value is missing. Raises as WriteValue does.
  void DeleteValue(std::string_view key, std::string_view name);

 private:
  class TContent;
  // Runs change on the file's current content under the lock and writes the
  // result back when change returns true.
  template <typename Change>
  void Modify(Change change);

  std::string fileName_;
  bool readOnly_;
  std::chrono::milliseconds lockTimeout_{10000};
};

// A value of the current user's store; false when it is missing or the user
// has no store. The form the configuration's registry hook takes.
bool ReadUserSetting(const std::string& key, const std::string& name, std::string& value);

}  // namespace tarq
