// The change count of each model's facts in a data place: raised by every
// write of facts the model covers, whoever writes them and by whatever
// command (a page's save, an import, a transfer, a correction of single
// facts, a whole instance, a restore). A window that loaded a page compares
// it with the count it saw at the load, so a write made meanwhile is never
// saved over. The counts live in the data file (table model_changes, made
// on the first write to a file of an older runtime) and only ever grow,
// also across a restore of an older state.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/datetime.h"

namespace tarq {

class TSqlDatabase;

// The instance-information field that carries a model's count (one line
// per model, named by its key): "count;when;what", when as DateTimeToStr
// gives it. Clients that do not ask for the field see nothing of it.
inline constexpr char kFactsChangeField[] = "factsChange";

struct TModelChange {
  int64_t Count = 0;
  TDateTime Time = 0;
  std::string What;
};

// Makes the table (and the index the count's writers look models up by)
// in a file made before them.
void EnsureModelChangeTables(TSqlDatabase& db);

// Raises the count of each model by one, noting the time and what wrote.
void RaiseModelChanges(TSqlDatabase& db, const std::set<std::string>& models,
                       const std::string& what);
// Every model the place knows or counted: above its count and above floor
// (counts seen before the file's content was replaced), so that no count
// ever comes back to a value a client already saw.
void RaiseAllModelChanges(TSqlDatabase& db, const std::string& what,
                          const std::map<std::string, int64_t>& floor = {});

// Model key -> its change; empty for a file without the table.
std::map<std::string, TModelChange> ReadModelChanges(TSqlDatabase& db);
// The field's text of a change.
std::string ModelChangeText(const TModelChange& change);

// What a write of the command is told as: the road, and the owner of the
// model's lock when somebody holds it (the writer, as a rule).
std::string ModelWriteNote(TSqlDatabase& db, const std::string& road, const std::string& model);

}  // namespace tarq
