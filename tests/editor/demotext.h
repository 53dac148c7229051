// The demo's XBRL file as text, its namespace named by another prefix or
// its prefix bound to another namespace: what files of other tools and of
// other taxonomies look like to a transfer.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "platform/sysutils.h"
#include "tests/runtime/configfolder.h"

namespace tarq::test {

inline constexpr char kDemoNamespace[] = "http://www.tarq.example/xbrl/demo";

inline std::string DemoText(const std::string& prefix, const std::string& uri = kDemoNamespace) {
  std::ifstream in(testing::DemoFolder() + "/data/demo-2024.xbrl", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text = StringReplaceAll(text, "xmlns:dem=\"" + std::string(kDemoNamespace) + "\"",
                          "xmlns:" + prefix + "=\"" + uri + "\"");
  return StringReplaceAll(text, "dem:", prefix + ":");
}

}  // namespace tarq::test
