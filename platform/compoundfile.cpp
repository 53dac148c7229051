/*
 * Reads and writes compound files: a header followed by fixed-size sectors that an allocation
 * table (the FAT) links into chains, with a directory of 128-byte entries naming the streams. The
 * reader's constructor checks the header, gathers the FAT from the header's list and the DIFAT
 * chain, reads the directory, collects the streams reachable from the root, and loads the mini
 * stream and its table; ReadStream then follows the FAT or the mini table according to whether the
 * stream's size is below miniCutoff_. Every chain goes through Chain, which refuses chains that
 * run out of range, loop or are too long, and Fail reports any damage by throwing EFormatError.
 * WriteCompoundFile lays out 512-byte sectors and pads each stream so none needs the mini stream.
 */
#include "platform/compoundfile.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/codepage.h"
#include "platform/endian.h"
#include "platform/exceptions.h"

namespace tarq {

namespace {

// The eight bytes a compound file starts with, checked by the reader and written by the writer.
constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// Markers stored in allocation table entries in place of a next sector number; kMaxRegularSector
// caps ordinary sector numbers.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kDifatSector = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
// The header fills the first sector slot, so sector n starts at byte (n + 1) << shift.
constexpr size_t kHeaderSize = 512;
// The header holds up to 109 FAT sector numbers; the rest go in DIFAT sectors.
constexpr size_t kHeaderDifat = 109;
constexpr size_t kEntrySize = 128;
// Mini sectors are 1 << 6 = 64 bytes.
constexpr uint32_t kMiniShift = 6;

// Stream names match without regard to ASCII case only; any other character must match byte for
// byte.
bool SameAsciiText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
           return up(x) == up(y);
         });
}

}  // namespace

// Never returns; the message names source_.
void TCompoundFileReader::Fail(const std::string& why) const {
  throw EFormatError("Книга Excel \"" + source_ + "\" повреждена: " + why);
}

// With 512-byte sectors and a file of 512 + 1000 bytes, the 1000 bytes after the header count as 2
// sectors.
uint32_t TCompoundFileReader::SectorCount() const {
  // A last sector cut short still counts: the bytes it lacks are checked
  // when they are read.
  const size_t size = (size_t{1} << sectorShift_);
  const size_t body = bytes_.size() - std::min(bytes_.size(), size);
  return static_cast<uint32_t>(std::min<size_t>((body + size - 1) / size, kMaxRegularSector));
}

// exact, when nonzero, is both the cap and the required length; otherwise limit caps the chain.
// With exact 3 and a chain 5, 9, 2, 7 the result is 5, 9, 2, and 7 is never checked.
std::vector<uint32_t> TCompoundFileReader::Chain(const std::vector<uint32_t>& table, uint32_t start,
                                                 size_t limit, size_t exact,
                                                 const char* what) const {
  std::vector<uint32_t> chain;
  if (exact != 0) limit = exact;
  std::vector<bool> seen(table.size(), false);
  uint32_t sector = start;
  // The other markers are at least kMaxRegularSector + 2, above any table size this reader builds,
  // so they fail as out-of-range sectors.
  while (sector != kEndOfChain) {
    if (exact != 0 && chain.size() == exact) break;  // the rest of a longer chain is unused
    if (sector >= table.size())
      Fail(std::string(what) + " указывает на сектор " + std::to_string(sector) + ", которого нет");
    if (seen[sector]) Fail(std::string(what) + " замкнута в кольцо");
    if (chain.size() >= limit) Fail(std::string(what) + " длиннее файла");
    seen[sector] = true;
    chain.push_back(sector);
    sector = table[sector];
  }
  if (exact != 0 && chain.size() < exact) Fail(std::string(what) + " обрывается раньше данных");
  return chain;
}

std::string TCompoundFileReader::ReadChain(const std::vector<uint32_t>& sectors,
                                           uint64_t size) const {
  // Takes size bytes from the listed sectors, only part of the last one; if the sectors run out
  // first, fewer bytes come back.
  const size_t sectorSize = size_t{1} << sectorShift_;
  std::string out;
  out.reserve(static_cast<size_t>(size));
  for (uint32_t sector : sectors) {
    const size_t want = std::min<uint64_t>(sectorSize, size - out.size());
    // The + 1 skips the header: sector 3 with shift 9 starts at byte 2048.
    const uint64_t offset = (uint64_t{sector} + 1) << sectorShift_;
    // The offset is 64-bit so a large sector number cannot wrap past this check.
    if (offset + want > bytes_.size()) Fail("файл обрезан");
    out.append(bytes_.data() + offset, want);
    if (out.size() == size) break;
  }
  return out;
}

TCompoundFileReader::TCompoundFileReader(std::string_view bytes, const std::string& sourceName)
    : bytes_(bytes), source_(sourceName) {
  if (bytes.size() < kHeaderSize) Fail("файл обрезан");
  const char* h = bytes.data();
  if (std::memcmp(h, kSignature, 8) != 0) Fail("это не составной файл (OLE2)");
  if (GetLE16(h + 28) != 0xFFFE) Fail("неверная метка порядка байтов");
  // Shift 9 or 12 means 512- or 4096-byte sectors.
  sectorShift_ = GetLE16(h + 30);
  if (sectorShift_ != 9 && sectorShift_ != 12) Fail("размер сектора не 512 и не 4096 байт");
  if (GetLE16(h + 32) != kMiniShift) Fail("размер мини-сектора не 64 байта");
  // ReadStream compares stream sizes with this value to pick the mini stream.
  miniCutoff_ = GetLE32(h + 56);
  if (miniCutoff_ != 4096) Fail("граница мини-потока не 4096 байт");
  const uint32_t sectors = SectorCount();
  const size_t sectorSize = size_t{1} << sectorShift_;
  const size_t perSector = sectorSize / 4;

  // The sectors of the allocation table, listed in the header and then in
  // the DIFAT chain; no more of them than the file has sectors.
  const uint32_t fatCount = GetLE32(h + 44);
  // Bounding the count by the file's sectors keeps a bogus header from driving the loops below.
  if (fatCount > sectors) Fail("секторов таблицы размещения заявлено больше, чем есть в файле");
  std::vector<uint32_t> fatSectors;
  // The header's first slots give up to 109 FAT sector numbers.
  for (size_t i = 0; i < kHeaderDifat && fatSectors.size() < fatCount; ++i)
    fatSectors.push_back(GetLE32(h + 76 + 4 * i));
  uint32_t difat = GetLE32(h + 68);
  const uint32_t difatCount = GetLE32(h + 72);
  std::vector<bool> difatSeen(sectors, false);
  // Each DIFAT sector holds perSector - 1 FAT sector numbers (127 for 512-byte sectors) and, in
  // its last slot, the next DIFAT sector; n counts visits against the header's DIFAT count.
  for (uint32_t n = 0; fatSectors.size() < fatCount; ++n) {
    if (difat == kEndOfChain || difat == kFreeSector || n >= difatCount)
      Fail("список секторов таблицы размещения обрывается");
    if (difat >= sectors) Fail("список секторов таблицы размещения указывает за пределы файла");
    if (difatSeen[difat]) Fail("список секторов таблицы размещения замкнут в кольцо");
    difatSeen[difat] = true;
    const uint64_t offset = (uint64_t{difat} + 1) << sectorShift_;
    if (offset + sectorSize > bytes.size()) Fail("файл обрезан");
    const char* p = bytes.data() + offset;
    for (size_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
      fatSectors.push_back(GetLE32(p + 4 * i));
    difat = GetLE32(p + 4 * (perSector - 1));
  }
  // Each FAT sector holds perSector entries, 128 for 512-byte sectors.
  fat_.reserve(fatSectors.size() * perSector);
  for (uint32_t sector : fatSectors) {
    if (sector >= sectors) Fail("сектор таблицы размещения лежит за пределами файла");
    const uint64_t offset = (uint64_t{sector} + 1) << sectorShift_;
    if (offset + sectorSize > bytes.size()) Fail("файл обрезан");
    const char* p = bytes.data() + offset;
    for (size_t i = 0; i < perSector; ++i) fat_.push_back(GetLE32(p + 4 * i));
  }
  // Entries for sectors beyond the file's end can only lead out of it.
  if (fat_.size() > sectors) fat_.resize(sectors);

  // The directory: a chain of 128-byte entries.
  const std::vector<uint32_t> dirSectors =
      Chain(fat_, GetLE32(h + 48), sectors, 0, "цепочка секторов каталога");
  // The directory is read in whole sectors; a 512-byte sector holds 4 entries.
  const std::string dir = ReadChain(dirSectors, uint64_t{dirSectors.size()} << sectorShift_);
  // A trailing piece shorter than an entry is ignored.
  for (size_t pos = 0; pos + kEntrySize <= dir.size(); pos += kEntrySize) {
    const char* e = dir.data() + pos;
    TEntry entry;
    const uint16_t nameBytes = GetLE16(e + 64);
    // The name field counts bytes, terminator included, and holds at most 32 UTF-16 units; each
    // unit is appended alone, so each half of a surrogate pair becomes '?'.
    const size_t units = std::min<size_t>(nameBytes / 2, 32);
    for (size_t i = 0; i < units; ++i) {
      const char16_t unit = GetLE16(e + 2 * i);
      if (unit == 0) break;
      Utf8Append(entry.Name, unit);
    }
    // Type 5 marks the root and type 2 a stream, as the checks below use them.
    entry.Type = static_cast<uint8_t>(e[66]);
    entry.Left = GetLE32(e + 68);
    entry.Right = GetLE32(e + 72);
    entry.Child = GetLE32(e + 76);
    entry.Start = GetLE32(e + 116);
    entry.Size = GetLE64(e + 120);
    // Version 3 files keep garbage in the size's high half.
    if (sectorShift_ == 9) entry.Size &= 0xFFFFFFFFu;
    entries_.push_back(std::move(entry));
  }
  // Entry 0 must be the root storage.
  if (entries_.empty() || entries_[0].Type != 5) Fail("в ней нет корневого хранилища");

  // The root's children: a tree through the left and right links, walked
  // with a mark per entry so that a link back cannot loop.
  std::vector<bool> visited(entries_.size(), false);
  // An explicit stack walks the root's sibling tree; Child links of other entries are not
  // followed, so only streams directly under the root are listed.
  std::vector<uint32_t> pending;
  if (entries_[0].Child != kNoStream) pending.push_back(entries_[0].Child);
  while (!pending.empty()) {
    const uint32_t id = pending.back();
    pending.pop_back();
    if (id >= entries_.size()) Fail("запись каталога указывает за пределы каталога");
    // Entry 0 is the root, so a link to it counts as a loop too.
    if (visited[id] || id == 0) Fail("каталог замкнут в кольцо");
    visited[id] = true;
    const TEntry& entry = entries_[id];
    if (entry.Type == 2) rootStreams_.push_back(id);
    if (entry.Right != kNoStream) pending.push_back(entry.Right);
    if (entry.Left != kNoStream) pending.push_back(entry.Left);
  }
  // Sorted ids make StreamNames and FindEntry follow directory order.
  std::sort(rootStreams_.begin(), rootStreams_.end());

  // The mini stream and its allocation table, needed only by small streams.
  const TEntry& root = entries_[0];
  // Checked first so the sector count below stays within the file.
  if (root.Size > bytes.size()) Fail("мини-поток больше файла");
  if (root.Size > 0) {
    // Ceiling of the root's size in regular sectors.
    const size_t count = static_cast<size_t>((root.Size + sectorSize - 1) >> sectorShift_);
    miniStream_ = ReadChain(Chain(fat_, root.Start, sectors, count, "цепочка секторов мини-потока"),
                            root.Size);
    const uint32_t miniFatCount = GetLE32(h + 64);
    if (miniFatCount > sectors)
      Fail("секторов таблицы размещения мини-потока заявлено больше, чем есть в файле");
    if (miniFatCount > 0) {
      // All declared mini FAT sectors are read whole.
      const std::string table = ReadChain(Chain(fat_, GetLE32(h + 60), sectors, miniFatCount,
                                                "цепочка секторов таблицы размещения мини-потока"),
                                          uint64_t{miniFatCount} << sectorShift_);
      // Only as many mini FAT entries as the mini stream has sectors: a root size of 1000 keeps
      // 16.
      const size_t miniSectors = static_cast<size_t>((root.Size + 63) >> kMiniShift);
      for (size_t i = 0; i + 4 <= table.size() && miniFat_.size() < miniSectors; i += 4)
        miniFat_.push_back(GetLE32(table.data() + i));
    }
  }
}

std::vector<std::string> TCompoundFileReader::StreamNames() const {
  std::vector<std::string> names;
  // In directory id order.
  for (uint32_t id : rootStreams_) names.push_back(entries_[id].Name);
  return names;
}

const TCompoundFileReader::TEntry* TCompoundFileReader::FindEntry(std::string_view name) const {
  // When names repeat apart from ASCII case, the lowest id wins.
  for (uint32_t id : rootStreams_)
    if (SameAsciiText(entries_[id].Name, name)) return &entries_[id];
  return nullptr;
}

bool TCompoundFileReader::HasStream(std::string_view name) const {
  return FindEntry(name) != nullptr;
}

std::string TCompoundFileReader::ReadStream(std::string_view name) const {
  const TEntry* entry = FindEntry(name);
  if (entry == nullptr) Fail("в ней нет потока \"" + std::string(name) + "\"");
  // An empty stream needs no chain.
  if (entry->Size == 0) return {};
  // Small streams live in the mini stream in 64-byte sectors: a size of 100 takes 2, the second
  // supplying 36 bytes.
  if (entry->Size < miniCutoff_) {
    if (entry->Size > miniStream_.size()) Fail("малый поток больше мини-потока");
    const size_t count = static_cast<size_t>((entry->Size + 63) >> kMiniShift);
    const std::vector<uint32_t> chain =
        Chain(miniFat_, entry->Start, miniFat_.size(), count, "цепочка секторов малого потока");
    std::string out;
    out.reserve(static_cast<size_t>(entry->Size));
    for (uint32_t sector : chain) {
      const size_t offset = size_t{sector} << kMiniShift;
      const size_t want = std::min<uint64_t>(64, entry->Size - out.size());
      // Each mini sector's bytes must lie inside the loaded mini stream.
      if (offset + want > miniStream_.size()) Fail("малый поток выходит за пределы мини-потока");
      out.append(miniStream_.data() + offset, want);
    }
    return out;
  }
  if (entry->Size > bytes_.size()) Fail("поток больше файла");
  // Ceiling in regular sectors: 5000 bytes with 512-byte sectors take 10.
  const size_t count = static_cast<size_t>((entry->Size + (size_t{1} << sectorShift_) - 1) >> sectorShift_);
  return ReadChain(Chain(fat_, entry->Start, SectorCount(), count, "цепочка секторов потока"),
                   entry->Size);
}

// ---------------------------------------------------------------------------

std::string WriteCompoundFile(const std::vector<std::pair<std::string, std::string>>& streams) {
  // The writer uses only 512-byte sectors.
  constexpr size_t kSector = 512;
  constexpr size_t kPerSector = kSector / 4;
  std::vector<std::string> bodies;
  std::vector<size_t> firstSector;
  size_t dataSectors = 0;
  for (const auto& [name, body] : streams) {
    std::string padded = body;
    // Padding to the 4096 cutoff keeps every stream out of the mini stream; the padded length is
    // what the directory records.
    if (padded.size() < 4096) padded.resize(4096, '\0');
    // Streams lie back to back from sector 0.
    firstSector.push_back(dataSectors);
    dataSectors += (padded.size() + kSector - 1) / kSector;
    bodies.push_back(std::move(padded));
  }
  const size_t entries = streams.size() + 1;
  // One entry for the root plus one per stream, four to a sector.
  const size_t dirSectors = (entries * kEntrySize + kSector - 1) / kSector;
  // The allocation table covers every sector, its own and the DIFAT's among
  // them; grow both until they fit.
  size_t fatSectors = 0, difatSectors = 0;
  // Adding FAT or DIFAT sectors adds sectors the FAT must cover, so this repeats until nothing
  // changes; for 200 other sectors the first pass asks for 2 FAT sectors, and 202 sectors still
  // need 2, which ends the loop.
  for (;;) {
    const size_t total = dataSectors + dirSectors + fatSectors + difatSectors;
    const size_t needFat = (total + kPerSector - 1) / kPerSector;
    // Ceiling of the FAT sectors beyond the header's 109, at 127 per DIFAT sector.
    const size_t needDifat =
        needFat > kHeaderDifat ? (needFat - kHeaderDifat + kPerSector - 2) / (kPerSector - 1) : 0;
    if (needFat == fatSectors && needDifat == difatSectors) break;
    fatSectors = needFat;
    difatSectors = needDifat;
  }
  // Layout order: stream data, directory, FAT, DIFAT.
  const size_t dirStart = dataSectors;
  const size_t fatStart = dirStart + dirSectors;
  const size_t difatStart = fatStart + fatSectors;
  const size_t total = difatStart + difatSectors;

  // Entries not set below stay free.
  std::vector<uint32_t> fat(fatSectors * kPerSector, kFreeSector);
  // Links count sectors from first in a row: first 8 and count 3 give 8 -> 9 -> 10 -> end of
  // chain.
  auto chain = [&fat](size_t first, size_t count) {
    for (size_t i = 0; i < count; ++i)
      fat[first + i] = i + 1 < count ? static_cast<uint32_t>(first + i + 1) : kEndOfChain;
  };
  for (size_t i = 0; i < bodies.size(); ++i)
    chain(firstSector[i], (bodies[i].size() + kSector - 1) / kSector);
  chain(dirStart, dirSectors);
  for (size_t i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSector;
  for (size_t i = 0; i < difatSectors; ++i) fat[difatStart + i] = kDifatSector;

  // One extra sector slot for the header; all bytes start as zero.
  std::string out((total + 1) * kSector, '\0');
  char* h = out.data();
  std::memcpy(h, kSignature, 8);
  PutLE16(h + 24, 0x003E);
  PutLE16(h + 26, 3);
  PutLE16(h + 28, 0xFFFE);
  PutLE16(h + 30, 9);
  PutLE16(h + 32, kMiniShift);
  PutLE32(h + 44, static_cast<uint32_t>(fatSectors));
  PutLE32(h + 48, static_cast<uint32_t>(dirStart));
  PutLE32(h + 56, 4096);
  // No mini FAT, as no stream is small; its count field stays zero.
  PutLE32(h + 60, kEndOfChain);
  // End of chain when the header's 109 slots hold every FAT sector.
  PutLE32(h + 68, difatSectors > 0 ? static_cast<uint32_t>(difatStart) : kEndOfChain);
  PutLE32(h + 72, static_cast<uint32_t>(difatSectors));
  auto sectorAt = [&out](size_t sector) { return out.data() + (sector + 1) * kSector; };
  // Header slots beyond the FAT's sectors are marked free.
  for (size_t i = 0; i < kHeaderDifat; ++i)
    PutLE32(h + 76 + 4 * i, i < fatSectors ? static_cast<uint32_t>(fatStart + i) : kFreeSector);
  for (size_t d = 0; d < difatSectors; ++d) {
    char* p = sectorAt(difatStart + d);
    for (size_t i = 0; i + 1 < kPerSector; ++i) {
      // n indexes the whole FAT sector list: DIFAT sector 0, slot 0 gives 109.
      const size_t n = kHeaderDifat + d * (kPerSector - 1) + i;
      PutLE32(p + 4 * i, n < fatSectors ? static_cast<uint32_t>(fatStart + n) : kFreeSector);
    }
    PutLE32(p + 4 * (kPerSector - 1),
            d + 1 < difatSectors ? static_cast<uint32_t>(difatStart + d + 1) : kEndOfChain);
  }
  // The FAT sectors are adjacent, so the table is written in one run.
  for (size_t i = 0; i < fat.size(); ++i) PutLE32(sectorAt(fatStart) + 4 * i, fat[i]);
  // Bytes past each body are already zero.
  for (size_t i = 0; i < bodies.size(); ++i)
    std::memcpy(sectorAt(firstSector[i]), bodies[i].data(), bodies[i].size());

  // The directory: the root, then the streams as a balanced tree of
  // siblings ordered as the format orders names (length first, then the
  // upper-case form).
  std::vector<size_t> order(streams.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts by the number of code points, then by the upper-case form, so AB comes before abc.
  auto key = [&streams](size_t i) {
    std::u32string name = Utf8ToU32(streams[i].first);
    for (char32_t& c : name) c = FoldUpperChar(c);
    return std::make_pair(name.size(), name);
  };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
  char* dir = sectorAt(dirStart);
  // At most 31 units are written, leaving room for the zero terminator the length field counts;
  // characters above U+FFFF become '?'.
  auto writeEntry = [dir](size_t id, const std::string& name, uint8_t type, uint32_t start,
                          uint64_t size) {
    char* e = dir + id * kEntrySize;
    const std::u32string units = Utf8ToU32(name);
    size_t n = 0;
    for (char32_t c : units) {
      if (n >= 31) break;
      PutLE16(e + 2 * n++, c <= 0xFFFF ? static_cast<uint16_t>(c) : u'?');
    }
    PutLE16(e + 64, static_cast<uint16_t>((n + 1) * 2));
    e[66] = static_cast<char>(type);
    e[67] = 1;  // black
    PutLE32(e + 68, kNoStream);
    PutLE32(e + 72, kNoStream);
    PutLE32(e + 76, kNoStream);
    PutLE32(e + 116, start);
    PutLE64(e + 120, size);
  };
  // Stream i gets directory id i + 1; the root has no mini stream, so its start is end of chain
  // and its size 0.
  writeEntry(0, "Root Entry", 5, kEndOfChain, 0);
  for (size_t i = 0; i < streams.size(); ++i)
    writeEntry(i + 1, streams[i].first, 2, static_cast<uint32_t>(firstSector[i]),
               bodies[i].size());
  // Unused slots in the last directory sector get empty links; their type stays 0.
  for (size_t id = entries; id < dirSectors * kSector / kEntrySize; ++id) {
    char* e = dir + id * kEntrySize;
    PutLE32(e + 68, kNoStream);
    PutLE32(e + 72, kNoStream);
    PutLE32(e + 76, kNoStream);
  }
  // The middle of each sorted range becomes the parent of the two halves: three names put the
  // middle one on top with the others as its left and right.
  std::function<uint32_t(size_t, size_t)> subtree = [&](size_t lo, size_t hi) -> uint32_t {
    if (lo >= hi) return kNoStream;
    const size_t mid = (lo + hi) / 2;
    const uint32_t id = static_cast<uint32_t>(order[mid] + 1);
    char* e = dir + id * kEntrySize;
    PutLE32(e + 68, subtree(lo, mid));
    PutLE32(e + 72, subtree(mid + 1, hi));
    return id;
  };
  // The root's child link points to the top of the sibling tree.
  PutLE32(dir + 76, subtree(0, order.size()));
  return out;
}

}  // namespace tarq
