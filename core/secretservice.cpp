/*
 * Keeps passwords in the desktop secret service through libsecret, with every step bounded in
 * time. Available opens a private connection to the session bus address and asks the bus whether
 * the service name has an owner. Store and Lookup call it first, then run the libsecret call under
 * a TDeadline whose cancellable is passed to each call. Before that call they stop the shared
 * session connection from ending the process on close, and afterwards they disconnect libsecret's
 * service. Any failure, timeout or cancellation becomes false or no value.
 */
#include "core/secretservice.h"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace tarq {

namespace {

constexpr char kServiceName[] = "org.freedesktop.secrets";
constexpr char kSchemaName[] = "org.morvanel.tarqReports.Password";
constexpr char kIdAttribute[] = "id";
constexpr char kLabel[] = "tarqReports: сохраненный пароль";

// Built once, on first use, as a function-local static; s{} leaves every other attribute entry
// zeroed, so "id" is the schema's only attribute.
const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = kSchemaName;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = kIdAttribute;
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

// Cancels what runs with its cancellable once the time is up, unless it
// ends first.
class TDeadline {
 public:
  explicit TDeadline(std::chrono::milliseconds timeout)
      : cancellable_(g_cancellable_new()), thread_([this, timeout] { Run(timeout); }) {}
  // done_ is set under the lock, so a Run that has not yet started waiting sees it in its
  // predicate and cancels nothing. The join comes before the unref, so the thread never cancels a
  // freed cancellable.
  ~TDeadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    signal_.notify_all();
    thread_.join();
    g_object_unref(cancellable_);
  }
  TDeadline(const TDeadline&) = delete;
  TDeadline& operator=(const TDeadline&) = delete;

  GCancellable* Cancellable() const { return cancellable_; }

 private:
  void Run(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // wait_for returns false only when the timeout passes with done_ still false. With a 1000 ms
    // timeout and an owner that finishes after 300 ms, the destructor wakes the thread and nothing
    // is cancelled.
    if (!signal_.wait_for(lock, timeout, [this] { return done_; })) g_cancellable_cancel(cancellable_);
  }

  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable signal_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the rest is in place
};

// The session bus as the desktop gives it; empty when there is none. The
// bus is never started here.
std::string SessionBusAddress() {
  // A non-empty variable wins. Otherwise the bus socket must exist in an absolute runtime
  // directory; for the runtime directory "/run/u" the result is "unix:path=/run/u/bus".
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return "";
  const std::string path = std::string(runtime) + "/bus";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return "";
  gchar* escaped = g_dbus_address_escape_value(path.c_str());
  std::string result = std::string("unix:path=") + escaped;
  g_free(escaped);
  return result;
}

// NO_AUTO_START keeps the question from launching anything. Errors are dropped, so a failure, a
// timeout or a reply of the wrong type all show only as null.
GVariant* CallBus(GDBusConnection* connection, const char* method, GVariant* arguments,
                  const char* replyType, int timeoutMs, GCancellable* cancellable) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      arguments, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs,
      cancellable, &error);
  g_clear_error(&error);
  return reply;
}

// libsecret talks over the process's shared session connection. A bus that
// goes away must not end the program, which the shared connection does by
// default.
bool PrepareSharedBus(GCancellable* cancellable) {
  GError* error = nullptr;
  // The shared connection comes with a reference, and the unref below drops only that one. The
  // result tells whether the connection is still open.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
  g_clear_error(&error);
  if (bus == nullptr) return false;
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  const bool open = !g_dbus_connection_is_closed(bus);
  g_object_unref(bus);
  return open;
}

// The table has no destroy functions: its value points into id, so it must not outlive id. Each
// caller unrefs it before returning.
GHashTable* Attributes(const std::string& id) {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>(kIdAttribute), const_cast<char*>(id.c_str()));
  return attributes;
}

}  // namespace

TSecretServiceStore::TSecretServiceStore(std::chrono::milliseconds probe,
                                         std::chrono::milliseconds call)
    : probe_(probe), call_(call) {}

// On a connection of its own, so that a bus that takes the connection and
// then says nothing holds nobody up for longer than the probe.
bool TSecretServiceStore::Available() const {
  const std::string address = SessionBusAddress();
  if (address.empty()) return false;
  TDeadline deadline(probe_);
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr,
      deadline.Cancellable(), &error);
  g_clear_error(&error);
  if (connection == nullptr) return false;
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  const int timeoutMs = static_cast<int>(probe_.count());
  bool owned = false;
  // Hello has to be the first call on a connection of one's own to the message bus; NameHasOwner
  // is asked only once it has answered.
  if (GVariant* hello =
          CallBus(connection, "Hello", nullptr, "(s)", timeoutMs, deadline.Cancellable())) {
    g_variant_unref(hello);
    if (GVariant* reply = CallBus(connection, "NameHasOwner", g_variant_new("(s)", kServiceName),
                                  "(b)", timeoutMs, deadline.Cancellable())) {
      gboolean has = FALSE;
      g_variant_get(reply, "(b)", &has);
      owned = has;
      g_variant_unref(reply);
    }
  }
  // Closed explicitly, so the private connection does not linger after the probe.
  g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
  g_object_unref(connection);
  return owned;
}

bool TSecretServiceStore::Store(const std::string& id, const std::string& secret) {
  // The probe runs under its own shorter deadline, so a missing service costs at most probe_, not
  // call_.
  if (!Available()) return false;
  TDeadline deadline(call_);
  if (!PrepareSharedBus(deadline.Cancellable())) return false;
  GHashTable* attributes = Attributes(id);
  // Made from the data and the size, so the secret's bytes are stored as given.
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                        "text/plain");
  GError* error = nullptr;
  const gboolean stored =
      secret_password_storev_binary_sync(Schema(), attributes, SECRET_COLLECTION_DEFAULT, kLabel,
                                         value, deadline.Cancellable(), &error);
  g_clear_error(&error);
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  // A service that went away must be looked up afresh next time.
  secret_service_disconnect();
  return stored;
}

std::optional<std::string> TSecretServiceStore::Lookup(const std::string& id) {
  if (!Available()) return std::nullopt;
  TDeadline deadline(call_);
  if (!PrepareSharedBus(deadline.Cancellable())) return std::nullopt;
  GHashTable* attributes = Attributes(id);
  GError* error = nullptr;
  SecretValue* value = secret_password_lookupv_binary_sync(Schema(), attributes,
                                                           deadline.Cancellable(), &error);
  g_clear_error(&error);
  g_hash_table_unref(attributes);
  secret_service_disconnect();
  if (value == nullptr) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // Built from the returned length rather than stopping at a zero byte. A null value from a
  // missing item, an error or a cancellation has already returned nullopt above.
  std::string secret(bytes, length);
  secret_value_unref(value);
  return secret;
}

}  // namespace tarq
