// What every object of our plug-in libraries shares: the counted object
// with its fixed table entries, the class factory, and the library's two
// exported entries. A library offers one class, described by a State type:
//
//   struct TZipState {
//     static constexpr tarq_guid kClassId = {...};
//     static constexpr tarq_guid kInterface = TARQ_IID_ZIPFILEOBJECT;
//     static const IZipFileObjectVtbl kVtbl;  // starts with BaseVtbl<TZipState>()
//     std::string output;  // the object's own data
//   };
//
// Objects are not reached by name: page scripts get no members from them.
#pragma once

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "browser/pluginabi.h"

namespace tarq::plugin {

template <typename State>
struct TObject {
  tarq_object base;  // first, so that the object is its tarq_object
  std::atomic<uint32_t> refs{1};
  State state;
};

template <typename State>
TObject<State>* Self(tarq_object* self) {
  return reinterpret_cast<TObject<State>*>(self);
}

template <typename State>
State& StateOf(tarq_object* self) {
  return Self<State>(self)->state;
}

inline bool SameGuid(const tarq_guid* a, const tarq_guid& b) {
  return a != nullptr && std::memcmp(a, &b, sizeof b) == 0;
}

inline bool KnownInterface(const tarq_guid* iid, const tarq_guid& own) {
  static const tarq_guid unknown = TARQ_IID_UNKNOWN;
  static const tarq_guid dispatch = TARQ_IID_DISPATCH;
  return SameGuid(iid, own) || SameGuid(iid, unknown) || SameGuid(iid, dispatch);
}

template <typename State>
uint32_t AddRef(tarq_object* self) {
  return ++Self<State>(self)->refs;
}

template <typename State>
uint32_t Release(tarq_object* self) {
  const uint32_t left = --Self<State>(self)->refs;
  if (left == 0) delete Self<State>(self);
  return left;
}

template <typename State>
tarq_result QueryInterface(tarq_object* self, const tarq_guid* iid, void** object) {
  *object = nullptr;
  if (!KnownInterface(iid, State::kInterface)) return TARQ_E_NOINTERFACE;
  AddRef<State>(self);
  *object = self;
  return TARQ_S_OK;
}

inline tarq_result NoNames(tarq_object*, const char*, int32_t*, int32_t*) {
  return TARQ_E_UNKNOWNNAME;
}

inline tarq_result NoInvoke(tarq_object*, int32_t, int32_t, const char*, const char** result) {
  *result = "";
  return TARQ_E_FAIL;
}

// The entries of the table that the program never calls.
inline tarq_result Unused(tarq_object*) { return TARQ_E_FAIL; }

template <typename State>
constexpr tarq_object_vtbl BaseVtbl() {
  return {QueryInterface<State>, AddRef<State>, Release<State>, nullptr, nullptr, NoNames,
          NoInvoke};
}

// The parts of a list joined by ";" (file paths, certificate references),
// empty parts left out.
inline std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Keeps text as the object's answer until its next call.
inline const char* Answer(std::string& slot, std::string text) {
  slot = std::move(text);
  return slot.c_str();
}

template <typename State>
struct TFactory {
  static uint32_t AddRef(tarq_class_factory*) { return 1; }
  static uint32_t Release(tarq_class_factory*) { return 1; }
  static tarq_result QueryInterface(tarq_class_factory* self, const tarq_guid* iid,
                                    void** object) {
    static const tarq_guid factory = TARQ_IID_CLASSFACTORY;
    static const tarq_guid unknown = TARQ_IID_UNKNOWN;
    *object = nullptr;
    if (!SameGuid(iid, factory) && !SameGuid(iid, unknown)) return TARQ_E_NOINTERFACE;
    *object = self;
    return TARQ_S_OK;
  }
  static tarq_result CreateInstance(tarq_class_factory*, void* outer, const tarq_guid* iid,
                                    void** object) {
    *object = nullptr;
    if (outer != nullptr) return TARQ_E_FAIL;
    if (!KnownInterface(iid, State::kInterface)) return TARQ_E_NOINTERFACE;
    auto* made = new TObject<State>;
    made->base.vtbl = &State::kVtbl.base;
    *object = made;
    return TARQ_S_OK;
  }
  static tarq_result LockServer(tarq_class_factory*, int32_t) { return TARQ_S_OK; }

  static constexpr tarq_class_factory_vtbl kVtbl = {QueryInterface, AddRef, Release,
                                                     CreateInstance, LockServer};
  // The one factory of the class; it is never freed.
  static tarq_class_factory* Instance() {
    static tarq_class_factory factory{&kVtbl};
    return &factory;
  }
};

template <typename State>
tarq_result GetClassObject(const tarq_guid* clsid, const tarq_guid* iid, void** factory) {
  static const tarq_guid classFactory = TARQ_IID_CLASSFACTORY;
  *factory = nullptr;
  if (!SameGuid(clsid, State::kClassId)) return TARQ_E_CLASSNOTAVAILABLE;
  if (!SameGuid(iid, classFactory)) return TARQ_E_NOINTERFACE;
  *factory = TFactory<State>::Instance();
  return TARQ_S_OK;
}

}  // namespace tarq::plugin

// The two exported entries of a library offering the class of State, listed
// as "name={class id}".
#define TARQ_PLUGIN_ENTRIES(State, classLine)                                             \
  extern "C" __attribute__((visibility("default"))) void DllGetOleClasses(                 \
      const char** classes) {                                                             \
    *classes = classLine;                                                                 \
  }                                                                                       \
  extern "C" __attribute__((visibility("default"))) tarq_result DllGetClassObject(         \
      const tarq_guid* clsid, const tarq_guid* iid, void** factory) {                     \
    return tarq::plugin::GetClassObject<State>(clsid, iid, factory);                      \
  }
