// The copy of a report form that is sent to the runtime when a model is made
// known to it: the same document, read with the system's XML reader and
// written again as UTF-8 (no declaration, comments or processing
// instructions, no whitespace-only text, empty elements as a start and an end
// tag), except that every cell the user disabled in the model settings becomes
// a bare cell, holding only its position and style, whose text begins with
// "x", so that the runtime takes it as fixed.
#pragma once

#include <string>

#include "core/saxparser.h"

namespace tarq {

class THashTree;
class TStream;

class TCopyParser : public TCustomXmlScanner {
 public:
  // The copy is appended to output. disabledCells names the keys
  // (MakeCellKey) of the disabled cells; null disables none. Both are the
  // caller's and must outlive the parse.
  TCopyParser(TStream& output, const THashTree* disabledCells);

  void StartElement(const std::string& name, TAttrList& attrs) override;
  void EndElement(const std::string& name) override;
  void Characters(const std::string& text) override;
  // Reads the source and leaves the whole copy in the output.
  void Parse() override;

 private:
  void Flush();

  TStream& output_;
  const THashTree* disabledCells_;
  std::string buffer_;
};

// The key of a "cell" element from its concept, period and scenario_N
// attributes.
std::string CellKeyOf(const TAttrList& attrs);

// Appends the upload copy of the form file to output. Raises EXmlError when
// the file is missing or not a whole well-formed document, so that no half
// model ever reaches the runtime.
void CopyFormForUpload(const std::string& formFile, const THashTree* disabledCells,
                       TStream& output);

}  // namespace tarq
