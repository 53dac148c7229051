// The entry of a validation run with its window: ShowValidationProtocol
// makes the protocol window when there is none, shows it and runs the
// request in it, mirroring the protocol into the page as it grows; with an
// empty data file it shows the stored protocol instead. A window whose run
// is still active is only brought to the front: a second run never shares
// it.
#pragma once

#include <chrono>

#include "editor/validation/validationrun.h"

namespace tarq {

class TProxy;
class TxbrlHTMLProtocolWindow;

// What the run asks of the protocol window: the waits for its page, and
// showing a stored protocol file in it.
// A wait for the page that runs out (60 s unless given) leaves the run to
// go on, with a line in the protocol, once per run, saying so.
class TProtocolWindowView : public IValidationView {
 public:
  explicit TProtocolWindowView(TxbrlHTMLProtocolWindow& window,
                               std::chrono::milliseconds pageWait = std::chrono::seconds(60))
      : window_(window), pageWait_(pageWait) {}
  void WaitForDocument() override;
  void ShowFile(const std::string& file) override;

 private:
  TxbrlHTMLProtocolWindow& window_;
  std::chrono::milliseconds pageWait_;
  bool pageBehindNoted_ = false;
};

// The line of a run whose protocol window did not show the protocol in time.
inline constexpr char kProtocolPageBehind[] =
    "Окно протокола не успело показать все записи в отведенное время";

// Returns when the run has ended. Errors of the run are shown in a message
// box (a silent abort shows nothing); the window stays with what the
// protocol holds. A run of data that checks nothing is not started: a
// message says so and where the checks are chosen.
void ShowValidationProtocol(TProxy& proxy, const TValidationRequest& request,
                            std::chrono::milliseconds pollInterval = std::chrono::milliseconds(1000));

}  // namespace tarq
