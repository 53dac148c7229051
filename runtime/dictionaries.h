// The value dictionaries of the configuration, process-wide: Dictionaries
// holds section -> key -> text and DictionaryKeys section -> text -> key.
// The façade's start-up fills both (TStructure::LoadDictionaryFiles) while
// the user interface may read them, so both are locked trees.
#pragma once

#include "core/hashtree.h"

namespace tarq {

// Made by the runtime layer's start-up and freed at its end; null before
// and after.
void CreateDictionaries();
void FreeDictionaries();
TMHashTree* Dictionaries();
TMHashTree* DictionaryKeys();

}  // namespace tarq
