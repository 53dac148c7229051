// Open-axis properties.
#include "repgrid/taxisprops.h"

namespace tarq {

void TTaxisProp::Assign(const TTaxisProp& source) {
  Source = source.Source;
  Visible = source.Visible;
  Axis = source.Axis;
  Taxis = source.Taxis;
  Print = source.Print;
  ImportEx = source.ImportEx;
  Concepts.Assign(source.Concepts);
  setsUnit = source.setsUnit;
  Formula = source.Formula;
}

// Each item lives behind its own unique_ptr, so the returned reference survives later growth of
// items_.
TTaxisProp& TTaxisProps::Add() { return *items_.emplace_back(std::make_unique<TTaxisProp>()); }

void TTaxisProps::Assign(const TTaxisProps& source) {
  // Assigning to itself would otherwise clear the items before copying them.
  if (&source == this) return;
  items_.clear();
  for (const auto& item : source.items_) Add().Assign(*item);
}

TTaxisProp* TTaxisProps::Find(const std::string& name) {
  // Searching backwards makes the last of duplicate names win.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if ((*it)->Taxis == name) return it->get();
  return nullptr;
}

}  // namespace tarq
