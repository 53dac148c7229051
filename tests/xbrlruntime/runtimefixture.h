// A scratch data root for runtime tests, with the places and calls most tests
// share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/stringlist.h"
#include "tests/platform/tempdir.h"
#include "tests/xbrlruntime/runtimeharness.h"

namespace tarq::test {

class RuntimeTest : public ::testing::Test {
 protected:
  // root/ogrn/31.12.2024/demo/data.xbrldb
  std::string Place(const std::string& ogrn = "1027700000001") const {
    return dir_.File(ogrn + "/31.12.2024/demo/data.xbrldb");
  }
  std::string Root() const { return dir_.File(""); }
  std::string File(const std::string& name) const { return dir_.File(name); }

  TCallOptions Options() const {
    TCallOptions options;
    options.BackupFolder = dir_.File("backups");
    return options;
  }

  std::unique_ptr<TAnswer> Run(TCall& call) const { return call.Run(Options()); }

  // Runs a command that answers nothing and expects no error.
  void RunQuiet(TCall& call) const {
    auto answer = Run(call);
    ASSERT_EQ(answer->Error, "") << "error records:" << answer->ErrorRecords();
  }

  void SetInfo(const std::string& place, const std::string& name, const std::string& field,
               const std::string& value) const {
    TCall call("SET_INSTANCE_INFO", place);
    call.Args().WriteString(name);
    call.Args().WriteString(field);
    call.Args().WriteString(value);
    RunQuiet(call);
  }

  // The lines of GET_INSTANCE_INFOS for the fields.
  std::string Infos(const std::string& place, const std::string& fields) const {
    TCall call("GET_INSTANCE_INFOS", place);
    call.Args().WriteString(fields);
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    TStringList lines;
    answer->Reader().ReadStrings(lines);
    return lines.Text();
  }

  // GET_LOGS lines of the kinds in mask since day 0, without their time.
  std::string Logs(const std::string& place, int mask = 0x23) const {
    TCall call("GET_LOGS", place);
    call.Args().WriteInteger(mask);
    call.Args().WriteDate(0);
    auto answer = Run(call);
    EXPECT_EQ(answer->Error, "");
    TStringList lines;
    answer->Reader().ReadStrings(lines);
    std::string text;
    for (int i = 0; i < lines.Count(); ++i) {
      const std::string& line = lines[i];
      const size_t first = line.find('\t');
      const size_t second = line.find('\t', first + 1);
      text += line.substr(0, first) + ": " + line.substr(second + 1) + "\n";
    }
    return text;
  }

  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  TempDir dir_;
};

// Runs body(n) for n = 0 .. count - 1 in as many forked processes at once;
// each returns the number of unexpected results it met. True when every
// process ended normally with none. A single child also keeps settings the
// runtime holds for the life of a process away from other tests.
bool RunProcessesAtOnce(int count, const std::function<int(int)>& body);

// Runs attempt until it answers "" (0) or anything but the busy text, or
// stays busy after the tries (1).
int RetryWhileBusy(const std::function<std::string()>& attempt, int tries);

}  // namespace tarq::test
