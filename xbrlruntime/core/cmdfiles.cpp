// File commands: the place item names the file itself (attachments,
// protocols, settings files of a place, files of the configuration folder).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "xbrlruntime/core/commands.h"
#include "xbrlruntime/core/factstore.h"
#include "xbrlruntime/core/filetimes.h"
#include "xbrlruntime/core/instancexml.h"
#include "xbrlruntime/core/placedb.h"
#include "xbrlruntime/core/placepath.h"
#include "xbrlruntime/core/requestmemory.h"
#include "xbrlruntime/core/rterrors.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/core/scratchfiles.h"

namespace tarq {

namespace fs = std::filesystem;

namespace {

bool StatFile(const std::string& path, struct stat& info) {
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The data file and the files SQLite keeps beside it change only through
// data commands.
bool IsDataFileFamily(const std::string& path) {
  const std::string name = ExtractFileName(path);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    if (name == std::string(kDataFileName) + suffix) return true;
  return false;
}

void FileExists(TCommand& c) {
  struct stat info;
  c.Out.WriteBoolean(StatFile(c.Place, info));
}

void FileAttributes(TCommand& c) {
  struct stat info;
  if (!StatFile(c.Place, info)) {
    c.Out.WriteDate(0);
    c.Out.WriteInteger(-1);
    return;
  }
  c.Out.WriteDate(LocalDayCount(info.st_mtime));
  c.Out.WriteInteger(static_cast<int32_t>(std::min<off_t>(info.st_size, INT32_MAX)));
}

// Removes the folders that held a scratch place (organisation, period, kind)
// once they are empty.
void RemoveEmptyFolders(fs::path folder, int levels) {
  for (int i = 0; i < levels && !folder.empty(); ++i) {
    if (::rmdir(folder.c_str()) != 0) return;
    folder = folder.parent_path();
  }
}

// A missing file is no error. A data file may only be removed as a whole
// scratch place (uploaded for one validation run): deleting a real place
// through a file command would throw away its organisation's data.
void DeleteFile(TCommand& c) {
  if (IsDataFile(c.Place)) {
    if (!IsScratchPlace(c.Place))
      throw ERequestError("Удаление файла данных \"" + c.Place + "\" запрещено");
    c.Core.Connections().Release(c.Place);
    RemoveDataFile(c.Place);
    RemoveEmptyFolders(fs::path(c.Place).parent_path(), 3);
    return;
  }
  if (IsDataFileFamily(c.Place))
    throw ERequestError("Удаление файла \"" + c.Place + "\" запрещено");
  if (::unlink(c.Place.c_str()) != 0 && errno != ENOENT)
    throw EInOutError("Не удается удалить файл \"" + c.Place + "\"", errno);
}

// The stream item of the source, with the answer's memory for it taken
// first: an answer that cannot fit is refused before it is packed.
void WriteStreamItem(TCommand& c, TStream& source) {
  const int64_t size = source.Size();
  // One too large for its int32 size is refused by the writer.
  if (size <= INT32_MAX) c.HoldAnswer(size + 5);
  c.Out.WriteStream(source);
}

// A missing file gives an empty stream: callers take empty as missing. A data
// file gives its whole place as an instance (any period's place).
void GetStream(TCommand& c) {
  if (IsDataFile(c.Place)) {
    TRequestBuffer xml(c.Core.RequestMemory(), c.Name, TBufferUse::Answer);
    if (auto db = OpenPlaceForReading(c.Place)) WriteInstanceDocument(LoadAllFacts(*db), xml);
    WriteStreamItem(c, xml);
    return;
  }
  struct stat info;
  if (!StatFile(c.Place, info)) {
    TMemoryStream empty;
    c.Out.WriteStream(empty);
    return;
  }
  // Read in pieces as it is packed, never whole.
  TFileStream file(c.Place, fmOpenRead | fmShareDenyNone);
  WriteStreamItem(c, file);
}

// The content goes from the request straight into the new file.
void PutStream(TCommand& c) {
  if (IsDataFileFamily(c.Place))
    throw ERequestError("Файл данных \"" + c.Place + "\" не записывается как файл");
  WriteFileAtomically(c.Place, [&c](TStream& file) { c.In.ReadStream(file); });
}

constexpr TCommandInfo kFileCommands[] = {
    {"FILE_EXISTS", TPlaceKind::AnyFile, FileExists},
    {"FILE_ATTRIBUTES", TPlaceKind::AnyFile, FileAttributes},
    {"DELETE_FILE", TPlaceKind::AnyFile, DeleteFile},
    {"^GET_STREAM", TPlaceKind::AnyFile, GetStream},
    {"^PUT_STREAM", TPlaceKind::AnyFile, PutStream},
};

}  // namespace

std::span<const TCommandInfo> FileCommands() { return kFileCommands; }

}  // namespace tarq
