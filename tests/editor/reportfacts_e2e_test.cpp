// A model's facts between the real runtime and a report grid through the
// registry: loaded into a prepared grid, saved back in blocks of 100 grid
// rows with the last block flagged, and read back equal.
#include <string>
#include <vector>

#include "editor/reportforms.h"
#include "repgrid/reprange.h"
#include "repgrid/repgrid.h"
#include "tests/editor/registryenv.h"

namespace tarq {
namespace {

using Lines = std::vector<std::string>;

class ReportFactsEndToEnd : public test::RegistryEnvironment {
 protected:
  // The place holds count debtors of the year's end, each with a tax id and
  // an amount owed.
  void PutDebtors(int count) {
    const std::string entity = configuration_->GetEntityIdentifier();
    const size_t hash = entity.find('#');
    const std::string identifier = "<xbrli:entity><xbrli:identifier scheme=\"" + entity.substr(0, hash) + "\">" +
                                   entity.substr(hash + 1) + "</xbrli:identifier></xbrli:entity>";
    std::string xml =
        R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" xmlns:xbrldi="http://xbrl.org/2006/xbrldi" )"
        R"(xmlns:iso4217="http://www.xbrl.org/2003/iso4217" xmlns:dem="http://www.tarq.example/xbrl/demo">)"
        R"(<xbrli:unit id="RUB"><xbrli:measure>iso4217:RUB</xbrli:measure></xbrli:unit>)";
    for (int i = 1; i <= count; ++i) {
      const std::string id = "D" + std::to_string(i);
      xml += "<xbrli:context id=\"" + id + "\">" + identifier +
             "<xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period><xbrli:scenario>"
             "<xbrldi:typedMember dimension=\"dem:CounterpartyAxis\"><dem:CounterpartyName>Дебитор " +
             std::to_string(1000 + i) + "</dem:CounterpartyName></xbrldi:typedMember></xbrli:scenario></xbrli:context>";
      xml += "<dem:CounterpartyTaxId contextRef=\"" + id + "\">" + std::to_string(7700000000 + i) +
             "</dem:CounterpartyTaxId>";
      xml += "<dem:ReceivableAmount contextRef=\"" + id + "\" unitRef=\"RUB\" decimals=\"0\">" +
             std::to_string(i * 10) + "</dem:ReceivableAmount>";
    }
    xml += "</xbrli:xbrl>";
    TMemoryStream stream;
    stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
    stream.SetPosition(0);
    ASSERT_TRUE(facade_->Server().PutXbrl("", stream, nullptr, configuration_->GetDataFileName()));
  }

  // A grid of the debtors' form with the place's facts.
  std::unique_ptr<TXBRLRepGrid> LoadedGrid() {
    auto grid = std::make_unique<TXBRLRepGrid>();
    registry_->PrepareModelGrid(*grid, "RCV", false, false);
    registry_->LoadModelData(*grid);
    return grid;
  }

  // Every cell's text, row by row.
  static Lines Texts(TXBRLRepGrid& grid) {
    Lines texts;
    for (int row = 1; row <= grid.GetMaxRow(); ++row) {
      std::string line;
      for (int col = 1; col <= grid.GetMaxCol(); ++col)
        if (TXBRLRepRange* cell = grid.RangeAt(TPoint{col, row}, true)) line += cell->GetText() + "|";
      texts.push_back(line);
    }
    return texts;
  }

  // Debtors that make a grid of rows rows.
  int DebtorsForRows(int rows) {
    PutDebtors(1);
    const int oneDebtor = LoadedGrid()->GetMaxRow();
    return rows - oneDebtor + 1;
  }
};

TEST_F(ReportFactsEndToEnd, AGridIsSavedInBlocksOf100RowsAndReadBackEqual) {
  struct Case {
    int Rows;
    Lines Commands;
    std::vector<std::pair<int, int>> Progress;
  };
  const std::vector<Case> cases = {
      {250,
       {"DELETE_MODEL_FACTS RCV", "PUT_MODEL_FACTS RCV last=0", "PUT_MODEL_FACTS RCV last=0",
        "PUT_MODEL_FACTS RCV last=1"},
       {{0, 250}, {100, 250}, {200, 250}, {250, 250}, {0, 0}}},
      {200,
       {"DELETE_MODEL_FACTS RCV", "PUT_MODEL_FACTS RCV last=0", "PUT_MODEL_FACTS RCV last=1"},
       {{0, 200}, {100, 200}, {200, 200}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rows);
    const int debtors = DebtorsForRows(c.Rows);
    PutDebtors(debtors);
    auto grid = LoadedGrid();
    ASSERT_EQ(grid->GetMaxRow(), c.Rows);
    const Lines loaded = Texts(*grid);
    std::string all;
    for (const std::string& line : loaded) all += line + "\n";
    ASSERT_NE(all.find("Дебитор " + std::to_string(1000 + debtors) + "|"), std::string::npos) << all;

    // The place loses every fact: only a save of all blocks brings them back.
    PutDebtors(0);
    Commands();
    std::vector<std::pair<int, int>> progress;
    EXPECT_TRUE(registry_->SaveModelData(*grid, true, [&](int done, int total) { progress.emplace_back(done, total); }));
    EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), c.Commands);
    EXPECT_EQ(progress, c.Progress);
    EXPECT_EQ(Texts(*LoadedGrid()), loaded);
  }
}

TEST_F(ReportFactsEndToEnd, AGridWithoutRowsSendsTheDeletionAlone) {
  TXBRLRepGrid grid;
  grid.SetSize(TPoint{grid.GetMaxCol(), 0});
  ASSERT_EQ(grid.GetMaxRow(), 0);
  grid.modelId = "RCV";
  Commands();
  std::vector<std::pair<int, int>> progress;
  EXPECT_TRUE(registry_->SaveModelData(grid, false, [&](int done, int total) { progress.emplace_back(done, total); }));
  EXPECT_EQ(Commands({"DELETE_MODEL_FACTS", "PUT_MODEL_FACTS"}), Lines{"DELETE_MODEL_FACTS RCV"});
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}}));
}

}  // namespace
}  // namespace tarq
