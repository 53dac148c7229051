// Helpers for the tests of the instance XML reader and writer: documents to
// and from strings, the problems a reader reports, and facts and contexts as
// short texts that a test can compare in one line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/fact.h"
#include "core/instance.h"
#include "core/instreader.h"
#include "platform/streams.h"

namespace tarq {

inline std::string ReadTestFile(const std::string& name) {
  TMemoryStream stream;
  stream.LoadFromFile(std::string(TARQ_TEST_DATA) + "/instances/" + name);
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// Loads xml as a stream is loaded; the problems the load reports.
inline std::vector<std::string> LoadXml(TInstance& instance, std::string_view xml, int32_t version = 0) {
  TMemoryStream stream;
  stream.WriteBuffer(xml.data(), static_cast<int64_t>(xml.size()));
  stream.SetPosition(0);
  return instance.LoadFromStream(stream, version);
}

struct TSaveOptions {
  bool Extended = false;
  bool ShortTexts = false;
  const THashTree* Filter = nullptr;
  std::string Comment;
  std::string SchemaHref;
};

// What a read version sees, written as instance XML.
inline std::string SaveXml(TInstance& instance, const TSaveOptions& options = {}) {
  TMemoryStream stream;
  TReadVersion read(instance);
  instance.SaveToStream(read.Number(), stream, options.Filter, options.Comment, options.ShortTexts,
                        options.Extended, options.SchemaHref);
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// A reader that keeps the problems it is told of.
class TRecordingReader : public TXBRLReader {
 public:
  using TXBRLReader::TXBRLReader;
  std::vector<std::string> Errors;
  void Error(const std::string& message) override { Errors.push_back(message); }
};

// Reads xml into a cleared instance, leniently, and returns the problems.
inline std::vector<std::string> ReadReportingErrors(TInstance& instance, std::string_view xml) {
  TRecordingReader reader(instance);
  reader.SetXMLText(xml);
  TInstance::TBaseLoad load(instance);
  reader.Parse();
  return reader.Errors;
}

// "value [unit decimals] {model key}" of the fact as a read version sees it,
// or "-" when there is none.
inline std::string FactText(TInstance& instance, std::string_view contextId, std::string_view conceptName) {
  TReadVersion read(instance);
  const TFact* fact = instance.GetFact(read.Number(), contextId, false, conceptName);
  if (fact == nullptr) return "-";
  std::string text = fact->GetValue();
  if (!fact->UnitRef.Empty() || !fact->Decimals.Empty())
    text += " [" + fact->GetUnitRef() + " " + fact->GetDecimals() + "]";
  if (!fact->ModelKey.empty()) text += " {" + fact->ModelKey + "}";
  return text;
}

// How many facts a read version sees in the whole instance.
inline int CountFacts(TInstance& instance) {
  TReadVersion read(instance);
  int count = 0;
  instance.Contexts.ForEach([&](THashNode& node, bool&) {
    TFactsList list;
    instance.GetContextFacts(read.Number(), node.GetName(), list, "");
    count += list.Count();
  });
  return count;
}

// entity | period | segment | scenario, each dimension as name=member and,
// for a typed member, "<" typed element ">".
inline std::string DimensionsText(const TDimensions& dimensions) {
  std::string text;
  dimensions.ForEach([&](THashNode& node, bool&) {
    const auto& dimension = static_cast<const TDimension&>(node);
    if (!text.empty()) text += ' ';
    text += dimension.GetText();
    if (!dimension.TypedElement.Empty()) text += "<" + dimension.GetTypedElement() + ">";
  });
  return text;
}

inline std::string ContextText(const TInstance& instance, std::string_view id) {
  const TContext* context = instance.FindContext(id);
  if (context == nullptr) return "-";
  return context->Entity.Text() + " | " + context->Period.GetText() + " | " +
         DimensionsText(context->Segment) + " | " + DimensionsText(context->Scenario);
}

}  // namespace tarq
