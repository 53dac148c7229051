// The group operations over many report parts, each worked by a part held
// without a window: the group recalculation "Пересчет показателей отчета"
// recalculates and saves the models of a list the users of a data place
// share ("recalculate.xml" in the data folder), and the zero clearing
// "Очистка числовых нулевых показателей" empties the numeric zeros of the
// checked forms and pages. These are the two windows' models; their views
// (editor/groups/qt/) show them modally through the installed runners.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/reportpart.h"
#include "platform/xmldom.h"
#include "xmls/xmltreelist.h"

namespace tarq {

class IUiPump;
class TProxy;
class TStream;
class TStructure;
class TXBRLRepGrid;

inline constexpr char kRecalculateAllCaption[] = "Пересчет показателей отчета";
inline constexpr char kClearZeroNumericsCaption[] = "Очистка числовых нулевых показателей";
inline constexpr char kRecalculateListFile[] = "recalculate.xml";
// What to do after a run the store cut short (the models left named before).
inline constexpr char kGroupCutShortTodo[] =
    "Невыполненные остались отмеченными: запустите операцию снова, когда хранилище освободится.";
// The suffix of an alternative representation's key and caption.
inline constexpr char kAlternativeKeySuffix[] = "_imp";
inline constexpr char kAlternativeCaptionSuffix[] = " [=]";

// Puts before every form or page below root that has a form file, a key and
// an alternative form file ("xmlm_import") a copy of it for the alternative
// representation: its form file the alternative one, "_imp" after its key,
// " [=]" after its caption.
void AddAlternativeRepresentations(const TXmlNode& root);

// The captions from the top of a menu tree down to node joined by "/".
std::string CaptionPath(const TVXMLTreeNode* node);

// The work on one part: its key, and where the hidden part's status texts
// go; false when the part was passed over (its warning said why).
using TGroupPartOperation =
    std::function<bool(const std::string& key, const IReportPart::TStatusEvent& status)>;

// The progress panel of a run.
struct TGroupProgress {
  bool Visible = false;
  std::string KeyLabel;
  std::string PathLabel;
  std::string StatusLabel;
  int Max = 0;
  int Position = 0;
};

// What both windows share: the menu tree with the alternative
// representations, the progress panel, the stop request and the buttons.
class TGroupOperationForm {
 public:
  // Over the menu tree of its window.
  explicit TGroupOperationForm(TVXMLTreeList& menu) : Menu(menu) {}
  virtual ~TGroupOperationForm() = default;
  TGroupOperationForm(const TGroupOperationForm&) = delete;
  TGroupOperationForm& operator=(const TGroupOperationForm&) = delete;

  // facade: the façade to use (empty: the process-wide one); operation: the
  // work on one part (empty: the registry's).
  void SetFacade(std::function<TProxy*()> facade) { facade_ = std::move(facade); }
  void SetOperation(TGroupPartOperation operation) { operation_ = std::move(operation); }
  // Messages are processed through pump (null: none).
  void SetPump(IUiPump* pump) { pump_ = pump; }

  // The menu tree: "Все модели в отчете" of the recalculation, the checked
  // tree of the zero clearing.
  TVXMLTreeList& Menu;
  TGroupProgress Progress;
  // Both buttons ("Закрыть" among them); disabled while a run goes on.
  bool ButtonsEnabled = true;
  // The view shows the panel, the labels and the buttons anew.
  std::function<void()> OnChanged;

  // "Прервать": the run ends after the part in work.
  void Stop() { stopRequested_ = true; }
  bool StopRequested() const { return stopRequested_; }
  // Every status text of the hidden part goes to the status label.
  void ShowModelStatus(TXBRLRepGrid* grid, const std::string& text);
  // Whether closing is allowed now.
  bool CloseQuery() const { return ButtonsEnabled; }
  // Where the window keeps its column widths: "software\morvanel\xbrlReports\",
  // its storage name, "\" and the product prefix.
  std::string StorageKey();

 protected:
  virtual const char* StorageName() const = 0;
  TProxy& Facade();
  TStructure& Configuration();
  // The menu tree, once: built when it holds no item and no form yet.
  void BuildMenu();
  void ProcessMessages();
  void Changed();
  // Works every node of nodes that is due at the moment the walk reaches
  // it, in order: its key worked with the path pathOf gives, then the node
  // unchecked in tree. The panel shows meanwhile; an error of a part hides
  // it, enables the buttons and propagates, one of the store (busy, out of
  // reach) as EStoreCutShort naming the parts done and those left checked.
  void RunChecked(TVXMLTreeList& tree, const std::vector<TVXMLTreeNode*>& nodes,
                  const std::function<bool(const TVXMLTreeNode&)>& due,
                  const std::function<std::string(const TVXMLTreeNode&)>& pathOf, bool recalculate);

 private:
  std::function<TProxy*()> facade_;
  TGroupPartOperation operation_;
  IUiPump* pump_ = nullptr;
  bool stopRequested_ = false;
  TXmlDocument menuDocument_;
};

// The group recalculation window's model.
class TrecalculateAllFrm : public TGroupOperationForm {
 public:
  // Over the trees of its window; sets them up.
  TrecalculateAllFrm(TVXMLTreeList& menu, TVXMLTreeList& list);

  // "Модели для пересчета": top-level "model" entries with "key",
  // "description" and the check attribute "check".
  TVXMLTreeList& List;
  std::string ChosenKey;
  std::string ChosenPath;

  // What opening does before the window shows: the menu tree built once,
  // the list read from the data place (empty when there is no list yet).
  // A file that is no list is refused (EFormatError) and kept.
  void Open();
  // The menu tree's focused node changed.
  void MenuChanged();
  // A double click in the menu tree: an item opens or closes; a chosen
  // form or page is selected in the list, or appended unchecked.
  void MenuDblClick();
  // "Пересчитать отмеченные модели": every checked entry in list order,
  // unchecked once done. A part's error ends the run and propagates; the
  // entry stays checked.
  void RecalculateChecked();
  // Writes the list to the data place; false (nothing written) while a run
  // goes on. Nothing is written when the last opening could not read the
  // list; a write the data place refuses throws EInOutError.
  bool Close();

  // "recalculate.xml" in the current data folder.
  std::string ListFileName();
  // The list as the file holds it, and back.
  void SaveList(TStream& stream);
  void LoadList(TStream& stream);

 protected:
  const char* StorageName() const override { return "recalculateForm"; }

 private:
  // The last opening read the list: closing may write it.
  bool listRead_ = false;
};

// The zero clearing window's model.
class TclearZeroNumericsFrm : public TGroupOperationForm {
 public:
  // Over the tree of its window; sets it up.
  explicit TclearZeroNumericsFrm(TVXMLTreeList& menu);

  // What opening does before the window shows: the menu tree built once.
  void Open();
  // "Выбрать / Снять все".
  void CheckAll(bool checked);
  // "Очистить числовые нулевые показатели выбранных моделей": every checked
  // form or page, children before their parents, unchecked once done; a
  // form whose pages were all done is unchecked with them and passed over.
  // A part's error ends the run and propagates.
  void ClearChecked();

 protected:
  const char* StorageName() const override { return "clearZeroNumericsForm"; }
};

// The window of a group operation: made once over its form and kept for
// the run of the program; Execute shows it modally.
template <class Form>
class TGroupWindow {
 public:
  virtual ~TGroupWindow() = default;
  virtual Form& Model() = 0;
  virtual void Execute() = 0;
};
using TRecalculateAllWindow = TGroupWindow<TrecalculateAllFrm>;
using TClearZeroNumericsWindow = TGroupWindow<TclearZeroNumericsFrm>;

// The windows install their makers; without one a window has no view (its
// form's trees are its own) and Execute shows nothing.
void SetRecalculateAllMaker(std::function<std::unique_ptr<TRecalculateAllWindow>()> maker);
void SetClearZeroNumericsMaker(std::function<std::unique_ptr<TClearZeroNumericsWindow>()> maker);
// The windows, made on first use.
TRecalculateAllWindow& RecalculateAllWindow();
TClearZeroNumericsWindow& ClearZeroNumericsWindow();

// The window made on first use, its form opened, then shown modally.
void ShowRecalculateAll();
void ShowClearZeroNumerics();
// Frees both windows (before the user interface ends); the next Show makes
// them anew.
void FreeGroupOperationWindows();

}  // namespace tarq
