// A SAX attribute list as IXMLAttrs.
#include "core/saxattrs.h"

namespace tarq {

std::string TSaxAttrs::GetValue(std::string_view name, std::string_view defaultValue) const {
  return list_.GetValue(name, std::string(defaultValue));
}

}  // namespace tarq
