// The SELECT of a query kind composed from a root's query definitions, as the query window makes it.
#pragma once

#include "client/query/querysql.h"
#include "platform/db/database.h"

#include <QMap>
#include <QString>

namespace bench {

// The common query of a kind as the query window composes it: the condition edits named in edits hold
// those texts, the others are empty, and the boxes are as the definition stores them.
inline QString composedQuery(const QString& readset, const QString& kind, const QMap<QString, QString>& edits = {}) {
  db::Connection local(readset, db::OpenMode::ReadOnly);
  query::ComposeInput in;
  in.kind = kind;
  in.userName = QStringLiteral("超级用户");
  for (const db::Row& r : local.query("select * from readset where rname=? and setname='查询结果' and ifr='true' order by ord", {kind}))
    in.results.append({int(r.integer("ord")), r.text("efname"), r.text("cfname"), int(r.integer("width"))});
  for (const db::Row& r : local.query("select etname from readset where rname=? and setname='查询表名' order by rowid", {kind}))
    in.tables << r.text("etname");
  for (const db::Row& r : local.query("select * from readset where rname=? and setname='查询条件' and ifr='true' order by rowid", {kind})) {
    query::ConditionDef d{int(r.integer("ord")), r.text("efname"), r.text("etname"), r.text("cfname"),
                          r.text("wobject"),      r.text("content"), r.text("qstring"), r.text("xzname")};
    in.conditions << d;
    if (d.qstring.isEmpty()) in.controls.insert(d.ord, {edits.value(d.cfname), r.text("etname") == QLatin1String("true")});
  }
  if (auto g = local.queryOne("select qstring from readset where rname=? and setname='分组'", {kind})) in.grouping = g->text("qstring");
  if (auto s = local.queryOne("select qstring from readset where rname=? and setname='排序'", {kind})) in.sorting = s->text("qstring");
  return query::composeCommonQuery(in).sql;
}

}  // namespace bench
