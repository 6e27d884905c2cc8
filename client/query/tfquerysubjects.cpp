// The subject reports of the query window: the conditions they read and write back, the header,
// the walks into readtemp (subjectreports.cpp) and the grid filled from readtemp.
#include <QLineEdit>

#include "client/query/computedreports.h"
#include "client/query/subjectreports.h"
#include "client/session/connection.h"
#include "client/query/tfquery.h"
#include "client/query/worktables.h"
#include "client/session/tdata.h"
#include "platform/db/database.h"

namespace {

const QString kOperating = QStringLiteral("经营情况查询");
const QString kBalanceSheet = QStringLiteral("资产负债表(平衡表)查询");

}  // namespace

void query::ComputedReports::RunSubjectReport() {
  const QString& kind = q_.QueryKind;
  // The period and the store from the condition panel; each value read becomes the row's next
  // default. The balance style has no conditions.
  QString start, end, store;
  if (kind != kBalanceSheet) {
    db::Connection local(q_.readsetPath());
    db::Transaction t(local);
    for (const db::Row& r : local.query(QStringLiteral("select rowid as rid, ord, cfname, qstring from readset where rname=? and "
                                                       "setname='查询条件' and ifr='true'"),
                                        {kind})) {
      if (!r.text("qstring").isEmpty()) continue;
      QWidget* control = q_.controlByTag(int(r.integer("ord")));
      if (!control) continue;
      auto* edit = qobject_cast<QLineEdit*>(control);
      const QString text = edit ? edit->text() : QString();
      QString* value = nullptr;
      const QString caption = r.text("cfname");
      if (caption == QStringLiteral("起始日期"))
        value = &start;
      else if (caption == QStringLiteral("终止日期"))
        value = &end;
      else if (caption == QStringLiteral("分店仓库") && kind == kOperating)
        value = &store;
      if (!text.isEmpty() && !value) continue;
      if (value) *value = text;
      local.exec(QStringLiteral("update readset set content=? where rowid=?"), {text, r.integer("rid")});
    }
    t.commit();
  }

  // With a store the running balance is not shown: it is the balance of every store.
  QList<query::ResultColumnDef> shown = q_.resultRows(kind);
  QStringList select;
  for (const query::ResultColumnDef& r : shown)
    if (!r.efname.contains(QStringLiteral("truth-"))) select << r.efname;
  if (!store.isEmpty()) shown.removeIf([](const query::ResultColumnDef& r) { return r.efname == QStringLiteral("ljmoney"); });
  q_.clearGridRows();
  q_.SetupResultColumns(shown);

  transport::ClientConnection& c = client::connection();
  db::Connection& work = query::workTables();
  const query::SubjectWalk walk{[&c](int provider, const QString& sql, const QVariantList& params) { return c.open(provider, sql, params); }, work};
  if (kind == kOperating) {
    q_.StoreFilter = store;
    query::writeOperatingStatement(walk, q_.CategoryTree, start, end, store);
  } else if (kind == kBalanceSheet) {
    query::writeBalanceSheet(walk, q_.CategoryTree);
  } else {
    query::writeBalanceTree(walk, q_.CategoryTree, start, end);
  }

  const transport::OpenResult result =
      q_.readLocalResult(work, QStringLiteral("select ") + select.join(QLatin1Char(',')) + QStringLiteral(" from ") + query::kReadTemp);
  q_.clearGridRows();
  q_.ResultRow = 1;
  q_.FillResultGrid(QString(), result);
}
