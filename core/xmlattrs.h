// The attributes of one XML start tag as the objects that read themselves
// from XML ask for them: by name, with a default for an absent attribute.
// The SAX reading base hands its attribute lists over through this.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

class IXMLAttrs {
 public:
  virtual ~IXMLAttrs() = default;

  // The value of the attribute name (UTF-8, trimmed), or defaultValue when
  // the tag has no such attribute.
  virtual std::string GetValue(std::string_view name, std::string_view defaultValue) const = 0;
  // GetValue as a decimal integer; defaultValue when absent or not a number.
  virtual int GetInteger(std::string_view name, int defaultValue) const;
};

}  // namespace tarq
