#include "runtime/runtimecontainer.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/endian.h"
#include "platform/exceptions.h"

namespace tarq {
namespace {

std::string Image(size_t size) {
  // Runs of text with noise in between, like a library image.
  std::string image(size, '\0');
  std::mt19937 random(static_cast<unsigned>(size));
  for (size_t i = 0; i < size; ++i)
    image[i] = (i / 4096) % 3 == 0 ? static_cast<char>(random()) : "process2\0entry"[i % 14];
  return image;
}

std::string Contents(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.Memory()), stream.Size());
}

std::string Container(const std::string& image, const std::string& version) {
  TMemoryStream source;
  source.WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
  TMemoryStream container;
  WriteRuntimeContainer(source, version, container);
  return Contents(container);
}

void Load(TMemoryStream& stream, const std::string& bytes) {
  stream.Clear();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
}

TEST(RuntimeContainer, ImagesComeBackWhole) {
  // Exact multiples of the 128 KiB reads end only on the empty read after
  // them; blocks unpack to at most 256 KiB.
  for (size_t size : {size_t(0), size_t(1), size_t(3 * 0x20000), size_t(0x40000 + 5)}) {
    SCOPED_TRACE(size);
    const std::string image = Image(size);
    const std::string bytes = Container(image, "2.17");
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(bytes.data())), 4u);
    EXPECT_EQ(bytes.substr(4, 4), "2.17");
    size_t blocks = 0;
    for (size_t pos = 8; pos < bytes.size(); ++blocks) {
      const uint32_t packed = GetLE32(reinterpret_cast<const uint8_t*>(bytes.data() + pos));
      EXPECT_LE(packed, 0x40000u);
      pos += 4 + packed;
    }
    EXPECT_EQ(blocks, (size + 0x3FFFF) / 0x40000);

    TMemoryStream container, unpacked;
    Load(container, bytes);
    EXPECT_EQ(UnpackRuntimeContainer(container, unpacked), "2.17");
    EXPECT_TRUE(Contents(unpacked) == image);
  }
}

TEST(RuntimeContainer, DamagedContainersRaise) {
  const std::string good = Container(Image(5000), "1.0");
  auto header = [](uint32_t length) {
    std::string bytes(4, '\0');
    PutLE32(reinterpret_cast<uint8_t*>(bytes.data()), length);
    return bytes;
  };
  const std::string cases[] = {
      "",                                      // no header
      header(3) + "1.",                        // cut inside the version
      header(65) + std::string(65, '9'),       // a version nobody writes
      good.substr(0, good.size() - 10),        // cut inside a block
      header(3) + "1.0" + header(0x40001),     // a block longer than the buffer
      header(3) + "1.0" + header(6) + "garbage",  // a block that does not unpack
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    TMemoryStream container, image;
    Load(container, bytes);
    EXPECT_THROW(UnpackRuntimeContainer(container, image), EFormatError);
  }
  TMemoryStream container;
  Load(container, good);
  EXPECT_EQ(ReadRuntimeContainerVersion(container), "1.0");
  EXPECT_EQ(container.Position(), 7);
}

}  // namespace
}  // namespace tarq
