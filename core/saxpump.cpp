#include "core/saxpump.h"

#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/blockcache.h"
#include "core/saxparser.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/xmlpush.h"

namespace tarq {

namespace {

constexpr size_t kBlockBytes = 128 << 10;
// Blocks waiting for the reading thread; the worker waits beyond that, so a
// slow reader never makes the worker hold the whole document. A megabyte of
// events ahead keeps both threads busy; more only holds memory, since the
// reader is the slower of the two.
constexpr size_t kMaxWaiting = 8;

enum TEventKind : uint32_t { kStart = 1, kEnd = 2, kText = 3 };

size_t AlignedTo8(size_t bytes) { return (bytes + 7) & ~size_t{7}; }

// A start or end tag. The two threads meet in these events, so they are
// kept small: a start tag's counts follow, then its namespace declarations
// (two pointers each: prefix, URI), its attributes and their values.
struct TTagEvent {
  uint8_t Kind;
  uint8_t Stable;  // the name's strings are the parser's dictionary's
  uint16_t Unused;
  uint32_t Bytes;  // of the whole event, a multiple of 8
  const xmlChar* Local;
  const xmlChar* Prefix;
  const xmlChar* Uri;
};

struct TStartCounts {
  uint32_t Namespaces;
  uint32_t Attributes;
};

// An attribute; one in a namespace has its prefix and URI after it, and
// then comes its value.
struct TAttributeEvent {
  const xmlChar* Local;
  uint32_t Length;  // of the value
  uint32_t Qualified;
};

struct TQualifier {
  const xmlChar* Prefix;
  const xmlChar* Uri;
};

struct TTextEvent {
  uint8_t Kind;
  uint8_t Unused[3];
  uint32_t Length;  // the bytes follow
};

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Events in the order they came. The words keep every event aligned for the
// pointers in it; the block does not move while its events are delivered.
// Blocks of the standard size come from a cache the process shares: each
// parse makes a pipe of its own, and without it every parse would write its
// events into fresh pages.
TBlockCache& StandardBlocks() {
  static TBlockCache* blocks = new TBlockCache(kBlockBytes, kMaxWaiting + 4);
  return *blocks;
}

// On a cache line of its own: the worker writes Used at every event into
// one block while the reading thread reads another's at every event, and two
// headers on one line would pass it between the two cores each time.
struct alignas(64) TBlock {
  explicit TBlock(size_t bytes)
      : Memory(bytes == kBlockBytes ? StandardBlocks().Take() : TBlockCache::TBlock(new char[bytes])),
        Capacity(bytes) {}
  TBlockCache::TBlock Memory;  // operator new's alignment serves the pointers in events
  size_t Capacity;
  size_t Used = 0;
  char* Bytes() { return Memory.get(); }
};

// Blocks handed from the worker to the reading thread, and back for reuse.
class TPipe {
 public:
  std::unique_ptr<TBlock> TakeFree(size_t bytes) {
    if (bytes <= kBlockBytes) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<TBlock> block = std::move(free_.back());
        free_.pop_back();
        block->Used = 0;
        return block;
      }
    }
    return std::make_unique<TBlock>(std::max(bytes, kBlockBytes));
  }

  // Worker: waits while enough blocks wait; drops the block once the
  // reading thread has given up.
  void Push(std::unique_ptr<TBlock> block) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return full_.size() < kMaxWaiting || Aborted(); });
    if (Aborted()) return;
    full_.push_back(std::move(block));
    changed_.notify_all();
  }

  // Worker: no more blocks; error is what ended the parse early, if anything.
  void Close(std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    error_ = error;
    changed_.notify_all();
  }

  // Reading thread: the next block, or null once the worker closed.
  std::unique_ptr<TBlock> Pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !full_.empty() || closed_; });
    if (full_.empty()) return nullptr;
    std::unique_ptr<TBlock> block = std::move(full_.front());
    full_.pop_front();
    changed_.notify_all();
    return block;
  }

  void Recycle(std::unique_ptr<TBlock> block) {
    if (block->Capacity != kBlockBytes) return;
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(block));
  }

  // Reading thread: stop the worker at its next event.
  void Abort() {
    std::lock_guard<std::mutex> lock(mutex_);
    aborted_.store(true, std::memory_order_relaxed);
    changed_.notify_all();
  }

  // Asked at every event, so without the lock.
  bool Aborted() const { return aborted_.load(std::memory_order_relaxed); }

  // After the worker has been joined.
  std::exception_ptr Error() const { return error_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<TBlock>> full_;
  std::vector<std::unique_ptr<TBlock>> free_;
  bool closed_ = false;
  std::exception_ptr error_;
  // Read at every event by the worker: on a cache line of its own.
  alignas(64) std::atomic<bool> aborted_{false};
  [[maybe_unused]] char pad_[64 - sizeof(std::atomic<bool>)];
};

// The worker's half: libxml2's events written into blocks.
class TRecorder {
 public:
  explicit TRecorder(TPipe& pipe) : pipe_(pipe) {}

  static void StartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                           const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                           int attributeCount, int defaultedCount, const xmlChar** attributes) {
    TXmlPushParser* driver;
    if (TRecorder* self = Self(context, driver)) {
      try {
        // Defaults from a DTD are left out: DTDs take no part in reading.
        self->RecordStart(driver, localName, prefix, uri, namespaceCount, namespaces,
                          attributeCount - defaultedCount, attributes);
      } catch (...) {
        driver->Capture(std::current_exception());
      }
    }
  }

  static void EndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                         const xmlChar* uri) {
    TXmlPushParser* driver;
    if (TRecorder* self = Self(context, driver)) {
      try {
        // Blanks alone still make the element's text an empty one.
        if (self->pendingBlank_) self->RecordText(" ", 1);
        self->pendingBlank_ = false;
        self->sawText_ = false;
        auto* event = static_cast<TTagEvent*>(self->Reserve(sizeof(TTagEvent)));
        *event = {kEnd, self->StableName(driver, localName, uri), 0, sizeof(TTagEvent),
                  localName, prefix, uri};
      } catch (...) {
        driver->Capture(std::current_exception());
      }
    }
  }

  // The reading thread trims an element's text and drops it at a start
  // tag, so blanks before the first other character are not sent: they only
  // tell that some text came, which one blank before the end tag tells too.
  static void Text(void* context, const xmlChar* bytes, int length) {
    TXmlPushParser* driver;
    if (TRecorder* self = Self(context, driver)) {
      try {
        const char* text = reinterpret_cast<const char*>(bytes);
        auto size = static_cast<size_t>(length);
        if (!self->sawText_) {
          while (size > 0 && IsBlank(*text)) {
            ++text;
            --size;
          }
          if (size == 0) {
            self->pendingBlank_ = self->pendingBlank_ || length > 0;
            return;
          }
          self->sawText_ = true;
          self->pendingBlank_ = false;
        }
        self->RecordText(text, size);
      } catch (...) {
        driver->Capture(std::current_exception());
      }
    }
  }

  // Hands on the block being written.
  void Flush() {
    if (block_ != nullptr && block_->Used != 0) pipe_.Push(std::move(block_));
    block_.reset();
  }

 private:
  static TRecorder* Self(void* context, TXmlPushParser*& driver) {
    driver = TXmlPushParser::From(context);
    if (driver == nullptr) return nullptr;
    auto* self = static_cast<TRecorder*>(driver->Owner());
    if (self->pipe_.Aborted()) {
      // The reading thread has stopped: so does the parse.
      driver->Capture(std::make_exception_ptr(EAbort()));
      return nullptr;
    }
    return self;
  }

  // Room for an event of that many bytes (a multiple of 8) in the block
  // being written.
  void* Reserve(size_t bytes) {
    if (block_ == nullptr || block_->Used + bytes > block_->Capacity) {
      Flush();
      block_ = pipe_.TakeFree(bytes);
    }
    void* room = block_->Bytes() + block_->Used;
    block_->Used += bytes;
    return room;
  }

  // Whether the name's strings are the dictionary's; a pair found so is
  // remembered, since the dictionary keeps its strings for the whole parse.
  uint8_t StableName(TXmlPushParser* driver, const xmlChar* localName, const xmlChar* uri) {
    const auto bits = reinterpret_cast<uintptr_t>(localName) ^ (reinterpret_cast<uintptr_t>(uri) >> 4);
    TKnownName& known = known_[(bits >> 3) % known_.size()];
    if (known.Local == localName && known.Uri == uri) return 1;
    xmlDictPtr dict = driver->Context()->dict;
    if (dict == nullptr || xmlDictOwns(dict, localName) != 1 ||
        (uri != nullptr && xmlDictOwns(dict, uri) != 1))
      return 0;
    known = {localName, uri};
    return 1;
  }

  void RecordText(const char* text, size_t size) {
    auto* event = static_cast<TTextEvent*>(Reserve(sizeof(TTextEvent) + AlignedTo8(size)));
    *event = {kText, {}, static_cast<uint32_t>(size)};
    std::memcpy(event + 1, text, size);
  }

  void RecordStart(TXmlPushParser* driver, const xmlChar* localName, const xmlChar* prefix,
                   const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                   int attributeCount, const xmlChar** attributes) {
    sawText_ = false;
    pendingBlank_ = false;
    const auto declarations = static_cast<size_t>(namespaceCount);
    const auto count = static_cast<size_t>(attributeCount);
    size_t bytes = sizeof(TTagEvent) + sizeof(TStartCounts) + 2 * declarations * sizeof(xmlChar*) +
                   count * sizeof(TAttributeEvent);
    for (size_t i = 0; i < count; ++i) {
      const xmlChar* const* a = attributes + 5 * i;
      if (a[1] != nullptr || a[2] != nullptr) bytes += sizeof(TQualifier);
      bytes += AlignedTo8(static_cast<size_t>(a[4] - a[3]));
    }
    char* room = static_cast<char*>(Reserve(bytes));
    auto* event = reinterpret_cast<TTagEvent*>(room);
    *event = {kStart, StableName(driver, localName, uri), 0, static_cast<uint32_t>(bytes),
              localName, prefix, uri};
    auto* counts = reinterpret_cast<TStartCounts*>(event + 1);
    *counts = {static_cast<uint32_t>(declarations), static_cast<uint32_t>(count)};
    char* at = reinterpret_cast<char*>(counts + 1);
    if (declarations != 0) std::memcpy(at, namespaces, 2 * declarations * sizeof(xmlChar*));
    at += 2 * declarations * sizeof(xmlChar*);
    for (size_t i = 0; i < count; ++i) {
      const xmlChar* const* a = attributes + 5 * i;
      const bool qualified = a[1] != nullptr || a[2] != nullptr;
      const auto size = static_cast<size_t>(a[4] - a[3]);
      *reinterpret_cast<TAttributeEvent*>(at) = {a[0], static_cast<uint32_t>(size),
                                                 qualified ? 1u : 0u};
      at += sizeof(TAttributeEvent);
      if (qualified) {
        *reinterpret_cast<TQualifier*>(at) = {a[1], a[2]};
        at += sizeof(TQualifier);
      }
      if (size != 0) std::memcpy(at, a[3], size);
      at += AlignedTo8(size);
    }
  }

  struct TKnownName {
    const xmlChar* Local = nullptr;
    const xmlChar* Uri = nullptr;
  };

  TPipe& pipe_;
  std::unique_ptr<TBlock> block_;
  std::array<TKnownName, 1024> known_{};
  // Since the last tag: other text than blanks came; only blanks came.
  bool sawText_ = false;
  bool pendingBlank_ = false;
};

// What only the worker touches while it parses, kept off the cache lines of
// the reading thread: sharing a line with what the other thread writes would
// move it between the two at every event.
struct alignas(64) TWorkerSide {
  TWorkerSide(TPipe& pipe, const xmlSAXHandler* handler, const std::string& sourceName)
      : Recorder(pipe), Driver(handler, &Recorder, sourceName, TXmlInput::Declared, 0) {}
  TRecorder Recorder;
  TXmlPushParser Driver;
  char Pad[64];
};

}  // namespace

void FeedStream(TXmlPushParser& driver, TStream& stream) {
  auto* memory = dynamic_cast<TMemoryStream*>(&stream);
  if (memory == nullptr) {
    driver.Parse(stream);
    return;
  }
  const int64_t size = memory->Size();
  const int64_t at = std::min(memory->Position(), size);
  memory->SetPosition(size);
  driver.Parse(std::string_view(static_cast<const char*>(memory->Memory()) + at,
                                static_cast<size_t>(size - at)));
}

bool TSaxEventPump::Suits(TStream& stream) {
  if (dynamic_cast<TMemoryStream*>(&stream) == nullptr && dynamic_cast<TFileStream*>(&stream) == nullptr)
    return false;
  return stream.Size() - stream.Position() >= kMinimumBytes;
}

bool TSaxEventPump::Parse(TMSXMLParser& parser, TStream& stream, const std::string& sourceName,
                          TXmlError& error) {
  auto pipe = std::make_unique<TPipe>();
  xmlSAXHandler handler;
  InitReadingHandler(handler);
  handler.startElementNs = &TRecorder::StartElement;
  handler.endElementNs = &TRecorder::EndElement;
  handler.characters = &TRecorder::Text;
  handler.cdataBlock = &TRecorder::Text;
  handler.ignorableWhitespace = &TRecorder::Text;
  // Made and freed here: the events point into the driver's dictionary
  // until the last of them has been delivered.
  auto workerSide = std::make_unique<TWorkerSide>(*pipe, &handler, sourceName);
  TXmlPushParser& driver = workerSide->Driver;
  TRecorder& recorder = workerSide->Recorder;
  parser.Prepare(driver);

  std::thread worker;
  try {
    worker = std::thread([&] {
      std::exception_ptr failure;
      try {
        FeedStream(driver, stream);
      } catch (...) {
        failure = std::current_exception();
      }
      // What came before a failure is delivered, as it would have been.
      try {
        recorder.Flush();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
      pipe->Close(failure);
    });
  } catch (const std::system_error&) {
    return false;  // no thread to be had: nothing is read yet
  }

  std::exception_ptr failure;
  // The attributes of a start tag in libxml2's layout, as TAttrList reads them.
  std::vector<const xmlChar*> attributes;
  try {
    while (std::unique_ptr<TBlock> block = pipe->Pop()) {
      for (size_t at = 0; at < block->Used;) {
        const char* event = block->Bytes() + at;
        const uint8_t kind = static_cast<uint8_t>(*event);
        if (kind == kText) {
          const auto* text = reinterpret_cast<const TTextEvent*>(event);
          parser.DeliverText(reinterpret_cast<const char*>(text + 1), text->Length);
          at += sizeof(TTextEvent) + AlignedTo8(text->Length);
          continue;
        }
        const auto* tag = reinterpret_cast<const TTagEvent*>(event);
        const TMSXMLParser::TElementName name{nullptr, tag->Local, tag->Prefix, tag->Uri,
                                              tag->Stable != 0};
        at += tag->Bytes;
        if (kind == kEnd) {
          parser.DeliverEnd(name);
          continue;
        }
        const auto* counts = reinterpret_cast<const TStartCounts*>(tag + 1);
        auto** namespaces = reinterpret_cast<const xmlChar**>(const_cast<TStartCounts*>(counts + 1));
        const char* record = reinterpret_cast<const char*>(namespaces + 2 * counts->Namespaces);
        attributes.resize(5 * size_t{counts->Attributes});
        const xmlChar** a = attributes.data();
        for (uint32_t i = 0; i < counts->Attributes; ++i, a += 5) {
          const auto* attribute = reinterpret_cast<const TAttributeEvent*>(record);
          record += sizeof(TAttributeEvent);
          a[0] = attribute->Local;
          a[1] = a[2] = nullptr;
          if (attribute->Qualified != 0) {
            const auto* qualifier = reinterpret_cast<const TQualifier*>(record);
            record += sizeof(TQualifier);
            a[1] = qualifier->Prefix;
            a[2] = qualifier->Uri;
          }
          a[3] = reinterpret_cast<const xmlChar*>(record);
          a[4] = a[3] + attribute->Length;
          record += AlignedTo8(attribute->Length);
        }
        parser.DeliverStart(name, static_cast<int>(counts->Namespaces), namespaces,
                            static_cast<int>(counts->Attributes), attributes.data());
      }
      pipe->Recycle(std::move(block));
    }
  } catch (...) {
    failure = std::current_exception();
    pipe->Abort();
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
  if (pipe->Error()) std::rethrow_exception(pipe->Error());
  error = driver.Error();
  return true;
}

}  // namespace tarq
