// The submission package writes its log into the process's shared log
// window: this hands the package's log calls to it.
#pragma once

#include <string>

#include "app/package/preparepackage.h"
#include "editor/dialogs/logform.h"

namespace tarq {

class TLogFormPrepareLog : public IPrepareLog {
 public:
  explicit TLogFormPrepareLog(TlogForm& log = logForm()) : log_(log) {}
  void Clear() override { log_.Clear(); }
  void Add(const std::string& line) override { log_.Add(line); }
  void BringToFront() override { log_.BringToFront(); }

 private:
  TlogForm& log_;
};

}  // namespace tarq
