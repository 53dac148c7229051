// Fact sets to and from the system's in-memory XBRL instance, the form in
// which instance documents are read and written and contexts are searched.
#pragma once

#include <string>
#include <vector>

#include "xbrlruntime/core/factset.h"

namespace tarq {

class TInstance;

// Fills a cleared instance with the set as base facts. Stored contexts get
// their stored ids ("C" + row), new ones the instance's own.
void FillInstance(const TFactSet& set, TInstance& instance);

// The facts the instance holds (as a new read version sees them) with their
// contexts, units and namespaces. contextIds, when given, receives the
// instance's id of each context of the set.
TFactSet FactSetOfInstance(TInstance& instance, std::vector<std::string>* contextIds = nullptr);

}  // namespace tarq
