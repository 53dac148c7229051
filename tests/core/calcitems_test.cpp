/*
 * Checks how a calculate item and a list of items are written to a memory stream and read back.
 * Each item writes some texts ahead of its context record. A list begins with its count as a
 * 32-bit value, and a saved list reads back and saves again to the same bytes. Malformed input
 * raises EFormatError and leaves the list already held unchanged. ContextBytes and ItemBytes turn
 * a record into the bytes the expectations compare against.
 */
#include "core/calcitems.h"

#include <gtest/gtest.h>

#include <string>

#include "core/tarqrecords.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "recordbytes.h"

namespace tarq {
namespace {

using namespace testing_records;

// Serialises the context on its own, so that an item's expected bytes can end with exactly what
// its context writes.
std::string ContextBytes(const TContext& context) {
  TMemoryStream stream;
  context.SaveToStream(stream);
  return Bytes(stream);
}

std::string ItemBytes(const TCalculateItem& item) {
  TMemoryStream stream;
  item.SaveToStream(stream);
  return Bytes(stream);
}

// Every case sets the same concept and active formula and varies the model, the formula text, the
// formulas and the correct mark. A model is written with a "#" in front. Formula text is sent only
// after a model. The correct mark turns empty formulas into "#" alone.
TEST(CalculateItemTest, TextsAndTheirMarks) {
  struct Case {
    const char* what;
    const char *model, *formulaText, *formulas;
    bool correct;
    std::string texts;  // the texts before the context record
  } cases[] = {
      {"a grid cell", "", "", "a + b", false, Text("c:Total") + Text("F_TOTAL") + Text("a + b")},
      {"a model without formula text: no second \"#\" text", "m", "", "", false,
       Text("#m") + Text("c:Total") + Text("F_TOTAL") + Text("")},
      {"a model with formula text", "m", "x = y", "", false,
       Text("#m") + Text("#x = y") + Text("c:Total") + Text("F_TOTAL") + Text("")},
      {"correct formulas with empty formulas: \"#\" alone", "m", "", "", true,
       Text("#m") + Text("c:Total") + Text("F_TOTAL") + Text("#")},
      {"formula text without a model is not sent", "", "x = y", "f", false,
       Text("c:Total") + Text("F_TOTAL") + Text("f")},
  };
  for (const auto& c : cases) {
    TCalculateItem item;
    item.Concept = "c:Total";
    item.ActiveFormula = "F_TOTAL";
    item.Model = c.model;
    item.FormulaText = c.formulaText;
    item.Formulas = c.formulas;
    item.CorrectFormulas = c.correct;
    item.Context.Entity = "s#E";
    item.Context.Period.Instant = 45657;
    // An item's bytes are the listed texts followed by exactly its context's record, so the
    // context always comes last.
    EXPECT_EQ(ItemBytes(item), c.texts + ContextBytes(item.Context)) << c.what;
  }
}

// The three items are a grid cell with a scenario dimension, a user item with a model, formula
// text and the correct mark, and a model item with nothing else.
TEST(CalculateItemsTest, RoundTripByteForByte) {
  TCalculateItems items;
  TCalculateItem* cell = items.Add();
  cell->Concept = "c:Revenue";
  cell->ActiveFormula = "F1";
  cell->Formulas = "F1=c:A+c:B;F2=c:C";
  cell->Context.Entity = "s#E";
  cell->Context.Period.StartDate = 45292;
  cell->Context.Period.EndDate = 45657;
  cell->Context.Scenario.AddDimension("d:Region")->SetMember("r:Север");
  TCalculateItem* user = items.Add();
  user->Model = "fin";
  user->FormulaText = "formulaTexts#k1";
  user->Concept = "c:Check";
  user->ActiveFormula = "userFormulas#k1";
  user->CorrectFormulas = true;
  TCalculateItem* bare = items.Add();
  bare->Model = "fin";
  bare->Concept = "c:Other";
  TMemoryStream first;
  items.SaveToStream(first);
  // The list opens with its item count: three items give Int32(3) in the first four bytes.
  EXPECT_EQ(Bytes(first).substr(0, 4), Int32(3));

  // Rewinding is needed because saving left the position at the end of the written bytes.
  first.SetPosition(0);
  TCalculateItems loaded;
  loaded.LoadFromStream(first);
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(loaded.GetItem(0)->Formulas, "F1=c:A+c:B;F2=c:C");
  EXPECT_EQ(loaded.GetItem(0)->Context.Scenario.GetMember("d:Region"), "r:Север");
  EXPECT_EQ(loaded.GetItem(1)->Model, "fin");
  EXPECT_EQ(loaded.GetItem(1)->FormulaText, "formulaTexts#k1");
  EXPECT_EQ(loaded.GetItem(1)->Concept, "c:Check");
  EXPECT_TRUE(loaded.GetItem(1)->CorrectFormulas);
  // No formulas were set on this item, so it loads with an empty text even though its correct mark
  // is set.
  EXPECT_EQ(loaded.GetItem(1)->Formulas, "");
  EXPECT_EQ(loaded.GetItem(2)->FormulaText, "");
  EXPECT_EQ(loaded.GetItem(2)->Concept, "c:Other");
  TMemoryStream second;
  loaded.SaveToStream(second);
  // Saving what was loaded yields the first bytes again, so no field is lost or reordered in the
  // round trip.
  EXPECT_EQ(Bytes(second), Bytes(first));
}

TEST(CalculateItemTest, AGridCellsFormulasMayBeginWithTheMark) {
  // Only user formulas carry the correct-formulas mark, so a cell's formula
  // text that begins with "#" reads back as it was.
  TCalculateItem cell;
  cell.Concept = "c:A";
  cell.Formulas = "#F1";
  TMemoryStream stream;
  cell.SaveToStream(stream);
  stream.SetPosition(0);
  TCalculateItem loaded;
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.Formulas, "#F1");
  EXPECT_FALSE(loaded.CorrectFormulas);
}

// Every broken input is loaded into a list that already holds one item. The load must throw and
// leave that item as the only one.
TEST(CalculateItemsTest, MalformedListsRaiseAndLeaveTheListAlone) {
  TCalculateItems source;
  source.Add()->Concept = "c:A";
  source.Add()->Concept = "c:B";
  TMemoryStream stream;
  source.SaveToStream(stream);
  const std::string bytes = Bytes(stream);
  // Int32(3) claims one item more than the two saved, and 0x7FFFFFFF far more than the bytes hold.
  // The 4 + 4 + 2 bytes are the count, the first concept's length, and two of the three bytes of
  // "c:A": with no model, the concept is the first text an item writes.
  const std::string cases[] = {
      "",
      Int32(-1),
      Int32(3) + bytes.substr(4),             // one item more than there is
      Int32(0x7FFFFFFF) + bytes.substr(4),
      bytes.substr(0, bytes.size() - 1),      // the last context breaks off
      bytes.substr(0, 4 + 4 + 2),             // the first concept breaks off
  };
  for (const std::string& b : cases) {
    TCalculateItems items;
    items.Add()->Concept = "c:Kept";
    EXPECT_THROW(items.LoadFromStream(*StreamOf(b)), EFormatError) << b.size() << " bytes";
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.GetItem(0)->Concept, "c:Kept");
  }
}

}  // namespace
}  // namespace tarq
