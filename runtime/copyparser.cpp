#include "runtime/copyparser.h"

#include <vector>

#include "core/hashtree.h"
#include "platform/streams.h"
#include "runtime/cellkey.h"

namespace tarq {

namespace {

constexpr size_t kFlushSize = 1 << 16;

// A double-quoted attribute value: every character that could end the value
// or start markup is an entity, so no value can change the document.
void AppendAttributeValue(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c; break;
    }
  }
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out.append(" ").append(name).append("=\"");
  AppendAttributeValue(out, value);
  out += '"';
}

void AppendText(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c; break;
    }
  }
}

}  // namespace

std::string CellKeyOf(const TAttrList& attrs) {
  std::vector<std::string> members;
  for (int n = 1; n <= kMaxScenarioAttributes; ++n)
    members.push_back(attrs.GetValue("scenario_" + std::to_string(n)));
  return MakeCellKey(attrs.GetValue("concept"), attrs.GetValue("period"), std::move(members));
}

TCopyParser::TCopyParser(TStream& output, const THashTree* disabledCells)
    : output_(output), disabledCells_(disabledCells) {}

void TCopyParser::StartElement(const std::string& name, TAttrList& attrs) {
  buffer_.append("<").append(name);
  if (name == "cell" && disabledCells_ != nullptr && disabledCells_->Count() > 0 &&
      disabledCells_->FindNode(CellKeyOf(attrs)) != nullptr) {
    // Only where the cell stands and how it looks: the runtime must find no
    // concept in it.
    for (const char* kept : {"row", "col", "style"}) AppendAttribute(buffer_, kept, attrs.GetValue(kept));
    buffer_ += ">x";
  } else {
    for (int i = 0; i < attrs.Count(); ++i)
      AppendAttribute(buffer_, attrs.GetName(i), attrs.GetValueAt(i));
    buffer_ += '>';
  }
  if (buffer_.size() >= kFlushSize) Flush();
}

void TCopyParser::EndElement(const std::string& name) {
  buffer_.append("</").append(name).append(">");
  if (buffer_.size() >= kFlushSize) Flush();
}

void TCopyParser::Characters(const std::string& text) {
  // The reader hands over the blanks between elements as an empty text.
  if (!text.empty()) AppendText(buffer_, text);
}

void TCopyParser::Parse() {
  TCustomXmlScanner::Parse();
  Flush();
}

void TCopyParser::Flush() {
  if (buffer_.empty()) return;
  output_.WriteBuffer(buffer_.data(), static_cast<int64_t>(buffer_.size()));
  buffer_.clear();
}

void CopyFormForUpload(const std::string& formFile, const THashTree* disabledCells,
                       TStream& output) {
  TCopyParser parser(output, disabledCells);
  parser.SetFileName(formFile);
  parser.ParseStrict();
}

}  // namespace tarq
