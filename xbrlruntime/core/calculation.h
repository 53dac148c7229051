// Recalculation of a page: the calculation items' formulas evaluated over the
// page's own facts, a number of times over so that chained formulas settle,
// and the results written back into the page's instance (its contexts,
// model indexes, units and model keys stay as they came).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xbrlruntime/core/factspace.h"
#include "xbrlruntime/core/library.h"

namespace tarq {

class TCalculateItems;
class TInstance;

struct TCalculationSetup {
  // Its assertions serve as formulas: an item whose active formula names one
  // computes the side of its test opposite its concept's variable. Null
  // when the place holds no library.
  std::shared_ptr<const TLibrary> Library;
  // Given with CALCULATE3: concepts without a fact try their synonyms.
  const TSynonyms* Synonyms = nullptr;
  int Iterations = 2;
  // Concept -> unit id and decimals of the model's cell, for a fact that an
  // item names exactly but the page lacks.
  std::map<std::string, std::pair<std::string, std::string>> CellFormats;
  // Unit id -> measure, as the place knows them.
  std::map<std::string, std::string> Units;
};

class TCalculationObserver {
 public:
  virtual ~TCalculationObserver() = default;
  virtual void Started(int64_t total) = 0;
  // One evaluation done, of that concept.
  virtual void Step(const std::string& conceptName) = 0;
  virtual bool Stopped() const = 0;
};

// The figure of passes used when the client's option is none of 1 to 20.
inline constexpr int kDefaultIterations = 2;
int IterationsOf(int32_t option);

// Returns the warnings: items skipped (a formula that is neither an
// assertion of the right form nor a formula that parses) and evaluations
// that failed. Raises EAbort when stopped.
std::vector<std::string> Calculate(TInstance& page, const TCalculateItems& items,
                                   const TCalculationSetup& setup, TCalculationObserver& observer);

}  // namespace tarq
