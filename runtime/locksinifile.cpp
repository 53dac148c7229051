#include "runtime/locksinifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/folders.h"
#include "platform/exceptions.h"
#include "platform/samefile.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/runtimelog.h"
#include "runtime/xbrlserver.h"

namespace tarq {

namespace {

// Another writer that held the lock may have renamed a new file into place
// while this one waited: the lock taken is then on a file nobody reads.
constexpr int kReplacedFileTries = 20;
// Write-backs of one file by other users that may come between this one's
// read and write before it gives up for now.
constexpr int kOverwrittenTries = 5;

// The whole stream, from its start.
std::string StreamText(TStream& stream) {
  stream.SetPosition(0);
  std::string text;
  char buffer[8192];
  for (;;) {
    const int64_t n = stream.Read(buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// Writes text beside fileName under a name of its own and renames it into
// place, keeping mode; a crash leaves the old file or the new one, never
// half of one.
void ReplaceFile(const std::string& fileName, const std::string& text, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = fileName + ".~" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && (errno != EEXIST || attempt > 100))
      throw EInOutError("Не удается создать файл \"" + temporary + "\"", errno);
  }
  THandleStream out(fd, true);
  try {
    out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    if (::fchmod(fd, mode & 0777) != 0 || ::fsync(fd) != 0)
      throw EInOutError("Не удается записать файл \"" + temporary + "\"", errno);
    if (::rename(temporary.c_str(), fileName.c_str()) != 0)
      throw EInOutError("Не удается записать файл \"" + fileName + "\"", errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

}  // namespace

void MergeIniChanges(const TMemIniFile& before, const TMemIniFile& after, TMemIniFile& target) {
  TStringList sections, more;
  before.ReadSections(sections);
  after.ReadSections(more);
  for (int i = 0; i < more.Count(); ++i)
    if (!before.SectionExists(more[i])) sections.Add(more[i]);

  TStringList old, now;
  for (int s = 0; s < sections.Count(); ++s) {
    const std::string& section = sections[s];
    before.ReadSectionValues(section, old);
    after.ReadSectionValues(section, now);
    for (int i = 0; i < old.Count(); ++i) {
      const std::string name(IniLineName(old[i]));
      if (old[i].find('=') != std::string::npos && now.IndexOfName(name) < 0)
        target.DeleteKey(section, name);
    }
    for (int i = 0; i < now.Count(); ++i) {
      if (now[i].find('=') == std::string::npos) continue;
      const std::string name(IniLineName(now[i]));
      const std::string_view value = IniLineValue(now[i]);
      const int at = old.IndexOfName(name);
      if (at < 0 || old.ValueFromIndex(at) != value) target.WriteString(section, name, value);
    }
    TStringList left;
    target.ReadSectionValues(section, left);
    if (left.Count() == 0 && now.Count() == 0) target.EraseSection(section);
  }
}

TLocksIniFile::TLocksIniFile(std::string fileName, TtarqXBRLServer* server,
                             TOpenRetryTimings timings)
    : fileName_(std::move(fileName)),
      server_(server),
      timings_(std::move(timings)),
      local_(TtarqXBRLServer::IsLocalPlace(fileName_)) {
  if (fileName_.empty()) return;
  if (local_) {
    if (std::unique_ptr<THandleFileStream> file = OpenFileForRead(fileName_, timings_))
      SetText(StreamText(*file));
  } else {
    if (server_ == nullptr)
      throw Exception("Нет связи с сервером блокировок для файла " + fileName_);
    TMemoryStream contents;
    if (server_->GetStream(contents, fileName_)) SetText(StreamText(contents));
  }
  saved_ = *this;
}

TLocksIniFile::~TLocksIniFile() = default;

bool TLocksIniFile::Modified() const {
  std::lock_guard lock(writeMutex_);
  return !SameContent(saved_);
}

void TLocksIniFile::UpdateFile() {
  if (fileName_.empty()) return;
  std::lock_guard lock(writeMutex_);
  const TMemIniFile mine = *this;
  if (mine.SameContent(saved_)) return;
  try {
    if (local_) {
      UpdateLocalFile(mine);
    } else {
      UpdateRemoteFile(mine);
    }
  } catch (const std::exception& e) {
    if (failures_++ == 0) {
      LogRuntimeEvent("Настройки не записаны в файл " + fileName_ + ": " + e.what() +
                      ". Запись будет повторена");
    }
    throw;
  }
  saved_ = mine;
  if (failures_ > 0) {
    LogRuntimeEvent("Настройки записаны в файл " + fileName_ +
                    " после неудачных попыток: " + std::to_string(failures_));
    failures_ = 0;
  }
}

std::string TLocksIniFile::Merged(const std::string& bytes, const TMemIniFile& mine) const {
  TMemIniFile current;
  current.SetText(bytes);
  // A new file takes the encoding of the text it was made from.
  if (bytes.empty()) current.SetEncoding(mine.Encoding());
  MergeIniChanges(saved_, mine, current);
  return current.GetText();
}

bool TLocksIniFile::HoldsChanges(const std::string& bytes, const TMemIniFile& mine) const {
  TMemIniFile current;
  current.SetText(bytes);
  TMemIniFile merged = current;
  MergeIniChanges(saved_, mine, merged);
  return merged.SameContent(current);
}

void TLocksIniFile::UpdateLocalFile(const TMemIniFile& mine) {
  ForceDirs(ExtractFilePath(fileName_));
  for (int attempt = 1;; ++attempt) {
    // The lock keeps other writers of this file out from the read to the
    // rename, so that none of them writes over what this one merged.
    std::unique_ptr<THandleFileStream> file = OpenFileForWrite(fileName_, timings_);
    if (file == nullptr) throw EInOutError("Не удается создать файл \"" + fileName_ + "\"", errno);
    struct stat held {
    }, named{};
    if (::fstat(file->Handle(), &held) != 0)
      throw EInOutError("Не удается прочитать файл \"" + fileName_ + "\"", errno);
    if (::stat(fileName_.c_str(), &named) != 0 || !SameFile(held, named)) {
      if (attempt < kReplacedFileTries) continue;
      throw EInOutError("Файл \"" + fileName_ + "\" заменяется другой программой");
    }
    ReplaceFile(fileName_, Merged(StreamText(*file), mine), held.st_mode);
    return;
  }
}

// The lock server has no way to replace a file only if it is unchanged, so
// another user's write-back may land between the read and the write of this
// one. The file is read again afterwards: while the changes made here are
// not all in it, they are merged and written once more.
void TLocksIniFile::UpdateRemoteFile(const TMemIniFile& mine) {
  if (server_ == nullptr) throw Exception("Нет связи с сервером блокировок для файла " + fileName_);
  std::string current = ReadRemoteText();
  for (int attempt = 1;; ++attempt) {
    const std::string text = Merged(current, mine);
    TMemoryStream out;
    out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    out.SetPosition(0);
    if (!server_->PutStream(out, fileName_))
      throw Exception("Сервер не принимает команды: файл " + fileName_ + " не записан");
    current = ReadRemoteText();
    if (HoldsChanges(current, mine)) return;
    if (attempt == kOverwrittenTries)
      throw Exception("Файл " + fileName_ + " всё время переписывается другими пользователями");
  }
}

std::string TLocksIniFile::ReadRemoteText() {
  TMemoryStream contents;
  if (!server_->GetStream(contents, fileName_))
    throw Exception("Сервер не принимает команды: файл " + fileName_ + " не прочитан");
  return StreamText(contents);
}

}  // namespace tarq
