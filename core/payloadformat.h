// The layout shared by the payload's reader and its packer: the marker (never
// stored whole in the program, only assembled at run time), the folder id,
// and the rules every record name must pass before it becomes a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarq {

constexpr size_t kPayloadMarkerSize = 17;
constexpr size_t kPayloadFolderIdSize = 32;
// Both the packed and the unpacked size of one block.
constexpr size_t kPayloadBlockSize = 131072;
// A name longer than this is taken for damage, not for a file.
constexpr uint32_t kPayloadMaxNameSize = 4096;
// Kept inside the extraction folder; no record may take its name.
constexpr const char* kPayloadStampName = ".tarq-payload-stamp";

std::string PayloadMarker();

// 32 ASCII letters and digits.
bool IsValidPayloadFolderId(const std::string& id);

// A relative UTF-8 path with "/" between its parts: not empty, not absolute,
// no empty, "." or ".." part, no control character, and not the stamp.
bool IsValidPayloadName(const std::string& name);

// The record form of a name: windows-1251 with "\" between the parts, and back.
std::string PayloadNameToRecord(const std::string& name);
std::string PayloadNameFromRecord(const std::string& record);

}  // namespace tarq
