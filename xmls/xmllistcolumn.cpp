/*
 * Computes one list column's cell text for a row element. The column's XPath runs on the element,
 * and the number of matches picks the rule: WhenNoNodes, WhenHasNodes, a Map lookup, a file-name
 * part, or the joined texts.
 */
#include "xmls/xmllistcolumn.h"

#include <algorithm>

#include "platform/sysutils.h"
#include "xmls/combolines.h"

namespace tarq {

// A negative index means no line has value as its name; shown is then left unchanged.
bool MapLookup(const std::vector<std::string>& map, const std::string& value, std::string& shown) {
  const int index = IndexOfLineName(map, value);
  if (index < 0) return false;
  shown = ComboShownText(map[static_cast<size_t>(index)]);
  return true;
}

namespace {

// Paths in the lists are Windows paths: "/" is a folder separator too.
std::string FileNameOf(std::string path, TFilePart part) {
  // Every "/" becomes "\" so ExtractFileName splits at either separator. For example, "dir/b.txt"
  // gives "b.txt", and with fpName ChangeFileExt then leaves "b".
  std::replace(path.begin(), path.end(), '/', '\\');
  const std::string name = ExtractFileName(path);
  return part == fpName ? ChangeFileExt(name, "") : name;
}

}  // namespace

std::string XMLCellText(const TXMLListColumn& column, const TXmlNode& element) {
  return XMLCellText(column, element, column.FilePart);
}

std::string XMLCellText(const TXMLListColumn& column, const TXmlNode& element, TFilePart part) {
  const TXmlNodeList nodes = element.SelectNodes(column.XPath);
  if (nodes.empty()) return column.WhenNoNodes;
  // With one match, a set WhenHasNodes wins over the node's text; otherwise the Map, then the file
  // part, decides.
  if (nodes.size() == 1) {
    if (!column.WhenHasNodes.empty()) return column.WhenHasNodes;
    const std::string value = nodes.front().Text();
    std::string shown;
    if (MapLookup(column.Map, value, shown)) return shown;
    return part == fpNone ? value : FileNameOf(value, part);
  }
  // Several matches without a Separator show WhenHasNodes, which may itself be empty.
  if (column.Separator.empty()) return column.WhenHasNodes;
  // An empty text so far takes no separator before the next one.
  std::string text;
  for (const TXmlNode& node : nodes) {
    if (!text.empty()) text += column.Separator;
    text += node.Text();
  }
  return text;
}

}  // namespace tarq
