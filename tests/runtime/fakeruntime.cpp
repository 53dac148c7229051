/*
 * Replaces the process2 entry of a runtime entry table with a recorder for the life of a
 * TFakeRuntime, and restores the table at the end. The table holds a plain function pointer, so
 * each of the two tables gets its own template instance, which forwards to the object kept in a
 * matching slot of a file-level array. Run reads the whole request, unpacks it for "^" commands,
 * decodes it to item text and records the call under the mutex. The handler then writes the
 * answer, which is packed again for "^" commands.
 */
#include "tests/runtime/fakeruntime.h"

#include <stdexcept>

#include "core/uclstream.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"

namespace tarq::testing {

namespace {

// Slot 1 serves RuntimeProxyLib and slot 0 any other table; a second fake on the same table
// replaces the first one here.
TFakeRuntime* active[2] = {nullptr, nullptr};

// One instance per slot gives a function pointer with no context that still reaches the right
// object.
template <int Slot>
void FakeProcess2(const char* command, TarqStream* request, TarqStream* answer, int32_t reserved,
                  const char* dataRoot, const char* backupFolder, int32_t interval,
                  TarqErrorCallback onError, void* user) {
  active[Slot]->Run(command, request, answer, reserved, dataRoot, backupFolder, interval, onError,
                    user);
}

std::string ReadAll(TarqStream* stream) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    uint32_t got = 0;
    if (stream->vtbl->Read(stream, buffer, sizeof buffer, &got) < 0)
      throw std::runtime_error("the request stream failed");
    // A read of zero bytes ends the request; a negative status throws instead.
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

void WriteAll(TarqStream* stream, const std::string& bytes) {
  uint32_t done = 0;
  // The answer must go out in a single Write that takes every byte, or Run throws.
  if (stream->vtbl->Write(stream, bytes.data(), static_cast<uint32_t>(bytes.size()), &done) < 0 ||
      done != bytes.size())
    throw std::runtime_error("the answer stream failed");
}

std::string Unpack(const std::string& packed) {
  TMemoryStream source;
  source.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
  source.SetPosition(0);
  TUclDecompressionStream unpacker(source, 0x8000);
  std::string plain;
  char buffer[4096];
  for (int64_t n; (n = unpacker.Read(buffer, sizeof buffer)) > 0;) plain.append(buffer, n);
  return plain;
}

// Dates print as their floating value, so 1.5 shows as D1.5 in the item text.
std::string DateText(TDateTime value) { return FloatToStr(value); }

}  // namespace

TFakeRuntime::TFakeRuntime(TRuntimeLib& table)
    : table_(table), saved_(table), slot_(&table == &RuntimeProxyLib() ? 1 : 0) {
  active[slot_] = this;
  // Resetting the table first leaves every entry but process2 at its default value while the fake
  // is active.
  table_ = TRuntimeLib();
  table_.process2 = slot_ == 0 ? &FakeProcess2<0> : &FakeProcess2<1>;
}

TFakeRuntime::~TFakeRuntime() {
  // Puts back the whole table copied in saved_ at construction, then frees the slot.
  table_ = saved_;
  active[slot_] = nullptr;
}

void TFakeRuntime::SetHandler(TFakeHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<TFakeCall> TFakeRuntime::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

size_t TFakeRuntime::CallCount() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

void TFakeRuntime::Run(const char* command, TarqStream* request, TarqStream* answer,
                       int32_t reserved, const char* dataRoot, const char* backupFolder,
                       int32_t interval, TarqErrorCallback onError, void* user) {
  TFakeCall call;
  call.Command = command;
  call.Reserved = reserved;
  // Null folder arguments are recorded as the text (null), so a test can tell them from an empty
  // string.
  call.DataRoot = dataRoot != nullptr ? dataRoot : "(null)";
  call.BackupFolder = backupFolder != nullptr ? backupFolder : "(null)";
  call.BackupInterval = interval;
  call.RawRequest = ReadAll(request);
  const bool packed = call.Command.starts_with('^');
  TMemoryStream body;
  // For plain commands PlainRequest equals RawRequest.
  call.PlainRequest = packed ? Unpack(call.RawRequest) : call.RawRequest;
  body.WriteBuffer(call.PlainRequest.data(), static_cast<int64_t>(call.PlainRequest.size()));
  body.SetPosition(0);
  call.Items = DescribeItems(body);

  TFakeHandler handler;
  {
    std::lock_guard lock(mutex_);
    // The call is recorded before the handler runs, so Calls shows it even if the handler throws.
    calls_.push_back(call);
    handler = handler_;
  }
  TMemoryStream items;
  TtarqWriter writer(items);
  // The handler runs outside the lock; report forwards each text, together with the caller's user
  // pointer, to onError.
  if (handler) handler(call, writer, [&](const std::string& text) { onError(text.c_str(), user); });
  std::string bytes(static_cast<const char*>(items.Memory()), items.Size());
  WriteAll(answer, packed ? PackCommandBody(bytes) : bytes);
}

std::string DescribeItems(TStream& body) {
  std::string text;
  auto item = [&](const std::string& part) {
    if (!text.empty()) text += ' ';
    text += part;
  };
  TtarqReader reader(body);
  for (;;) {
    // Reading stops at the end of the body, so an empty body gives an empty text.
    if (body.Position() >= body.Size()) break;
    switch (reader.PeekTag()) {
      case tagString: item("S'" + reader.ReadString() + "'"); break;
      case tagInteger: item("I" + IntToStr(reader.ReadInteger())); break;
      case tagDate: item("D" + DateText(reader.ReadDate())); break;
      case tagBoolean: item(reader.ReadBoolean() ? "B1" : "B0"); break;
      case tagStrings: {
        TStringList list;
        reader.ReadStrings(list);
        std::string joined;
        for (int i = 0; i < list.Count(); ++i) joined += (i > 0 ? "|" : "") + list[i];
        item("L[" + joined + "]");
        break;
      }
      case tagStream: {
        TMemoryStream stream;
        reader.ReadStream(stream);
        item("T'" + std::string(static_cast<const char*>(stream.Memory()), stream.Size()) + "'");
        break;
      }
      case tagError: item("E'" + reader.ReadError() + "'"); break;
      case tagEnd: reader.ReadEnd(); item("End"); break;
      // The walk stops at an unknown tag after printing its number as ?n.
      default: item("?" + IntToStr(reader.ReadTag())); return text;
    }
  }
  return text;
}

std::string PackCommandBody(const std::string& plain) {
  TMemoryStream packed;
  {
    // The packer is scoped so it is flushed and destroyed before the packed bytes are read.
    TUclCompressionStream packer(packed, 5, 0x8000, 0x8000);
    packer.WriteBuffer(plain.data(), static_cast<int64_t>(plain.size()));
    packer.Flush();
  }
  return std::string(static_cast<const char*>(packed.Memory()), packed.Size());
}

}  // namespace tarq::testing
