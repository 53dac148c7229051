// Flat zip archives of a data place's files (backups) on libzip. Archives
// that come from outside are checked before anything is taken out of them:
// plain member names only, no folders, no duplicates, bounded sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct zip;

namespace tarq {

// Writes a new archive (replacing the file) of whole files.
class TZipWriter {
 public:
  explicit TZipWriter(const std::string& zipFile);
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // The file is read when the archive is closed, so it must stay until then.
  void AddFile(const std::string& memberName, const std::string& sourceFile);
  // Writes the archive; raises Exception on failure.
  void Close();

 private:
  std::string fileName_;
  zip* archive_ = nullptr;
};

struct TZipMember {
  std::string Name;
  uint64_t Size = 0;
};

// Opens an archive and checks its directory; raises EFormatError for
// anything the checks refuse or a file that is no zip. Errors name the
// archive by title ("Архив \"file\"" when none is given): a copy in a
// scratch folder is named as the user knows it.
class TZipReader {
 public:
  static constexpr size_t kMaxMembers = 10000;
  static constexpr uint64_t kMaxMemberSize = uint64_t(4) << 30;
  static constexpr uint64_t kMaxTotalSize = uint64_t(16) << 30;

  explicit TZipReader(const std::string& zipFile, std::string title = "");
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  const std::vector<TZipMember>& Members() const { return members_; }
  // -1 when absent.
  int IndexOf(const std::string& name) const;
  // Writes the member to a new file; raises when the data does not unpack
  // to exactly its declared size.
  void Extract(int index, const std::string& targetFile);

 private:
  std::string title_;
  zip* archive_ = nullptr;
  std::vector<TZipMember> members_;
};

// How errors name an archive file: "Архив \"file\"".
std::string ArchiveTitle(const std::string& zipFile);

}  // namespace tarq
