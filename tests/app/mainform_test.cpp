// The main window's model on the real runtime without windows: attached
// files and file sets on the data place, comments and descriptions, the
// menu's enabling, and the version line.
#include "app/mainform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/showfile.h"
#include "editor/dialogs/commform.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/facade.h"
#include "runtime/lockservercheck.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "tests/app/programenv.h"
#include "tests/core/scratchfolder.h"
#include "tests/runtime/lockserverprocess.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;

class MainFormModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // When the environment cannot be prepared the whole test is skipped before any configuration
    // is copied or any module is built.
    if (!env_.Prepare()) GTEST_SKIP() << "this build has no XBRL runtime";
    // The demo with a single attached file and a file set at the top.
    const std::string config = env_ / "config";
    std::filesystem::copy(testing::DemoFolder(), config,
                          std::filesystem::copy_options::recursive);
    std::string structure = *testing::ReadFile(config + "/structure.xml");
    // The six characters skipped are the length of "<menu>", so the single file and the file set
    // become the first children of the menu and show up as top-level nodes that Top can find.
    const size_t menu = structure.find("<menu>");
    structure.insert(menu + 6,
                     "<file key=\"LTR\" caption=\"Letter\" fileName=\"letter.pdf\" "
                     "filter=\"PDF|*.pdf\"/><files key=\"ATT\" caption=\"Attachments\"/>");
    testing::WriteFile(config + "/structure.xml", structure);
    // The runtime reads the structure from the scratch copy, so the inserted elements never touch
    // the shared demo folder.
    env_.Options().Runtime.Structure.Arguments = {config};
    // Zero keeps the environment's own refresh; a subclass sets refresh_ in its constructor, which
    // runs before SetUp, to replace it.
    if (refresh_.count() > 0) env_.Options().Runtime.Facade.Timings.RefreshInterval = refresh_;
    // The modules are built from the options only after every option above has been set.
    modules_ = std::make_unique<TProgramModules>(env_.Options());
    // Every message is recorded as "caption|text" and answered OK, so no dialog waits for a user;
    // tests match on this joined form.
    SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
      messages_.push_back(caption + "|" + text);
      return kIdOk;
    });
    TMainSettings settings;
    settings.Ogrn = testing::kDemoOgrn;
    settings.PeriodCaption = testing::kDemoAnnual;
    settings.DataPath = env_.DataRoot();
    TMainFormEnvironment environment;
    // The form's pauses really sleep, so it waits on the runtime as the program would.
    environment.Pause = [](int milliseconds) {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
    form_ = std::make_unique<TmainForm>(Structure(), tree_, environment);
    form_->StartTimerTick();  // no store: nothing restored
    // Restoring the demo organisation, period and data root is what lets the form build its tree;
    // when it does not, WaitText tells why.
    RestoreSettings(Structure(), settings);
    ASSERT_TRUE(form_->TreeVisible()) << form_->WaitText();
    // A file outside the data place with known content, which tests attach and later read back
    // from a copy.
    local_ = env_ / "local.pdf";
    testing::WriteFile(local_, "%PDF-1.4 attached");
  }
  void TearDown() override {
    // The form goes first, then the modules; the dialog runner and message hook are global and are
    // cleared so that the next test does not inherit them.
    form_.reset();
    modules_.reset();
    SetCommFormRunner(nullptr);
    SetMessageHook({});
  }

  // Returns the first top-level node with this tag, or nullptr when there is none.
  TVXMLTreeNode* Top(const std::string& tag) {
    for (int i = 0; i < tree_.TopLevelCount(); ++i)
      if (tree_.TopLevel(i)->TagName == tag) return tree_.TopLevel(i);
    return nullptr;
  }
  // The façade's cache, once its refresh (every 50 ms here) agrees with
  // what was just stored: a refresh that began before may bring the old
  // state back for one round.
  std::string Info(const std::string& key, const std::string& field,
                   const std::function<bool(const std::string&)>& settled) {
    std::string value;
    // 1200 rounds of 25 ms come to about 30 seconds; if the value never settles, the last one read
    // is returned so the caller's check fails and shows it.
    for (int i = 0; i < 1200; ++i) {
      value = Proxy()->GetInstanceInfo(key, field);
      if (settled(value)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return value;
  }
  std::string Info(const std::string& key, const std::string& field, const std::string& expected) {
    return Info(key, field, [&](const std::string& value) { return value == expected; });
  }
  // Read once with no waiting, for values that must already hold, such as after a refused add or a
  // cancelled dialog.
  std::string Info(const std::string& key, const std::string& field) {
    return Proxy()->GetInstanceInfo(key, field);
  }
  bool HasInfo(const std::string& key, const std::string& field) {
    // Waits until the field holds any non-empty value, for fields whose exact value the test does
    // not know.
    return !Info(key, field, [](const std::string& value) { return !value.empty(); }).empty();
  }
  std::string DataFile(const std::string& name) {
    // Attached files are kept in the folder of the data file, under their own names.
    return ExtractFilePath(Structure().GetDataFileName()) + name;
  }

  testing::TProgramEnv env_;
  std::chrono::milliseconds refresh_{0};  // the façade's refresh; 0: the tests' own
  std::unique_ptr<TProgramModules> modules_;
  TVXMLTreeList tree_;
  std::unique_ptr<TmainForm> form_;
  std::vector<std::string> messages_;
  std::string local_;
};

TEST_F(MainFormModel, ASingleFileIsAttachedDescribedAndRemoved) {
  TVXMLTreeNode* letter = Top("file");
  ASSERT_NE(letter, nullptr);
  // The filter comes from the file element's filter attribute.
  EXPECT_EQ(form_->FileFilter(letter), "PDF|*.pdf");
  // With nothing attached only adding is offered, while removing stays enabled even though there
  // is nothing to remove.
  TMainMenuState state = form_->MenuState(letter);
  EXPECT_TRUE(state.AddFile);
  EXPECT_FALSE(state.ReplaceFile);
  EXPECT_FALSE(state.Open);
  EXPECT_FALSE(state.FileDescription);
  EXPECT_TRUE(state.RemoveFile);
  // Removing a file that is not there must neither throw nor change anything.
  form_->RemoveFile(letter);  // nothing there: nothing happens

  form_->AddFile(letter, local_);
  // The copy takes the element's fileName, "letter.pdf", and not the local name.
  EXPECT_TRUE(Proxy()->FileExists(DataFile("letter.pdf")));
  EXPECT_TRUE(HasInfo("LTR", "changed"));
  state = form_->MenuState(letter);
  EXPECT_FALSE(state.AddFile);
  EXPECT_TRUE(state.ReplaceFile);
  EXPECT_TRUE(state.Open);
  EXPECT_TRUE(state.FileDescription);

  // The runner stands in for the dialog: it checks the caption, fills the box and accepts by
  // returning true.
  SetCommFormRunner([](TcommForm& dialog) {
    EXPECT_EQ(dialog.Caption, "Описание присоединяемого файла");
    dialog.SetBox("Сопроводительное письмо");
    return true;
  });
  form_->EditDescription(letter);
  EXPECT_EQ(Info("LTR", "description", "Сопроводительное письмо"), "Сопроводительное письмо");
  // Column 2 of the tree shows the description.
  EXPECT_EQ(tree_.CellText(*letter, 2), "Сопроводительное письмо");
  EXPECT_EQ(tree_.CellText(*letter, 1), "");  // no key shown for files

  form_->RemoveFile(letter);
  EXPECT_FALSE(Proxy()->FileExists(DataFile("letter.pdf")));
  // Both fields are awaited as empty, because a refresh that started before the removal may
  // briefly bring the old values back.
  EXPECT_EQ(Info("LTR", "changed", ""), "");
  EXPECT_EQ(Info("LTR", "description", ""), "");
}

TEST_F(MainFormModel, AFileSetListsItsMembersAndFollowsTheList) {
  TVXMLTreeNode* set = Top("files");
  ASSERT_NE(set, nullptr);
  // The set has no filter attribute, so every file is offered.
  EXPECT_EQ(form_->FileFilter(set), "*.*");
  EXPECT_TRUE(form_->MenuState(set).AddFile);

  form_->AddFile(set, local_);
  // The list holds the members' names joined by commas.
  EXPECT_EQ(Info("ATT", "files", "local.pdf"), "local.pdf");  // no leading ","
  const std::string second = env_ / "второй.txt";
  testing::WriteFile(second, "text");
  form_->AddFile(set, second);
  EXPECT_EQ(Info("ATT", "files", "local.pdf,второй.txt"), "local.pdf,второй.txt");
  // Adding a name that is already a member replaces that file and keeps a single entry in the
  // list.
  form_->AddFile(set, local_);  // replaced, listed once
  EXPECT_EQ(Info("ATT", "files", "local.pdf,второй.txt"), "local.pdf,второй.txt");
  // Each member has its own info, keyed by the set's key, a backslash and the member's name.
  EXPECT_TRUE(HasInfo("ATT\\второй.txt", "changed"));

  // The tree follows the list only at a tick; the children come in the list's order.
  form_->TimerTick();
  ASSERT_EQ(set->ChildCount(), 2);
  TVXMLTreeNode* member = set->GetChild(1);
  EXPECT_EQ(tree_.CellText(*member, 0), "второй.txt");
  EXPECT_TRUE(form_->MenuState(member).FileDescription);
  // A member can be described but cannot take another file.
  EXPECT_FALSE(form_->MenuState(member).AddFile);

  form_->RemoveFile(member);
  EXPECT_EQ(Info("ATT", "files", "local.pdf"), "local.pdf");
  EXPECT_FALSE(Proxy()->FileExists(DataFile("второй.txt")));
  // Without this tick the tree would still show the removed member.
  form_->TimerTick();
  ASSERT_EQ(set->ChildCount(), 1);
  EXPECT_EQ(set->GetChild(0)->TagCaption, "local.pdf");
}

// The façade's copy of the set's list is a refresh old (here the refresh
// runs once, at the start), while another computer changes the stored list.
class MainFormModelStaleCopy : public MainFormModel {
 protected:
  // A refresh once an hour means that, within a test, the façade's copy of the list is only the
  // one read at the start.
  MainFormModelStaleCopy() { refresh_ = std::chrono::hours(1); }
};

TEST_F(MainFormModelStaleCopy, AddingOrRemovingASetMemberKeepsWhatAnotherComputerListedMeanwhile) {
  TVXMLTreeNode* set = Top("files");
  ASSERT_NE(set, nullptr);
  const auto attach = [&](const std::string& name) {
    const std::string file = env_ / name;
    testing::WriteFile(file, name);
    form_->AddFile(set, file);
  };
  const auto otherComputerLists = [&](const std::string& list) {
    // Writing through the server goes around the façade's cache, as another computer would.
    ASSERT_TRUE(Proxy()->Server().SetInstanceInfo("ATT", "files", list, Structure().GetDataFileName()));
  };
  attach("a.txt");
  otherComputerLists("a.txt,b.txt");
  attach("c.txt");
  // The result merges with the stored "a.txt,b.txt" and not with the cached "a.txt". It is read
  // with ReadInstanceInfo because the cache will not refresh during the test.
  EXPECT_EQ(Proxy()->ReadInstanceInfo("ATT", "files"), "a.txt,b.txt,c.txt");

  form_->TimerTick();
  ASSERT_EQ(set->ChildCount(), 3);
  ASSERT_EQ(set->GetChild(0)->TagCaption, "a.txt");
  otherComputerLists("a.txt,b.txt,c.txt,d.txt");
  form_->RemoveFile(set->GetChild(0));
  // Only a.txt goes; d.txt, which was listed meanwhile, is kept, so the removal edits the stored
  // list rather than the stale copy.
  EXPECT_EQ(Proxy()->ReadInstanceInfo("ATT", "files"), "b.txt,c.txt,d.txt");
  EXPECT_FALSE(Proxy()->FileExists(DataFile("a.txt")));
}

TEST_F(MainFormModel, SetMembersAreKnownByTheirWholeNamesAndAllArePacked) {
  TVXMLTreeNode* set = Top("files");
  ASSERT_NE(set, nullptr);
  const auto attach = [&](const std::string& name) {
    const std::string file = env_ / name;
    testing::WriteFile(file, "содержимое " + name);
    form_->AddFile(set, file);
  };
  // A name that another listed name holds is a member of its own.
  attach("report-x.txt");
  // "x.txt" is the tail of "report-x.txt", yet it must be added as a member of its own and not
  // taken as already present.
  attach("x.txt");
  EXPECT_EQ(Info("ATT", "files", "report-x.txt,x.txt"), "report-x.txt,x.txt");
  form_->TimerTick();
  ASSERT_EQ(set->ChildCount(), 2);
  EXPECT_EQ(set->GetChild(1)->TagCaption, "x.txt");
  TPackageRequest request;
  // Both members are packed, and each is found by its full path in the data place.
  ASSERT_TRUE(form_->PreparePackage(request));
  EXPECT_EQ(request.Attached.Count(), 2);
  EXPECT_NE(request.Attached.FindNode(DataFile("x.txt")), nullptr);

  // A name holding the list's separator is refused before anything is
  // copied.
  messages_.clear();
  try {
    // The add must throw; reaching the next line means the name was taken.
    attach("a,b.txt");
    ADD_FAILURE() << "a name with a comma was taken";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Файл \"a,b.txt\" не может быть добавлен в набор файлов: в имени файла есть запятая. "
              "Переименуйте файл и добавьте его снова.");
  }
  EXPECT_FALSE(Proxy()->FileExists(DataFile("a,b.txt")));
  // No file was copied and the list is unchanged, so a plain read is enough.
  EXPECT_EQ(Info("ATT", "files"), "report-x.txt,x.txt");

  // A list an older program wrote with such a name shows its parts; a part
  // whose file is not there can still be removed, and the list keeps the
  // rest as it was.
  ASSERT_TRUE(Proxy()->SetInstanceInfo("ATT", "files", "report-x.txt,a,b.txt,x.txt"));
  // The cache is awaited so that the tick below builds the tree from the four-part list, in which
  // "a" and "b.txt" come from splitting the one name at its comma.
  ASSERT_EQ(Info("ATT", "files", "report-x.txt,a,b.txt,x.txt"), "report-x.txt,a,b.txt,x.txt");
  form_->TimerTick();
  ASSERT_EQ(set->ChildCount(), 4);
  TVXMLTreeNode* phantom = nullptr;
  // The last member captioned "a" is kept; no file of that name exists.
  for (TVXMLTreeNode* member = set->GetFirstChild(); member != nullptr; member = member->GetNextSibling())
    if (member->TagCaption == "a") phantom = member;
  ASSERT_NE(phantom, nullptr);
  // Removing stays available for a member whose file is missing.
  EXPECT_TRUE(form_->MenuState(phantom).RemoveFile);
  form_->RemoveFile(phantom);
  EXPECT_EQ(Info("ATT", "files", "report-x.txt,b.txt,x.txt"), "report-x.txt,b.txt,x.txt");
  // Removing the missing part touches no other member's file.
  EXPECT_TRUE(Proxy()->FileExists(DataFile("x.txt")));
  form_->TimerTick();
  EXPECT_EQ(set->ChildCount(), 3);
}

TEST_F(MainFormModel, AnAttachedFileNoProgramOpensIsSaid) {
  TVXMLTreeNode* letter = Top("file");
  ASSERT_NE(letter, nullptr);
  form_->AddFile(letter, local_);
  ASSERT_TRUE(form_->MenuState(letter).Open);
  // The desktop's opener starts, then finds no program for the file.
  std::vector<std::vector<std::string>> launched;
  const TProgramLauncher old =
      SetProgramLauncher([&](const std::vector<std::string>& argv, TProgramEnd onEnd) {
        launched.push_back(argv);
        if (onEnd) onEnd(false);
        return true;
      });
  messages_.clear();
  form_->OpenNode(letter);
  // The previous launcher is restored right after the call, before any ASSERT can leave the test
  // early.
  SetProgramLauncher(old);
  ASSERT_EQ(launched.size(), 1u);
  ASSERT_EQ(messages_.size(), 1u);
  // rfind with position 0 checks that the message begins with this text.
  EXPECT_EQ(messages_[0].rfind("Ошибка|Не удалось открыть файл: на компьютере нет программы, которая "
                               "открывает такие файлы.\r\nФайл сохранен:\r\n",
                               0),
            0u)
      << messages_[0];
  // The copy it names is kept for the user.
  const std::string copy = launched[0].back();
  // The message names the copy that was handed to the opener, which is the last element of its
  // argv.
  EXPECT_NE(messages_[0].find(copy), std::string::npos) << messages_[0];
  EXPECT_EQ(testing::ReadFile(copy).value_or(""), "%PDF-1.4 attached");
}

TEST_F(MainFormModel, CommentsAndTheVersionOfTheDataPlace) {
  TVXMLTreeNode* rcv = nullptr;
  // Walks every node in order and keeps the last form whose key attribute is RCV.
  for (TVXMLTreeNode* node = tree_.GetFirstNode(); node != nullptr; node = node->GetNext())
    if (node->TagName == "form" && node->Element.GetAttribute("key") == "RCV") rcv = node;
  ASSERT_NE(rcv, nullptr);
  EXPECT_TRUE(form_->MenuState(rcv).Comments);
  EXPECT_TRUE(form_->MenuState(rcv).Open);
  // Accepting the comments dialog stores the box's text.
  SetCommFormRunner([](TcommForm& dialog) {
    dialog.SetBox("проверить сроки");
    return true;
  });
  form_->EditComments(rcv);
  EXPECT_EQ(Info("RCV", "comments", "проверить сроки"), "проверить сроки");
  // Column 5 of the tree shows the comments.
  EXPECT_EQ(tree_.CellText(*rcv, 5), "проверить сроки");
  SetCommFormRunner([](TcommForm& dialog) {
    // Returning false cancels the dialog, so the text typed here must not be stored.
    dialog.SetBox("не сохранится");
    return false;
  });
  form_->EditComments(rcv);
  EXPECT_EQ(Info("RCV", "comments"), "проверить сроки");

  // A new data place holds no version ("0.0", once the façade has read it
  // in): the first tick stores this one.
  ASSERT_EQ(Info("general", "version", "0.0"), "0.0");
  messages_.clear();
  form_->TimerTick();
  // The first tick stores this program's version and says so in one message.
  EXPECT_EQ(Info("general", "version", "1.1"), "1.1");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Вы обновили программу до версии: 1.1."), std::string::npos);
  EXPECT_FALSE(form_->VersionAlert());
  // Another computer has a newer program: the line warns, once.
  ASSERT_TRUE(Proxy()->SetInstanceInfo("general", "version", "1.2"));
  ASSERT_EQ(Info("general", "version", "1.2"), "1.2");
  form_->TimerTick();
  form_->TimerTick();
  EXPECT_TRUE(form_->VersionAlert());
  // Two ticks bring only one more message: the warning is shown once.
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_EQ(form_->VersionLine().rfind("Устаревшая версия: 1.1 от 20.01.2025. Обновите программу !", 0),
            0u)
      << form_->VersionLine();

  // A fatal error of the façade closes the window at the next tick.
  bool closed = false;
  // After the façade is terminated, a second form over the same tree is given a close callback to
  // observe.
  Proxy()->Terminate();
  TMainFormEnvironment environment;
  environment.CloseWindow = [&] { closed = true; };
  TmainForm other(Structure(), tree_, environment);
  other.StartTimerTick();
  // The form picks up the termination when the variables change, and shows the interruption text.
  other.ApplicationVariablesChange();
  EXPECT_EQ(other.WaitText(), "Прерывание работы программы");
  other.TimerTick();
  EXPECT_TRUE(closed);
}

// On a lock server's data place the line names the server and its version;
// a server gone for a moment leaves the version out only until it is back.
TEST_F(MainFormModel, TheVersionLineOfALockServerPlaceFollowsTheServer) {
  // Skipped when no lock server program is built.
  if (testing::TLockServerProcess::Program().empty()) GTEST_SKIP() << "this build has no lock server";
  testing::TLockServerProcess server(env_ / "server");
  std::string error;
  // Port() gives back the port the server took, so the restart below uses the same one.
  ASSERT_TRUE(server.Start(0, error)) << error;
  std::string serverVersion;
  // The server's version, learned first, is what the line should end with.
  CheckLockServerVersion(server.DataRoot(), "0.0", serverVersion, error);
  ASSERT_EQ(error, "");
  ASSERT_FALSE(serverVersion.empty());
  TMainSettings settings;
  settings.Ogrn = testing::kDemoOgrn;
  settings.PeriodCaption = testing::kDemoAnnual;
  settings.DataPath = server.DataRoot();
  // The same structure is switched to the server's data place, and the test waits until it is
  // ready.
  RestoreSettings(Structure(), settings);
  ASSERT_NE(Proxy(), nullptr);
  ASSERT_EQ(Proxy()->WaitForStartup(30s), TStartupState::Ready) << Structure().StatusText();
  // The line names the server by its data root without its first three characters.
  const std::string named = ", Сервер: " + server.DataRoot().substr(3) + ", ver ";
  const auto tail = [&] {
    const std::string& line = form_->VersionLine();
    const size_t at = line.find(named);
    // Gives what follows the server's version marker, or the whole line in angle brackets when the
    // marker is missing, so a failure shows the line.
    return at == std::string::npos ? "<" + line + ">" : line.substr(at + named.size());
  };
  form_->TimerTick();
  EXPECT_EQ(tail(), serverVersion);

  // While it is away a round may fail part way; the version line never
  // shows an error, and the rounds go on.
  const uint16_t port = server.Port();
  server.Stop();
  // With the server gone a tick may throw part way; this is swallowed because the test checks the
  // state that remains.
  try {
    form_->TimerTick();
  } catch (const std::exception&) {
  }
  EXPECT_TRUE(tail() == "" || tail() == serverVersion) << tail();
  // The timer keeps running, so the rounds resume once the server is back.
  EXPECT_TRUE(form_->TimerEnabled());
  ASSERT_TRUE(server.Start(port, error)) << error;
  form_->TimerTick();
  EXPECT_EQ(tail(), serverVersion);
}

TEST_F(MainFormModel, ThePackageIsNamedByTheDestinationAndTakesTheAttachedFiles) {
  form_->AddFile(Top("file"), local_);
  // Descriptions are set directly, not through the dialog.
  ASSERT_TRUE(Proxy()->SetInstanceInfo("LTR", "description", "письмо"));
  form_->AddFile(Top("files"), local_);
  const std::string member = env_ / "пояснения.txt";
  testing::WriteFile(member, "text");
  form_->AddFile(Top("files"), member);
  ASSERT_TRUE(Proxy()->SetInstanceInfo("ATT\\пояснения.txt", "description", "Пояснения"));
  const std::string protocol = env_ / "protocol.html";
  testing::WriteFile(protocol, "<html/>");
  // A file put straight into the data place, with no tree node, is packed as well.
  ASSERT_TRUE(Proxy()->PutFile(DataFile("protocol.html"), protocol));
  ASSERT_EQ(Info("LTR", "description", "письмо"), "письмо");
  ASSERT_EQ(Info("ATT\\пояснения.txt", "description", "Пояснения"), "Пояснения");
  ASSERT_EQ(Info("ATT", "files", "local.pdf,пояснения.txt"), "local.pdf,пояснения.txt");

  TPackageRequest request;
  ASSERT_TRUE(form_->PreparePackage(request));
  // The demo's annual period supplies 20241231.
  const std::string stem = Structure().GetEntryPoint() + "_" + testing::kDemoOgrn + "_20241231";
  EXPECT_EQ(request.XbrlFile, "XBRL_" + stem + ".xml");
  EXPECT_EQ(request.PacketFile, stem + ".zip");
  // Four files: the letter, the two set members and the protocol.
  EXPECT_EQ(request.Attached.Count(), 4);
  // The single file's value is its caption and description joined by ", "; a member's value is
  // only its description, which is empty when it has none.
  EXPECT_EQ(std::string(request.Attached.GetValue(DataFile("letter.pdf"))), "Letter, письмо");
  EXPECT_EQ(std::string(request.Attached.GetValue(DataFile("local.pdf"))), "");
  EXPECT_EQ(std::string(request.Attached.GetValue(DataFile("пояснения.txt"))), "Пояснения");
  EXPECT_EQ(std::string(request.Attached.GetValue(DataFile("protocol.html"))),
            "Протокол логического контроля");

  // A file that is gone from the data place is not offered.
  form_->RemoveFile(Top("file"));
  // The same request is filled again, and the removed letter is no longer in it.
  ASSERT_TRUE(form_->PreparePackage(request));
  EXPECT_EQ(request.Attached.Count(), 3);
}

TEST(PackageNames, TemplatesTakeTheEntryPointOrganisationAndVariables) {
  TStringList variables;
  // Variables are name=value lines; "@form" is matched by {form}, with the "@" dropped.
  variables.Add("sPeriod=20241231");
  variables.Add("@form=0409");
  variables.Add("refPeriodEnd=2024-12-31");
  struct TCase {
    const char* Template;
    const char* Name;
  };
  for (const TCase& c : std::vector<TCase>{
           {"{entryPoint}_{ogrn}_{sPeriod}.xml", "ep_1027700000001_20241231.xml"},
           {"{form}-{form}.zip", "0409-0409.zip"},            // every occurrence, "@" dropped
           {"{@form}{OGRN}{Ogrn}.zip", "{@form}{OGRN}{Ogrn}.zip"},  // exact names only
           {"{refPeriodEnd}{unknown}", "2024-12-31{unknown}"},
           {"plain.xml", "plain.xml"}}) {
    // Every case must expand as its row says; the template is printed when one fails.
    EXPECT_EQ(ExpandPackageName(c.Template, "ep", "1027700000001", variables), c.Name) << c.Template;
  }
}

}  // namespace
}  // namespace tarq
