/*
 * Builds the messages shown when the store stops answering. A busy data file is an ERuntimeAbort
 * whose text IsBusyDatabaseText accepts; an unreachable server is an EServerUnreachable.
 * CutShortText lays out each message: the cause line, then the done and left lines or the command
 * not done, then what to do, then the trimmed exception text. EStoreCutShort and
 * StoreUnavailableText both go through it.
 */
#include "runtime/storecutshort.h"

#include "platform/sysutils.h"
#include "runtime/cmdclient.h"

namespace tarq {

namespace {

constexpr char kStoreBusy[] = "Операция прервана: хранилище данных занято другим процессом.";
constexpr char kStoreUnreachable[] = "Операция прервана: хранилище данных недоступно.";
constexpr char kDone[] = "Выполнено: ";
constexpr char kLeft[] = "Не выполнено: ";
constexpr char kNothing[] = "ничего";
constexpr char kStoreAnswer[] = "Ответ хранилища: ";

bool IsBusy(const std::exception& error) {
  // Only an ERuntimeAbort counts as busy; another exception carrying the same text does not.
  return dynamic_cast<const ERuntimeAbort*>(&error) != nullptr && IsBusyDatabaseText(error.what());
}

std::string Names(const std::vector<std::string>& names) {
  // An empty list is shown as kNothing, so the line never ends bare.
  if (names.empty()) return kNothing;
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

// The cause, then lines, what to do and the runtime's own text, as it
// stands: it names the file or the server the user may have to see to.
std::string CutShortText(const std::exception& cause, const std::string& lines, const std::string& todo) {
  // Any cause that is not busy is reported as unreachable, whatever its type.
  return std::string(IsBusy(cause) ? kStoreBusy : kStoreUnreachable) + "\r\n" + lines + "\r\n" + todo + "\r\n" +
         kStoreAnswer + Trim(cause.what());
}

}  // namespace

bool IsStoreUnavailable(const std::exception& error) {
  return IsBusy(error) || dynamic_cast<const EServerUnreachable*>(&error) != nullptr;
}

EStoreCutShort::EStoreCutShort(const std::exception& cause, const std::vector<std::string>& done,
                               const std::vector<std::string>& left, const std::string& todo)
    : Exception(CutShortText(cause, kDone + Names(done) + "\r\n" + kLeft + Names(left), todo)) {}

std::string StoreUnavailableText(const std::exception& cause, const std::string& notDone) {
  return CutShortText(cause, kLeft + notDone, kCutShortRetry);
}

}  // namespace tarq
