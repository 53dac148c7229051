#include "editor/dialogs/tooltipform.h"

#include <memory>
#include <optional>

#include "platform/exceptions.h"
#include "platform/settingsstore.h"
#include "platform/sysutils.h"

namespace tarq {
namespace {

TTooltipRunner& TooltipRunner() {
  static TTooltipRunner runner;
  return runner;
}

// A stored boolean: "1" or "true" (as the registry's readers of text
// accept) is set; anything else, or nothing, is not.
bool IsFlagSet(const TSettingsStore& store, const std::string& name) {
  std::string value;
  if (!store.ReadValue(kTooltipKey, name, value)) return false;
  return value == "1" || SameText(value, "true");
}

}  // namespace

void SetTooltipRunner(TTooltipRunner runner) { TooltipRunner() = std::move(runner); }

void ShowTooltip(const std::string& flagName, const std::string& text, TSettingsStore* store) {
  // Without a store the message still shows; only its flag cannot be kept.
  std::optional<TSettingsStore> user;
  if (store == nullptr) {
    try {
      user.emplace(TSettingsStore::User());
      store = &*user;
    } catch (const Exception&) {
    }
  }
  if (store != nullptr && !flagName.empty() && IsFlagSet(*store, flagName)) return;
  static TfrmTooltip form;
  form.Text = text;
  form.CheckBoxVisible = !flagName.empty();
  form.NoMore = false;
  if (!TooltipRunner()) return;
  TooltipRunner()(form);
  if (!form.NoMore || !form.CheckBoxVisible || store == nullptr) return;
  try {
    store->WriteValue(kTooltipKey, flagName, "1");
  } catch (const Exception&) {
    // The message was read; that it will show again is all that is lost.
  }
}

}  // namespace tarq
