// A copy of the demo configuration for the tests of the related forms and
// the validation statistics of the editing window: a second form on the
// debtors' open axis (the receivables' form file under a key and captions of
// its own) and, when given, the address of the statistics service.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/codepage.h"
#include "tests/runtime/configfolder.h"

namespace tarq::test {

inline constexpr char kLinkedForm[] = "RCVTERMS";
inline constexpr char kLinkedItem[] = "Связанные формы";
inline constexpr char kLinkedCaption[] = "Дебиторы по срокам";

// The copy in folder (made anew); returns folder.
inline std::string LinkedConfiguration(const std::string& folder, const std::string& statisticsUrl = {}) {
  std::filesystem::remove_all(folder);
  std::filesystem::copy(testing::DemoFolder(), folder, std::filesystem::copy_options::recursive);
  const std::string file = folder + "/structure.xml";
  std::string xml;
  {
    std::ifstream in(file, std::ios::binary);
    xml.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The structure is windows-1251; the first menu is the annual set's.
  const std::string form = Utf8ToCp1251(std::string("<item caption=\"") + kLinkedItem + "\"><form key=\"" +
                                        kLinkedForm + "\" xmlm=\"forms\\rcv.xmlm\" caption=\"" + kLinkedCaption +
                                        "\"/></item>");
  xml.insert(xml.find("</menu>"), form);
  if (!statisticsUrl.empty())
    xml.insert(xml.find("</prefix>") + 9, "<testsStatistics>" + statisticsUrl + "</testsStatistics>");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << xml;
  return folder;
}

}  // namespace tarq::test
