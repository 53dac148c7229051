// The structure check of a place's facts that comes before any assertion
// (and is all of VALIDATE): numbers that read as numbers, values of the
// library's typed concepts in their form, contexts with an entity and a
// period, one entity for the whole place, units with a measure.
#pragma once

#include <string>
#include <vector>

#include "xbrlruntime/core/factset.h"

namespace tarq {

class TLibrary;

// One text per problem, in a stable order; empty when the facts are sound.
// library may be null.
std::vector<std::string> CheckStructure(const TFactSet& set, const TLibrary* library);

}  // namespace tarq
