// Open axes of the report grid: items, siblings, template items, the item
// codes shown for clones, list extents and renumbering with its undo.
#include <gtest/gtest.h>

#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

// Each row of a two-column grid takes one oid, and the row axis reads items, levels and lists from
// those oids alone.
class AxisTest : public RepGridTest {
 protected:
  // One row per oid, with the prefixes given (empty when fewer).
  void Rows(std::vector<const char*> oids, std::vector<const char*> prefixes = {}) {
    grid->SetSize(TPoint{2, static_cast<int>(oids.size())});
    for (size_t i = 0; i < oids.size(); ++i) {
      grid->RepRow(static_cast<int>(i) + 1)->SetOid(oids[i]);
      if (i < prefixes.size()) grid->RepRow(static_cast<int>(i) + 1)->Prefix = prefixes[i];
    }
  }
  TXBRLAxis& axis() { return grid->RowAxis(); }
};

TEST_F(AxisTest, ItemsSiblingsAndTemplates) {
  // Item "1" at row 2 spans rows 2-5 together with its nested rows. Rows 3-4 share oid "1.1" and
  // so form one item. Row 5 ("1.2") has level 2 and item number 2.
  Rows({"", "1", "1.1", "1.1", "1.2", "2", "2.1", ""});
  EXPECT_EQ(axis().ItemSpan(2), (TPoint{2, 5}));
  EXPECT_EQ(axis().ItemSpan(3), (TPoint{3, 4}));
  EXPECT_EQ(axis().ItemSpan(1), (TPoint{1, 1}));
  EXPECT_EQ(axis().Level(5), 2);
  EXPECT_EQ(axis().ItemNumber(5), 2);
  // Siblings skip nested rows: row 2 ("1") is followed by row 6 ("2"). Row 5 ends its list, so it
  // gives 0.
  EXPECT_EQ(axis().NextSibling(2), 6);
  EXPECT_EQ(axis().NextSibling(3), 5);
  EXPECT_EQ(axis().NextSibling(5), 0);
  EXPECT_EQ(axis().PrevSibling(6), 2);
  EXPECT_EQ(axis().PrevSibling(2), 0);
  EXPECT_EQ(TXBRLAxis::ParentOid("1.2.3", true), "1.2.");
  EXPECT_EQ(TXBRLAxis::ParentOid("1.2.3", false), "1.2");
  EXPECT_EQ(TXBRLAxis::ParentOid("7", true), ".");
  EXPECT_EQ(TXBRLAxis::ParentOid("", true), "");
  // The expected templates are rows without an oid and rows whose oid parts are all 1.
  const bool templates[] = {true, true, true, true, false, false, false, true};
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(axis().IsTemplateItem(r), templates[r - 1]) << r;
  // Saving the whole grid leaves out the clones.
  EXPECT_TRUE(grid->IsRowSaved(3));
  EXPECT_FALSE(grid->IsRowSaved(6));
}

TEST_F(AxisTest, ItemCodesOfClones) {
  // The item code puts the prefix before the last oid part, so "1.2" with 020 gives "1.020.2". A
  // row without an oid shows its prefix, and one without a prefix shows its oid.
  Rows({"1", "2", "1.2", "", "3"}, {"010", "010", "020", "090", ""});
  const char* const codes[] = {"010.1", "010.2", "1.020.2", "090", "3"};
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(axis().ItemPrefix(r), codes[r - 1]) << r;
  // With goPrefixes the plain Prefix shows, and an AltPrefix, once set, replaces it.
  grid->SetOptions(grid->GetOptions() | OptionBit(goPrefixes));
  EXPECT_EQ(axis().ItemPrefix(3), "020");
  grid->RepRow(3)->AltPrefix = "020а";
  EXPECT_EQ(axis().ItemPrefix(3), "020а");
}

TEST_F(AxisTest, ListExtentsAreTheSmallestListHoldingAnIndex) {
  Rows({"", "1", "1.1", "1.2", "2", ""});
  axis().ClearLists();
  // ListExtent gives the smallest registered list holding the index: {3,4} for the list under "1"
  // and {2,5} for the top list.
  axis().RegisterLists(1, axis().Count(), "");
  EXPECT_EQ(axis().ListExtent(3), (TPoint{3, 4}));
  EXPECT_EQ(axis().ListExtent(2), (TPoint{2, 5}));
  EXPECT_EQ(axis().ListExtent(5), (TPoint{2, 5}));
  // Rows without an oid are one wide list of their own.
  EXPECT_EQ(axis().ListExtent(1), (TPoint{1, 6}));
  axis().ClearLists();
  // After ClearLists no list holds row 3, so the result is {0,0}.
  EXPECT_EQ(axis().ListExtent(3), (TPoint{0, 0}));
  // With a filter only the deeper lists.
  axis().RegisterLists(1, axis().Count(), "1");
  EXPECT_EQ(axis().ListExtent(3), (TPoint{3, 4}));
  // Under this filter the top list of row 2 is not registered, which gives {0,0}.
  EXPECT_EQ(axis().ListExtent(2), (TPoint{0, 0}));
}

TEST_F(AxisTest, RenumberingIsTakenBackByUndo) {
  Rows({"1", "2", "2.1", "3"});
  // The group makes this three-row shift one undo step, and nested "2.1" follows its parent to
  // "1.1".
  grid->BeginUndoGroup();
  axis().Renumber(2, 4, -1, "");
  grid->EndUndoGroup();
  EXPECT_EQ(grid->RepRow(2)->Oid(), "1");
  EXPECT_EQ(grid->RepRow(3)->Oid(), "1.1");
  EXPECT_EQ(grid->RepRow(4)->Oid(), "2");
  // This is logged outside the group as RANS, so the first Undo takes back only "1.5".
  axis().Renumber(3, 3, 4, "1.");
  EXPECT_EQ(grid->RepRow(3)->Oid(), "1.5");
  ASSERT_EQ(grid->GetUndoLog().Entry(grid->GetUndoLog().Count() - 1).Code, "RANS");
  grid->Undo();
  EXPECT_EQ(grid->RepRow(3)->Oid(), "1.1");
  grid->Undo();
  EXPECT_EQ(grid->RepRow(2)->Oid(), "2");
  EXPECT_EQ(grid->RepRow(3)->Oid(), "2.1");
  EXPECT_EQ(grid->RepRow(4)->Oid(), "3");
  // Columns log their own code.
  grid->RepCol(2)->SetOid("2");
  grid->ColAxis().Renumber(1, 2, 1, "");
  EXPECT_EQ(grid->GetUndoLog().Entry(grid->GetUndoLog().Count() - 1).Code, "CANS");
  grid->Undo();
  EXPECT_EQ(grid->RepCol(2)->Oid(), "2");
}

}  // namespace
}  // namespace tarq
