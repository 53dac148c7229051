// A copy of the demo configuration for the tests of the related forms and
// the validation statistics of the editing window: a second form on the
// debtors' open axis (the receivables' form file under a key and captions of
// its own) and, when given, the address of the statistics service; and the
// relations of its forms worked out over a test's façade. Also any copy of
// the demo with one of its files edited.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "platform/codepage.h"
#include "repgrid/relations.h"
#include "runtime/facade.h"
#include "runtime/structure.h"
#include "runtime/taxisrelations.h"
#include "tests/runtime/configfolder.h"

namespace tarq::test {

inline constexpr char kLinkedForm[] = "RCVTERMS";
inline constexpr char kLinkedItem[] = "Связанные формы";
inline constexpr char kLinkedCaption[] = "Дебиторы по срокам";

// The demo copied into folder (made anew), its file (a path inside it,
// its text as stored: windows-1251) passed through edit; returns folder.
inline std::string DemoCopyWithFile(const std::string& folder, const std::string& file,
                                    const std::function<void(std::string& text)>& edit) {
  std::filesystem::remove_all(folder);
  std::filesystem::copy(testing::DemoFolder(), folder, std::filesystem::copy_options::recursive);
  const std::string path = folder + "/" + file;
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  edit(text);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return folder;
}

// The same for its structure.xml.
inline std::string DemoCopyWithStructure(const std::string& folder, const std::function<void(std::string& xml)>& edit) {
  return DemoCopyWithFile(folder, "structure.xml", edit);
}

// The copy in folder (made anew); returns folder.
inline std::string LinkedConfiguration(const std::string& folder, const std::string& statisticsUrl = {}) {
  return DemoCopyWithStructure(folder, [&](std::string& xml) {
    // The first menu is the annual set's.
    const std::string form = Utf8ToCp1251(std::string("<item caption=\"") + kLinkedItem + "\"><form key=\"" +
                                          kLinkedForm + "\" xmlm=\"forms\\rcv.xmlm\" caption=\"" + kLinkedCaption +
                                          "\"/></item>");
    xml.insert(xml.find("</menu>"), form);
    if (!statisticsUrl.empty())
      xml.insert(xml.find("</prefix>") + 9, "<testsStatistics>" + statisticsUrl + "</testsStatistics>");
  });
}

// The process-wide relations that StartTaxisRelations makes read their forms
// through facade and configuration; each form waits for beforeEach first
// (none: nothing).
inline void InstallTestRelations(TProxy& facade, TStructure& configuration, std::function<void()> beforeEach = {}) {
  SetTaxisRelationsFactory(
      [&facade, &configuration, beforeEach](const TXmlNode& menu) -> std::shared_ptr<ITaxisRelations> {
        TTaxisRelations::TSources sources;
        sources.EnsureModel = [&facade, beforeEach](const std::string& key) {
          if (beforeEach) beforeEach();
          facade.EnsureModel(key, false);
        };
        sources.GetPeriods = [&facade](const std::string& key, THashTree& periods) {
          facade.GetModelPeriods(key, periods);
        };
        sources.FormFileName = [&configuration](const std::string& file) {
          return configuration.ConfigFileName(file);
        };
        return std::make_shared<TTaxisRelations>(menu, sources);
      });
}

inline void FreeTestRelations() {
  FreeTaxisRelations();
  SetTaxisRelationsFactory({});
}

// Whether the process-wide relations are worked out within a minute.
inline bool RelationsWorkedOut() {
  const auto relations = std::dynamic_pointer_cast<TTaxisRelations>(TaxisRelations());
  if (!relations) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (relations->Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return !relations->Running();
}

}  // namespace tarq::test
