// The account set that the posting tests over the transport start from: a fresh root, past its
// opening stage, with March 2024 the open month. Each test adds its own rows afterwards.
#pragma once

#include "common/settings.h"
#include "data/rootgen.h"
#include "platform/db/database.h"

#include <QDir>

namespace postingtest {

inline void OpenBooksForPosting(const QString& root) {
  rootgen::ensureRoot(root);
  db::Connection c(QDir(root).filePath("data/darevar.gdb"));
  db::Transaction t(c);
  common::WriteSetting(c, "期初建帐", "是否为期初建帐阶段", "false");
  c.exec("INSERT INTO monthtable (id, yf, qsdate) VALUES (1, '本月', '2024-03-01')");
  t.commit();
}

}  // namespace postingtest
