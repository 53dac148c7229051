#include <cstdio>

#include "app/programentry.h"

namespace tarq {

// Task files are not run yet: the entry point is here so that the choice of
// road and the exit code of a failed run hold already.
int RunBatchTask(const std::string& taskFile) {
  std::fprintf(stderr,
               "ERROR tarqReports: batch mode is not built yet; the task file \"%s\" was not "
               "run.\n",
               taskFile.c_str());
  return 2;
}

}  // namespace tarq
