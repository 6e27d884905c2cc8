#include "common/movementsums.h"

#include "common/sqltext.h"

#include <QStringList>

namespace common {

namespace {

const QString kTypes = QStringLiteral(
    "('进货单','进货退货单','零售单','批发单','销售退货单','同价调拨单','变价调拨单','报损单','赠送单','获赠单','商品调价单','报溢单','拆装/生产单',"
    "'借出单','借出还回单','借进单','借进还出单')");

const QString kKeyColumns = QStringLiteral("span, period, goodsid, djtype, chstoreid, jhstoreid, jpstoreid");
const QString kValueColumns = QStringLiteral("number, rknumber, rkmoney, cknumber, ckmoney, lines, inlines, outlines");

// The quarter's key of a month's key: the year and the quarter's first month. It compares the month's
// key as text, so that any date falls in exactly one quarter, the one the readers' text ranges give it.
QString quarterOf(const QString& month) {
  return QStringLiteral("substr(%1, 1, 4) || CASE WHEN %1 < substr(%1, 1, 4) || '-04' THEN '-01' WHEN %1 < substr(%1, 1, 4) || '-07' THEN '-04' "
                        "WHEN %1 < substr(%1, 1, 4) || '-10' THEN '-07' ELSE '-10' END")
      .arg(month);
}

// The key of a line (m the head, d the line, k.s the row's span in months), as the table keeps it.
const QString kLineKey = QStringLiteral("k.s, CASE k.s WHEN 12 THEN substr(m.rq, 1, 4) WHEN 1 THEN substr(m.rq, 1, 7) ELSE ") +
                         quarterOf(QStringLiteral("substr(m.rq, 1, 7)")) +
                         QStringLiteral(" END, coalesce(d.goodsid, -1), m.djtype, coalesce(m.chstoreid, -1), coalesce(m.jhstoreid, -1), coalesce(m.jpstoreid, -1)");

// The sums of a group of lines, each multiplied by ?2 where the caller binds a sign.
QString lineSums(const QString& sign) {
  return QStringLiteral(
             "%1total(d.number), %1total(d.rknumber), %1total(d.rkmoney), %1total(d.cknumber), %1total(d.ckmoney), %1count(*), "
             "%1sum(CASE WHEN d.rknumber <> 0 OR d.rkmoney <> 0 THEN 1 ELSE 0 END), "
             "%1sum(CASE WHEN d.cknumber <> 0 OR d.ckmoney <> 0 THEN 1 ELSE 0 END)")
      .arg(sign);
}

QString liveLines(const QString& extra) {
  return QStringLiteral(" FROM maincheck m JOIN detailcheck d ON d.checkid = m.id JOIN (SELECT 1 AS s UNION ALL SELECT 3 UNION ALL SELECT 12) k "
                        "WHERE m.ifcheck = 'true' AND COALESCE(m.ifrollback, '') <> 'true' AND m.rq IS NOT NULL AND m.djtype IN ") +
         kTypes + extra;
}

// The table with its first key column named first (the present span or the earlier yearly).
QString createSql(const QString& head, const QString& first, const QString& tail) {
  return head + QStringLiteral(" movesum (\n  %1 INTEGER NOT NULL,\n").arg(first, -9) +
         QStringLiteral(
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
             "  outlines  INTEGER NOT NULL,\n") +
         QStringLiteral("  PRIMARY KEY (%1, period, goodsid, djtype, chstoreid, jhstoreid, jpstoreid)\n)").arg(first) + tail;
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
  return createSql(QStringLiteral("CREATE TABLE IF NOT EXISTS"), QStringLiteral("span"), QStringLiteral(" WITHOUT ROWID"));
}

const QStringList& MovementSumsColumns() {
  static const QStringList columns = CreateTableColumns(MovementSumsCreateSql());
  return columns;
}

bool IsPresentMovementSums(const QString& createSql) { return CreateTableColumns(createSql) == MovementSumsColumns(); }

bool HasMovementSums(db::Connection& c) { return IsPresentMovementSums(c.scalar(QString::fromLatin1(kMovementSumsSchemaSql)).toString()); }

QString MovementSumsEarlierCreateSql() { return createSql(QStringLiteral("CREATE TABLE"), QStringLiteral("yearly"), QString()); }

QString MovementSumsFromLinesSql() {
  return QStringLiteral("SELECT ") + kLineKey + QStringLiteral(", ") + lineSums(QString()) + liveLines(QString()) +
         QStringLiteral(" GROUP BY 1, 2, 3, 4, 5, 6, 7");
}

QString MovementSumsFillSql() {
  // The months from the lines, then the quarters and the years from the months: the lines are grouped once.
  const QString months = QStringLiteral("INSERT INTO movesum (") + kKeyColumns + QStringLiteral(", ") + kValueColumns +
                         QStringLiteral(") SELECT ") + kLineKey + QStringLiteral(", ") + lineSums(QString()) +
                         liveLines(QStringLiteral(" AND k.s = 1")) + QStringLiteral(" GROUP BY 1, 2, 3, 4, 5, 6, 7");
  const auto fromMonths = [](int span, const QString& period) {
    return QStringLiteral(
               "INSERT INTO movesum (span, period, goodsid, djtype, chstoreid, jhstoreid, jpstoreid, number, rknumber, rkmoney, cknumber, ckmoney, "
               "lines, inlines, outlines) SELECT %1, %2, goodsid, djtype, chstoreid, jhstoreid, jpstoreid, total(number), total(rknumber), "
               "total(rkmoney), total(cknumber), total(ckmoney), sum(lines), sum(inlines), sum(outlines) FROM movesum WHERE span = 1 "
               "GROUP BY 2, 3, 4, 5, 6, 7")
        .arg(span)
        .arg(period);
  };
  return months + QStringLiteral(";\n") + fromMonths(3, quarterOf(QStringLiteral("period"))) + QStringLiteral(";\n") +
         fromMonths(12, QStringLiteral("substr(period, 1, 4)"));
}

void AddMovementSums(db::Connection& c, qint64 documentId, int sign) {
  // A set that could not take the sums (or holds their earlier form) is posted without them; they are
  // filled from the lines when it takes them.
  if (!HasMovementSums(c)) return;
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
  // The earlier form is dropped rather than converted: what was posted while it waited to be
  // replaced is not in it.
  if (!HasMovementSums(c)) c.exec(QStringLiteral("DROP TABLE IF EXISTS movesum"));
  c.exec(MovementSumsCreateSql());
  c.exec(QStringLiteral("DELETE FROM movesum"));
  for (const QString& sql : MovementSumsFillSql().split(QStringLiteral(";\n"))) c.exec(sql);
}

bool EnsureMovementSums(db::Connection& c, QString* why, const std::function<void()>& starting) {
  try {
    if (HasMovementSums(c)) return true;
    db::Transaction t(c);
    // Another session may have made them while this one waited for the lock.
    if (!HasMovementSums(c)) {
      if (starting) starting();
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
