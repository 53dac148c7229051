// The pump of the windows: pending events are processed by Qt's event loop
// (user input waits while it is held), and posted work is queued to the
// application object.
#pragma once

#include "editor/uipump.h"

namespace tarq {

class TQtUiPump : public IUiPump {
 public:
  void ProcessMessages() override;
  void Post(std::function<void()> work) override;
};

}  // namespace tarq
