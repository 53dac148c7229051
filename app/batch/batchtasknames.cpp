/*
 * Checks the names in a batch task file against a fixed table of instructions, their attributes
 * and their single inner element. CheckInstructionNames finds the instruction's row in
 * Instructions(), then checks its attributes and after them its children; the root goes through
 * the same CheckAttributes with its own list. An exact match passes, a name equal to a known one
 * except for case returns an "ERROR " line at once, and any other name only goes to warn while the
 * check goes on.
 */
#include "app/batch/batchtasknames.h"

#include <vector>

#include "platform/sysutils.h"
#include "platform/xmldom.h"

namespace tarq {

namespace {

using TNames = std::vector<const char*>;
using TWarn = std::function<void(const std::string&)>;

// One row of the table; Child stays nullptr for an instruction that takes no inner element, and
// then every inner element is only warned of.
struct TInstructionNames {
  const char* Name;
  TNames Attributes;
  // The element an instruction holds, and its attributes.
  const char* Child = nullptr;
  TNames ChildAttributes = {};
};

// Shared by importTxt and importXls, so both accept the same attributes.
const TNames kImportAttributes = {"path", "means", "model", "encoding", "format", "cells", "listProcessing",
                                  "linenumbers"};

const std::vector<TInstructionNames>& Instructions() {
  static const std::vector<TInstructionNames> instructions = {
      {"message", {}},
      {"removeFile", {"id"}},
      {"addFile", {"source", "id", "setId"}},
      {"settings", {"dataPath", "period", "ogrn", "useStorageProcess"}},
      {"importXBRL", {"source", "mode"}, "model", {"id"}},
      {"importTxt", kImportAttributes},
      {"importXls", kImportAttributes},
      {"recalculate", {"model"}},
      {"removeZeros", {"model"}},
  };
  return instructions;
}

const TNames kRootAttributes = {"logFilePath"};

constexpr char kSlip[] = " написано с ошибкой в регистре букв: должно быть \"";

// The known name that name misspells in case only, or nullptr (also for a
// name that is known as it stands).
const char* CaseSlipOf(const std::string& name, const TNames& known) {
  // The exact-match test keeps a known name from being taken as a slip of itself.
  for (const char* candidate : known)
    if (name != candidate && SameText(name, candidate)) return candidate;
  return nullptr;
}

bool IsKnown(const std::string& name, const TNames& known) {
  for (const char* candidate : known)
    if (name == candidate) return true;
  return false;
}

// The first slip among the attributes of element, where is what they are
// named after ("инструкции \"importTxt\""); the others unknown are warned of.
std::string CheckAttributes(const TXmlNode& element, const TNames& known, const std::string& where,
                            const TWarn& warn) {
  for (const TXmlNode& attribute : element.Attributes()) {
    const std::string name = attribute.Name();
    // Known names are skipped before any slip is looked for. For example, "Path" on importTxt ends
    // the check with an error naming "path", while "pathh" only warns. Attributes after the slip
    // are never examined.
    if (IsKnown(name, known)) continue;
    if (const char* expected = CaseSlipOf(name, known))
      return "ERROR Имя атрибута \"" + name + "\" " + where + kSlip + expected + "\"";
    warn("WARNING Неизвестный атрибут \"" + name + "\" " + where + " будет проигнорирован");
  }
  return {};
}

std::string CheckChildren(const TXmlNode& element, const TInstructionNames& instruction, const TWarn& warn) {
  const std::string name = instruction.Name;
  const auto unknown = [&](const TXmlNode& child) {
    warn("WARNING Неизвестный элемент \"" + child.Name() + "\" в инструкции \"" + name +
         "\" будет проигнорирован");
  };
  // A one-name list lets IsKnown and CaseSlipOf serve the child check as well.
  const TNames children = instruction.Child != nullptr ? TNames{instruction.Child} : TNames{};
  for (const TXmlNode& child : element.ChildElements()) {
    const std::string childName = child.Name();
    if (IsKnown(childName, children)) {
      // An error in the child's attributes stops the check of the whole instruction.
      const std::string error = CheckAttributes(
          child, instruction.ChildAttributes, "элемента \"" + childName + "\" инструкции \"" + name + "\"", warn);
      if (!error.empty()) return error;
      // The element holds nothing of its own.
      for (const TXmlNode& inner : child.ChildElements()) unknown(inner);
    } else if (const char* expected = CaseSlipOf(childName, children)) {
      return "ERROR Имя элемента \"" + childName + "\" в инструкции \"" + name + "\"" + kSlip + expected + "\"";
    } else {
      unknown(child);
    }
  }
  return {};
}

}  // namespace

// Case-sensitive, so a slipped name such as "ImportTxt" gives false.
bool IsTaskInstruction(const std::string& name) {
  for (const TInstructionNames& instruction : Instructions())
    if (name == instruction.Name) return true;
  return false;
}

std::string CheckTaskRootNames(const TXmlNode& root, const TWarn& warn) {
  return CheckAttributes(root, kRootAttributes, "корневого элемента файла задания", warn);
}

std::string CheckInstructionNames(const TXmlNode& node, const TWarn& warn) {
  const std::string name = node.Name();
  TNames names;
  // On a match the loop returns, so names is complete only when no row matched, which is the only
  // time it is read.
  for (const TInstructionNames& instruction : Instructions()) {
    if (name == instruction.Name) {
      const std::string error =
          CheckAttributes(node, instruction.Attributes, "инструкции \"" + name + "\"", warn);
      // The children are checked only when the attributes hold no slip.
      return error.empty() ? CheckChildren(node, instruction, warn) : error;
    }
    names.push_back(instruction.Name);
  }
  // For example, "ImportTxt" refuses the task, while "importCsv" is warned of and skipped.
  if (const char* expected = CaseSlipOf(name, names))
    return "ERROR Имя инструкции \"" + name + "\"" + kSlip + expected + "\"";
  warn("WARNING Неизвестная инструкция \"" + name + "\" будет пропущена");
  return {};
}

}  // namespace tarq
