/*
 * Finds plug-in libraries in the program's folder whose names start with a prefix and end in
 * ".so". They are loaded once into a process-wide table on the first lookup, recording each class
 * name their DllGetOleClasses text lists. The table is built from the prefix of that first call,
 * and later calls with another prefix get the same table. CreatePluginObject finds a name, parses
 * its class id, asks DllGetClassObject for the factory and creates the instance. TPluginObject
 * turns a page's calls by name into GetIDsOfNames and Invoke with JSON texts, and UnloadPlugins
 * closes everything so the next lookup scans again.
 */
#include "browser/plugins.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/folders.h"
#include "core/programfile.h"
#include "platform/codepage.h"

namespace tarq {

namespace {

// Held as objects so their addresses can be passed to the plug-in functions.
const tarq_guid kIidClassFactory = TARQ_IID_CLASSFACTORY;
const tarq_guid kIidDispatch = TARQ_IID_DISPATCH;

// The entry does not own library; the table's libraries list closes it.
struct TPluginEntry {
  std::string name;
  std::string classId;
  void* library;
};

struct TPluginTable {
  // Set before scanning, so an empty or failed scan is not repeated until UnloadPlugins resets the
  // table.
  bool built = false;
  std::vector<TPluginEntry> entries;  // by name without regard to case
  std::vector<void*> libraries;       // each once, in load order
};

TPluginTable& Table() {
  static TPluginTable table;
  return table;
}

// Owned by root or by us, and writable by nobody else.
bool SafeToLoad(const struct stat& info) {
  // Applied to both the folder and each library file.
  return (info.st_uid == 0 || info.st_uid == geteuid()) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool EndsWithSo(const std::string& name) {
  // Case-insensitive, so "x.SO" counts too.
  return name.size() >= 3 && AnsiSameText(name.substr(name.size() - 3), ".so");
}

std::vector<std::string> Candidates(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  struct stat folderInfo {};
  // A folder that is not a directory, or fails the ownership and mode check, yields no candidates.
  if (stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode) ||
      !SafeToLoad(folderInfo))
    return names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // The prefix is compared case-insensitively. "." and ".." fail the ".so" test.
    if (name.size() >= prefix.size() && AnsiSameText(name.substr(0, prefix.size()), prefix) &&
        EndsWithSo(name))
      names.push_back(name);
  }
  closedir(dir);
  // Sorting by name fixes the load order, and through it which library wins a duplicate class
  // name.
  std::sort(names.begin(), names.end());
  return names;
}

void AddLibrary(TPluginTable& table, const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link fails S_ISREG and is skipped. The file's own
  // owner and mode are checked.
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !SafeToLoad(info)) return;
  // RTLD_NOW resolves every symbol at load, so a library with an unresolved symbol fails here and
  // is skipped.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return;
  auto getClasses =
      reinterpret_cast<tarq_get_ole_classes_fn>(dlsym(library, "DllGetOleClasses"));
  const char* text = nullptr;
  if (getClasses != nullptr) getClasses(&text);
  size_t added = 0;
  if (text != nullptr) {
    const std::string all = text;
    size_t start = 0;
    while (start < all.size()) {
      // Lines split at CR or LF. In "a={…}\r\nb={…}" the piece between \r and \n is empty and is
      // skipped below.
      size_t end = all.find_first_of("\r\n", start);
      if (end == std::string::npos) end = all.size();
      const std::string line = all.substr(start, end - start);
      if (!line.empty()) {
        const size_t eq = line.find('=');
        // A line without '=' becomes a name with an empty class id, which ParseGuid rejects at
        // creation time.
        table.entries.push_back({line.substr(0, eq),
                                 eq == std::string::npos ? std::string() : line.substr(eq + 1),
                                 library});
        ++added;
      }
      start = end + 1;
    }
  }
  // A library that offers no class is closed at once and never enters the table.
  if (added == 0) {
    dlclose(library);
    return;
  }
  table.libraries.push_back(library);
}

TPluginTable& BuiltTable(const std::string& prefix) {
  TPluginTable& table = Table();
  if (table.built) return table;
  table.built = true;
  const std::string folder = ExtractParentDir(ProgramFileName());
  // The table is still marked built, so an empty prefix or folder leaves it empty until
  // UnloadPlugins.
  if (folder.empty() || prefix.empty()) return table;
  for (const std::string& name : Candidates(folder, prefix)) AddLibrary(table, folder + name);
  // Of two libraries offering one name, the first loaded (by file name) is found.
  std::stable_sort(table.entries.begin(), table.entries.end(),
                   [](const TPluginEntry& a, const TPluginEntry& b) {
                     return AnsiCompareText(a.name, b.name) < 0;
                   });
  return table;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the JSON text, which may be a bare number, text or null.
QVariant FromJson(const char* text) {
  if (text == nullptr) return {};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray("[") + QByteArray(text) + QByteArray("]"));
  // Text that is not valid JSON also gives an invalid QVariant.
  if (!document.isArray() || document.array().isEmpty()) return {};
  return document.array().at(0).toVariant();
}

}  // namespace

bool ParseGuid(std::string_view text, tarq_guid& guid) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  uint8_t bytes[16];
  size_t at = 1;
  for (int i = 0; i < 16; ++i) {
    // Dashes must sit after the 8th, 12th, 16th and 20th digits.
    if (at == 9 || at == 14 || at == 19 || at == 24) {
      if (text[at] != '-') return false;
      ++at;
    }
    const int high = HexDigit(text[at]);
    const int low = HexDigit(text[at + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
    at += 2;
  }
  // After the 16 bytes, the cursor must rest on the closing brace.
  if (at != 37) return false;
  // The first three groups are read big-endian as written, so {00020400-…} gives data1 0x00020400.
  // The last eight bytes are copied in order.
  guid.data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
               (uint32_t{bytes[2]} << 8) | bytes[3];
  guid.data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(guid.data4, bytes + 8, 8);
  return true;
}

bool CreatePluginObject(const std::string& prefix, const std::string& className,
                        const tarq_guid& iid, void** object) {
  *object = nullptr;
  const TPluginTable& table = BuiltTable(prefix);
  const auto found = std::find_if(table.entries.begin(), table.entries.end(),
                                  [&](const TPluginEntry& e) { return AnsiSameText(e.name, className); });
  if (found == table.entries.end()) return false;
  auto getClassObject =
      reinterpret_cast<tarq_get_class_object_fn>(dlsym(found->library, "DllGetClassObject"));
  if (getClassObject == nullptr) return false;
  tarq_guid clsid{};
  if (!ParseGuid(found->classId, clsid)) return false;
  void* rawFactory = nullptr;
  // The factory is asked for with the class-factory IID and must be non-null.
  if (getClassObject(&clsid, &kIidClassFactory, &rawFactory) != TARQ_S_OK || rawFactory == nullptr)
    return false;
  auto* factory = static_cast<tarq_class_factory*>(rawFactory);
  const tarq_result created = factory->vtbl->CreateInstance(factory, nullptr, &iid, object);
  // The factory is released whether or not creation succeeded.
  factory->vtbl->Release(factory);
  // Any failure leaves *object null for the caller.
  if (created != TARQ_S_OK || *object == nullptr) {
    *object = nullptr;
    return false;
  }
  return true;
}

bool CreatePluginDispatch(const std::string& prefix, const std::string& className,
                          tarq_object** object) {
  *object = nullptr;
  void* raw = nullptr;
  if (!CreatePluginObject(prefix, className, kIidDispatch, &raw)) return false;
  *object = static_cast<tarq_object*>(raw);
  return true;
}

size_t LoadedPluginCount() { return Table().libraries.size(); }

void UnloadPlugins() {
  TPluginTable& table = Table();
  // Objects from these libraries must be released before this, since their function tables live in
  // the code being closed.
  for (void* library : table.libraries) dlclose(library);
  // Resetting clears built, so the next lookup scans the folder again.
  table = TPluginTable();
}

TPluginObject::TPluginObject(tarq_object* object, QObject* parent)
    : TDispatchObject(parent), object_(object) {}

// The wrapper releases the one reference it was handed at construction.
TPluginObject::~TPluginObject() { object_->vtbl->Release(object_); }

int TPluginObject::MemberKinds(std::string_view name) const {
  int32_t dispId = 0;
  int32_t kinds = 0;
  const std::string text(name);
  // The name is looked up on every query; nothing is cached.
  if (object_->vtbl->GetIDsOfNames(object_, text.c_str(), &dispId, &kinds) != TARQ_S_OK) return 0;
  return (kinds & TARQ_DISPATCH_METHOD ? kCanCall : 0) |
         (kinds & TARQ_DISPATCH_PROPERTYGET ? kCanGet : 0) |
         (kinds & TARQ_DISPATCH_PROPERTYPUT ? kCanPut : 0);
}

TAutoCallResult TPluginObject::Dispatch(std::string_view name, TInvokeKind kind,
                                        const QVariantList& args) {
  int32_t dispId = 0;
  int32_t kinds = 0;
  const std::string text(name);
  if (object_->vtbl->GetIDsOfNames(object_, text.c_str(), &dispId, &kinds) != TARQ_S_OK)
    return {false, {}, kUnknownNameText};
  int32_t how = kind == TInvokeKind::Get   ? TARQ_DISPATCH_PROPERTYGET
                : kind == TInvokeKind::Put ? TARQ_DISPATCH_PROPERTYPUT
                                           : TARQ_DISPATCH_METHOD;
  // A call with no arguments to a member that is only a property reads it. For example, Count() on
  // a get-only Count gets its value.
  if (how == TARQ_DISPATCH_METHOD && (kinds & TARQ_DISPATCH_METHOD) == 0 && args.isEmpty())
    how = TARQ_DISPATCH_PROPERTYGET;
  if ((kinds & how) == 0) return {false, {}, kMemberNotFoundText};
  QVariantList plain;
  // Object arguments become null, since JSON cannot carry them.
  for (const QVariant& arg : args)
    plain << (arg.canConvert<QObject*>() && arg.metaType().flags() & QMetaType::PointerToQObject
                  ? QVariant()
                  : arg);
  // The arguments go as one compact array, e.g. (1, "a") becomes [1,"a"].
  const QByteArray json = QJsonDocument(QJsonArray::fromVariantList(plain)).toJson(QJsonDocument::Compact);
  const char* result = nullptr;
  if (object_->vtbl->Invoke(object_, dispId, how, json.constData(), &result) != TARQ_S_OK)
    return {false, {}, result != nullptr && *result != 0 ? result : kUnknownErrorText};
  return {true, FromJson(result), {}};
}

std::unique_ptr<TPluginObject> CreatePluginScriptObject(const std::string& prefix,
                                                        const std::string& className) {
  tarq_object* object = nullptr;
  if (!CreatePluginDispatch(prefix, className, &object)) return nullptr;
  // The wrapper takes over the reference CreatePluginDispatch obtained and has no parent.
  return std::make_unique<TPluginObject>(object);
}

}  // namespace tarq
