/*
 * Loads the runtime library once per process and sends one command at a time through its process2
 * entry, letting the runtime read and write the test's memory streams through a shared vtable.
 * TCall gathers the place and arguments in request_, packs them when the command starts with '^',
 * and passes request and answer streams to process2 with Collect as the error callback. It then
 * unpacks the raw answer into TAnswer::Body, which is read either through one lasting reader or as
 * a run of error records.
 */
#include "tests/xbrlruntime/runtimeharness.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/uclstream.h"

namespace tarq::test {

namespace {

// Looks up one exported symbol and casts it to its entry type; a missing symbol raises with its
// name.
template <typename T>
T Entry(void* handle, const char* name) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) throw std::runtime_error(std::string("missing entry ") + name);
  return reinterpret_cast<T>(symbol);
}

TRuntimeLibrary Load() {
  TRuntimeLibrary lib;
  // RTLD_NOW resolves every symbol at load, so a library with unresolved ones fails here rather
  // than on a later call.
  lib.Handle = ::dlopen(TARQ_RUNTIME_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (lib.Handle == nullptr) throw std::runtime_error(::dlerror());
  lib.Process2 = Entry<TarqProcess2Entry>(lib.Handle, "process2");
  lib.Process = Entry<TarqProcessEntry>(lib.Handle, "process");
  lib.Shutdown = Entry<TarqShutdownEntry>(lib.Handle, "shutdown");
  lib.CreateTaxisParser = Entry<TarqCreateTaxisParserEntry>(lib.Handle, "CreateTaxisParser");
  lib.FreeTaxisParser = Entry<TarqFreeTaxisParserEntry>(lib.Handle, "FreeTaxisParser");
  lib.ClearTaxisParser = Entry<TarqClearTaxisParserEntry>(lib.Handle, "ClearTaxisParser");
  lib.AddTaxisParserConcept =
      Entry<TarqAddTaxisParserConceptEntry>(lib.Handle, "AddTaxisParserConcept");
  lib.RunTaxisParser = Entry<TarqRunTaxisParserEntry>(lib.Handle, "RunTaxisParser");
  return lib;
}

// Passes the byte count back through done when asked for it and always returns 0, even at the end
// of the stream.
int32_t StreamRead(TarqStream* self, void* buffer, uint32_t count, uint32_t* done) {
  TMemoryStream* stream = static_cast<TTestStream*>(self)->Memory;
  const int64_t n = stream->Read(buffer, count);
  if (done != nullptr) *done = static_cast<uint32_t>(n);
  return 0;
}

int32_t StreamWrite(TarqStream* self, const void* buffer, uint32_t count, uint32_t* done) {
  TMemoryStream* stream = static_cast<TTestStream*>(self)->Memory;
  const int64_t n = stream->Write(buffer, count);
  if (done != nullptr) *done = static_cast<uint32_t>(n);
  return 0;
}

// Origins above 2 are refused with -1; the others are cast straight to TSeekOrigin, so both
// numberings must agree.
int32_t StreamSeek(TarqStream* self, int64_t move, uint32_t origin, uint64_t* position) {
  if (origin > 2) return -1;
  TMemoryStream* stream = static_cast<TTestStream*>(self)->Memory;
  const int64_t p = stream->Seek(move, static_cast<TSeekOrigin>(origin));
  if (position != nullptr) *position = static_cast<uint64_t>(p);
  return 0;
}

// Shared by every TTestStream, in the order read, write, seek.
const TarqStreamVtbl kVtbl = {StreamRead, StreamWrite, StreamSeek};

// Each runtime error increments Callbacks, and only the last message is kept.
void Collect(const char* message, void* user) {
  auto* answer = static_cast<TAnswer*>(user);
  ++answer->Callbacks;
  answer->Error = message;
}

}  // namespace

// A function-local static loads the library on the first call; if Load throws, the next call tries
// again.
const TRuntimeLibrary& Runtime() {
  static TRuntimeLibrary lib = Load();
  return lib;
}

TTestStream::TTestStream(TMemoryStream& stream) : TarqStream{&kVtbl}, Memory(&stream) {}

TtarqReader& TAnswer::Reader() {
  // The reader is made only once, so successive reads go on where the last one stopped; the body
  // is rewound only at that point.
  if (reader_ == nullptr) {
    Body.SetPosition(0);
    reader_ = std::make_unique<TtarqReader>(Body);
  }
  return *reader_;
}

// Rewinds the body and reads every leading error record; anything after them, or any bytes left
// past the end tag, raises.
std::string TAnswer::ErrorRecords() {
  Body.SetPosition(0);
  TtarqReader reader(Body);
  std::string texts;
  while (reader.PeekTag() == tagError) texts += "\r\n" + reader.ReadError();
  if (reader.PeekTag() != tagEnd || Body.Position() != Body.Size())
    throw std::runtime_error("the answer holds more than error records");
  return texts;
}

// The place is the first item of every request.
TCall::TCall(std::string command, const std::string& place)
    : command_(std::move(command)), writer_(request_) {
  writer_.WriteString(place);
}

std::unique_ptr<TAnswer> TCall::Run(const TCallOptions& options) {
  auto answer = std::make_unique<TAnswer>();
  const bool packed = command_.starts_with('^');
  TMemoryStream request;
  if (packed)
    PackBody(request_, request);
  else
    request.LoadFromStream(request_);
  request.SetPosition(0);
  TMemoryStream raw;
  TTestStream in(request);
  TTestStream out(raw);
  // The flags argument is 0, and answer.get() comes back to Collect as its user pointer.
  Runtime().Process2(command_.c_str(), in.Get(), out.Get(), 0, options.DataRoot.c_str(),
                     options.BackupFolder.c_str(), options.BackupInterval, Collect, answer.get());
  if (packed)
    UnpackBody(raw, answer->Body);
  else
    answer->Body.LoadFromStream(raw);
  answer->Body.SetPosition(0);
  return answer;
}

void PackBody(TMemoryStream& plain, TMemoryStream& packed) {
  TUclCompressionStream packer(packed, 5, 0x8000, 0x8000);
  packer.WriteBuffer(plain.Memory(), plain.Size());
  // Flush pushes out the bytes still held in the current block before the packer goes.
  packer.Flush();
}

// Rewinds the packed stream and appends the plain bytes in 64 KiB reads until the unpacker returns
// 0; the plain stream is left at its end.
void UnpackBody(TMemoryStream& packed, TMemoryStream& plain) {
  packed.SetPosition(0);
  TUclDecompressionStream unpacker(packed, 0x8000);
  uint8_t buffer[65536];
  for (int64_t n; (n = unpacker.Read(buffer, sizeof buffer)) > 0;) plain.WriteBuffer(buffer, n);
}

}  // namespace tarq::test
