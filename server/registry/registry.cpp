#include "registry.h"

#include <QHash>
#include <QMutex>

namespace registry {

namespace {

struct Methods {
  QMutex mutex;
  QHash<QString, Method> byName;  // by lower-cased name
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

}  // namespace registry
