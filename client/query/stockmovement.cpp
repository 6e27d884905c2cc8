/*
 * Classifies stock movements for the report and builds the SQL that groups them. A pass statement
 * goes through groupedMovementSql, its result through movementsOf, and each movement then through
 * applyOpening or classifyMovement. Both of these add to the figures passed in and never reset
 * them, so the caller starts each report row from zero. cutRowMoney comes last, on the finished
 * sums.
 */
#include "client/query/stockmovement.h"

#include "common/displaycut.h"

namespace query {

namespace {

const QString kSamePrice = QStringLiteral("同价调拨单");
const QString kPriceChange = QStringLiteral("变价调拨单");
const QString kAssembly = QStringLiteral("拆装/生产单");

// The map creates a missing column at 0 on first use, so a zero value still leaves the column
// present.
void add(PeriodFigures& f, const QString& column, double value) { f.columns[column] += value; }

int columnIndex(const transport::OpenResult& r, const char* name) {
  for (int i = 0; i < r.columns.size(); ++i)
    if (r.columns.at(i).name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
  return -1;
}

}  // namespace

// Only the assembly type is shortened, so its money in goes to 拆装单入库金额; other types keep their
// full name.
QString movementColumn(const QString& djtype, bool in, bool money) {
  QString prefix = djtype;
  if (djtype == kAssembly) prefix = QStringLiteral("拆装单");
  return prefix + (in ? QStringLiteral("入库") : QStringLiteral("出库")) + (money ? QStringLiteral("金额") : QStringLiteral("数量"));
}

void classifyMovement(const Movement& m, PeriodFigures& f) {
  // For these types the direction comes from which store id equals the row's own store, not from
  // the line counts. Equal store ids count on both sides.
  const bool twoStores = m.djtype == kSamePrice || m.djtype == kPriceChange || m.djtype == kAssembly;
  bool in = false, out = false;
  if (twoStores) {
    out = m.chstoreid == m.storeid;
    in = m.jhstoreid == m.storeid;
  } else {
    in = m.inLines > 0;
    out = m.outLines > 0;
  }
  if (out) {
    // A price-changing transfer has no amount-only quantity column of its own in the layout; its
    // quantity out goes to 变价调拨单出库数量 and counts in the totals as every other.
    add(f, movementColumn(m.djtype, false, false), m.cknumber);
    add(f, movementColumn(m.djtype, false, true), m.ckmoney);
    f.outNumber += m.cknumber;
    f.outMoney += m.ckmoney;
  }
  if (in) {
    add(f, movementColumn(m.djtype, true, false), m.rknumber);
    add(f, movementColumn(m.djtype, true, true), m.rkmoney);
    f.inNumber += m.rknumber;
    f.inMoney += m.rkmoney;
  }
}

RowMoney cutRowMoney(double opening, double in, double out) {
  RowMoney m;
  m.opening = common::CutToCents(opening);
  m.in = common::CutToCents(in);
  // Closing is cut from the uncut amounts. With cut values 10.00, 5.00 and closing 12.01, the
  // out-total becomes 2.99.
  m.closing = common::CutToCents(opening + in - out);
  m.out = common::CutToCents(m.opening + m.in - m.closing);
  return m;
}

void applyOpening(const Movement& m, double& number, double& money) {
  // Here any type containing 调拨单 goes by store side; the rest add in less out, so 5 in and 2 out
  // adds 3.
  if (m.djtype.contains(QStringLiteral("调拨单")) || m.djtype == kAssembly) {
    if (m.chstoreid == m.storeid) {
      number -= m.cknumber;
      money -= m.ckmoney;
    }
    if (m.jhstoreid == m.storeid) {
      number += m.rknumber;
      money += m.rkmoney;
    }
    return;
  }
  number += m.rknumber - m.cknumber;
  money += m.rkmoney - m.ckmoney;
}

// passSql is embedded as it stands and must yield every key and amount column named here. The line
// counts keep a side visible when its sums cancel: +3 and -3 sum to 0 but count 2 lines.
QString groupedMovementSql(const QString& passSql, bool byGoods) {
  const QString keys = byGoods ? QStringLiteral("goodsid,djtype,chstoreid,jhstoreid,storeid") : QStringLiteral("djtype,chstoreid,jhstoreid,storeid");
  return QStringLiteral("select ") + keys +
         QStringLiteral(",sum(rknumber) as rknumber,sum(rkmoney) as rkmoney,sum(cknumber) as cknumber,sum(ckmoney) as ckmoney,"
                        "sum(case when rknumber<>0 or rkmoney<>0 then 1 else 0 end) as inlines,"
                        "sum(case when cknumber<>0 or ckmoney<>0 then 1 else 0 end) as outlines from (") +
         passSql + QStringLiteral(") group by ") + keys + (byGoods ? QStringLiteral(" order by goodsid") : QString());
}

std::vector<Movement> movementsOf(const transport::OpenResult& r) {
  const int goods = columnIndex(r, "goodsid"), type = columnIndex(r, "djtype"), ch = columnIndex(r, "chstoreid"),
            jh = columnIndex(r, "jhstoreid"), store = columnIndex(r, "storeid"), rkn = columnIndex(r, "rknumber"),
            rkm = columnIndex(r, "rkmoney"), ckn = columnIndex(r, "cknumber"), ckm = columnIndex(r, "ckmoney"),
            inl = columnIndex(r, "inlines"), outl = columnIndex(r, "outlines");
  // An absent column reads as an invalid value, hence 0 or empty text; goodsid stays 0 when the
  // grouping leaves it out.
  auto at = [](const QVariantList& row, int i) { return i < 0 ? QVariant() : row.value(i); };
  std::vector<Movement> out;
  out.reserve(size_t(r.rows.size()));
  for (const QVariantList& row : r.rows) {
    Movement m;
    m.goodsid = at(row, goods).toLongLong();
    m.djtype = at(row, type).toString();
    m.chstoreid = at(row, ch).toLongLong();
    m.jhstoreid = at(row, jh).toLongLong();
    m.storeid = at(row, store).toLongLong();
    m.rknumber = at(row, rkn).toDouble();
    m.rkmoney = at(row, rkm).toDouble();
    m.cknumber = at(row, ckn).toDouble();
    m.ckmoney = at(row, ckm).toDouble();
    // A plain pass has no count column, so the row counts as one line if it moves a quantity or an
    // amount.
    m.inLines = inl >= 0 ? at(row, inl).toLongLong() : ((m.rknumber != 0 || m.rkmoney != 0) ? 1 : 0);
    m.outLines = outl >= 0 ? at(row, outl).toLongLong() : ((m.cknumber != 0 || m.ckmoney != 0) ? 1 : 0);
    out.push_back(m);
  }
  return out;
}

}  // namespace query
