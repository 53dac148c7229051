/*
 * Turns errno values into text. SysErrorMessage gives the system's own message, and EInOutError
 * appends it after its own message. SysErrorReason gives a Russian reason for the failures files
 * and folders meet, and adds the system's message in brackets for any other number.
 */
#include "platform/exceptions.h"

#include <cerrno>
#include <cstring>

namespace tarq {

std::string SysErrorMessage(int errorCode) {
  // The GNU strerror_r returns a pointer that may or may not be the buffer.
  char buffer[256];
  return strerror_r(errorCode, buffer, sizeof buffer);
}

std::string SysErrorReason(int errorCode) {
  switch (errorCode) {
    // Zero gets its own fixed text rather than whatever the system says for it.
    case 0: return "причина не сообщена системой";
    case EPERM: return "операция не разрешена";
    case ENOENT: return "нет такого файла или папки";
    case EIO: return "ошибка ввода-вывода";
    case ENXIO: return "нет такого устройства или адреса";
    case EBADF: return "неверный дескриптор файла";
    case EAGAIN: return "ресурс временно недоступен";
    case ENOMEM: return "недостаточно памяти";
    case EACCES: return "отказано в доступе";
    case EBUSY: return "устройство или ресурс заняты";
    case EEXIST: return "файл уже существует";
    case EXDEV: return "файлы на разных файловых системах";
    case ENODEV: return "нет такого устройства";
    case ENOTDIR: return "часть пути не является папкой";
    case EISDIR: return "это папка, а не файл";
    case EINVAL: return "недопустимый аргумент";
    case ENFILE: return "в системе открыто слишком много файлов";
    case EMFILE: return "программа открыла слишком много файлов";
    case ETXTBSY: return "файл занят";
    case EFBIG: return "файл слишком велик";
    case ENOSPC: return "нет места на диске";
    case EROFS: return "файловая система доступна только для чтения";
    case EMLINK: return "слишком много ссылок";
    case EPIPE: return "канал закрыт";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    case ENOTEMPTY: return "папка не пуста";
    case ELOOP: return "слишком много уровней символических ссылок";
    case EDQUOT: return "превышена дисковая квота";
    case ESTALE: return "устаревший дескриптор сетевого файла";
    case EINTR: return "операция прервана сигналом";
    // An errno not listed here, such as 1234, gives "системная ошибка 1234 (" followed by
    // SysErrorMessage's text and ")".
    default: return "системная ошибка " + std::to_string(errorCode) + " (" + SysErrorMessage(errorCode) + ")";
  }
}

// Joins the caller's message and the system's text with ". " and keeps the number for ErrorCode;
// the one-argument constructor leaves the number at 0.
EInOutError::EInOutError(const std::string& message, int errorCode)
    : Exception(message + ". " + SysErrorMessage(errorCode)), errorCode_(errorCode) {}

}  // namespace tarq
