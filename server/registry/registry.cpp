#include "registry.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

namespace registry {

namespace {

Q_LOGGING_CATEGORY(lcMethods, "lumora.methods")

struct Methods {
  QMutex mutex;
  QHash<QString, Method> byName;  // by lower-cased name
  QHash<QString, OpBody> ops;
};

Methods& methods() {
  static Methods m;
  return m;
}

}  // namespace

void registerMethod(const QString& name, MethodBody body, MethodRights rights) {
  Methods& m = methods();
  QMutexLocker lock(&m.mutex);
  m.byName.insert(name.toLower(), Method{std::move(body), std::move(rights)});
}

Method findMethod(const QString& name) {
  Methods& m = methods();
  QMutexLocker lock(&m.mutex);
  return m.byName.value(name.toLower());
}

void registerOp(const QString& op, OpBody body) {
  Methods& m = methods();
  QMutexLocker lock(&m.mutex);
  m.ops.insert(op, std::move(body));
}

OpBody findOp(const QString& op) {
  Methods& m = methods();
  QMutexLocker lock(&m.mutex);
  return m.ops.value(op);
}

void logFailure(const QString& method, const QString& object, const QString& cause) {
  if (object.isEmpty())
    qCWarning(lcMethods).noquote() << method << "failed:" << cause;
  else
    qCWarning(lcMethods).noquote() << method << object << "failed:" << cause;
}

}  // namespace registry
