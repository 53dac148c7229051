// Objects of plug-in libraries (see pluginabi.h): found by name among the
// libraries of the program's folder and created through their class
// factories, without any registry. The table of offered objects is built on
// the first request and lives, with its libraries, until UnloadPlugins.
//
// A library is loaded only when it and the folder are owned by root or by
// the user running the program and nobody else may write them, since loading
// runs the library's code inside the program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "browser/dispatchobject.h"
#include "browser/pluginabi.h"

namespace tarq {

// The braced registry form "{01234567-89AB-CDEF-0123-456789ABCDEF}"; false
// for any other text.
bool ParseGuid(std::string_view text, tarq_guid& guid);

// The libraries searched are the files of the program's folder whose names
// begin with prefix and end in ".so", both without regard to case. Later
// calls use the table the first call built, whatever prefix they pass.
// True when object holds a new object of the class named className with the
// interface iid; nothing is reported otherwise.
bool CreatePluginObject(const std::string& prefix, const std::string& className,
                        const tarq_guid& iid, void** object);
// The same asking for the dispatch interface; object is cleared first.
bool CreatePluginDispatch(const std::string& prefix, const std::string& className,
                          tarq_object** object);

// How many libraries the table holds (0 before the first request).
size_t LoadedPluginCount();
// Unloads every library once and forgets the table; the next request builds
// it anew. Called at the program's end, after every plug-in object is gone.
void UnloadPlugins();

// A plug-in object for page scripts and dialogs: calls by name go through
// the object's GetIDsOfNames and Invoke. Holds one reference to the object.
class TPluginObject : public TDispatchObject {
  Q_OBJECT

 public:
  // Takes over the reference of object.
  explicit TPluginObject(tarq_object* object, QObject* parent = nullptr);
  ~TPluginObject() override;

  tarq_object* Object() const { return object_; }
  TAutoCallResult Dispatch(std::string_view name, TInvokeKind kind,
                           const QVariantList& args) override;
  int MemberKinds(std::string_view name) const override;

 private:
  tarq_object* object_;
};

// A TPluginObject of the class, or null.
std::unique_ptr<TPluginObject> CreatePluginScriptObject(const std::string& prefix,
                                                        const std::string& className);

}  // namespace tarq
