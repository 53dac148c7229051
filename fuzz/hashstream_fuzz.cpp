// Hash-tree streams as the runtime and the lock server send them: plain
// trees, trees of contexts, context records, fact lists and calculation
// items. What loads must save, and what it saves must load to the same bytes.
#include <cstdlib>
#include <string>

#include "core/calcitems.h"
#include "core/context.h"
#include "core/fact.h"
#include "core/hashstream.h"
#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"

namespace tarq {
namespace {

// Loads the input into a fresh T, then checks that saving is stable.
template <class T, class... Args>
void LoadAndResave(const uint8_t* data, size_t size, Args... args) {
  TMemoryStream input;
  fuzz::Fill(input, data, size);
  std::string first;
  {
    T loaded(args...);
    try {
      loaded.LoadFromStream(input);
    } catch (const Exception&) {
      return;
    }
    TMemoryStream saved;
    loaded.SaveToStream(saved);
    first = fuzz::Bytes(saved);
  }
  TMemoryStream again;
  again.WriteBuffer(first.data(), static_cast<int64_t>(first.size()));
  again.SetPosition(0);
  T reloaded(args...);
  reloaded.LoadFromStream(again);  // what we wrote ourselves must load
  TMemoryStream second;
  reloaded.SaveToStream(second);
  if (fuzz::Bytes(second) != first) std::abort();
}

}  // namespace
}  // namespace tarq

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  switch (fuzz::TakeSelector(data, size) % 5) {
    case 0: LoadAndResave<THashTree>(data, size); break;
    case 1: LoadAndResave<TContexts>(data, size); break;
    case 2: LoadAndResave<TContext>(data, size); break;
    case 3: LoadAndResave<TFactsList>(data, size, true); break;
    case 4: LoadAndResave<TCalculateItems>(data, size); break;
  }
  return 0;
}
