// The runtime's own commands: its version, refused upgrades of its code, the
// taxonomy library kept per place.
#include "tests/xbrlruntime/runtimefixture.h"

namespace tarq::test {
namespace {

// Adds the two taxonomy library calls, each writing its arguments after the place TCall has
// already written.
class RuntimeCommandsTest : public RuntimeTest {
 protected:
  // Expects no callback error and reads the single boolean the answer holds.
  bool PbcActual(const std::string& name, const std::string& version) {
    TCall call("IS_PBC_ACTUAL", Place());
    call.Args().WriteString(name);
    call.Args().WriteString(version);
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    return answer->Reader().ReadBoolean();
  }

  // The text goes in as the library's body stream; RunQuiet fails the test on any error.
  void UpgradePbc(const std::string& name, const std::string& version, const std::string& text) {
    TCall call("UPGRADE_PBC", Place());
    call.Args().WriteString(name);
    call.Args().WriteString(version);
    TMemoryStream stream;
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    call.Args().WriteStream(stream);
    RunQuiet(call);
  }
};

TEST_F(RuntimeCommandsTest, RuntimeInformationNamesThisBuild) {
  TCall call("GET_RUNTIME_INFORMATION", Place());
  auto answer = Run(call);
  ASSERT_EQ(answer->Error, "");
  const std::string version = answer->Reader().ReadString();
  // The build version carries a dot and is followed by the platform name.
  EXPECT_NE(version.find('.'), std::string::npos);
  EXPECT_EQ(answer->Reader().ReadString(), "LINUX64");
}

TEST_F(RuntimeCommandsTest, UploadedRuntimeCodeIsDiscardedAndLogged) {
  // Setting an info first makes the place exist, so the refusal has a log to go to.
  SetInfo(Place(), "general", "version", "1.0");
  TCall call("UPGRADE_RUNTIME", Place());
  call.Args().WriteString("99.0");
  TMemoryStream container;
  container.WriteBuffer("\x7f" "ELF", 4);
  call.Args().WriteStream(container);
  RunQuiet(call);
  // The sent code does not load, so the upgrade is refused and logged as a warning, and the
  // runtime keeps reporting its own version rather than 99.0.
  EXPECT_EQ(Logs(Place(), 2),
            "Предупреждение: Обновление XBRL-библиотеки до версии 99.0 отклонено: присланный "
            "код не загружается\n");
  TCall again("GET_RUNTIME_INFORMATION", Place());
  EXPECT_NE(Run(again)->Reader().ReadString(), "99.0");
}

TEST_F(RuntimeCommandsTest, TheLibraryIsActualForTheUploadedVersionOnly) {
  EXPECT_FALSE(PbcActual("demo.lib", "1.0"));
  // Only asking leaves no storage behind at the place.
  EXPECT_FALSE(Exists(Place()));
  UpgradePbc("demo.lib", "1.0", "[concept dem:Revenue]\nlabel=Выручка\n");
  EXPECT_TRUE(PbcActual("demo.lib", "1.0"));
  EXPECT_FALSE(PbcActual("demo.lib", "1.1"));
  EXPECT_FALSE(PbcActual("other.lib", "1.0"));
  // An empty body is still accepted, and from then on 1.1 is the actual version.
  UpgradePbc("demo.lib", "1.1", "");
  EXPECT_TRUE(PbcActual("demo.lib", "1.1"));
  EXPECT_EQ(Logs(Place(), 0x20),
            "Успешно: Загружена библиотека таксономии demo.lib версии 1.0\n"
            "Успешно: Загружена библиотека таксономии demo.lib версии 1.1\n");
}

// Releasing a place that does not exist creates nothing; releasing one that holds data keeps that
// data readable.
TEST_F(RuntimeCommandsTest, ReleaseInstanceLeavesThePlaceUsable) {
  TCall release("RELEASE_INSTANCE", Place());
  RunQuiet(release);
  EXPECT_FALSE(Exists(Place()));
  SetInfo(Place(), "general", "version", "1.0");
  TCall again("RELEASE_INSTANCE", Place());
  RunQuiet(again);
  EXPECT_EQ(Infos(Place(), "version"), "general=1.0\r\n");
}

}  // namespace
}  // namespace tarq::test
