#include "runtime/inifile.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "runtime/locksinifile.h"
#include "tests/core/scratchfolder.h"

namespace tarq {
namespace {

using testing::ScratchFolder;

std::string Entries(const std::string& file) {
  std::string seen;
  ReadIniFile(file, [&](const std::string& s, const std::string& k, const std::string& v) {
    seen += s + ":" + k + "=" + v + ";";
  });
  return seen;
}

// As the dictionary files of a data place are read.
std::string DataPlaceEntries(const std::string& file) {
  TOpenRetryTimings noWaits;
  noWaits.Sleep = [](int) {};
  std::string seen;
  VisitIniFile(TLocksIniFile(file, nullptr, noWaits),
               [&](const std::string& s, const std::string& k, const std::string& v) {
                 seen += s + ":" + k + "=" + v + ";";
               });
  return seen;
}

TEST(IniFile, VisitsEntriesInFileOrder) {
  ScratchFolder scratch;
  const std::string file = scratch / "a.ini";
  testing::WriteFile(file,
                     "k0=v0\n[s1]\nk1 = \" v1 \"\nnot an entry\n; k=comment\n[s2]\nk2==x\n"
                     "[S1]\nk3=\"\n");
  // A section named twice is one section; what comes before the first
  // section belongs to none.
  EXPECT_EQ(Entries(file), "s1:k1= v1 ;s1:k3=\";s2:k2==x;");
  EXPECT_EQ(Entries(scratch / "missing.ini"), "");
}

// A dictionary file or the backup settings read the same whether the file
// is opened here or as a file of the data place, in every encoding older
// clients wrote.
TEST(IniFile, EveryEncodingReadsAsUtf8WhicheverWayItIsOpened) {
  ScratchFolder scratch;
  const std::string text = "[Справочник]\r\nключ=Значение «1»\r\nЁж=ёж\r\n";
  const std::string expected = "Справочник:ключ=Значение «1»;Справочник:Ёж=ёж;";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"utf8", text},
      {"utf8 bom", "\xEF\xBB\xBF" + text},
      {"windows-1251", Utf8ToCp1251(text)},
  };
  for (const auto& c : cases) {
    const std::string file = scratch / (std::string(c.name) + ".ini");
    testing::WriteFile(file, c.bytes);
    EXPECT_EQ(Entries(file), expected) << c.name;
    EXPECT_EQ(DataPlaceEntries(file), expected) << c.name;
  }
}

}  // namespace
}  // namespace tarq
