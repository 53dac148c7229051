#include "core/context.h"

#include <array>

#include "core/hashstream.h"
#include "core/tarqrecords.h"
#include "core/words.h"
#include "platform/streams.h"
#include "platform/stringlist.h"

namespace tarq {

namespace {

// The characters that separate the parts of a signature, by their byte.
constexpr std::array<bool, 256> kSeparators = [] {
  std::array<bool, 256> separators{};
  for (unsigned char c : {'\\', '\t', '=', ';'}) separators[c] = true;
  return separators;
}();

bool IsContextSeparator(char c) { return kSeparators[static_cast<unsigned char>(c)]; }

// Backslash escapes for the characters that separate the parts of a
// signature, so that no text inside a part can pose as a separator.
void AppendEscaped(std::string& out, std::string_view text) {
  for (;;) {
    // Runs without separators go whole. A plain loop: find_first_of looks
    // every character up in the set with a call of its own, and signatures
    // are made for every context a load adds.
    size_t special = 0;
    while (special < text.size() && !IsContextSeparator(text[special])) ++special;
    out.append(text.data(), special);
    if (special == text.size()) return;
    switch (text[special]) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '=': out += "\\="; break;
      default: out += "\\;"; break;
    }
    text.remove_prefix(special + 1);
  }
}

// TDimension::GetMember without the copy.
const std::string& MemberOf(const TDimension& dimension) {
  const TStringList* members = dimension.FindMembers();
  if (members != nullptr && members->Count() > 0) return members->Strings(0);
  return dimension.GetValue();
}

// Always three slots (instant, start, end), so an instant can never pass for
// a start or an end date. Dates count by the day, as instance XML writes them.
void AppendPeriod(std::string& out, const TPeriod& period) {
  // The contexts of a document mostly share a few dates: the last ones
  // written are kept, so most dates are not formatted again.
  struct TWritten {
    TDateTime Date = 0;
    std::string Text;
  };
  thread_local std::array<TWritten, 4> written;
  thread_local size_t nextSlot = 0;
  bool first = true;
  for (TDateTime date : {period.Instant, period.StartDate, period.EndDate}) {
    if (!first) out += ' ';
    first = false;
    if (date == 0) continue;
    const TWritten* found = nullptr;
    for (const TWritten& slot : written)
      if (slot.Date == date) found = &slot;
    if (found == nullptr) {
      TWritten& slot = written[nextSlot++ % written.size()];
      slot = {date, DateToDotText(date)};
      found = &slot;
    }
    out += found->Text;
  }
}

// Dimensions in walk order: name "=" member, joined by ";". A typed
// member's element stays out: the taxonomy gives each dimension one kind and
// one element, so the element tells no two contexts apart, and a query that
// names only the dimension and the member must find the context by its
// signature exactly as the search by members does.
void AppendDimensions(std::string& out, const TDimensions* dimensions) {
  if (dimensions == nullptr) return;
  bool first = true;
  dimensions->ForEach([&](THashNode& node, bool&) {
    const auto& dimension = static_cast<const TDimension&>(node);
    if (!first) out += ';';
    first = false;
    AppendEscaped(out, dimension.GetName());
    out += '=';
    AppendEscaped(out, MemberOf(dimension));
  });
}

}  // namespace

std::string ContextSignature(const std::string* entity, const TPeriod& period,
                             const TDimensions* scenario, const TDimensions* segment) {
  std::string signature;
  // Room for an entity, a period and a few dimensions, so that a context
  // of a filing's usual shape is written without growing the text.
  signature.reserve(256);
  if (entity != nullptr) {
    // No escaped text reads "\0", so an empty entity cannot meet the
    // entity-less form, whose first part is empty.
    if (entity->empty())
      signature += "\\0";
    else
      AppendEscaped(signature, *entity);
  }
  signature += '\t';
  AppendPeriod(signature, period);
  signature += '\t';
  AppendDimensions(signature, scenario);
  signature += '\t';
  AppendDimensions(signature, segment);
  return signature;
}

std::string TContext::GetSignature(bool noEntity) const {
  return ContextSignature(noEntity ? nullptr : &Entity.Text(), Period, &Scenario, &Segment);
}

std::string_view WithoutEntity(std::string_view signature) {
  // The escaped entity holds no TAB of its own.
  const size_t tab = signature.find('\t');
  return tab != std::string_view::npos ? signature.substr(tab) : std::string_view();
}

TContext::~TContext() { delete modelIndexes_.load(); }

int32_t TContext::GetModelIndex(std::string_view model) const {
  const TMHashTree* indexes = ModelIndexes();
  return indexes != nullptr ? indexes->GetInt(model) : 0;
}

void TContext::SetModelIndex(std::string_view model, int32_t index) {
  TMHashTree* indexes = modelIndexes_.load(std::memory_order_acquire);
  if (indexes == nullptr) {
    // Two threads may set the first index at once: one tree wins.
    auto made = std::make_unique<TMHashTree>();
    if (modelIndexes_.compare_exchange_strong(indexes, made.get(), std::memory_order_acq_rel))
      indexes = made.release();
  }
  indexes->SetInt(model, index);
}

void TContext::SaveToStream(TStream& stream) const {
  WriteUtf8Text(Entity.Text(), stream);
  Period.SaveToStream(stream);
  Scenario.SaveToStream(stream);
  Segment.SaveToStream(stream);
}

void TContext::LoadFromStream(TStream& stream) {
  std::string entity = ReadUtf8Text(stream);
  TPeriod period;
  period.LoadFromStream(stream);
  // Each tree loads whole or not at all; the scenario's old form is kept so
  // that a segment that fails to load can take the scenario back with it.
  TMemoryStream oldScenario;
  Scenario.SaveToStream(oldScenario);
  Scenario.LoadFromStream(stream);
  try {
    Segment.LoadFromStream(stream);
  } catch (...) {
    oldScenario.SetPosition(0);
    Scenario.LoadFromStream(oldScenario);
    throw;
  }
  Entity = entity;
  Period = period;
}

std::unique_ptr<THashNode> TContexts::CreateNode() const {
  auto context = std::make_unique<TContext>();
  context->Instance = Instance;
  return context;
}

}  // namespace tarq
