/*
 * Keeps two process-wide tables, methods and ops, behind one mutex. Registration stores a body
 * under its name, and lookup hands back a copy, so the lock is released before the body runs.
 * Method rights are stored beside the body but not tested here. The remaining functions write log
 * lines and raise the busy error.
 */
#include "registry.h"

#include "hostcontext.h"

#include "common/replies.h"
#include "platform/transport/errors.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

namespace registry {

namespace {

Q_LOGGING_CATEGORY(lcMethods, "lumora.methods")

struct Methods {
  QMutex mutex;
  QHash<QString, Method> byName;  // by lower-cased name
  QHash<QString, HostOpBody> ops;  // by op, exactly
};

Methods& methods() {
  // Built on the first call, so registration works even during static initialisation.
  static Methods m;
  return m;
}

}  // namespace

MethodRights needs(const QString& right) {
  return [right](const QStringList&) { return QStringList{right}; };
}

void registerMethod(const QString& name, MethodBody body, MethodRights rights) {
  Methods& m = methods();
  QMutexLocker lock(&m.mutex);
  m.byName.insert(name.toLower(), Method{std::move(body), std::move(rights)});
}

Method findMethod(const QString& name) {
  Methods& m = methods();
  QMutexLocker lock(&m.mutex);
  // An unknown name yields a default Method whose body is empty; calling it would throw
  // std::bad_function_call.
  return m.byName.value(name.toLower());
}

void registerHostMethod(const QString& name, HostMethodBody body, MethodRights rights) {
  // Only the host calls methods, and every session of it is a HostContext.
  registerMethod(name, [body = std::move(body)](CallContext& g, const QStringList& args) {
    // The reference cast throws std::bad_cast if the context is not a HostContext.
    return body(dynamic_cast<HostContext&>(g), args);
  }, std::move(rights));
}

void registerHostOp(const QString& op, HostOpBody body) {
  Methods& m = methods();
  QMutexLocker lock(&m.mutex);
  m.ops.insert(op, std::move(body));
}

void registerOp(const QString& op, OpBody body) {
  // Both kinds of op share one table, so registering the same op again through either function
  // replaces the earlier body.
  registerHostOp(op, [body = std::move(body)](HostContext& g, const QCborMap& request) { return body(g, request); });
}

HostOpBody findOp(const QString& op) {
  Methods& m = methods();
  QMutexLocker lock(&m.mutex);
  return m.ops.value(op);
}

QString exchangeBusyMessage() { return QStringLiteral("其他用户正在进行数据交换，请稍候再试。"); }

void logFailure(const QString& method, const QString& object, const QString& cause) {
  if (object.isEmpty())
    qCWarning(lcMethods).noquote() << method << "failed:" << cause;
  else
    qCWarning(lcMethods).noquote() << method << object << "failed:" << cause;
}

void logNote(const QString& method, const QString& object, const QString& note) {
  qCInfo(lcMethods).noquote() << method << object << note;
}

QString busyCause() { return QStringLiteral("the account set is held by another writer past the busy timeout"); }

void failBusy(const QString& method, const QString& object) {
  // Logged first, because the throw ends the call.
  logFailure(method, object, busyCause());
  throw transport::RequestError(transport::kind::Busy, common::reply::kBusy);
}

}  // namespace registry
