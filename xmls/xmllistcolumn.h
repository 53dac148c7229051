// A column of an XML list: an XPath evaluated on a row's element and the
// rule that turns what it finds into the cell's text. The tree list shows its
// cells by the same rule.
#pragma once

#include <string>
#include <vector>

#include "platform/xmldom.h"

namespace tarq {

enum TSortType { stNone, stString, stNumber, stDate };
enum TFilePart { fpNone, fpNameExt, fpName };

struct TXMLListColumn {
  std::string Caption;
  int Width = 50;
  // Empty: the column shows no text of the row.
  std::string XPath;
  // Joins the texts of several matching nodes; empty: WhenHasNodes shows.
  std::string Separator;
  std::string WhenHasNodes;
  std::string WhenNoNodes;
  // "name=value" lines: a single matched value found as a name (without
  // regard to case) shows as its value.
  std::vector<std::string> Map;
  TSortType SortType = stNone;
  TFilePart FilePart = fpNone;
};

// The text the column shows for element. Raises EXmlError for an invalid
// XPath.
std::string XMLCellText(const TXMLListColumn& column, const TXmlNode& element);
// The same with part in place of the column's FilePart.
std::string XMLCellText(const TXMLListColumn& column, const TXmlNode& element, TFilePart part);

// The value part of the first map line whose name is value; false when none.
bool MapLookup(const std::vector<std::string>& map, const std::string& value, std::string& shown);

}  // namespace tarq
