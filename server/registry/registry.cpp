#include "registry.h"

#include <QHash>
#include <QMutex>

namespace registry {

namespace {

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

}  // namespace registry
