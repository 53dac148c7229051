// The information message "Информация" with its "Больше не показывать": a
// message given a flag name shows until the user ticks the box, after which
// the flag, kept in the settings store, keeps it hidden. TfrmTooltip is the
// dialog's model; its window (editor/dialogs/qt/) shows it through the runner.
#pragma once

#include <functional>
#include <string>

namespace tarq {

class TSettingsStore;

constexpr char kTooltipCaption[] = "Информация";
constexpr char kTooltipNoMore[] = "Больше не показывать";
// Where the flags of messages no longer shown are kept.
constexpr char kTooltipKey[] = "Software\\Morvanel\\xbrl_forms\\tooltips";

class TfrmTooltip {
 public:
  std::string Text;
  // The check box shows only for a message with a flag name.
  bool CheckBoxVisible = false;
  bool NoMore = false;
};

// Shows the form modally.
using TTooltipRunner = std::function<void(TfrmTooltip& form)>;
// Without a runner nothing is shown and nothing stored.
void SetTooltipRunner(TTooltipRunner runner);

// Shows text unless flagName is not empty and its flag is set; a tick of
// the box sets the flag. The store is the user's unless one is given.
void ShowTooltip(const std::string& flagName, const std::string& text,
                 TSettingsStore* store = nullptr);

}  // namespace tarq
