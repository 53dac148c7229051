// Plug-in objects from libraries built by the test tree, copied into a
// program folder of the test's own: found by name in any case, created
// through their factories, called by name and by table entry; libraries that
// offer nothing or are no libraries at all are refused without harm.
#include "browser/plugins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/programfile.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;

const tarq_guid kDispatch = TARQ_IID_DISPATCH;

class Plugins : public ::testing::Test {
 protected:
  void SetUp() override {
    const QStringList files = QString(TEST_PLUGIN_FILES).split(',');
    for (const QString& file : files) {
      const fs::path from = file.toStdString();
      fs::copy_file(from, dir_.File(from.filename().string()));
    }
    // Not a library at all, under a name that matches.
    std::ofstream(dir_.File("xtarqjunk.so")) << "not an ELF file";
    oldProgram_ = SetProgramFileName(dir_.File("tarqReports"));
    UnloadPlugins();
  }
  void TearDown() override {
    UnloadPlugins();
    SetProgramFileName(oldProgram_);
  }

  test::TempDir dir_;
  std::string oldProgram_;
};

TEST_F(Plugins, ObjectsAreFoundByNameInAnyCaseAndCalled) {
  std::unique_ptr<TPluginObject> echo = CreatePluginScriptObject("xtarq", "Echo");
  ASSERT_NE(echo, nullptr);
  // The library of "xTarqTest.so" wins over the later one offering "ECHO".
  EXPECT_EQ(echo->Dispatch("name", TInvokeKind::Get, {}).Value.toString(), "first echo");
  EXPECT_EQ(echo->Dispatch("ADD", TInvokeKind::Call, {2, 40}).Value.toInt(), 42);
  EXPECT_EQ(echo->Dispatch("upper", TInvokeKind::Call, {"abc"}).Value.toString(), "ABC");
  EXPECT_TRUE(echo->Dispatch("Name", TInvokeKind::Put, {"renamed"}).Ok);
  EXPECT_EQ(echo->Dispatch("name", TInvokeKind::Call, {}).Value.toString(), "renamed");
  const TAutoCallResult failed = echo->Dispatch("fail", TInvokeKind::Call, {"why"});
  EXPECT_FALSE(failed.Ok);
  EXPECT_EQ(failed.Error, "echo failed: why");
  EXPECT_EQ(echo->Dispatch("nothing", TInvokeKind::Call, {}).Error, kUnknownNameText);
  EXPECT_EQ(echo->MemberKinds("name"), kCanGet | kCanPut);
  EXPECT_EQ(echo->MemberKinds("add"), kCanCall);

  // The object's own methods follow the seven fixed entries of its table.
  using TAdd = int32_t (*)(tarq_object*, int32_t, int32_t);
  auto add = reinterpret_cast<TAdd const*>(echo->Object()->vtbl)[7];
  EXPECT_EQ(add(echo->Object(), 5, 6), 11);

  tarq_object* counter = nullptr;
  EXPECT_TRUE(CreatePluginDispatch("ignored", "COUNTER", &counter));
  ASSERT_NE(counter, nullptr);
  TPluginObject wrapped(counter);
  EXPECT_EQ(wrapped.Dispatch("name", TInvokeKind::Get, {}).Value.toString(), "counter");
}

TEST_F(Plugins, LibrariesThatOfferNothingOrRefuseGiveFalse) {
  void* object = reinterpret_cast<void*>(1);
  for (const char* name : {"orphan", "refused", "badid", "nosuch", ""}) {
    EXPECT_FALSE(CreatePluginObject("xtarq", name, kDispatch, &object)) << name;
    EXPECT_EQ(object, nullptr) << name;
  }
  // Loaded and kept: the good one, the second and the two whose objects
  // fail later; the empty, foreign and junk files are not kept.
  EXPECT_EQ(LoadedPluginCount(), 4u);
}

TEST_F(Plugins, TheFirstPrefixBuildsTheTable) {
  EXPECT_EQ(CreatePluginScriptObject("nomatch", "echo"), nullptr);
  EXPECT_EQ(LoadedPluginCount(), 0u);
  EXPECT_EQ(CreatePluginScriptObject("xtarq", "echo"), nullptr);
  UnloadPlugins();
  EXPECT_NE(CreatePluginScriptObject("XTARQ", "echo"), nullptr);
}

TEST_F(Plugins, LibrariesOthersMayWriteAreNotLoaded) {
  for (const auto& entry : fs::directory_iterator(dir_.File("")))
    chmod(entry.path().c_str(), 0666);
  EXPECT_EQ(CreatePluginScriptObject("xtarq", "echo"), nullptr);
  EXPECT_EQ(LoadedPluginCount(), 0u);
}

}  // namespace
}  // namespace tarq
