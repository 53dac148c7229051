// Models of a data place: the id the client checks before each use, the
// upload, and the coverage (cells with resolved periods) kept with it.
#include <sqlite3.h>

#include "tests/xbrlruntime/runtimefixture.h"

namespace tarq::test {
namespace {

// Cell 1:1 is a heading with no concept, and 4:3 has a value but no concept. Cell 3:2 has a period
// that cannot resolve, while 3:3 has no period at all. The coverage test expects only 2:2, 2:3 and
// 3:3 to be kept, and 3:3 gets style 3's alt_decimals -3 as its decimals.
constexpr char kModel[] =
    R"(<fastgrid from_col="1" to_col="3" from_row="1" to_row="3" xmlns:dem="http://www.tarq.example/xbrl/demo">)"
    R"(<styles><style id="1" itype="1"/><style id="2" itype="2" unit="RUB" decimals="2"/>)"
    R"(<style id="3" itype="2" unit="RUB" decimals="2" alt_decimals="-3"/></styles>)"
    R"(<cells><cell row="1" col="1">Заголовок</cell>)"
    R"(<cell row="2" col="2" style="1" concept="dem:CompanyName" period="@date" pt="instant"/>)"
    R"(<cell row="2" col="3" style="2" concept="dem:Revenue" period="@yb-@date" pt="duration" )"
    R"(scenario_2="dem:KindAxis=dem:Sales" scenario_1="dem:CounterpartyAxis=*" formula="F1"/>)"
    R"(<cell row="3" col="2" style="3" concept="dem:Debt" period="{unknown}" pt="instant"/>)"
    R"(<cell row="3" col="3" style="3" concept="dem:Debt" pt="instant"/>)"
    R"(<cell row="4" col="3" style="2" period="@date" pt="instant">x</cell>)"
    R"(</cells><attributes><xbrlRole>Роль формы</xbrlRole></attributes>)"
    R"(<typedDomains><dem:CounterpartyAxis>dem:CounterpartyName</dem:CounterpartyAxis></typedDomains>)"
    R"(<dimensionDefaults><dem:KindAxis>dem:AllKinds</dem:KindAxis></dimensionDefaults></fastgrid>)";

class ModelsTest : public RuntimeTest {
 protected:
  // Asks the runtime for the id under this key and version. An empty string means no such model is
  // stored.
  std::string ModelId(const std::string& key, const std::string& version) {
    TCall call("GET_MODEL_ID", Place());
    call.Args().WriteString(key);
    call.Args().WriteString(version);
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    return answer->Reader().ReadString();
  }

  // Sends the key, the version and the variables that the cell periods resolve against, then the
  // XML as a stream. With @period=31.12.2024, "@date" becomes the instant 2024-12-31 and
  // "@yb-@date" becomes 2024-01-01 to 2024-12-31.
  std::unique_ptr<TAnswer> PutModel(const std::string& key, const std::string& version,
                                    const std::string& xml) {
    TCall call("PUT_MODEL_STREAM", Place());
    call.Args().WriteString(key);
    call.Args().WriteString(version);
    TStringList variables;
    variables.Add("refPeriodEnd=2024-12-31");
    variables.Add("sPeriod=20241231");
    variables.Add("@period=31.12.2024");
    call.Args().WriteStrings(&variables);
    TMemoryStream stream;
    stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
    call.Args().WriteStream(stream);
    return Run(call);
  }

  // Rows of a query on the place's file, columns joined by "|".
  std::string Query(const std::string& sql) {
    sqlite3* db = nullptr;
    // Opens the place's database file read-only, outside the runtime, to check what the upload
    // stored.
    EXPECT_EQ(sqlite3_open_v2(Place().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    std::string rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i > 0) rows += "|";
        const auto* text = sqlite3_column_text(statement, i);
        // A NULL column prints as "NULL", so an unset instant stays distinct from an empty dims or
        // formula.
        rows += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
      }
      rows += "\n";
    }
    // The statement is finalized before the close, since SQLite will not close a connection that
    // still has open statements.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }
};

// Asking for a model id must not create the place's file as a side effect.
TEST_F(ModelsTest, AnUnknownPlaceKnowsNoModelAndIsNotCreated) {
  EXPECT_EQ(ModelId("F1", "1.0"), "");
  EXPECT_FALSE(Exists(Place()));
}

// Ids count up across all uploads to the place (M1, M2, M3), whatever the key.
TEST_F(ModelsTest, TheIdHoldsForTheUploadedVersionOnly) {
  auto answer = PutModel("F1", "1.0", kModel);
  ASSERT_EQ(answer->Error, "");
  const std::string id = answer->Reader().ReadString();
  EXPECT_EQ(id, "M1");
  EXPECT_EQ(ModelId("F1", "1.0"), id);
  EXPECT_EQ(ModelId("F1", "1.1"), "");
  EXPECT_EQ(ModelId("F1_imp", "1.0"), "");

  // A new upload replaces the model under a new id, never an old one.
  ASSERT_EQ(PutModel("F2", "1.0", kModel)->Reader().ReadString(), "M2");
  ASSERT_EQ(PutModel("F1", "1.1", kModel)->Reader().ReadString(), "M3");
  EXPECT_EQ(ModelId("F1", "1.1"), "M3");
  EXPECT_EQ(ModelId("F1", "1.0"), "");
  // Three rows means the newer F1 upload replaced the older one's cells rather than adding to
  // them.
  EXPECT_EQ(Query("SELECT count(*) FROM model_cells WHERE model = 'F1'"), "3\n");
}

TEST_F(ModelsTest, CoverageKeepsValueCellsWithResolvedPeriodsDimensionsAndUnits) {
  ASSERT_EQ(PutModel("F1", "1.0", kModel)->Error, "");
  EXPECT_EQ(Query("SELECT concept, period_expr, period_type, instant, start_date, end_date, "
                  "replace(dims, char(10), ';'), formula, unit, decimals FROM model_cells "
                  "ORDER BY rowid"),
            "dem:CompanyName|@date|instant|2024-12-31|NULL|NULL||||\n"
            "dem:Revenue|@yb-@date|duration|NULL|2024-01-01|2024-12-31|"
            "dem:CounterpartyAxis=*;dem:KindAxis=dem:Sales|F1|RUB|2\n"
            "dem:Debt||instant|NULL|NULL|NULL|||RUB|-3\n");
  EXPECT_EQ(Query("SELECT dimension, member FROM model_dim_defaults"),
            "dem:KindAxis|dem:AllKinds\n");
  EXPECT_EQ(Query("SELECT dimension, element FROM model_typed_domains"),
            "dem:CounterpartyAxis|dem:CounterpartyName\n");
  EXPECT_EQ(Query("SELECT name, value FROM model_attributes"), "xbrlRole|Роль формы\n");
  EXPECT_EQ(Query("SELECT prefix, uri FROM namespaces"),
            "dem|http://www.tarq.example/xbrl/demo\n");
  // The cell whose period cannot be resolved is left out, and said so.
  EXPECT_EQ(Logs(Place(), 2),
            "Предупреждение: Модель F1: Ячейка 3:2 (dem:Debt) не учитывается: период "
            "\"{unknown}\" не определен\n");
}

TEST_F(ModelsTest, TheDemoFormsLoadInTheirOwnEncoding) {
  TMemoryStream form;
  // The form is read as raw bytes and passed on unchanged, so the runtime must detect its encoding
  // itself. The role value checked below shows the text was read correctly.
  form.LoadFromFile(std::string(TARQ_TEST_DATA) + "/../../demo/forms/bal.xmlm");
  const std::string xml(static_cast<const char*>(form.Memory()), static_cast<size_t>(form.Size()));
  ASSERT_EQ(PutModel("BAL", "1.0", xml)->Error, "");
  EXPECT_EQ(Query("SELECT count(*) FROM model_cells WHERE concept = 'dem:FixedAssets' AND "
                  "instant IN ('2024-12-31', '2023-12-31')"),
            "2\n");
  EXPECT_EQ(Query("SELECT value FROM model_attributes WHERE name = 'xbrlRole'"),
            "Бухгалтерский баланс\n");
}

TEST_F(ModelsTest, AMalformedModelIsRefusedAndTheEarlierUploadStays) {
  ASSERT_EQ(PutModel("F1", "1.0", kModel)->Error, "");
  // The truncated XML is refused, and the id of the first upload (M1) is still answered for
  // version 1.0.
  EXPECT_NE(PutModel("F1", "1.1", "<fastgrid><cells>")->Error, "");
  EXPECT_EQ(ModelId("F1", "1.0"), "M1");
}

}  // namespace
}  // namespace tarq::test
