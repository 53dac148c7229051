// The tagged record stream spoken with the XBRL runtime, the 64-bit proxy and
// the lock server: one tag byte per item (texts, integers, dates, booleans,
// lists of texts, embedded streams, the peer's error texts), little-endian.
// TtarqWriter writes a request, TtarqReader reads an answer back and turns
// the peer's error items into EPeerError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace tarq {

class TStringList;

constexpr uint8_t tagEnd = 0;
constexpr uint8_t tagString = 1;
constexpr uint8_t tagInteger = 2;
constexpr uint8_t tagDate = 3;
constexpr uint8_t tagBoolean = 4;
constexpr uint8_t tagStrings = 5;
constexpr uint8_t tagStream = 6;
constexpr uint8_t tagError = 8;

// Errors the peer itself reported; the message is CR LF before each text.
class EPeerError : public Exception {
 public:
  using Exception::Exception;
};

// A text field: int32 byte length, then the UTF-8 bytes. Writing raises
// EStreamError for a text of 2 GiB or more; reading raises EFormatError for a
// negative length or one longer than what the stream has left, and turns
// invalid UTF-8 into "?".
void WriteUtf8Text(std::string_view text, TStream& stream);
std::string ReadUtf8Text(TStream& stream);

// Writes items at the stream's position. Made for one request and dropped.
class TtarqWriter {
 public:
  explicit TtarqWriter(TStream& stream) : stream_(&stream) {}
  explicit TtarqWriter(std::unique_ptr<TStream> stream)
      : owned_(std::move(stream)), stream_(owned_.get()) {}
  TtarqWriter(const TtarqWriter&) = delete;
  TtarqWriter& operator=(const TtarqWriter&) = delete;
  virtual ~TtarqWriter();

  TStream& Stream() const { return *stream_; }

  void WriteEnd();
  void WriteString(std::string_view text);
  void WriteInteger(int32_t value);
  void WriteDate(TDateTime value);
  void WriteBoolean(bool value);
  // One String item per line, then End; a null list writes tag 5 and End.
  void WriteStrings(const TStringList* strings);
  // The whole source from its start. A source of 2 GiB or more cannot be
  // described by the int32 size and raises EStreamError before anything is
  // written.
  void WriteStream(TStream& source);

 private:
  std::unique_ptr<TStream> owned_;
  TStream* stream_;
};

// Reads items back. A typed read that meets another tag raises: EPeerError
// with the joined texts when the peer sent error items there, else Exception
// with the reader's own "... espected" text. Items that end early or declare
// more bytes than the stream has left raise EFormatError. The end of the
// stream reads as End.
class TtarqReader {
 public:
  explicit TtarqReader(TStream& stream) : stream_(&stream) {}
  explicit TtarqReader(std::unique_ptr<TStream> stream)
      : owned_(std::move(stream)), stream_(owned_.get()) {}
  TtarqReader(const TtarqReader&) = delete;
  TtarqReader& operator=(const TtarqReader&) = delete;
  virtual ~TtarqReader();

  TStream& Stream() const { return *stream_; }

  // The next tag, left in place for the next read.
  uint8_t PeekTag();
  uint8_t ReadTag();

  void ReadEnd();
  std::string ReadString();
  int32_t ReadInteger();
  TDateTime ReadDate();
  bool ReadBoolean();
  // Appends the texts of a Strings item. A lone End also opens a list (whose
  // texts run to the next End), and at the end of an answer the list is
  // empty.
  void ReadStrings(TStringList& strings);
  // Copies an embedded stream into target. Size 0 leaves target untouched; a
  // memory or file target is first cut to exactly the embedded bytes, others
  // receive them at their position.
  void ReadStream(TStream& target);
  std::string ReadError();

 protected:
  // Called before each text of a list is added. A list costs more memory
  // than its bytes on the wire (an empty text is 5 bytes there), so a reader
  // of outside requests may bound what lists take here by raising.
  virtual void NoteListItem() {}

 private:
  static constexpr int kNoTag = 9;

  void Expect(uint8_t tag, const char* message);
  [[noreturn]] void Unexpected(uint8_t tag, const char* message);
  int ReadByte();
  void ReadFixed(void* buffer, int64_t count);

  std::unique_ptr<TStream> owned_;
  TStream* stream_;
  int peeked_ = kNoTag;
};

}  // namespace tarq
