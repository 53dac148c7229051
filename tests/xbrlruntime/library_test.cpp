// The taxonomy library: its format read with every problem told, and the
// commands that read it through process2 (roles, assertion texts, labels,
// the check of a user's formula).
#include "tests/xbrlruntime/jobsfixture.h"
#include "xbrlruntime/core/library.h"

namespace tarq::test {
namespace {

// The library opens with a UTF-8 byte order mark and a ';' comment line and uses CRLF line ends.
// It holds two concepts (only Revenue has a label), two declared roles and two assertions; A2
// names the role Прочее, which is never declared.
const char kDemoLibrary[] = "\xEF\xBB\xBF; демонстрационная библиотека\r\n"
                        "[concept dem:Revenue]\r\n"
                        "label=Выручка\r\n"
                        "type=monetary\r\n"
                        "[concept dem:Costs]\r\n"
                        "type=monetary\r\n"
                        "[role Баланс]\r\n"
                        "[role Отчет]\r\n"
                        "[assertion A1]\r\n"
                        "role=Отчет\r\n"
                        "role=Баланс\r\n"
                        "severity=WARNING\r\n"
                        "message=Выручка не меньше расходов\r\n"
                        "test=$rev ge $costs\r\n"
                        "var.rev=dem:Revenue\r\n"
                        "var.costs=dem:Costs ; period=@pye ; dims=dem:Axis=*,dem:Kind=\r\n"
                        "fallback.costs=0\r\n"
                        "[assertion A2]\r\n"
                        "role=Прочее\r\n"
                        "test=1 eq 1\r\n";

TEST(Library, TheFormatIsReadWholeAndInOrder) {
  std::shared_ptr<const TLibrary> library = TLibrary::Parse(kDemoLibrary);
  EXPECT_EQ(library->Problems(), std::vector<std::string>());
  // Прочее, named only by A2, is listed as a role too, after the two declared ones.
  EXPECT_EQ(library->Roles(), (std::vector<std::string>{"Баланс", "Отчет", "Прочее"}));
  ASSERT_EQ(library->Assertions().size(), 2u);
  const TAssertion& a1 = library->Assertions()[0];
  EXPECT_EQ(a1.Id, "A1");
  // severity=WARNING sets Warning, while A2, which has no severity line, reports ERROR further
  // down.
  EXPECT_TRUE(a1.Warning);
  EXPECT_EQ(a1.Roles, (std::vector<std::string>{"Отчет", "Баланс"}));
  ASSERT_EQ(a1.Variables.size(), 2u);
  // The var.costs line carries "; "-separated period and dims parameters after the concept, and
  // fallback.costs attaches to the same variable.
  const TAssertionVariable& costs = a1.Variables[1];
  EXPECT_EQ(costs.Concept, "dem:Costs");
  EXPECT_EQ(costs.Period, "@pye");
  EXPECT_EQ(costs.DimensionsText(), "dem:Axis=*,dem:Kind=");
  EXPECT_NE(costs.Fallback, nullptr);
  EXPECT_EQ(library->Assertions()[1].Severity(), std::string("ERROR"));
  // A1 names both Баланс and Отчет while A2 names only Прочее, so Баланс has exactly one
  // assertion.
  EXPECT_EQ(library->AssertionsOfRole("Баланс").size(), 1u);
  EXPECT_EQ(library->FindConcept("dem:Revenue")->Label, "Выручка");
  EXPECT_EQ(library->FindConcept("dem:Costs")->Type, TConceptType::Monetary);
  // Details gives "id: message", then the test, then one line per variable with its parameters
  // joined by "; " and the fallback last.
  EXPECT_EQ(TLibrary::Details(a1),
            "A1: Выручка не меньше расходов\r\n$rev ge $costs\r\n$rev = dem:Revenue\r\n"
            "$costs = dem:Costs; period=@pye; dims=dem:Axis=*,dem:Kind=; fallback=0");
}

TEST(Library, ProblemsAreToldAndTheRestIsKept) {
  const char* text =
      "label=вне раздела\n"
      "[concept dem:A]\n"
      "type=money\n"
      "colour=red\n"
      "[table X]\n"
      "key=ignored\n"
      "[assertion]\n"
      "[assertion B1]\n"
      "test=$a + eq 1\n"
      "var.a=dem:A\n"
      "[assertion B2]\n"
      "severity=FATAL\n"
      "test=$a eq $b\n"
      "var.a=dem:A ; period={nowhere} ; colour=red\n"
      "var.c= ; dims=dem:Axis\n"
      "fallback.d=1 +\n"
      "строка без знака равенства\n"
      "[assertion B3]\n"
      "message=без проверки\n"
      "[role Р]\n"
      "label=x\n";
  std::shared_ptr<const TLibrary> library = TLibrary::Parse(text);
  EXPECT_EQ(library->Problems(),
            (std::vector<std::string>{
                "строка 1: значение вне раздела",
                "строка 3: неизвестный тип \"money\"",
                "строка 4: неизвестное имя \"colour\"",
                "строка 5: неизвестный раздел \"table\"",
                "строка 7: у раздела нет имени",
                "строка 12: уровень \"FATAL\" неизвестен, нужен ERROR или WARNING",
                "строка 14: период \"{nowhere}\" не определяется",
                "строка 14: неизвестный параметр переменной \"colour\"",
                "строка 15: не указан показатель переменной",
                "строка 15: измерение \"dem:Axis\" не вида \"измерение=элемент\"",
                "строка 17: строка не вида \"имя=значение\"",
                "строка 21: у роли нет значений, \"label\" не учитывается",
                "Соотношение B1 (строка 8): Ошибка в формуле, позиция 6: ожидается значение, а "
                "найдено \"eq\"",
                "Соотношение B2 (строка 11): у переменной $c нет показателя",
                "Соотношение B2 (строка 11): у переменной $d нет показателя",
                "Соотношение B2 (строка 11): значение по умолчанию $d: Ошибка в формуле, позиция "
                "4: неожиданный конец формулы",
                "Соотношение B2 (строка 11): переменная $b не объявлена",
                "Соотношение B3 (строка 18): не задана проверка (test)",
            }));
  EXPECT_EQ(library->Assertions().size(), 3u);
  EXPECT_NE(library->FindAssertion("B2"), nullptr);
  // B1's test failed to parse, so its Expression is null although the assertion can still be
  // found.
  EXPECT_EQ(library->FindAssertion("B1")->Expression, nullptr);
}

// A repeated section replaces the earlier one of the same name: dem:A gets the new label, and X
// keeps its first position with the new test, while Y stays.
TEST(Library, AnAppendedLibraryReplacesSectionsOfTheSameName) {
  std::shared_ptr<const TLibrary> library = TLibrary::Parse(
      "[concept dem:A]\nlabel=Старое\n[assertion X]\ntest=1 eq 2\n[assertion Y]\ntest=1 eq 1\n"
      "\n[concept dem:A]\nlabel=Новое\n[assertion X]\ntest=2 eq 2\n");
  EXPECT_EQ(library->FindConcept("dem:A")->Label, "Новое");
  ASSERT_EQ(library->Assertions().size(), 2u);
  EXPECT_EQ(library->Assertions()[0].Test, "2 eq 2");
}

class LibraryCommandsTest : public JobsTest {
 protected:
  // Sends one string argument and reads one string back, expecting no error.
  std::string Ask(const char* command, const std::string& argument) {
    TCall call(command, Place());
    call.Args().WriteString(argument);
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    return answer->Reader().ReadString();
  }
};

// With no library uploaded there are no roles and the details are empty, a label falls back to the
// concept name, and every formula passes; none of these reads creates the place.
TEST_F(LibraryCommandsTest, WithoutALibraryEveryAnswerIsItsDefault) {
  TCall roles("GET_ROLES", Place());
  TStringList list;
  Run(roles)->Reader().ReadStrings(list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(Ask("ASSERTION_DETAILS", "A1"), "");
  EXPECT_EQ(Ask("CONCEPT_LABEL", "dem:Revenue"), "dem:Revenue");
  EXPECT_EQ(Ask("TEST_FORMULA", "[dem:Anything] * 2"), "");
  EXPECT_FALSE(Exists(Place()));
}

// Only the second upload answers, so the role Старая from old.lib is absent.
TEST_F(LibraryCommandsTest, TheLatestUploadAnswers) {
  UploadLibrary("old.lib", "[role Старая]\n");
  UploadLibrary("demo.lib", kDemoLibrary);
  TCall roles("GET_ROLES", Place());
  TStringList list;
  Run(roles)->Reader().ReadStrings(list);
  EXPECT_EQ(list.Text(), "Баланс\r\nОтчет\r\nПрочее\r\n");
  // A2 has no message, so nothing follows "A2: " before the test line.
  EXPECT_EQ(Ask("ASSERTION_DETAILS", "A2"), "A2: \r\n1 eq 1");
  EXPECT_EQ(Ask("ASSERTION_DETAILS", "NONE"), "");
  EXPECT_EQ(Ask("CONCEPT_LABEL", "dem:Revenue"), "Выручка");
  EXPECT_EQ(Ask("CONCEPT_LABEL", "dem:Costs"), "dem:Costs");  // no label
  EXPECT_EQ(Ask("CONCEPT_LABEL", "dem:Other"), "dem:Other");
}

TEST_F(LibraryCommandsTest, TestFormulaChecksSyntaxNamesAndConcepts) {
  UploadLibrary("demo.lib", kDemoLibrary);
  struct Case {
    const char* formula;
    const char* result;
  };
  // Positions count from 1: "[dem:Revenue] -" is 15 characters long, so the unexpected end is at
  // 16, and an empty formula fails at 1. A variable such as $rev belongs to assertions and is
  // refused in a concept formula.
  const Case cases[] = {
      {"[dem:Revenue] - dem:Costs", ""},
      {"round([dem:Revenue] * 1.2, 2)", ""},
      {"A1", ""},  // an assertion of the library
      {"[dem:Revenue] -", "Ошибка в формуле, позиция 16: неожиданный конец формулы"},
      {"[dem:Revenue] + [dem:Unknown]", "Неизвестный показатель dem:Unknown"},
      {"$rev * 2", "Ошибка в формуле, позиция 1: переменная $rev не определена в формуле показателя"},
      {"foo([dem:Revenue])", "Ошибка в формуле, позиция 1: неизвестная функция \"foo\""},
      {"", "Ошибка в формуле, позиция 1: пустая формула"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(Ask("TEST_FORMULA", c.formula), c.result);
  }
}

TEST_F(LibraryCommandsTest, AnUploadStoresTheTextAndLogsItsProblems) {
  UploadLibrary("bad.lib", "[assertion Z]\ntest=(\n");
  // Mask 0x21 selects errors (1) and successes (0x20); the formula problem is logged as an error,
  // yet the upload still succeeds.
  EXPECT_EQ(Logs(Place(), 0x21),
            "Ошибка: Библиотека таксономии bad.lib, Соотношение Z (строка 1): Ошибка в формуле, "
            "позиция 2: неожиданный конец формулы\n"
            "Успешно: Загружена библиотека таксономии bad.lib версии 1.0\n");
  TCall actual("IS_PBC_ACTUAL", Place());
  actual.Args().WriteString("bad.lib");
  actual.Args().WriteString("1.0");
  // The stored name and version count as current even though the text has problems.
  EXPECT_TRUE(Run(actual)->Reader().ReadBoolean());
  // The details show the raw test "(" although it could not be parsed.
  EXPECT_EQ(Ask("ASSERTION_DETAILS", "Z"), "Z: \r\n(");
}

}  // namespace
}  // namespace tarq::test
