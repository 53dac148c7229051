/*
 * Saves the in-memory members as a zip archive. The archive is written to a temporary file beside
 * the target: a bare end record when there are no members, otherwise through libzip. The temporary
 * file is then renamed over the target. On any failure the temporary file is removed and the
 * exception rethrown, so the target is only replaced by a complete archive.
 */
#include "platform/zipfile.h"

#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <ctime>

#include "platform/exceptions.h"

namespace tarq {
namespace {

// mktime reads the fields as local time: the year counts from 1900 and the month from zero.
// tm_isdst of -1 lets it decide whether daylight saving applies.
time_t LocalTimeOf(TDateTime date) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  DecodeDate(date, year, month, day);
  DecodeTime(date, hour, minute, second, millisecond);
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

// An archive with no members is 22 bytes of end record; libzip would write
// no file at all for it.
const char kEmptyArchive[22] = {'P', 'K', 5, 6};

void WriteEmpty(const std::string& fileName) {
  FILE* file = std::fopen(fileName.c_str(), "wb");
  const bool written = file != nullptr &&
                       std::fwrite(kEmptyArchive, 1, sizeof kEmptyArchive, file) == sizeof kEmptyArchive;
  // The file is closed before the write result is checked, so the handle is released on every
  // path; a failed close also counts as a failed write.
  if (file != nullptr && std::fclose(file) != 0) throw Exception("Не удалось записать архив " + fileName);
  if (!written) throw Exception("Не удалось записать архив " + fileName);
}

}  // namespace

bool IsPlainMemberName(const std::string& name) {
  // The length 3 keeps the NUL in the set; a plain literal would end before it.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

void TZipFile::AddFile(const std::string& name, std::string data, TDateTime date) {
  if (!IsPlainMemberName(name)) throw Exception("Недопустимое имя файла в архиве: " + name);
  if (HasMember(name)) throw Exception("В архив дважды включается файл с именем " + name);
  members_.push_back({name, std::move(data), date});
}

bool TZipFile::HasMember(const std::string& name) const {
  for (const TMember& member : members_) {
    if (member.Name == name) return true;
  }
  return false;
}

void TZipFile::SaveToFile(const std::string& fileName) const {
  std::string temporary = fileName + ".XXXXXX";
  // mkstemp fills in the XXXXXX and creates the file; its handle is closed because the writers
  // below reopen it by name.
  const int handle = ::mkstemp(temporary.data());
  if (handle < 0) throw Exception("Не удалось создать архив " + fileName);
  ::close(handle);
  try {
    if (members_.empty()) {
      WriteEmpty(temporary);
    } else {
      int error = 0;
      zip_t* zip = zip_open(temporary.c_str(), ZIP_TRUNCATE, &error);
      if (zip == nullptr) throw Exception("Не удалось создать архив " + fileName);
      // Discarding drops the unfinished archive before throwing; the catch below then deletes the
      // temporary file.
      auto fail = [&](const std::string& what) {
        const std::string text = zip_strerror(zip);
        zip_discard(zip);
        throw Exception(what + ": " + text);
      };
      for (const TMember& member : members_) {
        // The data stays in members_ until zip_close has read it.
        zip_source_t* source = zip_source_buffer(zip, member.Data.data(), member.Data.size(), 0);
        if (source == nullptr) fail("Не удалось добавить в архив файл " + member.Name);
        const zip_int64_t index = zip_file_add(zip, member.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
          // A source that zip_file_add refused is still the caller's to free.
          zip_source_free(source);
          fail("Не удалось добавить в архив файл " + member.Name);
        }
        // A date of 0 leaves libzip's default modification time.
        if (member.Date != 0 &&
            zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), LocalTimeOf(member.Date), 0) != 0)
          fail("Не удалось добавить в архив файл " + member.Name);
      }
      if (zip_close(zip) != 0) fail("Не удалось записать архив " + fileName);
    }
    if (std::rename(temporary.c_str(), fileName.c_str()) != 0)
      throw Exception("Не удалось записать архив " + fileName);
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
}

}  // namespace tarq
