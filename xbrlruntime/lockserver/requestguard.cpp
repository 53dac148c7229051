#include "xbrlruntime/lockserver/requestguard.h"

#include "core/tarqrecords.h"
#include "core/uclstream.h"
#include "platform/streams.h"

namespace tarq {

namespace {

// The place item is the first of the body; for "^" names it lies in the
// first packed block, which unpacks into at most 32 KiB.
bool ReadPlace(std::string_view command, TMemoryStream& body, std::string& place) {
  try {
    body.SetPosition(0);
    if (command.starts_with('^')) {
      TUclDecompressionStream unpacked(body, 2 * 0x8000);
      TtarqReader reader(unpacked);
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

std::string RefusedRequest(std::string_view command, TMemoryStream& body) {
  if (command == "SET_BACKUP_PATH" || command == "SET_BACKUP_INTERVAL")
    return "Резервное копирование настраивается на сервере блокировок";
  std::string place;
  if (ReadPlace(command, body, place) && !place.empty() && (place[0] == '/' || place[0] == '\\'))
    return "Недопустимый путь \"" + place + "\": на сервере блокировок путь указывается от его корневой папки";
  return {};
}

}  // namespace tarq
