#include "core/tarqrecords.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/codepage.h"
#include "platform/endian.h"
#include "platform/streams.h"
#include "platform/stringlist.h"

namespace tarq {

namespace {

constexpr int64_t kCopyChunk = 32768;

// What the stream has left to read, or -1 when it cannot tell (a pipe or a
// socket): then bytes are taken as they come, so a false length costs no
// more memory than the bytes that really arrive.
int64_t BytesLeft(TStream& stream) {
  try {
    return std::max<int64_t>(stream.Size() - stream.Position(), 0);
  } catch (const Exception&) {
    return -1;
  }
}

// Raises for a negative length and for one beyond what the stream has left
// when it can tell; returns what it has left, or -1.
int64_t CheckDeclared(TStream& stream, int64_t declared, const char* what) {
  if (declared < 0)
    throw EFormatError(std::string("tarqReader: negative ") + what + " " + std::to_string(declared));
  const int64_t left = BytesLeft(stream);
  if (left >= 0 && declared > left)
    throw EFormatError(std::string("tarqReader: ") + what + " " + std::to_string(declared) +
                       " exceeds the " + std::to_string(left) + " bytes left");
  return left;
}

// Pipes and sockets may hand over fewer bytes than asked while more are on
// the way, so a short read only means the end when nothing more comes.
int64_t ReadFull(TStream& stream, void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t n = stream.Read(p + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

[[noreturn]] void EndsEarly() { throw EFormatError("tarqReader: the record ends early"); }

// Hands count bytes of the source to take, a chunk at a time as they
// arrive: whatever the declared count, memory is spent only on bytes that
// really came.
template <class Take>
void CopyArriving(TStream& source, int64_t count, Take take) {
  uint8_t chunk[kCopyChunk];
  while (count > 0) {
    const int64_t n = source.Read(chunk, std::min(count, kCopyChunk));
    // A source that stops giving bytes is not waited for.
    if (n <= 0) EndsEarly();
    take(chunk, n);
    count -= n;
  }
}

// Whether the target is one whose size the copy may set in advance.
bool CanPresize(TStream& stream) {
  return dynamic_cast<TMemoryStream*>(&stream) != nullptr ||
         dynamic_cast<TFileStream*>(&stream) != nullptr;
}

void CheckInt32Size(int64_t size, const char* what) {
  if (size > std::numeric_limits<int32_t>::max())
    throw EStreamError(std::string("tarqWriter: ") + what + " of " + std::to_string(size) +
                       " bytes is too large for its int32 length");
}

}  // namespace

void WriteUtf8Text(std::string_view text, TStream& stream) {
  CheckInt32Size(static_cast<int64_t>(text.size()), "a text");
  uint8_t length[4];
  PutLE32(length, static_cast<uint32_t>(text.size()));
  stream.WriteBuffer(length, 4);
  if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

std::string ReadUtf8Text(TStream& stream) {
  uint8_t field[4];
  if (ReadFull(stream, field, 4) != 4) EndsEarly();
  const int32_t length = static_cast<int32_t>(GetLE32(field));
  const int64_t left = CheckDeclared(stream, length, "text length");
  std::string text;
  // Only a length the stream is known to hold is reserved in advance.
  if (left >= 0) text.reserve(static_cast<size_t>(length));
  CopyArriving(stream, length, [&](const uint8_t* bytes, int64_t n) {
    text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  });
  for (unsigned char c : text)
    if (c >= 0x80) return Utf8Sanitize(text);
  return text;
}

// ---------------------------------------------------------------------------
// TtarqWriter

TtarqWriter::~TtarqWriter() = default;

void TtarqWriter::WriteEnd() { stream_->WriteBuffer(&tagEnd, 1); }

void TtarqWriter::WriteString(std::string_view text) {
  stream_->WriteBuffer(&tagString, 1);
  WriteUtf8Text(text, *stream_);
}

void TtarqWriter::WriteInteger(int32_t value) {
  uint8_t item[5] = {tagInteger};
  PutLE32(item + 1, static_cast<uint32_t>(value));
  stream_->WriteBuffer(item, sizeof item);
}

void TtarqWriter::WriteDate(TDateTime value) {
  uint8_t item[9] = {tagDate};
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutLE64(item + 1, bits);
  stream_->WriteBuffer(item, sizeof item);
}

void TtarqWriter::WriteBoolean(bool value) {
  const uint8_t item[2] = {tagBoolean, static_cast<uint8_t>(value ? 1 : 0)};
  stream_->WriteBuffer(item, sizeof item);
}

void TtarqWriter::WriteStrings(const TStringList* strings) {
  stream_->WriteBuffer(&tagStrings, 1);
  if (strings != nullptr)
    for (int i = 0; i < strings->Count(); ++i) WriteString(strings->Strings(i));
  WriteEnd();
}

void TtarqWriter::WriteStream(TStream& source) {
  const int64_t size = source.Size();
  CheckInt32Size(size, "a stream");
  uint8_t head[5] = {tagStream};
  PutLE32(head + 1, static_cast<uint32_t>(size));
  stream_->WriteBuffer(head, sizeof head);
  if (size <= 0) return;
  source.SetPosition(0);
  if (CanPresize(*stream_)) {
    const int64_t position = stream_->Position();
    if (stream_->Size() < position + size) stream_->SetSize(position + size);
    stream_->SetPosition(position);
  }
  stream_->CopyFrom(source, size);
}

// ---------------------------------------------------------------------------
// TtarqReader

TtarqReader::~TtarqReader() = default;

int TtarqReader::ReadByte() {
  uint8_t b;
  return stream_->Read(&b, 1) == 1 ? b : -1;
}

void TtarqReader::ReadFixed(void* buffer, int64_t count) {
  if (ReadFull(*stream_, buffer, count) != count) EndsEarly();
}

uint8_t TtarqReader::PeekTag() {
  if (peeked_ == kNoTag) {
    const int b = ReadByte();
    peeked_ = b < 0 ? tagEnd : b;
  }
  return static_cast<uint8_t>(peeked_);
}

uint8_t TtarqReader::ReadTag() {
  if (peeked_ != kNoTag) {
    const int tag = peeked_;
    peeked_ = kNoTag;
    return static_cast<uint8_t>(tag);
  }
  const int b = ReadByte();
  return b < 0 ? tagEnd : static_cast<uint8_t>(b);
}

void TtarqReader::Unexpected(uint8_t tag, const char* message) {
  std::string errors;
  int next = tag;
  while (next == tagError) {
    errors += "\r\n";
    errors += ReadUtf8Text(*stream_);
    next = ReadByte();
  }
  if (!errors.empty()) throw EPeerError(errors);
  throw Exception(message);
}

void TtarqReader::Expect(uint8_t tag, const char* message) {
  const uint8_t found = ReadTag();
  if (found != tag) Unexpected(found, message);
}

void TtarqReader::ReadEnd() { Expect(tagEnd, "tarqReader:End espected"); }

std::string TtarqReader::ReadString() {
  Expect(tagString, "tarqReader:String espected");
  return ReadUtf8Text(*stream_);
}

int32_t TtarqReader::ReadInteger() {
  Expect(tagInteger, "tarqReader:Integer espected");
  uint8_t field[4];
  ReadFixed(field, 4);
  return static_cast<int32_t>(GetLE32(field));
}

TDateTime TtarqReader::ReadDate() {
  Expect(tagDate, "tarqReader:Date espected");
  uint8_t field[8];
  ReadFixed(field, 8);
  const uint64_t bits = GetLE64(field);
  TDateTime value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool TtarqReader::ReadBoolean() {
  Expect(tagBoolean, "tarqReader:Boolean espected");
  uint8_t b;
  ReadFixed(&b, 1);
  return b != 0;
}

void TtarqReader::ReadStrings(TStringList& strings) {
  const uint8_t tag = ReadTag();
  if (tag != tagStrings && tag != tagEnd) Unexpected(tag, "tarqReader:Strings espected");
  while (PeekTag() != tagEnd) {
    std::string text = ReadString();
    NoteListItem();
    strings.Add(text);
  }
  ReadEnd();
}

void TtarqReader::ReadStream(TStream& target) {
  Expect(tagStream, "tarqReader:Stream espected");
  uint8_t field[4];
  ReadFixed(field, 4);
  const int32_t size = static_cast<int32_t>(GetLE32(field));
  if (size <= 0) return;
  const int64_t left = CheckDeclared(*stream_, size, "stream size");
  if (CanPresize(target)) {
    // Sized in advance only for bytes the source is known to hold; from a
    // pipe or a socket the target grows as they come.
    target.SetSize(left >= 0 ? size : 0);
    target.SetPosition(0);
  }
  CopyArriving(*stream_, size,
               [&](const uint8_t* bytes, int64_t n) { target.WriteBuffer(bytes, n); });
}

std::string TtarqReader::ReadError() {
  if (ReadTag() != tagError) throw Exception("Error espected");
  return ReadUtf8Text(*stream_);
}

}  // namespace tarq
