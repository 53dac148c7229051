// What a report grid offers the configuration for binding its cells to lists
// and to the dictionaries generated for open axes. The configuration reads the
// cell-editor declarations of a model (TStructure::SetupEditors) and hands
// each one over here; the report grid implements it and decides what a list,
// an options text or a map text does to its cells.
#pragma once

#include <string>

namespace tarq {

class ITaxisDictSetup {
 public:
  // Binds the cells of conceptName to the list editor with the column map.
  // modelKey is the model the declaration was read for; a grid may ignore it.
  virtual void SetTaxisList(const std::string& modelKey, const std::string& conceptName,
                            const std::string& editor, const std::string& map) = 0;
  // Binds the key cells of the open axis taxis to the dictionary generated
  // for it. options is the comma text of "0_name=value" (attributes of the
  // declaration) and "k_name=value" (attributes of its k-th source) lines.
  virtual void SetTaxisDictionary(const std::string& modelKey, const std::string& taxis,
                                  const std::string& options, const std::string& map) = 0;

 protected:
  // The configuration only borrows a grid for the call; it never owns one.
  ~ITaxisDictSetup() = default;
};

}  // namespace tarq
