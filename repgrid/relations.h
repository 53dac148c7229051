// Relations between the forms of a model menu (TTaxisRelations): which
// forms use an open axis, which share facts with a form, and which open
// dimensions and concepts the forms carry. They are worked out once per
// configuration on a thread of their own that reads every form file of the
// menu; every reader answers nothing until that thread has ended.
//
// Ownership: the process-wide holder of runtime/taxisrelations.h keeps the
// one object the configuration's start-up creates through the factory
// registered by RegisterTaxisRelationsFactory. The object owns its trees and
// its thread; a menu item owns its sub-items.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/hashtree.h"
#include "core/saxparser.h"
#include "platform/stringlist.h"
#include "platform/xmldom.h"
#include "runtime/taxisrelations.h"

namespace tarq {

// A headless menu item of the related-forms menu; a window turns the tree
// into its own menu and calls Click.
class TTaxisMenuItem {
 public:
  using TOpenEvent = std::function<void(const std::string& formKey, const TStringList& restrictions)>;

  TTaxisMenuItem() = default;
  TTaxisMenuItem(const TTaxisMenuItem&) = delete;
  TTaxisMenuItem& operator=(const TTaxisMenuItem&) = delete;

  std::string Caption;
  // Empty for an item that only holds sub-items.
  std::string FormKey;
  TOpenEvent OnOpen;
  std::vector<std::unique_ptr<TTaxisMenuItem>> Items;
  // Set on items with a form key.
  std::function<void(TTaxisMenuItem& item)> OnClick;

  void Click() {
    if (OnClick) OnClick(*this);
  }
};

// A form file read for the relations: open axes by caption path, facts by
// key, and open dimensions with the concepts of their cells.
class TTaxisParser : public TCustomXmlScanner {
 public:
  // facts: fact key -> strings, each a form key (one line per cell).
  TTaxisParser(std::string formKey, std::string captionPath, THashTree& axisForms, THashTree& facts,
               THashTree& openDimensions, const THashTree& periods);

  void StartElement(const std::string& name, TAttrList& attrs) override;

 private:
  const std::string formKey_;
  std::vector<std::string> captions_;
  THashTree& axisForms_;
  THashTree& facts_;
  THashTree& openDimensions_;
  const THashTree& periods_;
};

class TTaxisRelations : public ITaxisRelations {
 public:
  // What the thread asks of the runtime for each form: make the model known,
  // fill its periods (expression -> value) for the current period, and the
  // path of a form file named in the menu ("" when it cannot be used).
  struct TSources {
    std::function<void(const std::string& modelKey)> EnsureModel;
    std::function<void(const std::string& modelKey, THashTree& periods)> GetPeriods;
    std::function<std::string(const std::string& formFile)> FormFileName;
  };
  using TValuesProc = std::function<void(TStringList& values)>;

  // Starts the thread over the forms and pages of menu that have a form
  // file and a key.
  TTaxisRelations(const TXmlNode& menu, TSources sources);
  ~TTaxisRelations() override;

  void Stop() override;
  bool Running() const { return running_.load(std::memory_order_acquire); }

  // The keys of the forms sharing a fact with formKey (formKey itself when
  // two of its own cells show one fact); nullptr while running or when none.
  THashTree* GetRelatedForms(const std::string& formKey);
  // Fills menuItem with the forms that use the open axis, by their caption
  // paths, leaving out those of leaveOut; a click on an item opens the form
  // through open with the "name=value" lines values gives. The items hold
  // values themselves, so they stay right (and safe) after another menu was
  // built or this object was freed. Empty while running.
  void BuildRelatedFormsMenu(TTaxisMenuItem& menuItem, const std::string& axis,
                             const TTaxisMenuItem::TOpenEvent& open, const TStringList& leaveOut,
                             TValuesProc values);
  void GetOpenDimensions(TStringList& list);
  void GetOpenDimensionConcepts(const std::string& dimension, const std::string& periodValue, TStringList& list);

 private:
  void Execute();
  // False when the node's sub-items came out empty; a form's click asks
  // values for its restrictions.
  bool AddMenuItems(TTaxisMenuItem& parent, THashTree& tree, const TTaxisMenuItem::TOpenEvent& open,
                    const TStringList& leaveOut, const std::shared_ptr<const TValuesProc>& values);
  static void OpenRelatedForm(TTaxisMenuItem& item, const TValuesProc& values);

  TXmlNode menu_;
  TSources sources_;
  THashTree axisForms_;
  THashTree formRelations_;
  THashTree openDimensions_;
  std::atomic<bool> running_{true};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The relations of the process-wide configuration and runtime (TStructure,
// TProxy) become what StartTaxisRelations creates.
void RegisterTaxisRelationsFactory();

// The keys of the forms sharing facts with formKey, from the process-wide
// relations thread; false while it runs, when there is none or the form has
// no such forms.
bool RelatedFormsOf(const std::string& formKey, std::vector<std::string>& forms);

}  // namespace tarq
