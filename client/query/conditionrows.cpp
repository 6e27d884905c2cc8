/*
 * Pairs a report's stored condition rows with the panel's live controls and writes values back to
 * the same rows. The rowid read by panelConditions travels through ConditionWrites::set to the
 * update in store, so readset rows must keep their rowids in between. Queued values reach the
 * table only when store runs.
 */
#include "client/query/conditionrows.h"

#include "client/query/tfquery.h"
#include "platform/db/database.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace query {

// A destroyed control leaves the QPointer null, and the casts then fail into an empty text.
QString PanelCondition::text() const {
  if (auto* e = qobject_cast<QLineEdit*>(control.data())) return e->text();
  if (auto* b = qobject_cast<QAbstractButton*>(control.data())) return b->text();
  return {};
}

bool PanelCondition::checked() const {
  auto* b = qobject_cast<QAbstractButton*>(control.data());
  return b && b->isChecked();
}

QList<PanelCondition> panelConditions(const TFquery& q, const QString& kind) {
  QList<PanelCondition> out;
  db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
  for (const db::Row& r :
       local.query(QStringLiteral("select rowid as rid, * from readset where rname=? and setname='查询条件' and ifr='true' order by rowid"), {kind})) {
    PanelCondition c{r.integer("rid"), int(r.integer("ord")), r.text("efname"), r.text("etname"), r.text("cfname"), r.text("wobject"), r.text("qstring")};
    c.control = q.controlByTag(c.ord);
    if (c.control) out.append(c);
  }
  return out;
}

void ConditionWrites::set(const PanelCondition& row, const QString& column, const QString& value) {
  writes_.append({row.rowid, column, value});
}

void ConditionWrites::store() {
  if (writes_.isEmpty()) return;
  db::Connection local(TFquery::readsetPath());
  db::Transaction t(local);
  // The column is content or etname, never a value from outside.
  for (const Write& w : std::as_const(writes_))
    local.exec(QStringLiteral("update readset set ") + w.column + QStringLiteral("=? where rowid=?"), {w.value, w.rowid});
  t.commit();
  // Cleared only after the commit, so a failed write leaves the queue intact.
  writes_.clear();
}

}  // namespace query
