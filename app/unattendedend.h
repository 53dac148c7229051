// How the program answers for its user while it ends by itself (SIGTERM,
// the desktop's log-out): nothing is asked; a save question is answered
// "Да", and asked again after a save that the store refused only for now
// (its data file busy, its lock not granted) it is answered "Да" again for
// a bounded time, within what a log-out gives, before the save is given up.
// What is given up is said on standard error and in the system's event
// log, each value with its cell.
#pragma once

#include <chrono>
#include <set>
#include <string>

namespace tarq {

class TXBRLEditForm;

// How long the end waits out a busy store before it gives a save up.
inline constexpr std::chrono::milliseconds kEndStoreWait{20000};
// The pause before a save the store refused is tried again: a store out of
// reach refuses at once, and is not asked again and again meanwhile.
inline constexpr std::chrono::milliseconds kEndRetryPause{250};
// Before the values given up, a line each: the page, the cell, the value.
inline constexpr char kEndValuesLost[] =
    "Программа завершена, не дождавшись хранилища данных (оно занято другим процессом или недоступно). "
    "Не сохранены значения:";

class TUnattendedEnd {
 public:
  explicit TUnattendedEnd(std::chrono::milliseconds storeWait = kEndStoreWait) : storeWait_(storeWait) {}

  void SetStoreWait(std::chrono::milliseconds wait) { storeWait_ = wait; }
  // The end begins: the wait is counted from the first call.
  void Begin();
  // The answer for a message while ending; the message goes to standard
  // error.
  int Answer(const std::string& text, const std::string& caption, unsigned flags);

 private:
  // The editing window that asks text (its save question); null when none.
  static TXBRLEditForm* Asking(const std::string& text);
  // Says what part will not store.
  static void SayGivenUp(TXBRLEditForm& part);

  std::chrono::milliseconds storeWait_;
  std::chrono::steady_clock::time_point begun_{};
  bool begunSet_ = false;
  // The questions answered Yes while ending: asked again, they are
  // answered No, unless the store refused the save only for now and the
  // wait has not run out, so that a save that cannot be done never holds
  // the end back for long.
  std::set<std::string> answeredYes_;
};

}  // namespace tarq
