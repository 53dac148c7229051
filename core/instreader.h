// TXBRLReader: fills a TInstance from an XBRL 2.1 instance document with XBRL
// Dimensions members (the runtime's answers, instances that transfer and
// recalculation load, and instances other tools wrote). TInstance's
// LoadFromStream runs it; it is public for callers that want the problems
// it finds.
//
// The reader is lenient about content: every problem is handed to Error and
// reading goes on; what the instance cannot keep as the document has it (a
// second fact of a concept in a context, a tuple, a fraction, a context whose
// period or members XBRL or the instance cannot hold) is left out and
// reported, never kept changed or dropped unsaid. LoadFromStream returns the
// problems. The reader is strict about form: LoadFromStream raises EXmlError
// for a document that does not parse to its end, because a partial instance
// taken for a whole one would lose the facts it never read at the next save.
// A base load then leaves the instance cleared; a load into a write version
// leaves what it read under that version, which the caller abandons.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/hashtree.h"
#include "core/intern.h"
#include "core/saxparser.h"
#include "core/textindex.h"

namespace tarq {

class TContext;
class TDimensions;
class TInstance;
class TStringList;
// What an element is to the instance reader.
enum class TReaderTag : uint8_t;

// Not empty, a Latin letter first, then only Latin letters, digits, "_"
// and "-": the context ids a base load keeps.
bool IsXmlName(std::string_view text);

// One reader per load. The caller sets Version, gives a source and calls
// Parse (lenient) or ParseStrict. For Version 0 the caller holds a
// TInstance::TBaseLoad around the parse; another Version is an open write
// version every fact is written under.
class TXBRLReader : public TCustomXmlScanner {
 public:
  // An instance document always comes from outside the program (a file a
  // user imports or transfers, the runtime's answer): one that would cost
  // more than its bytes is refused.
  explicit TXBRLReader(TInstance& instance) : Instance(&instance) { SetFromOutside(true); }

  TInstance* Instance;  // not owned
  int32_t Version = 0;
  // Element depth; 0 at the root's start tag.
  int32_t Depth = 0;
  struct TMappedContext {
    TInternHandle Id;   // in the document
    TContext* Context;  // the context it got in the instance (named by its id there)
  };
  // The document's contexts, in their order, with the contexts they got in
  // the instance. A deque grows by blocks: a filing's hundred thousand
  // contexts never stand in it twice over, as in a vector that doubles.
  std::deque<TMappedContext> IdMap;
  // The position in IdMap of a document's context id; -1 when it has none.
  int FindMapped(std::string_view id) const;

  std::string UnitId;
  std::string Scheme;
  std::string PeriodElement;
  std::string ExplicitDimension;
  std::string TypedDimension;
  std::string TypedElement;
  std::string InfoId;
  std::string OptionId;

  bool InMeasure = false;
  bool InEntity = false;
  bool InIdentifier = false;
  bool InPeriod = false;

  // The context being read, owned until its end tag.
  std::unique_ptr<TContext> Context;
  // Its scenario or segment being read, or null.
  TDimensions* Dimensions = nullptr;
  // The prefixes names are to carry for some namespaces, as "prefix=URI"
  // lines (a form's namespaces), or null. A document that names one of
  // those namespaces with another prefix is read as if it used this one,
  // and its own prefix for any other namespace never stands for one of
  // them: a concept is then known by its namespace, whatever the document
  // calls it. Not owned.
  const TStringList* OwnPrefixes = nullptr;
  void MapPrefix(const std::string& uri, std::string& prefix) override;
  void StartElement(const std::string& name, TAttrList& attrs) override;
  void EndElement(const std::string& name) override;
  void Characters(const std::string& text) override;
  void Parse() override;

  // Receives each problem of the document. The base keeps it in Problems.
  virtual void Error(const std::string& message);
  // The problems of the document, in their order; after kMaxProblems the
  // rest are only counted, and a last line says how many there were.
  std::vector<std::string> Problems;
  static constexpr size_t kMaxProblems = 1000;
  // Problems with the count of those left out added.
  std::vector<std::string> TakeProblems();

 private:
  // A fact whose contextRef names a context the document declares later
  // (XBRL lets contexts follow their facts); taken at the document's end.
  struct TPendingFact {
    std::string Concept;
    std::string ContextRef;
    std::string UnitRef;
    std::string Decimals;
    std::string ModelKey;
    std::string Value;
  };
  // The attributes of a fact that its storing needs.
  struct TFactAttrs {
    std::string_view ContextRef;
    std::string_view UnitRef;
    std::string_view Decimals;
    std::string_view ModelKey;
  };
  // The fact being read: it is taken at its end, when its value is known and
  // whether it held elements (a tuple or a fraction, which are not kept).
  struct TOpenFact {
    std::string ContextRef;
    std::string UnitRef;
    std::string Decimals;
    std::string ModelKey;
    std::string Precision;
    bool Nil = false;
    bool Ended = false;
    int Children = 0;
    bool Tuple = false;  // a child is an item or a tuple, not a fraction's part
    int Facts = 0;       // items in it at any depth (elements with a context)
    bool HeldText = false;  // an element in it has a value
  };
  // A namespace declaration in scope: the document's prefix at the depth of
  // the element that declares it.
  struct TBinding {
    int32_t Depth;
    std::string Prefix;
    std::string Uri;
    // The prefix MapPrefix chose for Uri, once a QName was resolved with
    // it: the first choice for a namespace holds for the whole document.
    mutable const std::string* Chosen = nullptr;
  };
  // What the reader worked out from an element name, kept by the base's
  // name number for the rest of the parse.
  struct TNameInfo {
    bool Known = false;
    uint8_t Tag = 0;
    bool Markup = false;
    // Interned, with its key, when first taken as a concept.
    TInternHandle Handle;
    TKey Key = 0;
  };

  // An open element: what it is to the reader (a TTag) and its name.
  struct TFrame {
    TReaderTag Tag;
    const std::string* Name;
  };

  TNameInfo& InfoOf(const std::string& name);
  void PushFrame(TReaderTag tag, const std::string& name);
  bool IsOpen(TReaderTag tag) const;
  // Reports an element that stands where XBRL does not let it and passes
  // over it with all it holds.
  void NotAllowed(TReaderTag tag, const std::string& name, int32_t depth);
  // Passes over the element that starts at depth and all it holds.
  void Skip(int32_t depth) { skipFrom_ = depth; }
  void StartFact(TAttrList& attrs);
  void EndFact(const std::string& conceptName, std::string_view value);
  // Reports a fact whose contextRef names no context that was read.
  void ContextNotRead(const std::string& conceptName, const std::string& contextRef);
  // context: the context the contextRef names.
  void TakeFact(const std::string& conceptName, const TNameInfo& conceptInfo, TContext& context,
                const TFactAttrs& attrs, std::string_view value);
  // A name the reader meets again and again (a dimension, an explicit
  // member, a typed member's element), interned once per load with its key.
  struct TInternedName {
    TInternHandle Handle;
    TKey Key;
  };
  const TInternedName& Interned(const std::string& name);
  // Adds the dimension with its member to Dimensions; false, with nothing
  // added, when it has one already.
  bool AddDimension(const std::string& dimensionName, TInternHandle member, TInternHandle typedElement);
  void AddExplicitMember(const std::string& text);
  void AddTypedMember(const std::string& text);
  // Reports why the context being read cannot be kept; it is not taken.
  void RefuseContext(const std::string& message);
  void RefuseDate(const std::string& text);
  // " in context " and the id of the context being read.
  std::string InContext() const;
  void EndContext();
  void EndDocument();
  void SetUnitMeasure();
  // Takes the declarations of the element that starts at depth.
  void Bind(TAttrList& attrs, int32_t depth);
  // A QName written in a text or attribute value, with the prefix MapPrefix
  // chose for the namespace its own prefix stands for where it is written.
  // False (mapped = qname) when that prefix is not declared there.
  bool ResolveQName(const std::string& qname, std::string& mapped) const;
  std::string MappedQName(const std::string& qname) const;
  bool PrefixFree(const std::string& prefix, const std::string& uri) const;
  // The prefix OwnPrefixes gives uri, or null.
  const std::string* OwnPrefixOf(const std::string& uri);
  std::string ownPrefix_;

  // The namespace declarations in scope, outermost first.
  std::vector<TBinding> bindings_;
  // The measures of the unit being read: numerator (or plain) and
  // denominator.
  std::vector<std::string> numerator_;
  std::vector<std::string> denominator_;
  bool inDenominator_ = false;
  std::vector<TPendingFact> pending_;
  TOpenFact open_;
  // Document ids of contexts that were not read, and the contexts of the
  // instance that lost something of the document's (content of a segment
  // or scenario that is no member).
  std::unordered_set<std::string> refused_;
  std::unordered_set<const TContext*> lossyContexts_;
  // Contexts and concepts written under Version by this document.
  std::unordered_set<std::string> writtenInVersion_;
  size_t problemsLeftOut_ = 0;
  // Unit ids facts referred to before any unit of that id was declared.
  std::vector<std::pair<std::string, std::string>> unitChecks_;  // unit, concept
  // Facts come in runs of one context, unit and decimals: the last ones
  // looked up. Contexts are added only at their end tags and none goes
  // while a document is read, so what was found stays right until then.
  std::string lastContextRef_;
  TContext* lastContext_ = nullptr;
  // Facts mostly follow the order of their contexts, so the context after
  // the last one used is tried before the index.
  size_t lastMapped_ = 0;
  // IdMap by id.
  TTextIndex ids_;
  std::string lastDeclaredUnit_;
  TInternHandle lastUnit_;
  TInternHandle lastDecimals_;
  std::vector<TNameInfo> names_;
  // The names Interned made, in their order (a deque: what it handed out
  // stays where it is), and by their texts.
  std::deque<TInternedName> internedNames_;
  TTextIndex internedIndex_;
  TNameInfo uncachedName_;
  // The elements open where the reading stands, the root first. Every part
  // of the instance is read only where XBRL lets it stand, so what a state
  // field refers to (Context, Dimensions) lives until its own element
  // ends.
  std::vector<TFrame> frames_;
  std::deque<std::string> uncachedNames_;  // the names frames_ refer to that the base rebuilds
  // The depth of the element being passed over with all it holds; -1 when none.
  int32_t skipFrom_ = -1;
  // The parts of the context being read met so far, one bit per tag.
  uint32_t contextParts_ = 0;
  bool contextRefused_ = false;
  bool contextLossy_ = false;
  // Elements in the typed member being read.
  int typedElements_ = 0;
  // Its element is xsi:nil.
  bool typedNil_ = false;
  // Characters came for the element that ends next.
  bool textSeen_ = false;
};

}  // namespace tarq
