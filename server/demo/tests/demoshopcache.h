// The small demo shop on a test's root. Making it costs seconds of writes in every test that asks;
// when LUMORA_DEMO_CACHE names a folder (scripts/test.sh sets one for a single run of the suite, so
// it never outlives the build that made it), the first test makes the shop there and every later one
// copies its account-set files.
#pragma once

#include "data/rootgen.h"
#include "server/demo/demodata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <stdexcept>

namespace demotest {

inline void makeSmallShop(const QString& root, quint32 seed) {
  const auto generate = [seed](const QString& into) {
    demo::DemoServer server(into);
    demo::generate(server.session(), demo::smallSizes(), seed);
  };
  const QString cache = qEnvironmentVariable("LUMORA_DEMO_CACHE");
  if (cache.isEmpty()) return generate(root);
  QDir().mkpath(cache);
  const QString made = QDir(cache).filePath(QStringLiteral("small-%1").arg(seed));
  {
    // Test programs run side by side: one makes the shop while the others wait for it.
    QLockFile lock(made + ".lock");
    lock.setStaleLockTime(0);
    lock.lock();
    if (!QFileInfo::exists(made)) {
      const QString part = made + ".part";
      QDir(part).removeRecursively();
      rootgen::ensureRoot(part);
      generate(part);
      if (!QDir().rename(part, made)) throw std::runtime_error("cannot keep the demo shop");
    }
  }
  const QDir from(QDir(made).filePath("data"));
  const QDir to(QDir(root).filePath("data"));
  for (const QString& name : from.entryList(QDir::Files)) {
    QFile::remove(to.filePath(name));
    if (!QFile::copy(from.filePath(name), to.filePath(name))) throw std::runtime_error("cannot copy the demo shop");
  }
}

}  // namespace demotest
