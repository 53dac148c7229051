// The namespace URIs every instance declares and the instance XML reader and
// writer recognise: those of XBRL 2.1, XBRL Dimensions and XLink, and the
// maker's own for the system's extensions (shared with the XBRL runtime).
#pragma once

#include <string_view>

namespace tarq {

constexpr std::string_view kLinkbaseNamespace = "http://www.xbrl.org/2003/linkbase";
constexpr std::string_view kInstanceNamespace = "http://www.xbrl.org/2003/instance";
constexpr std::string_view kDimensionsInstanceNamespace = "http://xbrl.org/2006/xbrldi";
constexpr std::string_view kDimensionsDefinitionNamespace = "http://xbrl.org/2005/xbrldt";
constexpr std::string_view kXLinkNamespace = "http://www.w3.org/1999/xlink";
constexpr std::string_view kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view kMakerNamespace = "http://www.tarq.example/xbrl/objects";

}  // namespace tarq
