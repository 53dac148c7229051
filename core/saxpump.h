// Reading a large document in two halves that overlap: libxml2 parses on a
// worker thread and records its events, and the reading thread delivers them
// to the reader, in order, as a parse on that thread would.
#pragma once

#include <cstdint>
#include <string>

#include "platform/xmlerror.h"

struct _xmlSAXHandler;

namespace tarq {

class TMSXMLParser;
class TStream;

// The SAX2 handler every reading parse starts from (defined with the reading
// base): libxml2's own DTD callbacks, which keep entity declarations so that
// references to them are not errors, and nothing for references, processing
// instructions and comments.
void InitReadingHandler(_xmlSAXHandler& handler);

class TXmlPushParser;
// Feeds the stream from its position to its end to driver. A memory
// stream's bytes are handed over where they lie, without a copy, and the
// stream is left at its end.
void FeedStream(TXmlPushParser& driver, TStream& stream);

class TSaxEventPump {
 public:
  // Whether reading stream is worth a worker: a memory or file stream (read
  // from another thread without harm) with at least this much left. Handing
  // events between two cores costs about a third more processor time than
  // reading on one; below a few megabytes it buys a tenth of the wall time
  // or less (a millisecond at 1 MB), above it a quarter and more.
  static constexpr int64_t kMinimumBytes = 2 << 20;
  static bool Suits(TStream& stream);

  // Parses stream from its position to its end, delivering every event to
  // parser on the calling thread, and sets error to the parse's error record
  // (empty when the document was read whole). An exception of an event
  // operation or of the stream propagates once the worker has stopped.
  // False, with nothing read, when no worker thread could be started.
  static bool Parse(TMSXMLParser& parser, TStream& stream, const std::string& sourceName,
                    TXmlError& error);
};

}  // namespace tarq
