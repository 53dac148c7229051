// The page's way to the system's objects: window.external and every object
// it hands out are JavaScript proxies that turn each member access into one
// synchronous prompt() of the page, which the page's host passes here. A
// call goes by member name (in any case) with the arguments given; results
// that are objects come back as handles the script wraps in proxies of their
// own, and script functions handed in (callbacks) can be called later.
//
// One bridge belongs to one page; Reset drops the objects of the document
// that is going away. The bridge owns the objects a member returned without
// an owner of their own. When the page's script engine collects the last
// proxy of an object, the object hears of it (TDispatchObject::Dropped).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>

#include "browser/dispatchobject.h"

namespace tarq {

// What a view writes to the program's log of the calls it refuses: at most
// kLoggedRefusals lines (then one saying that the rest are not written), each
// giving an address of at most kLoggedAddressLength characters.
constexpr int kLoggedRefusals = 10;
constexpr int kLoggedAddressLength = 200;
// An address as a refusal's line gives it: cut to kLoggedAddressLength
// characters, with its whole length said when it was longer.
QString LoggedAddress(const QString& address);

class TScriptBridge : public QObject {
  Q_OBJECT

 public:
  // The text the shim passes as the prompt's message.
  static const QString& Marker();
  // The script that defines window.external; injected into every document.
  // Its requests come as key, the document's address and the request (JSON),
  // a line break between each.
  static QString Shim(const QString& key);

  // runScript sends a script to the page (a queued call into it).
  explicit TScriptBridge(std::function<void(const QString&)> runScript, QObject* parent = nullptr);
  ~TScriptBridge() override;

  // The object of window.external; not owned.
  void SetRoot(TDispatchObject* root) { root_ = root; }
  TDispatchObject* Root() const { return root_; }

  // Answers one request of the shim (JSON in, JSON out).
  QString Handle(const QString& request);
  // Forgets every handle and function, and frees the objects it owns.
  void Reset();
  // Calls the page's function of that id with args.
  void CallFunction(int id, const QVariantList& args);
  // What such a function raised; nothing is told without a handler.
  std::function<void(const QString& text)> OnScriptError;

 private:
  QVariant FromJson(const QJsonValue& value);
  QJsonValue ToJson(const QVariant& value);
  TDispatchObject* Object(int handle) const;
  // The answer to a call; a pending result is handed out by number and
  // asked for with Poll until it is done.
  QString Answer(const TAutoCallResult& result);
  QString Poll(int id);
  // The page holds the object of handle no more.
  QString Release(int handle);

  std::function<void(const QString&)> runScript_;
  QPointer<TDispatchObject> root_;
  std::map<int, QPointer<TDispatchObject>> handles_;
  std::map<int, QPointer<TPendingResult>> pending_;
  std::map<int, QObject*> functions_;  // children of the bridge
  int nextHandle_ = 1;
};

}  // namespace tarq
