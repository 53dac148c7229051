/*
 * Checks a lock server on a new TBlockSocket: connect, ask VERSION, compare the reply with
 * minVersion, then ask FILESERVER and expect a non-empty route line. Each step runs only after the
 * one before it succeeded. The first failure writes its text into error and stops. A version that
 * was received stays in version even when it is too old or a later step fails.
 */
#include "runtime/lockservercheck.h"

#include "core/words.h"
#include "platform/sysutils.h"
#include "runtime/targetsocket.h"
#include "runtime/xbrlserver.h"

namespace tarq {

void CheckLockServerVersion(const std::string& dataPath, const std::string& minVersion,
                            std::string& version, std::string& error,
                            const TLockServerCheckTimeouts& timeouts) {
  version.clear();
  error.clear();
  // A path without this prefix is not a lock-server place, so both outputs stay cleared, which
  // reads as success.
  if (!dataPath.starts_with("\\\\\\")) return;
  const std::string address = Trim(TtarqXBRLServer::GetServerAddress(dataPath));
  if (address.empty()) {
    error = "Не указан адрес сервера блокировок";
    return;
  }
  const TServerEndpoint endpoint = SplitServerAddress(address);
  TBlockSocket socket;
  socket.SetSendTimeout(timeouts.SendMs);
  // The tail every failure shares: where, and what the socket said.
  const auto fail = [&](const char* what) {
    error = std::string(what) + "\r\n" + endpoint.Host + ":" + endpoint.Port + "\r\n" +
            std::to_string(socket.LastError()) + "(" + socket.LastErrorDesc() + ")";
  };

  if (!socket.Connect(endpoint.Host, endpoint.Port, timeouts.ConnectMs)) {
    fail("Ошибка подключения к серверу блокировок");
    return;
  }
  if (!socket.SendString("VERSION\tANY\tDEFAULT\r\n")) {
    fail("Ошибка отправки запроса к серверу блокировок");
    return;
  }
  if (!socket.RecvLine(version, timeouts.LineMs, kMaxServerLine)) {
    // Cleared so that no text from a failed read is left in version.
    version.clear();
    fail("Ошибка получения номера версии от сервера блокировок");
    return;
  }
  if (CompareVersions(version, minVersion) < 0) {
    error = "Для работы программы требуется обновить сервер блокировок\r\nдо версии \"" +
            minVersion + "\". Текущая версия \"" + version + "\"";
    return;
  }
  if (!socket.SendString("FILESERVER\tANY\tDEFAULT\r\n")) {
    fail("Ошибка отправки запроса к серверу блокировок");
    return;
  }
  std::string route;
  if (!socket.RecvLine(route, timeouts.LineMs, kMaxServerLine)) {
    fail("Ошибка получения идентифицирующей информации от сервера блокировок");
    return;
  }
  // This is the one failure not reported through fail, because the socket itself raised no error
  // here.
  if (route.empty()) {
    error = "На сервере блокировок " + endpoint.Host + ":" + endpoint.Port +
            "\r\nне произведена настройка маршрута к базе данных.";
  }
}

std::string CheckLockServer(const std::string& dataPath, const std::string& minVersion) {
  std::string version, error;
  CheckLockServerVersion(dataPath, minVersion, version, error);
  return error;
}

}  // namespace tarq
