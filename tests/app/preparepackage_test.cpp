// The submission package run without its window: a data place of the test's
// own in front of the real plug-in libraries (loaded from a program folder
// of the test through the program's loader) and certificates the test makes.
// What lands in the destination is read back by libzip and by the openssl
// command.
#include "app/package/preparepackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <regex>

#include "core/appfolders.h"
#include "core/hashtree.h"
#include "core/instance.h"
#include "core/password.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "tests/app/fakepackagedata.h"
#include "tests/app/packageenv.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;
using test::TIssued;
using test::ReadAll;
using test::WriteAll;
using test::Names;
using test::MemberNames;
using test::Member;
using test::TFakeData;
using test::TFakeLog;

// One instance XML with one fact of the model.
std::string ModelInstance(const std::string& conceptName, const std::string& value) {
  // The concept name goes into both the opening and the closing tag under the dem prefix, and the
  // fact has a contextRef but no unitRef. For example, ("Cash", "250") gives <dem:Cash
  // contextRef="c">250</dem:Cash>, which later tests look for as ">250<".
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<xbrli:xbrl xmlns:xbrli=\"http://www.xbrl.org/2003/instance\" "
         "xmlns:dem=\"http://www.tarq.example/demo\">"
         "<xbrli:context id=\"c\"><xbrli:entity><xbrli:identifier "
         "scheme=\"http://www.cbr.ru\">1027700000001</xbrli:identifier></xbrli:entity>"
         "<xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>"
         "<dem:" + conceptName + " contextRef=\"c\">" + value + "</dem:" + conceptName +
         "></xbrli:xbrl>";
}

// The instance name holds an upper-case "XBRL". The manifest name below is that name with "XBRL"
// replaced by "Service", the rule ServiceFileName is checked for at the end of this file.
constexpr char kReportXbrl[] = "Report_XBRL_1027700000001.xml";
constexpr char kService[] = "Report_Service_1027700000001.xml";
// In archive mode the destination gets "arch_" plus this name. In package mode it gets this name,
// or this name plus ".enc" when encryption is on.
constexpr char kReportPackage[] = "pkg_1027700000001.zip";

// Each test gets a fresh temporary folder holding the scratch local data, the package environment
// (certificates, recorded message boxes and launches), the fake data folder and the destination.
// report_ is declared after data_ and log_ so that both are constructed before it receives them.
class PreparePackage : public ::testing::Test {
 public:
  // SetPackage receives the address of the member attached_. Tests attach files after SetUp and
  // the runs still see them, so the report reads the attached list when it runs, not when it is
  // given.
  void SetUp() override {
    local_ = std::make_unique<test::TScratchLocalData>(dir_.File("local"));
    env_ = std::make_unique<test::TPackageEnvironment>(dir_.File("env"));
    data_.Folder = dir_.File("data");
    fs::create_directories(data_.Folder);
    fs::create_directories(Dest());
    report_.SetPackage(kReportXbrl, kReportPackage, &attached_);
    report_.Options().DestDir = Dest();
  }
  // Resets the environment and then the local data, the reverse of SetUp. dir_ is still alive
  // here, because members are destroyed only after TearDown.
  void TearDown() override {
    env_.reset();
    local_.reset();
  }

  // With no name this is the destination folder itself. Otherwise it is a path inside it.
  // Names(Dest()) lists what a run left there.
  std::string Dest(const std::string& name = "") const {
    return dir_.File(name.empty() ? "dest" : "dest/" + name);
  }
  // Every failure and archive test checks that this folder is gone after the run, whether the run
  // succeeded or stopped.
  std::string WorkFolder() const { return dir_.File("local/demo_prepare"); }
  TIssued AddSigner(const std::string& name, long serial) { return env_->AddSigner(name, serial); }
  TIssued AddRecipient(const std::string& name, long serial) {
    return env_->AddRecipient(name, serial);
  }
  // Writes the file under the data folder and keys attached_ by its full path, with the title as
  // value. The archive keeps only the file name, and an empty title produces no Description
  // element.
  void Attach(const std::string& relative, const std::string& content, const std::string& title) {
    const std::string path = data_.Folder + "/" + relative;
    WriteAll(path, content);
    attached_.SetValue(path, title);
  }
  // Slot 0 is the first signer and slot 1 the second. CertNo is the serial as decimal text, and
  // error messages quote it, as the "77" case below shows.
  void UseSigner(int k, const TIssued& issued, long serial) {
    report_.Options().Signers[k].CertUid = issued.Uid();
    report_.Options().Signers[k].CertNo = std::to_string(serial);
  }

  // Declared first, so the temporary folder outlives every other member during destruction.
  test::TempDir dir_;
  std::unique_ptr<test::TScratchLocalData> local_;
  std::unique_ptr<test::TPackageEnvironment> env_;
  TFakeData data_;
  TFakeLog log_;
  TMHashTree attached_;
  TPrepareReport report_{data_, log_};

};

// Default options give XBRL-file mode with validation. The written file is exactly the fake's
// AllModels text.
TEST_F(PreparePackage, TheXbrlFileModeValidatesWritesTheInstanceAndLogsEachStepWithItsTime) {
  ASSERT_TRUE(report_.Run());
  EXPECT_EQ(ReadAll(Dest(kReportXbrl)), data_.AllModels);
  EXPECT_EQ(log_.Texts(), (std::vector<std::string>{"Запуск валидации",
                                                    "Валидация завершена без ошибок",
                                                    "XBRL файл создан: " + Dest(kReportXbrl),
                                                    "Операция выполнена."}));
  // Without OpenInExplorer, success ends with a single information box that names the destination
  // folder.
  ASSERT_EQ(env_->Messages.size(), 1u);
  EXPECT_EQ(env_->Messages[0].Text, "Операция выполнена. Результат записан в папку:\r\n" + Dest());
  EXPECT_EQ(env_->Messages[0].Caption, "Информация");
  EXPECT_EQ(env_->Messages[0].Flags, kMbIconInformation);

  // Opening the folder in place of the message.
  env_->Messages.clear();
  // Here the folder is launched instead of a box being shown; the last argument of the launch is
  // the destination path.
  report_.Options().OpenInExplorer = true;
  report_.Options().Validate = false;
  ASSERT_TRUE(report_.Run());
  EXPECT_TRUE(env_->Messages.empty());
  ASSERT_EQ(env_->Launched.size(), 1u);
  EXPECT_EQ(env_->Launched[0].back(), Dest());
}

// The expected member order is built from attached_'s own iteration order and not written out
// literally. The instance and the manifest come first, then each attached file by name only, so
// "files/Пояснения.pdf" lands at the archive root.
TEST_F(PreparePackage, TheArchiveHoldsTheInstanceTheManifestAndTheAttachedFiles) {
  Attach("files/Пояснения.pdf", "%PDF пояснения", "Пояснительная записка\r\nстрока 2");
  Attach("b.txt", "без заголовка", "");
  report_.Options().Mode = TPrepareMode::Archive;
  report_.Options().Validate = false;
  ASSERT_TRUE(report_.Run());

  // Only the archive is left in the destination; the instance and the manifest do not remain
  // beside it.
  EXPECT_EQ(Names(Dest()), std::vector<std::string>{std::string("arch_") + kReportPackage});
  const std::string archive = Dest(std::string("arch_") + kReportPackage);
  std::vector<std::string> expectedNames = {kReportXbrl, kService};
  for (int i = 0; i < attached_.Count(); ++i)
    expectedNames.push_back(fs::path(attached_.GetNameAt(i)).filename());
  EXPECT_EQ(MemberNames(archive), expectedNames);
  EXPECT_EQ(Member(archive, kReportXbrl), data_.AllModels);
  EXPECT_EQ(Member(archive, "Пояснения.pdf"), "%PDF пояснения");

  // Each item uses tabs and CRLF. Only the titled attachment gets a Description, and its CRLF
  // inside the title is kept verbatim, not escaped.
  std::string items;
  for (int i = 0; i < attached_.Count(); ++i) {
    items += "\t\t<fileItem>\r\n\t\t\t<Name>" +
             fs::path(attached_.GetNameAt(i)).filename().string() + "</Name>\r\n";
    if (!attached_.GetValueAt(i).empty())
      items += "\t\t\t<Description>Пояснительная записка\r\nстрока 2</Description>\r\n";
    items += "\t\t</fileItem>\r\n";
  }
  // The manifest lists the instance first, with its fixed description, then one item per attached
  // file in attached_ order.
  EXPECT_EQ(Member(archive, kService),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<serviceInfo>\r\n"
            "\t<Name>Служебный файл пакета отчетности</Name>\r\n"
            "\t<Type_Message>XBRL</Type_Message>\r\n"
            "\t<ReportDate>2024-12-31</ReportDate>\r\n"
            "\t<files>\r\n"
            "\t\t<fileItem>\r\n\t\t\t<Name>" + std::string(kReportXbrl) + "</Name>\r\n"
            "\t\t\t<Description>XBRL файл пакета отчётности</Description>\r\n\t\t</fileItem>\r\n" +
                items + "\t</files>\r\n</serviceInfo>\r\n");
  // Validation is off, so the log starts at "Начало операции." and has no validation lines.
  EXPECT_EQ(log_.Texts(),
            (std::vector<std::string>{"Начало операции.", "Формирование XBRL-файла...",
                                      "XBRL-файл сформирован", "Формирование служебного файла...",
                                      "Служебный файл сформирован.", "Подготовка архива...",
                                      "Архив подготовлен.", "Операция выполнена."}));
  EXPECT_FALSE(fs::exists(WorkFolder()));
}

// Only the upper-case "XBRL" counts. Neither "report.xml" nor "report_xbrl.xbrl" has it, so the
// manifest becomes "Service_" plus the whole name and never collides with the instance.
TEST_F(PreparePackage, AnInstanceNameWithoutXbrlStillMakesTheArchiveWithItsOwnManifest) {
  // Lower case is no "XBRL": the manifest is named apart from the instance.
  for (const char* name : {"report.xml", "report_xbrl.xbrl"}) {
    SCOPED_TRACE(name);
    report_.SetPackage(name, kReportPackage, &attached_);
    report_.Options().Mode = TPrepareMode::Archive;
    report_.Options().Validate = false;
    ASSERT_TRUE(report_.Run());
    const std::string archive = Dest(std::string("arch_") + kReportPackage);
    const std::string service = std::string("Service_") + name;
    EXPECT_EQ(MemberNames(archive), (std::vector<std::string>{name, service}));
    EXPECT_EQ(Member(archive, name), data_.AllModels);
    EXPECT_NE(Member(archive, service).find("<Name>" + std::string(name) + "</Name>"),
              std::string::npos);
    // The archive is removed so that the second name's run starts from an empty destination.
    fs::remove(archive);
  }
}

// With TwoSigns set, each of the two signers produces its own detached signature, numbered
// ".1.sig" and ".2.sig". All three recipients can decrypt the same ".enc" file.
TEST_F(PreparePackage, ThePackageIsSignedByBothSignersAndDecryptsForEachRecipient) {
  const TIssued first = AddSigner("first", 11);
  const TIssued second = AddSigner("second", 12);
  const TIssued recipients[] = {AddRecipient("bank", 21), AddRecipient("sender", 22),
                                AddRecipient("third", 23)};
  Attach("note.txt", "note", "Записка");
  data_.TwoSigns = true;
  TPrepareOptions& options = report_.Options();
  options.Mode = TPrepareMode::Packet;
  options.Validate = false;
  UseSigner(0, first, 11);
  UseSigner(1, second, 12);
  options.Signers[1].SignChain = true;
  for (int k = 0; k < 3; ++k) options.Recipients[k].CryptUid = recipients[k].Uid();
  options.Encode = true;
  ASSERT_TRUE(report_.Run());

  EXPECT_EQ(Names(Dest()), std::vector<std::string>{std::string(kReportPackage) + ".enc"});
  const std::string arch = std::string("arch_") + kReportPackage;
  // For each recipient the package is decrypted with its key. The inner archive must hold the
  // instance, the manifest and the note, and both signatures must verify against the inner
  // archive's bytes; an empty verdict means success.
  for (const char* name : {"bank", "sender", "third"}) {
    const std::string out = dir_.File(std::string("out-") + name + ".zip");
    WriteAll(out, env_->Decrypt(Dest(std::string(kReportPackage) + ".enc"), name));
    EXPECT_EQ(MemberNames(out), (std::vector<std::string>{arch, arch + ".1.sig", arch + ".2.sig"}));
    WriteAll(dir_.File("inner.zip"), Member(out, arch));
    EXPECT_EQ(MemberNames(dir_.File("inner.zip")),
              (std::vector<std::string>{kReportXbrl, kService, "note.txt"}));
    for (const std::string& sig : {arch + ".1.sig", arch + ".2.sig"})
      EXPECT_EQ(env_->VerifyDetached(Member(out, sig), Member(out, arch)), "") << sig;
  }
  // These log lines are checked only for presence, so their order and any lines between them are
  // left open.
  const std::vector<std::string> texts = log_.Texts();
  for (const std::string& line :
       {std::string("Подписание внутреннего архива"),
        "Первым подписантом (Сертификат: " + first.Uid() + ")...",
        "Вторым подписантом (Сертификат: " + second.Uid() + ")...",
        std::string("Внутренний архив подписан."), std::string("Пакет сформирован."),
        std::string("Пакет успешно зашифрован.")})
    EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
  EXPECT_FALSE(fs::exists(WorkFolder()));
}

// With TwoSigns off, the second signer set in slot 1 is ignored and the single signature has no
// number in its name.
TEST_F(PreparePackage, OneSignatureWhenTheConfigurationAllowsOnlyOne) {
  const TIssued first = AddSigner("first", 11);
  const TIssued second = AddSigner("second", 12);
  data_.TwoSigns = false;
  report_.Options().Mode = TPrepareMode::Packet;
  report_.Options().Validate = false;
  UseSigner(0, first, 11);
  UseSigner(1, second, 12);
  ASSERT_TRUE(report_.Run());
  // Without encryption the package itself is the result.
  EXPECT_EQ(Names(Dest()), std::vector<std::string>{kReportPackage});
  const std::string arch = std::string("arch_") + kReportPackage;
  EXPECT_EQ(MemberNames(Dest(kReportPackage)), (std::vector<std::string>{arch, arch + ".sig"}));
  EXPECT_EQ(env_->VerifyDetached(Member(Dest(kReportPackage), arch + ".sig"),
                                 Member(Dest(kReportPackage), arch)),
            "");
}

// Each case names a setup and the start of the expected error text. The run must return false,
// show an error box and leave neither a destination file nor the work folder.
TEST_F(PreparePackage, StopsWithTheMessageAndWritesNothing) {
  const struct {
    const char* name;
    std::function<void(PreparePackage&)> setup;
    std::string message;
  } cases[] = {
      {"no destination", [](PreparePackage& t) { t.report_.Options().DestDir.clear(); },
       "Не указана папка для записи"},
      {"missing destination",
       [](PreparePackage& t) { t.report_.Options().DestDir = t.dir_.File("nowhere"); },
       "Не найдена папка для записи\r\n"},
      {"validation errors",
       [](PreparePackage& t) { t.data_.ValidationErrors = {"Ошибка 1", "Ошибка 2"}; },
       "Операция прервана. Ошибки валидации"},
      {"no signer",
       [](PreparePackage& t) {
         // Package mode with no signer certificate chosen; validation is off so the run reaches
         // the signer check.
         t.report_.Options().Mode = TPrepareMode::Packet;
         t.report_.Options().Validate = false;
       },
       "Для формирования пакета выберите сертификат подписанта"},
      {"no model list",
       [](PreparePackage& t) {
         // Selected models with no list file in the data folder gives the no-data message.
         t.report_.Options().AllModels = false;
         t.report_.Options().Validate = false;
       },
       "По выбранным моделям данные отсутствуют"},
      {"models without facts",
       [](PreparePackage& t) {
         t.report_.Options().AllModels = false;
         t.report_.Options().Validate = false;
         // A list naming a model the fake holds no facts for ends in the same no-data message.
         WriteAll(t.data_.Folder + "/prepareModels.lst", "unknown_model\r\n");
       },
       "По выбранным моделям данные отсутствуют"},
  };
  // report_, data_ and log_ are shared across cases, so options, messages, log and validation
  // errors are reset before each setup.
  for (const auto& c : cases) {
    env_->Messages.clear();
    log_.lines.clear();
    report_.Options() = TPrepareOptions();
    report_.Options().DestDir = Dest();
    data_.ValidationErrors.clear();
    c.setup(*this);
    EXPECT_FALSE(report_.Run()) << c.name;
    ASSERT_FALSE(env_->Messages.empty()) << c.name;
    // rfind with position 0 is a prefix test, so a message such as the missing-destination one may
    // carry text after its CRLF.
    EXPECT_EQ(env_->Messages.back().Text.rfind(c.message, 0), 0u) << c.name << ": " << env_->Messages.back().Text;
    EXPECT_EQ(env_->Messages.back().Flags, kMbIconError) << c.name;
    EXPECT_TRUE(Names(Dest()).empty()) << c.name;
    EXPECT_FALSE(fs::exists(WorkFolder())) << c.name;
  }
  // The validation's lines are in the log, not in the message.
  data_.ValidationErrors = {"Ошибка 1"};
  report_.Options() = TPrepareOptions();
  report_.Options().DestDir = Dest();
  EXPECT_FALSE(report_.Run());
  // Validation errors go only into the log, between the start line and the closing line.
  EXPECT_EQ(log_.Texts(), (std::vector<std::string>{"Запуск валидации", "Ошибка 1",
                                                    "Валидация завершена с ошибками"}));

  // Answering No to the selected models' question keeps even the log.
  log_.lines = {"earlier line"};
  // ValidationErrors and Validate are still set, yet the log keeps only "earlier line". So the
  // yes/no question about selected models comes before both validation and the clearing of the
  // log.
  env_->Answer = kIdNo;
  report_.Options().AllModels = false;
  EXPECT_FALSE(report_.Run());
  EXPECT_EQ(log_.lines, std::vector<std::string>{"earlier line"});
  EXPECT_EQ(env_->Messages.back().Flags, kMbYesNo | kMbIconQuestion);
}

// Two models' facts are merged in list order. The test expects a comment line, both values and a
// schema reference equal to the dem namespace followed by ".xsd".
TEST_F(PreparePackage, TheSelectedModelsFactsMakeTheInstance) {
  data_.ModelFacts["balance"] = ModelInstance("Cash", "250");
  data_.ModelFacts["income"] = ModelInstance("Revenue", "5000");
  WriteAll(data_.Folder + "/prepareModels.lst", "balance\r\nincome\r\n");
  report_.Options().AllModels = false;
  report_.Options().Validate = false;
  ASSERT_TRUE(report_.Run());
  const std::string xml = ReadAll(Dest(kReportXbrl));
  for (const char* part : {"Выгружены показатели выбранных моделей", ">250<", ">5000<",
                           "http://www.tarq.example/demo.xsd"})
    EXPECT_NE(xml.find(part), std::string::npos) << part << " in " << xml;
  // The question box leaves no log line. Each model gets a start line and a done line before the
  // file line.
  EXPECT_EQ(log_.Texts(),
            (std::vector<std::string>{
                "Отбор показателей модели \"balance\"", "Показатели модели \"balance\" отобраны",
                "Отбор показателей модели \"income\"", "Показатели модели \"income\" отобраны",
                "XBRL файл создан: " + Dest(kReportXbrl), "Операция выполнена."}));
}

// This period's menu holds only the form "balance". Listed keys it does not hold are dropped
// before any facts are asked for.
TEST_F(PreparePackage, ModelsThePeriodHasNotAreLeftOutAndSaid) {
  data_.Structure.LoadXML(R"(<root><set id="2"><menu><form key="balance" caption="Баланс"/>
                             </menu></set></root>)");
  data_.ModelFacts["balance"] = ModelInstance("Cash", "250");
  data_.ModelFacts["income"] = ModelInstance("Revenue", "5000");
  report_.Options().AllModels = false;
  report_.Options().Validate = false;
  const std::string absent = "Модель \"income\" отсутствует в отчетности периода и не включена";

  // Chosen under another period: the one the period has is written, the
  // other said in the log and in a box, and the runtime never asked for it.
  WriteAll(data_.Folder + "/prepareModels.lst", "income\r\nbalance\r\n");
  // The list names "income" first, so its absence is logged before the selection of "balance"
  // starts.
  ASSERT_TRUE(report_.Run());
  const std::string xml = ReadAll(Dest(kReportXbrl));
  EXPECT_NE(xml.find(">250<"), std::string::npos);
  EXPECT_EQ(xml.find(">5000<"), std::string::npos);
  EXPECT_EQ(log_.Texts(), (std::vector<std::string>{
                              absent, "Отбор показателей модели \"balance\"",
                              "Показатели модели \"balance\" отобраны",
                              "XBRL файл создан: " + Dest(kReportXbrl), "Операция выполнена."}));
  ASSERT_EQ(env_->Messages.size(), 3u);  // the question, the warning, the result
  EXPECT_EQ(env_->Messages[1].Text,
            "В отчетности периода нет выбранных моделей: income.\r\nОни не включены в XBRL-файл.");
  EXPECT_EQ(env_->Messages[1].Flags, kMbIconWarning);

  // Nothing left: no file, and the box that says there is no data.
  fs::remove(Dest(kReportXbrl));
  env_->Messages.clear();
  // When every listed model is absent, nothing is written. The log ends with the no-data line with
  // a full stop, and the box shows it without one.
  WriteAll(data_.Folder + "/prepareModels.lst", "income\r\n");
  EXPECT_FALSE(report_.Run());
  EXPECT_FALSE(fs::exists(Dest(kReportXbrl)));
  EXPECT_EQ(log_.Texts(), (std::vector<std::string>{
                              absent, "По выбранным моделям данные отсутствуют."}));
  EXPECT_EQ(env_->Messages.back().Text, "По выбранным моделям данные отсутствуют");
}

// The steps share state. The signer is set after the first step and attached_ is cleared after the
// second, so each later step fails only for its own reason.
TEST_F(PreparePackage, FailuresLeaveNoPackageAndNoWorkFolder) {
  const TIssued signer = AddSigner("signer", 11);
  report_.Options().Validate = false;
  report_.Options().Mode = TPrepareMode::Packet;

  // A certificate the store does not hold: logged and shown with its number.
  report_.Options().Signers[0].CertUid = "00FF";
  report_.Options().Signers[0].CertNo = "77";
  EXPECT_FALSE(report_.Run());
  const std::vector<std::string> texts = log_.Texts();
  EXPECT_EQ(texts.back().rfind("Ошибка подписания: Сертификат #00FF не найден", 0), 0u)
      << texts.back();
  ASSERT_FALSE(env_->Messages.empty());
  EXPECT_NE(env_->Messages.back().Text.find("\r\nСертификат: 77"), std::string::npos);
  EXPECT_EQ(env_->Messages.back().Caption, "Ошибка");
  EXPECT_TRUE(Names(Dest()).empty());
  EXPECT_FALSE(fs::exists(WorkFolder()));

  // An attached file outside the data place's folder.
  UseSigner(0, signer, 11);
  WriteAll(dir_.File("elsewhere/secret.txt"), "secret");
  // The path climbs out of the data folder with "..". The run throws instead of returning false,
  // and still leaves no output or work folder.
  attached_.SetValue(data_.Folder + "/../elsewhere/secret.txt", "");
  EXPECT_THROW(report_.Run(), Exception);
  attached_.Clear();
  EXPECT_TRUE(Names(Dest()).empty());
  EXPECT_FALSE(fs::exists(WorkFolder()));

  // A refused command leaves no instance file.
  data_.RefuseCommands = true;
  // In XBRL-file mode a refused command throws, and no partial instance remains.
  report_.Options().Mode = TPrepareMode::Xbrl;
  EXPECT_THROW(report_.Run(), Exception);
  EXPECT_TRUE(Names(Dest()).empty());
  data_.RefuseCommands = false;

  // No plug-in library: the run stops without a message.
  for (const auto& entry : fs::directory_iterator(env_->File("program"))) fs::remove(entry.path());
  UnloadPlugins();
  env_->Messages.clear();
  report_.Options().Mode = TPrepareMode::Archive;
  EXPECT_FALSE(report_.Run());
  EXPECT_TRUE(env_->Messages.empty());
  EXPECT_EQ(log_.Texts().back(), "Подготовка архива...");
  EXPECT_TRUE(Names(Dest()).empty());
  EXPECT_FALSE(fs::exists(WorkFolder()));
}

// An unknown recipient uid does not fail the run. The signed package stays unencrypted in the
// destination, and the encryption error is logged as the second-to-last line.
TEST_F(PreparePackage, AnEncryptionErrorKeepsTheUnencryptedPackage) {
  const TIssued signer = AddSigner("signer", 11);
  report_.Options().Validate = false;
  report_.Options().Mode = TPrepareMode::Packet;
  UseSigner(0, signer, 11);
  report_.Options().Recipients[0].CryptUid = "00EE";
  report_.Options().Encode = true;
  ASSERT_TRUE(report_.Run());
  EXPECT_EQ(Names(Dest()), std::vector<std::string>{kReportPackage});
  const std::vector<std::string> texts = log_.Texts();
  EXPECT_EQ(texts[texts.size() - 2].rfind("Ошибка шифрования: ", 0), 0u) << texts[texts.size() - 2];
}

TEST(PrepareReportTexts, ServiceNamesAndCertificateDescriptions) {
  // Every "XBRL" is replaced, as in "XBRL_1_XBRL.xml" to "Service_1_Service.xml". A name without
  // it, including lower-case "xbrl" and "Service.xml", only gets the prefix "Service_".
  EXPECT_EQ(TPrepareReport::ServiceFileName("XBRL_1_XBRL.xml"), "Service_1_Service.xml");
  EXPECT_EQ(TPrepareReport::ServiceFileName("xbrl.xml"), "Service_xbrl.xml");
  EXPECT_EQ(TPrepareReport::ServiceFileName("Service.xml"), "Service_Service.xml");
  // The answer is tab-separated key and value lines joined by CRLF. The expected caption omits
  // uid, cn-less keys and the empty org and ogrn, and keeps the remaining fields in a fixed order.
  const std::string answer =
      "uid\tAB12\r\nserial\t5BCD\r\ncommonName\tООО Лютик\r\ncn\tИванов Иван\r\norg\t\r\n"
      "title\tДиректор\r\nogrn\t\r\ninn\t7707083893\r\nnotBefore\t01.01.2024\r\n"
      "notAfter\t31.12.2025 23:59:59\r\n";
  EXPECT_EQ(TPrepareReport::CertificateCaption(answer, false),
            "Номер: 5BCD\r\nВладелец: ООО Лютик\r\nПодписант: Иванов Иван\r\nДолжность: "
            "Директор\r\nИНН: 7707083893\r\nДействует с: 01.01.2024\r\nДействует до: 31.12.2025 "
            "23:59:59\r\n");
  // With the recipient flag, cn is labelled "Получатель" instead of "Подписант" and still comes
  // directly after the number and owner lines, at the offset computed here.
  EXPECT_EQ(TPrepareReport::CertificateCaption(answer, true).find("Получатель: Иванов Иван"),
            std::string("Номер: 5BCD\r\nВладелец: ООО Лютик\r\n").size());
}

}  // namespace
}  // namespace tarq
