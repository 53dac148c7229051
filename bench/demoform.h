// The form the runtime benchmarks save and load: one template row of five
// amounts on two open axes, filled with 20,000 rows sent in blocks of 100.
#pragma once

#include <string>

namespace tarq::bench {

constexpr int kRows = 20000;
constexpr int kColumns = 5;
constexpr int kRowsPerBlock = 100;
inline const char* const kConcepts[kColumns] = {"dem:Revenue", "dem:Costs", "dem:Profit",
                                                "dem:Tax", "dem:Net"};

// The form's grid XML, as the model upload carries it.
inline std::string FormXml() {
  std::string xml =
      R"(<fastgrid xmlns:dem="http://www.tarq.example/xbrl/demo"><styles>)"
      R"(<style id="1" itype="2" unit="RUB" decimals="2"/></styles><cells>)";
  for (int c = 0; c < kColumns; ++c)
    xml += R"(<cell row="5" col=")" + std::to_string(c + 2) + R"(" style="1" concept=")" +
           kConcepts[c] +
           R"(" period="@yb-@date" pt="duration" scenario_1="dem:CounterpartyAxis=*" )"
           R"(scenario_2="dem:KindAxis=*"/>)";
  return xml + "</cells></fastgrid>";
}

}  // namespace tarq::bench
