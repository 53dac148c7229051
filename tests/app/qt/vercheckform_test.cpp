// The update check's window downloading an update from a server on
// loopback: "Загрузить и установить" opens the download only when the
// versions file gave its digest and the bytes match it.
#include "app/qt/vercheckform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "core/showfile.h"
#include "platform/streams.h"
#include "runtime/filedigest.h"
#include "runtime/messagehook.h"
#include "tests/browser/loopbackserver.h"
#include "tests/core/launcherspy.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

// The stream is rewound to position 0 so the digest covers every byte. The result has the same
// form the versions file must state for a match.
std::string Sha256Hex(const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return StreamDigest(stream, TDigestKind::Sha256);
}

TEST(VerCheckForm, InstallsOnlyADownloadWhoseDigestWasGivenAndMatches) {
  const std::string payload(5000, 'p');
  test::TLoopbackServer server;
  server.Server().Get("/setup.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(payload, "application/octet-stream");
  });
  server.Start();
  // A per-process folder keeps concurrent runs apart; it is cleared first in case an earlier run
  // left files behind.
  const fs::path folder = fs::temp_directory_path() / ("vercheck_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  std::vector<std::string> opened, messages;
  // The launcher is replaced so that opening a download records the path of its last argument
  // instead of starting anything. The old launcher is restored at the end.
  const TProgramLauncher oldLauncher =
      SetProgramLauncher(testing::ImmediateLauncher([&](const std::vector<std::string>& argv) {
        opened.push_back(argv.back());
        return true;
      }));
  SetMessageHook([&](void*, const std::string& text, const std::string& caption, unsigned) {
    messages.push_back(caption + "|" + text);
    return kIdOk;
  });

  // Only the third case states a digest; a size alone counts as no digest.
  const struct {
    const char* name;
    std::string download;  // the version's download element
    bool installed;
  } kCases[] = {
      {"no digest", "", false},
      {"size only", "<download ext=\"zip\" size=\"5000\"/>", false},
      {"digest matches", "<download ext=\"zip\" sha256=\"" + Sha256Hex(payload) + "\"/>", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    messages.clear();
    fs::remove_all(folder);
    TRepVersions versions;
    versions.LocalVersion = "2.15";
    versions.LocalFileName = "setup.exe";
    versions.LocalFolder = folder.string();
    versions.ChoosedExtension = "zip";
    versions.DownloadURL = server.Url("/setup.exe");
    // The remote version 2.17 is newer than the local 2.15 with zip chosen, so CheckVersions finds
    // an update to offer.
    const TVersionsCheck check = ParseVersions(
        "<product><history><version id=\"2.17\"><date>01.02.2020</date>" + c.download +
            "</version></history></product>",
        "2.15", "zip");
    auto* form = new TVerCheckForm(versions);
    ASSERT_TRUE(form->CheckVersions(check, false));
    // The name comes from the remote label; the error text below shows it as
    // setup_2_17_от_01_02_2020.zip.
    const std::string file = versions.DownloadFileName(check.RemoteLabel);
    QTest::mouseClick(form->DownloadInstall, Qt::LeftButton);
    // The file is downloaded in every case; only whether it is opened depends on the digest.
    EXPECT_TRUE(fs::exists(file));
    if (c.installed) {
      EXPECT_EQ(opened, std::vector<std::string>{file});
      EXPECT_TRUE(messages.empty());
    } else {
      EXPECT_TRUE(opened.empty());
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], "Ошибка|Контрольная сумма обновления не указана в списке версий, "
                             "поэтому файл setup_2_17_от_01_02_2020.zip не открыт.\rОн сохранен "
                             "в папке \r" + folder.string());
      // Nor is the file kept from this download opened on the next click.
      messages.clear();
      // A second click, with the file already in the folder, still refuses to open it and shows
      // one message again.
      QTest::mouseClick(form->DownloadInstall, Qt::LeftButton);
      EXPECT_TRUE(opened.empty());
      EXPECT_EQ(messages.size(), 1u);
    }
    delete form;
  }
  // Puts back the global message hook and launcher so later tests see the defaults.
  SetMessageHook({});
  SetProgramLauncher(oldLauncher);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tarq
