// What a report grid and a report cell offer the typed cell editors beyond
// IFastEditorHost and IFastRange: the grid's dictionaries and default period
// (IXBRLGridHost), and the cell's item type, dictionary binding, resolved
// period and design-mode aspect value (IXBRLRangeHost). The report grid and
// its ranges implement them; an editor finds them by dynamic_cast on the host
// and the range it was given and does without them when they are missing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tarq {

class IFastDictionary;
class TStringList;

// Item types of a report cell.
enum TXBRLItemType {
  itNone = 0,
  itText = 1,
  itInteger = 2,
  itDecimal = 3,
  itDate = 4,
  itList = 5,
  itDictButton = 6,
  itButton = 7,
  itRowCode = 8,
  itColCode = 9,
  itTaxisList = 10,
  itTime = 11,
  itDateTime = 12,
  itGeneratedId = 13,
  itPeriod = 14,
};

class IXBRLGridHost {
 public:
  // The grid is in its design mode (not in work mode nor in one of the
  // views of a cell attribute).
  virtual bool IsDesignMode() = 0;
  // The dictionary registry first, then the grid's own dictionaries; false
  // and nullptr when neither knows id.
  virtual bool FindDictionary(const std::string& id, std::shared_ptr<IFastDictionary>& dict) = 0;
  // The grid's parameters (name=value, "period" among them), owned by the
  // grid.
  virtual TStringList& GridParams() = 0;
  // The default period as "DD.MM.YYYY".
  virtual std::string DefaultPeriod() = 0;

 protected:
  ~IXBRLGridHost() = default;
};

class IXBRLRangeHost {
 public:
  virtual int GetItemType() = 0;
  // The identifier of the cell's dictionary.
  virtual std::string GetList() = 0;
  // The caption of the dictionary's pick dialog.
  virtual std::string GetListCap() = 0;
  // The dictionary column map: ";"-separated columns, "@" the key column,
  // a second "@" or "*" the column shown.
  virtual std::string GetDictMap() = 0;
  // The value of the aspect the grid offers for editing in design mode.
  virtual std::string GetAspectValue() = 0;
  // Stored only when it differs.
  virtual void SetAspectValue(std::string_view text) = 0;
  // The cell's period attribute resolved to a period text: the filter of
  // IFastDictionaryEx.
  virtual std::string GetResolvedPeriod() = 0;

 protected:
  ~IXBRLRangeHost() = default;
};

}  // namespace tarq
