#include "core/instreader.h"

#include <cstring>
#include <unordered_map>

#include "core/arena.h"
#include "core/context.h"
#include "core/dimensions.h"
#include "core/fact.h"
#include "core/instance.h"
#include "core/instwriter.h"
#include "core/words.h"
#include "core/xbrlnamespaces.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"

namespace tarq {

// The elements the reader acts on, by the names MapPrefix gives them.
enum class TReaderTag : uint8_t {
  Other,
  Xbrl,
  SchemaRef,
  Unit,
  Measure,
  Divide,
  UnitNumerator,
  UnitDenominator,
  Context,
  ModelIndex,
  InstanceInfo,
  InfoOption,
  Entity,
  Identifier,
  Period,
  Instant,
  StartDate,
  EndDate,
  Forever,
  Scenario,
  Segment,
  ExplicitMember,
  TypedMember,
  // Not names but what an element of another name is where it stands.
  Fact,          // an item: a concept with its value
  TypedElement,  // the element that wraps a typed member
};

namespace {

using TTag = TReaderTag;

TTag TagOf(std::string_view name) {
  static const std::unordered_map<std::string_view, TTag> tags = {
      {"xbrli:xbrl", TTag::Xbrl},
      {"link:schemaRef", TTag::SchemaRef},
      {"xbrli:unit", TTag::Unit},
      {"xbrli:measure", TTag::Measure},
      {"xbrli:divide", TTag::Divide},
      {"xbrli:unitNumerator", TTag::UnitNumerator},
      {"xbrli:unitDenominator", TTag::UnitDenominator},
      {"xbrli:context", TTag::Context},
      {"tarq:modelIndex", TTag::ModelIndex},
      {"tarq:instanceInfo", TTag::InstanceInfo},
      {"tarq:infoOption", TTag::InfoOption},
      {"xbrli:entity", TTag::Entity},
      {"xbrli:identifier", TTag::Identifier},
      {"xbrli:period", TTag::Period},
      {"xbrli:instant", TTag::Instant},
      {"xbrli:startDate", TTag::StartDate},
      {"xbrli:endDate", TTag::EndDate},
      {"xbrli:forever", TTag::Forever},
      {"xbrli:scenario", TTag::Scenario},
      {"xbrli:segment", TTag::Segment},
      {"xbrldi:explicitMember", TTag::ExplicitMember},
      {"xbrldi:typedMember", TTag::TypedMember},
  };
  auto it = tags.find(name);
  return it != tags.end() ? it->second : TTag::Other;
}

// The prefixes of the standards' own namespaces, which no other namespace
// may take, so that a document cannot pass its elements off as ours.
constexpr std::string_view kReservedPrefixes[] = {"link", "xbrli", "xbrldt", "xbrldi", "xlink", "tarq", "xsi"};

bool IsReservedPrefix(std::string_view prefix) {
  for (std::string_view reserved : kReservedPrefixes)
    if (prefix == reserved) return true;
  return false;
}

// The fixed prefix of a namespace the reader knows, or empty.
std::string_view KnownPrefix(std::string_view uri) {
  if (uri == kLinkbaseNamespace) return "link";
  if (uri == kInstanceNamespace) return "xbrli";
  if (uri == kDimensionsDefinitionNamespace) return "xbrldt";
  if (uri == kDimensionsInstanceNamespace) return "xbrldi";
  if (uri == kXLinkNamespace) return "xlink";
  if (uri == kMakerNamespace) return "tarq";
  if (uri == kSchemaInstanceNamespace) return "xsi";
  return {};
}

// Markup of the instance itself rather than a fact: an element in one of the
// standards' namespaces other than the maker's. Since those prefixes belong
// to their namespaces alone, the prefix tells.
bool IsInstanceMarkup(std::string_view name) {
  size_t colon = name.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view prefix = name.substr(0, colon);
  return prefix != "tarq" && IsReservedPrefix(prefix);
}

// Where XBRL lets an element of the instance schema (and of the maker's
// extensions) stand: the elements its parent may be. Kept to what the
// instances of other tools hold; a segment may stand straight in its context
// and a scenario in the entity, as some tools write them.
bool PlacedRight(TTag tag, TTag parent) {
  switch (tag) {
    case TTag::SchemaRef:
    case TTag::Unit:
    case TTag::Context:
    case TTag::InstanceInfo:
      return parent == TTag::Xbrl;
    case TTag::Measure:
      return parent == TTag::Unit || parent == TTag::UnitNumerator || parent == TTag::UnitDenominator;
    case TTag::Divide:
      return parent == TTag::Unit;
    case TTag::UnitNumerator:
    case TTag::UnitDenominator:
      return parent == TTag::Divide;
    case TTag::ModelIndex:
    case TTag::Entity:
    case TTag::Period:
      return parent == TTag::Context;
    case TTag::InfoOption:
      return parent == TTag::InstanceInfo;
    case TTag::Identifier:
      return parent == TTag::Entity;
    case TTag::Instant:
    case TTag::StartDate:
    case TTag::EndDate:
    case TTag::Forever:
      return parent == TTag::Period;
    case TTag::Scenario:
    case TTag::Segment:
      return parent == TTag::Context || parent == TTag::Entity;
    case TTag::ExplicitMember:
    case TTag::TypedMember:
      return parent == TTag::Scenario || parent == TTag::Segment;
    case TTag::Xbrl:
      return false;  // the root only
    default:
      return true;
  }
}

// The element a misplaced one belongs in, for the problems that have their
// own text: that text; empty for the others.
std::string OutsideMessage(TTag tag, const std::string& name) {
  switch (tag) {
    case TTag::Measure:
      return "xbrli:measure item without xbrli:unit";
    case TTag::ModelIndex:
      return "tarq:modelIndex outside xbrli:context";
    case TTag::InfoOption:
      return "tarq:infoOption outside tarq:instanceInfo";
    case TTag::Entity:
    case TTag::Period:
    case TTag::Scenario:
    case TTag::Segment:
      return name + " outside xbrli:context";
    case TTag::Identifier:
      return "xbrli:identifier outside xbrli:entity";
    case TTag::Instant:
    case TTag::StartDate:
    case TTag::EndDate:
    case TTag::Forever:
      return name + " outside xbrli:period";
    case TTag::ExplicitMember:
    case TTag::TypedMember:
      return name + " outside scenario or segment";
    default:
      return {};
  }
}

// The element whose absence those texts name.
TTag ContainerOf(TTag tag) {
  switch (tag) {
    case TTag::Measure: return TTag::Unit;
    case TTag::ModelIndex:
    case TTag::Entity:
    case TTag::Period:
    case TTag::Scenario:
    case TTag::Segment: return TTag::Context;
    case TTag::InfoOption: return TTag::InstanceInfo;
    case TTag::Identifier: return TTag::Entity;
    case TTag::Instant:
    case TTag::StartDate:
    case TTag::EndDate:
    case TTag::Forever: return TTag::Period;
    case TTag::ExplicitMember:
    case TTag::TypedMember: return TTag::Scenario;
    default: return TTag::Other;
  }
}

uint32_t PartBit(TTag tag) { return 1u << static_cast<unsigned>(tag); }

// Whether the attribute at index is xsi:nil; if so, nil says its value.
bool NilAttribute(const TAttrList& attrs, int index, std::string& scratch, bool& nil) {
  std::string_view uri;
  const char* local = attrs.NamespacedNameAt(index, uri);
  if (local == nullptr || uri != kSchemaInstanceNamespace || std::strcmp(local, "nil") != 0) return false;
  const std::string_view value = attrs.GetValueViewAt(index, scratch);
  nil = value == "true" || value == "1";
  return true;
}

// An item has a context; a tuple has none.
bool HasContextRef(const TAttrList& attrs) {
  for (int i = attrs.NamespaceCount(); i < attrs.Count(); ++i)
    if (const char* name = attrs.UnqualifiedNameAt(i); name != nullptr && std::strcmp(name, "contextRef") == 0)
      return true;
  return false;
}

// An attribute's local name is the known one. Every fact's attributes are
// told apart so: the first letter spares most calls.
bool IsName(const char* name, const char* known) { return name[0] == known[0] && std::strcmp(name, known) == 0; }

bool IsLatinLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string JoinMeasures(const std::vector<std::string>& measures) {
  std::string text;
  for (const std::string& measure : measures) {
    if (!text.empty()) text += kMeasureTimes;
    text += measure;
  }
  return text;
}

}  // namespace

bool IsXmlName(std::string_view text) {
  if (text.empty() || !IsLatinLetter(text[0])) return false;
  for (char c : text)
    if (!IsLatinLetter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '-') return false;
  return true;
}

void TXBRLReader::Error(const std::string& message) {
  if (Problems.size() < kMaxProblems) {
    Problems.push_back(message);
  } else {
    ++problemsLeftOut_;
  }
}

std::vector<std::string> TXBRLReader::TakeProblems() {
  std::vector<std::string> problems = std::move(Problems);
  Problems.clear();
  if (problemsLeftOut_ > 0)
    problems.push_back("and " + IntToStr(static_cast<int64_t>(problemsLeftOut_)) + " more problems");
  problemsLeftOut_ = 0;
  return problems;
}

// ---------------------------------------------------------------------------
// Prefixes

bool TXBRLReader::PrefixFree(const std::string& prefix, const std::string& uri) const {
  if (prefix.empty() || IsReservedPrefix(prefix)) return false;
  if (OwnPrefixes != nullptr)
    for (int i = 0; i < OwnPrefixes->Count(); ++i)
      if (OwnPrefixes->Names(i) == prefix && OwnPrefixes->ValueFromIndex(i) != uri) return false;
  if (const std::string* taken = PrefixUris().Find(prefix); taken != nullptr && *taken != uri)
    return false;
  const std::string& declared = Instance->Namespaces.GetValue(prefix);
  return declared.empty() || declared == uri;
}

const std::string* TXBRLReader::OwnPrefixOf(const std::string& uri) {
  if (OwnPrefixes == nullptr) return nullptr;
  for (int i = 0; i < OwnPrefixes->Count(); ++i)
    if (OwnPrefixes->ValueFromIndex(i) == uri) {
      ownPrefix_ = OwnPrefixes->Names(i);
      if (!ownPrefix_.empty() && !IsReservedPrefix(ownPrefix_)) return &ownPrefix_;
    }
  return nullptr;
}

void TXBRLReader::MapPrefix(const std::string& uri, std::string& prefix) {
  if (uri.empty()) return;  // an undeclared default namespace names nothing
  if (const std::string* chosen = UriPrefixes().Find(uri)) {
    prefix = *chosen;
  } else if (std::string_view known = KnownPrefix(uri); !known.empty()) {
    prefix = known;
  } else if (const std::string* own = OwnPrefixOf(uri)) {
    prefix = *own;
  } else if (!PrefixFree(prefix, uri)) {
    // The default namespace, a reserved prefix bound elsewhere, or a prefix
    // that already stands for another namespace: a fresh one keeps names
    // apart.
    const std::string base = prefix.empty() ? "ns" : prefix;
    for (int n = 1;; ++n) {
      prefix = base + IntToStr(n);
      if (PrefixFree(prefix, uri)) break;
    }
  }
  if (!prefix.empty()) Instance->AddNamespace(prefix, uri);
}

void TXBRLReader::Bind(TAttrList& attrs, int32_t depth) {
  for (int i = 0; i < attrs.NamespaceCount(); ++i) {
    const std::string name = attrs.GetName(i);
    const size_t colon = name.find(':');
    bindings_.push_back(
        {depth, colon != std::string::npos ? name.substr(colon + 1) : std::string(), attrs.GetValueAt(i)});
  }
}

bool TXBRLReader::ResolveQName(const std::string& qname, std::string& mapped) const {
  const size_t colon = qname.find(':');
  const std::string_view prefix =
      colon != std::string::npos ? std::string_view(qname).substr(0, colon) : std::string_view();
  // The innermost declaration of the prefix holds where the QName stands.
  const TBinding* binding = nullptr;
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
    if (it->Prefix == prefix) {
      binding = &*it;
      break;
    }
  if (binding == nullptr || binding->Uri.empty()) {
    mapped = qname;
    // A name without a prefix and without a default namespace is in none.
    return prefix.empty();
  }
  const std::string* chosen = binding->Chosen;
  if (chosen == nullptr) {
    chosen = UriPrefixes().Find(binding->Uri);
    if (chosen == nullptr) {
      mapped = qname;
      return false;
    }
    binding->Chosen = chosen;
  }
  if (*chosen == prefix) {
    mapped = qname;
    return true;
  }
  const std::string_view local =
      colon != std::string::npos ? std::string_view(qname).substr(colon + 1) : std::string_view(qname);
  mapped.clear();
  if (!chosen->empty()) {
    mapped = *chosen;
    mapped += ':';
  }
  mapped += local;
  return true;
}

std::string TXBRLReader::MappedQName(const std::string& qname) const {
  std::string mapped;
  ResolveQName(qname, mapped);
  return mapped;
}

// ---------------------------------------------------------------------------
// Start tags

void TXBRLReader::Parse() {
  // Name numbers start again with every parse.
  names_.clear();
  uncachedNames_.clear();
  frames_.clear();
  bindings_.clear();
  skipFrom_ = -1;
  Depth = 0;
  lastContext_ = nullptr;
  lastMapped_ = 0;
  lastDeclaredUnit_.clear();
  TCustomXmlScanner::Parse();
}

TXBRLReader::TNameInfo& TXBRLReader::InfoOf(const std::string& name) {
  const int id = NameId();
  TNameInfo* info = &uncachedName_;
  if (id >= 0) {
    if (static_cast<size_t>(id) >= names_.size()) names_.resize(static_cast<size_t>(id) + 1);
    info = &names_[static_cast<size_t>(id)];
    if (info->Known) return *info;
  }
  *info = TNameInfo();
  info->Tag = static_cast<uint8_t>(TagOf(name));
  info->Markup = IsInstanceMarkup(name);
  info->Known = true;
  return *info;
}

void TXBRLReader::PushFrame(TTag tag, const std::string& name) {
  const std::string* kept = &name;
  // Names without a number are built again for every element.
  if (NameId() < 0) kept = &uncachedNames_.emplace_back(name);
  frames_.push_back({tag, kept});
}

bool TXBRLReader::IsOpen(TTag tag) const {
  for (const TFrame& frame : frames_)
    if (frame.Tag == tag || (tag == TTag::Scenario && frame.Tag == TTag::Segment)) return true;
  return false;
}

void TXBRLReader::NotAllowed(TTag tag, const std::string& name, int32_t depth) {
  std::string message = OutsideMessage(tag, name);
  if (message.empty() || IsOpen(ContainerOf(tag)))
    message = name + " is not allowed in " + *frames_.back().Name;
  Error(message);
  Skip(depth);
}

void TXBRLReader::RefuseContext(const std::string& message) {
  Error(message);
  contextRefused_ = true;
}

void TXBRLReader::RefuseDate(const std::string& text) {
  RefuseContext("illegal date \"" + text + "\" at \"" + PeriodElement + "\" in context \"" + Context->GetName() +
                "\"");
}

std::string TXBRLReader::InContext() const { return " in context " + Context->GetName(); }

void TXBRLReader::StartElement(const std::string& name, TAttrList& attrs) {
  const TNameInfo& info = InfoOf(name);
  TTag tag = static_cast<TTag>(info.Tag);
  const int32_t depth = Depth++;
  textSeen_ = false;
  if (skipFrom_ >= 0) {
    // What a tuple passed over holds is counted, to say what is lost.
    if (frames_.back().Tag == TTag::Fact && HasContextRef(attrs)) ++open_.Facts;
    return;
  }
  if (attrs.NamespaceCount() > 0) Bind(attrs, depth);
  if (depth == 0) {
    if (tag != TTag::Xbrl) Error("root tag of XBRL instance must be xbrli:xbrl");
    // Whatever its name, the root is where the instance's parts stand.
    PushFrame(TTag::Xbrl, name);
    return;
  }
  const TTag parent = frames_.back().Tag;
  switch (parent) {
    case TTag::Fact:
      // An item holds a value only: this is a tuple, a fraction or neither,
      // none of which a fact of a context can keep.
      ++open_.Children;
      if (!info.Markup) open_.Tuple = true;
      if (HasContextRef(attrs)) ++open_.Facts;
      return Skip(depth);
    case TTag::TypedElement:
      if (!contextRefused_)
        RefuseContext("typed member " + TypedElement + " of dimension " + TypedDimension + InContext() +
                    " holds elements, which are not kept");
      return Skip(depth);
    default:
      break;
  }
  if (tag == TTag::Other && !info.Markup) {
    if (parent == TTag::Xbrl) {
      tag = TTag::Fact;
    } else if (parent == TTag::TypedMember) {
      tag = TTag::TypedElement;
    } else if (parent == TTag::Scenario || parent == TTag::Segment) {
      if (!contextLossy_)
        Error("content of " + *frames_.back().Name + " other than dimension members is not kept" +
              InContext());
      contextLossy_ = true;
      return Skip(depth);
    } else {
      return NotAllowed(tag, name, depth);
    }
  } else if (tag == TTag::Other) {
    // Links, references and footnotes of the document are not kept.
    if (parent == TTag::Xbrl && name.starts_with("link:")) return Skip(depth);
    return NotAllowed(tag, name, depth);
  }
  switch (tag) {
    case TTag::Entity:
    case TTag::Identifier:
    case TTag::Period:
    case TTag::Scenario:
    case TTag::Segment:
    case TTag::Forever:
      if (!PlacedRight(tag, parent)) return NotAllowed(tag, name, depth);
      // One of each in a context: a second would mix its parts into the first.
      if ((contextParts_ & PartBit(tag)) != 0) {
        Error("second " + name + InContext());
        return Skip(depth);
      }
      contextParts_ |= PartBit(tag);
      break;
    default:
      if (!PlacedRight(tag, parent)) return NotAllowed(tag, name, depth);
      break;
  }
  switch (tag) {
    case TTag::SchemaRef:
      Instance->SchemaRef = attrs.GetValue("xlink:href");
      if (Instance->SchemaRef.empty()) Error("unknown schema for XBRL instance");
      break;
    case TTag::Unit: {
      std::string id = attrs.GetValue("id");
      if (Instance->Units.FindNode(id) != nullptr) {
        Error("Repeated unit definition: " + id);
        return Skip(depth);
      }
      Instance->AddUnit(id, std::string(kInstanceNamespace) + "#pure");
      UnitId = id;
      numerator_.clear();
      denominator_.clear();
      inDenominator_ = false;
      break;
    }
    case TTag::Measure:
      InMeasure = true;
      break;
    case TTag::UnitDenominator:
      inDenominator_ = true;
      break;
    case TTag::Context: {
      std::string id = attrs.GetValue("id");
      if (FindMapped(id) >= 0 || refused_.count(id) != 0) {
        Error("Context redeclared: " + id);
        return Skip(depth);
      }
      {
        // A base load's contexts and their dimensions go to its arena.
        TArena::TScope arena(Instance->BaseLoadArena());
        Context = std::make_unique<TContext>();
      }
      Context->SetName(id);
      contextParts_ = 0;
      contextRefused_ = false;
      contextLossy_ = false;
      break;
    }
    case TTag::ModelIndex:
      Context->SetModelIndex(attrs.GetValue("model"), attrs.GetInteger("index", 0));
      break;
    case TTag::InstanceInfo:
      InfoId = attrs.GetValue("id");
      break;
    case TTag::InfoOption:
      if (InfoId.empty()) {
        Error("tarq:infoOption outside tarq:instanceInfo");
        return Skip(depth);
      }
      OptionId = attrs.GetValue("id");
      break;
    case TTag::Entity:
      InEntity = true;
      break;
    case TTag::Identifier:
      InIdentifier = true;
      Scheme = attrs.GetValue("scheme");
      break;
    case TTag::Period:
      InPeriod = true;
      break;
    case TTag::Instant:
    case TTag::StartDate:
    case TTag::EndDate:
      PeriodElement = name;
      break;
    case TTag::Scenario:
    case TTag::Segment:
      Dimensions = tag == TTag::Scenario ? static_cast<TDimensions*>(&Context->Scenario)
                                         : static_cast<TDimensions*>(&Context->Segment);
      break;
    case TTag::ExplicitMember:
    case TTag::TypedMember: {
      std::string dimension = attrs.GetValue("dimension");
      if (dimension.empty()) {
        Error(name + " must have valid dimension attribute");
        return Skip(depth);
      }
      std::string& mapped = tag == TTag::ExplicitMember ? ExplicitDimension : TypedDimension;
      if (!ResolveQName(dimension, mapped)) {
        RefuseContext("prefix of dimension " + dimension + " is not declared" + InContext());
        mapped.clear();
        return Skip(depth);
      }
      typedElements_ = 0;
      break;
    }
    case TTag::TypedElement:
      if (typedElements_++ > 0) {
        RefuseContext("typed member of dimension " + TypedDimension + InContext() +
                      " holds more than one element");
        return Skip(depth);
      }
      TypedElement = name;
      typedNil_ = false;
      for (int i = attrs.NamespaceCount(); i < attrs.Count(); ++i) {
        std::string scratch;
        if (NilAttribute(attrs, i, scratch, typedNil_)) break;
      }
      break;
    case TTag::Fact:
      StartFact(attrs);
      break;
    default:
      break;
  }
  PushFrame(tag, name);
}

void TXBRLReader::StartFact(TAttrList& attrs) {
  TOpenFact& fact = open_;
  fact.ContextRef.clear();
  fact.UnitRef.clear();
  fact.Decimals.clear();
  fact.ModelKey.clear();
  fact.Precision.clear();
  fact.Nil = false;
  fact.Ended = false;
  fact.Children = 0;
  fact.Facts = 0;
  fact.Tuple = false;
  fact.HeldText = false;
  std::string scratch;
  for (int i = attrs.NamespaceCount(); i < attrs.Count(); ++i) {
    const char* name = attrs.UnqualifiedNameAt(i);
    if (name == nullptr) {
      NilAttribute(attrs, i, scratch, fact.Nil);
    } else if (IsName(name, "contextRef")) {
      fact.ContextRef.assign(attrs.GetValueViewAt(i, scratch));
    } else if (IsName(name, "unitRef")) {
      fact.UnitRef.assign(attrs.GetValueViewAt(i, scratch));
    } else if (IsName(name, "decimals")) {
      fact.Decimals.assign(attrs.GetValueViewAt(i, scratch));
    } else if (IsName(name, "precision")) {
      fact.Precision.assign(attrs.GetValueViewAt(i, scratch));
    } else if (IsName(name, "_addInfo")) {
      fact.ModelKey.assign(attrs.GetValueViewAt(i, scratch));
    }
  }
}

// The fact ends: its value is known, and what it held.
void TXBRLReader::EndFact(const std::string& conceptName, std::string_view value) {
  TOpenFact& fact = open_;
  fact.Ended = true;
  // Made for a problem only: most facts have none.
  auto of = [&] { return " " + conceptName + (fact.ContextRef.empty() ? "" : " in context " + fact.ContextRef); };
  if (fact.Children > 0) {
    // A tuple loses what it holds: a tuple of empty tuples, nothing.
    if (!fact.Tuple) {
      Error("fraction or other content of fact" + of() + " is not read: a fact keeps a plain value only");
    } else if (fact.Facts > 0) {
      Error("tuple " + conceptName + " is not read: tuples are not kept (" + IntToStr(fact.Facts) +
            (fact.Facts == 1 ? " fact" : " facts") + " in it)");
    } else if (fact.HeldText) {
      Error("tuple " + conceptName + " is not read: tuples are not kept (values without a context in it)");
    }
    return;
  }
  // An element with nothing of an item, not even a context, is an empty
  // tuple (an empty list of filing indicators, say): nothing of it is lost.
  if (fact.ContextRef.empty() && value.empty() && fact.UnitRef.empty() && fact.Decimals.empty() &&
      fact.Precision.empty() && fact.ModelKey.empty() && !fact.Nil)
    return;
  if (fact.ContextRef.empty()) Error("contextRef not defined for fact " + conceptName);
  if (!fact.Decimals.empty() || !fact.Precision.empty()) {
    if (fact.UnitRef.empty()) {
      Error("unitRef not defined for fact " + conceptName);
    } else if (fact.UnitRef != lastDeclaredUnit_) {
      if (Instance->Units.FindNode(fact.UnitRef) != nullptr) {
        // Units are never taken away while a document is read.
        lastDeclaredUnit_.assign(fact.UnitRef);
      } else {
        // Units may follow the facts too: decided at the end.
        unitChecks_.emplace_back(fact.UnitRef, conceptName);
      }
    }
  }
  if (!fact.Precision.empty() && fact.Decimals.empty() && !fact.Nil) {
    // The instance keeps decimals only: an exact number is exact either way,
    // any other precision has no decimals that mean the same.
    if (fact.Precision != "INF") {
      Error("precision of fact" + of() + " is not kept: the fact is not read");
      return;
    }
    fact.Decimals = "INF";
  }
  if (fact.Nil) {
    if (!value.empty()) {
      Error("nil fact" + of() + " has a value: it is not read");
      return;
    }
    // A nil number is a number without a value; a text cannot tell.
    if (fact.UnitRef.empty()) Error("nil fact" + of() + " is read as an empty text");
  } else if (value.empty() && !fact.UnitRef.empty()) {
    Error("numeric fact" + of() + " has no value: it is read as nil");
  }
  // A context found stays: ids are never mapped again and no context goes
  // while a document is read.
  if (lastContext_ == nullptr || fact.ContextRef != lastContextRef_) {
    const size_t next = lastContext_ != nullptr ? lastMapped_ + 1 : 0;
    if (next < IdMap.size() && IdMap[next].Id == fact.ContextRef) {
      lastMapped_ = next;
      lastContext_ = IdMap[next].Context;
    } else if (const int found = FindMapped(fact.ContextRef); found >= 0) {
      lastMapped_ = static_cast<size_t>(found);
      lastContext_ = IdMap[lastMapped_].Context;
    } else {
      lastContext_ = nullptr;
    }
    lastContextRef_.assign(fact.ContextRef);
  }
  if (lastContext_ == nullptr) {
    if (fact.ContextRef.empty() || refused_.count(fact.ContextRef) != 0) {
      ContextNotRead(conceptName, fact.ContextRef);
    } else {
      // The context may follow.
      pending_.push_back({conceptName, fact.ContextRef, fact.UnitRef, fact.Decimals, fact.ModelKey,
                          std::string(value)});
    }
    return;
  }
  TNameInfo& info = InfoOf(conceptName);
  if (Version == 0 && info.Handle.IsNull()) {
    info.Handle = InternString(conceptName);
    info.Key = THashTree::KeyOf(conceptName);
  }
  TakeFact(conceptName, info, *lastContext_, {fact.ContextRef, fact.UnitRef, fact.Decimals, fact.ModelKey},
           value);
}

void TXBRLReader::ContextNotRead(const std::string& conceptName, const std::string& contextRef) {
  if (!contextRef.empty() && refused_.count(contextRef) != 0) {
    Error("fact " + conceptName + " in context " + contextRef + " is not read: the context was not read");
  } else {
    Error("unknown contextRef " + contextRef + " for fact " + conceptName);
  }
}

void TXBRLReader::TakeFact(const std::string& conceptName, const TNameInfo& conceptInfo, TContext& context,
                           const TFactAttrs& attrs, std::string_view value) {
  auto repeated = [&] {
    Error("repeated fact with the same context " + conceptName + ", context " + std::string(attrs.ContextRef));
  };
  if (Version != 0) {
    // One fact of a concept in a context: a second one would replace the first.
    if (!writtenInVersion_.insert(context.GetName() + '\t' + conceptName).second) return repeated();
    Instance->SetFact(Version, context.GetName(), attrs.ModelKey, attrs.Decimals, attrs.UnitRef, value,
                      conceptName);
    return;
  }
  TFact* fact = Instance->AddBaseFact(context, conceptInfo.Handle, conceptInfo.Key);
  if (fact == nullptr) return repeated();
  if (!attrs.UnitRef.empty()) {
    if (lastUnit_.Text() != attrs.UnitRef) lastUnit_ = InternString(attrs.UnitRef);
    fact->UnitRef = lastUnit_;
  }
  if (!attrs.Decimals.empty()) {
    if (lastDecimals_.Text() != attrs.Decimals) lastDecimals_ = InternString(attrs.Decimals);
    fact->Decimals = lastDecimals_;
  }
  fact->ModelKey.assign(attrs.ModelKey);
  fact->SetValue(value);
}

// ---------------------------------------------------------------------------
// Texts

void TXBRLReader::SetUnitMeasure() {
  std::string measure = JoinMeasures(numerator_);
  if (!denominator_.empty()) {
    measure += kMeasureOver;
    measure += JoinMeasures(denominator_);
  }
  Instance->AddUnit(UnitId, measure);
}

void TXBRLReader::AddExplicitMember(const std::string& text) {
  std::string member;
  if (text.empty()) {
    RefuseContext("member of dimension " + ExplicitDimension + InContext() + " is empty");
  } else if (!ResolveQName(text, member)) {
    RefuseContext("prefix of member " + text + " is not declared" + InContext());
  } else if (!AddDimension(ExplicitDimension, Interned(member).Handle, {})) {
    Error("only one domain member allowed in dimension in context " + Context->GetName());
  }
}

void TXBRLReader::AddTypedMember(const std::string& text) {
  if (contextRefused_) return;
  // The instance keeps an empty member, which it writes as nil.
  if (typedNil_ && !text.empty()) {
    RefuseContext("nil typed member " + TypedElement + " of dimension " + TypedDimension + InContext() +
                  " has a value");
    return;
  }
  if (!typedNil_ && text.empty())
    Error("typed member " + TypedElement + " of dimension " + TypedDimension + InContext() +
          " is empty: it is read as nil");
  // Typed members mostly differ from context to context: interned as they
  // come, not kept among the names.
  if (!AddDimension(TypedDimension, InternString(text), Interned(TypedElement).Handle))
    Error("only one domain member allowed in typed dimension in context " + Context->GetName());
}

const TXBRLReader::TInternedName& TXBRLReader::Interned(const std::string& name) {
  const int found = internedIndex_.Find(
      name, [this](size_t position) -> const std::string& { return internedNames_[position].Handle.Text(); });
  if (found >= 0) return internedNames_[static_cast<size_t>(found)];
  internedIndex_.Add(name, internedNames_.size());
  return internedNames_.emplace_back(TInternedName{InternString(name), THashTree::KeyOf(name)});
}

bool TXBRLReader::AddDimension(const std::string& dimensionName, TInternHandle member,
                               TInternHandle typedElement) {
  const TInternedName& name = Interned(dimensionName);
  std::unique_ptr<THashNode> node;
  {
    TArena::TScope arena(Instance->BaseLoadArena());
    node = Dimensions->CreateNode();
  }
  // Built whole, then inserted: the insertion is also the test for a
  // second member of the dimension.
  auto* dimension = static_cast<TDimension*>(node.get());
  dimension->Name = name.Handle;
  dimension->Key = name.Key;
  dimension->Value = member;
  dimension->TypedElement = typedElement;
  return Dimensions->InsertNode(node);
}

void TXBRLReader::Characters(const std::string& text) {
  if (frames_.empty()) return;
  if (skipFrom_ >= 0) {
    if (!text.empty() && frames_.back().Tag == TTag::Fact) open_.HeldText = true;
    return;
  }
  textSeen_ = true;
  switch (frames_.back().Tag) {
    case TTag::Measure: {
      std::string measure;
      if (!ResolveQName(text, measure)) Error("prefix of measure " + text + " is not declared in unit " + UnitId);
      (inDenominator_ ? denominator_ : numerator_).push_back(std::move(measure));
      SetUnitMeasure();
      break;
    }
    case TTag::Identifier:
      // The entity keeps the scheme and the identifier apart at the last "#".
      if (text.find('#') != std::string::npos)
        RefuseContext("entity identifier " + text + InContext() + " holds \"#\", which is not kept");
      Context->Entity = Scheme.empty() ? text : Scheme + "#" + text;
      break;
    case TTag::Instant:
    case TTag::StartDate:
    case TTag::EndDate: {
      // An impossible date of the right form raises out of the parse.
      const TDateTime date = TextToDate(text);
      if (date == 0) {
        RefuseDate(text);
      } else if (PeriodElement == "xbrli:instant") {
        Context->Period.Instant = date;
      } else if (PeriodElement == "xbrli:startDate") {
        Context->Period.StartDate = date;
      } else {
        Context->Period.EndDate = date;
      }
      break;
    }
    case TTag::ExplicitMember:
      AddExplicitMember(text);
      break;
    case TTag::TypedElement:
      AddTypedMember(text);
      break;
    case TTag::InfoOption:
      Instance->SetInfoOption(InfoId, OptionId, text);
      break;
    case TTag::Fact:
      EndFact(*frames_.back().Name, text);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// End tags

void TXBRLReader::EndElement(const std::string&) {
  --Depth;
  while (!bindings_.empty() && bindings_.back().Depth >= Depth) bindings_.pop_back();
  if (skipFrom_ >= 0) {
    if (Depth == skipFrom_) skipFrom_ = -1;
    return;
  }
  const TFrame frame = frames_.back();
  frames_.pop_back();
  switch (frame.Tag) {
    case TTag::Unit:
      UnitId.clear();
      break;
    case TTag::Instant:
    case TTag::StartDate:
    case TTag::EndDate:
      // An empty date element delivers no text.
      if (!textSeen_) RefuseDate({});
      PeriodElement.clear();
      break;
    case TTag::Entity:
      InEntity = false;
      break;
    case TTag::Identifier:
      InIdentifier = false;
      Scheme.clear();
      break;
    case TTag::Measure:
      InMeasure = false;
      break;
    case TTag::UnitDenominator:
      inDenominator_ = false;
      break;
    case TTag::Period:
      InPeriod = false;
      break;
    case TTag::Scenario:
    case TTag::Segment:
      Dimensions = nullptr;
      break;
    case TTag::ExplicitMember:
      if (!textSeen_) AddExplicitMember({});
      ExplicitDimension.clear();
      break;
    case TTag::TypedMember:
      if (typedElements_ == 0)
        RefuseContext("typed member of dimension " + TypedDimension + InContext() + " holds no element");
      TypedDimension.clear();
      break;
    case TTag::TypedElement:
      if (!textSeen_) AddTypedMember({});
      TypedElement.clear();
      break;
    case TTag::InfoOption:
      OptionId.clear();
      break;
    case TTag::InstanceInfo:
      InfoId.clear();
      break;
    case TTag::Context:
      EndContext();
      break;
    case TTag::Fact:
      if (!open_.Ended) EndFact(*frame.Name, {});
      break;
    default:
      break;
  }
  textSeen_ = false;
  if (Depth == 0) EndDocument();
}

void TXBRLReader::EndContext() {
  // The document's id: the context may take another name when the instance
  // adopts it. Interned texts stay for the life of the process.
  const TInternHandle documentId = Context->Name;
  const std::string& id = documentId.Text();
  const std::string& entity = Context->Entity;
  if (entity.empty()) Error("entity identifier not defined for context " + id);
  if (entity.find('#') == std::string::npos)
    Error("entity identifier scheme not defined for context " + id);
  // Only a period XBRL can hold is kept: one the instance could not write
  // back would come out as another period.
  const TPeriod& period = Context->Period;
  if ((contextParts_ & PartBit(TTag::Period)) == 0) RefuseContext("xbrli:period not defined for context " + id);
  if (period.Instant != 0 && (period.StartDate != 0 || period.EndDate != 0))
    RefuseContext("xbrli:instant must be used along for context " + id);
  if ((period.StartDate != 0) != (period.EndDate != 0))
    RefuseContext("xbrli:startDate must be used with xbrli:endDate for context " + id);
  const bool forever = (contextParts_ & PartBit(TTag::Forever)) != 0;
  if (forever && !period.IsEmpty()) RefuseContext("xbrli:forever must be used along for context " + id);
  if (!forever && period.IsEmpty() && (contextParts_ & PartBit(TTag::Period)) != 0 && !contextRefused_)
    RefuseContext("xbrli:period of context " + id + " is empty");
  if (contextRefused_) {
    Error("context " + id + " is not read");
    refused_.insert(id);
    Context.reset();
    Dimensions = nullptr;
    return;
  }
  const bool keepId = Version == 0 && IsXmlName(id);
  TContext* added =
      Instance->FindOrAdoptContext(Context, keepId ? std::string_view(id) : std::string_view());
  if (Context) {
    // Found by its signature: the same context, unless they differ in what
    // is not kept.
    if (contextLossy_ || lossyContexts_.count(added) != 0)
      Error("context " + id + " is read as context " + added->GetName() +
            ": they differ only in what is not kept");
  } else if (contextLossy_) {
    lossyContexts_.insert(added);
  }
  // Its start tag made sure that no context of the id was read before, and
  // contexts do not nest.
  ids_.Add(id, IdMap.size());
  IdMap.push_back({documentId, added});
  Context.reset();
  Dimensions = nullptr;
}

// ---------------------------------------------------------------------------
// The document's context ids

int TXBRLReader::FindMapped(std::string_view id) const {
  return ids_.Find(id, [this](size_t position) -> const std::string& {
    // A fact's context is mostly one read long ago, far from the caches:
    // its facts are fetched while the id is compared rather than after.
    const TMappedContext& mapped = IdMap[position];
    __builtin_prefetch(&mapped.Context->Facts);
    return mapped.Id.Text();
  });
}

void TXBRLReader::EndDocument() {
  std::vector<TPendingFact> pending;
  pending.swap(pending_);
  for (const TPendingFact& p : pending) {
    const int mapped = FindMapped(p.ContextRef);
    if (mapped < 0) {
      ContextNotRead(p.Concept, p.ContextRef);
      continue;
    }
    TNameInfo conceptInfo;
    if (Version == 0) {
      conceptInfo.Handle = InternString(p.Concept);
      conceptInfo.Key = THashTree::KeyOf(p.Concept);
    }
    TakeFact(p.Concept, conceptInfo, *IdMap[static_cast<size_t>(mapped)].Context,
             {p.ContextRef, p.UnitRef, p.Decimals, p.ModelKey}, p.Value);
  }
  for (const auto& [unit, conceptName] : unitChecks_)
    if (Instance->Units.FindNode(unit) == nullptr)
      Error("unknown unitRef " + unit + " for fact " + conceptName);
  unitChecks_.clear();
}

// ---------------------------------------------------------------------------

std::vector<std::string> TInstance::LoadFromStream(TStream& stream, int32_t version,
                                                   const TStringList* prefixes) {
  TXBRLReader reader(*this);
  reader.Version = version;
  reader.OwnPrefixes = prefixes;
  reader.SetStream(&stream);
  // Filling the instance is most of the work: libxml2 can run beside it.
  reader.SetReadOnWorker(true);
  if (version != 0) {
    // The facts read so far stay under the version; the caller abandons it.
    reader.ParseStrict();
    return reader.TakeProblems();
  }
  try {
    TBaseLoad load(*this);
    reader.ParseStrict();
  } catch (...) {
    // Nothing of a document that was not read whole may pass for it. The
    // context being read may be in the arena the clear releases.
    reader.Context.reset();
    Clear();
    throw;
  }
  return reader.TakeProblems();
}

}  // namespace tarq
