// The taxis parsers behind the runtime's parser entries: a formula of the
// runtime's language over the texts of an open-axis item's source cells,
// which the grid binds by concept ([concept] in the formula) and evaluates
// into the item's key value. One parser per item and evaluation, made and
// freed by handle; thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "xbrlruntime/core/expression.h"

namespace tarq {

class TTaxisParsers {
 public:
  // Parsers alive at once at most; a caller that never frees them gets
  // refusals instead of exhausting the process.
  static constexpr size_t kMaxParsers = 65536;

  TTaxisParsers() = default;
  TTaxisParsers(const TTaxisParsers&) = delete;
  TTaxisParsers& operator=(const TTaxisParsers&) = delete;

  // A positive handle, or 0 with the reason in error (a formula that does
  // not parse, or that uses variables, which nothing binds here).
  int32_t Create(std::string_view formula, std::string& error);
  // Unknown handles are ignored by all of these.
  void Free(int32_t handle);
  void Clear(int32_t handle);
  // A concept bound twice binds the sequence of its values.
  void AddConcept(int32_t handle, const std::string& conceptName, const std::string& value);
  // Numbers without trailing zeros, texts as they are, truth values as
  // "true"/"false"; empty for an unknown handle or a formula that fails on
  // the values bound.
  std::string Run(int32_t handle);
  void FreeAll();

 private:
  struct TParser {
    std::shared_ptr<const TExpression> Formula;
    std::map<std::string, std::vector<std::string>> Values;
  };

  std::mutex mutex_;
  std::map<int32_t, TParser> parsers_;
  int32_t last_ = 0;
};

}  // namespace tarq
