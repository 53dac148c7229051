// Instance documents in and out of the runtime: the blocks and instances the
// client sends (and outside XBRL files), read into fact sets with the data
// place's own prefixes, and fact sets written as instances in the extended
// form the client reads back.
#pragma once

#include "xbrlruntime/core/factset.h"

namespace tarq {

class TSqlDatabase;
class TStream;

// Reads the whole document; raises EXmlError for one that does not parse to
// its end (a partial instance must never pass for a whole one).
TFactSet ReadInstanceDocument(TStream& xml);

// Writes the set with the maker's extensions: model indexes, model keys.
void WriteInstanceDocument(const TFactSet& set, TStream& xml);

// The set with the place's prefix for every namespace the place knows; the
// others keep theirs when free there (else get a fresh one) and become the
// place's. QNames of concepts, dimensions, explicit members, typed elements
// and measures follow.
TFactSet WithPlacePrefixes(TSqlDatabase& db, TFactSet set);

}  // namespace tarq
