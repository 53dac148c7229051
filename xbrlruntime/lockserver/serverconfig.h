// The lock server's settings: read from a small ini file ("key = value"
// lines, an optional "[server]" heading, comments after ";" or "#") and from
// command-line options of the same names ("--port 6603" or "--port=6603"),
// the options winning.
#pragma once

#include <cstdint>
#include <string>

#include "xbrlruntime/core/command.h"
#include "xbrlruntime/lockserver/netallow.h"

namespace tarq {

inline constexpr char kRootBackupFolder[] = "backups";

struct TLockServerConfig {
  // Loopback unless configured otherwise: the protocol itself has no logins.
  std::string ListenAddress = "127.0.0.1";
  uint16_t Port = 6603;
  // Every data place a client names lies inside it; required.
  std::string Root;
  // Backups of the places; left empty, the folder kRootBackupFolder of the
  // root, as a local data root keeps them.
  std::string BackupFolder;
  int BackupIntervalMinutes = 15;
  // How long a lock lives unless its holder renews it.
  int LockLifeSeconds = kDefaultLockLifeSeconds;
  // Empty: every client that reaches the listening address.
  TNetworkList Allowed;
  // The largest request body, as it travels and, for "^" commands, once
  // unpacked.
  int64_t MaxBodyBytes = int64_t(256) << 20;
  // What the requests and answers of all connections may hold in memory at
  // once; one that would need more is refused. At least MaxBodyBytes.
  int64_t RequestMemoryBytes = int64_t(1) << 30;
  int IdleTimeoutSeconds = 600;
  // A request must arrive whole within it from its first byte, and its
  // answer be taken within it again.
  int RequestTimeoutSeconds = 60;
  int MaxConnections = 256;
  // Clients behind one router or tunnel share an address, so this is a
  // share of the connections rather than one user's.
  int MaxConnectionsPerAddress = 128;
  std::string LogFile;
};

// Sets one setting by its name; raises EConvertError naming the setting for
// an unknown name or a value that does not fit.
void SetServerOption(TLockServerConfig& config, const std::string& name, const std::string& value);

// Applies the settings of the file; raises EInOutError when it cannot be
// read and EConvertError (with the line number) for a bad line.
void LoadServerConfigFile(TLockServerConfig& config, const std::string& path);

// Reads "--config FILE" first, then every other option. Checks the result:
// the root must be an existing folder (kept as its canonical path) and the
// backup folder absolute, the request memory no smaller than the largest
// body. Returns false with the usage text for "--help".
bool ParseServerCommandLine(int argc, const char* const* argv, TLockServerConfig& config,
                            std::string& help);

}  // namespace tarq
