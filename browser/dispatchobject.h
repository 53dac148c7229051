// What every object a page script or a dialog calls by name offers: the
// objects of the type library and the objects of plug-in libraries alike, so
// that one bridge serves them all. Results and arguments are QVariants; an
// object result is a QObject*, and a script function handed in as an argument
// arrives as a TScriptFunction.
#pragma once

#include <QObject>
#include <QVariant>
#include <string>
#include <string_view>

namespace tarq {

// How a member is reached: called, read or written as a property.
enum class TInvokeKind { Call, Get, Put };

// The ways a member may be reached, as a bit set.
enum TMemberKinds : int { kCanCall = 1, kCanGet = 2, kCanPut = 4 };

// What a failed call says when the automation layer itself refuses it:
// pages show these texts to the user as they come.
inline constexpr char kMemberNotFoundText[] = "Объект не поддерживает это свойство или метод.";
inline constexpr char kBadParamCountText[] = "Неверное число параметров.";
inline constexpr char kTypeMismatchText[] = "Несоответствие типов.";
inline constexpr char kUnknownNameText[] = "Неизвестное имя.";
inline constexpr char kUnknownErrorText[] = "Неизвестная ошибка.";

struct TAutoCallResult {
  bool Ok = true;
  // The result; for members without one, and for failed calls, invalid.
  QVariant Value;
  // Why the call failed.
  std::string Error;
};

class TDispatchObject : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Never raises: every failure is a failed call with its message.
  virtual TAutoCallResult Dispatch(std::string_view name, TInvokeKind kind,
                                   const QVariantList& args) = 0;
  // The TMemberKinds of the member of that name (in any case); 0 when the
  // object has none.
  virtual int MemberKinds(std::string_view name) const = 0;
  // The page let go of the object (its script holds it no more). What must
  // not wait for the page to go, such as a stream's data, is done here; the
  // object itself stays with its owner.
  virtual void Dropped() {}
};

// A function of a page script held by the system, such as a callback of an
// asynchronous request. Calling it queues the call to the page; it never runs
// inside Call.
class TScriptFunction : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual void Call(const QVariantList& args) = 0;
};

// A member's result that comes later. The member returns it at once (as a
// QObject*) and finishes it when its work is done, from the event loop; a
// page's call waits for it while the program's other windows and pages run,
// which a member waiting inside the call could not let them do.
class TPendingResult : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  void Finish(TAutoCallResult result) {
    result_ = std::move(result);
    done_ = true;
    emit Finished();
  }
  bool Done() const { return done_; }
  const TAutoCallResult& Result() const { return result_; }

 signals:
  void Finished();

 private:
  TAutoCallResult result_;
  bool done_ = false;
};

}  // namespace tarq

Q_DECLARE_METATYPE(tarq::TScriptFunction*)
