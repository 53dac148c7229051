// The type library of the automation objects that pages and dialogs call:
// its interfaces with their identifiers and coclasses, every member with its
// dispatch number, kind, parameters (type, default, optional mark) and result.
// This one table serves name look-up (in any case, as IDispatch does),
// number look-up, the filling of omitted arguments, the check that a class
// implements its interface, and the class factories by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

enum class TAutoType { None, Text, Int, Bool, Variant, Object, PageNumbersPosition };

// A property read and write share one number and are two members of the
// interface's count. Declared members belong to the interfaces the system
// carries but does not implement: only their names and numbers are known.
enum class TMemberKind { Method, Get, Put, GetPut, Declared };

struct TAutoParam {
  std::string Name;
  TAutoType Type = TAutoType::Text;
  // The value an omitted argument takes, as text ("" is the empty text).
  std::optional<std::string> Default;
  // Marked optional in the library. An argument with a default may be
  // omitted whether marked or not; an optional one without a default
  // arrives as a missing value.
  bool Optional = false;
};

struct TAutoMember {
  int DispId = 0;
  std::string Name;
  TMemberKind Kind = TMemberKind::Method;
  std::vector<TAutoParam> Params;  // a put's new value is not listed
  TAutoType Result = TAutoType::None;

  bool CanCall() const { return Kind == TMemberKind::Method; }
  bool CanGet() const { return Kind == TMemberKind::Get || Kind == TMemberKind::GetPut; }
  bool CanPut() const { return Kind == TMemberKind::Put || Kind == TMemberKind::GetPut; }
  // How many arguments a call must give.
  size_t RequiredCount() const;
};

struct TAutoInterface {
  std::string Name;
  std::string Iid;  // empty for the interfaces only declared
  std::string CoClass;
  std::string Clsid;
  bool Implemented = false;
  std::vector<TAutoMember> Members;

  // Members as the library counts them: a read and write property twice.
  int MemberCount() const;
  // Without regard to case; null when none.
  const TAutoMember* FindMember(std::string_view name) const;
  const TAutoMember* FindMember(int dispId) const;
};

struct TAutoEnumValue {
  std::string Name;
  int Value;
};

struct TTypeLibrary {
  std::string Name;
  std::string LibId;
  int MajorVersion = 0;
  int MinorVersion = 0;
  int Locale = 0;
  std::vector<TAutoInterface> Interfaces;
  std::string EnumName;
  std::vector<TAutoEnumValue> EnumValues;

  // By interface or coclass name (without regard to case), or by interface
  // or class identifier; null when none.
  const TAutoInterface* Find(std::string_view nameOrId) const;
};

// The library "tarqReports".
const TTypeLibrary& TarqReportsLibrary();

}  // namespace tarq
