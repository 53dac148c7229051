/*
 * Wraps libzip to write an archive from files and to read one whose members are checked up front.
 * TZipWriter truncates or creates the file, and on Close writes it and narrows its mode;
 * destroying it without a successful Close discards the archive. TZipReader refuses a bad archive
 * in its constructor and keeps each member's name and size in archive order, so an index into
 * members_ is also the libzip index that Extract uses.
 */
#include "xbrlruntime/core/ziparchive.h"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <set>

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "xbrlruntime/core/placepath.h"
#include "xbrlruntime/core/scratchfiles.h"

namespace tarq {

namespace {

// Other codes go through a zip_error_t, and the text is copied before zip_error_fini releases it.
std::string ZipErrorText(int code) {
  // The reasons a user meets, in the user's words; the rest as libzip says.
  switch (code) {
    case ZIP_ER_NOZIP: return "файл не является ZIP-архивом";
    case ZIP_ER_INCONS: return "архив поврежден";
    case ZIP_ER_NOENT: return "файл не найден";
    case ZIP_ER_OPEN: return "не удается открыть файл";
    case ZIP_ER_READ: return "ошибка чтения файла";
    case ZIP_ER_CRC: return "архив поврежден: контрольная сумма не совпадает";
    case ZIP_ER_MEMORY: return "недостаточно памяти";
    default: break;
  }
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Every refusal reads the same way: a format error that names the archive.
[[noreturn]] void Refuse(const std::string& title, const std::string& why) {
  throw EFormatError(title + " не принят: " + why);
}

}  // namespace

std::string ArchiveTitle(const std::string& zipFile) { return "Архив \"" + zipFile + "\""; }

// ---------------------------------------------------------------------------
// TZipWriter

TZipWriter::TZipWriter(const std::string& zipFile) : fileName_(zipFile) {
  int code = 0;
  // An existing file is truncated, and nothing reaches the disk until Close.
  archive_ = zip_open(zipFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive_ == nullptr)
    throw Exception("Не удается создать архив \"" + zipFile + "\": " + ZipErrorText(code));
}

TZipWriter::~TZipWriter() {
  if (archive_ != nullptr) zip_discard(archive_);
}

void TZipWriter::AddFile(const std::string& memberName, const std::string& sourceFile) {
  // Start 0 and length -1 take the whole source file, which libzip reads when Close writes the
  // archive.
  zip_source_t* source = zip_source_file(archive_, sourceFile.c_str(), 0, -1);
  if (source == nullptr ||
      zip_file_add(archive_, memberName.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) <
          0) {
    // After a failed add the source still belongs to the caller and is freed here. After a
    // successful add the archive owns it.
    if (source != nullptr) zip_source_free(source);
    throw Exception("Не удается добавить \"" + sourceFile + "\" в архив: " +
                    zip_strerror(archive_));
  }
}

void TZipWriter::Close() {
  if (zip_close(archive_) != 0) {
    // The error text is taken before discard releases the archive.
    const std::string text = zip_strerror(archive_);
    zip_discard(archive_);
    archive_ = nullptr;
    throw Exception("Не удается записать архив \"" + fileName_ + "\": " + text);
  }
  // Cleared before chmod, so a chmod failure does not make the destructor discard an archive that
  // is already closed.
  archive_ = nullptr;
  // A new archive gets the mode the umask leaves; it holds a place's data.
  if (::chmod(fileName_.c_str(), 0600) != 0)
    throw EInOutError("Не удается записать архив \"" + fileName_ + "\"", errno);
}

// ---------------------------------------------------------------------------
// TZipReader

TZipReader::TZipReader(const std::string& zipFile, std::string title)
    : title_(title.empty() ? ArchiveTitle(zipFile) : std::move(title)) {
  int code = 0;
  archive_ = zip_open(zipFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (archive_ == nullptr) Refuse(title_, ZipErrorText(code));
  try {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    // A negative count gets the same refusal as too many members.
    if (count < 0 || static_cast<uint64_t>(count) > kMaxMembers) Refuse(title_, "слишком много файлов");
    std::set<std::string> names;
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t stat;
      zip_stat_init(&stat);
      // Without a valid name and size the checks below cannot run, so the archive is refused.
      if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
          (stat.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE)) != (ZIP_STAT_NAME | ZIP_STAT_SIZE))
        Refuse(title_, zip_strerror(archive_));
      const std::string name = stat.name;
      if (!IsPlainFileName(name)) Refuse(title_, "недопустимое имя файла \"" + name + "\"");
      if (!names.insert(name).second) Refuse(title_, "файл \"" + name + "\" повторяется");
      if (stat.size > kMaxMemberSize) Refuse(title_, "файл \"" + name + "\" слишком велик");
      total += stat.size;
      // Example: members each under kMaxMemberSize can still exceed kMaxTotalSize together. The
      // archive is refused at the member whose size crosses the limit.
      if (total > kMaxTotalSize) Refuse(title_, "слишком большой объем данных");
      members_.push_back({name, stat.size});
    }
  } catch (...) {
    // A constructor that throws runs no destructor, so the archive is discarded here before
    // rethrowing.
    zip_discard(archive_);
    throw;
  }
}

TZipReader::~TZipReader() { zip_discard(archive_); }

// Linear search by exact name. Returns -1 when the name is absent.
int TZipReader::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < members_.size(); ++i)
    if (members_[i].Name == name) return static_cast<int>(i);
  return -1;
}

void TZipReader::Extract(int index, const std::string& targetFile) {
  // at throws for an index outside members_, which also keeps the libzip index below in range.
  const TZipMember& member = members_.at(static_cast<size_t>(index));
  zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) Refuse(title_, member.Name + ": " + zip_strerror(archive_));
  try {
    const std::unique_ptr<TStream> target = CreatePrivateFile(targetFile);
    char buffer[65536];
    uint64_t done = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
      if (n < 0) Refuse(title_, member.Name + ": " + zip_file_strerror(file));
      if (n == 0) break;
      done += static_cast<uint64_t>(n);
      // The declared size is what the checks passed; data beyond it is refused
      // rather than written.
      if (done > member.Size) Refuse(title_, member.Name + ": данные длиннее заявленных");
      target->WriteBuffer(buffer, n);
    }
    // Example: a member declared as 100 bytes that yields 90 is refused here. One that yields 101
    // is refused at the read that crosses 100.
    if (done != member.Size) Refuse(title_, member.Name + ": данные короче заявленных");
  } catch (...) {
    // The member is closed before rethrowing, and the target closes with its unique_ptr.
    zip_fclose(file);
    throw;
  }
  zip_fclose(file);
}

}  // namespace tarq
