#include "browser/web/scriptbridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QCoreApplication>

namespace tarq {

namespace {

// The shim. Member kinds are asked once per object and name; properties are
// read at once, methods come back as functions, writes go as puts. Errors
// carry the host's text in both message and description, as scripts written
// for the old browser read it.
//
// Every request goes out signed: the view's key, which no script of the page
// can read (it lives in this closure only, and is never handed to anything
// the page can replace), and the address of the document the shim was made
// for, taken before any script of the page ran. The host judges a request by
// that document, whenever it comes. Before any script of the page runs, the
// shim tells the host of its document, so that the host knows every document
// that could script its pages, whatever document's external a script uses.
const char kShim[] = R"JS(
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__tarqFire')) return;
  var MARK = '\u0001tarq\u0001';
  var KEY = @KEY@;
  var HREF = String(location.href);
  var TOP = window === window.top;
  // Addresses said in the console are cut as the host's log cuts them.
  var SAID_HREF = HREF.length > @LEN@ ? HREF.substring(0, @LEN@) + '\u2026' : HREF;
  var prompt = window.prompt.bind(window);
  var stringify = JSON.stringify, parse = JSON.parse;
  // Proxies are held weakly: once the page holds one no more and the engine
  // collects it, the host hears that its object was let go.
  var weak = typeof WeakRef === 'function' && typeof FinalizationRegistry === 'function';
  var handles = new WeakMap(), proxies = new Map();
  function liveProxy(h) {
    var held = proxies.get(h);
    return held === undefined ? undefined : weak ? held.deref() : held;
  }
  var dropped = weak ? new FinalizationRegistry(function (h) {
    // The host may have handed the object out again since, under a new proxy.
    if (liveProxy(h) !== undefined) return;
    proxies.delete(h);
    send({op: 'release', h: h});
  }) : null;
  var functions = new Map(), functionIds = new WeakMap(), nextFunction = 1;
  // null when the request got no answer. The host refuses with an empty
  // answer, which the page's console says once; the engine's null (a
  // sandboxed frame without dialogs) is the engine's to say.
  var told = false;
  function send(request) {
    var reply = prompt(MARK, KEY + '\n' + HREF + '\n' + stringify(request));
    if (reply === '' && !told) {
      told = true;
      console.error('Программа отклонила обращение страницы ' + SAID_HREF + ' (' + request.op + ').');
    }
    return reply ? parse(reply) : null;
  }
  function fail(message) {
    var error = new Error(message);
    error.description = message;
    throw error;
  }
  function encode(value) {
    if (value === undefined) return {$u: 1};
    if (typeof value === 'function') {
      var id = functionIds.get(value);
      if (!id) { id = nextFunction++; functionIds.set(value, id); functions.set(id, value); }
      return {$f: id};
    }
    if (value !== null && typeof value === 'object') {
      if (handles.has(value)) return {$h: handles.get(value)};
      if (Array.isArray(value)) return value.map(encode);
      var out = {};
      Object.keys(value).forEach(function (k) { out[k] = encode(value[k]); });
      return out;
    }
    return value;
  }
  function decode(value) {
    if (value !== null && typeof value === 'object') {
      if (typeof value.$h === 'number') return proxyFor(value.$h);
      if (Array.isArray(value)) return value.map(decode);
      var out = {};
      Object.keys(value).forEach(function (k) { out[k] = decode(value[k]); });
      return out;
    }
    return value;
  }
  function call(h, name, kind, args) {
    var reply = send({op: 'call', h: h, name: name, kind: kind, args: args.map(encode)});
    // A result that comes later is asked for until it is there.
    while (reply && reply.ok && typeof reply.p === 'number') reply = send({op: 'poll', p: reply.p});
    if (!reply) fail('У страницы нет доступа к программе.');
    if (!reply.ok) fail(reply.e);
    return decode(reply.v);
  }
  function proxyFor(h) {
    var known = liveProxy(h);
    if (known !== undefined) return known;
    var kinds = new Map();
    function kindOf(name) {
      var key = name.toLowerCase();
      if (!kinds.has(key)) {
        var reply = send({op: 'kinds', h: h, name: name});
        kinds.set(key, reply && reply.ok ? reply.v : 0);
      }
      return kinds.get(key);
    }
    var proxy = new Proxy(Object.create(null), {
      get: function (target, name) {
        if (typeof name !== 'string' || name === 'then' || name === 'toJSON') return undefined;
        var kind = kindOf(name);
        if (kind & 1) return function () {
          return call(h, name, 'call', Array.prototype.slice.call(arguments));
        };
        if (kind & 2) return call(h, name, 'get', []);
        return undefined;
      },
      set: function (target, name, value) {
        call(h, String(name), 'put', [value]);
        return true;
      },
      has: function (target, name) { return typeof name === 'string' && kindOf(name) !== 0; }
    });
    proxies.set(h, weak ? new WeakRef(proxy) : proxy);
    if (weak && h !== 0) dropped.register(proxy, h);
    handles.set(proxy, h);
    return proxy;
  }
  var root;
  Object.defineProperty(window, 'external', {
    configurable: false,
    get: function () {
      if (root === undefined) {
        var reply = send({op: 'hello'});
        root = reply && reply.ok ? proxyFor(0) : null;
      }
      return root === null ? undefined : root;
    }
  });
  // The page's own window requests (close, moves and sizes) for the host
  // window, when it takes them.
  Object.defineProperty(window, '__tarqWindow', {
    value: function (op, args) { send({op: 'window', name: op, args: args.map(encode)}); }
  });
  send({op: 'document', top: TOP});
  Object.defineProperty(window, '__tarqFire', {
    value: function (id, args) {
      var f = functions.get(id);
      if (!f) return;
      // Nobody in the page waits for a callback: what it raises goes to the
      // host, which tells the user.
      try { f.apply(null, decode(args)); }
      catch (e) { send({op: 'error', e: String(e && e.message !== undefined ? e.message : e)}); }
    }
  });
})();
)JS";

QString Reply(bool ok, const QJsonValue& value, const QString& error = {}) {
  QJsonObject reply{{"ok", ok}};
  if (ok)
    reply["v"] = value;
  else
    reply["e"] = error;
  return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

// The bridge's own failures, as the page's script reads them.
const char kObjectGone[] = "Объект больше не доступен странице.";
const char kPageGone[] = "Страница закрыта во время вызова.";
const char kCallAbandoned[] = "Вызов отменен.";

bool IsObjectPointer(const QVariant& value) {
  return value.metaType().flags() & QMetaType::PointerToQObject;
}

// A script function: a call is queued into the page.
class TBridgeFunction : public TScriptFunction {
 public:
  TBridgeFunction(TScriptBridge* bridge, int id) : TScriptFunction(bridge), bridge_(bridge), id_(id) {}
  void Call(const QVariantList& args) override {
    if (bridge_) bridge_->CallFunction(id_, args);
  }

 private:
  QPointer<TScriptBridge> bridge_;
  int id_;
};

TInvokeKind KindOf(const QString& text) {
  if (text == "get") return TInvokeKind::Get;
  if (text == "put") return TInvokeKind::Put;
  return TInvokeKind::Call;
}

}  // namespace

QString LoggedAddress(const QString& address) {
  if (address.size() <= kLoggedAddressLength) return address;
  return address.left(kLoggedAddressLength) +
         QString("… (%1 знаков)").arg(address.size());
}

const QString& TScriptBridge::Marker() {
  static const QString marker = QStringLiteral("\u0001tarq\u0001");
  return marker;
}

QString TScriptBridge::Shim(const QString& key) {
  QString shim = QString::fromUtf8(kShim).replace("@LEN@", QString::number(kLoggedAddressLength));
  return shim.replace("@KEY@", QString::fromUtf8(QJsonDocument(QJsonArray{key}).toJson(
                                                     QJsonDocument::Compact))
                                   .mid(1)
                                   .chopped(1));
}

TScriptBridge::TScriptBridge(std::function<void(const QString&)> runScript, QObject* parent)
    : QObject(parent), runScript_(std::move(runScript)) {}

TScriptBridge::~TScriptBridge() = default;

void TScriptBridge::Reset() {
  handles_.clear();
  pending_.clear();
  functions_.clear();
  // Objects the bridge took in and functions are its children. A member of
  // one of them may still be running (it waits in a dialog while the page
  // goes), so they go once control is back in the event loop.
  for (QObject* child : children()) {
    child->setParent(nullptr);
    child->deleteLater();
  }
}

TDispatchObject* TScriptBridge::Object(int handle) const {
  if (handle == 0) return root_.data();
  const auto found = handles_.find(handle);
  return found != handles_.end() ? found->second.data() : nullptr;
}

QVariant TScriptBridge::FromJson(const QJsonValue& value) {
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    if (object.contains("$u")) return QVariant();
    if (object.contains("$h"))
      return QVariant::fromValue<QObject*>(Object(object["$h"].toInt()));
    if (object.contains("$f")) {
      const int id = object["$f"].toInt();
      QObject*& function = functions_[id];
      if (function == nullptr) function = new TBridgeFunction(this, id);
      return QVariant::fromValue<QObject*>(function);
    }
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it) map[it.key()] = FromJson(it.value());
    return map;
  }
  if (value.isArray()) {
    QVariantList list;
    for (const QJsonValue& item : value.toArray()) list << FromJson(item);
    return list;
  }
  return value.toVariant();
}

QJsonValue TScriptBridge::ToJson(const QVariant& value) {
  if (!value.isValid() || value.isNull()) {
    // An empty text stays a text; only a missing value is null.
    if (value.metaType() == QMetaType::fromType<QString>()) return QString();
    return QJsonValue::Null;
  }
  if (IsObjectPointer(value)) {
    auto* object = qobject_cast<TDispatchObject*>(value.value<QObject*>());
    if (object == nullptr) return QJsonValue::Null;
    if (object == root_) return QJsonObject{{"$h", 0}};
    for (const auto& [handle, known] : handles_)
      if (known == object) return QJsonObject{{"$h", handle}};
    // An object nobody owns lives as long as the page's document.
    if (object->parent() == nullptr) object->setParent(this);
    const int handle = nextHandle_++;
    handles_[handle] = object;
    return QJsonObject{{"$h", handle}};
  }
  if (value.metaType() == QMetaType::fromType<QVariantList>()) {
    QJsonArray array;
    for (const QVariant& item : value.toList()) array.append(ToJson(item));
    return array;
  }
  if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
    QJsonObject object;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) object[it.key()] = ToJson(it.value());
    return object;
  }
  return QJsonValue::fromVariant(value);
}

QString TScriptBridge::Handle(const QString& requestText) {
  Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
  const QJsonObject request = QJsonDocument::fromJson(requestText.toUtf8()).object();
  const QString op = request["op"].toString();
  if (op == "hello") return Reply(root_ != nullptr, QJsonValue::Null, "Внешний объект недоступен.");
  if (op == "poll") return Poll(request["p"].toInt());
  if (op == "release") return Release(request["h"].toInt());
  if (op == "error") {
    if (OnScriptError) OnScriptError(request["e"].toString());
    return Reply(true, QJsonValue::Null);
  }
  TDispatchObject* object = Object(request["h"].toInt(-1));
  if (object == nullptr) return Reply(false, {}, kObjectGone);
  const std::string name = request["name"].toString().toStdString();
  if (op == "kinds") return Reply(true, object->MemberKinds(name));
  if (op != "call") return Reply(false, {}, "Неизвестный запрос страницы.");

  QVariantList args;
  for (const QJsonValue& arg : request["args"].toArray()) args << FromJson(arg);
  // Trailing undefined arguments count as left out, so defaults fill them.
  while (!args.isEmpty() && !args.back().isValid()) args.removeLast();
  QPointer<TScriptBridge> self(this);
  const TAutoCallResult result = object->Dispatch(name, KindOf(request["kind"].toString()), args);
  if (!self) return Reply(false, {}, kPageGone);
  return Answer(result);
}

QString TScriptBridge::Release(int handle) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return Reply(true, QJsonValue::Null);  // gone with its page
  // The handle goes with the page's last proxy; handed out again, the
  // object gets a new one.
  QPointer<TDispatchObject> object = found->second;
  handles_.erase(found);
  if (object) object->Dropped();
  return Reply(true, QJsonValue::Null);
}

QString TScriptBridge::Answer(const TAutoCallResult& result) {
  if (!result.Ok) return Reply(false, {}, QString::fromStdString(result.Error));
  if (IsObjectPointer(result.Value)) {
    if (auto* pending = qobject_cast<TPendingResult*>(result.Value.value<QObject*>())) {
      if (pending->parent() == nullptr) pending->setParent(this);
      const int id = nextHandle_++;
      pending_[id] = pending;
      return QString::fromUtf8(
          QJsonDocument(QJsonObject{{"ok", true}, {"p", id}}).toJson(QJsonDocument::Compact));
    }
  }
  return Reply(true, ToJson(result.Value));
}

QString TScriptBridge::Poll(int id) {
  const auto found = pending_.find(id);
  if (found == pending_.end() || found->second == nullptr)
    return Reply(false, {}, kCallAbandoned);
  TPendingResult* pending = found->second;
  if (!pending->Done()) {
    // The page asks again at once: a short pause keeps it from taking a
    // whole processor while the result is awaited, and is short enough that
    // the windows the program shows meanwhile stay responsive.
    QThread::msleep(2);
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"ok", true}, {"p", id}}).toJson(QJsonDocument::Compact));
  }
  const TAutoCallResult result = pending->Result();
  pending_.erase(found);
  pending->deleteLater();
  return Answer(result);
}

void TScriptBridge::CallFunction(int id, const QVariantList& args) {
  QJsonArray array;
  for (const QVariant& arg : args) array.append(ToJson(arg));
  runScript_(QString("window.__tarqFire && window.__tarqFire(%1, %2);")
                 .arg(id)
                 .arg(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))));
}

}  // namespace tarq
