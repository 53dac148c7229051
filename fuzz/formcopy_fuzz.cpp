// The copy of a report form that goes to the runtime with a model: the form
// is read and written again with the disabled cells made bare. Whatever form
// is copied, the copy is a whole well-formed document the runtime can read.
#include <cstdlib>
#include <string>

#include "core/hashtree.h"
#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"
#include "runtime/cellkey.h"
#include "runtime/copyparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  static THashTree* const disabled = [] {
    auto* keys = new THashTree;
    keys->FindOrAdd(MakeCellKey("dem:Revenue", "@pye", {}));
    keys->FindOrAdd(MakeCellKey("dem:Total", "", {"dem:Axis=dem:Member", "dem:Kind#dem:Other"}));
    return keys;
  }();
  const uint8_t selector = fuzz::TakeSelector(data, size);
  TMemoryStream copy;
  {
    TCopyParser parser(copy, (selector & 1) != 0 ? disabled : nullptr);
    parser.SetXMLText(fuzz::Text(data, size));
    try {
      parser.ParseStrict();
    } catch (const Exception&) {
      return 0;
    }
  }
  TMemoryStream again;
  TCopyParser reader(again, nullptr);
  const std::string bytes = fuzz::Bytes(copy);
  reader.SetXMLText(bytes);
  try {
    reader.ParseStrict();
  } catch (const Exception&) {
    std::abort();  // the copy of a readable form must be readable
  }
  return 0;
}
