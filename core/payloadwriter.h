// Writing a payload: the marker, the folder id and the UCL blocks of the file
// records. The packer appends one to the program after linking; tests build
// their own, well-formed or not.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/streams.h"

namespace tarq {

class TUclCompressionStream;

// Writes what it is given as it stands: checking names and the folder id is
// the caller's business (the packer checks them, tests may not).
class TPayloadWriter {
 public:
  // Writes the marker and the folder id (its first 32 bytes, padded with "0").
  TPayloadWriter(TStream& target, const std::string& folderId);
  ~TPayloadWriter();
  TPayloadWriter(const TPayloadWriter&) = delete;
  TPayloadWriter& operator=(const TPayloadWriter&) = delete;

  // name is UTF-8 with "/" between its parts; the record holds its
  // windows-1251 form with "\".
  void AddFile(const std::string& name, const std::string& data, uint32_t dosDateTime);
  // Copies size bytes of source from its current position.
  void AddFile(const std::string& name, TStream& source, uint32_t size, uint32_t dosDateTime);
  // Writes the end record and the last block.
  void Finish();

 private:
  void WriteName(const std::string& name);

  std::unique_ptr<TUclCompressionStream> records_;
};

struct TPayloadSourceFile {
  std::string Name;  // relative, "/" between parts
  std::string Path;
};

// Every regular file below folder, in name order. Raises Exception for an
// entry the payload cannot carry: a name that fails IsValidPayloadName or has
// no windows-1251 form, a link, or anything else that is not a file or folder.
std::vector<TPayloadSourceFile> CollectPayloadFiles(const std::string& folder);

// Appends the payload of the files below sourceFolder to the program file.
// Raises Exception when the folder id is not valid, when the program already
// holds a payload, or for a file the payload cannot carry; the program file is
// left as it was then.
void AppendPayload(const std::string& programFile, const std::string& folderId,
                   const std::string& sourceFolder);

}  // namespace tarq
