#include "platform/httpclient.h"

#include <gtest/gtest.h>

#include <string>

namespace tarq {
namespace {

// An answer kept whole grows its room by doubling, but never past its
// bound: at the bound it holds no room for twice its length, whatever the
// blocks it came in and wherever the bound falls.
TEST(HttpAnswerBody, RoomGrowsByDoublingButNotPastTheBound) {
  for (const int64_t bound : {int64_t{1} << 20, int64_t{3} << 19, int64_t{1000003}}) {
    for (const size_t block : {size_t{977}, size_t{16384}, size_t{100000}}) {
      SCOPED_TRACE(std::to_string(bound) + " in blocks of " + std::to_string(block));
      const std::string bytes(block, 'b');
      std::string body;
      int growths = 0;
      while (static_cast<int64_t>(body.size() + block) <= bound) {
        const size_t room = body.capacity();
        AppendAnswerBlock(body, bytes.data(), block, bound);
        growths += body.capacity() != room ? 1 : 0;
      }
      EXPECT_LE(static_cast<int64_t>(body.capacity()), bound);
      EXPECT_EQ(body, std::string(body.size(), 'b'));
      // Doubling, not a block at a time.
      EXPECT_LE(growths, 24);
    }
  }
}

// Past the bound (an answer whose length the caller does not hold to it)
// the room is what is needed, nothing is lost.
TEST(HttpAnswerBody, BeyondTheBoundTheRoomIsWhatIsNeeded) {
  std::string body;
  AppendAnswerBlock(body, "abcdef", 6, 4);
  EXPECT_EQ(body, "abcdef");
  AppendAnswerBlock(body, "gh", 2, 4);
  EXPECT_EQ(body, "abcdefgh");
}

}  // namespace
}  // namespace tarq
