// The data file of a data place (data.xbrldb): an SQLite database in WAL mode
// with our application id and schema version, opened for one command at a
// time. Commands that only read never create it.
#pragma once

#include <memory>
#include <string>

#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {

// How long a command waits for another process's write before answering
// with the busy text.
inline constexpr int kBusyTimeoutMs = 3000;
inline constexpr int kSchemaVersion = 1;

// Null when the file does not exist (or was made by another process that has
// not yet written its schema).
std::unique_ptr<TSqlDatabase> OpenPlaceForReading(const std::string& dataFile);
// Makes the folders, the file and the schema when missing.
std::unique_ptr<TSqlDatabase> OpenPlaceForWriting(const std::string& dataFile);

// Raises Exception unless the file is a data file of ours, of this schema
// version or older, that passes SQLite's quick check. Used on files that
// come from outside (backups) before they replace anything.
void CheckDataFile(const std::string& fileName);

// Deletes the data file with its WAL and shared-memory files; missing files
// are no error.
void RemoveDataFile(const std::string& dataFile);

}  // namespace tarq
