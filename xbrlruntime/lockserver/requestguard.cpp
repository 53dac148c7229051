#include "xbrlruntime/lockserver/requestguard.h"

#include "core/tarqrecords.h"
#include "core/uclstream.h"
#include "platform/streams.h"

namespace tarq {

namespace {

// The place item is the first of the body; for "^" names it lies in the
// first packed block, which unpacks into at most 32 KiB. Only so much is
// unpacked here: a place said to be longer is left for the core, which
// unpacks within the request memory.
bool ReadPlace(std::string_view command, TStream& body, std::string& place) {
  constexpr int64_t kFirstBlock = 0x8000;
  try {
    body.SetPosition(0);
    if (command.starts_with('^')) {
      TUclDecompressionStream unpacked(body, 2 * kFirstBlock);
      TMemoryStream first;
      first.SetSize(kFirstBlock);
      first.SetSize(unpacked.Read(first.Memory(), kFirstBlock));
      TtarqReader reader(first);
      place = reader.ReadString();
    } else {
      TtarqReader reader(body);
      place = reader.ReadString();
    }
  } catch (const std::exception&) {
    body.SetPosition(0);
    return false;
  }
  body.SetPosition(0);
  return true;
}

}  // namespace

std::string RefusedRequest(std::string_view command, TStream& body) {
  if (command == "SET_BACKUP_PATH" || command == "SET_BACKUP_INTERVAL")
    return "Резервное копирование настраивается на сервере блокировок";
  std::string place;
  if (ReadPlace(command, body, place) && !place.empty() && (place[0] == '/' || place[0] == '\\'))
    return "Недопустимый путь \"" + place + "\": на сервере блокировок путь указывается от его корневой папки";
  return {};
}

}  // namespace tarq
