#include "xbrlruntime/core/runtimecore.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/uclstream.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "xbrlruntime/core/backups.h"
#include "xbrlruntime/core/commands.h"
#include "xbrlruntime/core/eventlog.h"
#include "xbrlruntime/core/placedb.h"
#include "xbrlruntime/core/placepath.h"
#include "xbrlruntime/core/rterrors.h"
#include "xbrlruntime/core/sqlitedb.h"

#ifndef TARQ_RUNTIME_VERSION
#error "The build defines TARQ_RUNTIME_VERSION"
#endif

namespace tarq {

namespace {

// Bodies of "^" commands travel in blocks of at most this much input.
constexpr size_t kUclBlock = 0x8000;
constexpr int kUclLevel = 5;

// What a text of a list holds beyond its bytes: the list's entry, and room
// for the list to grow.
constexpr int64_t kListItemCost = 2 * int64_t(sizeof(std::string) + sizeof(void*));

// The reader of a request's items, which charges the texts of its lists to
// the request memory: 5 bytes of request can hold a text that costs
// kListItemCost bytes.
class TRequestReader : public TtarqReader {
 public:
  TRequestReader(TStream& stream, TRequestMemory& memory, std::string_view command)
      : TtarqReader(stream), lists_(memory, command) {}

 protected:
  void NoteListItem() override { lists_.Grow(kListItemCost); }

 private:
  TRequestReservation lists_;
};

void WriteErrorRecord(TStream& stream, const std::string& text) {
  stream.WriteBuffer(&tagError, 1);
  WriteUtf8Text(text, stream);
}

void WriteBody(TMemoryStream& body, TStream& answer, bool compressed) {
  if (!compressed) {
    answer.WriteBuffer(body.Memory(), body.Size());
    return;
  }
  // As the answers of commands are packed.
  TUclCompressionStream packer(answer, kUclLevel, kUclBlock, kUclBlock);
  packer.WriteBuffer(body.Memory(), body.Size());
  packer.Flush();
}

// Notes a failed command in the place's log when the place exists and can
// take it; the client sees the error anyway.
void LogFailure(const std::string& dataFile, std::string_view command, const std::string& text) {
  try {
    std::unique_ptr<TSqlDatabase> db = OpenPlaceForReading(dataFile);
    if (db != nullptr) AddLogEntry(*db, kLogError, std::string(command) + ": " + text);
  } catch (...) {
  }
}

std::string NativeFolder(std::string folder) {
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return folder;
}

}  // namespace

std::string RuntimeVersion() { return TARQ_RUNTIME_VERSION; }

TRuntimeCore::TRuntimeCore() {
  for (auto table : {ModelCommands(), InstanceInfoCommands(), LockCommands(), LogCommands(),
                     FileCommands(), BackupCommands(), RuntimeCommands(), FactCommands(),
                     LibraryCommands(), PeriodCommands(), JobCommands()}) {
    for (const TCommandInfo& info : table) commands_.emplace(info.Name, &info);
  }
}

std::string TRuntimeCore::Process(std::string_view command, TStream& request, TStream& answer,
                                  const TCallSettings& settings) {
  const auto found = commands_.find(command);
  std::string error;
  try {
    if (found == commands_.end()) {
      error = "Неизвестная команда \"" + std::string(command) + "\"";
    } else {
      error = RunCommand(*found->second, command, request, answer, settings);
      if (error.empty()) return error;
    }
    TMemoryStream body;
    WriteErrorRecord(body, ClientText(error, settings));
    WriteBody(body, answer, command.starts_with('^'));
  } catch (const std::exception& e) {
    // Only the answer stream itself can fail here; the caller learns the
    // error through the text.
    if (error.empty()) error = e.what();
  }
  return error;
}

std::string TRuntimeCore::RunCommand(const TCommandInfo& info, std::string_view name,
                                     TStream& request, TStream& answer,
                                     const TCallSettings& settings) {
  const bool compressed = name.starts_with('^');
  std::string place;
  std::string error;
  bool busy = false;
  // The answer counts against the request memory as it grows, packed as it
  // is written for "^" names: in the caller's request buffer, where it is
  // written in place, or in one of its own, copied once it is complete.
  auto* held = dynamic_cast<TRequestBuffer*>(&answer);
  std::optional<TRequestBuffer> own;
  TRequestBuffer& target =
      held != nullptr ? *held : own.emplace(requestMemory_, name, TBufferUse::Answer);
  const int64_t start = target.Position();
  try {
    // A plain body already in memory is read where it lies (in a request
    // buffer the transport has accounted for it); everything else is taken
    // into memory first, unpacked for "^" names.
    TStream* input = nullptr;
    std::optional<TRequestBuffer> buffer;
    if (!compressed) {
      if (auto* held = dynamic_cast<TRequestBuffer*>(&request)) {
        input = held;
      } else if (auto* memory = dynamic_cast<TMemoryStream*>(&request)) {
        if (memory->Size() - memory->Position() > requestMemory_.PerRequest())
          throw ERequestError(RequestTooLargeText(name, requestMemory_.PerRequest()));
        input = memory;
      }
    }
    if (input == nullptr) {
      input = &buffer.emplace(requestMemory_, name);
      if (compressed) {
        // A body in memory is counted before it is unpacked: one that would
        // unpack beyond the request limit is refused at once rather than
        // after unpacking up to it, which takes seconds.
        if (dynamic_cast<TRequestBuffer*>(&request) != nullptr ||
            dynamic_cast<TMemoryStream*>(&request) != nullptr) {
          const int64_t start = request.Position();
          const int64_t limit = requestMemory_.PerRequest();
          const std::optional<uint64_t> size =
              UclUnpackedSize(request, 2 * kUclBlock, static_cast<uint64_t>(limit));
          if (size && *size > static_cast<uint64_t>(limit))
            throw ERequestError(RequestTooLargeText(name, limit));
          request.SetPosition(start);
        }
        TUclDecompressionStream unpacker(request, 2 * kUclBlock);
        buffer->WriteFrom(unpacker);
      } else {
        buffer->WriteFrom(request);
      }
      buffer->SetPosition(0);
    }
    TRequestReader in(*input, requestMemory_, name);
    place = ConfinePlace(in.ReadString(), settings.DataRoot);
    if (info.Kind == TPlaceKind::DataFile && !IsDataFile(place))
      throw ERequestError("Команда " + std::string(name) + " обращается к файлу данных, а не к \"" +
                          place + "\"");
    std::optional<TUclCompressionStream> packer;
    // Packed blocks no longer than a block, so that a reader with a buffer
    // of one block takes every one.
    if (compressed) packer.emplace(target, kUclLevel, kUclBlock, kUclBlock);
    TtarqWriter out(packer ? static_cast<TStream&>(*packer) : target);
    TCommand commandState(*this, settings, name, in, out, place, target, compressed);
    info.Handler(commandState);
    if (packer) packer->Flush();
  } catch (const EDatabaseBusy& e) {
    error = e.Message();
    busy = true;
  } catch (const std::exception& e) {
    error = e.what();
    if (error.empty()) error = "Ошибка XBRL-библиотеки в команде " + std::string(name);
  } catch (...) {
    error = "Ошибка XBRL-библиотеки в команде " + std::string(name);
  }
  if (!error.empty()) {
    // The part of the answer written goes, and its memory with it.
    if (held != nullptr) {
      held->SetSize(start);
      held->SetPosition(start);
    }
    if (!busy && info.Kind == TPlaceKind::DataFile && !place.empty())
      LogFailure(place, name, ClientText(error, settings));
    return error;
  }
  target.Trim();
  if (own) own->WriteAllTo(answer);
  return {};
}

void TRuntimeCore::Shutdown() {
  jobs_.Shutdown();
  saves_.Clear();
  libraries_.Clear();
  taxisParsers_.FreeAll();
  connections_.ReleaseAll();
  std::lock_guard lock(mutex_);
  newestBackups_.clear();
}

std::string TRuntimeCore::BackupFolder(const TCallSettings& settings) const {
  std::string folder;
  {
    std::lock_guard lock(mutex_);
    folder = NativeFolder(backupFolder_.value_or(settings.BackupFolder));
  }
  // A folder of the Windows client ("c:\...") or a network share name has no
  // meaning here.
  if (folder.empty() || folder[0] != '/') return {};
  return folder;
}

int TRuntimeCore::BackupInterval(const TCallSettings& settings) const {
  std::lock_guard lock(mutex_);
  const int minutes = backupInterval_.value_or(settings.BackupInterval);
  return minutes > 0 ? minutes : kDefaultBackupInterval;
}

void TRuntimeCore::SetBackupFolder(const std::string& folder) {
  std::lock_guard lock(mutex_);
  backupFolder_ = folder;
}

void TRuntimeCore::SetBackupInterval(int minutes) {
  std::lock_guard lock(mutex_);
  backupInterval_ = minutes;
}

void TRuntimeCore::NoteBackup(const std::string& folder, TDateTime time) {
  std::lock_guard lock(mutex_);
  TDateTime& newest = newestBackups_[folder];
  newest = std::max(newest, time);
}

void TRuntimeCore::BackupBeforeChange(const std::string& dataFile,
                                      const TCallSettings& settings) {
  if (IsScratchPlace(dataFile)) return;
  const std::string root = BackupFolder(settings);
  if (root.empty()) return;
  std::error_code missing;
  if (!std::filesystem::is_regular_file(dataFile, missing)) return;
  TPlaceBackups backups(root, dataFile);
  const TDateTime interval = BackupInterval(settings) / 1440.0;
  {
    std::lock_guard lock(mutex_);
    auto known = newestBackups_.find(backups.Folder());
    if (known != newestBackups_.end() && Now() - known->second < interval) return;
    // Another thread is already making this place's backup.
    if (!backupsRunning_.insert(backups.Folder()).second) return;
  }
  try {
    TDateTime newest = backups.NewestTime();
    if (Now() - newest >= interval) {
      backups.Create();
      newest = Now();
    }
    NoteBackup(backups.Folder(), newest);
  } catch (const std::exception& e) {
    try {
      std::unique_ptr<TSqlDatabase> db = OpenPlaceForReading(dataFile);
      if (db != nullptr)
        AddLogEntry(*db, kLogWarning,
                    ClientText(std::string("Резервная копия не создана: ") + e.what(), settings));
    } catch (...) {
    }
  }
  std::lock_guard lock(mutex_);
  backupsRunning_.erase(backups.Folder());
}

// ---------------------------------------------------------------------------
// TCommand

std::string ClientText(const std::string& text, const TCallSettings& settings) {
  return settings.PathsRelative ? RelativeToRoot(text, settings.DataRoot) : text;
}

TPlaceConnection TCommand::OpenForReading() const {
  return Core.Connections().OpenForReading(Place);
}

void TCommand::HoldAnswer(int64_t bytes) const {
  answer_.Hold(packed_ ? UclPackedBound(bytes, kUclBlock, kUclBlock) : bytes);
}

TPlaceConnection TCommand::OpenForWriting(bool dataChange) const {
  if (dataChange) Core.BackupBeforeChange(Place, Settings);
  return Core.Connections().OpenForWriting(Place);
}

}  // namespace tarq
