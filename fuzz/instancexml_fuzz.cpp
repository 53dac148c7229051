// Instance documents from clients and outside files: read into a fact set as
// the runtime reads them, and written back. The client's own instance reader
// reads them too, as a base load and as a change on a loaded instance.
#include <string>

#include "core/instance.h"
#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"
#include "xbrlruntime/core/instancexml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  const uint8_t selector = fuzz::TakeSelector(data, size);
  TMemoryStream xml;
  fuzz::Fill(xml, data, size);
  if ((selector & 1) == 0) {
    try {
      const TFactSet set = ReadInstanceDocument(xml);
      TMemoryStream written;
      WriteInstanceDocument(set, written);
    } catch (const Exception&) {
    }
    return 0;
  }
  TInstance instance;
  try {
    instance.LoadFromStream(xml, 0);
  } catch (const Exception&) {
  }
  // The same document again as a change of what was read, then saved.
  xml.SetPosition(0);
  TWriteVersion version(instance);
  try {
    instance.LoadFromStream(xml, version.Number());
    version.Commit();
    TReadVersion read(instance);
    TMemoryStream written;
    instance.SaveToStream(read.Number(), written, nullptr, "", false, true, "");
  } catch (const Exception&) {
  }
  return 0;
}
