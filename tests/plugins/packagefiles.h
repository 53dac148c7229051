// Reading back what the submission package's plug-ins write: files,
// folder listings, zip members by libzip's reader, and the openssl command.
#pragma once

#include <fcntl.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/childprocess.h"

namespace tarq::test {

// Opens the file in binary mode, so bytes come back as they are on disk, CR, LF and NUL included.
// A file that cannot be opened reads as an empty string rather than throwing.
inline std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteAll(const std::string& file, const std::string& text) {
  // Makes the missing parent folders first, so a test can write "w/sub/…" straight into an empty
  // work folder.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  // Keeps only the last component of each entry and sorts the names, so tests can compare against
  // a fixed vector whatever order the folder lists in.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<std::pair<std::string, std::string>> ZipMembers(const std::string& archive) {
  std::vector<std::pair<std::string, std::string>> members;
  int error = 0;
  // ZIP_CHECKCONS makes libzip check the archive's consistency on opening. An archive that fails
  // to open, or a file that is no archive, yields an empty list, so it compares unequal to any
  // expected members.
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (zip == nullptr) return members;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(zip, i, 0, &stat);
    // The buffer is sized from the member's uncompressed size and filled by one zip_fread, so the
    // pair holds the member's whole data in index order.
    std::string data(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(zip, i, 0);
    zip_fread(file, data.data(), data.size());
    zip_fclose(file);
    members.emplace_back(stat.name, data);
  }
  zip_close(zip);
  return members;
}

inline std::vector<std::string> MemberNames(const std::string& archive) {
  std::vector<std::string> names;
  for (const auto& member : ZipMembers(archive)) names.push_back(member.first);
  return names;
}

inline std::string Member(const std::string& archive, const std::string& name) {
  for (const auto& member : ZipMembers(archive))
    if (member.first == name) return member.second;
  // A member that is absent returns a marker carrying its name. A failed comparison then shows
  // which member was missing, where an empty string would look like an empty member.
  return "<missing " + name + ">";
}

// Runs openssl with the arguments (no shell); its exit code, both outputs in
// output.
inline int RunOpenSsl(const std::vector<std::string>& args, const std::string& outputFile,
               std::string* output = nullptr) {
  std::vector<std::string> argv = {"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  // One descriptor, truncated and private to the user, takes both standard output and standard
  // error, so the file holds them in the order they were written.
  TFd out(::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  pid_t pid = 0;
  // A child that cannot be started answers -1 and leaves output untouched.
  if (SpawnChild(argv, "", -1, out.Get(), out.Get(), pid) != 0) return -1;
  // The child is reaped before the file is read, so everything it wrote is in the file. ReapChild
  // gets a deadline two minutes away.
  const int code = ReapChild(pid, std::chrono::steady_clock::now() + std::chrono::minutes(2));
  if (output != nullptr) *output = ReadAll(outputFile);
  return code;
}

}  // namespace tarq::test
