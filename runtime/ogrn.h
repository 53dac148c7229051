// The organisation's registration number (ОГРН, or ОГРНИП for a sole
// trader): 13 or 15 decimal digits. It names a folder of every data place, so
// nothing else may pass for one.
#pragma once

#include <string_view>

namespace tarq {

// The system's text for a number that is not 13 or 15 digits.
extern const char* const kOgrnFormatError;

bool IsValidOgrn(std::string_view ogrn);
// Raises Exception with kOgrnFormatError unless IsValidOgrn.
void CheckOgrn(std::string_view ogrn);

}  // namespace tarq
