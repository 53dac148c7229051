/*
 * Shared model and two forms for the group operations. BuildMenu loads a private copy of the
 * configuration's menu set, adding alternative representations, into the menu tree. RunChecked
 * walks the given nodes and works each due one through the installed operation or the registry,
 * unchecking it once worked. Each Show function takes its window from a static slot, made once by
 * the installed maker or as a viewless window, then opens its form before Execute. The
 * recalculation list travels through the façade as "recalculate.xml". Close writes it only after
 * an Open whose LoadList succeeded.
 */
#include "editor/groups/groupoperations.h"

#include <tuple>
#include <vector>

#include "editor/reportforms.h"
#include "editor/uipump.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "runtime/datapath.h"
#include "runtime/facade.h"
#include "runtime/storecutshort.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// Selects forms and pages at any depth below the context node whose xmlm and key are both present
// and non-empty; a missing attribute fails the comparison as well.
constexpr char kFormsAndPages[] = ".//*[(self::form or self::page) and @xmlm!='' and @key!='']";
// SaveList prepends this because it writes only the document element's XML, not the whole
// document.
constexpr char kListDeclaration[] = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
constexpr char kListRoot[] = "root";
constexpr char kListCollection[] = "recalculate";
constexpr char kListEntry[] = "model";
constexpr char kListCheck[] = "check";
constexpr char kMenuCheck[] = "checked";
constexpr char kNoFacadeText[] = "Нет связи с XBRL сервером";

bool IsFormOrPage(const TVXMLTreeNode& node) { return node.TagName == "form" || node.TagName == "page"; }

std::string Attribute(const TVXMLTreeNode& node, const char* name) {
  // A node without an element reads every attribute as empty, the same as a missing attribute.
  return node.Element ? node.Element.GetAttribute(name) : std::string();
}

TVTagItem MenuRule(const char* tag, std::vector<std::string> children, const char* check) {
  TVTagItem rule;
  rule.TagName = tag;
  rule.Tags = std::move(children);
  rule.CheckAttribute = check;
  return rule;
}

TXMLColumnItem MenuColumn(const char* xpath, const char* caption, int width) {
  TXMLColumnItem column = MakeXMLColumn(xpath, caption, width);
  // The rules have no captions to show before the menu's own.
  column.HideTagCaption = true;
  return column;
}

// The menu tree's rules, with check boxes under the check attribute (none
// when empty).
void SetupMenuTree(TVXMLTreeList& tree, const char* check) {
  // Items hold items or forms, forms hold pages, and pages are leaves; every level shares the one
  // check attribute.
  tree.AllTags = {MenuRule("item", {"item", "form"}, check), MenuRule("form", {"page"}, check),
                  MenuRule("page", {}, check)};
  tree.RootTags = {"item", "form"};
  // The recalculation passes "" and gets no check boxes; the zero clearing passes "checked".
  tree.EnableChecks = *check != '\0';
  tree.EnableReorder = false;
  tree.AutoMenu = false;
}

// Every node below parent, each node's children before the node itself,
// siblings in order.
void PostOrder(const TVXMLTreeNode& parent, std::vector<TVXMLTreeNode*>& nodes) {
  // Example: item A holding form F with pages P1 and P2 gives P1, P2, F, A; parent itself is never
  // added.
  for (TVXMLTreeNode* child = parent.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    PostOrder(*child, nodes);
    nodes.push_back(child);
  }
}

}  // namespace

void AddAlternativeRepresentations(const TXmlNode& root) {
  const TXmlNodeList nodes = root.SelectNodes(kFormsAndPages);
  // Each copy goes directly before its original. Example: key "b1", caption "Balance", xmlm_import
  // "x.xml" gives a deep copy with key "b1_imp", caption "Balance [=]" and xmlm "x.xml".
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    const std::string alternative = it->GetAttribute("xmlm_import");
    if (alternative.empty()) continue;
    TXmlNode copy = it->CloneNode(true);
    copy.SetAttribute("xmlm", alternative);
    copy.SetAttribute("key", it->GetAttribute("key") + kAlternativeKeySuffix);
    copy.SetAttribute("caption", it->GetAttribute("caption") + kAlternativeCaptionSuffix);
    it->Parent().InsertBefore(copy, *it);
  }
}

// Walks upward, prepending each caption. Example: item "A" over form "B" over page "C" gives
// "A/B/C"; an uncaptioned level adds an empty segment.
std::string CaptionPath(const TVXMLTreeNode* node) {
  std::string path;
  for (; node != nullptr; node = node->GetParent()) {
    if (!path.empty()) path = "/" + path;
    path = Attribute(*node, "caption") + path;
  }
  return path;
}

// ---- Shared ------------------------------------------------------------------------------

TProxy& TGroupOperationForm::Facade() {
  // An installed facade function takes precedence over the process-wide Proxy(). A null from
  // either throws the no-connection error, so callers never hold a null façade.
  TProxy* facade = facade_ ? facade_() : Proxy();
  if (facade == nullptr) throw Exception(kNoFacadeText);
  return *facade;
}

TStructure& TGroupOperationForm::Configuration() { return Facade().Configuration(); }

std::string TGroupOperationForm::StorageKey() {
  return std::string("software\\morvanel\\xbrlReports\\") + StorageName() + "\\" + Configuration().GetPrefix();
}

void TGroupOperationForm::BuildMenu() {
  // Once built, later openings keep the tree as it stands, checks included.
  if (Menu.CountTags("item") != 0 || Menu.CountTags("form") != 0) return;
  const TXmlNode set = Configuration().GetMenuSet();
  if (!set) return;
  // A copy of its own: the alternatives and the checks never reach the
  // configuration.
  menuDocument_ = TXmlDocument();
  // Reparsing the set's XML gives a document the later edits cannot write back into.
  menuDocument_.LoadXML(set.Xml());
  const TXmlNode menu = menuDocument_.DocumentElement().SelectSingleNode("menu");
  if (!menu) return;
  AddAlternativeRepresentations(menu);
  Menu.LoadXML(menu);
}

void TGroupOperationForm::ProcessMessages() {
  if (pump_ != nullptr) pump_->ProcessMessages();
}

void TGroupOperationForm::Changed() {
  if (OnChanged) OnChanged();
}

void TGroupOperationForm::ShowModelStatus(TXBRLRepGrid*, const std::string& text) {
  Progress.StatusLabel = text;
  Changed();
}

void TGroupOperationForm::RunChecked(TVXMLTreeList& tree, const std::vector<TVXMLTreeNode*>& nodes,
                                     const std::function<bool(const TVXMLTreeNode&)>& due,
                                     const std::function<std::string(const TVXMLTreeNode&)>& pathOf,
                                     bool recalculate) {
  // Buttons go off first so CloseQuery refuses closing for the whole run.
  ButtonsEnabled = false;
  Progress = TGroupProgress{};
  std::vector<const TVXMLTreeNode*> counted;
  // Snapshot of the parts due at the start; on a store error it is filtered again to name those
  // still checked.
  for (const TVXMLTreeNode* node : nodes)
    if (due(*node)) counted.push_back(node);
  Progress.Max = static_cast<int>(counted.size());
  stopRequested_ = false;
  Progress.Visible = true;
  Changed();
  const IReportPart::TStatusEvent status = [this](TXBRLRepGrid* grid, const std::string& text) {
    ShowModelStatus(grid, text);
  };
  // Example: path "A/B" and key "k" give "A/B (k)"; an empty path gives just "k".
  const auto nameOf = [&](const TVXMLTreeNode& node) {
    const std::string path = pathOf(node);
    const std::string key = Attribute(node, "key");
    return path.empty() ? key : path + " (" + key + ")";
  };
  const auto ended = [this] {
    Progress.Visible = false;
    ButtonsEnabled = true;
    Changed();
  };
  std::vector<std::string> done;
  try {
    for (TVXMLTreeNode* node : nodes) {
      if (!due(*node)) continue;
      const std::string key = Attribute(*node, "key");
      Progress.KeyLabel = key;
      Progress.PathLabel = pathOf(*node);
      Changed();
      // Lets the view repaint the labels and a Stop click reach stopRequested_.
      ProcessMessages();
      bool worked = false;
      // With neither an operation nor a registry, worked stays false and the node stays checked.
      if (operation_) {
        worked = operation_(key, status);
      } else if (TEditorReportForms* registry = EditorReportForms()) {
        worked = recalculate ? registry->RecalculateModel(key, status) : registry->ClearZeroNumerics(key, status);
      }
      ++Progress.Position;
      // Passed over, it stays checked for the next run, as one that failed.
      if (worked) {
        tree.SetCheckState(*node, false);
        done.push_back(nameOf(*node));
      }
      Changed();
      ProcessMessages();
      // Stop is checked only here, so the part in work always finishes.
      if (stopRequested_) break;
    }
  } catch (const std::exception& error) {
    // The panel is hidden and buttons enabled before any rethrow, whatever the error.
    ended();
    if (!IsStoreUnavailable(error)) throw;
    // The store's busy answer aborts its command silently; the run says
    // where it stopped. What is left is what stays checked.
    std::vector<std::string> left;
    for (const TVXMLTreeNode* node : counted)
      if (due(*node)) left.push_back(nameOf(*node));
    throw EStoreCutShort(error, done, left, kGroupCutShortTodo);
  } catch (...) {
    ended();
    throw;
  }
  ended();
}

// ---- Group recalculation -------------------------------------------------------------------

TrecalculateAllFrm::TrecalculateAllFrm(TVXMLTreeList& menu, TVXMLTreeList& list)
    : TGroupOperationForm(menu), List(list) {
  // No check attribute: the menu tree shows no check boxes.
  SetupMenuTree(Menu, "");
  Menu.Columns = {MenuColumn("@caption", "", 250), MenuColumn("@description", "", 200),
                  MenuColumn("@key", "", 100)};
  Menu.Loaded();
  Menu.OnChange = [this](TVXMLTreeList&) { MenuChanged(); };
  // A double click chooses the model for the list (MenuDblClick); the
  // menu's elements are not edited here.
  Menu.EditDblClick = false;

  TVTagItem entry;
  entry.TagName = kListEntry;
  entry.CheckAttribute = kListCheck;
  // Entries are flat: the "model" rule lists no child tags.
  List.AllTags = {entry};
  List.RootTags = {kListEntry};
  List.EnableChecks = true;
  List.EnableReorder = true;
  List.AutoMenu = true;
  List.Columns = {MenuColumn("@key", "", 100), MenuColumn("@description", "", 300)};
  List.Loaded();
}

std::string TrecalculateAllFrm::ListFileName() {
  return ExtractFilePath(Configuration().GetDataFileName()) + kRecalculateListFile;
}

void TrecalculateAllFrm::SaveList(TStream& stream) {
  TXmlDocument document(kListRoot);
  const TXmlNode collection = document.DocumentElement().AppendChild(document.CreateElement(kListCollection));
  List.SaveXML(collection);
  // Written in windows-1251 to match the declaration placed before it.
  const std::string bytes = kListDeclaration + document.DocumentElement().Xml("windows-1251");
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TrecalculateAllFrm::LoadList(TStream& stream) {
  TXmlDocument document;
  TXmlNode collection;
  // No list yet: the list starts empty. A file that is not a list stays as
  // it is: writing an empty list over it at the close would lose every
  // user's entries.
  if (stream.Size() > 0) {
    const std::string file = ListFileName();
    if (!document.TryLoadFromStream(stream, PlaceDocumentNodes(Configuration().DataPath())))
      throw EFormatError("Файл \"" + file + "\" поврежден и не будет изменен: " + document.ParseError().Message);
    // A document with another root name leaves collection empty and falls to the refusal below.
    if (document.DocumentElement().Name() == kListRoot)
      collection = document.DocumentElement().SelectSingleNode(kListCollection);
    if (!collection)
      throw EFormatError("Файл \"" + file + "\" не является списком моделей для пересчета и не будет изменен");
  } else {
    document = TXmlDocument(kListRoot);
    collection = document.DocumentElement().AppendChild(document.CreateElement(kListCollection));
  }
  List.LoadXML(collection);
}

void TrecalculateAllFrm::Open() {
  BuildMenu();
  // Until the list is read, closing writes nothing.
  listRead_ = false;
  TMemoryStream stream;
  // If LoadList throws, listRead_ stays false and Close writes nothing over the file.
  Facade().GetStream(ListFileName(), stream);
  stream.SetPosition(0);
  LoadList(stream);
  listRead_ = true;
  Changed();
}

void TrecalculateAllFrm::MenuChanged() {
  ChosenKey.clear();
  ChosenPath.clear();
  TVXMLTreeNode* node = Menu.GetFocusedNode();
  // Only a form or page with a form file becomes the choice; anything else leaves it cleared, so a
  // double click adds nothing.
  if (node == nullptr || !IsFormOrPage(*node) || Attribute(*node, "xmlm").empty()) return;
  ChosenKey = Attribute(*node, "key");
  ChosenPath = CaptionPath(node);
}

void TrecalculateAllFrm::MenuDblClick() {
  TVXMLTreeNode* node = Menu.GetFocusedNode();
  // A focused item has cleared ChosenKey in MenuChanged, so for items this toggle is all that
  // happens.
  if (node != nullptr && node->TagName == "item") node->SetExpanded(!node->Expanded());
  if (ChosenKey.empty()) return;
  // No duplicates: an entry with the chosen key is focused instead of added again.
  for (int i = 0; i < List.TopLevelCount(); ++i) {
    TVXMLTreeNode* entry = List.TopLevel(i);
    if (Attribute(*entry, "key") == ChosenKey) {
      List.SetFocusedNode(entry);
      return;
    }
  }
  // A null entry from AddRootItem leaves the list unchanged.
  TVXMLTreeNode* entry = List.AddRootItem(kListEntry);
  if (entry == nullptr) return;
  entry->SetAttribute("key", ChosenKey);
  entry->SetAttribute("description", ChosenPath);
}

void TrecalculateAllFrm::RecalculateChecked() {
  std::vector<TVXMLTreeNode*> entries;
  for (int i = 0; i < List.TopLevelCount(); ++i) entries.push_back(List.TopLevel(i));
  // The run follows the top-level order, which the user may rearrange since reordering is enabled.
  RunChecked(
      List, entries, [](const TVXMLTreeNode& entry) { return entry.CheckState() == TVCheckState::Checked; },
      [](const TVXMLTreeNode& entry) { return Attribute(entry, "description"); }, true);
}

bool TrecalculateAllFrm::Close() {
  // While a run goes on this answers false and writes nothing.
  if (!CloseQuery()) return false;
  // A list that was never read closes without a write, keeping the stored file intact.
  if (!listRead_) return true;
  TMemoryStream stream;
  SaveList(stream);
  TProxy& facade = Facade();
  // Example message: the file name, then ": " and the server's reason when it gives one.
  if (!facade.PutStream(ListFileName(), stream)) {
    const std::string reason = facade.GetServerError();
    throw EInOutError("Не удается записать файл \"" + ListFileName() + "\"" + (reason.empty() ? "" : ": " + reason));
  }
  return true;
}

// ---- Zero clearing ---------------------------------------------------------------------------

TclearZeroNumericsFrm::TclearZeroNumericsFrm(TVXMLTreeList& menu) : TGroupOperationForm(menu) {
  SetupMenuTree(Menu, kMenuCheck);
  TXMLColumnItem description = MenuColumn("@description", "Описание", 300);
  Menu.Columns = {MenuColumn("@caption", "", 300), description};
  Menu.Loaded();
}

void TclearZeroNumericsFrm::Open() {
  BuildMenu();
  Changed();
}

void TclearZeroNumericsFrm::CheckAll(bool checked) {
  if (checked)
    Menu.CheckAll();
  else
    Menu.UncheckAll();
}

void TclearZeroNumericsFrm::ClearChecked() {
  std::vector<TVXMLTreeNode*> nodes;
  // Walks the whole menu from its root, children before parents.
  PostOrder(Menu.Root(), nodes);
  // A form's pages come before it; unchecking the first of them has taken
  // the form's own check before the walk reaches it.
  RunChecked(
      Menu, nodes,
      [](const TVXMLTreeNode& node) { return node.CheckState() == TVCheckState::Checked && IsFormOrPage(node); },
      [](const TVXMLTreeNode& node) { return CaptionPath(&node); }, false);
}

// ---- The windows ----------------------------------------------------------------------------

namespace {

// A window without a view: the form over trees of its own.
template <class Form, class... Trees>
class THeadlessWindow : public TGroupWindow<Form> {
 public:
  // trees_ is declared before form_, so the trees are constructed first and the form is given
  // references to live objects; swapping the members would break this.
  THeadlessWindow() : form_(std::get<Trees>(trees_)...) {}
  Form& Model() override { return form_; }
  void Execute() override {}

 private:
  std::tuple<Trees...> trees_;
  Form form_;
};

// Distinct types for the trees of one window.
struct TMenuTree : TVXMLTreeList {};
struct TListTree : TVXMLTreeList {};

template <class Window>
struct TWindowSlot {
  std::function<std::unique_ptr<Window>()> Maker;
  std::unique_ptr<Window> Made;
};

TWindowSlot<TRecalculateAllWindow>& RecalculateSlot() {
  // A function-local static, created on first call and kept for the process.
  static TWindowSlot<TRecalculateAllWindow> slot;
  return slot;
}

TWindowSlot<TClearZeroNumericsWindow>& ClearZerosSlot() {
  static TWindowSlot<TClearZeroNumericsWindow> slot;
  return slot;
}

template <class Window, class Headless>
Window& WindowOf(TWindowSlot<Window>& slot) {
  // Made once; a maker installed after that takes effect only after FreeGroupOperationWindows
  // resets the slot.
  if (!slot.Made) slot.Made = slot.Maker ? slot.Maker() : std::make_unique<Headless>();
  return *slot.Made;
}

}  // namespace

void SetRecalculateAllMaker(std::function<std::unique_ptr<TRecalculateAllWindow>()> maker) {
  RecalculateSlot().Maker = std::move(maker);
}

void SetClearZeroNumericsMaker(std::function<std::unique_ptr<TClearZeroNumericsWindow>()> maker) {
  ClearZerosSlot().Maker = std::move(maker);
}

TRecalculateAllWindow& RecalculateAllWindow() {
  return WindowOf<TRecalculateAllWindow, THeadlessWindow<TrecalculateAllFrm, TMenuTree, TListTree>>(
      RecalculateSlot());
}

TClearZeroNumericsWindow& ClearZeroNumericsWindow() {
  return WindowOf<TClearZeroNumericsWindow, THeadlessWindow<TclearZeroNumericsFrm, TMenuTree>>(ClearZerosSlot());
}

void ShowRecalculateAll() {
  TRecalculateAllWindow& window = RecalculateAllWindow();
  // Open runs before Execute, so the list is read first; if Open throws, the window is not shown.
  window.Model().Open();
  window.Execute();
}

void ShowClearZeroNumerics() {
  TClearZeroNumericsWindow& window = ClearZeroNumericsWindow();
  window.Model().Open();
  window.Execute();
}

void FreeGroupOperationWindows() {
  // Destroys the windows with their forms; the next lookup makes them again through the current
  // maker.
  RecalculateSlot().Made.reset();
  ClearZerosSlot().Made.reset();
}

}  // namespace tarq
