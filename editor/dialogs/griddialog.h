// The run of a model-settings dialog over a page's grid: the dialog's model
// is prepared from the grid, shown through the runner the window layer
// installed, and on OK writes its result into the grid.
#pragma once

#include <functional>

namespace tarq {

class TXBRLRepGrid;

// Form offers Prepare(grid), Apply() and SourceGrid. Without a runner
// nothing is shown and the answer is false.
template <class Form>
bool RunGridDialog(Form& form, TXBRLRepGrid& grid, const std::function<bool(Form&)>& runner) {
  form.Prepare(grid);
  const bool confirmed = runner && runner(form);
  if (confirmed) form.Apply();
  form.SourceGrid = nullptr;
  return confirmed;
}

}  // namespace tarq
