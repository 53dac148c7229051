// The binary form of hash trees, shared byte for byte with the XBRL runtime
// and the lock server: the exact AVL shape in pre-order with every node
// record, then the tree's Tag. Also the registry through which payloads that
// stream themselves (IHashStreamable) are found again by class name.
//
// The stream members themselves are THashTree::SaveToStream/LoadFromStream
// and THashNode::SaveToStream/LoadFromStream (declared in core/hashtree.h).
// Loading trusts nothing: counts and lengths are bounded by the bytes left,
// trees nest at most kMaxTreeNesting deep, shape, balance and order are
// checked, and a bad stream raises EFormatError (EStreamError when the stream
// itself fails) leaving the tree as it was. The nesting counter is per
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "core/hashtree.h"
#include "platform/streams.h"  // before tarqrecords.h, which needs it complete
#include "core/tarqrecords.h"

namespace tarq {

// The payload kinds of a node record; any other payload is not carried.
enum THashPayloadKind : int32_t {
  hpNone = 0,
  hpIntegers = 1,
  hpStrings = 2,
  hpChildTree = 3,
  hpStreamable = 4,
};

// Trees nested inside one another through child trees (or streamable
// payloads holding trees), the outermost counted, may be this deep. Deeper
// ones are refused when reading and also when writing, so that nothing is
// written that could not be read back.
constexpr int kMaxTreeNesting = 32;

// A node string: int32 byte length, then the UTF-8 bytes; the text field of
// the tagged records. Texts of any length are written whole.
inline void WriteNodeString(std::string_view text, TStream& stream) { WriteUtf8Text(text, stream); }
inline std::string ReadNodeString(TStream& stream) { return ReadUtf8Text(stream); }

using THashStreamableFactory = std::unique_ptr<TObject> (*)();

namespace hashstream_detail {
void RegisterClass(std::string_view className, const std::type_info& type,
                   THashStreamableFactory factory);
}  // namespace hashstream_detail

// Makes payloads of class T streamable under className: written as that name
// and recreated from it. Registering a name again replaces it. Done by the
// module that owns T during start-up.
template <class T>
void RegisterHashStreamable(std::string_view className) {
  static_assert(std::is_base_of_v<TObject, T> && std::is_base_of_v<IHashStreamable, T>,
                "a streamable payload is a TObject implementing IHashStreamable");
  hashstream_detail::RegisterClass(className, typeid(T),
                                   []() -> std::unique_ptr<TObject> { return std::make_unique<T>(); });
}

void UnregisterHashStreamable(std::string_view className);

// The name a payload's class is registered under; empty when it is not.
std::string HashStreamableClassName(const TObject& payload);

// A new object of the class registered under className; nullptr when none is.
std::unique_ptr<TObject> CreateHashStreamable(std::string_view className);

}  // namespace tarq
