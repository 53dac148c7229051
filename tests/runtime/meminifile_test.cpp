// The in-memory ini file: what a file's text becomes, that it is written
// back in the encoding it came in, and names without regard to case.
#include "runtime/meminifile.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/stringlist.h"

#include "tests/runtime/e2esamples.h"

namespace tarq {
namespace {

using testing::PipedLines;

TEST(MemIniFile, ReadsSectionsAndLines) {
  TMemIniFile ini;
  ini.SetText(
      "orphan=1\r\n"
      "; a comment\n"
      "[ F1 ]\n"
      "  colWidths#1 =  100 \n"
      "\n"
      "bare line\n"
      "[F2]\r\n"
      "a=b=c\r\n"
      "[f1]\n"
      "disabled_x#@date=1\n");
  TStringList list;
  ini.ReadSections(list);
  // Sections are listed once each, in the spelling first seen, so "[ F1 ]" is trimmed to F1 and
  // the later "[f1]" adds no entry. The key line before any header belongs to no listed section.
  EXPECT_EQ(PipedLines(list), "F1|F2|");  // "[f1]" continues F1
  ini.ReadSectionValues("F1", list);
  // Names and values are trimmed around '='. A line without '=' is kept as it stands. Lines under
  // "[f1]" are appended to F1 in file order.
  EXPECT_EQ(PipedLines(list), "colWidths#1=100|bare line|disabled_x#@date=1|");
  // Only the first '=' splits name from value, so "a=b=c" reads as name a with value "b=c".
  // Section and key are both found without regard to case.
  EXPECT_EQ(ini.ReadString("f2", "A", "?"), "b=c");
  // A bare line has no name, so asking for it by its text gives the default.
  EXPECT_EQ(ini.ReadString("F1", "bare line", "?"), "?");
  EXPECT_EQ(ini.ReadString("none", "a", "?"), "?");
  // An absent section clears the list rather than leaving it alone: the list held F1's three lines
  // before this call.
  ini.ReadSectionValues("none", list);
  EXPECT_EQ(list.Count(), 0);
}

TEST(MemIniFile, NamesIgnoreCaseCyrillicIncluded) {
  TMemIniFile ini;
  ini.SetText("[Форма]\nШирина=1\n");
  EXPECT_TRUE(ini.SectionExists("ФОРМА"));
  EXPECT_EQ(ini.ReadString("форма", "ширина", ""), "1");
  // Case folding covers Cyrillic letters as well. Writing an existing key replaces its line in
  // place and takes the name's spelling from this call.
  ini.WriteString("ФОРМА", "ШИРИНА", "2");  // replaces the line in place
  ini.WriteString("форма", "высота", "3");
  ini.WriteString("Новая", "x", "4");
  // GetText ends lines with CRLF and follows each section with a blank line. A new key goes at the
  // end of its section, and a new section goes at the end of the text.
  EXPECT_EQ(ini.GetText(), "[Форма]\r\nШИРИНА=2\r\nвысота=3\r\n\r\n[Новая]\r\nx=4\r\n\r\n");
  ini.DeleteKey("форма", "Ширина");
  ini.EraseSection("новая");
  EXPECT_EQ(ini.GetText(), "[Форма]\r\nвысота=3\r\n\r\n");
}

TEST(MemIniFile, WritesBackInTheEncodingItCameIn) {
  struct Case {
    const char* name;
    std::string bytes;
    TMemIniFile::TEncoding encoding;
    std::string written;  // after one more value "к=ё"
  };
  // The windows-1251 bytes are made by converting the UTF-8 text, so the case compares against
  // exact bytes.
  const std::string cp1251 = Utf8ToCp1251("[Раздел]\r\nимя=значение\r\n");
  const Case cases[] = {
      {"utf8", "[Раздел]\nимя=значение\n", TMemIniFile::TEncoding::Utf8,
       "[Раздел]\r\nимя=значение\r\nк=ё\r\n\r\n"},
      {"utf8 with mark", "\xEF\xBB\xBF[Раздел]\nимя=значение\n", TMemIniFile::TEncoding::Utf8Bom,
       "\xEF\xBB\xBF[Раздел]\r\nимя=значение\r\nк=ё\r\n\r\n"},
      {"windows-1251", cp1251, TMemIniFile::TEncoding::Cp1251,
       Utf8ToCp1251("[Раздел]\r\nимя=значение\r\nк=ё\r\n\r\n")},
      {"ascii", "[a]\nb=c\n", TMemIniFile::TEncoding::Utf8, "[a]\r\nb=c\r\nк=ё\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemIniFile ini;
    ini.SetText(c.bytes);
    // The encoding is found from the bytes alone, and text that is pure ASCII is reported as Utf8.
    EXPECT_EQ(ini.Encoding(), c.encoding);
    if (c.encoding == TMemIniFile::TEncoding::Cp1251) {
      // A Cp1251 file is read back in UTF-8, and case folding still applies to its names.
      EXPECT_EQ(ini.ReadString("раздел", "ИМЯ", ""), "значение");
    }
    TStringList sections;
    ini.ReadSections(sections);
    // sections[0] is the spelling found in the file, so the new key joins the existing section.
    ini.WriteString(sections[0], "к", "ё");
    // The text goes back in the encoding it came in: the UTF-8 value becomes Cp1251 bytes in a
    // Cp1251 file, and the mark stays for Utf8Bom.
    EXPECT_EQ(ini.GetText(), c.written);
  }
}

// SameContent ignores line endings and spaces around '=', but it does not ignore key order or
// values.
TEST(MemIniFile, SameContentComparesOrderAndText) {
  TMemIniFile a, b;
  a.SetText("[s]\nx=1\ny=2\n");
  b.SetText("[s]\r\nx = 1\r\ny=2\r\n");
  EXPECT_TRUE(a.SameContent(b));
  b.SetText("[s]\ny=2\nx=1\n");
  EXPECT_FALSE(a.SameContent(b));
  b.SetText("[s]\nx=1\ny=3\n");
  EXPECT_FALSE(a.SameContent(b));
}

}  // namespace
}  // namespace tarq
