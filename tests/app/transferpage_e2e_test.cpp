// The transfer page end to end: work files and settings carried through a
// folder into a fresh data place by the real runtime, the refusals and the
// edge cases of each row, and the loading of other data into the models.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/services/riskmodule.h"
#include "app/transferpage.h"
#include "core/folders.h"
#include "platform/exceptions.h"
#include "tests/app/shellfixture.h"

namespace tarq {
namespace {

using namespace testing;

void WriteFileAndFolders(const std::string& fileName, const std::string& text) {
  ForceDirs(ExtractParentDir(fileName));
  std::ofstream(fileName, std::ios::binary) << text;
}

class TransferEndToEnd : public ShellEndToEnd {
 protected:
  // The data side's settings file with extension, through the storage layer.
  std::string DataSetting(const std::string& extension) {
    const std::string file = Structure().GetPreferencesFolder() + "/demo" + extension;
    if (!Proxy()->FileExists(file)) return "<none>";
    TMemoryStream stream;
    EXPECT_TRUE(Proxy()->GetStream(file, stream));
    return Text(stream);
  }
  void PutSetting(const std::string& extension, const std::string& text) {
    ASSERT_TRUE(Proxy()->PutString(Structure().GetPreferencesFolder() + "/demo" + extension, text));
  }

  std::string disk_ = folders_ / "usb";
  std::string files_ = disk_ + "/xbrl-transfer-files/" + std::string(kOgrn) + "/31.03.2025/quarter";
  std::string preferences_ = disk_ + "/xbrl-transfer-files/preferences";
};

TEST_F(TransferEndToEnd, AFreshDataPlaceGetsEveryFactAndSettingBack) {
  PutSetting(".ini", "[BAL]\r\nhidden=3,4\r\n");
  PutSetting(".dicts", "<dicts><dict id=\"okv\"/></dicts>");
  PutSetting(".fdicts", "<dicts><dict id=\"oksm\"/></dicts>");
  const std::string facts = Contents(local_, kQuarter);
  ASSERT_NE(facts.find("310"), std::string::npos) << facts;

  TTransferPage page(Structure(), *Proxy());
  page.FilesToDisk(disk_);
  page.SettingsToDisk(disk_);
  page.DictsToDisk(disk_);
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "Сообщение|Файлы перенесены", "Сообщение|Файлы настроек перенесены",
                           "Сообщение|Файлы настройки справочников перенесены"}));
  EXPECT_EQ(FileText(files_ + "/files.zip").substr(0, 2), "PK");
  EXPECT_EQ(FileText(preferences_ + "/demo.ini"), "[BAL]\r\nhidden=3,4\r\n");
  EXPECT_EQ(FileText(preferences_ + "/demo.dicts"), "<dicts><dict id=\"okv\"/></dicts>");
  EXPECT_EQ(FileText(preferences_ + "/demo.fdicts"), "<dicts><dict id=\"oksm\"/></dicts>");

  // Another computer: a data place that never held anything.
  const std::string fresh = folders_ / "fresh";
  Structure().SetDataPath(fresh);
  WaitForFacade();
  EXPECT_EQ(DataSetting(".ini"), "<none>");
  messages_.clear();
  TTransferPage there(Structure(), *Proxy());
  there.FilesFromDisk(disk_);
  there.SettingsFromDisk(disk_);
  there.DictsFromDisk(disk_);
  EXPECT_EQ(messages_,
            (std::vector<std::string>{
                "Сообщение|Файлы перенесены. Предыдущие файлы сохранены в архивной копии.",
                "Сообщение|Файлы настроек перенесены",
                "Сообщение|Файлы настройки справочников перенесены"}));
  EXPECT_EQ(Contents(fresh, kQuarter), facts);
  EXPECT_EQ(DataSetting(".ini"), "[BAL]\r\nhidden=3,4\r\n");
  EXPECT_EQ(DataSetting(".dicts"), "<dicts><dict id=\"okv\"/></dicts>");
  EXPECT_EQ(DataSetting(".fdicts"), "<dicts><dict id=\"oksm\"/></dicts>");
}

TEST_F(TransferEndToEnd, FilesToDiskEmptiesTheTargetFirst) {
  WriteFileAndFolders(files_ + "/files.zip", "an older archive");
  WriteFileAndFolders(files_ + "/notes.txt", "left by hand");
  WriteFileAndFolders(
      disk_ + "/xbrl-transfer-files/" + std::string(kOgrn) + "/31.12.2024/annual/files.zip",
      "another period");
  TTransferPage page(Structure(), *Proxy());
  page.FilesToDisk(disk_);
  EXPECT_NE(FileText(files_ + "/files.zip"), "an older archive");
  EXPECT_FALSE(Exists(files_ + "/notes.txt"));
  // Only the folder of this period and kind is emptied.
  EXPECT_EQ(FileText(disk_ + "/xbrl-transfer-files/" + std::string(kOgrn) +
                     "/31.12.2024/annual/files.zip"),
            "another period");

}

TEST_F(TransferEndToEnd, RowsThatFindNothingOnTheDiskSaySo) {
  TTransferPage page(Structure(), *Proxy());
  PutSetting(".ini", "[BAL]\r\nkept=1\r\n");
  PutSetting(".dicts", "kept dicts");
  // Settings of another product only.
  WriteFileAndFolders(preferences_ + "/other.ini", "[X]\r\n");
  WriteFileAndFolders(preferences_ + "/other.dicts", "x");
  page.SettingsFromDisk(disk_);
  page.DictsFromDisk(disk_);
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "Сообщение|Файлы настроек не найдены",
                           "Сообщение|Файлы настройки справочников не найдены"}));
  EXPECT_EQ(DataSetting(".ini"), "[BAL]\r\nkept=1\r\n");

  // Only the editing dictionaries on the disk: they go alone.
  WriteFileAndFolders(preferences_ + "/demo.fdicts", "form dicts");
  messages_.clear();
  page.DictsFromDisk(disk_);
  EXPECT_EQ(messages_,
            std::vector<std::string>{"Сообщение|Файлы настройки справочников перенесены"});
  EXPECT_EQ(DataSetting(".fdicts"), "form dicts");
  EXPECT_EQ(DataSetting(".dicts"), "kept dicts");

  // No archive: a backup is made all the same and the files stay.
  const std::string facts = Contents(local_, kQuarter);
  TStringList before;
  ASSERT_TRUE(Proxy()->GetBackups(before));
  messages_.clear();
  page.FilesFromDisk(disk_);
  EXPECT_EQ(messages_, std::vector<std::string>{"Сообщение|Файлы для переноса не найдены."});
  TStringList after;
  ASSERT_TRUE(Proxy()->GetBackups(after));
  EXPECT_EQ(after.Count(), before.Count() + 1);
  EXPECT_EQ(Contents(local_, kQuarter), facts);

  // A missing settings file on the data side ends the row with the storage's
  // error, and no success is reported.
  Structure().SetDataPath(folders_ / "bare");
  WaitForFacade();
  messages_.clear();
  TTransferPage bare(Structure(), *Proxy());
  EXPECT_THROW(bare.SettingsToDisk(disk_), Exception);
  EXPECT_THROW(bare.DictsToDisk(disk_), Exception);
  EXPECT_EQ(messages_, std::vector<std::string>{});
  // What the disk held stays: an empty file never passes for the settings.
  EXPECT_EQ(FileText(preferences_ + "/demo.fdicts"), "form dicts");
  // A folder that is not chosen is refused before anything happens (by a
  // page over the proxy of the new data place: the old one went with it).
  EXPECT_THROW(bare.FilesToDisk(""), Exception);
  EXPECT_THROW(bare.SettingsToDisk("relative"), Exception);
}

TEST_F(TransferEndToEnd, FilesStayWhileAnyoneHoldsAForm) {
  TTransferPage page(Structure(), *Proxy());
  page.FilesToDisk(disk_);
  const std::string archive = FileText(files_ + "/files.zip");
  Put(local_, kQuarter, InstanceXml("ООО Лютик", "2025-03-31", 999), "eve");
  const std::string changed = Contents(local_, kQuarter);
  ASSERT_TRUE(client_->Lock("$BAL", "pc2/ann", Place(local_, kQuarter)));
  messages_.clear();
  page.FilesFromDisk(disk_);
  page.FilesToDisk(disk_);
  const std::string refused =
      "Предупреждение|Копирование невозможно, пока следующие \r\nпользователи работают с "
      "отчетностью:\r\npc2/ann";
  EXPECT_EQ(messages_, (std::vector<std::string>{refused, refused}));
  EXPECT_EQ(Contents(local_, kQuarter), changed);
  EXPECT_EQ(FileText(files_ + "/files.zip"), archive);

  ASSERT_TRUE(client_->Unlock("$BAL", Place(local_, kQuarter)));
  messages_.clear();
  page.FilesFromDisk(disk_);
  EXPECT_NE(Contents(local_, kQuarter), changed);
  EXPECT_NE(Contents(local_, kQuarter).find("310"), std::string::npos);
}

// A damaged archive on the disk is named by its own file, and why it is
// refused is said in the user's words; the place keeps its files.
TEST_F(TransferEndToEnd, ADamagedArchiveIsNamedByItsFile) {
  TTransferPage page(Structure(), *Proxy());
  const std::string archive = files_ + "/files.zip";
  WriteFileAndFolders(archive, "PK but no zip");
  const std::string facts = Contents(local_, kQuarter);
  std::string said;
  try {
    page.FilesFromDisk(disk_);
  } catch (const std::exception& e) {
    said = e.what();
  }
  EXPECT_EQ(said, "Файлы не перенесены из архива \"" + archive +
                      "\": Полученный архив не принят: файл не является ZIP-архивом");
  EXPECT_EQ(Contents(local_, kQuarter), facts);
}

TEST_F(TransferEndToEnd, DataOfAnotherPeriodOrFileGoesToTheModels) {
  struct Call {
    bool noModels;
    std::string file, period;
    int mode;
  };
  std::vector<Call> calls;
  bool notBuilt = false;
  std::string chosen;
  TTransferPageServices services;
  services.ChooseXbrlFile = [&] { return chosen; };
  services.SayTransferNotBuilt = [&] { notBuilt = true; };
  FindOtherPeriodsUnder(local_);
  TTransferPage page(Structure(), *Proxy(), services);
  page.Load();
  ASSERT_EQ(page.TransferItems,
            (std::vector<std::string>{"Годовая отчетность за 2024 год", "Из внешнего XBRL-файла",
                                      "Из внутреннего файла (исправление ошибок)"}));

  // Nothing installed: the page says so and loads nothing.
  const TTransferDataToModels old = SetTransferDataToModels({});
  page.Transfer(0);
  EXPECT_TRUE(notBuilt);

  SetTransferDataToModels([&](const TStringList* models, const std::string& file,
                              const std::string& period, int mode) {
    calls.push_back({models == nullptr, file, period, mode});
  });
  page.Transfer(-1);
  page.Transfer(0);
  page.Transfer(1);  // no file chosen
  chosen = folders_ / "other.xbrl";
  page.Transfer(1);
  page.Transfer(2);
  ASSERT_TRUE(client_->Lock("$BAL", "pc2/ann", Place(local_, kQuarter)));
  page.Transfer(2);
  SetTransferDataToModels(old);

  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(calls[0].noModels);
  EXPECT_EQ(calls[0].file, Place(local_, kAnnual));
  EXPECT_EQ(calls[0].period, "31.12.2024");
  EXPECT_EQ(calls[0].mode, 0);
  EXPECT_EQ(calls[1].file, chosen);
  EXPECT_EQ(calls[1].period, "");
  EXPECT_EQ(calls[2].file, Place(local_, kQuarter));
  EXPECT_EQ(calls[2].period, "");
  EXPECT_EQ(messages_,
            std::vector<std::string>{"Предупреждение|Операция невозможна, пока следующие "
                                     "\r\nпользователи работают с отчетностью:\r\npc2/ann"});
}

}  // namespace
}  // namespace tarq
