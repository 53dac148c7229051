// Write streams whose content replaces the stored data only at the end: a
// local file written under a temporary name, an HTTP body sent in one
// request, and the filters over them. Commit says whether the data arrived;
// a stream freed without Commit or Discard commits then, as a fallback that
// cannot report a failure.
#pragma once

#include "platform/streams.h"

namespace tarq {

class TCommitStream : public TStream {
 public:
  // Makes the written content the stored data. Raises when it could not:
  // the stored data then stays as it was. Nothing happens a second time.
  virtual void Commit() = 0;
  // Drops what was written; the stored data stays as it was.
  virtual void Discard() = 0;
};

// Commit or Discard of a stream that is a TCommitStream; nothing for others.
void CommitStream(TStream& stream);
void DiscardStream(TStream& stream);

}  // namespace tarq
