#include "runtime/taxisrelations.h"

#include <mutex>
#include <utility>

namespace tarq {
namespace {

std::mutex holderMutex;  // the factory and the current thread
TTaxisRelationsFactory currentFactory;
std::shared_ptr<ITaxisRelations> currentRelations;

// Puts next in place and stops the one it replaces. The stop waits for a
// thread, so it happens outside the lock: a thread ending may still ask for
// the current one.
void Replace(std::shared_ptr<ITaxisRelations> next) {
  std::shared_ptr<ITaxisRelations> previous;
  {
    std::lock_guard<std::mutex> lock(holderMutex);
    previous = std::exchange(currentRelations, std::move(next));
  }
  if (previous) previous->Stop();
}

}  // namespace

void SetTaxisRelationsFactory(TTaxisRelationsFactory factory) {
  std::lock_guard<std::mutex> lock(holderMutex);
  currentFactory = std::move(factory);
}

void StartTaxisRelations(const TXmlNode& menu) {
  // The old thread answers for the old menu: it goes before the new one runs.
  FreeTaxisRelations();
  if (!menu) return;
  TTaxisRelationsFactory factory;
  {
    std::lock_guard<std::mutex> lock(holderMutex);
    factory = currentFactory;
  }
  if (!factory) return;
  Replace(factory(menu));
}

void FreeTaxisRelations() { Replace(nullptr); }

std::shared_ptr<ITaxisRelations> TaxisRelations() {
  std::lock_guard<std::mutex> lock(holderMutex);
  return currentRelations;
}

}  // namespace tarq
