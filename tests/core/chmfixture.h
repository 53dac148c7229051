// Builds small compiled-help files for tests with chmcmd (Debian's fp-utils):
// the listed files are written below a source folder, a project file names
// them, and chmcmd compiles them into the file asked for.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace tarq::testing {

using ChmFiles = std::vector<std::pair<std::string, std::string>>;  // inner path, bytes

// Returns an empty text on success, else why it failed.
inline std::string BuildChm(const std::string& chmFile, const std::string& sourceFolder,
                            const ChmFiles& files) {
  namespace fs = std::filesystem;
  std::ofstream project(sourceFolder + "/project.hhp", std::ios::binary);
  project << "[OPTIONS]\r\nCompiled file=" << chmFile << "\r\nTitle=test\r\n\r\n[FILES]\r\n";
  for (const auto& [path, bytes] : files) {
    fs::path file = fs::path(sourceFolder) / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    project << path << "\r\n";
  }
  project.close();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string hhp = sourceFolder + "/project.hhp";
  char arg0[] = "chmcmd";
  char arg1[] = "--no-html-scan";
  char* argv[] = {arg0, arg1, hhp.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "chmcmd", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return "chmcmd (Debian package fp-utils) cannot be started";
  int status = 0;
  waitpid(pid, &status, 0);
  // chmcmd exits with 0 also when it fails: the file tells.
  std::error_code error;
  if (!fs::is_regular_file(chmFile, error)) return "chmcmd did not write " + chmFile;
  return {};
}

}  // namespace tarq::testing
