// Files kept inside compiled-help (.chm) storage files, read through chmlib,
// and the lookup that finds a named file in a compiled-help file, a folder or
// on its own. Only reading: nothing here writes a storage file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/streams.h"

struct chmFile;
struct chmUnitInfo;

namespace tarq {

// "%" and two hex digits become that byte; "%" before a line break joins the
// lines (CR LF or LF CR counts as one break); a "%" with fewer than two
// characters after it ends the text; any other "%" stays. Bytes are not
// converted between code pages.
std::string PercentDecode(std::string_view text);

// A decoded name as UTF-8: names escaped from Windows-1251 bytes (not valid
// UTF-8) are converted; UTF-8 stays as it is.
std::string DecodedNameToUtf8(std::string_view bytes);

// One object inside a compiled-help file, read-only. It owns its own handle
// on the file. Writing and changing the size raise EStreamError.
class TChmStream : public TStream {
 public:
  ~TChmStream() override;

  // Nullptr when the file is not a compiled-help file or holds no object of
  // that path. path is the inner path with or without its leading "/";
  // letters compare without case, "\" separates like "/".
  static std::unique_ptr<TChmStream> Open(const std::string& storageFile, std::string path);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }

 private:
  TChmStream(chmFile* file, std::unique_ptr<chmUnitInfo> unit);

  chmFile* file_;
  std::unique_ptr<chmUnitInfo> unit_;
  int64_t size_;
  int64_t position_ = 0;
};

// Opens the object path inside the compiled-help file storageFile. False on
// any failure; never raises.
bool OpenStorageStream(const std::string& storageFile, const std::string& path,
                       std::unique_ptr<TStream>& stream);

// The file path found through storage (both percent-decoded): with an empty
// storage, path itself when it is a file; when storage is a file, the object
// path inside it as compiled help; otherwise path inside the folder storage
// (a relative storage is taken from the root folder). Nullptr when not found;
// never raises. A path that would leave its folder ("..", absolute) is not
// looked up in it.
std::unique_ptr<TStream> GetStorageStream(const std::string& storage, const std::string& path);
// The same, in the form that reports success separately.
bool GetStorageIStream(const std::string& storage, const std::string& path,
                       std::unique_ptr<TStream>& stream);

}  // namespace tarq
