// 排序 of the query window: the kind's sort dialog, the 排序 row it stores in the workstation's
// definition, and the result run again in that order.
#include "client/dialogs/tfdialog.h"
#include "client/query/busywindow.h"
#include "client/query/querysort.h"
#include "client/query/tfquery.h"
#include "platform/db/database.h"

#include <algorithm>

namespace {

// The definition's 排序 row: the first one rewritten, else one appended where the dialog says so.
void storeSortRow(const QString& definition, const QString& clause, bool appends) {
  db::Connection local(TFquery::readsetPath());
  const auto first = local.queryOne(QStringLiteral("select rowid as rid from readset where rname=? and setname='排序' order by rowid"), {definition});
  if (first)
    local.exec(QStringLiteral("update readset set qstring=? where rowid=?"), {clause, first->integer("rid")});
  else if (appends)
    local.exec(QStringLiteral("insert into readset (rname, setname, qstring) values (?, '排序', ?)"), {definition, clause});
}

// The result rows captioned, in that order, on the places they hold between them.
void placeResultRows(const QString& definition, const QStringList& captions) {
  db::Connection local(TFquery::readsetPath());
  const auto rows = local.query(
      QStringLiteral("select rowid as rid, cfname, ord from readset where rname=? and setname='查询结果' and ifr='true' order by rowid"), {definition});
  QList<qint64> ids, places;
  for (const QString& caption : captions)
    for (const db::Row& r : rows)
      if (r.text("cfname") == caption) {
        ids << r.integer("rid");
        places << r.integer("ord");
        break;
      }
  // The rows trade the places they hold, so no other column of the definition shares one with them.
  std::sort(places.begin(), places.end());
  for (int i = 0; i < ids.size(); ++i)
    local.exec(QStringLiteral("update readset set ord=? where rowid=?"), {places.at(i), ids.at(i)});
}

}  // namespace

void TFquery::SortClick(QObject* sender) {
  Q_UNUSED(sender);
  const QString dialogKind = query::sortDialogKind(QueryKind);
  if (dialogKind.isEmpty()) return;
  QStringList results;
  {
    TFdialog dialog(this);
    dialog.DialogKind = dialogKind;
    dialog.exec();
    results = dialog.Results;
  }
  const std::optional<query::SortPlan> plan = query::planSort(QueryKind, QueryMode, results);
  if (!plan) return;
  if (plan->showReversed) ShowReversed = *plan->showReversed;
  if (!plan->columnOrder.isEmpty()) placeResultRows(plan->definition, plan->columnOrder);
  // Stored before the run: an order the run refuses stays until another is chosen.
  storeSortRow(plan->definition, plan->clause, plan->store == query::SortStore::AppendOrEdit);

  const query::BusyWindow busy(this);
  switch (plan->rerun) {
    case query::SortRerun::CurrentMode:
      RunInCurrentMode(false);
      ShowTotals();
      break;
    case query::SortRerun::Special:
      RunSpecialQuery(QStringLiteral("一般查询"));
      break;
    case query::SortRerun::SpecialPlain:
    case query::SortRerun::SpecialPlainNoTotals:
      QueryMode = QStringLiteral("常用一般查询");
      RunSpecialQuery(QStringLiteral("一般查询"));
      if (plan->rerun == query::SortRerun::SpecialPlain) ShowTotals();
      break;
  }
}
