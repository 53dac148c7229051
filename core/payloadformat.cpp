/*
 * Builds the payload marker at run time, checks folder ids and record names, and converts names
 * between the UTF-8 form with "/" and the windows-1251 record form with "\". The two conversions
 * undo each other only for names that survive the round trip, and the packer checks that before it
 * writes a name.
 */
#include "core/payloadformat.h"

#include <algorithm>

#include "platform/codepage.h"

namespace tarq {

std::string PayloadMarker() {
  // Assembled from pieces, so that the program's own data never holds the
  // marker and the search finds it first where the payload starts.
  std::string tail = "OMPRESSED";
  // Lowers each letter of the tail; the 7 + 9 + 1 characters make the 17 of kPayloadMarkerSize.
  for (char& c : tail) c = static_cast<char>(c - 'A' + 'a');
  return "!tarq$C" + tail + "!";
}

bool IsValidPayloadFolderId(const std::string& id) {
  if (id.size() != kPayloadFolderIdSize) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

bool IsValidPayloadName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name == kPayloadStampName) return false;
  for (char c : name) {
    // A backslash is refused because records put it between parts, so it would come back as "/".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') return false;
  }
  size_t start = 0;
  for (;;) {
    const size_t end = name.find('/', start);
    const std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::string PayloadNameToRecord(const std::string& name) {
  std::string record = Utf8ToCp1251(name);
  std::replace(record.begin(), record.end(), '/', '\\');
  return record;
}

std::string PayloadNameFromRecord(const std::string& record) {
  std::string name = Cp1251ToUtf8(record);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace tarq
