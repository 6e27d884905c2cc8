#include "exportdrafts.h"

#include <algorithm>

namespace common {

namespace {

// The drafts an export waits for are named, this many at most, so that the clerk can find them.
constexpr int kNamedDrafts = 20;

// A number the site gave itself: its own document prefix and digits (no prefix: digits alone).
bool ownNumber(const QString& number, const QString& prefix) {
  if (!number.startsWith(prefix) || number.size() == prefix.size()) return false;
  return std::all_of(number.cbegin() + prefix.size(), number.cend(), [](QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); });
}

QString first(const std::vector<QStringList>& rows) { return rows.empty() ? QString() : rows.front().value(0); }

// The refusal: the sentence, then each waiting draft (type, number, date, customer), one whose number
// lacks the site's own prefix said to have come in another site's package.
QString unpostedText(const TextRowsFetch& fetch, const QString& where, const QVariantList& params) {
  const qint64 n = first(fetch(QStringLiteral("select count(*) as n from maincheck m where ") + where, params)).toLongLong();
  const QString prefix = first(fetch(QStringLiteral("select f_value from systemset where mkey = '自动编号配置' and name = '单据自动编号前缀'"), {}));
  const std::vector<QStringList> drafts =
      fetch(QStringLiteral("select m.djtype, m.number, m.rq, c.name from maincheck m left join customer c on c.id = m.customerid where ") + where +
                QStringLiteral(" order by m.rq, m.id limit %1").arg(kNamedDrafts),
            params);
  QStringList lines{kUnpostedDrafts, QStringLiteral("未审核的单据（共 %1 张）：").arg(n)};
  bool foreign = false;
  for (const QStringList& row : drafts) {
    const QString number = row.value(1);
    QStringList parts{row.value(0), number, row.value(2), row.value(3)};
    for (QString& part : parts) part = part.trimmed();
    parts.removeAll(QString());
    QString line = parts.join(QLatin1Char(' '));
    if (!ownNumber(number.trimmed(), prefix.trimmed())) {
      line += QStringLiteral("（从别的店的数据包导入）");
      foreign = true;
    }
    lines << line;
  }
  if (n > qint64(drafts.size())) lines << QStringLiteral("……");
  if (foreign) lines << QStringLiteral("从别的店的数据包导入的单据也要审核或删除后才能导出。");
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

ExportDrafts ReadExportDrafts(const TextRowsFetch& fetch) {
  const QString drafts = QStringLiteral("m.ifcheck='false' and m.djtype not like '%模板%' and m.djtype not like '%订单%'");
  ExportDrafts out;
  const std::vector<QStringList> month = fetch(QStringLiteral("select qsdate from monthtable where yf='本月'"), {});
  QString waiting = drafts;
  QVariantList params;
  if (!month.empty()) {
    out.monthStart = month.front().value(0);
    waiting += QStringLiteral(" and m.rq >= ?");
    params << out.monthStart;
    out.neverPostable =
        first(fetch(QStringLiteral("select count(*) as n from maincheck m where ") + drafts + QStringLiteral(" and (m.rq is null or m.rq < ?)"),
                    {out.monthStart}))
            .toLongLong();
  }
  out.waiting = !fetch(QStringLiteral("select m.id from maincheck m where ") + waiting + QStringLiteral(" limit 1"), params).empty();
  if (out.waiting) out.shown = unpostedText(fetch, waiting, params);
  return out;
}

}  // namespace common
