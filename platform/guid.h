// Globally unique identifiers in the braced upper-case text form that grid
// documents and report forms carry ("{6C1F0E52-3A9B-4D71-8E24-51B0A7D3C901}").
#pragma once

#include <string>

namespace tarq {

// A new random (version 4) identifier from the system's random source.
std::string NewGuidText();

}  // namespace tarq
