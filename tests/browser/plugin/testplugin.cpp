// Plug-in libraries for the tests, one source built in several variants:
// TEST_PLUGIN_GOOD offers "echo" and "Counter"; TEST_PLUGIN_SECOND offers
// another "echo"; TEST_PLUGIN_NOFACTORY lists an object but has no class
// entry; TEST_PLUGIN_REFUSE refuses its classes; TEST_PLUGIN_EMPTY lists
// nothing; TEST_PLUGIN_FOREIGN exports neither entry.
#include <atomic>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "browser/pluginabi.h"

namespace {

[[maybe_unused]] bool SameGuid(const tarq_guid* a, const tarq_guid& b) {
  return std::memcmp(a, &b, sizeof b) == 0;
}

// The echo object: add(a, b), upper(text), fail(text), and the property
// name. Entry 7 of its table is add, for callers that go by the table.
struct TEchoVtbl {
  tarq_object_vtbl base;
  int32_t (*Add)(tarq_object* self, int32_t a, int32_t b);
};

struct TEcho {
  tarq_object base;
  std::atomic<uint32_t> refs{1};
  std::string name;
  std::string reply;
};

TEcho* Self(tarq_object* self) { return reinterpret_cast<TEcho*>(self); }

uint32_t AddRef(tarq_object* self) { return ++Self(self)->refs; }
uint32_t Release(tarq_object* self) {
  const uint32_t left = --Self(self)->refs;
  if (left == 0) {
    delete Self(self);
  }
  return left;
}
tarq_result QueryInterface(tarq_object* self, const tarq_guid*, void** object) {
  AddRef(self);
  *object = self;
  return TARQ_S_OK;
}

tarq_result GetIDsOfNames(tarq_object*, const char* name, int32_t* dispId, int32_t* kinds) {
  const std::string lower = [&] {
    std::string s = name;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }();
  if (lower == "add") *dispId = 1, *kinds = TARQ_DISPATCH_METHOD;
  else if (lower == "upper") *dispId = 2, *kinds = TARQ_DISPATCH_METHOD;
  else if (lower == "fail") *dispId = 3, *kinds = TARQ_DISPATCH_METHOD;
  else if (lower == "name") *dispId = 4, *kinds = TARQ_DISPATCH_PROPERTYGET | TARQ_DISPATCH_PROPERTYPUT;
  else return TARQ_E_UNKNOWNNAME;
  return TARQ_S_OK;
}

tarq_result Invoke(tarq_object* self, int32_t dispId, int32_t kind, const char* argsJson,
                   const char** result) {
  TEcho& echo = *Self(self);
  const nlohmann::json args = nlohmann::json::parse(argsJson, nullptr, false);
  try {
    switch (dispId) {
      case 1:
        echo.reply = nlohmann::json(args.at(0).get<double>() + args.at(1).get<double>()).dump();
        break;
      case 2: {
        std::string text = args.at(0).get<std::string>();
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        echo.reply = nlohmann::json(text).dump();
        break;
      }
      case 3:
        echo.reply = "echo failed: " + args.at(0).get<std::string>();
        *result = echo.reply.c_str();
        return TARQ_E_FAIL;
      case 4:
        if (kind == TARQ_DISPATCH_PROPERTYPUT) {
          echo.name = args.at(0).get<std::string>();
          echo.reply = "null";
        } else {
          echo.reply = nlohmann::json(echo.name).dump();
        }
        break;
    }
  } catch (const std::exception& error) {
    echo.reply = error.what();
    *result = echo.reply.c_str();
    return TARQ_E_FAIL;
  }
  *result = echo.reply.c_str();
  return TARQ_S_OK;
}

int32_t Add(tarq_object*, int32_t a, int32_t b) { return a + b; }

const TEchoVtbl kEchoVtbl = {
    {QueryInterface, AddRef, Release, nullptr, nullptr, GetIDsOfNames, Invoke}, Add};

// One factory for every class of the library; it makes echo objects whose
// name says which class and library they came from.
struct TFactory {
  tarq_class_factory base;
  std::string name;
};

uint32_t FactoryAddRef(tarq_class_factory*) { return 1; }
uint32_t FactoryRelease(tarq_class_factory* self) {
  delete reinterpret_cast<TFactory*>(self);
  return 0;
}
tarq_result FactoryQueryInterface(tarq_class_factory*, const tarq_guid*, void**) {
  return TARQ_E_NOINTERFACE;
}
tarq_result CreateInstance(tarq_class_factory* self, void* outer, const tarq_guid*,
                           void** object) {
  if (outer != nullptr) return TARQ_E_FAIL;
  auto* echo = new TEcho;
  echo->base.vtbl = &kEchoVtbl.base;
  echo->name = reinterpret_cast<TFactory*>(self)->name;
  *object = echo;
  return TARQ_S_OK;
}
tarq_result LockServer(tarq_class_factory*, int32_t) { return TARQ_S_OK; }

const tarq_class_factory_vtbl kFactoryVtbl = {FactoryQueryInterface, FactoryAddRef,
                                              FactoryRelease, CreateInstance, LockServer};

const tarq_guid kEchoClass = {0x5A0E1C41, 0x2B7D, 0x4E55, {0x9A, 0x61, 0x0C, 0x3E, 0x8D, 0x17, 0x42, 0xA1}};
const tarq_guid kCounterClass = {0x5A0E1C42, 0x2B7D, 0x4E55, {0x9A, 0x61, 0x0C, 0x3E, 0x8D, 0x17, 0x42, 0xA1}};
const tarq_guid kSecondClass = {0x5A0E1C43, 0x2B7D, 0x4E55, {0x9A, 0x61, 0x0C, 0x3E, 0x8D, 0x17, 0x42, 0xA1}};

}  // namespace

extern "C" {

#if !defined(TEST_PLUGIN_FOREIGN)
__attribute__((visibility("default"))) void DllGetOleClasses(const char** classes) {
#if defined(TEST_PLUGIN_GOOD)
  *classes = "echo={5A0E1C41-2B7D-4E55-9A61-0C3E8D1742A1}\r\nCounter={5A0E1C42-2B7D-4E55-9A61-0C3E8D1742A1}\r\n";
#elif defined(TEST_PLUGIN_SECOND)
  *classes = "ECHO={5A0E1C43-2B7D-4E55-9A61-0C3E8D1742A1}";
#elif defined(TEST_PLUGIN_NOFACTORY)
  *classes = "orphan={5A0E1C44-2B7D-4E55-9A61-0C3E8D1742A1}";
#elif defined(TEST_PLUGIN_REFUSE)
  *classes = "refused={5A0E1C45-2B7D-4E55-9A61-0C3E8D1742A1}\nbadid=5A0E1C45";
#elif defined(TEST_PLUGIN_EMPTY)
  *classes = "";
#endif
}
#endif

#if defined(TEST_PLUGIN_GOOD) || defined(TEST_PLUGIN_SECOND) || defined(TEST_PLUGIN_REFUSE)
__attribute__((visibility("default"))) tarq_result DllGetClassObject([[maybe_unused]] const tarq_guid* clsid,
                                                                     const tarq_guid* iid,
                                                                     void** factory) {
  *factory = nullptr;
  const tarq_guid classFactory = TARQ_IID_CLASSFACTORY;
  if (!SameGuid(iid, classFactory)) return TARQ_E_NOINTERFACE;
  std::string name;
#if defined(TEST_PLUGIN_GOOD)
  if (SameGuid(clsid, kEchoClass)) name = "first echo";
  if (SameGuid(clsid, kCounterClass)) name = "counter";
#elif defined(TEST_PLUGIN_SECOND)
  if (SameGuid(clsid, kSecondClass)) name = "second echo";
#endif
  if (name.empty()) return TARQ_E_CLASSNOTAVAILABLE;
  auto* made = new TFactory{{&kFactoryVtbl}, name};
  *factory = made;
  return TARQ_S_OK;
}
#endif


}
