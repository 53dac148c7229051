// The model picker "Выберите модель": a tree of the menu set in which the
// user picks one form or page that has a form file; a model with an import
// form file is offered twice, its import twin (key + "_imp", caption +
// " [=]") first. TselectModelFrm is the model; the window (app/import/qt/) shows it
// through the runner the program installs.
#pragma once

#include <functional>
#include <string>

#include "platform/xmldom.h"
#include "xmls/xmltreelist.h"

namespace tarq {

class TselectModelFrm {
 public:
  static constexpr char kCaption[] = "Выберите модель";

  // Sets the tree's tags and columns.
  explicit TselectModelFrm(TVXMLTreeList& tree);

  // The copy of a menu set the tree shows: every form and page with a key
  // and a form file that also has an import form file gets its twin right
  // before it.
  static TXmlDocument MenuWithImportTwins(const TXmlNode& menuSet);

  // Loads the tree from the menu set unless it holds forms or folders
  // already (the first use); clears the choice.
  void Prepare(const TXmlNode& menuSet);
  // The focused node changed: a form or page with a form file is chosen.
  void Change();
  // A double click: a folder opens or closes; true when the window closes
  // with OK.
  bool DoubleClick();
  bool OkEnabled() const { return !key_.empty(); }
  const std::string& Key() const { return key_; }
  TVXMLTreeList& Tree() { return tree_; }

 private:
  TVXMLTreeList& tree_;
  TXmlDocument menu_;
  std::string key_;
};

// Shows the picker modally: true for OK. The program installs its window.
using TSelectModelRunner = std::function<bool(const TXmlNode& menuSet, std::string& key)>;
void SetSelectModelRunner(TSelectModelRunner runner);
// The current menu set of the configuration to choose from; false without a
// runner or when cancelled.
bool SelectModel(std::string& key);

}  // namespace tarq
