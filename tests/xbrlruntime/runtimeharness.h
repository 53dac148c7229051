// Drives the runtime library the way the system does: loaded with dlopen,
// commands sent through process2 with request and answer streams, "^"
// bodies UCL-packed in 32 KiB blocks, errors caught by the callback.
#pragma once

#include <memory>
#include <string>

#include "core/tarqrecords.h"
#include "platform/streams.h"
#include "xbrlruntime/entry/runtimeentry.h"

namespace tarq::test {

// The loaded library and its entries; one per test process.
struct TRuntimeLibrary {
  void* Handle = nullptr;
  TarqProcess2Entry Process2 = nullptr;
  TarqProcessEntry Process = nullptr;
  TarqShutdownEntry Shutdown = nullptr;
  TarqCreateTaxisParserEntry CreateTaxisParser = nullptr;
  TarqFreeTaxisParserEntry FreeTaxisParser = nullptr;
  TarqClearTaxisParserEntry ClearTaxisParser = nullptr;
  TarqAddTaxisParserConceptEntry AddTaxisParserConcept = nullptr;
  TarqRunTaxisParserEntry RunTaxisParser = nullptr;
};

// Loads on first use and raises when the library or an entry is missing.
const TRuntimeLibrary& Runtime();

// A runtime stream over a memory stream of the test.
struct TTestStream : TarqStream {
  explicit TTestStream(TMemoryStream& stream);
  TarqStream* Get() { return this; }

  TMemoryStream* Memory;
};

// What the client passes besides the command.
struct TCallOptions {
  std::string DataRoot = "c:\\xbrl-reps";
  std::string BackupFolder;
  int BackupInterval = 15;
};

// The answer of one call: the callback's text and the (unpacked) body.
struct TAnswer {
  std::string Error;
  int Callbacks = 0;
  TMemoryStream Body;

  TtarqReader& Reader();
  // The texts of the error records the body consists of (CR LF before each).
  std::string ErrorRecords();

 private:
  std::unique_ptr<TtarqReader> reader_;
};

// One command: the place is written first, the test adds the arguments.
class TCall {
 public:
  TCall(std::string command, const std::string& place);

  TtarqWriter& Args() { return writer_; }
  std::unique_ptr<TAnswer> Run(const TCallOptions& options = {});

 private:
  std::string command_;
  TMemoryStream request_;
  TtarqWriter writer_;
};

// Packs a body as the client does for "^" commands, and unpacks one.
void PackBody(TMemoryStream& plain, TMemoryStream& packed);
void UnpackBody(TMemoryStream& packed, TMemoryStream& plain);

}  // namespace tarq::test
