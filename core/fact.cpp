/*
 * Reads and writes facts and fact lists as runtime records. Each load reads the whole record into
 * locals or scratch objects before it touches the target. A stream that breaks off part way
 * therefore raises and leaves the target as it was.
 */
#include "core/fact.h"

#include "core/recordfields.h"
#include "core/tarqrecords.h"
#include "platform/endian.h"
#include "platform/streams.h"

namespace tarq {

namespace {

// Seven empty texts.
constexpr int64_t kMinFactRecord = 7 * 4;

}  // namespace

void TFact::SaveToStream(TStream& stream) const {
  WriteUtf8Text(GetConcept(), stream);
  WriteUtf8Text(GetContextRef(), stream);
  WriteUtf8Text(GetValue(), stream);
  WriteUtf8Text(GetUnitRef(), stream);
  WriteUtf8Text(GetDecimals(), stream);
  // The reserved sixth text is always written empty.
  WriteUtf8Text("", stream);
  WriteUtf8Text(ModelKey, stream);
}

void TFact::LoadFromStream(TStream& stream) {
  const std::string conceptName = ReadUtf8Text(stream);
  const std::string contextRef = ReadUtf8Text(stream);
  std::string value = ReadUtf8Text(stream);
  const std::string unitRef = ReadUtf8Text(stream);
  const std::string decimals = ReadUtf8Text(stream);
  ReadUtf8Text(stream);
  std::string modelKey = ReadUtf8Text(stream);
  SetConcept(conceptName);
  SetContextRef(contextRef);
  Value = std::move(value);
  SetUnitRef(unitRef);
  SetDecimals(decimals);
  ModelKey = std::move(modelKey);
}

void TFactsList::Clear() {
  if (OwnsFacts)
    for (TFact* fact : items_) delete fact;
  items_.clear();
  loaded_.clear();
}

void TFactsList::SaveToStream(TStream& stream) const {
  WriteLE<uint8_t>(stream, Status);
  WriteLE<int32_t>(stream, static_cast<int32_t>(items_.size()));
  for (const TFact* fact : items_) fact->SaveToStream(stream);
}

void TFactsList::LoadFromStream(TStream& stream) {
  const uint8_t status = ReadFieldLE<uint8_t>(stream);
  // The count is checked against the shortest record of 28 bytes, so a count of 1000 needs at
  // least 28000 bytes left.
  const int32_t count = ReadItemCount(stream, kMinFactRecord, "facts");
  // Read them all before appending, so a record that breaks off leaves the
  // list as it was.
  std::vector<std::unique_ptr<TFact>> facts;
  for (int32_t i = 0; i < count; ++i) {
    facts.push_back(std::make_unique<TFact>());
    facts.back()->LoadFromStream(stream);
  }
  Status = status;
  items_.reserve(items_.size() + facts.size());
  for (auto& fact : facts) {
    items_.push_back(fact.get());
    // An owning list frees its facts itself in Clear, so the unique_ptr lets go; otherwise loaded_
    // keeps them alive.
    if (OwnsFacts)
      fact.release();
    else
      loaded_.push_back(std::move(fact));
  }
}

}  // namespace tarq
