// Places with models and facts for the fact tests: the model is uploaded
// through the runtime, facts are written straight into the data file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/xbrlruntime/runtimefixture.h"
#include "xbrlruntime/core/factset.h"

namespace tarq {
class TSqlDatabase;
}

namespace tarq::test {

// Periods of the contexts the tests give their facts: the report year and
// its end, and those of the year before.
inline constexpr char kYear[] = "d:2024-01-01:2024-12-31";
inline constexpr char kDate[] = "i:2024-12-31";
inline constexpr char kPriorYear[] = "d:2023-01-01:2023-12-31";
inline constexpr char kPriorDate[] = "i:2023-12-31";

// A form with an open axis (with a default member) on revenue, a fixed
// member on costs and the company name without dimensions.
extern const char kFactsModel[];

class FactsTest : public RuntimeTest {
 public:
  // A context of the demo entity: "i:yyyy-mm-dd" (instant) or
  // "d:yyyy-mm-dd:yyyy-mm-dd", then scenario "dim=member" entries.
  static TStoreContext Context(const std::string& period,
                               const std::vector<std::string>& scenario = {});
  // Adds a fact (unit RUB, decimals 2 when value is a number).
  static void Add(TFactSet& set, const TStoreContext& context, const std::string& conceptName,
                  const std::string& value, const std::string& modelKey = "F1:1:1");

 protected:
  void UploadModel(const std::string& key, const std::string& xml = kFactsModel);

  std::unique_ptr<TSqlDatabase> Open();
  void Store(const TFactSet& set);
  // "concept@period[dims]=value" lines of the facts, sorted.
  static std::string Describe(const TFactSet& set);
  // The same of an instance document.
  static std::string DescribeXml(const std::string& xml);
  std::string DescribeAll();
};

}  // namespace tarq::test
