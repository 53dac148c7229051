// The data place changed in the settings end to end: the copy of the
// stored periods between a local folder and the real lock server, and the
// reconnects that follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dataplacecopy.h"
#include "app/programsettings.h"
#include "editor/dialogs/logform.h"
#include "tests/app/shellfixture.h"

namespace tarq {
namespace {

using namespace testing;

class DataPlaceEndToEnd : public ShellEndToEnd {
 protected:
  // The settings dialog closed with OK after the data place was set to
  // choice; the copy window copies what it marked. Returns the copy
  // window's lists as they were shown.
  std::vector<std::string> ChangeTo(TDataPlaceChoice choice, const std::string& folderOrAddress) {
    std::vector<std::string> shown;
    TSettingsEnvironment environment;
    environment.ChangeDataPlace = [&](const std::string& oldRoot, const std::string& newRoot) {
      return ChangeDataPlace(
          Structure(), *Proxy(), oldRoot, newRoot,
          [&](TChangeDataPlace& copy) {
            for (const TPlacePeriod& p : copy.OldList)
              shown.push_back(std::string(p.Checked ? "[x] " : "[ ] ") + p.Caption);
            for (const TPlacePeriod& p : copy.NewList) shown.push_back("new " + p.Caption);
            copy.CopyData();
          },
          [&](const std::string& caption, const std::string& line, int number) {
            log_.push_back(caption + "|" + line + "|" + std::to_string(number));
            if (OnLog) OnLog(line);
          });
    };
    TProgramSettings settings(Structure(), environment);
    settings.Load();
    settings.SetChoice(choice);
    (choice == TDataPlaceChoice::LockServer ? settings.Address : settings.Folder) = folderOrAddress;
    EXPECT_EQ(settings.CloseQuery(), TSettingsFocus::None);
    settings.Apply();
    return shown;
  }

  std::string Address() const { return "127.0.0.1:" + std::to_string(server_.Port()); }

  std::vector<std::string> log_;
  std::function<void(const std::string& line)> OnLog;
};

TEST_F(DataPlaceEndToEnd, LocalFolderToLockServerAndBackKeepsEveryFact) {
  const std::string before = AllContents(local_);
  ASSERT_NE(before.find("ООО Ромашка"), std::string::npos) << before;
  ASSERT_NE(before.find("310"), std::string::npos) << before;

  EXPECT_EQ(ChangeTo(TDataPlaceChoice::LockServer, Address()),
            (std::vector<std::string>{std::string("[x] ") + kAnnual, std::string("[x] ") + kQuarter}));
  EXPECT_EQ(messages_, std::vector<std::string>{});
  const std::string server = server_.DataRoot();
  EXPECT_EQ(Structure().DataPath(), server);
  WaitForFacade();
  EXPECT_EQ(Proxy()->Configuration().GetDataFileName(), Place(server, kQuarter));
  EXPECT_EQ(AllContents(server), before);
  EXPECT_EQ(AllContents(local_), before);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Копирование данных|" + local_ + " -> " + server + "|2",
                      "|Перенос данных для периода:" + std::string(kAnnual) + "...|0",
                      "|Получение данных..|0", "|Создание резервной копии..|0", "|Отправка данных..|0",
                      "|Перенос данных для периода:" + std::string(kAnnual) + " выполнен|1",
                      "|Перенос данных для периода:" + std::string(kQuarter) + "...|0",
                      "|Получение данных..|0", "|Создание резервной копии..|0", "|Отправка данных..|0",
                      "|Перенос данных для периода:" + std::string(kQuarter) + " выполнен|2"}));

  // Work on the server changes the quarter; back in the local folder, the
  // server's data replace the older local data.
  Put(server, kQuarter, InstanceXml("ООО Лютик", "2025-03-31", 420), "eve");
  const std::string changed = AllContents(server);
  ASSERT_NE(changed, before);
  messages_.clear();
  EXPECT_EQ(ChangeTo(TDataPlaceChoice::NetworkFolder, local_),
            (std::vector<std::string>{std::string("[ ] ") + kAnnual, std::string("[ ] ") + kQuarter,
                                      std::string("new ") + kAnnual, std::string("new ") + kQuarter}));
  // Nothing was marked: nothing was copied, and the root changed all the same.
  EXPECT_EQ(Structure().DataPath(), local_);
  EXPECT_EQ(AllContents(local_), before);
  WaitForFacade();

  // Marked by hand, the copy asks before it replaces data; its lines go to
  // the shared log window.
  messages_.clear();
  bool failed = true;
  EXPECT_TRUE(ChangeDataPlace(Structure(), *Proxy(), server, local_, [&](TChangeDataPlace& copy) {
    ASSERT_EQ(copy.OldList.size(), 2u);
    for (TPlacePeriod& period : copy.OldList) period.Checked = true;
    copy.CopyData();
    failed = copy.CopyFailed();
  }));
  EXPECT_FALSE(failed);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Подтверждение|Существующие данные в базе данных \r\n\"" + local_ +
                              "\"\r\nбудут заменены переносимыми данными из базы данных\r\n\"" +
                              server + "\". Продолжить?");
  EXPECT_EQ(logForm().Caption(), "Копирование данных");
  ASSERT_FALSE(logForm().Lines().empty());
  EXPECT_EQ(logForm().Lines().back(), "Перенос данных для периода:" + std::string(kQuarter) + " выполнен");
  EXPECT_EQ(AllContents(local_), changed);
  EXPECT_EQ(AllContents(server), changed);
  // The replaced local data were kept as a backup first.
  TStringList backups;
  ASSERT_TRUE(client_->GetBackups(backups, Place(local_, kQuarter)));
  EXPECT_GE(backups.Count(), 1);
}

TEST_F(DataPlaceEndToEnd, CopyThatFailsPartWayLosesNothingAndKeepsTheOldPlace) {
  const std::string before = AllContents(local_);
  // The server goes away while the second period is being sent.
  int sends = 0;
  OnLog = [&](const std::string& line) {
    if (line == "Отправка данных.." && ++sends == 2) server_.Stop();
  };
  ChangeTo(TDataPlaceChoice::LockServer, Address());
  ASSERT_EQ(sends, 2);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().substr(0, messages_.back().find('|')), "Ошибка") << messages_.back();
  EXPECT_EQ(Structure().DataPath(), local_);
  ASSERT_NE(Proxy(), nullptr);
  EXPECT_EQ(Proxy()->GetServerError(), "");
  EXPECT_EQ(Proxy()->Configuration().GetDataFileName(), Place(local_, kQuarter));
  EXPECT_EQ(AllContents(local_), before);
  // The working folder went with the failed step.
  EXPECT_FALSE(testing::Exists(folders_ / "local/tarqTransferXBRL"));

  // The server's data come back with it: the period sent before the failure
  // is whole there.
  std::string error;
  ASSERT_TRUE(server_.Start(0, error)) << error;
  client_ = testing::TLockServerProcess::NewClient();
  EXPECT_EQ(Contents(server_.DataRoot(), kAnnual), Contents(local_, kAnnual));
}

}  // namespace
}  // namespace tarq
