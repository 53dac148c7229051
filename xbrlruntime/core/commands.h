// The command tables of the runtime, one per group of commands; the runtime
// core joins them into its vocabulary.
#pragma once

#include <span>

#include "xbrlruntime/core/command.h"

namespace tarq {

std::span<const TCommandInfo> ModelCommands();
std::span<const TCommandInfo> InstanceInfoCommands();
std::span<const TCommandInfo> LockCommands();
std::span<const TCommandInfo> LogCommands();
std::span<const TCommandInfo> FileCommands();
std::span<const TCommandInfo> BackupCommands();
std::span<const TCommandInfo> RuntimeCommands();
std::span<const TCommandInfo> FactCommands();
std::span<const TCommandInfo> LibraryCommands();
std::span<const TCommandInfo> PeriodCommands();
std::span<const TCommandInfo> JobCommands();

}  // namespace tarq
