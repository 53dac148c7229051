// The attributes of one XML start tag.
#include "core/xmlattrs.h"

#include "platform/sysutils.h"

namespace tarq {

int IXMLAttrs::GetInteger(std::string_view name, int defaultValue) const {
  int value;
  return TryStrToInt(GetValue(name, ""), value) ? value : defaultValue;
}

}  // namespace tarq
