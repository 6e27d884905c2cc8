// The condition rows of a definition as a detail's header shows them: read, found by caption and
// written back by rowid, so the ledger and the drill-downs carry values over the same way.
#pragma once

#include <QList>
#include <QString>

namespace db {
class Connection;
}

namespace query {

struct HeaderRow {
  qint64 rowid = 0;
  QString cfname{}, content{};
};

// The 查询条件 rows of rname shown in the header (ifr), in their ord order or in the order stored.
QList<HeaderRow> headerRows(db::Connection& local, const QString& rname, bool byOrd = true);
// The first row with the caption, case ignored.
HeaderRow* rowCaptioned(QList<HeaderRow>& rows, const QString& caption);
const HeaderRow* rowCaptioned(const QList<HeaderRow>& rows, const QString& caption);
void saveHeaderRow(db::Connection& local, const HeaderRow& row);

}  // namespace query
