#include "client/query/periodsums.h"

#include "client/query/querysql.h"
#include "platform/transport/client.h"

#include <QRegularExpression>

namespace query {

namespace {

// The first text after every text that starts with p: p with its last character raised by one.
QString after(const QString& p) {
  QString s = p;
  s[s.size() - 1] = QChar(ushort(s.back().unicode() + 1));
  return s;
}

// A bound on a month key (yyyy-MM).
struct MonthBound {
  QString value;
  bool inclusive = true;
};

int monthOf(const QString& key) { return key.mid(5, 2).toInt(); }

PeriodPiece sums(int sign, const QString& where) { return {true, sign, where}; }
PeriodPiece lines(int sign, const QString& where) { return {false, sign, where}; }

// The months of year y between lo and hi (either open): the month rows, or the year's row less the
// months outside when those are fewer.
void yearMonths(QList<PeriodPiece>& out, const QString& y, const std::optional<MonthBound>& lo, const std::optional<MonthBound>& hi) {
  const int first = lo ? monthOf(lo->value) + (lo->inclusive ? 0 : 1) : 1;
  const int last = hi ? monthOf(hi->value) - (hi->inclusive ? 0 : 1) : 12;
  if (last - first + 1 <= 6) {
    const QString from = lo ? QString(QStringLiteral("period") + (lo->inclusive ? QStringLiteral(">=") : QStringLiteral(">")) + literal(lo->value))
                            : QString(QStringLiteral("period>=") + literal(y));
    const QString to = hi ? QString(QStringLiteral("period") + (hi->inclusive ? QStringLiteral("<=") : QStringLiteral("<")) + literal(hi->value))
                          : QString(QStringLiteral("period<") + literal(after(y)));
    out << sums(1, QStringLiteral("yearly=0 and ") + from + QStringLiteral(" and ") + to);
    return;
  }
  out << sums(1, QStringLiteral("yearly=1 and period=") + literal(y));
  if (lo)
    out << sums(-1, QStringLiteral("yearly=0 and period>=") + literal(y) + QStringLiteral(" and period") +
                        (lo->inclusive ? QStringLiteral("<") : QStringLiteral("<=")) + literal(lo->value));
  if (hi)
    out << sums(-1, QStringLiteral("yearly=0 and period") + (hi->inclusive ? QStringLiteral(">") : QStringLiteral(">=")) + literal(hi->value) +
                        QStringLiteral(" and period<") + literal(after(y)));
}

// The months from a to b (either open) by years.
void monthRange(QList<PeriodPiece>& out, const std::optional<MonthBound>& a, const std::optional<MonthBound>& b) {
  if (!a && !b) {
    out << sums(1, QStringLiteral("yearly=1"));
    return;
  }
  const QString ya = a ? a->value.left(4) : QString(), yb = b ? b->value.left(4) : QString();
  if (a && b && ya == yb) {
    yearMonths(out, ya, a, b);
    return;
  }
  if (a) yearMonths(out, ya, a, std::nullopt);
  if (!(a && b && after(ya) >= yb)) {
    QString middle = QStringLiteral("yearly=1");
    if (a) middle += QStringLiteral(" and period>") + literal(ya);
    if (b) middle += QStringLiteral(" and period<") + literal(yb);
    out << sums(1, middle);
  }
  if (b) yearMonths(out, yb, std::nullopt, b);
}

const QString kRq = QStringLiteral("m.rq");

QString lineSum(const QString& column) {
  if (column == QStringLiteral("lines")) return QStringLiteral("count(*)");
  if (column == QStringLiteral("inlines")) return QStringLiteral("sum(case when d.rknumber<>0 or d.rkmoney<>0 then 1 else 0 end)");
  if (column == QStringLiteral("outlines")) return QStringLiteral("sum(case when d.cknumber<>0 or d.ckmoney<>0 then 1 else 0 end)");
  return QStringLiteral("total(d.") + column + QLatin1Char(')');
}

}  // namespace

std::optional<DateBounds> dateBounds(const QStringList& terms, const QString& column) {
  static const QRegularExpression kTerm(QStringLiteral("^(>=|<=|<)'(\\d{4}-\\d{2}-\\d{2})'$"));
  DateBounds b;
  for (const QString& t : terms) {
    if (!t.startsWith(column)) return std::nullopt;
    const QRegularExpressionMatch m = kTerm.match(t.mid(column.size()));
    if (!m.hasMatch()) return std::nullopt;
    const QString op = m.captured(1), date = m.captured(2);
    QString& side = op == QStringLiteral(">=") ? b.lower : b.upper;
    if (!side.isEmpty()) return std::nullopt;
    side = date;
    if (op != QStringLiteral(">=")) b.upperInclusive = op == QStringLiteral("<=");
  }
  return b;
}

QList<PeriodPiece> periodPieces(const DateBounds& b) {
  QList<PeriodPiece> out;
  const QString lessOrEqual = b.upperInclusive ? QStringLiteral("<=") : QStringLiteral("<");
  if (b.lower.isEmpty() && b.upper.isEmpty()) {
    monthRange(out, std::nullopt, std::nullopt);
    out << lines(1, kRq + QStringLiteral(" is null"));  // the sums keep no line without a date
    return out;
  }
  if (!b.lower.isEmpty() && !b.upper.isEmpty() && b.lower.left(7) >= b.upper.left(7)) {
    // Within one month: its days, or the month's row less the days before and after when those are fewer.
    const QString month = b.lower.left(7);
    const int first = b.lower.mid(8, 2).toInt(), last = b.upper.mid(8, 2).toInt() - (b.upperInclusive ? 0 : 1);
    if (month != b.upper.left(7) || (first - 1) + (31 - last) >= last - first + 1) {
      out << lines(1, kRq + QStringLiteral(">=") + literal(b.lower) + QStringLiteral(" and ") + kRq + lessOrEqual + literal(b.upper));
      return out;
    }
    out << sums(1, QStringLiteral("yearly=0 and period=") + literal(month));
    out << lines(-1, kRq + QStringLiteral(">=") + literal(month) + QStringLiteral(" and ") + kRq + QStringLiteral("<") + literal(b.lower));
    out << lines(-1, kRq + (b.upperInclusive ? QStringLiteral(">") : QStringLiteral(">=")) + literal(b.upper) + QStringLiteral(" and ") + kRq +
                         QStringLiteral("<") + literal(after(month)));
    return out;
  }
  std::optional<MonthBound> from, to;
  if (!b.lower.isEmpty()) {
    const QString month = b.lower.left(7);
    if (b.lower.mid(8, 2).toInt() <= 16) {
      from = MonthBound{month, true};
      out << lines(-1, kRq + QStringLiteral(">=") + literal(month) + QStringLiteral(" and ") + kRq + QStringLiteral("<") + literal(b.lower));
    } else {
      from = MonthBound{month, false};
      out << lines(1, kRq + QStringLiteral(">=") + literal(b.lower) + QStringLiteral(" and ") + kRq + QStringLiteral("<") + literal(after(month)));
    }
  }
  if (!b.upper.isEmpty()) {
    const QString month = b.upper.left(7);
    const int day = b.upper.mid(8, 2).toInt();
    if (day >= (b.upperInclusive ? 16 : 17)) {
      to = MonthBound{month, true};
      out << lines(-1, kRq + (b.upperInclusive ? QStringLiteral(">") : QStringLiteral(">=")) + literal(b.upper) + QStringLiteral(" and ") + kRq +
                           QStringLiteral("<") + literal(after(month)));
    } else {
      to = MonthBound{month, false};
      out << lines(1, kRq + QStringLiteral(">=") + literal(month) + QStringLiteral(" and ") + kRq + lessOrEqual + literal(b.upper));
    }
  }
  monthRange(out, from, to);
  return out;
}

bool hasMovementSums(transport::ClientConnection& c) {
  const transport::OpenResult r = c.open(1, QStringLiteral("select count(*) from sqlite_schema where type='table' and name='movesum'"));
  return !r.rows.isEmpty() && r.rows.at(0).value(0).toLongLong() > 0;
}

QString periodSumsSql(const QList<PeriodPiece>& pieces, const QString& types, const QStringList& lineColumns) {
  QStringList parts;
  for (const PeriodPiece& p : pieces) {
    const QString sign = p.sign < 0 ? QStringLiteral("-") : QString();
    QString select;
    if (p.sums) {
      select = QStringLiteral("select goodsid,djtype,chstoreid,jhstoreid,jpstoreid");
      for (const QString& c : lineColumns) select += QLatin1Char(',') + sign + c + QStringLiteral(" as ") + c;
      select += QStringLiteral(" from movesum where djtype in ") + types + QStringLiteral(" and ") + p.where;
    } else {
      select = QStringLiteral(
          "select coalesce(d.goodsid,-1) as goodsid,m.djtype as djtype,coalesce(m.chstoreid,-1) as chstoreid,coalesce(m.jhstoreid,-1) as jhstoreid,"
          "coalesce(m.jpstoreid,-1) as jpstoreid");
      for (const QString& c : lineColumns) select += QLatin1Char(',') + sign + lineSum(c) + QStringLiteral(" as ") + c;
      select += QStringLiteral(" from maincheck m join detailcheck d on d.checkid=m.id where m.djtype in ") + types +
                QStringLiteral(" and m.ifcheck='true' and coalesce(m.ifrollback,'')<>'true' and ") + p.where +
                QStringLiteral(" group by 1,2,3,4,5");
    }
    parts << select;
  }
  QString sql = QStringLiteral(
      "select nullif(goodsid,-1) as goodsid,djtype,nullif(chstoreid,-1) as chstoreid,nullif(jhstoreid,-1) as jhstoreid,nullif(jpstoreid,-1) as jpstoreid");
  for (const QString& c : lineColumns) sql += QStringLiteral(",sum(") + c + QStringLiteral(") as ") + c;
  return sql + QStringLiteral(" from (") + parts.join(QStringLiteral(" union all ")) + QStringLiteral(") group by 1,2,3,4,5");
}

}  // namespace query
