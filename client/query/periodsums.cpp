#include "client/query/periodsums.h"

#include "client/query/querysql.h"
#include "common/movementsums.h"
#include "platform/transport/client.h"

#include <QRegularExpression>

#include <functional>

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

PeriodPiece sums(int sign, const QString& where) { return {true, sign, where}; }
PeriodPiece lines(int sign, const QString& where) { return {false, sign, where}; }

// A cut between texts: just before text (the texts below it lie before the cut) or just after it.
struct Cut {
  QString text;
  bool after = false;
};
bool operator<(const Cut& a, const Cut& b) { return a.text != b.text ? a.text < b.text : !a.after && b.after; }
bool below(const QString& key, const Cut& c) { return c.after ? key <= c.text : key < c.text; }

// The month rows of the texts from one cut up to another, with sign.
PeriodPiece monthRows(int sign, const Cut& from, const Cut& to) {
  return sums(sign, QStringLiteral("span=1 and period") + (from.after ? QStringLiteral(">") : QStringLiteral(">=")) + literal(from.text) +
                        QStringLiteral(" and period") + (to.after ? QStringLiteral("<=") : QStringLiteral("<")) + literal(to.text));
}

// The months of year y from one cut up to another, in the fewest rows: the month rows alone, or the
// year's row or a run of quarters with the months between their ends and the cuts added or taken
// off. A row of any span costs about what a month row costs (one row per key); a piece that reads
// none costs a little, so that of two equal ways the one with fewer pieces wins.
void yearMonths(QList<PeriodPiece>& out, const QString& y, const Cut& from, const Cut& to) {
  if (!(from < to)) return;  // no month between
  const std::function<int(const Cut&, const Cut&)> months = [&](const Cut& a, const Cut& b) {
    int n = 0;
    for (int m = 1; m <= 12; ++m) {
      const QString key = y + QLatin1Char('-') + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
      if (!below(key, a) && below(key, b)) ++n;
    }
    return n;
  };
  struct Way {
    double cost = 0;
    QList<PeriodPiece> pieces;
    void add(const PeriodPiece& p, int rows) {
      cost += rows + 0.01;
      pieces << p;
    }
    // The months between the ends of a run and the period's cuts.
    void adjust(const Cut& runFrom, const Cut& runTo, const Cut& from, const Cut& to, const std::function<int(const Cut&, const Cut&)>& months) {
      if (from < runFrom) add(monthRows(1, from, runFrom), months(from, runFrom));
      if (runFrom < from) add(monthRows(-1, runFrom, from), months(runFrom, from));
      if (runTo < to) add(monthRows(1, runTo, to), months(runTo, to));
      if (to < runTo) add(monthRows(-1, to, runTo), months(to, runTo));
    }
  };
  const Cut bounds[] = {{y}, {y + QStringLiteral("-04")}, {y + QStringLiteral("-07")}, {y + QStringLiteral("-10")}, {after(y)}};
  const QString firstMonths[] = {QStringLiteral("-01"), QStringLiteral("-04"), QStringLiteral("-07"), QStringLiteral("-10")};
  Way best;
  best.add(monthRows(1, from, to), months(from, to));
  Way year;
  year.add(sums(1, QStringLiteral("span=12 and period=") + literal(y)), 1);
  year.adjust(bounds[0], bounds[4], from, to, months);
  if (year.cost < best.cost) best = year;
  for (int i = 0; i < 4; ++i)
    for (int j = i; j < 4; ++j) {
      Way run;
      for (int q = i; q <= j; ++q) run.add(sums(1, QStringLiteral("span=3 and period=") + literal(y + firstMonths[q])), 1);
      run.adjust(bounds[i], bounds[j + 1], from, to, months);
      if (run.cost < best.cost) best = run;
    }
  out << best.pieces;
}

// The months from a to b (either open) by years.
void monthRange(QList<PeriodPiece>& out, const std::optional<MonthBound>& a, const std::optional<MonthBound>& b) {
  if (!a && !b) {
    out << sums(1, QStringLiteral("span=12"));
    return;
  }
  const QString ya = a ? a->value.left(4) : QString(), yb = b ? b->value.left(4) : QString();
  // A lower bound keeps its month when inclusive, an upper one likewise.
  const auto fromCut = [](const MonthBound& m) { return Cut{m.value, !m.inclusive}; };
  const auto toCut = [](const MonthBound& m) { return Cut{m.value, m.inclusive}; };
  if (a && b && ya == yb) {
    yearMonths(out, ya, fromCut(*a), toCut(*b));
    return;
  }
  if (a) yearMonths(out, ya, fromCut(*a), Cut{after(ya)});
  if (!(a && b && after(ya) >= yb)) {
    QString middle = QStringLiteral("span=12");
    if (a) middle += QStringLiteral(" and period>") + literal(ya);
    if (b) middle += QStringLiteral(" and period<") + literal(yb);
    out << sums(1, middle);
  }
  if (b) yearMonths(out, yb, Cut{yb}, toCut(*b));
}

const QString kRq = QStringLiteral("m.rq");

// A line's share of a sum column: the reports group the lines with the sums' rows in one pass.
QString lineValue(const QString& column) {
  if (column == QStringLiteral("lines")) return QStringLiteral("1");
  if (column == QStringLiteral("inlines")) return QStringLiteral("(case when d.rknumber<>0 or d.rkmoney<>0 then 1 else 0 end)");
  if (column == QStringLiteral("outlines")) return QStringLiteral("(case when d.cknumber<>0 or d.ckmoney<>0 then 1 else 0 end)");
  return QStringLiteral("coalesce(d.") + column + QStringLiteral(",0.0)");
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
    out << sums(1, QStringLiteral("span=1 and period=") + literal(month));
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
  const transport::OpenResult r = c.open(1, QString::fromLatin1(common::kMovementSumsSchemaSql));
  return !r.rows.isEmpty() && common::IsPresentMovementSums(r.rows.at(0).value(0).toString());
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
      for (const QString& c : lineColumns) select += QLatin1Char(',') + sign + lineValue(c) + QStringLiteral(" as ") + c;
      select += QStringLiteral(" from maincheck m join detailcheck d on d.checkid=m.id where m.djtype in ") + types +
                QStringLiteral(" and m.ifcheck='true' and coalesce(m.ifrollback,'')<>'true' and ") + p.where;
    }
    parts << select;
  }
  QString sql = QStringLiteral(
      "select nullif(goodsid,-1) as goodsid,djtype,nullif(chstoreid,-1) as chstoreid,nullif(jhstoreid,-1) as jhstoreid,nullif(jpstoreid,-1) as jpstoreid");
  for (const QString& c : lineColumns) sql += QStringLiteral(",sum(") + c + QStringLiteral(") as ") + c;
  return sql + QStringLiteral(" from (") + parts.join(QStringLiteral(" union all ")) + QStringLiteral(") group by 1,2,3,4,5");
}

}  // namespace query
