/*
 * Binds members of one type-library interface to a QObject's meta-object. A member found by name
 * or dispatch number is routed by its kind to a Qt method call or to a property read or write.
 * Arguments are filled from the library's defaults and converted to the parameter types before
 * QMetaMethod::invoke. Every failure, including an exception raised inside the member, comes back
 * as a TAutoCallResult with Ok false and the message in Error. Classes go into a process-wide map
 * by coclass once MissingMembers finds nothing lacking, and CreateAutoObject makes objects from
 * that map.
 */
#include "browser/autoobject.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <array>
#include <map>

#include "platform/codepage.h"
#include "platform/exceptions.h"

namespace tarq {

namespace {

// CallMethod always passes exactly this many QGenericArguments, so MissingMembers refuses a method
// with more parameters when its class is registered.
constexpr size_t kMaxArguments = 10;  // what QMetaMethod::invoke takes

TAutoCallResult Failed(const std::string& message) { return {false, QVariant(), message}; }

// A default as the library writes it, in its parameter's type.
QVariant DefaultValue(const TAutoParam& param) {
  // Only called for a parameter whose Default is set. For Int and PageNumbersPosition a text such
  // as "3" gives the int 3; std::stoi raises on text that is not a number, and Invoke turns that
  // into a failed call.
  const std::string& text = *param.Default;
  switch (param.Type) {
    case TAutoType::Int:
    case TAutoType::PageNumbersPosition:
      return std::stoi(text);
    case TAutoType::Bool:
      // Only the exact text "true" gives true; any other text, "True" included, gives false.
      return text == "true";
    default:
      return QString::fromStdString(text);
  }
}

QMetaMethod FindMethod(const QMetaObject& meta, const TAutoMember& member) {
  // Only public methods and slots count. The first one whose name and parameter count both match
  // wins, so overloads with the same count are not told apart by parameter type.
  for (int i = 0; i < meta.methodCount(); ++i) {
    const QMetaMethod method = meta.method(i);
    if ((method.methodType() == QMetaMethod::Method || method.methodType() == QMetaMethod::Slot) &&
        method.access() == QMetaMethod::Public && method.name() == member.Name.c_str() &&
        method.parameterCount() == static_cast<int>(member.Params.size())) {
      return method;
    }
  }
  // An invalid QMetaMethod, which callers test with isValid.
  return {};
}

QMetaProperty FindProperty(const QMetaObject& meta, const TAutoMember& member) {
  const int index = meta.indexOfProperty(member.Name.c_str());
  // A missing name yields an invalid QMetaProperty, which is neither readable nor writable, so
  // callers need no separate check.
  return index >= 0 ? meta.property(index) : QMetaProperty();
}

// value in the type the C++ side takes; false when it does not convert.
bool ToType(QVariant& value, QMetaType type) {
  // A QVariant parameter takes the value as it stands, valid or not.
  if (type == QMetaType::fromType<QVariant>()) return true;
  if (!value.isValid()) {
    value = QVariant(type);  // an omitted optional argument: the type's empty value
    return true;
  }
  // convert changes value in place; for example, a QString "12" becomes the int 12 for an int
  // parameter.
  return value.metaType() == type || value.convert(type);
}

TAutoCallResult CallMethod(QObject& object, const TAutoMember& member, QVariantList args) {
  const QMetaMethod method = FindMethod(*object.metaObject(), member);
  if (!method.isValid()) return Failed(kMemberNotFoundText);
  // The count is checked before any default or conversion. For example, a member with three Params
  // and RequiredCount 2 accepts two or three arguments.
  if (args.size() > static_cast<qsizetype>(member.Params.size()) ||
      static_cast<size_t>(args.size()) < member.RequiredCount()) {
    return Failed(kBadParamCountText);
  }
  // Pads with invalid QVariants up to the full parameter count, so every trailing omitted argument
  // becomes a slot the loop below can fill.
  args.resize(static_cast<qsizetype>(member.Params.size()));
  // Left out at the end or in the middle (a script's undefined): the default.
  for (size_t i = 0; i < member.Params.size(); ++i) {
    QVariant& arg = args[static_cast<qsizetype>(i)];
    // A missing argument without a library default stays invalid, and ToType later makes it its
    // type's empty value.
    if (!arg.isValid() && member.Params[i].Default) arg = DefaultValue(member.Params[i]);
  }

  // Slots past the last parameter stay default-constructed and are not passed to the method.
  std::array<QGenericArgument, kMaxArguments> arguments{};
  for (int i = 0; i < static_cast<int>(args.size()); ++i) {
    const QMetaType type = method.parameterMetaType(i);
    QVariant& value = args[i];
    if (!ToType(value, type)) return Failed(kTypeMismatchText);
    // Each QGenericArgument points into args, so args must live until invoke returns. A QVariant
    // parameter gets the QVariant itself; any other gets the converted data.
    arguments[static_cast<size_t>(i)] =
        type == QMetaType::fromType<QVariant>()
            ? QGenericArgument("QVariant", &value)
            : QGenericArgument(type.name(), value.constData());
  }
  // The result starts empty, so a member that returns early leaves it so.
  const QMetaType resultType = method.returnMetaType();
  // A void or unknown return type gets no return argument, and the result stays invalid.
  const bool hasResult = resultType.isValid() && resultType.id() != QMetaType::Void;
  QVariant result = hasResult ? QVariant(resultType) : QVariant();
  QGenericReturnArgument resultArgument;
  if (hasResult) {
    // result already holds a default value of resultType, so invoke writes the return value
    // straight into result's data.
    resultArgument = resultType == QMetaType::fromType<QVariant>()
                         ? QGenericReturnArgument("QVariant", &result)
                         : QGenericReturnArgument(resultType.name(), result.data());
  }
  const bool ran = method.invoke(&object, Qt::DirectConnection, resultArgument, arguments[0],
                                 arguments[1], arguments[2], arguments[3], arguments[4],
                                 arguments[5], arguments[6], arguments[7], arguments[8],
                                 arguments[9]);
  // invoke refusing the call is reported with the same text as a method that does not exist.
  if (!ran) return Failed(kMemberNotFoundText);
  return {true, result, {}};
}

TAutoCallResult ReadProperty(QObject& object, const TAutoMember& member) {
  const QMetaProperty property = FindProperty(*object.metaObject(), member);
  // A missing or write-only property fails here as not found.
  if (!property.isReadable()) return Failed(kMemberNotFoundText);
  return {true, property.read(&object), {}};
}

TAutoCallResult WriteProperty(QObject& object, const TAutoMember& member,
                              const QVariantList& args) {
  const QMetaProperty property = FindProperty(*object.metaObject(), member);
  if (!property.isWritable()) return Failed(kMemberNotFoundText);
  // A property write takes exactly one argument: zero or two are refused.
  if (args.size() != 1) return Failed(kBadParamCountText);
  QVariant value = args.front();
  if (!ToType(value, property.metaType())) return Failed(kTypeMismatchText);
  // The value converted, but the property still refused it; this is reported as a type mismatch.
  if (!property.write(&object, value)) return Failed(kTypeMismatchText);
  return {true, QVariant(), {}};
}

}  // namespace

TAutoObject::TAutoObject(std::string_view interfaceName, QObject* parent)
    : TDispatchObject(parent), interface_(TarqReportsLibrary().Find(interfaceName)) {
  // Either check failing raises, so a constructed object always holds a non-null interface_ that
  // later calls dereference without testing.
  if (interface_ == nullptr || !interface_->Implemented)
    throw Exception("No automation interface " + std::string(interfaceName));
}

int TAutoObject::MemberKinds(std::string_view name) const {
  const TAutoMember* member = interface_->FindMember(name);
  // An unknown name has no kinds.
  if (member == nullptr) return 0;
  return (member->CanCall() ? kCanCall : 0) | (member->CanGet() ? kCanGet : 0) |
         (member->CanPut() ? kCanPut : 0);
}

TAutoCallResult TAutoObject::Invoke(std::string_view name, TInvokeKind kind,
                                    const QVariantList& args) {
  const TAutoMember* member = interface_->FindMember(name);
  // An unknown name and an unknown dispatch number report different texts.
  return member != nullptr ? Invoke(*member, kind, args) : Failed(kUnknownNameText);
}

TAutoCallResult TAutoObject::Invoke(int dispId, TInvokeKind kind, const QVariantList& args) {
  const TAutoMember* member = interface_->FindMember(dispId);
  return member != nullptr ? Invoke(*member, kind, args) : Failed(kMemberNotFoundText);
}

TAutoCallResult TAutoObject::Invoke(const TAutoMember& member, TInvokeKind kind,
                                    const QVariantList& args) {
  // Whatever a member raises ends here, as the failed call's message.
  try {
    switch (kind) {
      case TInvokeKind::Call:
        if (member.CanCall()) return CallMethod(*this, member, args);
        // A property may also be reached by Call, but only without arguments. A Call with
        // arguments on a property-only member falls through to not found.
        if (member.CanGet() && args.isEmpty()) return ReadProperty(*this, member);
        break;
      case TInvokeKind::Get:
        if (member.CanGet()) return ReadProperty(*this, member);
        break;
      case TInvokeKind::Put:
        if (member.CanPut()) return WriteProperty(*this, member, args);
        break;
    }
    // Also reached when the member exists but not in the asked kind, such as Put on a property
    // that is only readable.
    return Failed(kMemberNotFoundText);
  } catch (const std::exception& error) {
    // The exception's own text becomes the message; anything not derived from std::exception gets
    // the generic text below.
    return Failed(error.what());
  } catch (...) {
    return Failed(kUnknownErrorText);
  }
}

std::vector<std::string> MissingMembers(const QMetaObject& meta, const TAutoInterface& face) {
  std::vector<std::string> missing;
  for (const TAutoMember& member : face.Members) {
    bool present = true;
    if (member.CanCall()) {
      const QMetaMethod method = FindMethod(meta, member);
      // Argument types are not compared here; only the name, the parameter count and the invoke
      // limit are.
      present = method.isValid() && member.Params.size() <= kMaxArguments;
    } else {
      const QMetaProperty property = FindProperty(meta, member);
      // Every kind the member declares must be matched: a get-and-put member needs a property that
      // is both readable and writable.
      present = (!member.CanGet() || property.isReadable()) &&
                (!member.CanPut() || property.isWritable());
    }
    if (!present) missing.push_back(member.Name);
  }
  return missing;
}

namespace {

// Factories by coclass, entered by the objects' modules at start; used on
// the user-interface thread.
std::map<std::string, TAutoFactory>& AutoClasses() {
  // The map is a function-local static, created on first use, so modules registering at start-up
  // do not depend on the order in which files are initialized.
  static std::map<std::string, TAutoFactory> classes;
  return classes;
}

}  // namespace

void RegisterAutoClass(const std::string& coClass, const QMetaObject& meta, TAutoFactory factory) {
  const TAutoInterface* face = TarqReportsLibrary().Find(coClass);
  // Find may resolve other names too; this check requires the coclass name itself, compared
  // without regard to case.
  if (face == nullptr || !face->Implemented || !AnsiSameText(face->CoClass, coClass))
    throw Exception("No automation class " + coClass + " in the type library");
  const std::vector<std::string> missing = MissingMembers(meta, *face);
  if (!missing.empty()) {
    std::string names;
    // Joins the names with ", ", so missing members a and b give "a, b".
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    throw Exception(std::string(meta.className()) + " lacks members of " + face->Name + ": " +
                    names);
  }
  // The key is the library's spelling of the coclass, so every case of the name meets one key.
  // Registering the same coclass again replaces its factory.
  AutoClasses()[face->CoClass] = std::move(factory);
}

void UnregisterAutoClass(const std::string& coClass) {
  // A name the library does not know is ignored, and erasing an absent key does nothing.
  if (const TAutoInterface* face = TarqReportsLibrary().Find(coClass))
    AutoClasses().erase(face->CoClass);
}

std::unique_ptr<TAutoObject> CreateAutoObject(std::string_view nameOrClsid) {
  const TAutoInterface* face = TarqReportsLibrary().Find(nameOrClsid);
  if (face == nullptr) return nullptr;
  // Find also answers to an interface name, but only the coclass name or the class identifier
  // creates an object.
  const bool byClass =
      AnsiSameText(face->CoClass, nameOrClsid) || AnsiSameText(face->Clsid, nameOrClsid);
  const auto found = AutoClasses().find(face->CoClass);
  if (!byClass || found == AutoClasses().end()) return nullptr;
  // Whatever the factory returns is handed back, so a factory that returns null gives null.
  return found->second();
}

}  // namespace tarq
