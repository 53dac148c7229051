// Automation objects: QObject classes whose Q_INVOKABLE methods and
// Q_PROPERTYs are the members of one interface of the type library. Calls
// come by member name (in any case) or dispatch number with the arguments
// the caller gave; the library's table fills the omitted ones, and every
// error, of the call or raised inside the member, comes back as a failed
// call carrying its message, never as an exception.
//
// The class factories are known only inside the process: a class is entered
// under its coclass when its module starts, after a check that it has every
// member of its interface, and objects are made by coclass name or class
// identifier.
#pragma once

#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browser/dispatchobject.h"
#include "browser/typelibrary.h"

namespace tarq {

class TAutoObject : public TDispatchObject {
  Q_OBJECT

 public:
  // Raises Exception when the library implements no interface of that name.
  explicit TAutoObject(std::string_view interfaceName, QObject* parent = nullptr);

  const TAutoInterface& Interface() const { return *interface_; }

  // A missing argument of args (an invalid QVariant) counts as omitted when
  // it is the member's optional argument. A read or write property is
  // read by Call without arguments as well.
  TAutoCallResult Invoke(std::string_view name, TInvokeKind kind, const QVariantList& args = {});
  TAutoCallResult Invoke(int dispId, TInvokeKind kind, const QVariantList& args = {});
  TAutoCallResult Invoke(const TAutoMember& member, TInvokeKind kind, const QVariantList& args);

  TAutoCallResult Dispatch(std::string_view name, TInvokeKind kind,
                           const QVariantList& args) override {
    return Invoke(name, kind, args);
  }
  int MemberKinds(std::string_view name) const override;

 private:
  const TAutoInterface* interface_;
};

// The members of face that the class lacks or has with another shape
// (method name and argument count; a property readable or writable as the
// kind says); empty when it implements them all.
std::vector<std::string> MissingMembers(const QMetaObject& meta, const TAutoInterface& face);

using TAutoFactory = std::function<std::unique_ptr<TAutoObject>()>;

// Enters the class of coClass. Raises Exception when the library implements
// no such coclass, or when meta lacks members of its interface.
void RegisterAutoClass(const std::string& coClass, const QMetaObject& meta, TAutoFactory factory);
// Takes the class out again (its module ends).
void UnregisterAutoClass(const std::string& coClass);
// A new object of the class entered under that coclass name (without regard
// to case) or class identifier; null when none is.
std::unique_ptr<TAutoObject> CreateAutoObject(std::string_view nameOrClsid);

}  // namespace tarq
