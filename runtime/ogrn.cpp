/*
 * Accepts a registration number only when it is exactly 13 or 15 characters, each of them a digit.
 */
#include "runtime/ogrn.h"

#include "platform/exceptions.h"

namespace tarq {

const char* const kOgrnFormatError =
    "Поле ОГРН/ОГРНИП должно быть числовым и иметь длину 13 или 15 знаков.";

bool IsValidOgrn(std::string_view ogrn) {
  if (ogrn.size() != 13 && ogrn.size() != 15) return false;
  for (char c : ogrn) {
    // Only ASCII '0' to '9' count, so spaces, signs and non-ASCII digits fail.
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void CheckOgrn(std::string_view ogrn) {
  if (!IsValidOgrn(ogrn)) throw Exception(kOgrnFormatError);
}

}  // namespace tarq
