#include "xbrlruntime/frontend/errorbody.h"

#include "core/tarqrecords.h"
#include "core/uclstream.h"
#include "platform/streams.h"

namespace tarq {

namespace {

// As the runtime core packs its answers: level 5, blocks of 32 KiB that a
// reader with a 32 KiB buffer takes whole.
constexpr size_t kUclBlock = 0x8000;
constexpr int kUclLevel = 5;

}  // namespace

void WriteErrorRecord(TStream& stream, const std::string& text) {
  stream.WriteBuffer(&tagError, 1);
  WriteUtf8Text(text, stream);
}

void WriteErrorAnswer(std::string_view command, const std::string& text, TStream& answer) {
  if (!command.starts_with('^')) {
    WriteErrorRecord(answer, text);
    return;
  }
  TMemoryStream body;
  WriteErrorRecord(body, text);
  TUclCompressionStream packer(answer, kUclLevel, kUclBlock, kUclBlock);
  packer.WriteBuffer(body.Memory(), body.Size());
  packer.Flush();
}

}  // namespace tarq
