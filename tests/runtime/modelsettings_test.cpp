// The overlay of a model's settings: the user's values over the
// configuration's defaults when read, differences from the defaults when
// stored, each rule in a table of cases.
#include "runtime/modelsettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/stringlist.h"
#include "runtime/meminifile.h"

#include "tests/runtime/e2esamples.h"

namespace tarq {
namespace {

using testing::PipedLines;

constexpr char kSection[] = "F1";

// std::nullopt gives a null pointer, which stands for a missing file. An empty string gives a file
// that is present but empty, and the cases tell the two apart.
std::unique_ptr<TMemIniFile> Ini(std::optional<std::string> text) {
  if (!text) return nullptr;
  auto ini = std::make_unique<TMemIniFile>();
  ini->SetText(*text);
  return ini;
}

void SetLines(TStringList& list, const std::vector<std::string>& lines) {
  list.Clear();
  for (const std::string& line : lines) list.Add(line);
}

TEST(ModelSettings, ReadLaysTheUsersValuesOverTheDefaults) {
  struct Case {
    const char* name;
    std::optional<std::string> defaults;  // nothing: no defaults file (configurator mode)
    std::optional<std::string> user;
    std::string expected;
  };
  // Both widths default to 100, so the width cases below measure the user's value against 100.
  const std::string widths = "[F1]\ncolWidths#2=100\ncolWidths#3=100\n";
  // Width rule traced: 95 is 5 below 100 and taken, 90 is 10 below and dropped, and "wide" counts
  // as 0, which is 100 below and dropped. xcolWidths#9 has no default and is taken. Positions are
  // dropped whenever a defaults file exists, even an empty one.
  const Case cases[] = {
      {"a width 5 below the default is taken", widths, "[F1]\ncolWidths#2=95\n",
       "colWidths#2=95|colWidths#3=100|"},
      {"a width 10 below the default is dropped", widths, "[F1]\ncolWidths#2=90\n",
       "colWidths#2=100|colWidths#3=100|"},
      {"a wider width is taken", widths, "[F1]\ncolWidths#3=300\n",
       "colWidths#2=100|colWidths#3=300|"},
      {"a width that is no number counts as 0", widths, "[F1]\ncolWidths#2=wide\n",
       "colWidths#2=100|colWidths#3=100|"},
      {"a width without a default is taken", widths, "[F1]\nxcolWidths#9=40\n",
       "colWidths#2=100|colWidths#3=100|xcolWidths#9=40|"},
      {"positions stay the configuration's", "[F1]\ncolPosition#2=1\n",
       "[F1]\ncolPosition#2=5\nrowPosition#1=3\nother=1\n", "colPosition#2=1|other=1|"},
      {"positions are taken without a defaults file", std::nullopt,
       "[F1]\ncolPosition#2=5\nrowPosition#1=3\n", "colPosition#2=5|rowPosition#1=3|"},
      {"positions are ignored also with an empty defaults file", "", "[F1]\ncolPosition#2=5\n", ""},
      {"<deleted> removes a default", "[F1]\ndisabled_a#@date=1\nb=2\n",
       "[F1]\ndisabled_a#@date=<deleted>\n", "b=2|"},
      {"<deleted> of a name the defaults lack does nothing", "[F1]\nb=2\n", "[F1]\nz=<deleted>\n",
       "b=2|"},
      {"values replace defaults whatever the case of the name", "[F1]\nFormula#A=1\n",
       "[F1]\nformula#a=2\nnew=3\n", "formula#a=2|new=3|"},
      {"a missing user section gives the defaults", "[F1]\na=1\n", "[F2]\na=2\n", "a=1|"},
      {"a missing defaults section gives the user's values", "[F2]\na=1\n", "[F1]\na=2\n", "a=2|"},
      {"no user file gives the defaults", "[F1]\na=1\n", std::nullopt, "a=1|"},
      {"no files give nothing", std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto defaults = Ini(c.defaults);
    auto user = Ini(c.user);
    TStringList list;
    // The stale line shows the overlay clears the list before filling it.
    list.Add("stale=1");
    OverlayModelSettings(defaults.get(), user.get(), kSection, list);
    // Default keys keep their order, and keys only the user has follow them. A replaced key takes
    // the user's spelling, as formula#a shows.
    EXPECT_EQ(PipedLines(list), c.expected);
  }
}

TEST(ModelSettings, StoreKeepsOnlyDifferencesFromTheDefaults) {
  struct Case {
    const char* name;
    std::optional<std::string> defaults;
    std::string user;
    std::vector<std::string> list;
    std::string userAfter;  // the user file's text after the store
    std::string listAfter;  // the caller's list after the store
    bool changed;
  };
  // Two defaults, so every case below is measured against a=1 and b=2.
  const std::string defaults = "[F1]\na=1\nb=2\n";
  // Only the first case returns false: the user had no section and needs none. An existing user
  // section returns true even when it is rewritten unchanged. A name differing only in case and
  // value, such as A=1, counts as equal and is dropped, while B=3 is written in the list's
  // spelling.
  const Case cases[] = {
      {"a section equal to the defaults leaves no lines",
       defaults,
       "",
       {"a=1", "b=2"},
       "",
       "a=1|b=2|",
       false},
      {"old user lines equal to the defaults are dropped as a change",
       defaults,
       "[F1]\na=5\n",
       {"a=1", "b=2"},
       "",
       "a=1|b=2|",
       true},
      {"a removed default is written as <deleted>",
       defaults,
       "",
       {"a=1"},
       "[F1]\r\nb=<deleted>\r\n\r\n",
       "a=1|b=<deleted>|",
       true},
      {"only the changed value is written",
       defaults,
       "[F2]\nx=1\n",
       {"a=7", "b=2", "c=3"},
       "[F2]\r\nx=1\r\n\r\n[F1]\r\na=7\r\nc=3\r\n\r\n",
       "a=7|b=2|c=3|",
       true},
      {"an unchanged user value still asks for the write-back",
       defaults,
       "[F1]\na=7\n",
       {"a=7", "b=2"},
       "[F1]\r\na=7\r\n\r\n",
       "a=7|b=2|",
       true},
      {"without defaults every line is the user's",
       std::nullopt,
       "",
       {"colPosition#1=4"},
       "[F1]\r\ncolPosition#1=4\r\n\r\n",
       "colPosition#1=4|",
       true},
      {"names compare without regard to case",
       defaults,
       "",
       {"A=1", "B=3"},
       "[F1]\r\nB=3\r\n\r\n",
       "A=1|B=3|",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shipped = Ini(c.defaults);
    auto user = Ini(c.user);
    TStringList list;
    SetLines(list, c.list);
    // The store also completes the caller's list with <deleted> lines for defaults missing from
    // it, as listAfter shows.
    EXPECT_EQ(StoreModelSettings(shipped.get(), *user, kSection, list), c.changed);
    // A new section is appended after the user's existing ones, as the F2-then-F1 text shows. Keys
    // without a default, like c=3, are always written.
    EXPECT_EQ(user->GetText(), c.userAfter);
    EXPECT_EQ(PipedLines(list), c.listAfter);
  }
}

// What a grid stores comes back when it reads, the overlay's own rules
// aside; stored twice, the user file stays the same.
TEST(ModelSettings, StoredSettingsReadBack) {
  auto defaults = Ini("[F1]\ncolWidths#1=100\ncolWidths#2=80\ndisabled_c#@date=1\nf=x\n");
  TMemIniFile user;
  TStringList list;
  SetLines(list, {"colWidths#1=120", "colWidths#2=80", "f=y", "disabled_d#@date#dim#m=1"});
  // The first store returns true, since the user file gains the F1 section.
  ASSERT_TRUE(StoreModelSettings(defaults.get(), user, kSection, list));
  const std::string once = user.GetText();
  TStringList back;
  OverlayModelSettings(defaults.get(), &user, kSection, back);
  // colWidths#2=80 equals its default, so it comes back from the defaults. disabled_c, stored as
  // <deleted>, is removed, and disabled_d, which has no default, comes back from the user's file.
  EXPECT_EQ(PipedLines(back), "colWidths#1=120|colWidths#2=80|f=y|disabled_d#@date#dim#m=1|");
  StoreModelSettings(defaults.get(), user, kSection, back);
  // A second store of the read-back list leaves the text as the first store wrote it.
  EXPECT_EQ(user.GetText(), once);
}

TEST(ModelSettings, SectionsOfBothFilesOnceEach) {
  auto defaults = Ini("[F1]\na=1\n[F3]\na=1\n[f2]\na=1\n");
  auto user = Ini("[F2]\na=1\n[F4]\na=1\n");
  TStringList list;
  list.Add("stale");
  // The user's sections come first, then the defaults' sections not already listed, compared
  // without regard to case. So f2 is dropped as a duplicate of F2.
  ModelSettingsSections(defaults.get(), user.get(), list);
  EXPECT_EQ(PipedLines(list), "F2|F4|F1|F3|");
  ModelSettingsSections(nullptr, user.get(), list);
  EXPECT_EQ(PipedLines(list), "F2|F4|");
  ModelSettingsSections(defaults.get(), nullptr, list);
  // With no user file, the defaults' own spelling f2 is listed.
  EXPECT_EQ(PipedLines(list), "F1|F3|f2|");
}

}  // namespace
}  // namespace tarq
