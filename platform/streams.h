// Byte streams with 64-bit positions: the abstract TStream, a growable memory
// stream, and file streams over POSIX descriptors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarq {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// Open modes: one access mode or fmCreate, combined with one share mode.
constexpr uint32_t fmCreate = 0xFF00;  // create or truncate, read and write
constexpr uint32_t fmOpenRead = 0x0000;
constexpr uint32_t fmOpenWrite = 0x0001;
constexpr uint32_t fmOpenReadWrite = 0x0002;
constexpr uint32_t fmShareCompat = 0x0000;
constexpr uint32_t fmShareExclusive = 0x0010;
constexpr uint32_t fmShareDenyWrite = 0x0020;
constexpr uint32_t fmShareDenyRead = 0x0030;
constexpr uint32_t fmShareDenyNone = 0x0040;

// Read/Write move at most count bytes and return how many moved; the *Buffer
// forms raise EStreamError unless all of them did.
class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  virtual int64_t Size();
  // Streams that cannot change their size raise EStreamError.
  virtual void SetSize(int64_t newSize);

  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from the source's current position; count 0 copies the
  // whole source from its start. Returns the number of bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream in memory. Writing past the end grows it; a gap left by seeking past
// the end reads as zeros.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t newSize) override;

  // The bytes, valid until the next call that changes the size.
  void* Memory() { return data_.data(); }
  const void* Memory() const { return data_.data(); }
  void Clear();

  // Replace the content with the whole of the source (from its start) or file;
  // the position is left at 0.
  void LoadFromStream(TStream& source);
  void LoadFromFile(const std::string& fileName);
  // Write the whole content regardless of the position.
  void SaveToStream(TStream& target);
  void SaveToFile(const std::string& fileName);

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

// A stream over an open file descriptor. The descriptor is closed with the
// stream only when the stream owns it.
class THandleStream : public TStream {
 public:
  explicit THandleStream(int handle, bool ownsHandle = false)
      : handle_(handle), ownsHandle_(ownsHandle) {}
  ~THandleStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t newSize) override;

  int Handle() const { return handle_; }

 protected:
  THandleStream() = default;
  int handle_ = -1;
  bool ownsHandle_ = false;
};

// A file opened by path. Failures raise EInOutError naming the file and the
// system's reason. Share modes become advisory flock(2) locks taken without
// waiting: fmShareExclusive and fmShareCompat writers (fmCreate, fmOpenWrite,
// fmOpenReadWrite) take an exclusive lock; fmShareDenyWrite and fmShareDenyRead
// take a shared lock for readers and an exclusive one for writers;
// fmShareDenyNone and fmShareCompat readers take none. A lock held elsewhere
// makes the open fail like a sharing violation.
class TFileStream : public THandleStream {
 public:
  TFileStream(const std::string& fileName, uint32_t mode);

  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
};

}  // namespace tarq
