/*
 * Turns the progress records of a validation run into the protocol document and answers the
 * window's buttons. RenderProgressRecord takes each record, picks a renderer by its Kind and then
 * pumps messages. The renderers share CurrentBlock and the named Stack. A role begin clears the
 * stack and pushes its block, a firing pushes its variables table, each variable pushes its nested
 * tbody, and an orFilter pushes the block it leaves. Later records unwind to the entry they need
 * by name. Formula values gather in the Variable vectors and go into the saved FormulaCell when
 * the next formula or a repeated firing arrives.
 */
#include "editor/validation/protocolform.h"

#include <chrono>
#include <thread>

#include "editor/uipump.h"
#include "runtime/messagehook.h"

namespace tarq {

namespace {

// Names of stack entries: a role's block, a firing's variables table, a variable's nested tbody,
// and the block an orFilter left. Then the two shades that alternate on variable rows; the first
// also marks a firing's block.
constexpr char kRoleBegin[] = "rolebegin";
constexpr char kTable[] = "tbl";
constexpr char kVariableDump[] = "vardump";
constexpr char kFilter[] = "filter";
constexpr char kFiringShade[] = "#c3ffb0";
constexpr char kOtherShade[] = "#aae7a7";

// Texts of records go into the page as text: fact values, formulas and
// messages come from the data, external XBRL files among them.
std::string AsText(std::string_view text) {
  std::string html;
  AppendHtmlEscaped(html, text, false);
  return html;
}

// True for an empty text too, since find_first_not_of then finds nothing.
bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// What changes on an element after it was made is its own style; what
// elements share when they are made, a shared one.
void Show(THtmlElement* element) {
  // These helpers accept null, so a renderer may pass a block that is missing without checking.
  if (element != nullptr) element->SetStyle("display", "");
}

void SetBackground(THtmlElement* element, const char* colour) {
  if (element != nullptr) element->SetStyle("background-color", colour);
}

THtmlElement* ParentOf(THtmlElement* element) {
  return element != nullptr ? element->Parent() : nullptr;
}

// The parent's left padding plus 25 pixels: no element or no padding gives "25px", and "25px"
// gives "50px", so each nesting level indents one step more.
std::string PaddingPlus25(const THtmlElement* element) {
  return std::to_string(StyleInteger(element != nullptr ? element->GetStyle("padding-left") : "") + 25) +
         "px";
}

}  // namespace

TxbrlHTMLProtocolForm::TxbrlHTMLProtocolForm(IUiPump& pump)
    : pump_(pump), document_(std::make_unique<TProtocolDocument>()) {}

TxbrlHTMLProtocolForm::~TxbrlHTMLProtocolForm() = default;

void TxbrlHTMLProtocolForm::ControlsChanged() {
  if (Window != nullptr) Window->ControlsChanged();
}

void TxbrlHTMLProtocolForm::NewDocument() {
  // These pointers lead into the old document, so they are cleared before it is replaced. A stack
  // that exists becomes empty, and the counter lets the window notice the new document.
  MainBlock = CurrentBlock = LoadingBlock = FormulaCell = nullptr;
  if (Stack) Stack = std::make_unique<TMiniStack>();
  document_ = std::make_unique<TProtocolDocument>();
  ++documentNumber_;
}

void TxbrlHTMLProtocolForm::StartProtocol() {
  document_->Body()->RemoveChildren();
  MainBlock = CurrentBlock = AddText(document_->Body(), kProtocolCaption, 16, "bold", "black");
  // The stack is made here for the run; RenderProgressRecord also makes one when a record comes
  // first.
  Stack = std::make_unique<TMiniStack>();
}

void TxbrlHTMLProtocolForm::ProcessMessages() { pump_.ProcessMessages(); }

// ---- Window handlers ---------------------------------------------------------------

void TxbrlHTMLProtocolForm::btnPrintClick() {
  if (Window != nullptr) Window->PrintPreview();
}

void TxbrlHTMLProtocolForm::SpeedButton1Click() {
  if (Window != nullptr) Window->ShowFindDialog();
}

void TxbrlHTMLProtocolForm::BtnStopClick() {
  // Tag 1 is a request read by the next RenderProgressRecord, which sets Stop and disables the
  // button; the message pass lets the notice appear while the run goes on.
  BtnStop.Tag = 1;
  AddText(MainBlock, "Ожидание прерывания операции по запросу пользователя...", 14, "bold", "blue");
  ProcessMessages();
}

bool TxbrlHTMLProtocolForm::FormCloseQuery() {
  // Closing is allowed only while Idle; otherwise the refusal is shown and the window stays open.
  if (Idle) return true;
  MessageHook(nullptr, "Окно закрыть невозможно до окончания\r\nактивной операции", "Уведомление",
              kMbIconError);
  return false;
}

void TxbrlHTMLProtocolForm::btnBrowserClick() {
  // Both callbacks must be set, and the file is opened only when it exists.
  if (ProtocolFileExists && OpenProtocolFile && ProtocolFileExists(ProtocolPath))
    OpenProtocolFile(ProtocolPath);
}

// ---- Rendering -------------------------------------------------------------------

THtmlElement* TxbrlHTMLProtocolForm::AddText(THtmlElement* parent, const std::string& text, int size,
                                             const char* weight, const char* colour) {
  return AddTextElement(*document_, parent, text, "center", size, weight, colour);
}

void TxbrlHTMLProtocolForm::UnwindTo(const char* name) {
  if (!Stack) return;
  // IndexOfName gives -1 for an absent name, and Unwind(-1) returns null without touching the
  // stack, so CurrentBlock then stays unchanged.
  if (THtmlElement* entry = Stack->Unwind(Stack->IndexOfName(name))) CurrentBlock = entry;
}

void TxbrlHTMLProtocolForm::RenderProgressRecord(bool& Stop, const TestProgressRecord& record) {
  RenderProgressRecord(Stop, record.Kind, record.Number, record.Count, record.Id, record.Text,
                       record.Data);
}

void TxbrlHTMLProtocolForm::RenderProgressRecord(bool& Stop, int Kind, int Number, int Count,
                                                 const std::string& Id, const std::string& Text,
                                                 const std::string& Data) {
  // The stop request is consumed once: Stop is set to true here and never reset, and the button
  // stays disabled.
  if (BtnStop.Tag == 1) {
    BtnStop.Tag = 0;
    BtnStop.Enabled = false;
    ControlsChanged();
    Stop = true;
  }
  // A record that comes before the run laid out its protocol still lands
  // in the document rather than nowhere.
  if (MainBlock == nullptr) MainBlock = document_->Body();
  if (CurrentBlock == nullptr) CurrentBlock = MainBlock;
  if (!Stack) Stack = std::make_unique<TMiniStack>();
  // Only filter details that add nothing skip the message pass; kinds not listed render nothing
  // but still pump.
  bool pump = true;
  switch (Kind) {
    case 1: RenderResult(Number, Count, Id, Text); break;
    case 2: RenderFiring(Id, Text); break;
    case 3: RenderFormula(Text); break;
    case 5: RenderVariable(Text, Data); break;
    case 7: pump = RenderFilterDetail(Text, Data); break;
    case 8: RenderNote(Data); break;
    case 9: RenderRoleBegin(Id); break;
    case 10: RenderRoleEnd(Number, Count); break;
    case 11: RenderValidationError(Id); break;
    default: break;
  }
  if (pump) ProcessMessages();
}

void TxbrlHTMLProtocolForm::RenderResult(int number, int count, const std::string& id,
                                         const std::string& result) {
  // The first record gives the bar its total: number 1 of 40 sets Max to 40, and each record then
  // moves Position.
  if (number == 1) Progress.Max = count;
  Progress.Position = number;
  ControlsChanged();
  if (result == "OK" || result == "WARNING" || result == "ERROR") {
    // Statistics are marked only while the downloaded document is present and has a root;
    // RenderRoleBegin drops it when the download failed.
    if (StatisticsDocument && StatisticsDocument->HasRoot())
      MarkStatistics(StatisticsDocument->Xml(), id, result);
  } else if (result == "TIMEOUT") {
    // A timeout marks the enclosing role block yellow and shows it, so a collapsed role opens on
    // its own.
    UnwindTo(kRoleBegin);
    SetBackground(CurrentBlock, "yellow");
    AddTextElement(*document_, CurrentBlock,
                   AsText("Соотношение:" + id + "; " + "Превышено разрешенное время выполнения." + "\r\n"),
                   "text", 12, "bold", "black");
    AddElement(*document_, CurrentBlock, "br");
    Show(CurrentBlock);
  }
}

void TxbrlHTMLProtocolForm::RenderFiring(const std::string& key, const std::string& title) {
  UnwindTo(kRoleBegin);
  // The id is the text after the first '#', or else the whole key. Keys "f#a1", "f#a1", "f#b2" are
  // numbered 1, 2, then 1 again.
  const size_t hash = key.find('#');
  const std::string id = hash == std::string::npos ? key : key.substr(hash + 1);
  if (id != LastFiringId) {
    LastFiringId = id;
    FiringNumber = 1;
  } else {
    ++FiringNumber;
  }
  TProtocolDocument& doc = *document_;
  SetBackground(CurrentBlock, kFiringShade);
  AddTextElement(doc, CurrentBlock,
                 AsText("Соотношение:   " + id + "; " + "Срабатывание " + std::to_string(FiringNumber) + " "),
                 "text", 12, "bold", "black");
  ShowAssertionStatistics(doc, CurrentBlock, StatisticsDocument.get(), key);
  AddElement(doc, CurrentBlock, "br");
  // A blank formula means a required value was not found; its table then carries that notice
  // instead of the formula.
  const bool blank = IsBlank(PendingFormula);
  // The trailing tab adds an empty last cell to the formula table; it becomes FormulaCell, where
  // the values are written later.
  THtmlElement* content = AddFormulaBlock(
      doc, CurrentBlock, AsText(title),
      blank ? std::string("Обязательный показатель не найден\t") : "Формула:   " + PendingFormula + "\t",
      10, "none", "black");
  // On a repeated firing, the values gathered since the previous firing go into that firing's
  // cell. FormulaCell still holds that cell because it is reassigned only below.
  if (FiringNumber > 1 && !blank) {
    RenderFormulaValues(PendingFormula, VariableNames, VariableValues, VariableInfos, FormulaCell);
    ResetFormulaValues();
  }
  // The formula table stands before the content: its row's last cell.
  THtmlElement* table = content->PreviousSibling();
  // The row is the first child of the table's first child; any missing level leaves FormulaCell
  // null, and RenderFormulaValues then writes nothing.
  THtmlElement* row = table != nullptr && !table->Children().empty() && !table->Children()[0]->Children().empty()
                          ? table->Children()[0]->Children()[0]
                          : nullptr;
  FormulaCell = row != nullptr ? row->LastChild() : nullptr;
  // Variables that follow go under this table, found again by the kTable name. RowShade restarts
  // so that each firing's first variable gets the same shade.
  CurrentBlock = AddVariablesTable(doc, content, 10, "bold", "black");
  Stack->Push(kTable, CurrentBlock);
  RowShade = 0;
}

void TxbrlHTMLProtocolForm::RenderFormula(const std::string& formula) {
  try {
    // The previous formula gets its values now, in the last firing's cell. An exception skips the
    // remaining steps, so PendingFormula can keep the previous formula.
    if (!PendingFormula.empty())
      RenderFormulaValues(PendingFormula, VariableNames, VariableValues, VariableInfos, FormulaCell);
    ResetFormulaValues();
    PendingFormula = ReplaceComparisonWords(SpaceBeforeVariables(formula));
  } catch (...) {
    // A formula that cannot be prepared shows no values; the run goes on.
  }
}

void TxbrlHTMLProtocolForm::RenderVariable(const std::string& name, const std::string& json) {
  const TVariableFacts facts = ReadVariableFacts(json);
  std::string line, valueText, info;
  std::vector<TFactRow> rows;
  // A single fact fills all six cells. A list of facts joins their values with ", " in the line
  // and adds one escaped row each, with no info for the formula.
  if (facts.Single) {
    const TFactRow& fact = facts.Facts.front();
    valueText = fact.Value;
    info = fact.Info;
    line = BuildVariableLine(name, fact.Value, fact.Info, fact.Period, fact.ContextId, fact.Concept);
  } else {
    for (size_t i = 0; i < facts.Facts.size(); ++i) {
      const TFactRow& fact = facts.Facts[i];
      valueText += (i > 0 ? ", " : "") + fact.Value;
      rows.push_back({AsText(fact.Value), AsText(fact.Info), AsText(fact.Period),
                      AsText(fact.ContextId), AsText(fact.Concept)});
    }
    line = BuildVariableLine(name, valueText, "", "", "", "");
  }
  // The name is the one cell the rows take as HTML.
  const size_t tab = line.find('\t');
  line = AsText(line.substr(0, tab)) + line.substr(tab);
  UnwindTo(kTable);
  THtmlElement* nested = AddVariableRows(*document_, CurrentBlock, line, rows, 10, "none", "black");
  // Shades alternate per variable within a firing: RowShade 0 gives the other shade first, then
  // the firing shade, and so on.
  const char* shade = RowShade == 1 ? kFiringShade : kOtherShade;
  RowShade = 1 - RowShade;
  // Two levels above the nested tbody is the block shaded with the row. The element just before
  // the container two levels higher takes the same shade. Each missing level is skipped.
  THtmlElement* block = ParentOf(ParentOf(nested));
  SetBackground(block, shade);
  THtmlElement* holder = ParentOf(ParentOf(block));
  SetBackground(holder != nullptr ? holder->PreviousSibling() : nullptr, shade);
  // The "$" prefix matches the names SplitFormula takes from the formula, which keep their "$".
  // Values stay unescaped here and are escaped when written into the cell.
  VariableNames.push_back("$" + name);
  VariableValues.push_back(valueText);
  VariableInfos.push_back(info);
  // The nested tbody is pushed so that the filter details that follow land inside this variable.
  Stack->Push(kVariableDump, nested);
  CurrentBlock = nested;
}

bool TxbrlHTMLProtocolForm::RenderFilterDetail(const std::string& kind, const std::string& text) {
  TProtocolDocument& doc = *document_;
  std::vector<std::string> pieces;
  // SplitByChars yields no pieces for a text under two characters, so first and last are empty and
  // the record falls through to a formatted row.
  SplitByChars(text, "\t", pieces);
  const std::string first = pieces.empty() ? std::string() : pieces.front();
  const std::string last = pieces.empty() ? std::string() : pieces.back();
  THtmlElement* added = nullptr;
  if (last == "complement") {
    added = AddTextRow(doc, CurrentBlock, "Нет измерения " + ComplementDimension(text), 10, "none", "black");
  } else if (last == "blockBegin" || last == "blockEnd") {
    return false;
  } else if (first == "orFilterEnd") {
    // Popping the top entry returns the block that the matching orFilterBegin pushed, provided
    // nothing was pushed after it.
    if (Stack->Count() > 0) CurrentBlock = Stack->Pop(Stack->Count() - 1);
    return false;
  } else if (first == "orFilterBegin") {
    added = AddElement(doc, CurrentBlock, "tr");
    THtmlElement* cell = AddElement(doc, added, "td", {}, "colspan", "6");
    THtmlElement* content = AddCollapsibleBlock(doc, cell, "span", "orFilter :", 10, "none", "black");
    // Each orFilter level indents 25 pixels more than the cell that holds it.
    content->SetSharedStyle("padding-left", PaddingPlus25(content->Parent()));
    THtmlElement* table = AddElement(doc, content, "table", {}, "border", "0");
    // The current block is saved under kFilter, and the new inner tbody takes the rows that follow
    // until orFilterEnd.
    Stack->Push(kFilter, CurrentBlock);
    CurrentBlock = AddElement(doc, table, "tbody");
  } else if (kind == "?") {
    // Items of kind "?" go in as HTML; all others go in as text.
    added = AddHtmlRow(doc, CurrentBlock, FormatFilterItem(text), 10, "none", "black");
  } else {
    added = AddTextRow(doc, CurrentBlock, FormatFilterItem(text), 10, "none", "black");
  }
  // added is the new row for orFilterBegin, the cell from AddTextRow or the span from AddHtmlRow;
  // each is left-aligned.
  added->SetAttribute("align", "left");
  return true;
}

void TxbrlHTMLProtocolForm::RenderNote(const std::string& text) {
  THtmlElement* cell = AddTextRow(*document_, CurrentBlock, "* " + text, 9, "none", "black");
  // The note is indented 25 pixels beyond its row's padding.
  cell->SetSharedStyle("padding-left", PaddingPlus25(cell->Parent()));
}

void TxbrlHTMLProtocolForm::WaitForStatistics() {
  // A document that is not loading has nothing to wait for.
  while (StatisticsDocument->ReadyState() == 1) {
    // The loop ends only when the state leaves 1; it pumps messages and pauses 10 ms on each turn
    // so the window keeps responding.
    ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TxbrlHTMLProtocolForm::RenderRoleBegin(const std::string& title) {
  // Runs at a role begin while StructureState is non-zero; resetting it to 0 keeps later roles
  // from repeating these messages.
  if (StructureState != 0) {
    StructureState = 0;
    AddText(MainBlock, "Проверка структуры XBRL-экземпляра завершена без ошибок.", 10, "bold", "green");
    if (StatisticsDocument && !StatisticsUrl.empty()) {
      AddText(MainBlock, "Ожидание статистики с сервера ...", 10, "bold", "blue");
      WaitForStatistics();
      // A document that is not complete or not parsed is dropped. RenderResult then skips the
      // marks, and RenderFiring passes null.
      if (StatisticsDocument->ReadyState() != 4 || StatisticsDocument->ParseErrorCode() != 0) {
        StatisticsDocument.reset();
        AddText(MainBlock, "Время ожидания статистики с сервера истекло. Статистика недоступна.", 10,
                "bold", "blue");
      } else {
        AddText(MainBlock, "Статистика успешно получена.", 10, "bold", "green");
      }
    }
    AddText(MainBlock, "Начало проверки контрольных соотношений  ...", 10, "bold", "blue");
    if (!Exclusions.empty())
      AddText(MainBlock,
              "Внимание! На форме \"Логический контроль XBRL. Параметры\" <b>исключены из проверки</b> "
              "соотношения:<br>[" + AsText(Exclusions) + "]",
              10, "bold", "red");
  }
  CurrentBlock = AddCollapsibleBlock(*document_, MainBlock, "center", AsText(title), 13, "bold", "black");
  // Pop(0) empties the stack, whatever a previous role left, so the role block becomes entry 0,
  // which RenderRoleEnd takes.
  Stack->Pop(0);
  Stack->Push(kRoleBegin, CurrentBlock);
}

void TxbrlHTMLProtocolForm::RenderRoleEnd(int passed, int violations) {
  // Pop(0) returns the role block and empties the stack; with no entries, CurrentBlock stays as it
  // was.
  if (Stack->Count() > 0) CurrentBlock = Stack->Pop(0);
  const char* colour = "#0000ff";
  if (violations > 0) {
    // With violations, the role's title link turns red and its block is shown.
    THtmlElement* title = CurrentBlock->PreviousSibling();
    if (title != nullptr && title->TagName() == "a") title->SetStyle("color", "#ff0000");
    Show(CurrentBlock);
    colour = "#ff0000";
  }
  // The sum is taken in long long so two large int counts cannot overflow: 10 passed and 2
  // violations print "Проверок: 12, Успешно: 10, Нарушений: 2".
  AddText(MainBlock,
          "Проверок: " + std::to_string(static_cast<long long>(passed) + violations) +
              ", Успешно: " + std::to_string(passed) + ", Нарушений: " + std::to_string(violations),
          11, "none", colour);
  // Running totals across all roles of the run.
  PassedTotal += passed;
  ViolationsTotal += violations;
}

void TxbrlHTMLProtocolForm::RenderValidationError(const std::string& text) {
  // StructureState -1 is non-zero, so the next role begin runs its opening messages.
  StructureState = -1;
  AddText(CurrentBlock, AsText("Ошибка валидации: " + text), 11, "bold", "red")
      ->SetAttribute("align", "left");
}

void TxbrlHTMLProtocolForm::ResetFormulaValues() {
  VariableNames.clear();
  VariableValues.clear();
  VariableInfos.clear();
}

int TxbrlHTMLProtocolForm::IndexOfVariable(const std::string& Name) const {
  // The first match wins; -1 when the name is absent.
  for (size_t i = 0; i < VariableNames.size(); ++i)
    if (VariableNames[i] == Name) return static_cast<int>(i);
  return -1;
}

void TxbrlHTMLProtocolForm::RenderFormulaValues(const std::string& Formula,
                                                const std::vector<std::string>& Names,
                                                const std::vector<std::string>& Values,
                                                const std::vector<std::string>& Infos,
                                                THtmlElement* Cell) {
  // Without a cell, or without a $name in the formula, nothing is written.
  if (Cell == nullptr) return;
  const TFormulaParts parts = SplitFormula(Formula);
  if (parts.Names.empty()) return;
  TProtocolDocument& doc = *document_;
  // Text between variables goes in black, and empty pieces are skipped.
  const auto addPiece = [&](const std::string& piece) {
    if (!piece.empty()) AddElement(doc, Cell, "font", AsText(piece), "color", "black");
  };
  addPiece(parts.Pieces[0]);
  // Example: "$a + $b" with values 5 and 7 gives pieces "", " + ", "" and writes blue 5, black " +
  // ", blue 7. Each name is looked up by its first match in Names.
  for (size_t i = 0; i < parts.Names.size(); ++i) {
    size_t index = Names.size();
    for (size_t k = 0; k < Names.size(); ++k)
      if (Names[k] == parts.Names[i]) {
        index = k;
        break;
      }
    if (index >= Names.size()) continue;
    // Values and Infos may be shorter than Names; a missing entry reads as empty.
    const std::string value = index < Values.size() ? Values[index] : std::string();
    const std::string info = index < Infos.size() ? Infos[index] : std::string();
    THtmlElement* font = AddElement(doc, Cell, "font", AsText(value), "color", "blue");
    // An info of "0" paints the value red; any other non-empty info becomes the value's tooltip.
    if (info == "0")
      font->SetSharedStyle("color", "red");
    else if (!info.empty())
      font->SetAttribute("title", info);
    addPiece(parts.Pieces[i + 1]);
  }
}

}  // namespace tarq
