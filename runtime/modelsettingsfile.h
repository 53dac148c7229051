// The two model settings files the façade keeps open (column widths and
// positions, disabled cells of each report model): the configuration's
// defaults and the user's own values on the data place. The settings layer
// makes them; the façade only opens them at start-up, writes the user's
// file back after a change, and frees them with itself.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tarq {

class TProxy;

class IModelSettingsFile {
 public:
  IModelSettingsFile() = default;
  IModelSettingsFile(const IModelSettingsFile&) = delete;
  IModelSettingsFile& operator=(const IModelSettingsFile&) = delete;
  virtual ~IModelSettingsFile() = default;

  // Writes the settings held in memory to the file; raises when it cannot.
  virtual void UpdateFile() = 0;
};

// Where a settings file lives: a file of this computer read into memory, or
// a file of the data place that travels through the façade's commands (a
// lock-server place).
enum class TModelSettingsPlace { Local, DataPlace };

// Opens one settings file (a missing file gives empty settings). facade is
// the façade that opens it, for the commands of a data-place file.
using TModelSettingsOpener = std::function<std::unique_ptr<IModelSettingsFile>(
    TProxy& facade, const std::string& fileName, TModelSettingsPlace place)>;

}  // namespace tarq
