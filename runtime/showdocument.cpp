#include "runtime/showdocument.h"

#include <sys/stat.h>

#include "core/showfile.h"
#include "runtime/messagehook.h"

namespace tarq {

namespace {

void SayNotOpened(void* owner, const std::string& file) {
  MessageHook(owner,
              "Не удалось открыть файл: на компьютере нет программы, которая открывает такие "
              "файлы.\r\nФайл сохранен:\r\n" +
                  file,
              "Ошибка", kMbOk | kMbIconWarning);
}

}  // namespace

bool ShowDocument(const std::string& file, bool autoDelete, void* owner) {
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0) {
    MessageHook(owner, "Файл не найден:\r\n" + file, "Ошибка", kMbOk | kMbIconError);
    return false;
  }
  // The opener may find no program long after this returns, when the window
  // that asked may be gone: that box belongs to no window.
  if (ShowFile(file, "", autoDelete, {}, [file](bool opened) {
        if (!opened) SayNotOpened(nullptr, file);
      }))
    return true;
  SayNotOpened(owner, file);
  return false;
}

}  // namespace tarq
