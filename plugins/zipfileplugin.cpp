// The "zipfile" plug-in library: packs the files of a package on libzip.
#include "plugins/packageabi.h"
#include "plugins/pluginbase.h"
#include "plugins/zipfiles.h"

namespace tarq {
namespace {

struct TZipFileState;
tarq_result ZipFilesEntry(tarq_object*, const char*, const char*, const char*, const char**);

// The state of the one zipfile class; output holds the text last returned through *output.
struct TZipFileState {
  // {16916EC4-A079-4447-9BD9-3FEB97C48633}
  static constexpr tarq_guid kClassId = {
      0x16916EC4, 0xA079, 0x4447, {0x9B, 0xD9, 0x3F, 0xEB, 0x97, 0xC4, 0x86, 0x33}};
  static constexpr tarq_guid kInterface = TARQ_IID_ZIPFILEOBJECT;
  static const IZipFileObjectVtbl kVtbl;
  std::string output;
};

// Place 7 is unused and place 8 is ZipFiles.
const IZipFileObjectVtbl TZipFileState::kVtbl = {plugin::BaseVtbl<TZipFileState>(),
                                                 plugin::Unused, ZipFilesEntry};

// Unlike the cryptor and signer entries, this one answers TARQ_E_FAIL on failure, with the reason
// in *output; on success *output is empty.
tarq_result ZipFilesEntry(tarq_object* self, const char* baseFolder, const char* files,
                          const char* archive, const char** output) {
  std::string& answer = plugin::StateOf<TZipFileState>(self).output;
  try {
    // A null argument becomes an empty string. An empty file list then raises inside ZipFiles,
    // because the archive would have no members.
    ZipFiles(baseFolder != nullptr ? baseFolder : "", files != nullptr ? files : "",
             archive != nullptr ? archive : "");
  } catch (const std::exception& error) {
    *output = plugin::Answer(answer, error.what());
    return TARQ_E_FAIL;
  }
  *output = plugin::Answer(answer, {});
  return TARQ_S_OK;
}

}  // namespace
}  // namespace tarq

TARQ_PLUGIN_ENTRIES(tarq::TZipFileState, "zipfile={16916EC4-A079-4447-9BD9-3FEB97C48633}\r\n")
