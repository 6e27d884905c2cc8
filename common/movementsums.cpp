#include "common/movementsums.h"

#include <QStringList>

namespace common {

namespace {

const QString kTypes = QStringLiteral(
    "('进货单','进货退货单','零售单','批发单','销售退货单','同价调拨单','变价调拨单','报损单','赠送单','获赠单','商品调价单','报溢单','拆装/生产单',"
    "'借出单','借出还回单','借进单','借进还出单')");

const QString kKeyColumns = QStringLiteral("yearly, period, goodsid, djtype, chstoreid, jhstoreid, jpstoreid");
const QString kValueColumns = QStringLiteral("number, rknumber, rkmoney, cknumber, ckmoney, lines, inlines, outlines");

// The key of a line (m the head, d the line, k.y 1 for the year's row), as the table keeps it.
const QString kLineKey = QStringLiteral(
    "k.y, CASE k.y WHEN 1 THEN substr(m.rq, 1, 4) ELSE substr(m.rq, 1, 7) END, coalesce(d.goodsid, -1), m.djtype, "
    "coalesce(m.chstoreid, -1), coalesce(m.jhstoreid, -1), coalesce(m.jpstoreid, -1)");

// The sums of a group of lines, each multiplied by ?2 where the caller binds a sign.
QString lineSums(const QString& sign) {
  return QStringLiteral(
             "%1total(d.number), %1total(d.rknumber), %1total(d.rkmoney), %1total(d.cknumber), %1total(d.ckmoney), %1count(*), "
             "%1sum(CASE WHEN d.rknumber <> 0 OR d.rkmoney <> 0 THEN 1 ELSE 0 END), "
             "%1sum(CASE WHEN d.cknumber <> 0 OR d.ckmoney <> 0 THEN 1 ELSE 0 END)")
      .arg(sign);
}

QString liveLines(const QString& extra) {
  return QStringLiteral(" FROM maincheck m JOIN detailcheck d ON d.checkid = m.id JOIN (SELECT 0 AS y UNION ALL SELECT 1) k "
                        "WHERE m.ifcheck = 'true' AND COALESCE(m.ifrollback, '') <> 'true' AND m.rq IS NOT NULL AND m.djtype IN ") +
         kTypes + extra;
}

bool hasTable(db::Connection& c) {
  return c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'movesum'")).toLongLong() > 0;
}

}  // namespace

const QStringList& MovementTypes() {
  static const QStringList types = [] {
    QStringList out;
    for (const QString& t : kTypes.mid(1, kTypes.size() - 2).split(QLatin1Char(','))) out << t.mid(1, t.size() - 2);
    return out;
  }();
  return types;
}

QString MovementTypesSql() { return kTypes; }

QString MovementSumsCreateSql() {
  return QStringLiteral(
      "CREATE TABLE IF NOT EXISTS movesum (\n"
      "  yearly    INTEGER NOT NULL,\n"
      "  period    TEXT NOT NULL,\n"
      "  goodsid   INTEGER NOT NULL,\n"
      "  djtype    TEXT NOT NULL,\n"
      "  chstoreid INTEGER NOT NULL,\n"
      "  jhstoreid INTEGER NOT NULL,\n"
      "  jpstoreid INTEGER NOT NULL,\n"
      "  number    REAL NOT NULL,\n"
      "  rknumber  REAL NOT NULL,\n"
      "  rkmoney   REAL NOT NULL,\n"
      "  cknumber  REAL NOT NULL,\n"
      "  ckmoney   REAL NOT NULL,\n"
      "  lines     INTEGER NOT NULL,\n"
      "  inlines   INTEGER NOT NULL,\n"
      "  outlines  INTEGER NOT NULL,\n"
      "  PRIMARY KEY (yearly, period, goodsid, djtype, chstoreid, jhstoreid, jpstoreid)\n"
      ")");
}

QString MovementSumsFromLinesSql() {
  return QStringLiteral("SELECT ") + kLineKey + QStringLiteral(", ") + lineSums(QString()) + liveLines(QString()) +
         QStringLiteral(" GROUP BY 1, 2, 3, 4, 5, 6, 7");
}

QString MovementSumsFillSql() {
  // The months from the lines, then each year from its months: the lines are grouped once.
  const QString months = QStringLiteral("INSERT INTO movesum (") + kKeyColumns + QStringLiteral(", ") + kValueColumns +
                         QStringLiteral(") SELECT ") + kLineKey + QStringLiteral(", ") + lineSums(QString()) +
                         liveLines(QStringLiteral(" AND k.y = 0")) + QStringLiteral(" GROUP BY 1, 2, 3, 4, 5, 6, 7");
  const QString years = QStringLiteral(
      "INSERT INTO movesum (yearly, period, goodsid, djtype, chstoreid, jhstoreid, jpstoreid, number, rknumber, rkmoney, cknumber, ckmoney, "
      "lines, inlines, outlines) SELECT 1, substr(period, 1, 4), goodsid, djtype, chstoreid, jhstoreid, jpstoreid, total(number), total(rknumber), "
      "total(rkmoney), total(cknumber), total(ckmoney), sum(lines), sum(inlines), sum(outlines) FROM movesum WHERE yearly = 0 "
      "GROUP BY 2, 3, 4, 5, 6, 7");
  return months + QStringLiteral(";\n") + years;
}

void AddMovementSums(db::Connection& c, qint64 documentId, int sign) {
  // A set that could not take the sums at its opening is posted without them; its next opening fills
  // them from the lines.
  if (!hasTable(c)) return;
  const QString one = QStringLiteral(" AND m.id = ?1");
  c.exec(QStringLiteral("INSERT INTO movesum (") + kKeyColumns + QStringLiteral(", ") + kValueColumns + QStringLiteral(") SELECT ") + kLineKey +
             QStringLiteral(", ") + lineSums(QStringLiteral("?2 * ")) + liveLines(one) +
             QStringLiteral(" GROUP BY 1, 2, 3, 4, 5, 6, 7 ON CONFLICT (") + kKeyColumns +
             QStringLiteral(") DO UPDATE SET number = number + excluded.number, rknumber = rknumber + excluded.rknumber, "
                            "rkmoney = rkmoney + excluded.rkmoney, cknumber = cknumber + excluded.cknumber, ckmoney = ckmoney + excluded.ckmoney, "
                            "lines = lines + excluded.lines, inlines = inlines + excluded.inlines, outlines = outlines + excluded.outlines"),
         {documentId, sign});
  if (sign >= 0) return;
  // A group whose last line went takes its rounding remainder with it.
  c.exec(QStringLiteral("DELETE FROM movesum WHERE lines = 0 AND (") + kKeyColumns + QStringLiteral(") IN (SELECT ") + kLineKey + liveLines(one) +
             QStringLiteral(")"),
         {documentId});
}

void RebuildMovementSums(db::Connection& c) {
  c.exec(MovementSumsCreateSql());
  c.exec(QStringLiteral("DELETE FROM movesum"));
  for (const QString& sql : MovementSumsFillSql().split(QStringLiteral(";\n"))) c.exec(sql);
}

bool EnsureMovementSums(db::Connection& c, QString* why) {
  try {
    if (hasTable(c)) return true;
    db::Transaction t(c);
    // Another session may have made them while this one waited for the lock.
    if (!hasTable(c)) {
      c.exec(MovementSumsCreateSql());
      RebuildMovementSums(c);
    }
    t.commit();
    return true;
  } catch (const std::exception& e) {
    if (why) *why = QString::fromUtf8(e.what());
    return false;
  }
}

}  // namespace common
