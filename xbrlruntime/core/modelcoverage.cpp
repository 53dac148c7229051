/*
 * Reads the model XML with a SAX scanner that tracks nesting depth. The root's attributes give the
 * namespace prefixes, each second-level element picks a section, and third-level elements are
 * styles, cells or name/text pairs. A cell copies unit and decimals only from styles already read,
 * so styles must come before the cells that use them. Each cell's period expression is resolved
 * against the variables, and cells whose period fails become warnings and are left out.
 * ReadModelCoverage runs the scanner strictly over the stream and returns what the callbacks
 * filled in.
 */
#include "xbrlruntime/core/modelcoverage.h"

#include <algorithm>
#include <set>

#include "core/saxparser.h"
#include "platform/sysutils.h"
#include "xbrlruntime/core/modelperiods.h"

namespace tarq {

namespace {

struct TStyleInfo {
  std::string Unit;
  std::string Decimals;
};

enum class TSection { None, Styles, Cells, Attributes, TypedDomains, DimensionDefaults, Other };

class TCoverageReader : public TCustomXmlScanner {
 public:
  TCoverageReader(TModelCoverage& coverage, const TStringList& variables)
      : coverage_(coverage), variables_(variables) {}

  void StartElement(const std::string& name, TAttrList& attrs) override {
    // Depth 1 is the root, 2 a section and 3 an entry; deeper elements change nothing but the
    // depth.
    ++depth_;
    if (depth_ == 1) {
      ReadNamespaces(attrs);
    } else if (depth_ == 2) {
      section_ = SectionOf(name);
    } else if (depth_ == 3) {
      if (section_ == TSection::Styles && name == "style") ReadStyle(attrs);
      if (section_ == TSection::Cells && name == "cell") ReadCell(attrs);
      // Set for every depth-3 element, so Characters can store its text under this name.
      current_ = name;
    }
  }

  void Characters(const std::string& text) override {
    if (depth_ != 3 || current_.empty()) return;
    // The entry's element name is the key and its text the value, in the section's map.
    if (section_ == TSection::Attributes) coverage_.Attributes[current_] = text;
    if (section_ == TSection::TypedDomains) coverage_.TypedDomains[current_] = text;
    if (section_ == TSection::DimensionDefaults) coverage_.DimensionDefaults[current_] = text;
  }

  void EndElement(const std::string&) override {
    if (depth_ == 3) current_.clear();
    // Leaving a section resets it, so a later section starts clean.
    if (depth_ == 2) section_ = TSection::None;
    --depth_;
  }

 private:
  static TSection SectionOf(const std::string& name) {
    if (name == "styles") return TSection::Styles;
    if (name == "cells") return TSection::Cells;
    if (name == "attributes") return TSection::Attributes;
    if (name == "typedDomains") return TSection::TypedDomains;
    if (name == "dimensionDefaults") return TSection::DimensionDefaults;
    return TSection::Other;
  }

  void ReadNamespaces(TAttrList& attrs) {
    for (int i = 0; i < attrs.Count(); ++i) {
      const std::string name = attrs.GetName(i);
      // Only prefixed declarations are taken; the 6 characters of "xmlns:" are cut off, and a
      // plain xmlns is skipped.
      if (name.starts_with("xmlns:")) coverage_.Namespaces[name.substr(6)] = attrs.GetValueAt(i);
    }
  }

  // Decimals belong to numeric styles, those with a unit: alt_decimals when
  // given, else decimals as an integer.
  void ReadStyle(TAttrList& attrs) {
    TStyleInfo style;
    style.Unit = attrs.GetValue("unit");
    if (!style.Unit.empty()) {
      style.Decimals = attrs.GetValue("alt_decimals");
      // For example, unit "u" with decimals="2" and no alt_decimals gives "2", and a missing
      // decimals gives "0". A style without a unit keeps both fields empty.
      if (style.Decimals.empty()) style.Decimals = IntToStr(attrs.GetInteger("decimals", 0));
    }
    // Keyed by id; a later style with the same id replaces the earlier one.
    styles_[attrs.GetValue("id")] = style;
  }

  void ReadCell(TAttrList& attrs) {
    const std::string period = attrs.GetValue("period");
    // Collected before any check, so cells without a concept or with an unresolved period still
    // add their expression. The set drops repeats and the vector keeps first-seen order.
    if (!period.empty() && periods_.insert(period).second)
      coverage_.PeriodExpressions.push_back(period);
    TCoverageCell cell;
    cell.Concept = attrs.GetValue("concept");
    // A cell without a concept is dropped without a warning.
    if (cell.Concept.empty()) return;
    cell.PeriodExpression = attrs.GetValue("period");
    cell.Instant = attrs.GetValue("pt") == "instant";
    cell.Formula = attrs.GetValue("formula");
    auto style = styles_.find(attrs.GetValue("style"));
    if (style != styles_.end()) {
      cell.Unit = style->second.Unit;
      cell.Decimals = style->second.Decimals;
    }
    // Reads scenario_1, scenario_2, … and stops at the first missing one. An entry without "=" is
    // skipped, but reading goes on.
    for (int n = 1;; ++n) {
      const std::string entry = attrs.GetValue("scenario_" + std::to_string(n));
      if (entry.empty()) break;
      const size_t equals = entry.find('=');
      if (equals == std::string::npos) continue;
      cell.Dimensions.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    // Sorted by dimension and then member, so the order does not depend on the attribute
    // numbering; DimensionsText follows this order.
    std::sort(cell.Dimensions.begin(), cell.Dimensions.end());
    if (!cell.PeriodExpression.empty()) {
      std::optional<std::string> value =
          ResolvePeriodExpression(cell.PeriodExpression, variables_);
      // The resolved text must also parse as one date or as a pair of dates.
      std::optional<TPeriod> period = value ? PeriodOfValue(*value) : std::nullopt;
      if (!period) {
        // The warning names the cell by row:col and concept, and the cell is not added.
        coverage_.Warnings.push_back("Ячейка " + attrs.GetValue("row") + ":" +
                                     attrs.GetValue("col") + " (" + cell.Concept +
                                     ") не учитывается: период \"" + cell.PeriodExpression +
                                     "\" не определен");
        return;
      }
      // With no expression, Period keeps its default with all dates unset.
      cell.Period = *period;
    }
    coverage_.Cells.push_back(std::move(cell));
  }

  TModelCoverage& coverage_;
  const TStringList& variables_;
  std::map<std::string, TStyleInfo> styles_;
  std::set<std::string> periods_;
  int depth_ = 0;
  TSection section_ = TSection::None;
  std::string current_;
};

}  // namespace

std::string TCoverageCell::DimensionsText() const {
  std::string text;
  for (const auto& [dimension, member] : Dimensions) {
    // Entries are joined by newlines with no trailing one; no dimensions gives "".
    if (!text.empty()) text += '\n';
    text += dimension + "=" + member;
  }
  return text;
}

TModelCoverage ReadModelCoverage(TStream& xml, const TStringList& variables) {
  TModelCoverage coverage;
  TCoverageReader reader(coverage, variables);
  reader.SetStream(&xml);
  // The scanner callbacks fill coverage during this call, using the variables it was given.
  reader.ParseStrict();
  return coverage;
}

}  // namespace tarq
