// The document element of a small XML text, for the tables of the tests.
#pragma once

#include <string>

#include "platform/xmldom.h"

namespace tarq::test {

// The node keeps its document alive.
inline TXmlNode XmlRoot(const std::string& xml) {
  TXmlDocument document;
  document.LoadXML(xml);
  return document.DocumentElement();
}

}  // namespace tarq::test
