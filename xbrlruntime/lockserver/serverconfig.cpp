/*
 * Builds a TLockServerConfig from settings files and command-line options, all routed through
 * SetServerOption, which parses and range-checks each value by its name. ParseServerCommandLine
 * first collects every option, then applies the --config files, then the other options in
 * command-line order. So for single-valued settings the command line wins over files wherever
 * --config appears, while allow lists add up across both. Finally it checks and normalizes the
 * result: a canonical existing root, a defaulted or absolute backup folder, and request memory no
 * smaller than the largest body.
 */
#include "xbrlruntime/lockserver/serverconfig.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace tarq {

namespace fs = std::filesystem;

namespace {

// Returned as the help text for --help, and appended to the errors for an unexpected argument, a
// missing option value or a missing root.
constexpr char kUsage[] =
    "Usage: tarqXbrlServer --root FOLDER [options]\n"
    "Serves the XBRL runtime's data places below FOLDER to the system over TCP.\n"
    "  --config FILE            read settings from FILE (key = value, same names)\n"
    "  --root FOLDER            folder of the data places (required)\n"
    "  --listen ADDRESS         address to listen on (default 127.0.0.1)\n"
    "  --port N                 TCP port (default 6603; 0 = any free port)\n"
    "  --allow NETWORKS         client networks allowed, e.g. 10.0.0.0/8,fd00::/8\n"
    "                           (default: every client reaching the address)\n"
    "  --backups FOLDER         folder for the places' backups (default: the folder\n"
    "                           \"backups\" of the root)\n"
    "  --backup-interval MIN    minutes between interval backups (default 15)\n"
    "  --lock-life SECONDS      how long a lock lives unless its holder renews it\n"
    "                           (default 180; clients renew theirs about every 51 s)\n"
    "  --max-body SIZE          largest request body, bytes or with K, M, G, also once\n"
    "                           unpacked (default 256M)\n"
    "  --request-memory SIZE    memory all requests and answers may hold at once, at\n"
    "                           least max-body (default 1G)\n"
    "  --idle-timeout SECONDS   close connections idle this long (default 600)\n"
    "  --request-timeout SECONDS  time for a request to arrive whole, and again for its\n"
    "                           answer to be taken (default 60)\n"
    "  --max-connections N      connections served at once (default 256)\n"
    "  --max-connections-per-address N  connections of one client address (default 128)\n"
    "  --log FILE               append the log to FILE as well as to standard error\n";

// Parses a decimal integer within [min, max]. Only max-body and request-memory accept a K, M or G
// suffix, meaning powers of 1024. A suffix on any other setting sets scale to 0, which fails the
// check below.
int64_t ParseNumber(const std::string& name, std::string_view text, int64_t min, int64_t max) {
  int64_t value = 0;
  int64_t scale = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K': case 'k': scale = int64_t(1) << 10; break;
      case 'M': case 'm': scale = int64_t(1) << 20; break;
      case 'G': case 'g': scale = int64_t(1) << 30; break;
      default: break;
    }
    if (scale != 1 && name != "max-body" && name != "request-memory") scale = 0;
    // Removed only when the suffix is valid, so "12x" keeps its letter and fails the end check
    // after from_chars. A bare "K" leaves empty text and is refused.
    if (scale > 1) text.remove_suffix(1);
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Divides max by scale before comparing so that value * scale cannot overflow. For max-body,
  // "4G" gives 4 > 4294967295 / 1073741824 = 3 and is refused, while "3G" passes. A negative value
  // is caught by the min check.
  if (text.empty() || scale == 0 || error != std::errc() || end != text.data() + text.size() ||
      value > max / scale || value * scale < min)
    throw EConvertError("Setting \"" + name + "\": \"" + std::string(text) +
                        "\" is not a number from " + std::to_string(min) + " to " +
                        std::to_string(max));
  return value * scale;
}

// The int64 result already lies within [min, max], and every caller's bounds fit in an int, so the
// narrowing keeps the value.
int ParseInt(const std::string& name, const std::string& text, int min, int max) {
  return static_cast<int>(ParseNumber(name, text, min, max));
}

}  // namespace

// listen, root, backups and log are stored as given. Root and backups are checked later in
// ParseServerCommandLine, and the address is checked when Listen resolves it.
void SetServerOption(TLockServerConfig& config, const std::string& name, const std::string& value) {
  if (name == "listen") {
    config.ListenAddress = value;
  } else if (name == "port") {
    config.Port = static_cast<uint16_t>(ParseInt(name, value, 0, 65535));
  } else if (name == "root") {
    config.Root = value;
  } else if (name == "backups") {
    config.BackupFolder = value;
  } else if (name == "backup-interval") {
    config.BackupIntervalMinutes = ParseInt(name, value, 1, 24 * 60);
  } else if (name == "lock-life") {
    config.LockLifeSeconds = ParseInt(name, value, 1, 24 * 3600);
  } else if (name == "allow") {
    // Appends rather than replaces, so every allow given in files and options adds to one list.
    config.Allowed.AddList(value);
  } else if (name == "max-body") {
    config.MaxBodyBytes = ParseNumber(name, value, 1024, std::numeric_limits<uint32_t>::max());
  } else if (name == "idle-timeout") {
    config.IdleTimeoutSeconds = ParseInt(name, value, 1, 24 * 3600);
  } else if (name == "request-timeout") {
    config.RequestTimeoutSeconds = ParseInt(name, value, 1, 3600);
  } else if (name == "max-connections") {
    config.MaxConnections = ParseInt(name, value, 1, 100000);
  } else if (name == "max-connections-per-address") {
    config.MaxConnectionsPerAddress = ParseInt(name, value, 1, 100000);
  } else if (name == "request-memory") {
    config.RequestMemoryBytes = ParseNumber(name, value, 1024, int64_t(1) << 40);
  } else if (name == "log") {
    config.LogFile = value;
  } else {
    throw EConvertError("Unknown setting \"" + name + "\"");
  }
}

// Lines are trimmed. Blank lines and lines starting with ";" or "#" are skipped, and "[server]" is
// the only heading accepted. A conversion error from a setting is rethrown prefixed with the path
// and line number.
void LoadServerConfigFile(TLockServerConfig& config, const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw EInOutError("Cannot read settings file \"" + path + "\"");
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      if (!SameText(line, "[server]"))
        throw EConvertError(path + ", line " + std::to_string(number) + ": unknown section " + line);
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
      throw EConvertError(path + ", line " + std::to_string(number) + ": \"key = value\" expected");
    try {
      // The key is trimmed and lowered, so "Port = 6603" sets port. The value keeps its case.
      SetServerOption(config, LowerCase(Trim(line.substr(0, equals))), Trim(line.substr(equals + 1)));
    } catch (const EConvertError& e) {
      throw EConvertError(path + ", line " + std::to_string(number) + ": " + e.what());
    }
  }
}

bool ParseServerCommandLine(int argc, const char* const* argv, TLockServerConfig& config,
                            std::string& help) {
  // Options are stored first rather than applied, so that --config files can be read before every
  // other option whatever their position.
  struct TOption {
    std::string Name;
    std::string Value;
  };
  std::vector<TOption> options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = kUsage;
      return false;
    }
    // Single-dash arguments and a bare "--" are rejected. "--port=6603" and "--port 6603" both
    // yield the name port.
    if (!arg.starts_with("--") || arg.size() == 2)
      throw EConvertError("Unexpected argument \"" + arg + "\"\n" + kUsage);
    arg.erase(0, 2);
    const size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      options.push_back({arg.substr(0, equals), arg.substr(equals + 1)});
    } else {
      // A final option with no value fails. Otherwise the next argument is always taken as the
      // value, even when it starts with "--".
      if (i + 1 >= argc) throw EConvertError("Option --" + arg + " needs a value\n" + kUsage);
      options.push_back({arg, argv[++i]});
    }
  }
  for (const TOption& option : options)
    if (option.Name == "config") LoadServerConfigFile(config, option.Value);
  for (const TOption& option : options)
    if (option.Name != "config") SetServerOption(config, option.Name, option.Value);

  if (config.Root.empty()) throw EConvertError("No root folder given (--root)\n" + std::string(kUsage));
  std::error_code error;
  // canonical resolves relative parts and symlinks and fails for a missing path, so the Root
  // stored below is absolute.
  const fs::path root = fs::canonical(config.Root, error);
  if (error || !fs::is_directory(root))
    throw EConvertError("Root folder \"" + config.Root + "\" does not exist");
  config.Root = root.string();
  // A transfer backs its place up first: without a folder of their own
  // the backups stay beside the places, as a local data root keeps them.
  if (config.BackupFolder.empty()) config.BackupFolder = (root / kRootBackupFolder).string();
  // BackupFolder cannot be empty here: it was either set by a file or option or defaulted just
  // above.
  if (config.BackupFolder[0] != '/')
    throw EConvertError("Backup folder \"" + config.BackupFolder + "\" is not an absolute path");
  // Checked after every source has been applied, since either value may come from a file or from
  // an option.
  if (config.RequestMemoryBytes < config.MaxBodyBytes)
    throw EConvertError("Setting \"request-memory\" (" + std::to_string(config.RequestMemoryBytes) +
                        ") is smaller than \"max-body\" (" + std::to_string(config.MaxBodyBytes) +
                        "): no request of the largest size could be served");
  return true;
}

}  // namespace tarq
