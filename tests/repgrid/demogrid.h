// Report grids for tests: a grid in a window of fixed size that measures
// and paints on the recording canvas, loaded from one of the demo forms.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/fact.h"
#include "core/instance.h"
#include "grid/screencanvas.h"
#include "repgrid/reparea.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprow.h"
#include "repgrid/repstyle.h"
#include "tests/grid/demoform.h"
#include "tests/grid/fakeviewport.h"
#include "tests/platform/recordingcanvas.h"

namespace tarq {

// The lines of list, for comparing with expected ones.
inline std::vector<std::string> ListLines(const TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

// Columns of the open axis C between a caption column and a total column.
inline constexpr const char* kOpenColumnsForm =
    "<fastgrid from_col=\"1\" to_col=\"3\" from_row=\"1\" to_row=\"2\" xmlns:t=\"http://t\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"1\"/>\r\n<style id=\"2\" itype=\"2\"/>\r\n</styles>\r\n"
    "<cols>\r\n<col id=\"2\" prefix=\"2\" aspect_1=\"C\"/>\r\n</cols>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\">Name</cell>\r\n"
    "<cell row=\"1\" col=\"2\" style=\"1\" taxis_1=\"C\"/>\r\n"
    "<cell row=\"2\" col=\"1\">Amount</cell>\r\n"
    "<cell row=\"2\" col=\"2\" style=\"2\" concept=\"t:Amount\" scenario_1=\"C=*\"/>\r\n"
    "<cell row=\"1\" col=\"3\">Total</cell>\r\n</cells>\r\n</fastgrid>\r\n";

// A title row, an item of the open axis A (a key and an amount) owning a
// nested list of the open axis B (a key and an amount), and a total row.
inline constexpr const char* kRowsForm =
    "<fastgrid from_col=\"1\" to_col=\"2\" from_row=\"1\" to_row=\"4\" xmlns:t=\"http://t\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"1\" autosize=\"1\"/>\r\n<style id=\"2\" itype=\"2\"/>\r\n</styles>\r\n"
    "<cols>\r\n<col id=\"1\" width=\"200\"/>\r\n<col id=\"2\" width=\"100\"/>\r\n</cols>\r\n"
    "<rows>\r\n<row id=\"2\" prefix=\"010\" aspect_1=\"A\"/>\r\n"
    "<row id=\"3\" prefix=\"011\" aspect_1=\"A\" aspect_2=\"B\"/>\r\n</rows>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\" colspan=\"2\">Title</cell>\r\n"
    "<cell row=\"2\" col=\"1\" style=\"1\" taxis_1=\"A\"/>\r\n"
    "<cell row=\"2\" col=\"2\" style=\"2\" concept=\"t:Amount\" scenario_1=\"A=*\"/>\r\n"
    "<cell row=\"3\" col=\"1\" style=\"1\" taxis_1=\"B\"/>\r\n"
    "<cell row=\"3\" col=\"2\" style=\"2\" concept=\"t:Part\" scenario_1=\"A=*\" scenario_2=\"B=*\"/>\r\n"
    "<cell row=\"4\" col=\"1\">Total</cell>\r\n</cells>\r\n</fastgrid>\r\n";

// The folder of this folder's own forms and header files.
inline std::string RepGridTestData() { return std::string(TARQ_TEST_DATA) + "/repgrid/"; }

// The reporting entity the grids' facts are given, and the demo taxonomy's
// currency members.
inline constexpr char kEntity[] = "http://www.cbr.ru#1234567890123";
inline constexpr char kRub[] = "mem-int:Valyuta_643RubRossijskijRublMember";
inline constexpr char kUsd[] = "mem-int:Valyuta_840UsdDollarSshaMember";

// The texts of every value cell of grid, row by row: "|" opens a row, ";"
// ends a text.
inline std::string ValueTexts(TXBRLRepGrid& grid) {
  std::string text;
  for (int r = 1; r <= grid.GetMaxRow(); ++r) {
    text += "|";
    grid.IterateCells(TRect{1, r, grid.GetMaxCol(), r},
                      [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                        if (cell.IsValueCell()) text += cell.GetText() + ";";
                      },
                      nullptr);
  }
  return text;
}

// Every fact of instance as "concept|period|scenario|unit|decimals|value|
// model key", sorted.
inline std::vector<std::string> FactRecords(TInstance& instance) {
  TReadVersion version(instance);
  TFactsList list;
  THashNodesList contexts;
  instance.Contexts.GetNodeList(contexts);
  for (THashNode* context : contexts) instance.GetContextFacts(version.Number(), context->GetName(), list, "");
  std::vector<std::string> records;
  for (int i = 0; i < list.Count(); ++i) {
    const TFact& fact = *list.GetItem(i);
    const TContext* context = instance.FindContext(fact.GetContextRef());
    records.push_back(fact.GetConcept() + "|" + (context ? context->Period.GetText() : "?") + "|" +
                      (context ? context->Scenario.GetText() : "") + "|" + fact.GetUnitRef() + "|" +
                      fact.GetDecimals() + "|" + fact.GetValue() + "|" + fact.ModelKey);
  }
  std::sort(records.begin(), records.end());
  return records;
}

class RepGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenCanvasMaker([] { return std::make_unique<TRecordingCanvas>(); });
    grid = std::make_unique<TXBRLRepGrid>();
    grid->SetUndoLogEnabled(true);
    grid->SetViewport(&viewport);
  }
  void TearDown() override {
    grid.reset();
    SetScreenCanvasMaker(nullptr);
  }

  void Load(const char* form) { grid->LoadFromXMLFile(DemoForm(form)); }

  TXBRLRepRange& Cell(int col, int row) {
    TXBRLRepRange* cell = grid->RangeAt(TPoint{col, row}, true);
    if (!cell) throw std::runtime_error("no cell at " + std::to_string(col) + "," + std::to_string(row));
    return *cell;
  }

  // A typed cell of the form being designed.
  TXBRLARange& Design(int col, int row, int itemType, const std::string& conceptName = "") {
    auto* cell = dynamic_cast<TXBRLARange*>(grid->RangeForRect(TRect{col, row, col, row}));
    if (!cell) throw std::runtime_error("no area");
    cell->GetRepStyle()->SetItemType(itemType);
    cell->SetConcept(conceptName);
    return *cell;
  }

  // Everything one paint of the grid draws.
  std::vector<std::string> PaintCalls() {
    TRecordingCanvas canvas;
    grid->Paint(canvas);
    return canvas.calls;
  }

  TFakeViewport viewport{1000, 800};
  std::unique_ptr<TXBRLRepGrid> grid;
};

}  // namespace tarq
