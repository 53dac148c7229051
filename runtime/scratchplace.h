// Scratch data places: a place of its own for an XBRL file that is only to
// be checked (validated against the taxonomy), beside the organisation's real
// places but never one of them, and removed once the check is over.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tarq {

class TProxy;

// The data file of dataFile's period and kind in a scratch organisation
// folder: the organisation folder (the third folder above the file) becomes
// "*" followed by tick in decimal; the data root, period and kind stay as
// they are. Both separators are accepted. Raises EConvertError when the file
// has fewer than three folders above it.
std::string ScratchDataPlace(const std::string& dataFile, uint32_t tick);

// Removes a scratch place when it ends (DELETE_FILE through the façade,
// which also removes its emptied folders). Errors are swallowed: the place
// is worthless once the check is over. An empty place is left alone.
class TScratchPlace {
 public:
  TScratchPlace(TProxy& facade, std::string place) : facade_(facade), place_(std::move(place)) {}
  TScratchPlace(const TScratchPlace&) = delete;
  TScratchPlace& operator=(const TScratchPlace&) = delete;
  ~TScratchPlace() { Remove(); }

  const std::string& Place() const { return place_; }
  // Deletes the place now; later calls do nothing.
  void Remove();
  // Keeps the place: the guard no longer removes it.
  std::string Release() { return std::exchange(place_, std::string()); }

 private:
  TProxy& facade_;
  std::string place_;
};

}  // namespace tarq
