// A desktop opener that takes its time, put first in PATH as "xdg-open" for
// the object's life: it notes the file it was given, waits until the test
// opens its gate, works on for some seconds more and ends with the given
// status, as xdg-open does on a loaded machine before it finds no program.
// The gate lets a test look at the world while the opener surely runs,
// whatever the machine's speed.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/core/scratchfolder.h"

namespace tarq::testing {

class SlowOpener {
 public:
  SlowOpener(int status, int seconds)
      : path_("PATH", (scratch_.Path() + ":" + std::getenv("PATH")).c_str()) {
    WriteFile(scratch_ / "xdg-open",
              "#!/bin/sh\n"
              "printf '%s' \"$1\" > '" +
                  scratch_ / "argument.new" +
                  "'\n"
                  "mv '" +
                  scratch_ / "argument.new" + "' '" + scratch_ / "argument" +
                  "'\n"
                  "while [ ! -e '" +
                  scratch_ / "gate" +
                  "' ]; do sleep 0.05; done\n"
                  "sleep " +
                  std::to_string(seconds) +
                  "\n"
                  "exit " +
                  std::to_string(status) + "\n");
    chmod((scratch_ / "xdg-open").c_str(), 0755);
  }
  SlowOpener(const SlowOpener&) = delete;
  SlowOpener& operator=(const SlowOpener&) = delete;
  // Lets a waiting opener go on.
  ~SlowOpener() { OpenGate(); }

  void OpenGate() { WriteFile(scratch_ / "gate", ""); }
  // The file the opener was given; empty until it has started.
  std::string Argument() const {
    const std::optional<std::string> text = ReadFile(scratch_ / "argument");
    return text ? *text : std::string();
  }

 private:
  ScratchFolder scratch_;
  EnvGuard path_;
};

}  // namespace tarq::testing
