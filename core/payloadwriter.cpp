/*
 * Packs a folder into a payload and appends it to a program file. CollectFrom walks the folder
 * depth first in sorted name order and refuses any entry the payload cannot carry. AppendPayload
 * then builds the whole payload in a TMemoryStream through TPayloadWriter. The writer puts down
 * the marker and the 32-byte folder id unpacked, then sends each file record (name length, name,
 * data length, data, DOS time) through one UCL compression stream. Finish must come last; only
 * after it is the program opened and the payload appended.
 */
#include "core/payloadwriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/dostime.h"
#include "core/payload.h"
#include "core/payloadformat.h"
#include "core/uclstream.h"
#include "platform/endian.h"
#include "platform/exceptions.h"

namespace tarq {
namespace {

// The best NRV2E level: the payload is packed once and unpacked often.
constexpr int kPackLevel = 10;
// 1 January 1980, the earliest DOS time, for files older than that.
constexpr uint32_t kEarliestDosTime = (1 << 5 | 1) << 16;

void CollectFrom(const std::string& root, const std::string& prefix,
                 std::vector<TPayloadSourceFile>& files) {
  const std::string folder = prefix.empty() ? root : root + "/" + prefix;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) throw EInOutError("Cannot list \"" + folder + "\"", errno);
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // Closed before recursing, so only one directory is open at a time, whatever the depth.
  closedir(dir);
  // readdir gives no fixed order; sorting makes the record order, and so the payload bytes, the
  // same on every run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    const std::string path = root + "/" + relative;
    // A name with no windows-1251 form does not convert back unchanged, so the round trip catches
    // it.
    if (!IsValidPayloadName(relative) ||
        PayloadNameFromRecord(PayloadNameToRecord(relative)) != relative) {
      throw Exception("The payload cannot carry the name \"" + relative + "\"");
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is neither folder nor file here and is
    // refused below.
    if (lstat(path.c_str(), &st) != 0) throw EInOutError("Cannot read \"" + path + "\"", errno);
    if (S_ISDIR(st.st_mode)) {
      CollectFrom(root, relative, files);
    } else if (S_ISREG(st.st_mode)) {
      files.push_back({relative, path});
    } else {
      throw Exception("The payload carries only files and folders: \"" + path + "\"");
    }
  }
}

}  // namespace

TPayloadWriter::TPayloadWriter(TStream& target, const std::string& folderId) {
  const std::string marker = PayloadMarker();
  target.WriteBuffer(marker.data(), static_cast<int64_t>(marker.size()));
  std::string id = folderId.substr(0, kPayloadFolderIdSize);
  // Example: "abc" becomes "abc" followed by 29 "0", so exactly 32 bytes follow the marker.
  id.resize(kPayloadFolderIdSize, '0');
  target.WriteBuffer(id.data(), static_cast<int64_t>(id.size()));
  records_ = std::make_unique<TUclCompressionStream>(target, kPackLevel, kPayloadBlockSize,
                                                     kPayloadBlockSize);
}

TPayloadWriter::~TPayloadWriter() = default;

void TPayloadWriter::WriteName(const std::string& name) {
  const std::string record = PayloadNameToRecord(name);
  // The length counts windows-1251 bytes: a Cyrillic letter takes two bytes in UTF-8 but one here.
  WriteLE<uint32_t>(*records_, static_cast<uint32_t>(record.size()));
  records_->WriteBuffer(record.data(), static_cast<int64_t>(record.size()));
}

void TPayloadWriter::AddFile(const std::string& name, const std::string& data,
                             uint32_t dosDateTime) {
  WriteName(name);
  WriteLE<uint32_t>(*records_, static_cast<uint32_t>(data.size()));
  records_->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  WriteLE<uint32_t>(*records_, dosDateTime);
}

void TPayloadWriter::AddFile(const std::string& name, TStream& source, uint32_t size,
                             uint32_t dosDateTime) {
  WriteName(name);
  WriteLE<uint32_t>(*records_, size);
  // A size of 0 skips the copy; a copy that returns fewer bytes than size means the source ended
  // early.
  if (size > 0 && records_->CopyFrom(source, size) != size) {
    throw EStreamError("The payload source ended early");
  }
  WriteLE<uint32_t>(*records_, dosDateTime);
}

void TPayloadWriter::Finish() {
  // A name length of 0 ends the records; the packer never writes an empty name, since
  // IsValidPayloadName rejects it.
  WriteLE<uint32_t>(*records_, 0);
  records_->Flush();
}

std::vector<TPayloadSourceFile> CollectPayloadFiles(const std::string& folder) {
  std::vector<TPayloadSourceFile> files;
  CollectFrom(folder, "", files);
  return files;
}

void AppendPayload(const std::string& programFile, const std::string& folderId,
                   const std::string& sourceFolder) {
  if (!IsValidPayloadFolderId(folderId)) {
    throw Exception("The folder id \"" + folderId + "\" is not 32 letters and digits");
  }
  const std::vector<TPayloadSourceFile> files = CollectPayloadFiles(sourceFolder);

  // The whole payload is made before the program is touched, so a failure
  // leaves the program as it was.
  TMemoryStream payload;
  TPayloadWriter writer(payload, folderId);
  for (const TPayloadSourceFile& file : files) {
    TFileStream source(file.Path, fmOpenRead | fmShareDenyWrite);
    const int64_t size = source.Size();
    // Record sizes are 32-bit, so a file of 4 GiB or more cannot be carried.
    if (size > UINT32_MAX) throw Exception("\"" + file.Path + "\" is too large for the payload");
    struct stat st {};
    fstat(source.Handle(), &st);
    const auto time = UnixTimeToDosDateTime(st.st_mtim.tv_sec);
    // A modification time with no DOS form is recorded as kEarliestDosTime.
    writer.AddFile(file.Name, source, static_cast<uint32_t>(size), time.value_or(kEarliestDosTime));
  }
  writer.Finish();

  TFileStream program(programFile, fmOpenReadWrite | fmShareExclusive);
  // The check runs on the opened program just before the append, so a program that already carries
  // a marker is refused untouched.
  if (FindPayloadMarker(program.Handle()) >= 0) {
    throw Exception("\"" + programFile + "\" already carries a payload");
  }
  program.Seek(0, soEnd);
  payload.SaveToStream(program);
}

}  // namespace tarq
