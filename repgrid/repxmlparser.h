// The reader of report forms (TXBRLRepXMLParser): the grid engine's reader,
// which also checks the report's own attributes before the grid is touched
// and reads the sections the report grid writes after the cells: lists,
// dictionaries, attributes, typed domains, default members and the
// dependencies of assertions.
//
// A form is outside input. What could size something or overflow the
// arithmetic of the cells that use it (the item type and decimals of a
// style) is refused with the reader's error (EXmlError), and an input
// pattern that does not compile with the pattern library's, in the checking
// pass, so a damaged form leaves the grid as it was.
#pragma once

#include <string>

#include "grid/gridxmlparser.h"

namespace tarq {

class TXBRLRepGrid;

class TXBRLRepXMLParser : public TGridXMLParser {
 public:
  TXBRLRepXMLParser(TXBRLRepGrid& grid, int parts, TPoint cell);

  void ExtraElementStart(const std::string& name, TAttrList& attrs) override;
  void ExtraElementEnd(const std::string& name) override;
  void ExtraText(const std::string& text) override;

  void StartElement(const std::string& name, TAttrList& attrs) override;

 private:
  // The report's attributes of an element of the engine's sections.
  void CheckReportAttrs(const std::string& name, TAttrList& list);

  TXBRLRepGrid& repGrid_;
  // One flag per section; the child element of attributes, typedDomains
  // or dimensionDefaults being read.
  bool inAttributes_ = false;
  bool inTypedDomains_ = false;
  bool inDimDefaults_ = false;
  bool inLists_ = false;
  bool inDependencies_ = false;
  std::string current_;
  // The list being read (empty outside one) and whether an item is.
  std::string listId_;
  bool inList_ = false;
  bool inItem_ = false;
  std::string dest_;
  std::string assertion_;
};

}  // namespace tarq
