// The configuration around one report model: its variables for a period and
// its cell-editor declarations (members of TStructure).
#include <set>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/stringlist.h"
#include "runtime/structure.h"
#include "runtime/taxisdictsetup.h"

namespace tarq {
namespace {

const int kLastMapNumber = 20;

// The node and its ancestors up to the document element, nearest first.
std::vector<TXmlNode> NodeAndAncestors(TXmlNode node) {
  std::vector<TXmlNode> chain;
  for (; node && node.NodeType() == TXmlNodeType::Element; node = node.Parent()) {
    chain.push_back(node);
  }
  return chain;
}

// Names already declared nearer to the model. They match as the names of the
// variables list do, without regard to case.
class THandledNames {
 public:
  // False when name was taken before.
  bool Take(const std::string& name) { return names_.insert(AnsiUpperCase(name)).second; }

 private:
  std::set<std::string> names_;
};

// The vars (as "@" + name) and then the params of a period or transfer
// element; a line without a name could not be looked up, so it is left out.
void SetDeclaredValues(const TXmlNode& owner, TStringList& list) {
  for (const char* element : {"var", "param"}) {
    const std::string prefix = element[0] == 'v' ? "@" : "";
    for (const TXmlNode& item : owner.SelectNodes(element)) {
      if (!item.HasAttribute("name") || !item.HasAttribute("value")) continue;
      const std::string name = item.GetAttribute("name");
      if (!name.empty()) list.SetValues(prefix + name, item.GetAttribute("value"));
    }
  }
}

// The first of candidates whose attribute attr is value.
TXmlNode FirstWith(const TXmlNodeList& candidates, const char* attr, const std::string& value) {
  for (const TXmlNode& node : candidates) {
    if (node.GetAttribute(attr) == value) return node;
  }
  return {};
}

// The first period whose var "period" holds the value.
TXmlNode FindPeriodOfValue(const TXmlDocument& doc, const std::string& periodValue) {
  for (const TXmlNode& period : doc.SelectNodes("/root/periods/period")) {
    for (const TXmlNode& var : period.SelectNodes("var")) {
      if (var.GetAttribute("name") == "period" && var.GetAttribute("value") == periodValue) {
        return period;
      }
    }
  }
  return {};
}

// Every attribute of the declaration as "0_name=value", then every attribute
// of its k-th source as "k_name=value".
std::string TaxisOptions(const TXmlNode& editor) {
  TStringList options;
  for (const TXmlNode& attr : editor.Attributes()) {
    options.Add("0_" + attr.Name() + "=" + attr.Text());
  }
  int k = 0;
  for (const TXmlNode& source : editor.SelectNodes("source")) {
    const std::string prefix = std::to_string(++k) + "_";
    for (const TXmlNode& attr : source.Attributes()) {
      options.Add(prefix + attr.Name() + "=" + attr.Text());
    }
  }
  return options.CommaText();
}

// The columns "map", "map0" ... "map20" joined with ";". A map that starts at
// column 1 gets the key column "@" in front of it, and no columns at all
// means the key column alone.
std::string TaxisMap(const TXmlNode& editor) {
  std::string map = editor.GetAttribute("map");
  for (int n = 0; n <= kLastMapNumber; ++n) {
    const std::string column = editor.GetAttribute("map" + std::to_string(n));
    if (column.empty()) continue;
    if (n == 1 && map.empty() && column != "@") map = "@";
    if (!map.empty()) map += ";";
    map += column;
  }
  return map.empty() ? "@" : map;
}

}  // namespace

void TStructure::GetModelVariables(const std::string& periodValue, const std::string& modelKey,
                                   TStringList& list) const {
  const std::string key = StripAltModelSuffix(modelKey);
  const std::string refPeriodEnd = DateToISO(StrToDate(periodValue));
  std::string sPeriod = refPeriodEnd;
  std::erase(sPeriod, '-');
  list.SetValues("refPeriodEnd", refPeriodEnd);
  list.SetValues("sPeriod", sPeriod);

  const TXmlDocument doc = Document();
  if (TXmlNode period = FindPeriodOfValue(doc, periodValue)) SetDeclaredValues(period, list);
  if (TXmlNode transfer = FirstWith(doc.SelectNodes("/root/transferSet/transfer"), "period",
                                    periodValue)) {
    SetDeclaredValues(transfer, list);
  }

  // A param bound to another reporting date does not exist for this one, so
  // it neither applies nor hides an outer declaration of its name.
  THandledNames handled;
  for (const TXmlNode& node : NodeAndAncestors(FindModelNode(key))) {
    for (const TXmlNode& param : node.SelectNodes("param")) {
      const std::string date = param.GetAttribute("period");
      if (!date.empty() && DateToISO(StrToDate(date)) != refPeriodEnd) continue;
      const std::string name = param.GetAttribute("name");
      if (name.empty() || !handled.Take(name)) continue;
      const std::string value = param.GetAttribute("value");
      if (!value.empty()) list.SetValues(name, value);
      const std::string xpath = param.GetAttribute("xpath");
      if (!xpath.empty()) list.SetValues("#" + name, xpath);
    }
  }
}

void TStructure::SetupEditors(const std::string& modelKey, ITaxisDictSetup& setup) const {
  // Concepts and open axes share one list: a declaration hides any outer one
  // of the same name, whichever kind it is.
  THandledNames handled;
  for (const TXmlNode& node : NodeAndAncestors(FindModelNode(modelKey))) {
    for (const TXmlNode& editor : node.SelectNodes("conceptEditor")) {
      const std::string conceptName = editor.GetAttribute("concept");
      if (!handled.Take(conceptName)) continue;
      const std::string list = editor.GetAttribute("editor");
      if (editor.GetAttribute("disabled") != "1" && !list.empty()) {
        setup.SetTaxisList(modelKey, conceptName, list, editor.GetAttribute("map"));
      }
    }
    for (const TXmlNode& editor : node.SelectNodes("taxisEditor")) {
      const std::string taxis = editor.GetAttribute("taxis");
      if (!handled.Take(taxis) || editor.GetAttribute("disabled") == "1") continue;
      setup.SetTaxisDictionary(modelKey, taxis, TaxisOptions(editor), TaxisMap(editor));
    }
  }
}

}  // namespace tarq
