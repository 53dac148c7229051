// What the export and print windows share: the menu set as a tree of forms
// with check boxes, the walk over the checked forms, the services their
// hidden report grids use (the façade, the registry that prepares a grid
// for a model, the configuration's dictionaries) and their options kept in
// the settings store under a key of their own and the product prefix.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/xmldom.h"

namespace tarq {

class IFastDictionary;
class TEditorReportForms;
class THashTree;
class TProxy;
class TSettingsStore;
class TStructure;
class TVXMLTreeList;
class TXBRLRepGrid;

// Where the tree's column widths go among the options.
inline constexpr char kFormsTreeWidths[] = "VXMLTreeList1.ColWidths";

// Gives tree the menu's rules (item, form and page, each with a check box
// bound to "@check") and its two columns: the caption and "Описание".
void SetupFormsTree(TVXMLTreeList& tree);
// A copy of the menu of menuSet into tree, so that ticks never reach the
// configuration; an empty tree without a menu set.
void LoadFormsTree(TVXMLTreeList& tree, const TXmlNode& menuSet);
// "Выбрать / Снять все": checks or unchecks every top-level node.
void CheckAllForms(TVXMLTreeList& tree, bool checked);

// The text of an output that finds no form or page ticked.
inline constexpr char kNoFormChosen[] = "Не выбрано ни одной формы";

// A form of the tree ticked whole, or through some of its pages.
struct TCheckedForm {
  TXmlNode Element;
  std::string Caption;
  // The captions of its ancestors below the top level, each followed by
  // "_", then its own caption.
  std::string CaptionPath;
  // The caption of its top-level ancestor; empty for a form at the top.
  std::string TopCaption;
  // Every caption from the top down to its own, joined by "_".
  std::string FullPath;
  // Ticked whole: its own model goes out too, not only its pages.
  bool Whole = false;
  // The elements of its ticked pages, in order.
  std::vector<TXmlNode> Pages;
  // What goes out of it: its own element when ticked whole and it has a
  // model file, then its ticked pages that have one.
  std::vector<TXmlNode> Models() const;
};
// The forms ticked whole or in part, in document order: a page ticked on
// its own is output as its form's part.
std::vector<TCheckedForm> CheckedForms(const TVXMLTreeList& tree);

// The services behind the windows; empty members take the program's own.
struct TFormsOutputServices {
  // Empty: the process-wide façade.
  std::function<TProxy*()> Facade;
  // The registry that prepares and fills grids. Empty: the process-wide
  // one, or without it a registry of the window's own over Facade.
  std::function<TEditorReportForms*()> Registry;
  // The configuration's value dictionaries (list -> value -> text). Null:
  // the process-wide ones.
  THashTree* ValueDictionaries = nullptr;
  // Opens a file or a folder with the desktop, deleting the file a while
  // later when asked. Empty: ShowFile.
  std::function<void(const std::string& path, bool autoDelete)> Open;
  std::function<void()> ProcessMessages;
  // The window the messages belong to.
  void* Owner = nullptr;
};

// The façade and registry of services, resolved once per run.
class TFormsOutputContext {
 public:
  explicit TFormsOutputContext(const TFormsOutputServices& services);
  ~TFormsOutputContext();
  TFormsOutputContext(const TFormsOutputContext&) = delete;
  TFormsOutputContext& operator=(const TFormsOutputContext&) = delete;

  // Raise while the façade is not there.
  TProxy& Facade();
  TEditorReportForms& Registry();
  const THashTree* ValueDictionaries() const;

 private:
  const TFormsOutputServices& services_;
  std::unique_ptr<TEditorReportForms> own_;
};

// A plain dictionary for a list id ending in ".dic" (in any case): coder id
// the id, the file place given and the file fileName of the configuration
// folder. Null for other ids and for a file name that would lead out of the
// configuration folder.
std::shared_ptr<IFastDictionary> LoadPlainDictionary(const TStructure& configuration, const std::string& id,
                                                     const std::string& filePlace, const std::string& fileName);
// The text the value dictionaries hold for value in list; value itself
// when they hold none (or there are none).
std::string GetDictText(const THashTree* dictionaries, const std::string& list, const std::string& value);
// Gives a hidden grid the plain dictionaries as its loader and, with texts,
// the value dictionaries' texts of list values; then it loads its
// dictionaries.
void LoadFormDictionaries(TXBRLRepGrid& grid, const TStructure& configuration, const THashTree* dictionaries,
                          bool texts);

// The values of a window's options, each by its stored name.
struct TStoredOptions {
  std::vector<std::pair<std::string, bool*>> Flags;
  std::vector<std::pair<std::string, int*>> Numbers;
  std::vector<std::pair<std::string, std::string*>> Texts;
};
// key + "\" + prefix.
std::string FormOptionsKey(const std::string& key, const std::string& prefix);
// Values not stored keep what the options hold; a store that cannot be
// reached changes nothing.
void ReadFormOptions(const std::string& key, const TStoredOptions& options);
// A store that cannot be written loses the options, not the work.
void WriteFormOptions(const std::string& key, const TStoredOptions& options);

}  // namespace tarq
