// One command as the runtime runs it: the caller's settings, the request
// items after the place, the answer being written and the place it acts on.
// Handlers of the command table receive it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/tarqrecords.h"
#include "xbrlruntime/core/connectionpool.h"

namespace tarq {

class TRequestBuffer;
class TRuntimeCore;

// Three and a half keep-alive intervals of the client (1/1680 day).
inline constexpr int kDefaultLockLifeSeconds = 180;

// What the front end knows about the caller, given with every command.
struct TCallSettings {
  // Request paths must stay inside it; empty: any absolute path.
  std::string DataRoot;
  // Error texts in answers and in the place's log name paths relative to
  // DataRoot: a server's own folders are none of its clients' business.
  bool PathsRelative = false;
  // The backup folder and interval (minutes) the caller holds; values set by
  // SET_BACKUP_PATH / SET_BACKUP_INTERVAL in this process win.
  std::string BackupFolder;
  int BackupInterval = 0;
  // Who calls (host and process, or the peer's address): locks remember it.
  std::string Peer;
  // How long a lock lives unless its holder renews it.
  int LockLifeSeconds = kDefaultLockLifeSeconds;
};

// An error text as the caller's client may see it (see PathsRelative).
std::string ClientText(const std::string& text, const TCallSettings& settings);

class TCommand {
 public:
  // answer holds what out writes, packed when packed is set.
  TCommand(TRuntimeCore& core, const TCallSettings& settings, std::string_view name,
           TtarqReader& in, TtarqWriter& out, std::string place, TRequestBuffer& answer,
           bool packed)
      : Core(core),
        Settings(settings),
        Name(name),
        In(in),
        Out(out),
        Place(std::move(place)),
        answer_(answer),
        packed_(packed) {}
  TCommand(const TCommand&) = delete;
  TCommand& operator=(const TCommand&) = delete;

  TRuntimeCore& Core;
  const TCallSettings& Settings;
  std::string_view Name;
  TtarqReader& In;
  TtarqWriter& Out;
  // The native path of the data file or of the file the command names.
  const std::string Place;

  // Null when the data place has no data file yet. The connection goes back
  // to the process's pool at the end of the command.
  TPlaceConnection OpenForReading() const;
  // Creates the place when missing. A command that changes the place's data
  // (not locks, logs, models or the library) passes dataChange so that the
  // interval backup is taken before the change.
  TPlaceConnection OpenForWriting(bool dataChange) const;

  // Takes at once the request memory that bytes more of the answer's items
  // take at most (packed or not), so that an answer the memory left cannot
  // hold is refused before the work of making it rather than part way.
  // Raises ERequestError.
  void HoldAnswer(int64_t bytes) const;

 private:
  TRequestBuffer& answer_;
  const bool packed_;
};

using TCommandHandler = void (*)(TCommand&);

// What the place item of a command names.
enum class TPlaceKind {
  DataFile,  // the data.xbrldb of a data place
  AnyFile,   // a file of any name (file commands)
};

struct TCommandInfo {
  const char* Name;
  TPlaceKind Kind;
  TCommandHandler Handler;
};

}  // namespace tarq
