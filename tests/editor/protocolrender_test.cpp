/*
 * Feeds progress records through ParseProgressRecord into a TxbrlHTMLProtocolForm and checks the
 * protocol page it builds. Each record is six fields joined by backspace characters. The fixture
 * starts the protocol with StructureState at 1, counts how many records make rendering ask to
 * stop, and reads the body's text. The tests check that text, the tree of elements, and the form's
 * counters and progress. They also check that the page always parses as whole HTML with one toggle
 * script, including when records carry markup, script or malformed fields.
 */
#include <gtest/gtest.h>

#include "editor/validation/protocolform.h"
#include "editor/uipump.h"
#include "platform/exceptions.h"
#include "runtime/messagehook.h"
#include "tests/editor/htmlcheck.h"

namespace tarq {
namespace {

using test::Compact;
using test::ParseHtml;

// The fields go in this order: kind, number, count, id, text and data, each separated by '\b'.
std::string Record(int kind, int number, int count, const std::string& id, const std::string& text,
                   const std::string& data) {
  return std::to_string(kind) + '\b' + std::to_string(number) + '\b' + std::to_string(count) + '\b' + id +
         '\b' + text + '\b' + data;
}

// Every element below root whose tag is given, in document order.
void Collect(const THtmlNode* root, const std::string& tag, std::vector<const THtmlNode*>& out) {
  // The walk is depth first, with each child listed before its own descendants, so the order of
  // the output follows the document.
  for (const THtmlNode* child : root->Children()) {
    if (child->TagName() == tag) out.push_back(child);
    Collect(child, tag, out);
  }
}

std::vector<const THtmlNode*> All(const THtmlNode* root, const std::string& tag) {
  std::vector<const THtmlNode*> out;
  Collect(root, tag, out);
  return out;
}

class ProtocolRender : public ::testing::Test {
 protected:
  // The tests expect a finished run to bring StructureState from 1 down to 0, and a validation
  // error to bring it to -1.
  ProtocolRender() {
    form_.StartProtocol();
    form_.StructureState = 1;
  }
  void Render(const std::string& line) {
    // Each record gets a fresh stop flag, so stops_ counts the records that asked to stop, not the
    // number of presses of the button.
    bool stop = false;
    form_.RenderProgressRecord(stop, ParseProgressRecord(line));
    stops_ += stop ? 1 : 0;
  }
  void Render(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) Render(line);
  }
  std::string Text() const { return form_.Document().Body()->InnerText(); }

  TQueuePump pump_;
  // pump_ is declared before form_, so it is constructed first and already exists when the form is
  // built over it.
  TxbrlHTMLProtocolForm form_{pump_};
  int stops_ = 0;
};

// A role with one assertion that fires twice with two variables each.
const std::vector<std::string> kTwoFirings = {
    Record(9, 0, 0, "Бухгалтерский баланс", "", ""),
    Record(3, 0, 0, "", "$total eq $fixed+$cash", ""),
    Record(2, 0, 0, "DEM#DEM_BAL_ASSETS", "Итого активы", ""),
    Record(5, 0, 0, "", "total", R"({"value":"1650","contextId":"C0123456789X","period":"2024-12-31T00:00:00-extra","concept":"dem:TotalAssets","info":"Единица RUB"})"),
    Record(5, 0, 0, "", "fixed", R"([{"value":"1000"},{"value":"200"},[{"value":"300"}]])"),
    Record(5, 0, 0, "", "cash", R"({"value":"0","info":"0"})"),
    Record(2, 0, 0, "DEM#DEM_BAL_ASSETS", "Итого активы", ""),
    Record(5, 0, 0, "", "total", R"({"value":"7"})"),
    Record(1, 1, 250, "DEM_BAL_ASSETS", "ERROR", ""),
    Record(10, 4, 2, "", "", ""),
};

// The formula "$fixed+$cash" is expected to come out as "$fixed+ $cash". The kind-1 record's count
// 250 becomes the bar's maximum and its number 1 becomes the position, and the two kind-2 records
// for one id make two firings.
TEST_F(ProtocolRender, FiringsShowTheirFormulaWithTheValuesOfTheirVariables) {
  Render(kTwoFirings);
  const std::string text = Text();
  EXPECT_NE(text.find("Соотношение:   DEM_BAL_ASSETS; Срабатывание 1 "), std::string::npos) << text;
  EXPECT_NE(text.find("Соотношение:   DEM_BAL_ASSETS; Срабатывание 2 "), std::string::npos) << text;
  EXPECT_NE(text.find("Формула:   $total eq $fixed+ $cash"), std::string::npos) << text;
  EXPECT_EQ(form_.Progress.Max, 250);
  EXPECT_EQ(form_.Progress.Position, 1);
  EXPECT_EQ(form_.FiringNumber, 2);

  // The first firing's formula cell got its values when the second began.
  const auto fonts = All(form_.Document().Body(), "font");
  std::string shown;
  for (const THtmlNode* font : fonts) shown += "[" + font->GetAttribute("color") + ":" + font->InnerText() + "]";
  EXPECT_EQ(shown,
            "[blue:1650][black: eq ][blue:1000, 200, 300][black:+ ][blue:0]");
  EXPECT_EQ(fonts[0]->GetAttribute("title"), "Единица RUB");
  EXPECT_EQ(fonts[4]->GetStyle("color"), "red");

  // Three facts: one name cell over three rows, the values joined.
  const auto cells = All(form_.Document().Body(), "td");
  const THtmlNode* fixed = nullptr;
  for (const THtmlNode* cell : cells)
    if (cell->InnerText() == "fixed") fixed = cell;
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->GetAttribute("rowspan"), "3");
  // No firing follows the second one, so its value "7" is still waiting in VariableValues rather
  // than placed in a formula.
  EXPECT_EQ(form_.VariableValues, std::vector<std::string>{"7"});

  // One object: context id cut to 10 characters, period to 22.
  EXPECT_NE(text.find("C012345678dem:TotalAssets"), std::string::npos) << text;
  EXPECT_NE(text.find("2024-12-31T00:00:00-ex"), std::string::npos) << text;
  EXPECT_EQ(text.find("2024-12-31T00:00:00-ext"), std::string::npos) << text;

  // The rows of consecutive variables alternate, starting afresh each firing.
  std::vector<std::string> shades;
  // Only shaded divs that have an id and sit in a cell are taken, which means the variable rows.
  // In the first firing total, fixed and cash alternate #aae7a7, #c3ffb0, #aae7a7, and the second
  // firing's total starts again at #aae7a7.
  for (const THtmlNode* div : All(form_.Document().Body(), "div"))
    if (!div->GetStyle("background-color").empty() && !div->GetAttribute("id").empty() &&
        div->Parent()->TagName() == "td")
      shades.push_back(div->GetStyle("background-color"));
  EXPECT_EQ(shades, (std::vector<std::string>{"#aae7a7", "#c3ffb0", "#aae7a7", "#aae7a7"}));
}

// However many firings, the page has one script and a style sheet of a few
// rules: the cells and titles share their looks by class, and only what
// changed on one element after it was made (shown, shaded, red) is its own.
TEST_F(ProtocolRender, FiringsShareTheirLooksAndOneScript) {
  // Twenty renders of two firings each give 40 firings on one page.
  for (int i = 0; i < 20; ++i) Render(kTwoFirings);
  const std::string html = form_.Document().Html();
  const auto count = [&](const std::string& what) {
    size_t n = 0;
    // The search restarts at at + 1, so overlapping matches would also be counted.
    for (size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<script"), 1u);
  EXPECT_EQ(count("onclick"), 0u);
  // Own styles: the red titles of the roles with violations, the shown
  // and hidden blocks, the shades.
  EXPECT_EQ(count(" style=\"color"), 20u);
  EXPECT_EQ(count(" style=\"font"), 0u);
  // The last "font-size" in the page comes before "</head>", so no font size is written on body
  // elements.
  EXPECT_LT(html.rfind("font-size"), html.find("</head>"));
  // Fewer than 40 " {" rules for 40 firings shows that the style sheet does not grow with each
  // firing.
  EXPECT_LT(count(" {"), 40u);
  EXPECT_GT(count("data-toggle"), 100u);
  // The look is what the elements were given.
  for (const THtmlNode* cell : All(form_.Document().Body(), "th")) {
    EXPECT_EQ(cell->GetStyle("font-size"), "10pt");
    EXPECT_EQ(cell->GetStyle("font-weight"), "bold");
    EXPECT_EQ(cell->GetStyle("color"), "black");
  }
  const test::TParsedHtml parsed = ParseHtml(html);
  ASSERT_TRUE(parsed.Parsed);
  EXPECT_EQ(parsed.Errors, std::vector<std::string>{});
}

TEST_F(ProtocolRender, RolesEndOpenAndRedWithViolationsElseClosedAndBlue) {
  Render(kTwoFirings);
  // The second role's only check is OK, and its kind-10 record reports 3 passed and 0 violations.
  Render({Record(9, 0, 0, "Чистая роль", "", ""), Record(1, 2, 250, "DEM_OK", "OK", ""),
          Record(10, 3, 0, "", "", "")});
  const auto links = All(form_.Document().Body(), "a");
  const THtmlNode* bad = links[0];
  ASSERT_EQ(bad->InnerText(), "Бухгалтерский баланс");
  // The role with violations gets a #ff0000 title and its content left shown (empty display). The
  // clean role gets a black title and stays hidden.
  EXPECT_EQ(bad->GetStyle("color"), "#ff0000");
  EXPECT_EQ(bad->Parent()->Children()[1]->GetStyle("display"), "");
  const THtmlNode* clean = nullptr;
  for (const THtmlNode* a : links)
    if (a->InnerText() == "Чистая роль") clean = a;
  ASSERT_NE(clean, nullptr);
  EXPECT_EQ(clean->GetStyle("color"), "black");
  EXPECT_EQ(clean->Parent()->Children()[1]->GetStyle("display"), "none");
  const std::string text = Text();
  EXPECT_NE(text.find("Проверка структуры XBRL-экземпляра завершена без ошибок."), std::string::npos);
  // A summary's total is its passed count plus its violations: 4 + 2 = 6 and 3 + 0 = 3. The form's
  // totals add up over roles: 4 + 3 = 7 passed and 2 violations.
  EXPECT_NE(text.find("Проверок: 6, Успешно: 4, Нарушений: 2"), std::string::npos) << text;
  EXPECT_NE(text.find("Проверок: 3, Успешно: 3, Нарушений: 0"), std::string::npos) << text;
  EXPECT_EQ(form_.PassedTotal, 7);
  EXPECT_EQ(form_.ViolationsTotal, 2);
  EXPECT_EQ(form_.StructureState, 0);
  const auto summaries = All(form_.MainBlock, "center");
  std::vector<std::string> colours;
  for (const THtmlNode* c : summaries)
    if (c->InnerText().starts_with("Проверок: ")) colours.push_back(c->GetStyle("color"));
  // In the main block, the summary of the role with violations is #ff0000 and the clean one is
  // #0000ff.
  EXPECT_EQ(colours, (std::vector<std::string>{"#ff0000", "#0000ff"}));
}

TEST_F(ProtocolRender, AValidationErrorFailsTheStructureCheck) {
  // A kind-11 record drops StructureState to -1, and its id appears after "Ошибка валидации: "
  // with the angle brackets kept as text.
  Render(Record(11, 0, 0, "Контекст <C1> не найден", "", ""));
  EXPECT_EQ(form_.StructureState, -1);
  EXPECT_NE(Text().find("Ошибка валидации: Контекст <C1> не найден"), std::string::npos) << Text();
}

TEST_F(ProtocolRender, FilterDetailsNestInOrGroupsAndNotesIndent) {
  Render({Record(9, 0, 0, "Роль", "", ""), Record(3, 0, 0, "", "$a gt 0", ""),
          Record(2, 0, 0, "A", "t", ""), Record(5, 0, 0, "", "a", R"({"value":"1"})")});
  // After the variable records, CurrentBlock is the block of the variable dump, and the filter
  // records below are added relative to it.
  THtmlElement* vardump = form_.CurrentBlock;
  // The data fields are tab-separated. orFilterBegin opens a nested block and pushes "filter" onto
  // Stack, and orFilterEnd below returns CurrentBlock to the dump. conceptName is shown as
  // "Концепт", and typedDimension with complement as "Нет измерения". With text "?", the select
  // markup keeps its one <i>, but the script's text is not shown.
  Render({Record(7, 0, 0, "", "", "orFilterBegin"), Record(7, 0, 0, "", "", "conceptName\tdem:Cash"),
          Record(7, 0, 0, "", "?", "select\t<i>html</i><script>x()</script>"),
          Record(7, 0, 0, "", "", "typedDimension\tdem:Axis\tcomplement"),
          Record(7, 0, 0, "", "", "x\tblockBegin")});
  EXPECT_NE(form_.CurrentBlock, vardump);
  EXPECT_EQ(form_.Stack->Names().back(), "filter");
  Render(Record(7, 0, 0, "", "", "orFilterEnd"));
  EXPECT_EQ(form_.CurrentBlock, vardump);
  Render(Record(8, 0, 0, "", "", "заметка"));
  const std::string text = Text();
  EXPECT_NE(text.find("orFilter :"), std::string::npos);
  EXPECT_NE(text.find("Концепт     dem:Cash"), std::string::npos) << text;
  EXPECT_NE(text.find("Нет измерения \tdem:Axis\t"), std::string::npos) << text;
  EXPECT_EQ(text.find("x()"), std::string::npos) << text;
  ASSERT_EQ(All(vardump, "i").size(), 1u);
  // The kind-8 note becomes the last element of the dump's last child, prefixed "* ", indented
  // 25px, at 9pt.
  const THtmlNode* note = vardump->LastChild()->LastChild();
  EXPECT_EQ(note->InnerText(), "* заметка");
  EXPECT_EQ(note->GetStyle("padding-left"), "25px");
  EXPECT_EQ(note->GetStyle("font-size"), "9pt");
}

TEST_F(ProtocolRender, ATimeoutMarksItsRoleYellowAndOpensIt) {
  // A TIMEOUT result shades the role's current block yellow and shows it. Its line has no spaces
  // after "Соотношение:", unlike the lines for firings.
  Render({Record(9, 0, 0, "Роль", "", ""), Record(1, 1, 1, "SLOW", "TIMEOUT", "")});
  EXPECT_EQ(form_.CurrentBlock->GetStyle("background-color"), "yellow");
  EXPECT_EQ(form_.CurrentBlock->GetStyle("display"), "");
  EXPECT_NE(Text().find("Соотношение:SLOW; Превышено разрешенное время выполнения."), std::string::npos);
}

TEST_F(ProtocolRender, StopPressedTwiceWritesTwoLinesAndStopsOnce) {
  // Each press writes the waiting line, but only one record then asks to stop, and the button ends
  // up disabled.
  form_.BtnStop.Enabled = true;
  form_.BtnStopClick();
  form_.BtnStopClick();
  Render(Record(9, 0, 0, "Роль", "", ""));
  Render(Record(10, 0, 0, "", "", ""));
  EXPECT_EQ(stops_, 1);
  EXPECT_FALSE(form_.BtnStop.Enabled);
  const std::string text = Text();
  const std::string line = "Ожидание прерывания операции по запросу пользователя...";
  const size_t first = text.find(line);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find(line, first + 1), std::string::npos);
}

TEST_F(ProtocolRender, TheWindowRefusesToCloseDuringARun) {
  std::vector<std::string> boxes;
  // The hook records every message box and answers kIdOk. The old hook is restored before the
  // checks, so later tests are not left with this one.
  const TMessageHook saved = SetMessageHook([&](void*, const std::string& text, const std::string& caption,
                                                unsigned flags) {
    boxes.push_back(caption + "|" + text + "|" + std::to_string(flags));
    return kIdOk;
  });
  form_.Idle = false;
  // Only the refused close shows a box, so a single caption, text and flags entry of 16 is
  // expected.
  EXPECT_FALSE(form_.FormCloseQuery());
  form_.Idle = true;
  EXPECT_TRUE(form_.FormCloseQuery());
  SetMessageHook(saved);
  EXPECT_EQ(boxes, std::vector<std::string>{
                       "Уведомление|Окно закрыть невозможно до окончания\r\nактивной операции|16"});
}

// Every kind, well formed or not: each renders or is refused with an
// exception, nothing crashes, and the protocol stays whole HTML that holds
// every text it was given.
TEST_F(ProtocolRender, EveryRecordKindAndMalformedOnesKeepTheProtocolWhole) {
  // line is the record, refused says whether rendering must throw Exception, and shows names text
  // the page must then hold.
  struct TCase {
    std::string line;
    bool refused;
    const char* shows;  // text the protocol then holds; nullptr for none
  };
  // Unknown kinds, a kind of zero or a negative kind, and a record of a single field are passed
  // over without throwing. Variable data that is not valid JSON, and a kind or number that is not
  // a number, throw. A summary with number -1 and count 3 gives a total of -1 + 3 = 2. A variable
  // after its role has ended is still shown.
  const TCase cases[] = {
      {Record(0, 0, 0, "zero", "", ""), false, nullptr},
      {Record(9, 0, 0, "Роль <&>", "", ""), false, "Роль <&>"},
      {Record(3, 0, 0, "", "$a lt $b", ""), false, nullptr},
      {Record(2, 0, 0, "K#ID1", "Заголовок <b>", ""), false, "Заголовок <b>"},
      {Record(5, 0, 0, "", "a", R"({"value":"<script>alert(1)</script>"})"), false, "<script>alert(1)</script>"},
      {Record(5, 0, 0, "", "b", "[]"), false, nullptr},
      {Record(5, 0, 0, "", "c", "{broken"), true, nullptr},
      {Record(5, 0, 0, "", "d", "\xff\xfe"), true, nullptr},
      {Record(4, 0, 0, "four", "", ""), false, nullptr},
      {Record(6, 0, 0, "six", "", ""), false, nullptr},
      {Record(7, 0, 0, "", "?", "test\t</table></div>after"), false, "Условие проверки   after"},
      {Record(7, 0, 0, "", "", "x"), false, "x"},
      {Record(7, 0, 0, "", "", ""), false, nullptr},
      {Record(7, 0, 0, "", "", "orFilterEnd"), false, nullptr},
      {Record(7, 0, 0, "", "", "orFilterEnd"), false, nullptr},
      {Record(8, 0, 0, "", "", "note \xff"), false, "note"},
      {Record(1, 0, 0, "ID1", "OK", ""), false, nullptr},
      {Record(1, 5, 3, "ID1", "SOMETHING", ""), false, nullptr},
      {Record(1, 1, 1, "ID1", "TIMEOUT", ""), false, "Превышено разрешенное время выполнения."},
      {Record(10, -1, 3, "", "", ""), false, "Проверок: 2, Успешно: -1, Нарушений: 3"},
      {Record(10, 0, 0, "", "", ""), false, "Проверок: 0"},
      {Record(11, 0, 0, "Ошибка & <ошибка>", "", ""), false, "Ошибка & <ошибка>"},
      {Record(99, 1, 1, "x", "y", "z"), false, nullptr},
      {Record(-5, 0, 0, "", "", ""), false, nullptr},
      {"2\b\b\bonly id", false, "only id"},
      {"9", false, nullptr},
      {"abc\b1\b1\b\b\b", true, nullptr},
      {"1\bx\b1\b\b\b", true, nullptr},
      {Record(2, 0, 0, "", "", ""), false, nullptr},
      {Record(5, 0, 0, "", "", R"({"value":"v"})"), false, nullptr},
      {Record(3, 0, 0, "", "$z", ""), false, nullptr},
      {Record(10, 1, 0, "", "", ""), false, nullptr},
      {Record(5, 0, 0, "", "late", R"({"value":"after the role"})"), false, "after the role"},
  };
  // The page must parse without errors after every case, not only after the last one, so a broken
  // record cannot hide behind later ones.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.line);
    bool refused = false;
    try {
      Render(c.line);
    } catch (const Exception&) {
      refused = true;
    }
    EXPECT_EQ(refused, c.refused);
    if (c.shows != nullptr) {
      EXPECT_NE(Text().find(c.shows), std::string::npos) << Text();
    }
    const test::TParsedHtml parsed = ParseHtml(form_.Document().Html());
    ASSERT_TRUE(parsed.Parsed);
    EXPECT_EQ(parsed.Errors, std::vector<std::string>{});
  }
  // Nothing the records carried ran as a script or got lost in the parse.
  const test::TParsedHtml parsed = ParseHtml(form_.Document().Html());
  // The body's text without its scripts, compacted, must equal the parsed page's text. Any script
  // left in the body must hold no "alert" from the records.
  std::string text;
  for (const THtmlNode* child : form_.Document().Body()->Children())
    if (child->TagName() != "script") text += child->InnerText();
  EXPECT_EQ(parsed.Text, Compact(text));
  for (const THtmlNode* script : All(form_.Document().Body(), "script"))
    EXPECT_EQ(script->InnerText().find("alert"), std::string::npos);
}

}  // namespace
}  // namespace tarq
