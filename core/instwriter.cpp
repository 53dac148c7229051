/*
 * Writes a TInstance as an XBRL instance document, and provides the XML escaping helpers that
 * writing uses. TInstance::SaveToStream builds one TInstanceWriter per save. Its Write first runs
 * Collect, which picks the contexts and facts to write through an optional filter, finds which
 * namespaces and units are used, and checks element names and periods. Only then does it write the
 * head, the optional tarq info, every chosen context, the used units and the facts grouped by
 * context. A name or period that cannot be written raises EFormatError before any byte reaches the
 * stream, because Collect runs before the first Flush. Text builds up in out_ and goes to the
 * stream once it reaches about 64 KiB.
 */
#include "core/instwriter.h"

#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/context.h"
#include "core/dimensions.h"
#include "core/fact.h"
#include "core/instance.h"
#include "core/words.h"
#include "core/xbrlnamespaces.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// What a byte needs in text: 0 nothing, 1 an entity or reference, 2 a look
// at the character it starts (non-ASCII), 3 dropping (a control XML cannot
// hold). TAB and LF are plain in element content.
constexpr std::array<uint8_t, 256> kTextClass = [] {
  // Value-initialised, so every byte starts as class 0 and only the exceptions below are set.
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 3;
  table['\t'] = 0;
  table['\n'] = 0;
  // A literal CR would be turned into LF by XML line-end normalisation on reading, so it is
  // written as a character reference.
  table['\r'] = 1;
  table['&'] = 1;
  table['<'] = 1;
  table['>'] = 1;
  // DEL is a character XML 1.0 allows, so it stays as it is.
  table[0x7F] = 0;
  // Every byte of 0x80 and above starts or continues a multi-byte UTF-8 sequence, so
  // AppendNonAscii decides how to write it.
  for (int c = 0x80; c < 0x100; ++c) table[c] = 2;
  return table;
}();

// Attribute values differ from text in three bytes. TAB and LF would become spaces under
// attribute-value normalisation, so they become references. The quote ends a value that Attribute
// delimits with '"', so it is escaped too.
constexpr std::array<uint8_t, 256> kAttributeClass = [] {
  std::array<uint8_t, 256> table = kTextClass;
  table['\t'] = 1;
  table['\n'] = 1;
  table['"'] = 1;
  return table;
}();

// Only called for bytes of class 1; the cases list every one of them, so the default never appends
// anything.
void AppendReplacement(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\r': out += "&#13;"; break;
    case '\n': out += "&#10;"; break;
    case '\t': out += "&#9;"; break;
    default: break;
  }
}

// Appends the non-ASCII character at pos and moves past it: its own bytes
// when it is valid UTF-8 XML can hold, "?" for a byte that is not UTF-8,
// nothing for U+FFFE and U+FFFF.
void AppendNonAscii(std::string& out, std::string_view text, size_t& pos) {
  const size_t start = pos;
  const char32_t ch = Utf8Next(text, pos);
  // Both callers pass a position whose byte is 0x80 or above, so a '?' from the decoder here can
  // only mean a byte that is not valid UTF-8, never a real question mark.
  if (ch == U'?') {
    out += '?';
  } else if (ch != 0xFFFE && ch != 0xFFFF) {
    out.append(text.substr(start, pos - start));
  }
}

// Any byte of 0x80 and above is accepted as a name character without being decoded, so non-ASCII
// UTF-8 names pass. ':' is not a name character, which keeps each part a name without a colon.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool IsNcName(std::string_view name) {
  if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

// The text before the first ":"; empty when there is no ":".
std::string_view PrefixOf(std::string_view qname) {
  size_t colon = qname.find(':');
  return colon != std::string_view::npos ? qname.substr(0, colon) : std::string_view();
}

}  // namespace

// Copies each run of class-0 bytes with one append, then handles the byte that ended the run.
// Class 1 is replaced, class 2 is checked as UTF-8 and class 3 is dropped. Example: "a<b" followed
// by byte 0x01 gives "a&lt;b".
void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute) {
  const std::array<uint8_t, 256>& classes = attribute ? kAttributeClass : kTextClass;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t run = pos;
    while (run < text.size() && classes[static_cast<unsigned char>(text[run])] == 0) ++run;
    out.append(text.data() + pos, run - pos);
    pos = run;
    if (pos == text.size()) break;
    switch (classes[static_cast<unsigned char>(text[pos])]) {
      case 1:
        AppendReplacement(out, text[pos++]);
        break;
      case 2:
        AppendNonAscii(out, text, pos);
        break;
      default:
        ++pos;
        break;
    }
  }
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  // The output is usually about as long as the input, since most texts need few replacements.
  out.reserve(text.size());
  AppendXmlEscaped(out, text, false);
  return out;
}

std::string XmlEscapeAttribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendXmlEscaped(out, text, true);
  return out;
}

// Unlike text, a comment needs no entities. Only controls are dropped, non-ASCII is checked, and
// "--" is broken apart: "a--b" becomes "a- -b" and "---" becomes "- - -". CR, TAB and LF stay as
// they are.
std::string XmlCommentText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      AppendNonAscii(out, text, pos);
      continue;
    }
    ++pos;
    if (kTextClass[c] == 3) continue;
    // A "-" after a "-" would close the comment with the next ">".
    if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
    out += static_cast<char>(c);
  }
  return out;
}

// Splits at the first colon only. "a:b" passes, while "a:b:c" fails because its local part "b:c"
// holds a colon.
bool IsXmlElementName(std::string_view name) {
  size_t colon = name.find(':');
  if (colon == std::string_view::npos) return IsNcName(name);
  return IsNcName(name.substr(0, colon)) && IsNcName(name.substr(colon + 1));
}

// ---------------------------------------------------------------------------

namespace {

// Every line of markup ends with CR LF. Unlike CR inside values, these line ends stand between
// tags, where normalisation changes nothing that is read.
constexpr std::string_view kEol = "\r\n";
// 64 KiB. out_ may pass this by one element before FlushIfFull empties it, which the extra 4096
// bytes reserved in Write allow for.
constexpr size_t kFlushSize = 1 << 16;
constexpr size_t kCutLength = 15;  // code points a display cut keeps

// One run of TInstance::SaveToStream: a first pass decides what is written
// (contexts, facts, units, namespaces) and checks the element names, so that
// a name that cannot be written raises before the stream is touched; the
// second pass writes.
class TInstanceWriter {
 public:
  TInstanceWriter(TInstance& instance, int32_t version, TStream& stream, const THashTree* filter,
                  bool shortTexts, bool extended)
      : instance_(instance),
        version_(version),
        stream_(stream),
        filter_(filter),
        shortTexts_(shortTexts),
        extended_(extended) {}

  void Write(const std::string& comment, const std::string& schemaHref);

 private:
  // Declared means written as an xmlns attribute on the root. Decided means no later use can
  // change that.
  struct TNamespace {
    std::string Prefix;
    std::string Uri;
    bool Declared;
    bool Decided;  // no use can change Declared any more
  };
  // Facts are kept in the order GetContextFacts returned them, and are written in that order.
  struct TWrittenContext {
    const TContext* Context;
    std::vector<const TFact*> Facts;
  };

  void Collect();
  void NoteNamespaceNames();
  void NoteUse(std::string_view text);
  void NoteDimensions(const TDimensions& dimensions);
  void CheckName(std::string_view name) const;
  static void CheckPeriod(const TContext& context);
  // A number without a value is nil: an empty element is no number.
  static bool IsNil(const TFact& fact) { return !fact.UnitRef.Empty() && fact.Value.empty(); }
  // An explicit member is left out where it is the default; a typed
  // dimension has no default, and one left out would make its context
  // another's.
  static bool Typed(const TDimension& dimension) { return !dimension.TypedElement.Empty(); }
  // Example: an explicit dimension whose member is its default member is not written, while a
  // typed dimension is written whatever its value.
  static bool Written(const TDimension& dimension) {
    return Typed(dimension) || dimension.GetMember() != dimension.GetDefaultMember();
  }
  // A typed member without a value is written nil.
  static bool IsNil(const TDimension& dimension) { return Typed(dimension) && dimension.GetMember().empty(); }

  void WriteHead(const std::string& comment, const std::string& schemaHref);
  void WriteInfo();
  void WriteContext(const TContext& context);
  void WriteDimensions(const TDimensions& dimensions, std::string_view element);
  void WriteUnit(const std::string& id, const std::string& measure);
  void WriteMeasures(std::string_view measures, int indent);
  void WriteFact(const TContext& context, const TFact& fact);

  // Markup pieces.
  void Indent(int tabs) { out_.append(static_cast<size_t>(tabs), '\t'); }
  // Only the value is escaped. Names are fixed literals or text that CheckName or IsNcName has
  // passed.
  void Attribute(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    AppendXmlEscaped(out_, value, true);
    out_ += '"';
  }
  void Line(int tabs, std::string_view markup) {
    Indent(tabs);
    out_ += markup;
    out_ += kEol;
  }
  // An element with text on one line; "/>" when the text is empty.
  void TextElement(std::string_view name, std::string_view text) {
    out_ += '<';
    out_ += name;
    EndTextElement(name, text);
  }
  // An empty value gives "<name/>" rather than a start and an end tag.
  void EndTextElement(std::string_view name, std::string_view text) {
    if (text.empty()) {
      out_ += "/>";
    } else {
      out_ += '>';
      AppendXmlEscaped(out_, text, false);
      out_ += "</";
      out_ += name;
      out_ += '>';
    }
    out_ += kEol;
  }
  void FlushIfFull() {
    if (out_.size() >= kFlushSize) Flush();
  }
  void Flush() {
    // Writes what has built up and empties the buffer; an empty buffer causes no write at all.
    if (!out_.empty()) stream_.WriteBuffer(out_.data(), static_cast<int64_t>(out_.size()));
    out_.clear();
  }

  TInstance& instance_;
  const int32_t version_;
  TStream& stream_;
  const THashTree* filter_;
  const bool shortTexts_;
  const bool extended_;

  std::vector<TNamespace> namespaces_;  // descending walk order
  // Once this reaches zero, NoteUse returns at once and Collect skips its walk over the units.
  size_t undecided_ = 0;                // namespaces whose use is not yet found
  std::vector<TWrittenContext> contexts_;
  std::unordered_set<std::string_view> usedUnits_;
  // When set, the xsi namespace is declared on the root even if the instance does not hold it.
  bool nilWritten_ = false;
  std::string out_;
};

void TInstanceWriter::Write(const std::string& comment, const std::string& schemaHref) {
  // Added before Collect so that NoteNamespaceNames finds the tarq prefix and declares it.
  if (extended_) instance_.AddNamespace("tarq", kMakerNamespace);
  Collect();
  out_.reserve(kFlushSize + 4096);
  WriteHead(comment, schemaHref);
  if (extended_) WriteInfo();
  for (const TWrittenContext& written : contexts_) {
    WriteContext(*written.Context);
    FlushIfFull();
  }
  // A unit is written only when a written fact refers to it, and units appear in ascending order
  // of their ids, after all contexts and before all facts.
  instance_.Units.ForEachAscending([&](THashNode& unit, bool&) {
    if (usedUnits_.count(unit.GetName()) != 0) WriteUnit(unit.GetName(), unit.GetValue());
  });
  for (const TWrittenContext& written : contexts_)
    for (const TFact* fact : written.Facts) {
      WriteFact(*written.Context, *fact);
      FlushIfFull();
    }
  out_ += "</xbrli:xbrl>";
  out_ += kEol;
  Flush();
}

// ---- First pass ----

void TInstanceWriter::NoteNamespaceNames() {
  instance_.Namespaces.ForEach([&](THashNode& node, bool&) {
    const std::string& prefix = node.GetName();
    // A prefix that is no name could not be declared.
    if (!IsNcName(prefix)) return;
    // These four prefixes are used by the writer's own markup, so they are declared and decided
    // whatever the facts use.
    const bool always =
        prefix == "link" || prefix == "xbrli" || prefix == "xbrldi" || prefix == "xlink";
    // The maker's namespace goes with the extensions, whatever uses it.
    const bool maker = prefix == "tarq";
    // Without extensions the tarq prefix is decided as undeclared, so no later use can declare it.
    const bool declared = always || (maker && extended_);
    namespaces_.push_back({prefix, node.GetValue(), declared, always || maker});
    if (!always && !maker) ++undecided_;
  });
}

void TInstanceWriter::NoteUse(std::string_view text) {
  if (undecided_ == 0) return;
  // Only the text before the first colon counts. A plain text value such as "x: y" therefore
  // declares a namespace whose prefix is "x", which is still valid XML.
  std::string_view prefix = PrefixOf(text);
  if (prefix.empty()) return;
  for (TNamespace& ns : namespaces_)
    if (!ns.Decided && ns.Prefix == prefix) {
      ns.Declared = ns.Decided = true;
      --undecided_;
      return;
    }
}

void TInstanceWriter::NoteDimensions(const TDimensions& dimensions) {
  dimensions.ForEach([&](THashNode& node, bool&) {
    const auto& dimension = static_cast<const TDimension&>(node);
    // Dimension names, members and typed element names are all QNames whose prefixes need a
    // declaration.
    NoteUse(dimension.GetName());
    NoteUse(dimension.GetMember());
    NoteUse(dimension.GetTypedElement());
  });
}

void TInstanceWriter::CheckName(std::string_view name) const {
  if (!IsXmlElementName(name))
    throw EFormatError("\"" + std::string(name) + "\" cannot be written as an XML element name");
}

// XBRL has a period of an instant, of a start and an end date, or forever
// (none set); any other would be read back as another period or not at all.
void TInstanceWriter::CheckPeriod(const TContext& context) {
  const TPeriod& period = context.Period;
  // Example: an instant together with a start date is refused, a start date without an end date is
  // refused, and all three at zero means forever.
  if ((period.Instant != 0 && (period.StartDate != 0 || period.EndDate != 0)) ||
      (period.StartDate != 0) != (period.EndDate != 0))
    throw EFormatError("The period \"" + period.GetText() + "\" of context \"" + context.GetName() +
                       "\" cannot be written in XBRL");
}

void TInstanceWriter::Collect() {
  NoteNamespaceNames();
  instance_.Contexts.ForEachAscending([&](THashNode& node, bool&) {
    const auto& context = static_cast<const TContext&>(node);
    const THashTree* concepts = nullptr;
    // The filter maps context names to trees of concept names. A context missing from it is left
    // out entirely. A context listed without children keeps none of its facts, because concepts
    // stays null.
    if (filter_ != nullptr) {
      THashNode* named = filter_->FindNode(context.GetName());
      if (named == nullptr) return;
      concepts = named->HasChildren() ? named->GetChildren() : nullptr;
    }
    NoteDimensions(context.Scenario);
    NoteDimensions(context.Segment);
    TFactsList facts;
    instance_.GetContextFacts(version_, context.GetName(), facts, "");
    TWrittenContext written{&context, {}};
    // Facts mostly come in runs with one unit, so the set is updated only when the unit handle
    // changes.
    TInternHandle lastUnit;
    for (int i = 0; i < facts.Count(); ++i) {
      const TFact* fact = facts.GetItem(i);
      const std::string& conceptName = fact->GetConcept();
      if (filter_ != nullptr && (concepts == nullptr || concepts->FindNode(conceptName) == nullptr))
        continue;
      NoteUse(conceptName);
      NoteUse(fact->GetValue());
      // Facts of the tarq namespace are left out unless extensions are written, but only after
      // their names and values were noted as uses.
      if (!extended_ && conceptName.starts_with("tarq:")) continue;
      CheckName(conceptName);
      if (IsNil(*fact)) nilWritten_ = true;
      written.Facts.push_back(fact);
      if (!fact->UnitRef.Empty() && !(fact->UnitRef == lastUnit)) {
        lastUnit = fact->UnitRef;
        usedUnits_.insert(fact->GetUnitRef());
      }
    }
    // A context with no fact to write is dropped before its period and typed names are checked, so
    // only contexts that are written can raise.
    if (written.Facts.empty()) return;
    CheckPeriod(context);
    // Typed elements become element names and must be checked; explicit members appear only in
    // attribute or text values.
    for (const TDimensions* dimensions : {static_cast<const TDimensions*>(&context.Segment),
                                          static_cast<const TDimensions*>(&context.Scenario)})
      dimensions->ForEach([&](THashNode& d, bool&) {
        const auto& dimension = static_cast<const TDimension&>(d);
        if (!Typed(dimension)) return;
        CheckName(dimension.GetTypedElement());
        if (IsNil(dimension)) nilWritten_ = true;
      });
    contexts_.push_back(std::move(written));
  });
  if (undecided_ == 0) return;
  // Scans every unit of the instance, used or not. A namespace is declared when its prefix
  // followed by ':' appears anywhere in a measure text, and the walk stops once nothing is left
  // undecided.
  instance_.Units.ForEach([&](THashNode& unit, bool& proceed) {
    const std::string& measure = unit.GetValue();
    for (TNamespace& ns : namespaces_)
      if (!ns.Decided && measure.find(ns.Prefix + ":") != std::string::npos) {
        ns.Declared = ns.Decided = true;
        --undecided_;
      }
    proceed = undecided_ != 0;
  });
}

// ---- Second pass ----

void TInstanceWriter::WriteHead(const std::string& comment, const std::string& schemaHref) {
  // Written through Attribute, this gives version="1.0" encoding="utf-8".
  out_ += "<?xml";
  Attribute("version", "1.0");
  Attribute("encoding", "utf-8");
  out_ += "?>";
  out_ += kEol;
  if (!comment.empty()) {
    out_ += "<!-- ";
    out_ += XmlCommentText(comment);
    out_ += " -->";
    out_ += kEol;
  }
  out_ += "<xbrli:xbrl";
  // The nil attribute's namespace comes last, whether the instance holds it
  // or not, so that what is read back is written alike.
  bool schemaInstance = nilWritten_;
  // The xsi namespace is held back here and written once at the end, whichever way it was decided.
  for (const TNamespace& ns : namespaces_) {
    if (ns.Prefix == "xsi") {
      schemaInstance = schemaInstance || ns.Declared;
    } else if (ns.Declared) {
      Attribute("xmlns:" + ns.Prefix, ns.Uri);
    }
  }
  if (schemaInstance) Attribute("xmlns:xsi", kSchemaInstanceNamespace);
  out_ += '>';
  out_ += kEol;
  // A schemaHref passed in takes the place of the instance's own SchemaRef.
  const std::string& href = !schemaHref.empty() ? schemaHref : instance_.SchemaRef;
  if (!href.empty()) {
    Indent(1);
    out_ += "<link:schemaRef";
    Attribute("xlink:type", "simple");
    Attribute("xlink:href", href);
    out_ += "/>";
    out_ += kEol;
  }
  // The head is written at once. By now Collect has run, so no check is left that could raise.
  Flush();
}

void TInstanceWriter::WriteInfo() {
  instance_.InfoOptions.ForEachAscending([&](THashNode& info, bool&) {
    const THashTree* options = info.HasChildren() ? info.GetChildren() : nullptr;
    // Only a group with no options is skipped. A group whose options all have empty values still
    // writes an empty instanceInfo element.
    if (options == nullptr || options->Count() == 0) return;
    Indent(1);
    out_ += "<tarq:instanceInfo";
    Attribute("id", info.GetName());
    out_ += '>';
    out_ += kEol;
    options->ForEach([&](THashNode& option, bool&) {
      if (option.Value.Empty()) return;
      Indent(2);
      out_ += "<tarq:infoOption";
      Attribute("id", option.GetName());
      EndTextElement("tarq:infoOption", option.GetValue());
    });
    Line(1, "</tarq:instanceInfo>");
    FlushIfFull();
  });
}

void TInstanceWriter::WriteContext(const TContext& context) {
  Indent(1);
  out_ += "<xbrli:context";
  Attribute("id", context.GetName());
  out_ += '>';
  out_ += kEol;
  Line(2, "<xbrli:entity>");
  // The identifier is the text after the last "#": a scheme is a URI, which
  // may hold a fragment; the reader keeps no identifier that holds "#".
  const std::string& entity = context.Entity;
  // Example: "urn:s#12" gives scheme "urn:s" and identifier "12", while "a#b#c" gives scheme "a#b"
  // and identifier "c". Without a "#", the whole text becomes the scheme and the identifier is
  // written empty.
  const size_t hash = entity.rfind('#');
  Indent(3);
  out_ += "<xbrli:identifier";
  Attribute("scheme", std::string_view(entity).substr(0, hash));
  EndTextElement("xbrli:identifier",
                 hash != std::string::npos ? std::string_view(entity).substr(hash + 1) : "");
  WriteDimensions(context.Segment, "xbrli:segment");
  Line(2, "</xbrli:entity>");
  Line(2, "<xbrli:period>");
  const TPeriod& period = context.Period;
  // CheckPeriod has already passed this context, so at most the instant, or the start and end
  // dates, are written.
  if (period.Instant != 0) {
    Indent(3);
    TextElement("xbrli:instant", DateToIsoText(period.Instant));
  }
  if (period.StartDate != 0) {
    Indent(3);
    TextElement("xbrli:startDate", DateToIsoText(period.StartDate));
  }
  if (period.EndDate != 0) {
    Indent(3);
    TextElement("xbrli:endDate", DateToIsoText(period.EndDate));
  }
  if (period.IsEmpty()) Line(3, "<xbrli:forever/>");
  Line(2, "</xbrli:period>");
  WriteDimensions(context.Scenario, "xbrli:scenario");
  // Model indexes are a tarq extension and are written only with extended_.
  if (extended_ && context.ModelIndexes() != nullptr)
    context.ModelIndexes()->ForEach([&](THashNode& index, bool&) {
      Indent(2);
      out_ += "<tarq:modelIndex";
      Attribute("model", index.GetName());
      Attribute("index", IntToStr(index.IntValue));
      out_ += "/>";
      out_ += kEol;
    });
  Line(1, "</xbrli:context>");
}

void TInstanceWriter::WriteDimensions(const TDimensions& dimensions, std::string_view element) {
  bool opened = false;
  // The segment or scenario element opens at the first written dimension. A context whose members
  // are all defaults therefore gets no empty segment or scenario.
  dimensions.ForEach([&](THashNode& node, bool&) {
    const auto& dimension = static_cast<const TDimension&>(node);
    if (!Written(dimension)) return;
    const std::string member = dimension.GetMember();
    if (!opened) {
      Indent(2);
      out_ += '<';
      out_ += element;
      out_ += '>';
      out_ += kEol;
      opened = true;
    }
    Indent(3);
    if (dimension.TypedElement.Empty()) {
      out_ += "<xbrldi:explicitMember";
      Attribute("dimension", dimension.GetName());
      EndTextElement("xbrldi:explicitMember", member);
    } else {
      out_ += "<xbrldi:typedMember";
      Attribute("dimension", dimension.GetName());
      out_ += '>';
      out_ += kEol;
      Indent(4);
      // Gives "<element xsi:nil=\"true\"/>". nilWritten_ was set in Collect, so xsi is declared on
      // the root.
      if (IsNil(dimension)) {
        out_ += '<';
        out_ += dimension.GetTypedElement();
        Attribute("xsi:nil", "true");
        EndTextElement(dimension.GetTypedElement(), {});
      } else {
        // IsNil took the empty member above, so the member written here is never empty.
        TextElement(dimension.GetTypedElement(), member);
      }
      Line(3, "</xbrldi:typedMember>");
    }
  });
  if (opened) {
    Indent(2);
    out_ += "</";
    out_ += element;
    out_ += '>';
    out_ += kEol;
  }
}

void TInstanceWriter::WriteUnit(const std::string& id, const std::string& measure) {
  Indent(1);
  out_ += "<xbrli:unit";
  Attribute("id", id);
  out_ += '>';
  out_ += kEol;
  // Only the first kMeasureOver splits the text. What stands before it becomes the numerator, what
  // follows becomes the denominator, and each side is split further by WriteMeasures.
  const size_t divide = measure.find(kMeasureOver);
  if (divide == std::string::npos) {
    WriteMeasures(measure, 2);
  } else {
    Line(2, "<xbrli:divide>");
    Line(3, "<xbrli:unitNumerator>");
    WriteMeasures(std::string_view(measure).substr(0, divide), 4);
    Line(3, "</xbrli:unitNumerator>");
    Line(3, "<xbrli:unitDenominator>");
    WriteMeasures(std::string_view(measure).substr(divide + kMeasureOver.size()), 4);
    Line(3, "</xbrli:unitDenominator>");
    Line(2, "</xbrli:divide>");
  }
  Line(1, "</xbrli:unit>");
}

void TInstanceWriter::WriteMeasures(std::string_view measures, int indent) {
  for (;;) {
    // Each piece between kMeasureTimes separators becomes one measure. The last piece is
    // everything after the final separator, because substr with npos takes the rest.
    const size_t times = measures.find(kMeasureTimes);
    Indent(indent);
    TextElement("xbrli:measure", measures.substr(0, times));
    if (times == std::string_view::npos) break;
    measures.remove_prefix(times + kMeasureTimes.size());
  }
}

void TInstanceWriter::WriteFact(const TContext& context, const TFact& fact) {
  const std::string& conceptName = fact.GetConcept();
  Indent(1);
  out_ += '<';
  out_ += conceptName;
  Attribute("contextRef", context.GetName());
  // Only a number with an empty value is nil. An empty text fact is written as an empty element
  // instead.
  const bool nil = IsNil(fact);
  // unitRef marks a number, and decimals goes only with a number that has a value.
  if (!fact.UnitRef.Empty()) {
    Attribute("unitRef", fact.GetUnitRef());
    // A nil number has no accuracy.
    if (!fact.Decimals.Empty() && !nil) Attribute("decimals", fact.GetDecimals());
  }
  if (extended_ && !fact.ModelKey.empty()) Attribute("_addInfo", fact.ModelKey);
  if (nil) Attribute("xsi:nil", "true");
  std::string_view value = fact.GetValue();
  // The display cut applies only to texts longer than 15 bytes that hold no ':', so QName-like
  // values are always written whole.
  if (shortTexts_ && fact.UnitRef.Empty() && value.size() > kCutLength &&
      value.find(':') == std::string_view::npos) {
    // Display mode: a long text is cut to its first characters.
    size_t cut = 0;
    // Each Utf8Next moves cut past one code point. Example: a 20-letter ASCII text keeps its first
    // 15 letters and gets "..." after them.
    for (size_t n = 0; n < kCutLength; ++n) Utf8Next(value, cut);
    if (cut < value.size()) {
      std::string shortened(value.substr(0, cut));
      shortened += "...";
      EndTextElement(conceptName, shortened);
      return;
    }
  }
  EndTextElement(conceptName, value);
}

}  // namespace

void TInstance::SaveToStream(int32_t version, TStream& stream, const THashTree* filter,
                             const std::string& comment, bool shortTexts, bool extended,
                             const std::string& schemaHref) {
  // The writer lives only for this save, and all checks and writing run inside Write.
  TInstanceWriter writer(*this, version, stream, filter, shortTexts, extended);
  writer.Write(comment, schemaHref);
}

}  // namespace tarq
