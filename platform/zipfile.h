// A zip archive built in memory and saved to a file in one step: members are
// added by name with their data and their date and time. Member names are
// plain file names, so nothing unpacked from the archive can land outside
// the folder it is unpacked into.
#pragma once

#include <string>
#include <vector>

#include "platform/datetime.h"

namespace tarq {

// True for a name that is neither empty, "." nor "..", and holds no "/",
// "\" or NUL: a file name without folder.
bool IsPlainMemberName(const std::string& name);

class TZipFile {
 public:
  struct TMember {
    std::string Name;
    std::string Data;
    TDateTime Date = 0;
  };

  // Raises Exception for a name that is not plain or is taken already.
  void AddFile(const std::string& name, std::string data, TDateTime date);
  bool HasMember(const std::string& name) const;
  const std::vector<TMember>& Members() const { return members_; }

  // Writes the archive into a temporary file beside fileName and renames it
  // over fileName only once it is complete: a failure (raised as Exception)
  // leaves fileName as it was. An archive without members is written too.
  void SaveToFile(const std::string& fileName) const;

 private:
  std::vector<TMember> members_;
};

}  // namespace tarq
