// The open-axis relations thread: a worker of the report grid that reads the
// forms of the model menu once per working context and works out which forms
// share open axes and facts. The runtime layer only starts and stops it, so it
// knows the thread through this interface and a factory that the report grid
// registers at start: the façade's start-up creates the one process-wide
// thread on the configuration's menu, and the configuration frees it before
// every change of organisation, period or data root, and at the end.
#pragma once

#include <functional>
#include <memory>

#include "platform/xmldom.h"

namespace tarq {

class ITaxisRelations {
 public:
  ITaxisRelations() = default;
  ITaxisRelations(const ITaxisRelations&) = delete;
  ITaxisRelations& operator=(const ITaxisRelations&) = delete;
  // Frees the results; the thread has been stopped by then.
  virtual ~ITaxisRelations() = default;

  // Asks the thread to stop and waits for it. The process-wide holder calls
  // it once when it lets the thread go; a reader still holding the object
  // keeps its results, never a running thread.
  virtual void Stop() = 0;
};

// Creates the thread on the menu node (whose handle keeps the configuration
// document alive) and starts it at once.
using TTaxisRelationsFactory =
    std::function<std::shared_ptr<ITaxisRelations>(const TXmlNode& menu)>;

// Set once at start by the layer that implements the thread; empty (the
// default) means no relations thread is ever created.
void SetTaxisRelationsFactory(TTaxisRelationsFactory factory);

// Frees the current thread, then creates the new process-wide one on menu;
// nothing more when menu is null or there is no factory. A factory that
// raises leaves no thread behind.
void StartTaxisRelations(const TXmlNode& menu);

// Stops and lets go of the process-wide thread; nothing when there is none.
// Safe from any thread, also while another one starts a thread.
void FreeTaxisRelations();

// The process-wide thread, or null.
std::shared_ptr<ITaxisRelations> TaxisRelations();

}  // namespace tarq
