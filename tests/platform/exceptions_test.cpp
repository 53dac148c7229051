/*
 * Checks that exception classes keep a UTF-8 message and can be caught as Exception, and that
 * SysErrorReason turns errno codes into Russian reasons.
 */
#include "platform/exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tarq {
namespace {

TEST(ExceptionTest, SubclassesCarryTheirUtf8Message) {
  try {
    throw EConvertError("«ошибка» 1,5");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "«ошибка» 1,5");
  }
  EXPECT_THROW(throw EAbort(), Exception);
}

TEST(ExceptionTest, SystemReasonsAreSaidInRussian) {
  const struct {
    int code;
    const char* reason;
  } cases[] = {{EACCES, "отказано в доступе"},
               {ENOSPC, "нет места на диске"},
               {ENOENT, "нет такого файла или папки"},
               {EROFS, "файловая система доступна только для чтения"},
               {EDQUOT, "превышена дисковая квота"},
               {0, "причина не сообщена системой"}};
  // Zero has its own reason. A code with no text of its own gives "системная ошибка", its number,
  // and SysErrorMessage in brackets.
  for (const auto& c : cases) EXPECT_EQ(SysErrorReason(c.code), c.reason) << c.code;
  // One without a text of its own keeps the system's, after its number.
  EXPECT_EQ(SysErrorReason(EHWPOISON), "системная ошибка " + std::to_string(EHWPOISON) + " (" +
                                           SysErrorMessage(EHWPOISON) + ")");
}

}  // namespace
}  // namespace tarq
