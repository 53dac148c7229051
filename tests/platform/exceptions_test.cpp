#include "platform/exceptions.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarq
