// The submission package end to end on the demo configuration: the real XBRL
// runtime loaded into the process behind the façade, a balance saved into the
// data place, and the package made in each mode with the real plug-ins and
// certificates the test makes; libzip and the openssl command read back what
// lands in the destination.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "app/mainform.h"
#include "app/package/preparemodels.h"
#include "app/package/preparepackage.h"
#include "core/instance.h"
#include "platform/streams.h"
#include "tests/app/packageenv.h"
#include "tests/runtime/realruntime.h"
#include "xmls/xmltreelist.h"

namespace tarq {
namespace {

using test::Member;
using test::MemberNames;
using test::Names;
using test::TIssued;
using namespace std::chrono_literals;

constexpr char kAnnualXbrl[] = "XBRL_1027700000001_20241231.xml";
constexpr char kAnnualPackage[] = "1027700000001_20241231.zip";

const char kBalanceInstance[] =
    R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" )"
    R"(xmlns:iso4217="http://www.xbrl.org/2003/iso4217" xmlns:dem="http://www.tarq.example/xbrl/demo">)"
    R"(<xbrli:context id="C"><xbrli:entity><xbrli:identifier scheme="http://www.cbr.ru">)"
    R"(1027700000001</xbrli:identifier></xbrli:entity><xbrli:period>)"
    R"(<xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>)"
    R"(<xbrli:unit id="RUB"><xbrli:measure>iso4217:RUB</xbrli:measure></xbrli:unit>)"
    R"(<dem:Cash contextRef="C" unitRef="RUB" decimals="0">2468</dem:Cash></xbrli:xbrl>)";

class TLogLines : public IPrepareLog {
 public:
  void Clear() override { Lines.clear(); }
  void Add(const std::string& line) override { Lines.push_back(line); }
  void BringToFront() override {}
  std::vector<std::string> Lines;
};

class PreparePackageEndToEnd : public testing::RealRuntimeFixture {
 protected:
  void SetUp() override {
    RealRuntimeFixture::SetUp();
    if (!Ready()) return;
    LoadConfiguration(testing::DemoFolder(), "2024 год", folders_ / "data");
    env_ = std::make_unique<test::TPackageEnvironment>(folders_ / "env");
    StartFacade(RealOptions());
    if (!Ready()) return;
    TInstance balance;
    TMemoryStream xml;
    xml.WriteBuffer(kBalanceInstance, static_cast<int64_t>(sizeof kBalanceInstance - 1));
    xml.SetPosition(0);
    balance.LoadFromStream(xml, 0);
    ASSERT_TRUE(facade_->PutXbrl("BAL", balance, nullptr));

    data_ = std::make_unique<TProxyPackageData>(*facade_);
    report_ = std::make_unique<TPrepareReport>(*data_, log_);
    ForceDirs(Dest());
    report_->Options().DestDir = Dest();
    report_->Options().Validate = false;
  }
  void TearDown() override {
    report_.reset();
    data_.reset();
    facade_.reset();
    env_.reset();
    RealRuntimeFixture::TearDown();
  }

  std::string Dest(const std::string& name = "") const {
    return folders_ / (name.empty() ? "dest" : "dest/" + name);
  }
  // The package mode: signed by signer (its number serial), encrypted for
  // each recipient in its slot.
  void UsePacket(const TIssued& signer, const std::string& serial,
                 const std::vector<std::pair<int, const TIssued*>>& recipients) {
    TPrepareOptions& options = report_->Options();
    options.Mode = TPrepareMode::Packet;
    options.Signers[0].CertUid = signer.Uid();
    options.Signers[0].CertNo = serial;
    for (const auto& [slot, recipient] : recipients) options.Recipients[slot].CryptUid = recipient->Uid();
    options.Encode = true;
  }

  // openssl opens the package in the destination with the key of the
  // recipient "bank" and checks the signature of the inner archive against
  // the authority; the inner archive's path, empty when that failed.
  std::string OpenedArchive(const std::string& packetFile) {
    const std::string package = folders_ / "opened.zip";
    test::WriteAll(package, env_->Decrypt(Dest(packetFile + ".enc"), "bank"));
    const std::string arch = "arch_" + packetFile;
    const std::vector<std::string> members = MemberNames(package);
    EXPECT_EQ(members, (std::vector<std::string>{arch, arch + ".sig"}));
    if (members != std::vector<std::string>{arch, arch + ".sig"}) return {};
    const std::string verdict = env_->VerifyDetached(Member(package, arch + ".sig"), Member(package, arch));
    EXPECT_EQ(verdict, "");
    if (!verdict.empty()) return {};
    const std::string inner = folders_ / "inner.zip";
    test::WriteAll(inner, Member(package, arch));
    return inner;
  }

  // A signed and encrypted package for the recipient "bank" (serials
  // serial and serial + 1), made by a run; inner is the opened inner
  // archive's path, as OpenedArchive gives it.
  void RunSignedPackage(int serial, const std::string& packetFile, std::string& inner) {
    const TIssued signer = env_->AddSigner("signer", serial);
    const TIssued bank = env_->AddRecipient("bank", serial + 1);
    UsePacket(signer, std::to_string(serial), {{0, &bank}});
    ASSERT_TRUE(report_->Run()) << (env_->Messages.empty() ? "" : env_->Messages.back().Text);
    ASSERT_EQ(Names(Dest()), std::vector<std::string>{packetFile + ".enc"});
    inner = OpenedArchive(packetFile);
  }

  std::unique_ptr<test::TPackageEnvironment> env_;
  std::unique_ptr<TProxyPackageData> data_;
  TLogLines log_;
  TMHashTree attached_;
  std::unique_ptr<TPrepareReport> report_;
};

TEST_F(PreparePackageEndToEnd, EachModeFromTheDemoDataPlace) {
  // The attached file lies in the data place's folder.
  const std::string dataFolder = ExtractParentDir(configuration_->GetDataFileName());
  testing::WriteFile(dataFolder + "Пояснения.txt", "пояснения к отчетности");
  attached_.SetValue(dataFolder + "Пояснения.txt", "Пояснительная записка");
  report_->SetPackage(kAnnualXbrl, kAnnualPackage, &attached_);

  // A single XBRL file of all models.
  ASSERT_TRUE(report_->Run());
  const std::string instance = testing::ReadFile(Dest(kAnnualXbrl)).value_or("");
  EXPECT_NE(instance.find("2468"), std::string::npos) << instance;

  // The archive.
  report_->Options().Mode = TPrepareMode::Archive;
  ASSERT_TRUE(report_->Run());
  const std::string archive = Dest(std::string("arch_") + kAnnualPackage);
  EXPECT_EQ(MemberNames(archive),
            (std::vector<std::string>{kAnnualXbrl, "Service_1027700000001_20241231.xml",
                                      "Пояснения.txt"}));
  EXPECT_EQ(Member(archive, "Пояснения.txt"), "пояснения к отчетности");
  EXPECT_NE(Member(archive, kAnnualXbrl).find("2468"), std::string::npos);
  std::filesystem::remove(archive);

  // The package, signed and encrypted for two recipients.
  const TIssued signer = env_->AddSigner("signer", 5);
  const TIssued bank = env_->AddRecipient("bank", 6);
  const TIssued sender = env_->AddRecipient("sender", 7);
  UsePacket(signer, "5", {{0, &bank}, {2, &sender}});
  ASSERT_TRUE(report_->Run());
  EXPECT_EQ(Names(Dest()),
            (std::vector<std::string>{std::string(kAnnualPackage) + ".enc", kAnnualXbrl}));
  const std::string arch = std::string("arch_") + kAnnualPackage;
  for (const char* recipient : {"bank", "sender"}) {
    const std::string package = folders_ / (std::string("opened-") + recipient + ".zip");
    test::WriteAll(package, env_->Decrypt(Dest(std::string(kAnnualPackage) + ".enc"), recipient));
    ASSERT_EQ(MemberNames(package), (std::vector<std::string>{arch, arch + ".sig"})) << recipient;
    EXPECT_EQ(env_->VerifyDetached(Member(package, arch + ".sig"), Member(package, arch)), "");
  }
}

TEST_F(PreparePackageEndToEnd, TheDemoDataMakesAPackageThatOpensslVerifiesAndDecrypts) {
  // The demo's XBRL file as the whole data place, and the package named by
  // the demo's own templates.
  TInstance demo;
  TFileStream source(testing::DemoFolder() + "/data/demo-2024.xbrl", fmOpenRead);
  ASSERT_TRUE(demo.LoadFromStream(source, 0).empty());
  ASSERT_TRUE(facade_->PutXbrl("", demo, nullptr));
  std::string xbrlFile;
  std::string packetFile;
  ASSERT_TRUE(PackageFileNames(*configuration_, xbrlFile, packetFile));
  ASSERT_NE(xbrlFile.find("XBRL"), std::string::npos) << xbrlFile;
  report_->SetPackage(xbrlFile, packetFile, &attached_);

  // One signer, one recipient.
  std::string inner;
  ASSERT_NO_FATAL_FAILURE(RunSignedPackage(21, packetFile, inner));
  ASSERT_FALSE(inner.empty());
  std::string service = xbrlFile;
  service.replace(service.find("XBRL"), 4, "Service");
  ASSERT_EQ(MemberNames(inner), (std::vector<std::string>{xbrlFile, service}));
  const std::string instance = Member(inner, xbrlFile);
  for (const char* value : {">700<", ">12000<"})
    EXPECT_NE(instance.find(value), std::string::npos) << value;
  EXPECT_NE(Member(inner, service).find("<Name>" + xbrlFile + "</Name>"), std::string::npos);
}

TEST_F(PreparePackageEndToEnd, SelectedModelsComeFromTheListInTheDataFolder) {
  const std::string dataFolder = ExtractParentDir(configuration_->GetDataFileName());
  testing::WriteFile(dataFolder + kPrepareModelsFile, "BAL\r\n");
  report_->SetPackage(kAnnualXbrl, kAnnualPackage, &attached_);
  report_->Options().AllModels = false;
  ASSERT_TRUE(report_->Run());
  const std::string instance = testing::ReadFile(Dest(kAnnualXbrl)).value_or("");
  EXPECT_NE(instance.find("Выгружены показатели выбранных моделей"), std::string::npos);
  EXPECT_NE(instance.find("2468"), std::string::npos) << instance;
}

TEST_F(PreparePackageEndToEnd, TheModelChoiceOfTheDemoMenuMakesTheList) {
  TVXMLTreeList tree;
  TselectPrepareModelsFrm choice(tree);
  choice.Fill(*data_);
  ASSERT_EQ(tree.TopLevelCount(), 2);
  for (TVXMLTreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext())
    if (node->Element.GetAttribute("key") == "BAL") tree.SetCheckState(*node, true);
  choice.Accept(*data_);
  const std::string dataFolder = ExtractParentDir(configuration_->GetDataFileName());
  EXPECT_EQ(testing::ReadFile(dataFolder + kPrepareModelsFile).value_or("<none>"), "BAL\r\n");

  // The list is read back by a new dialog of the process, and by the run.
  TVXMLTreeList again;
  TselectPrepareModelsFrm next(again);
  next.Fill(*data_);
  EXPECT_EQ(next.CheckedKeys(), std::vector<std::string>{"BAL"});
  report_->SetPackage(kAnnualXbrl, kAnnualPackage, &attached_);
  report_->Options().AllModels = false;
  ASSERT_TRUE(report_->Run());
  EXPECT_NE(testing::ReadFile(Dest(kAnnualXbrl)).value_or("").find("2468"), std::string::npos);
}

TEST_F(PreparePackageEndToEnd, AWholeFormTickedGivesItsPagesFactsInTheFileAndThePackage) {
  TInstance demo;
  TFileStream source(testing::DemoFolder() + "/data/demo-2024.xbrl", fmOpenRead);
  ASSERT_TRUE(demo.LoadFromStream(source, 0).empty());
  ASSERT_TRUE(facade_->PutXbrl("", demo, nullptr));

  // The user ticks the form "Бухгалтерская отчетность": its pages tick
  // with it and the list names the form after them.
  TVXMLTreeList tree;
  TselectPrepareModelsFrm choice(tree);
  choice.Fill(*data_);
  for (TVXMLTreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext())
    if (node->Element.GetAttribute("key") == "FIN") tree.SetCheckState(*node, true);
  choice.Accept(*data_);
  const std::string dataFolder = ExtractParentDir(configuration_->GetDataFileName());
  ASSERT_EQ(testing::ReadFile(dataFolder + kPrepareModelsFile).value_or(""), "BAL\r\nPNL\r\nFIN\r\n");

  std::string xbrlFile;
  std::string packetFile;
  ASSERT_TRUE(PackageFileNames(*configuration_, xbrlFile, packetFile));
  report_->SetPackage(xbrlFile, packetFile, &attached_);
  report_->Options().AllModels = false;

  // The single XBRL file holds the balance and the income statement, and
  // nothing of the receivables, which were not ticked.
  ASSERT_TRUE(report_->Run()) << (env_->Messages.empty() ? "" : env_->Messages.back().Text);
  const std::string instance = testing::ReadFile(Dest(xbrlFile)).value_or("");
  for (const char* value : {"dem:Cash", ">700<", ">12000<"})
    EXPECT_NE(instance.find(value), std::string::npos) << value;
  EXPECT_EQ(instance.find("Counterparty"), std::string::npos);
  std::filesystem::remove(Dest(xbrlFile));

  // The package of the same choice opens and verifies with openssl.
  std::string inner;
  ASSERT_NO_FATAL_FAILURE(RunSignedPackage(31, packetFile, inner));
  ASSERT_FALSE(inner.empty());
  const std::string packed = Member(inner, xbrlFile);
  EXPECT_NE(packed.find("Выгружены показатели выбранных моделей"), std::string::npos);
  EXPECT_NE(packed.find(">12000<"), std::string::npos) << packed;
}

// Python's own XML parser reads the service file as the receiver would: the
// items' names and descriptions as JSON lines, or its error.
const char kManifestReader[] = R"PY(
import json, sys
import xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
for item in root.iter("fileItem"):
    print(json.dumps([item.findtext("Name"), item.findtext("Description")], ensure_ascii=False))
)PY";

std::vector<std::string> ReadManifest(const std::string& file) {
  const std::string script = file + ".py";
  test::WriteAll(script, kManifestReader);
  FILE* pipe = ::popen(("PYTHONIOENCODING=utf-8 python3 '" + script + "' '" + file + "' 2>&1").c_str(), "r");
  std::vector<std::string> lines;
  if (pipe == nullptr) return {"<python3 not started>"};
  std::string printed;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) printed.append(buffer, n);
  const int status = ::pclose(pipe);
  std::istringstream text(printed);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  if (status != 0) lines.push_back("<exit " + std::to_string(status) + ">");
  return lines;
}

TEST_F(PreparePackageEndToEnd, TheServiceFileReadsBackWhateverTheNamesAndDescriptionsHold) {
  const std::string dataFolder = ExtractParentDir(configuration_->GetDataFileName());
  struct TCase {
    std::string Name;
    std::string Description;
    std::string Read;  // as the parser gives the item back
  };
  const std::vector<TCase> cases = {
      {"R&D.txt", "Расчеты & сверки <черновик> для \"АО\"",
       R"(["R&D.txt", "Расчеты & сверки <черновик> для \"АО\""])"},
      {"<итоги>.txt", "a &amp; b ]]> c", R"(["<итоги>.txt", "a &amp; b ]]> c"])"},
      {"plain.txt", "строка 1\r\nстрока 2", R"(["plain.txt", "строка 1\nстрока 2"])"},
  };
  std::vector<std::string> expected = {"[\"" + std::string(kAnnualXbrl) + "\", \"XBRL файл пакета отчётности\"]"};
  for (const TCase& c : cases) {
    testing::WriteFile(dataFolder + c.Name, "содержимое " + c.Name);
    attached_.SetValue(dataFolder + c.Name, c.Description);
  }
  for (int i = 0; i < attached_.Count(); ++i)
    for (const TCase& c : cases)
      if (attached_.GetNameAt(i) == dataFolder + c.Name) expected.push_back(c.Read);
  report_->SetPackage(kAnnualXbrl, kAnnualPackage, &attached_);
  report_->Options().Mode = TPrepareMode::Archive;
  ASSERT_TRUE(report_->Run()) << (env_->Messages.empty() ? "" : env_->Messages.back().Text);
  const std::string archive = Dest(std::string("arch_") + kAnnualPackage);
  const std::string service = folders_ / "service.xml";
  test::WriteAll(service, Member(archive, "Service_1027700000001_20241231.xml"));
  EXPECT_EQ(ReadManifest(service), expected);
  for (const TCase& c : cases) EXPECT_EQ(Member(archive, c.Name), "содержимое " + c.Name);
}

TEST_F(PreparePackageEndToEnd, ValidationOfTheDataPlaceComesFirstAndItsErrorsStopTheRun) {
  report_->SetPackage(kAnnualXbrl, kAnnualPackage, &attached_);
  report_->Options().Validate = true;
  ASSERT_TRUE(report_->Run());
  EXPECT_EQ(log_.Lines.size(), 4u);
  ASSERT_GE(log_.Lines.size(), 2u);
  EXPECT_NE(log_.Lines[1].find("\tВалидация завершена без ошибок"), std::string::npos);

  // A monetary fact whose value is no number: the runtime's check finds it,
  // the run stops and writes nothing.
  std::string broken = kBalanceInstance;
  broken.replace(broken.find(">2468<"), 6, ">много<");
  TInstance instance;
  TMemoryStream xml;
  xml.WriteBuffer(broken.data(), static_cast<int64_t>(broken.size()));
  xml.SetPosition(0);
  instance.LoadFromStream(xml, 0);
  ASSERT_TRUE(facade_->PutXbrl("BAL", instance, nullptr));
  std::filesystem::remove(Dest(kAnnualXbrl));
  env_->Messages.clear();
  EXPECT_FALSE(report_->Run());
  ASSERT_GE(log_.Lines.size(), 3u);
  EXPECT_NE(log_.Lines[1].find("значение \"много\" не является числом"), std::string::npos)
      << log_.Lines[1];
  EXPECT_NE(log_.Lines.back().find("\tВалидация завершена с ошибками"), std::string::npos);
  ASSERT_EQ(env_->Messages.size(), 1u);
  EXPECT_EQ(env_->Messages[0].Text, "Операция прервана. Ошибки валидации");
  EXPECT_TRUE(Names(Dest()).empty());
}

}  // namespace
}  // namespace tarq
