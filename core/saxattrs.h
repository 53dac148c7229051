// The attribute list of a SAX start tag seen through IXMLAttrs, so that the
// objects which read themselves from XML can be handed a tag's attributes
// straight from a reader's StartElement.
#pragma once

#include "core/saxparser.h"
#include "core/xmlattrs.h"

namespace tarq {

// Valid only as long as the attribute list it wraps (during StartElement).
class TSaxAttrs : public IXMLAttrs {
 public:
  explicit TSaxAttrs(const TAttrList& list) : list_(list) {}

  std::string GetValue(std::string_view name, std::string_view defaultValue) const override;
  // Every attribute in order, for readers that take attributes by a name
  // pattern (namespace declarations) rather than by name.
  const TAttrList& List() const { return list_; }

 private:
  const TAttrList& list_;
};

}  // namespace tarq
