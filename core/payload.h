// Extraction of the payload that the program file carries after its own image:
// at start-up the files are unpacked into a private per-user folder named by
// the payload's folder id, and later parts read them from PayloadFolder().
//
// A folder is built beside its final place and renamed into it once complete,
// with a stamp of the payload's checksum and of every file it wrote; a folder
// whose stamp or files do not match is extracted again. Two lock files beside
// the folder make starts take turns at checking and extracting, and keep a
// process from removing the folder while another one still uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarq {

// The offset just past the first marker in the file, or -1. The file is read
// in chunks of 1 MiB that overlap by the marker's length less one byte, so a
// marker across two chunks is found too; the search ends with the first chunk
// that holds the marker or the first short one.
int64_t FindPayloadMarker(int fd);

struct TPayloadOptions {
  // Empty: the running program (ProgramFileName()).
  std::string ProgramFile;
  // Where the folder goes; empty: GetLocalAppDataFolder("Morvanel").
  std::string BaseFolder;
  // Milliseconds of a steady clock; empty: the system's.
  std::function<uint64_t()> TickMs;
};

// One extraction and the folder it left. Not copyable: it holds the lock.
class TPayloadExtraction {
 public:
  static constexpr uint64_t kReusedMs = 10000;
  static constexpr uint64_t kKeepFromMs = 2000;

  TPayloadExtraction() = default;
  ~TPayloadExtraction();
  TPayloadExtraction(const TPayloadExtraction&) = delete;
  TPayloadExtraction& operator=(const TPayloadExtraction&) = delete;

  // Returns the folder, or "" when the program file holds no marker. Raises
  // EFormatError for a bad folder id, a damaged block stream or a record name
  // that would leave the folder (nothing of it is left behind then), and
  // EInOutError when the folder cannot be made.
  std::string Unpack(const TPayloadOptions& options = {});

  const std::string& Folder() const { return folder_; }
  // kReusedMs for a folder that was already in place.
  uint64_t ExtractionMs() const { return extractionMs_; }
  bool Reused() const { return reused_; }

  // Removes a folder that took less than kKeepFromMs to extract, unless
  // another process is using it; then lets go of the lock.
  void Finish();

 private:
  std::string folder_;
  uint64_t extractionMs_ = 0;
  bool reused_ = false;
  int lockFd_ = -1;
};

// The process's own extraction: the core's start-up calls UnpackPayload once,
// before anything else, and FinalizePayload at the end.
std::string UnpackPayload(const TPayloadOptions& options = {});
void FinalizePayload();
// The folder of the payload, "" when the program carries none.
std::string PayloadFolder();

}  // namespace tarq
