// The member dictionary of an open axis (TXBRLTaxisDict): the members the
// organisation's data already holds for the axis (counterparties, contracts
// and the like, entered in any report of the period), each with up to 20
// attribute columns taken from other facts of the member. The runtime lists
// them (LIST_TAXIS_MEMBERS). The dictionary registers itself under the axis
// name followed by ".taxis", the identifier the open axis's key cells are
// bound to.
//
// Options (comma text of name=value items): for each source n from 0 to 10
// "n_taxis" (its axis), "n_taxisConcept" (its concept) and "n_map1" to
// "n_map20" (its attribute columns); "required", "0_showInfo" and
// "0_disableListEdit". Sources above 0 exist while their axis or concept is
// given; earlier sources win, later ones only fill gaps.
//
// Ownership: the owner (the grid that asked for it) frees it, which
// unregisters it; the registry holds only a forwarder. Used on the
// user-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "core/hashtree.h"
#include "dicts/dictlink.h"
#include "grid/dictionary.h"
#include "platform/datetime.h"
#include "platform/stringlist.h"

namespace tarq {

class TXBRLTaxisDict : public IFastDictionary {
 public:
  // (members, axis, map list, concept): the runtime's answer, lines
  // "key=columns" with the columns tab-separated.
  using TMemberLister = std::function<bool(TStringList& members, const std::string& axis,
                                           const TStringList& maps, const std::string& conceptName)>;

  // Lists through the runtime façade (TProxy::ListTaxisMembers).
  TXBRLTaxisDict();
  ~TXBRLTaxisDict() override = default;
  TXBRLTaxisDict(const TXBRLTaxisDict&) = delete;
  TXBRLTaxisDict& operator=(const TXBRLTaxisDict&) = delete;

  const std::string& GetTaxis() const { return taxis_; }
  // A new name moves the registration to name + ".taxis".
  void SetTaxis(const std::string& name);
  std::string GetOptions() const { return options_.CommaText(); }
  void SetOptions(const std::string& commaText) { options_.SetCommaText(commaText); }

  // Loads the members unless loaded, or tried less than 20 seconds ago.
  void Refresh();
  const THashTree& Members() const { return members_; }

  // A key is acceptable when the dictionary has no attribute columns, when
  // it is empty or "НП" and nothing is required, or when it is a member;
  // a member gives its key and its 20 columns.
  bool CheckValue(const std::string& dictId, int column, bool verify, TStringList& fields,
                  const std::string& key) override;
  // The pick list over the members; a new key typed there becomes a member.
  bool SelectValue(const std::string& dictId, int column, const std::string& caption, std::string& key) override;
  void FillList(const std::string& dictId, int column, TStringList& list) override;
  // The members go; the next use loads them again (once 20 seconds passed).
  void Reset() override { members_.Clear(); }

  // Replaceable for tests: where members come from and what time it is.
  TMemberLister Lister;
  std::function<TDateTime()> Clock;

 private:
  // Merges the runtime's lines of one source into the members.
  void Merge(const TStringList& lines);
  // "key=columns" lines of every member, in the tree's order.
  void MemberLines(TStringList& list) const;

  THashTree members_;
  TStringList options_;
  std::string taxis_;
  TDateTime lastRefresh_ = 0;
  TDictionaryLink link_{this};
};

}  // namespace tarq
