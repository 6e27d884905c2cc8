// The document list's sorting (drafts and history) and the executed orders' query.
#include "tfcheckinfo.h"

#include "client/dialogs/tfdialog.h"
#include "client/session/connection.h"
#include "client/documents/entryhelpers.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/database.h"

#include <QPushButton>


namespace {

// The clause stored for each choice of the sort dialogs; a choice not listed stores nothing, so no
// text but these reaches the statement.
QString clauseOf(const QString& choice) {
  static const QList<std::pair<QString, QString>> clauses{
      {QStringLiteral("按单据录入顺序排序"), QStringLiteral("order by maincheck.id")},
      {QStringLiteral("按单据日期排序"), QStringLiteral("order by maincheck.rq")},
      {QStringLiteral("按单据编号排序"), QStringLiteral("order by maincheck.number")},
      {QStringLiteral("按订单编号排序"), QStringLiteral("order by maincheck.ddbh")},
  };
  for (const auto& [c, clause] : clauses)
    if (c == choice) return clause;
  return {};
}

QStringList ask(QWidget* parent, const QString& kind, bool* confirmed = nullptr) {
  TFdialog d(parent);
  d.DialogKind = kind;
  d.exec();
  if (confirmed) *confirmed = d.Confirmed;
  return d.Results;
}

}  // namespace

void TFcheckinfo::storeOrdering(const QString& definition, const QString& choice) {
  const QString clause = clauseOf(choice);
  if (clause.isEmpty()) return;
  // Only an existing 排序 row changes: a definition without one keeps the server's order.
  db::Connection local(client::readsetPath());
  local.exec(QStringLiteral("update readset set qstring=? where rowid=(select rowid from readset where rname=? and setname='排序' "
                            "order by rowid limit 1)"),
             {clause, definition});
}

void TFcheckinfo::SpeedButton30Click() {
  const QStringList r = ask(this, QStringLiteral("草稿排序"));
  if (r.isEmpty()) return;
  storeOrdering(definitionOf(Mode), r.at(0));
  Rebuild();
}

void TFcheckinfo::SpeedButton29Click() {
  const QStringList r = ask(this, QStringLiteral("单据排序"));
  if (r.isEmpty()) return;
  // The box answers inverted: "false" asks to leave reversed documents out. Not stored.
  ShowReversed = r.value(1) != QLatin1String("false");
  storeOrdering(definitionOf(Mode), r.at(0));
  Rebuild();
}

void TFcheckinfo::SpeedButton33Click() {
  bool confirmed = false;
  const QStringList conditions = ask(this, QStringLiteral("订单查询"), &confirmed);
  if (!confirmed || BaseQuery.isEmpty()) return;
  // Each query starts again from the base statement. The conditions are the dialog's own texts,
  // every typed value inside a quoted literal with its quotes doubled.
  QString sql = BaseQuery;
  for (const QString& c : conditions) sql += QStringLiteral(" and ") + c;
  sql += QStringLiteral(" order by maincheck.rq, maincheck.id");
  List.open(client::connection(), 1, sql, BaseParams);
  // The columns and their widths stay; the grid grows when needed but never shrinks.
  StringGrid1->clearRows();
  fillRows();
}
