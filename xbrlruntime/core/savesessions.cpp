/*
 * Keeps the staged saves of this process in a token-keyed map under one mutex. Begin opens a
 * session, and Add appends blocks to it. With the last block, Add hands the whole session back and
 * removes it. Each call first drops sessions idle longer than kLifetime.
 */
#include "xbrlruntime/core/savesessions.h"

#include <random>

#include "xbrlruntime/core/rterrors.h"

namespace tarq {

TSaveSessions::TSaveSessions() {
  std::random_device random;
  // Starts somewhere in 1..0x3FFFFFFF, so tokens differ from those of an earlier run.
  next_ = static_cast<int32_t>(random() % 0x3FFFFFFF) + 1;
}

int32_t TSaveSessions::Begin(const std::string& place, const std::string& model,
                             TRestrictions restrictions, std::optional<int64_t> from) {
  const TDateTime now = Now();
  std::lock_guard lock(mutex_);
  DropExpired(now);
  int32_t token = next_;
  while (sessions_.count(token) != 0 || token <= 0) token = token >= INT32_MAX - 1 ? 1 : token + 1;
  next_ = token >= INT32_MAX - 1 ? 1 : token + 1;
  TSaveSession& session = sessions_[token];
  session.Place = place;
  session.Model = model;
  session.Restrictions = std::move(restrictions);
  session.From = from;
  session.LastUsed = now;
  return token;
}

std::optional<TSaveSession> TSaveSessions::Add(int32_t token, const std::string& place,
                                               const std::string& model, TFactSet block,
                                               bool last) {
  const TDateTime now = Now();
  std::lock_guard lock(mutex_);
  DropExpired(now);
  auto found = sessions_.find(token);
  if (found == sessions_.end())
    throw ERequestError("Сохранение " + std::to_string(token) +
                        " не начато или прервано: данные модели " + model + " не изменены");
  // A mismatched place or model ends the session, so its later blocks fail as unknown.
  if (found->second.Place != place || found->second.Model != model) {
    sessions_.erase(found);
    throw ERequestError("Блок сохранения " + std::to_string(token) + " относится к другой модели");
  }
  TSaveSession& session = found->second;
  session.Staged.Append(std::move(block));
  session.LastUsed = now;
  if (!last) return std::nullopt;
  // Moved out before erase, since erase destroys the map entry.
  TSaveSession done = std::move(found->second);
  sessions_.erase(found);
  return done;
}

void TSaveSessions::Clear() {
  std::lock_guard lock(mutex_);
  sessions_.clear();
}

void TSaveSessions::DropExpired(TDateTime now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // A session idle longer than kLifetime (30/1440, thirty minutes when TDateTime counts days) is
    // erased; erase returns the next iterator, so none is skipped.
    if (now - it->second.LastUsed > kLifetime)
      it = sessions_.erase(it);
    else
      ++it;
  }
}

}  // namespace tarq
