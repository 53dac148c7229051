// The package window's model: which controls its rules enable, the texts it
// shows, and the options it keeps in the settings store across runs of the
// program.
#include "app/package/prepareform.h"

#include <gtest/gtest.h>

#include "platform/settingsstore.h"
#include "runtime/messagehook.h"
#include "tests/app/fakepackagedata.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

using test::ReadAll;
using test::TFakeData;
using test::TFakeLog;

// Each test gets its own settings folder and its own fake data and log; messages are recorded
// together with their owner windows and answered Yes.
class PrepareForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings location is moved into the test's folder before any store is read, so options
    // do not leak between tests.
    setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    data_.Folder = dir_.File("data");
    oldHook_ = SetMessageHook([this](void* owner, const std::string& text, const std::string&,
                                     unsigned) {
      messages_.push_back(text);
      owners_.push_back(owner);
      return kIdYes;
    });
  }
  // The message hook is global and goes back to the one that was there before.
  void TearDown() override { SetMessageHook(oldHook_); }
  // A window of a new run of the program, opened and shown.
  std::unique_ptr<TprepareForm> Opened() {
    // A new form reads its stored options afresh, as a new run of the program would.
    auto form = std::make_unique<TprepareForm>(data_, log_);
    form->Open(data_, "XBRL_1.xml", "pkg_1.zip", nullptr);
    form->Execute();
    return form;
  }
  std::string Stored(const std::string& name) {
    return TSettingsStore::User().ReadString(TprepareForm::OptionsKey("demo"), name, "<none>");
  }

  test::TempDir dir_;
  TFakeData data_;
  TFakeLog log_;
  std::vector<std::string> messages_;
  std::vector<void*> owners_;
  TMessageHook oldHook_;
};

TEST_F(PrepareForm, OpensAsDesignedWithItsHeaderAndFileNames) {
  std::unique_ptr<TprepareForm> form = Opened();
  EXPECT_EQ(form->Header(), "ОГРН: 1027700000001, Отчетный период: 31.12.2024");
  EXPECT_EQ(form->XbrlFileLabel(), "XBRL_1.xml");
  // The archive's name is the package name with "arch_" in front.
  EXPECT_EQ(form->ArchiveLabel(), "arch_pkg_1.zip");
  EXPECT_EQ(form->PacketLabel(), "pkg_1.zip");
  const TPrepareOptions& o = form->Options();
  EXPECT_EQ(o.Mode, TPrepareMode::Xbrl);
  EXPECT_TRUE(o.Validate);
  EXPECT_TRUE(o.AllModels);
  EXPECT_TRUE(o.Signers[0].CheckCrl);
  EXPECT_FALSE(o.Encode);
  // In the default XBRL mode neither the package group, encryption nor model choice is enabled.
  EXPECT_FALSE(form->Enabled().Packet);
  EXPECT_FALSE(form->Enabled().Encode);
  EXPECT_FALSE(form->Enabled().ChooseModels);
  EXPECT_FALSE(form->SecondSignerVisible());
  data_.TwoSigns = true;
  // Whether the second signer is shown is decided at Open, from the data.
  form->Open(data_, "XBRL_1.xml", "pkg_1.zip", nullptr);
  EXPECT_TRUE(form->SecondSignerVisible());
}

TEST_F(PrepareForm, TheEnablingRulesFollowModeScopeTimeStampsAndRecipients) {
  std::unique_ptr<TprepareForm> form = Opened();
  TPrepareOptions& o = form->Options();
  // The field is set directly; the mode click below recomputes the enabling, which then takes this
  // time stamp into account.
  o.Signers[1].TimeStamp = true;

  form->ModeClick(TPrepareMode::Packet);
  EXPECT_TRUE(form->Enabled().Packet);
  EXPECT_FALSE(form->Enabled().TimeServer[0]);
  EXPECT_TRUE(form->Enabled().TimeServer[1]);
  // Encryption stays disabled until some recipient has a certificate.
  EXPECT_FALSE(form->Enabled().Encode);  // no recipient yet

  form->TimeStampClick(0, true);
  EXPECT_TRUE(form->Enabled().TimeServer[0]);
  o.Recipients[2].CryptUid = "ab12";
  // A recipient set directly only counts once the rules run again, which this click makes happen.
  form->ModeClick(TPrepareMode::Packet);
  EXPECT_TRUE(form->Enabled().Encode);

  // The package is named as the file it leaves: encrypted, with ".enc".
  EXPECT_EQ(form->PacketLabel(), "pkg_1.zip");
  o.Encode = true;
  // The label is derived when read, so setting Encode alone adds ".enc".
  EXPECT_EQ(form->PacketLabel(), "pkg_1.zip.enc");
  // Leaving the package mode disables the whole group, time stamps and
  // encryption included; the ticks stay.
  form->ModeClick(TPrepareMode::Archive);
  EXPECT_EQ(o.Mode, TPrepareMode::Archive);
  EXPECT_FALSE(form->Enabled().Packet);
  EXPECT_FALSE(form->Enabled().TimeServer[0]);
  EXPECT_FALSE(form->Enabled().TimeServer[1]);
  EXPECT_FALSE(form->Enabled().Encode);
  EXPECT_TRUE(o.Encode);
  // A time-stamp box ticked while the group is off enables nothing.
  form->TimeStampClick(0, true);
  // A time-stamp box ticked while the group is off enables nothing.
  EXPECT_FALSE(form->Enabled().TimeServer[0]);

  form->ScopeClick(false);
  EXPECT_FALSE(o.AllModels);
  // Choosing models is enabled only when the scope is not all models.
  EXPECT_TRUE(form->Enabled().ChooseModels);
  form->ScopeClick(true);
  EXPECT_FALSE(form->Enabled().ChooseModels);
}

TEST_F(PrepareForm, OptionsAndCertificatesSurviveARestartOfTheProgram) {
  {
    std::unique_ptr<TprepareForm> form = Opened();
    TPrepareOptions& o = form->Options();
    form->ModeClick(TPrepareMode::Packet);
    form->ScopeClick(false);
    o.Validate = false;
    o.OpenInExplorer = true;
    o.DestDir = "/home/user/Отчеты";
    // After the uid, number and description come three flags and the time-stamp server; the checks
    // after the restart show them as CheckCrl off, SignChain on and TimeStamp on.
    o.Signers[0] = {"uid1", "1001", "Номер: 1001\r\nВладелец: Иванов\r\n", false, true, true,
                    "http://tsa.example/"};
    o.Signers[1] = {"uid2", "1002", "Номер: 1002\r\n", true, false, false, ""};
    o.Recipients[1] = {"uid3", "2001", "Номер: 2001\r\nПолучатель: Банк\r\n"};
    o.Encode = true;
    // Closing writes the options to the store.
    form->Close();
  }
  // Options are stored under the controls' names, with "True" or "False" for ticks.
  EXPECT_EQ(Stored("rbPacket.Checked"), "True");
  EXPECT_EQ(Stored("rbXBRL.Checked"), "False");
  EXPECT_EQ(Stored("lCertUid1.Caption"), "uid1");
  EXPECT_EQ(Stored("lCryptor2.Caption"), "Номер: 2001\r\nПолучатель: Банк\r\n");
  // The certificates' descriptions are no secrets; no passphrase is kept here.
  EXPECT_EQ(ReadAll(TSettingsStore::User().FileName()).find("пароль"), std::string::npos);

  std::unique_ptr<TprepareForm> form = Opened();
  const TPrepareOptions& o = form->Options();
  EXPECT_EQ(o.Mode, TPrepareMode::Packet);
  EXPECT_FALSE(o.AllModels);
  EXPECT_FALSE(o.Validate);
  EXPECT_TRUE(o.OpenInExplorer);
  EXPECT_EQ(o.DestDir, "/home/user/Отчеты");
  EXPECT_EQ(o.Signers[0].CertUid, "uid1");
  EXPECT_EQ(o.Signers[0].CertNo, "1001");
  EXPECT_EQ(o.Signers[0].Description, "Номер: 1001\r\nВладелец: Иванов\r\n");
  EXPECT_FALSE(o.Signers[0].CheckCrl);
  EXPECT_TRUE(o.Signers[0].SignChain);
  EXPECT_TRUE(o.Signers[0].TimeStamp);
  EXPECT_EQ(o.Signers[0].TimeStampServer, "http://tsa.example/");
  EXPECT_EQ(o.Signers[1].CertUid, "uid2");
  EXPECT_EQ(o.Recipients[1].CryptUid, "uid3");
  EXPECT_EQ(o.Recipients[1].CryptNo, "2001");
  // What the rules make of the restored options.
  EXPECT_TRUE(o.Encode);
  EXPECT_TRUE(form->Enabled().Encode);
  EXPECT_TRUE(form->Enabled().Packet);
  EXPECT_TRUE(form->Enabled().TimeServer[0]);
  EXPECT_FALSE(form->Enabled().TimeServer[1]);
  EXPECT_TRUE(form->Enabled().ChooseModels);

  // Another product keeps options of its own.
  EXPECT_NE(TprepareForm::OptionsKey("demo"), TprepareForm::OptionsKey("other"));
}

TEST_F(PrepareForm, RestoredOptionsWithoutARecipientOrOutsideThePackageModeDoNotEncrypt) {
  struct Case {
    TPrepareMode mode;
    const char* recipient;
  } cases[] = {{TPrepareMode::Packet, ""}, {TPrepareMode::Archive, "uid3"}};
  for (const Case& c : cases) {
    {
      std::unique_ptr<TprepareForm> form = Opened();
      form->ModeClick(c.mode);
      form->Options().Recipients[0].CryptUid = c.recipient;
      form->Options().Encode = true;
      form->Close();
    }
    // The tick was stored all the same; it is the restored window that drops it.
    EXPECT_EQ(Stored("cbEncode.Checked"), "True");
    std::unique_ptr<TprepareForm> form = Opened();
    // Encode is dropped after a restart with no recipient, as in the first case, or outside the
    // package mode, as in the second.
    EXPECT_FALSE(form->Options().Encode);
    EXPECT_FALSE(form->Enabled().Encode);
  }
}

TEST_F(PrepareForm, TheGroupSplitsIntoTwoColumns) {
  struct Case {
    int width, left, half, destsLeft;
  } cases[] = {{624, 10, 300, 320}, {625, 10, 300, 320}, {20, 8, -2, 16}};
  for (const Case& c : cases) {
    const TPacketLayout layout = TprepareForm::PacketLayout(c.width, c.left);
    EXPECT_EQ(layout.Half, c.half) << c.width;
    EXPECT_EQ(layout.DestsLeft, c.destsLeft) << c.width;
  }
}

// A log that tries to start a second run while the first one logs.
class TReentrantLog : public TFakeLog {
 public:
  void Add(const std::string& line) override {
    TFakeLog::Add(line);
    // Only the first logged line tries, and only once the form is set, so the second Run happens
    // while the first is still logging.
    if (form != nullptr && !tried) {
      tried = true;
      secondRun = form->Run();
    }
  }
  // Returning itself lets the test tell which window a message belonged to.
  void* Owner() override { return this; }
  TprepareForm* form = nullptr;
  bool tried = false;
  bool secondRun = true;
};

TEST_F(PrepareForm, ASecondRunCannotStartWhileOneGoesOn) {
  TReentrantLog log;
  TprepareForm form(data_, log);
  form.Open(data_, "XBRL_1.xml", "pkg_1.zip", nullptr);
  form.Execute();
  form.Options().DestDir = dir_.File("dest");
  std::filesystem::create_directories(form.Options().DestDir);
  log.form = &form;
  // The first run still succeeds, while the nested one is refused.
  EXPECT_TRUE(form.Run());
  EXPECT_TRUE(log.tried);
  EXPECT_FALSE(log.secondRun);
  EXPECT_FALSE(form.Running());
  // The run wrote the XBRL file into the chosen folder with the data's full content.
  EXPECT_EQ(ReadAll(dir_.File("dest/XBRL_1.xml")), data_.AllModels);
  // The closing message belongs to the log's window.
  ASSERT_EQ(owners_.size(), 1u);
  EXPECT_EQ(owners_[0], &log);
}

}  // namespace
}  // namespace tarq
