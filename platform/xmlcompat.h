// The argument type of libxml2's structured error callbacks, which became
// const in libxml2 2.12. For the XML layer's own sources only.
#pragma once

#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

namespace tarq {

#if LIBXML_VERSION >= 21200
using TXmlErrorArg = const xmlError*;
#else
using TXmlErrorArg = xmlError*;
#endif

}  // namespace tarq
