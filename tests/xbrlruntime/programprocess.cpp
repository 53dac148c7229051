/*
 * Implements TProgramProcess. The constructor builds the argument and environment arrays, opens
 * the error file, forks, and in the child points standard input and output at /dev/null and
 * standard error at the file before exec. WaitExit polls waitpid and caches the exit code in
 * exitCode_. Terminate and the destructor read that cache so a child already reaped is never
 * signalled. ErrorText and WaitForError reread the error file on each call. Each program path
 * comes from a build setting when one is defined, else from the build directory.
 */
#include "tests/xbrlruntime/programprocess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tarq::test {

std::string RuntimeProxyProgram() {
#ifdef TARQ_RUNTIME_PROXY
  return TARQ_RUNTIME_PROXY;
#else
  return std::string(TARQ_BINARY_DIR) + "/xbrlruntime/proxy/runtimeProxy";
#endif
}

std::string LockServerProgram() {
#ifdef TARQ_LOCK_SERVER
  return TARQ_LOCK_SERVER;
#else
  return std::string(TARQ_BINARY_DIR) + "/xbrlruntime/lockserver/tarqXbrlServer";
#endif
}

TProgramProcess::TProgramProcess(const std::string& program, TProgramOptions options)
    : errorFile_(options.ErrorFile) {
  // Everything the child needs is prepared before fork: between fork and
  // exec a child of a threaded process may only make plain system calls.
  std::vector<std::string> args{program};
  args.insert(args.end(), options.Args.begin(), options.Args.end());
  // Later settings of a variable win over earlier ones.
  std::vector<std::pair<std::string, std::string>> changes;
  for (const auto& change : options.Environment) {
    // A repeated name keeps only its last setting, placed last. For example, A=1, B=2, A=3 becomes
    // B=2, A=3.
    std::erase_if(changes, [&](const auto& c) { return c.first == change.first; });
    changes.push_back(change);
  }
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : changes)
      if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (!value.empty()) env.push_back(name + "=" + value);
  std::vector<char*> argv;
  // These pointers point into args and env, so neither vector may change before execve.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // O_CLOEXEC keeps this descriptor out of other programs. The dup2 copy made for standard error
  // in the child does not carry the flag, so it survives exec.
  const int error = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (error < 0) throw std::runtime_error("cannot create " + errorFile_);
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(error);
    throw std::runtime_error("fork failed");
  }
  // Child branch. Exit codes tell failures apart: 126 for the user switch, 125 for the descriptor
  // limit, 127 for exec.
  if (pid_ == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(error, STDERR_FILENO);
    // The test binary blocks no signals of its own, but gtest's threads may
    // have; the program must start with the default mask.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The group must be set first, since a process that has given up root can no longer change its
    // group.
    if (options.User && (::setgid(*options.User) != 0 || ::setuid(*options.User) != 0)) ::_exit(126);
    if (options.DescriptorLimit) {
      const rlimit limit{*options.DescriptorLimit, *options.DescriptorLimit};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(125);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(error);
}

TProgramProcess::~TProgramProcess() {
  // An exit already seen, or a fork that never happened, leaves nothing to end.
  if (exitCode_ || pid_ <= 0) return;
  Terminate();
  // If SIGTERM does not end the program within 10 s, SIGKILL follows with another 10 s wait.
  if (!WaitExit(std::chrono::seconds(10))) {
    ::kill(pid_, SIGKILL);
    WaitExit(std::chrono::seconds(10));
  }
}

void TProgramProcess::Terminate() {
  if (!exitCode_ && pid_ > 0) ::kill(pid_, SIGTERM);
}

std::optional<int> TProgramProcess::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exitCode_) {
    int status = 0;
    // WNOHANG returns 0 while the child runs. Any other result just polls again until the
    // deadline.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A program ended by SIGTERM (15) gives 128 + 15 = 143.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exitCode_;
}

int64_t TProgramProcess::PeakMemory() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;  // "... kB"
  return -1;
}

std::string TProgramProcess::ErrorText() const {
  std::ifstream file(errorFile_, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool TProgramProcess::WaitForError(const std::string& text,
                                   std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The whole file is reread every 20 ms, so text written at any time is found.
    if (ErrorText().find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace tarq::test
