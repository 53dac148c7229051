/*
 * Packs files into a new zip archive. Every input is checked before libzip is touched: each path
 * must be a regular file, MemberName gives each one its name in the archive, names must not
 * repeat, and the list must not be empty. Only then is the archive created, and every file added
 * as a source. Any failure after the archive is opened discards it and raises.
 */
#include "plugins/zipfiles.h"

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <set>
#include <vector>

#include "platform/exceptions.h"
#include "plugins/pluginbase.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

// Examples: with base "/a/b", "/a/b/c/d.txt" becomes "c/d.txt" and "/x/y.txt" becomes "y.txt".
// With an empty base, only the file name is kept.
std::string MemberName(const fs::path& base, const fs::path& file) {
  if (!base.empty()) {
    const fs::path relative = file.lexically_normal().lexically_relative(base.lexically_normal());
    // A relative path starting with ".." lies outside base, and "." is base itself; both fall back
    // to the file name.
    if (!relative.empty() && *relative.begin() != ".." && *relative.begin() != ".")
      return relative.generic_string();
  }
  return file.filename().string();
}

}  // namespace

void ZipFiles(const std::string& baseFolder, const std::string& files, const std::string& archive) {
  std::vector<std::pair<std::string, std::string>> members;  // file, name
  std::set<std::string> names;
  for (const std::string& file : plugin::SplitList(files)) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      throw Exception("Файл для архива не найден: " + file);
    const std::string name = MemberName(baseFolder, file);
    // Two files from different folders outside base, such as "/p/a.txt" and "/q/a.txt", would both
    // be named "a.txt", so this raises.
    if (!names.insert(name).second)
      throw Exception("В архив дважды включается файл с именем " + name);
    members.emplace_back(file, name);
  }
  // libzip writes no file for an archive without members.
  if (members.empty()) throw Exception("Не указаны файлы для архива " + archive);

  int error = 0;
  // ZIP_TRUNCATE makes the result replace any archive already at the path instead of adding to it.
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, error);
    const std::string text = zip_error_strerror(&reason);
    zip_error_fini(&reason);
    throw Exception("Не удалось создать архив " + archive + ": " + text);
  }
  // libzip writes the archive to a temporary file and renames it only in
  // zip_close, so a failure before that leaves nothing at archive.
  auto fail = [&](const std::string& what) {
    // The message is read before zip_discard, because discarding frees the handle that holds the
    // error.
    const std::string text = zip_strerror(zip);
    zip_discard(zip);
    throw Exception(what + ": " + text);
  };
  for (const auto& [file, name] : members) {
    zip_source_t* source = zip_source_file(zip, file.c_str(), 0, -1);
    if (source == nullptr) fail("Не удалось прочитать файл " + file);
    if (zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // When zip_file_add fails the source is still the caller's, so it is freed here before the
      // archive is discarded.
      zip_source_free(source);
      fail("Не удалось добавить в архив файл " + file);
    }
  }
  // A failed zip_close leaves the handle open, so fail can still read its error and discard it.
  if (zip_close(zip) != 0) fail("Не удалось записать архив " + archive);
}

}  // namespace tarq
