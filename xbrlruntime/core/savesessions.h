// The saves in progress in this process. A model's save is DELETE_MODEL_FACTS
// (which opens a session and hands out its token) followed by blocks of
// PUT_MODEL_FACTS; the blocks are staged here and reach the data file only
// with the last one, so a save that stops half way changes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/datetime.h"
#include "xbrlruntime/core/factset.h"
#include "xbrlruntime/core/factstore.h"

namespace tarq {

struct TSaveSession {
  std::string Place;
  std::string Model;
  TRestrictions Restrictions;
  // The model's change count the client's page was loaded or last saved
  // at, when it sent one: the save is written only while the count is
  // still this.
  std::optional<int64_t> From;
  TFactSet Staged;
  TDateTime LastUsed = 0;
};

class TSaveSessions {
 public:
  // A session not continued for this long is dropped.
  static constexpr TDateTime kLifetime = 30.0 / 1440;

  TSaveSessions();

  // A new session; the token is positive and not reused soon (it starts at
  // a random number, so a restarted process does not confirm an old one).
  int32_t Begin(const std::string& place, const std::string& model, TRestrictions restrictions,
                std::optional<int64_t> from = std::nullopt);
  // Stages a block; with last, hands back the whole save and forgets it.
  // An unknown or expired token, or one of another place or model, raises
  // ERequestError (and such a session is dropped).
  std::optional<TSaveSession> Add(int32_t token, const std::string& place,
                                  const std::string& model, TFactSet block, bool last);
  void Clear();

 private:
  void DropExpired(TDateTime now);

  std::mutex mutex_;
  std::map<int32_t, TSaveSession> sessions_;
  int32_t next_;
};

}  // namespace tarq
