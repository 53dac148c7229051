#include "runtime/showdocument.h"

#include <sys/stat.h>

#include "core/showfile.h"
#include "runtime/messagehook.h"

namespace tarq {

bool ShowDocument(const std::string& file, bool autoDelete, void* owner) {
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0) {
    MessageHook(owner, "Файл не найден:\r\n" + file, "Ошибка", kMbOk | kMbIconError);
    return false;
  }
  if (ShowFile(file, "", autoDelete)) return true;
  MessageHook(owner,
              "Не удалось открыть файл: на компьютере нет программы, которая открывает такие "
              "файлы.\r\nФайл сохранен:\r\n" + file,
              "Ошибка", kMbOk | kMbIconWarning);
  return false;
}

}  // namespace tarq
