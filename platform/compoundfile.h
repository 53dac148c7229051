// Compound files (the OLE2 structured storage that .xls workbooks live in):
// a reader of the streams of a file's root storage, and a writer of a file
// made of root-level streams.
//
// The reader takes bytes from outside: every sector number, chain, count and
// size is checked against the file, chains that loop or end early are
// refused, and nothing is allocated beyond what the file's size allows.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarq {

class TCompoundFileReader {
 public:
  // Reads the header, the allocation tables and the directory. Raises
  // EFormatError, naming sourceName, when the bytes are not a sound compound
  // file. bytes must outlive the reader.
  TCompoundFileReader(std::string_view bytes, const std::string& sourceName);

  // The names of the streams directly in the root storage, in directory order.
  std::vector<std::string> StreamNames() const;
  // Whether the root storage holds a stream of that name (ASCII letters
  // compare without case, as the format asks).
  bool HasStream(std::string_view name) const;
  // The content of that root-level stream. Raises EFormatError when it is
  // missing or its sectors are damaged.
  std::string ReadStream(std::string_view name) const;

 private:
  struct TEntry {
    std::string Name;  // UTF-8
    uint8_t Type = 0;  // 1 storage, 2 stream, 5 root
    uint32_t Left = 0, Right = 0, Child = 0;
    uint32_t Start = 0;
    uint64_t Size = 0;
  };

  [[noreturn]] void Fail(const std::string& why) const;
  uint32_t SectorCount() const;
  // The sectors of a chain in order; at most limit of them, or exactly
  // `exact` when that is not 0.
  std::vector<uint32_t> Chain(const std::vector<uint32_t>& table, uint32_t start,
                              size_t sectorLimit, size_t exact, const char* what) const;
  std::string ReadChain(const std::vector<uint32_t>& sectors, uint64_t size) const;
  const TEntry* FindEntry(std::string_view name) const;

  std::string_view bytes_;
  std::string source_;
  uint32_t sectorShift_ = 9;
  uint32_t miniCutoff_ = 4096;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> miniFat_;
  std::vector<TEntry> entries_;
  std::vector<uint32_t> rootStreams_;  // indexes into entries_
  std::string miniStream_;
};

// A version 3 compound file (512-byte sectors) whose root storage holds the
// named streams, in the given order. A stream shorter than 4,096 bytes is
// padded with zeros to that length so that it lives in ordinary sectors;
// the formats written this way ignore bytes after their end.
std::string WriteCompoundFile(const std::vector<std::pair<std::string, std::string>>& streams);

}  // namespace tarq
