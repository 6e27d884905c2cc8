#include "querycommands.h"

#include "client/query/customtab.h"
#include "client/query/tfquery.h"
#include "client/commands/commandtable.h"
#include "client/commands/windowlinks.h"
#include "platform/db/database.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace query {

bool hasDefinition(const QString& kind) {
  // The definitions are read once per local table: the set of names does not change while the
  // program runs.
  static QHash<QString, QSet<QString>> known;
  const QString path = TFquery::readsetPath();
  auto it = known.find(path);
  if (it == known.end()) {
    QSet<QString> names;
    if (QFileInfo::exists(path)) {
      db::Connection local(path, db::OpenMode::ReadOnly);
      for (const db::Row& r : local.query(QStringLiteral("select distinct rname from readset where setname='查询结果'")))
        names.insert(r.text("rname"));
    }
    it = known.insert(path, names);
  }
  // The kinds with only the custom tab open on their custom definition.
  static const QStringList customOnly{QStringLiteral("应收应付查询"), QStringLiteral("商品价格查询"), QStringLiteral("往来客商查询")};
  return it->contains(kind) || (customOnly.contains(kind) && it->contains(customDefinitionName(kind)));
}

namespace {

// Other windows open a query with its kind and condition value through this link.
const client::WindowLink kQueryLink(
    QStringLiteral("TFquery"),
    [](client::WindowRequest& r) {
      TFquery window(r.parent);
      window.QueryKind = r.kind;
      window.QueryArg = r.arg;
      window.exec();
    },
    hasDefinition);

}  // namespace

void registerQueryWindow() {
  client::registerCommandWindow(
      QStringLiteral("TFquery"),
      [](client::Shell& main, const client::Command& c) {
        TFquery window(main.mainWidget());
        window.QueryKind = c.kind;
        window.exec();
      },
      hasDefinition);
}

}  // namespace query
