// The lock server's settings: read from a small ini file ("key = value"
// lines, an optional "[server]" heading, comments after ";" or "#") and from
// command-line options of the same names ("--port 6603" or "--port=6603"),
// the options winning.
#pragma once

#include <cstdint>
#include <string>

#include "xbrlruntime/lockserver/netallow.h"

namespace tarq {

struct TLockServerConfig {
  // Loopback unless configured otherwise: the protocol itself has no logins.
  std::string ListenAddress = "127.0.0.1";
  uint16_t Port = 6603;
  // Every data place a client names lies inside it; required.
  std::string Root;
  // Interval backups of the places; empty: none.
  std::string BackupFolder;
  int BackupIntervalMinutes = 15;
  // Empty: every client that reaches the listening address.
  TNetworkList Allowed;
  int64_t MaxBodyBytes = int64_t(256) << 20;
  int IdleTimeoutSeconds = 600;
  // Bounds each wait for the bytes of a request once it has begun, and for
  // room to send its answer.
  int RequestTimeoutSeconds = 60;
  int MaxConnections = 256;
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
// backup folder absolute. Returns false with the usage text for "--help".
bool ParseServerCommandLine(int argc, const char* const* argv, TLockServerConfig& config,
                            std::string& help);

}  // namespace tarq
