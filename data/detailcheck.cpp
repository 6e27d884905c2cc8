/*
 * Checks the document-detail definitions in readset.db against the query definitions whose rows
 * open them. documentDetails() supplies the pairs, and read() condenses the rows of one definition
 * into a Definition. checkDocumentDetails() then compares the two sides and collects one message
 * per mismatch. It opens the database read-only and stops at the first failed check only when a
 * detail has no tables or no captioned columns.
 */
#include "detailcheck.h"

#include "platform/db/database.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace layoutcheck {

// The pairs are spelled out because the source name cannot always be derived from the detail name:
// 供货商收款明细查询 belongs to 供货商收款统计, not to a kind ending in 查询. The list is static, so the returned
// reference stays valid.
const QList<DetailSource>& documentDetails() {
  static const QList<DetailSource> kinds{
      {"进货明细查询", "进货查询"},           {"商品销售明细查询", "商品销售查询"},   {"客户销售明细查询", "客户销售查询"},
      {"职员销售明细查询", "职员销售查询"},   {"验光师销售明细查询", "验光师销售查询"}, {"仓库销售明细查询", "仓库销售查询"},
      {"同价调拨明细查询", "同价调拨查询"},   {"变价调拨明细查询", "变价调拨查询"},   {"报损明细查询", "报损查询"},
      {"报溢明细查询", "报溢查询"},           {"赠送明细查询", "赠送查询"},           {"获赠明细查询", "获赠查询"},
      {"商品调价明细查询", "商品调价查询"},   {"借进商品明细查询", "借进商品查询"},   {"借出商品明细查询", "借出商品查询"},
      {"供货商收款明细查询", "供货商收款统计"}, {"销售成本明细查询", "销售成本查询"}, {"拆装/生产明细查询", "拆装/生产查询"},
      {"职员验光次数明细查询", "职员验光次数查询"}, {"职员制镜数量明细查询", "职员制镜数量查询"},
      {"应收单据明细查询", "应收单据查询"},   {"应付单据明细查询", "应付单据查询"},   {"客户介绍人数明细查询", "客户介绍人数查询"},
  };
  return kinds;
}

namespace {

// What read() gathers from one definition. A kind without rows leaves every list empty, which the
// caller takes as not present.
struct Definition {
  QStringList tables, conditionCaptions, resultCaptions;
  QStringList hiddenNames;  // result names of the rows without caption
  QString firstResult;      // efname of the first result row by ord
  bool firstHidden = false;
};

// The name a select item answers under: its alias, else its column.
QString resultName(const QString& efname) {
  const QString e = efname.trimmed();
  // The last " as " counts, so an earlier one inside a cast is passed over: "cast(x as real) as
  // SL" answers under sl. Names are lower-cased because the hidden-field check compares them
  // exactly.
  const qsizetype as = e.lastIndexOf(QStringLiteral(" as "), -1, Qt::CaseInsensitive);
  if (as >= 0) return e.mid(as + 4).trimmed().toLower();
  return e.section(QLatin1Char('.'), -1).trimmed().toLower();
}

Definition read(db::Connection& readset, const QString& rname) {
  Definition d;
  qint64 firstOrd = 0;
  bool any = false;
  for (const db::Row& r : readset.query(QStringLiteral("SELECT * FROM readset WHERE rname=? ORDER BY rowid"), {rname})) {
    const QString set = r.text("setname");
    // Table names are taken before the ifr test, so they count whatever their flag says;
    // conditions and results count only with ifr "true".
    if (set == QStringLiteral("查询表名")) d.tables << r.text("etname").trimmed();
    if (r.text("ifr") != QLatin1String("true")) continue;
    if (set == QStringLiteral("查询条件") && !r.text("cfname").isEmpty()) d.conditionCaptions << r.text("cfname");
    if (set != QStringLiteral("查询结果")) continue;
    if (r.text("cfname").isEmpty()) d.hiddenNames << resultName(r.text("efname"));
    else d.resultCaptions << r.text("cfname");
    // Keeps the row with the lowest ord, and on a tie the one stored first. The any flag is needed
    // because firstOrd starts at 0: with ords 1 and 2 neither row would be below it, and no first
    // result would be recorded.
    if (!any || r.integer("ord") < firstOrd) {
      firstOrd = r.integer("ord");
      d.firstResult = r.text("efname").trimmed();
      d.firstHidden = r.text("cfname").isEmpty();
      any = true;
    }
  }
  return d;
}

}  // namespace

QStringList checkDocumentDetails(const QString& dataDir) {
  QStringList out;
  db::Connection readset(QDir(dataDir).filePath(QStringLiteral("readset.db")), db::OpenMode::ReadOnly);
  static const QStringList borrowTables{"maincheck", "detailcheck", "goods", "customer"};
  static const QStringList quantitySums{"累计进货量", "累计销售量", "累计调拨数量", "累计报损量", "累计报溢量",
                                        "累计赠送量", "累计获赠量", "累计借进量",   "累计还出量", "累计调价数量"};
  static const QStringList amountSums{"累计进货额", "累计销售额", "累计调拨金额", "累计报损额", "累计报溢额",
                                      "累计赠送额", "累计获赠额", "累计借进额",   "累计调价金额"};
  // The caption pairs 明细帐 turns into each other.
  static const QList<QPair<QString, QString>> pairs{{"商品全名", "商品类别"}, {"客商全名", "客商类别"}};
  for (const DetailSource& k : documentDetails()) {
    const QString at = QStringLiteral("readset [%1]: ").arg(k.detail);
    const Definition d = read(readset, k.detail);
    // With nothing to compare, one message replaces the string of follow-up messages the later
    // checks would add.
    if (d.tables.isEmpty() || d.resultCaptions.isEmpty()) {
      out << at + QStringLiteral("the document detail of %1 does not ship").arg(k.source);
      continue;
    }
    // Read even for the kinds with a fixed table list, since the header captions further down are
    // compared with it.
    const Definition source = read(readset, k.source);
    const bool borrow = k.source == QStringLiteral("借进商品查询") || k.source == QStringLiteral("借出商品查询");
    const bool documents = k.source == QStringLiteral("应收单据查询") || k.source == QStringLiteral("应付单据查询");
    // The tail is cut from the source's statement (or is the borrow or document tail): it names these tables.
    const QStringList expected = borrow ? borrowTables : documents ? QStringList{QStringLiteral("maincheck")} : source.tables;
    // The lists are compared in order, so the right tables in another order are reported too.
    if (d.tables != expected)
      out << at + QStringLiteral("查询表名 must be %1, the tables its condition tail names").arg(expected.join(QLatin1Char(',')));
    if (!d.firstHidden || d.firstResult.compare(QStringLiteral("maincheck.id"), Qt::CaseInsensitive) != 0)
      out << at + QStringLiteral("the first result column must be the hidden maincheck.id");
    // Adds a message for each shown column whose caption is in the group while the hidden field is
    // absent. A detail showing 累计进货量, for example, must also select a hidden column that answers
    // under sl.
    auto needs = [&](const QStringList& captions, const QString& field) {
      for (const QString& c : d.resultCaptions)
        if (captions.contains(c) && !d.hiddenNames.contains(field))
          out << at + QStringLiteral("%1 reads the hidden field %2, which is not selected").arg(c, field);
    };
    needs(quantitySums, QStringLiteral("sl"));
    needs(amountSums, QStringLiteral("je"));
    needs({QStringLiteral("应收余额"), QStringLiteral("应付余额")}, QStringLiteral("sfmoney"));
    if (documents && !d.conditionCaptions.contains(QStringLiteral("成交金额")))
      out << at + QStringLiteral("the running balance starts from the header's 成交金额, which is missing");
    // Every header caption is filled by the transfer: a condition or a column of the source (its
    // by-category listing's columns too), either form of a caption pair, or the borrow period.
    QSet<QString> filled(source.conditionCaptions.cbegin(), source.conditionCaptions.cend());
    for (const QString& c : source.resultCaptions) filled.insert(c);
    // Dropping the last two characters and adding 按类查询 turns 进货查询 into 进货按类查询. If no such
    // definition exists, read() returns empty lists and nothing is added.
    const Definition byCategory = read(readset, k.source.left(k.source.size() - 2) + QStringLiteral("按类查询"));
    for (const QString& c : byCategory.resultCaptions) filled.insert(c);
    // One form of a pair admits both: a source with 商品全名 also covers a header caption 商品类别.
    for (const auto& [a, b] : pairs)
      if (filled.contains(a) || filled.contains(b)) filled << a << b;
    if (borrow) filled << QStringLiteral("起始日期") << QStringLiteral("终止日期");
    for (const QString& c : d.conditionCaptions)
      if (!filled.contains(c)) out << at + QStringLiteral("the header caption %1 is no condition or column of %2").arg(c, k.source);
  }
  return out;
}

}  // namespace layoutcheck
