// Reading the coder XML into a TCoder.
#include <memory>

#include "core/chmstorage.h"
#include "core/saxparser.h"
#include "dicts/coder.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "runtime/tarqfilesystem.h"

namespace tarq {

namespace {

// The code is built in memory as MinLength characters: a bound keeps a
// stray huge length from taking the memory of the process.
constexpr int kMaxCodeLength = 4096;
// Only this many positions of an element are read.
constexpr size_t kMaxPositions = 255;

// A comma-separated list, entries trimmed, empty ones skipped.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  // The loop runs while start is at most the size, so a trailing comma yields one more empty item,
  // which is skipped; e.g. " A, B,," gives {"A", "B"}, and an empty text makes one pass that finds
  // nothing and stops.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string item = Trim(std::string_view(text).substr(start, comma - start));
    if (!item.empty()) items.push_back(item);
    start = comma + 1;
  }
  return items;
}

// Builds the model as parse events arrive: block_ owns the open block until its end tag hands it
// to the coder, param_ points at the parameter that takes options, and paramName_ is set only
// between a param's start and end tags.
class TCoderReader : public TMSXMLParser {
 public:
  explicit TCoderReader(TCoder& coder) : coder_(coder) {}

  void StartElement(const std::string& name, TAttrList& attrs) override {
    if (name == "coder") {
      coder_.Caption = attrs.GetValue("caption");
      coder_.MinLength = ReadLength(attrs, "minlength");
      coder_.MaxLength = ReadLength(attrs, "maxlength");
      // Only MinLength is bounded here; positions read later are checked against it, so this check
      // comes before any element is read.
      if (coder_.MinLength < 0 || coder_.MinLength > kMaxCodeLength)
        throw EConvertError("Длина кода minlength=" + std::to_string(coder_.MinLength) +
                            " вне допустимого диапазона от 0 до " + std::to_string(kMaxCodeLength));
    } else if (name == "block") {
      // A new block start replaces any block still open, and clearing param_ keeps options from
      // attaching to a parameter of an earlier block.
      block_ = std::make_unique<TBlock>(coder_);
      ReadCommon(*block_, attrs, false);
      param_ = nullptr;
    } else if (name == "param" && block_) {
      auto param = std::make_unique<TParam>(coder_, *block_);
      ReadCommon(*param, attrs, true);
      param_ = param.get();
      paramName_ = param->Caption;
      block_->Params.push_back(std::move(param));
    } else if (name == "option" && param_ && !paramName_.empty()) {
      auto option = std::make_unique<TOption>(coder_, *param_);
      std::string value = attrs.GetValue("value");
      // The value leads the caption; e.g. value "3" and caption "Steel" give "3. Steel".
      option->Caption = value + ". " + attrs.GetValue("caption");
      option->Value = Utf8ToU32(value);
      option->SetConditions(attrs.GetValue("conditions"));
      option->Defines = SplitList(attrs.GetValue("defines"));
      param_->Options.push_back(std::move(option));
    } else if (name == "always" && block_) {
      auto always = std::make_unique<TAlways>(coder_);
      ReadCommon(*always, attrs, true);
      always->Value = Utf8ToU32(attrs.GetValue("value"));
      block_->Always.push_back(std::move(always));
    }
  }

  void EndElement(const std::string& name) override {
    if (name == "block" && block_) {
      // The reference is taken before the move empties block_; the block lives on, owned by the
      // coder, when the view is told.
      TBlock& block = *block_;
      coder_.AddBlock(std::move(block_));
      param_ = nullptr;
      if (auto* view = coder_.View()) view->BlockEnded(block);
    } else if (name == "param") {
      paramName_.clear();
    }
  }

 private:
  static int ReadLength(TAttrList& attrs, const char* name) {
    // Trimmed and lowercased before the conversion, so " 12 " reads as 12.
    return StrToInt(Trim(AnsiLowerCase(attrs.GetValue(name))));
  }

  void ReadCommon(TCoderElement& element, TAttrList& attrs, bool positioned) {
    element.Caption = attrs.GetValue("caption");
    element.SetConditions(attrs.GetValue("conditions"));
    if (!positioned) return;
    for (const auto& item : SplitList(attrs.GetValue("positions"))) {
      // Positions past kMaxPositions are dropped without being checked.
      if (element.Positions.size() == kMaxPositions) break;
      int position = 0;
      // Each position must be an integer from 1 to MinLength; with MinLength 10, "0", "11" or "x"
      // raises.
      if (!TryStrToInt(item, position) || position < 1 || position > coder_.MinLength)
        throw EConvertError("Позиция \"" + item + "\" элемента \"" + element.Caption +
                            "\" вне кода: допустимы номера от 1 до " +
                            std::to_string(coder_.MinLength));
      element.Positions.push_back(position);
    }
    // An empty positions attribute, or one of commas alone, raises.
    if (element.Positions.empty())
      throw EConvertError("У элемента \"" + element.Caption + "\" не заданы позиции");
  }

  TCoder& coder_;
  std::unique_ptr<TBlock> block_;
  TParam* param_ = nullptr;
  std::string paramName_;
};


// Reads into coder from the source that setSource gives the reader; a
// failure leaves the coder empty and names the source.
template <typename SetSource>
void ReadCoder(TCoder& coder, const std::string& sourceName, SetSource setSource) {
  // Cleared before reading so blocks gather from empty, and cleared again on failure so blocks
  // read before the error do not stay.
  coder.Clear();
  TCoderReader reader(coder);
  setSource(reader);
  try {
    reader.ParseStrict();
  } catch (const Exception& e) {
    coder.Clear();
    // The source name leads the message; the model is already empty here.
    throw Exception("Описание кода " + sourceName + ": " + e.Message());
  }
}

}  // namespace

void TCoder::LoadFromStream(TStream& stream, const std::string& sourceName) {
  ReadCoder(*this, sourceName, [&](TCoderReader& reader) { reader.SetStream(&stream); });
}

void TCoder::LoadFromText(const std::string& xml) {
  ReadCoder(*this, "(текст)", [&](TCoderReader& reader) { reader.SetXMLText(xml); });
}

void TCoder::LoadFromFile(const std::string& fileName, const std::string& filePlace) {
  Clear();
  // An empty name leaves the model cleared, as for a file not found.
  if (fileName.empty()) return;  // names no file, so none is found
  std::unique_ptr<TStream> stream;
  if (!filePlace.empty())
    GetStorageIStream(filePlace, fileName, stream);
  else
    stream = FileSystem().getStream(fileName);
  // A stream that could not be opened is null; the model then stays empty and nothing is raised.
  if (stream) LoadFromStream(*stream, fileName);
}

}  // namespace tarq
