// A windowed start on a damaged configuration: the reason the process-wide
// objects give for not starting reaches the user in a message box, and the
// start ends with its exit code.
#include <QApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/qt/programwindows.h"
#include "tests/app/programenv.h"
#include "tests/app/qt/modalwindow.h"
#include "tests/runtime/configfolder.h"

namespace tarq {
namespace {

using testing::TProgramEnv;
using testing::WhenModalShown;

TEST(StartFailure, ADamagedConfigurationIsShownInAMessageBox) {
  struct TCase {
    const char* name;
    bool keepHalf;  // the file cut in the middle; otherwise empty
  };
  for (const TCase& c : {TCase{"truncated", true}, TCase{"empty", false}}) {
    SCOPED_TRACE(c.name);
    TProgramEnv env;
    if (!env.Prepare()) GTEST_SKIP() << "this build has no XBRL runtime";
    const std::string folder = env / "configuration";
    std::filesystem::copy(testing::DemoFolder(), folder, std::filesystem::copy_options::recursive);
    const std::string structure = folder + "/structure.xml";
    const std::string whole = testing::ReadFile(structure).value_or("");
    ASSERT_FALSE(whole.empty());
    testing::WriteFile(structure, c.keepHalf ? whole.substr(0, whole.size() / 2) : std::string());
    env.Options().Runtime.Structure.Arguments = {folder};

    std::string reason;
    try {
      TProgramModules modules(env.Options());
    } catch (const std::exception& e) {
      reason = e.what();
    }
    ASSERT_FALSE(reason.empty()) << "the damaged configuration was taken";
    EXPECT_NE(reason.find("structure.xml"), std::string::npos) << reason;

    std::string shown, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModalShown([&](QWidget& modal) {
      auto* box = qobject_cast<QMessageBox*>(&modal);
      ASSERT_NE(box, nullptr) << modal.metaObject()->className();
      shown = box->text().toStdString();
      caption = box->windowTitle().toStdString();
      icon = box->icon();
      box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(ShowStartFailure(reason), 2);
    EXPECT_EQ(shown, reason);
    EXPECT_EQ(caption, "Ошибка");
    EXPECT_EQ(icon, QMessageBox::Critical);
  }
}

}  // namespace
}  // namespace tarq
