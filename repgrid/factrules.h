// Rules the facts of a page share wherever they come from: which facts of
// an open axis belong to a cell, and how a unit is declared in an instance.
#pragma once

#include <string>

namespace tarq {

class TContext;
class TInstance;
class TXBRLRepGrid;
class TXBRLRepRange;

// For every dimension the cell leaves open ("*"), the context's member is
// empty, not stated ("НП"), or (for an axis whose key cells use a list) one
// of the list's keys.
bool PassesMemberFilter(TXBRLRepGrid& grid, TXBRLRepRange& cell, const TContext& context);
// "pure" and "shares" as XBRL measures, any other id as an ISO 4217
// currency; nothing for an empty id.
void DeclareFactUnit(TInstance& instance, const std::string& unit);

}  // namespace tarq
