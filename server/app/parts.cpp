#include "parts.h"

#include "data/rootgen.h"
#include "server/admin/methods.h"
#include "server/host/fileops.h"
#include "server/posting/methods.h"
#include "server/records/wire/methods.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace app {

void registerParts() {
  admin::registerMethods();
  posting::registerMethods();
  records::registerMethods();
  host::registerFolderOps();
}

void prepareDataDir(const QString& dataDir) {
  const QString tpl = QDir(dataDir).filePath(rootgen::kTemplateFile);
  if (!QFileInfo::exists(tpl)) rootgen::buildTemplate(tpl);
  for (const QString& t : rootgen::localTableNames())
    if (!QFileInfo::exists(QDir(dataDir).filePath(t + ".db"))) rootgen::buildLocalTable(dataDir, t);
  // Tables kept from an earlier build get the rows this one's windows need (rootgen::upgradeLocalTables);
  // one that cannot be changed now (held by a client) is tried again at the next start.
  try {
    rootgen::upgradeLocalTables(dataDir);
  } catch (const std::exception&) {
  }
  for (const QString& f : rootgen::rootFolders()) QDir().mkpath(QDir(dataDir + "/..").filePath(f));
}

}  // namespace app
