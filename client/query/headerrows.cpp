/*
 * Reads the shown condition rows of a readset definition into plain structs, finds one by caption,
 * and writes caption and content back by rowid. Callers change the structs in between, and nothing
 * reaches the readset until saveHeaderRow is called.
 */
#include "client/query/headerrows.h"

#include "platform/db/database.h"

namespace query {

QList<HeaderRow> headerRows(db::Connection& local, const QString& rname, bool byOrd) {
  QList<HeaderRow> out;
  // The rowid is carried in each struct because the caption itself may be changed before saving
  // and could not find the row again.
  const QString sql = QStringLiteral("select rowid as rid, cfname, content from readset where rname=? and setname='查询条件' and ifr='true' ") +
                      (byOrd ? QStringLiteral("order by ord, rowid") : QStringLiteral("order by rowid"));
  for (const db::Row& r : local.query(sql, {rname})) out << HeaderRow{r.integer("rid"), r.text("cfname"), r.text("content")};
  return out;
}

// Points into the list, so it is good only while the list is not resized; null when no caption
// matches.
HeaderRow* rowCaptioned(QList<HeaderRow>& rows, const QString& caption) {
  for (HeaderRow& r : rows)
    if (r.cfname.compare(caption, Qt::CaseInsensitive) == 0) return &r;
  return nullptr;
}

const HeaderRow* rowCaptioned(const QList<HeaderRow>& rows, const QString& caption) {
  for (const HeaderRow& r : rows)
    if (r.cfname.compare(caption, Qt::CaseInsensitive) == 0) return &r;
  return nullptr;
}

void saveHeaderRow(db::Connection& local, const HeaderRow& row) {
  local.exec(QStringLiteral("update readset set cfname=?, content=? where rowid=?"), {row.cfname, row.content, row.rowid});
}

}  // namespace query
