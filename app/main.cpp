// Entry of the tarqReports program. Until the application shell exists it
// answers only --version and --help.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tarqReports %s\n", TARQ_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "Usage: tarqReports [--version] [--help]\n"
          "  --version  print the program's version\n"
          "  --help     print this text\n"
          "The report editor itself is not built yet; see README.md.\n");
      return 0;
    }
  }
  std::fprintf(stderr,
               "tarqReports: the report editor is not built yet; "
               "only --version and --help are answered.\n");
  return 2;
}
