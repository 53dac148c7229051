// The XBRL runtime behind every front end (the in-process library, the proxy,
// the lock server): runs one command of the protocol from its request body
// to its answer body, and keeps what lives as long as the serving process
// (backup settings set by command, the times of the latest backups).
// Thread-safe: commands of many threads run at once, each on its own
// connection to the data file.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/datetime.h"
#include "platform/streams.h"
#include "xbrlruntime/core/command.h"
#include "xbrlruntime/core/connectionpool.h"
#include "xbrlruntime/core/jobs.h"
#include "xbrlruntime/core/librarycache.h"
#include "xbrlruntime/core/requestmemory.h"
#include "xbrlruntime/core/savesessions.h"
#include "xbrlruntime/core/taxisparsers.h"

namespace tarq {

// The version this build reports and the platform name the client compares
// runtime containers by.
std::string RuntimeVersion();
inline constexpr char kRuntimePlatform[] = "LINUX64";

// The figure used when neither the caller nor a command gave an interval.
inline constexpr int kDefaultBackupInterval = 15;

class TRuntimeCore {
 public:
  TRuntimeCore();
  TRuntimeCore(const TRuntimeCore&) = delete;
  TRuntimeCore& operator=(const TRuntimeCore&) = delete;

  // Runs the command. Request and answer are the bodies as they travel, so
  // both are UCL block streams for a name beginning with "^". A request in a
  // memory stream or a request buffer is read where it lies (the transport
  // accounted for it);
  // others, and every unpacked body, are held in a TRequestBuffer. The
  // answer is written from the answer stream's position; it counts against
  // the request memory as it is made, in place when the answer stream is a
  // request buffer (cut back to that position on failure), else in a buffer
  // of its own copied once complete. Returns "" on success; on
  // failure the text of the error, and the answer then holds error records
  // only (with paths relative to the data root when the settings ask so,
  // while the text returned names them whole, for the server's log). Never
  // raises.
  std::string Process(std::string_view command, TStream& request, TStream& answer,
                      const TCallSettings& settings);

  // Stops and waits for the jobs, forgets what the process holds;
  // idempotent.
  void Shutdown();

  // The backup folder in effect for the caller ("" when none is usable) and
  // the interval in minutes.
  std::string BackupFolder(const TCallSettings& settings) const;
  int BackupInterval(const TCallSettings& settings) const;
  void SetBackupFolder(const std::string& folder);
  void SetBackupInterval(int minutes);

  // Takes the interval backup of the place when its newest backup is older
  // than the interval. Failures are logged in the place, never raised: a
  // missing backup must not stop the user's save.
  void BackupBeforeChange(const std::string& dataFile, const TCallSettings& settings);
  // Remembers a backup just made of the place whose backups live in folder.
  void NoteBackup(const std::string& folder, TDateTime time);

  // What requests may hold in memory.
  TRequestMemory& RequestMemory() { return requestMemory_; }
  // The model saves in progress.
  TSaveSessions& Saves() { return saves_; }
  // Connections to data files, kept between commands.
  TConnectionPool& Connections() { return connections_; }
  // Taxonomy libraries parsed in this process.
  TLibraryCache& Libraries() { return libraries_; }
  // Calculations and validations running or waiting to be polled.
  TJobs& Jobs() { return jobs_; }
  // The taxis parsers of the library's entries.
  TTaxisParsers& TaxisParsers() { return taxisParsers_; }

 private:
  std::string RunCommand(const TCommandInfo& info, std::string_view name, TStream& request,
                         TStream& answer, const TCallSettings& settings);

  std::map<std::string, const TCommandInfo*, std::less<>> commands_;
  mutable std::mutex mutex_;
  std::optional<std::string> backupFolder_;
  std::optional<int> backupInterval_;
  // Backup folder of a place -> time of its newest backup known here.
  std::map<std::string, TDateTime> newestBackups_;
  std::set<std::string> backupsRunning_;
  TRequestMemory requestMemory_;
  TSaveSessions saves_;
  TConnectionPool connections_;
  TLibraryCache libraries_;
  TTaxisParsers taxisParsers_;
  // Last, so that its threads are gone before what they use.
  TJobs jobs_;
};

}  // namespace tarq
