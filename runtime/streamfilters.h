// Streams the storage layer puts between a caller and the stored bytes:
// gzip decompression on reading and compression on writing, the reversible
// rewriting of the texts of "col" elements, and a local file written under a
// temporary name and moved over its target once complete, so that readers
// never see a half-written file. Each filter owns the stream it wraps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/streams.h"
#include "runtime/commitstream.h"

namespace tarq {

// Reads gzip data (RFC 1952, members one after another) from source and
// yields the bytes it holds. Raises EStreamError "Can't gzopen." when the
// data is no gzip data, and a named error when it is corrupt or ends early,
// so a truncated body never passes for a whole one.
class TUngzippedStream : public TStream {
 public:
  explicit TUngzippedStream(std::unique_ptr<TStream> source);
  ~TUngzippedStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  bool Fill();

  std::unique_ptr<TStream> source_;
  z_stream zip_{};
  bool started_ = false;
  bool ended_ = false;      // the last member's end was read
  bool sourceEnd_ = false;
  std::vector<uint8_t> input_;
  int64_t position_ = 0;
};

// A filter that holds back part of what is written until it is flushed.
// Commit flushes and then commits the stream below; Discard drops it all. A
// filter freed without either flushes (the stream below then commits on its
// own), and discards instead when the flush fails, so a half-written body
// never replaces the stored data.
class TFlushingFilter : public TCommitStream {
 public:
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void Commit() final;
  void Discard() final;

 protected:
  explicit TFlushingFilter(std::unique_ptr<TStream> stream);
  // For the derived destructor: the flush needs the derived state.
  void Close() noexcept;
  // Writes out what is held back; runs once.
  virtual void Flush() = 0;
  bool Flushed() const { return flushed_; }

  std::unique_ptr<TStream> stream_;
  int64_t position_ = 0;

 private:
  void FlushOnce();

  bool flushed_ = false;
  bool done_ = false;  // committed or discarded
};

// Compresses what is written (level 9) into gzip data on target.
class TGzippedStream : public TFlushingFilter {
 public:
  explicit TGzippedStream(std::unique_ptr<TStream> target);
  ~TGzippedStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;

 private:
  void Deflate(int flush);
  void Flush() override;

  z_stream zip_{};
};

// The column text transform, which undoes itself: in the text of every
// non-empty "<col ...>" element the entities &amp; &quot; &apos; &gt; &lt;
// are turned round, then the whole text is reversed.
void ReverseColumnTexts(std::string& text);

// Applies the column text transform to what passes through, on reading and
// on writing. Elements split between reads or writes are gathered first;
// an element whose end tag never comes passes unchanged.
class TReverseStream : public TFlushingFilter {
 public:
  explicit TReverseStream(std::unique_ptr<TStream> stream);
  ~TReverseStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;

 private:
  bool ReadMore(size_t count);
  void Flush() override;

  std::string buffer_;
  bool written_ = false;
  bool streamEnd_ = false;
};

// A local file. Opened for reading (mode fmOpenRead) it is the file itself;
// in any other mode the file opened is FileName + "." + a process-wide
// running number + "." + the tick count, in the target's folder, and Commit
// moves it over the target (an empty folder of the target's name is removed
// first). Raises EInOutError as TFileStream does when the file cannot be made.
class TLockedFileStream : public TCommitStream {
 public:
  // How the data reach the disk before the file takes its target's name
  // (fdatasync: 0, else -1 with errno set). Tests put a failing one in
  // place; returns the one it replaces.
  using TSyncFile = int (*)(int descriptor);
  static TSyncFile SetSyncFile(TSyncFile sync);

  TLockedFileStream(const std::string& fileName, uint32_t mode);
  ~TLockedFileStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return file_ ? file_->Size() : 0; }
  void SetSize(int64_t newSize) override;
  void Commit() override;
  void Discard() override;

  const std::string& FileName() const { return fileName_; }
  const std::string& OpenedName() const { return openedName_; }

 private:
  TFileStream& File();

  std::string fileName_;
  std::string openedName_;
  std::unique_ptr<TFileStream> file_;
};

}  // namespace tarq
