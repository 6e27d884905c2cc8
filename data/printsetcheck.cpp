#include "printsetcheck.h"

#include "platform/db/database.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace layoutcheck {

namespace {

const QSet<QString> kSettings{"大标题",         "小标题",         "公司标志",       "打印纸",       "页边距",
                              "不打印项目名称", "不打印表格线",   "不打印表头",     "不打印表尾分隔线",
                              "打印上部分隔线", "打印下部分隔线", "固定打印行数",   "用表格形式打印",
                              "大标题上间距",   "小标题上间距",   "表格上间距",     "大标题左间距",
                              "小标题左间距",   "表格左间距",     "表头行高",       "表格行高",
                              "表格字体",       "表尾字体",       "其它内容字体",
                              // label sheets
                              "标签字体",       "标签内容设置",   "条码位置大小",   "标签位置大小",
                              "标签间隔",       "标签打印方式",   "标签内容是否打印下划线", "标签是否打印边框"};
const QSet<QString> kOptions{"不打印项目名称", "不打印表格线",   "不打印表头",     "不打印表尾分隔线",
                             "打印上部分隔线", "打印下部分隔线", "固定打印行数",   "用表格形式打印"};
const QStringList kPapers{"A3", "A4", "A4Small", "A5", "B4", "B5", "自定义", "打印机当前所设定的纸张大小"};

// The kinds each part prints.
bool printedIn(const QString& part, const QString& kind) {
  static const QHash<QString, QSet<QString>> kinds{
      {"上部", {"名+值", "名+多行", "名+值+线", "名", "数据值", "名+线", "名+框"}},
      {"下部", {"名+值", "名+值+线", "名", "数据值", "名+线", "名+框", "名+行"}},
      {"表尾", {"名+值", "名", "数据值", "打印日期", "页号"}}};
  return kinds.value(part).contains(kind);
}

// The print window refuses a layout whose printed columns are wider than the paper between its
// margins; a shipped layout must print as it comes. Paper and margins as the window reads them
// (A4 portrait and 10 mm sides when a layout has no rows for them).
QStringList checkTableWidths(db::Connection& c) {
  static const QHash<QString, std::pair<double, double>> sizes{{"A3", {420, 297}}, {"A4", {297, 210}},
                                                               {"A4Small", {297, 210}}, {"A5", {210, 148}},
                                                               {"B4", {354, 250}}, {"B5", {257, 182}}};
  QStringList out;
  for (const db::Row& l : c.query("SELECT DISTINCT pname FROM printset WHERE setname = '表格' ORDER BY pname")) {
    const QString name = l.text("pname");
    double width = 210, left = 10, right = 10;
    if (const auto paper = c.queryOne("SELECT * FROM printset WHERE pname = ? AND setname = '打印纸'", {name})) {
      const QString size = paper->text("pagesize");
      if (size == "打印机当前所设定的纸张大小") continue;  // the sheet grows with the table there
      const auto standard = sizes.value(size, {paper->real("height"), paper->real("width")});
      width = paper->text("way") == "横向" ? standard.first : standard.second;
    }
    if (const auto m = c.queryOne("SELECT * FROM printset WHERE pname = ? AND setname = '页边距'", {name})) {
      left = m->real("lft");
      right = m->real("width");
    }
    const double columns =
        c.scalar("SELECT coalesce(sum(width), 0) FROM printset WHERE pname = ? AND setname = '表格' AND ifp = 'true'", {name})
            .toDouble();
    if (columns > width - left - right)
      out << QStringLiteral("printset [%1]: the printed table columns (%2 mm) are wider than the paper between its margins (%3 mm)")
                 .arg(name).arg(columns).arg(width - left - right);
  }
  return out;
}

// The first print of a document refreshes the rows of its layouts by caption; an entry item without
// a row there would be added at print time instead, in no chosen place and look. So every shown
// head item and grid column of "<type>录入" has its row in both layouts of a type that ships both.
QStringList checkEntryItemsPrinted(db::Connection& printset, const QString& writesetPath) {
  QStringList out;
  if (!QFileInfo::exists(writesetPath)) return out;
  db::Connection writeset(writesetPath, db::OpenMode::ReadOnly);
  const auto types = printset.query(
      "SELECT substr(pname, 1, length(pname) - 2) AS type FROM printset WHERE pname LIKE '%打印' AND pname NOT LIKE "
      "'%特殊打印' GROUP BY pname ORDER BY pname");
  for (const db::Row& t : types) {
    const QString type = t.text("type");
    const QStringList layouts{QString(type + "打印"), QString(type + "特殊打印")};
    if (!printset.queryOne("SELECT 1 FROM printset WHERE pname = ? LIMIT 1", {layouts[1]})) continue;
    const auto items = writeset.query(
        "SELECT setname, cfname FROM writeset WHERE wname = ? AND setname IN ('主表字段', '细表字段') AND ifw = 'true' "
        "ORDER BY setname, ord",
        {QString(type + "录入")});
    for (const db::Row& item : items) {
      const bool column = item.text("setname") == "细表字段";
      for (const QString& layout : layouts) {
        const QString sql = column ? "SELECT 1 FROM printset WHERE pname = ? AND setname = '表格' AND cfname = ?"
                                   : "SELECT 1 FROM printset WHERE pname = ? AND setname IN ('上部', '下部') AND cfname = ?";
        if (!printset.queryOne(sql, {layout, item.text("cfname")}))
          out << QStringLiteral("printset [%1]: the entry layout's %2 %3 has no row")
                     .arg(layout, column ? QStringLiteral("grid column") : QStringLiteral("head item"), item.text("cfname"));
      }
    }
  }
  return out;
}

// A master-data list prints the grid's columns (行号, then the shown fields of its entry layout) through
// "<kind less 录入>打印"; a column the layout lacks would be added ticked at the first print and could
// push the table past the paper. So every such layout ships a table row for each column, reading the
// column's place in the grid, and the ticked ones fit (checkTableWidths).
QStringList checkListLayouts(db::Connection& printset, const QString& writesetPath) {
  QStringList out;
  if (!QFileInfo::exists(writesetPath)) return out;
  db::Connection writeset(writesetPath, db::OpenMode::ReadOnly);
  const auto kinds = writeset.query(
      "SELECT wname FROM writeset WHERE setname = '主表名' AND etname <> 'maincheck' AND wname NOT IN "
      "(SELECT wname FROM writeset WHERE setname = '细表名') GROUP BY wname ORDER BY wname");
  for (const db::Row& k : kinds) {
    const QString kind = k.text("wname");
    // Kinds of this shape that no list window prints: the opening balances (their window prints its
    // own columns) and the text-message log's record (its layout is the query 短信收发记录查询's).
    if (!kind.endsWith("录入") || kind.contains("期初") || kind == "短信收发记录录入") continue;
    const QString layout = kind.chopped(2) + "打印";
    if (!printset.queryOne("SELECT 1 FROM printset WHERE pname = ? AND setname = '打印纸'", {layout})) continue;
    QStringList columns{"行号"};
    for (const db::Row& f : writeset.query(
             "SELECT cfname FROM writeset WHERE wname = ? AND setname = '主表字段' AND ifw = 'true' AND ord > 0 ORDER BY ord, rowid",
             {kind}))
      columns << f.text("cfname");
    for (int i = 0; i < columns.size(); ++i) {
      const auto row = printset.queryOne("SELECT efname FROM printset WHERE pname = ? AND setname = '表格' AND cfname = ?", {layout, columns[i]});
      if (!row)
        out << QStringLiteral("printset [%1]: the list's column %2 has no table row").arg(layout, columns[i]);
      else if (row->text("efname").compare(QStringLiteral("AB%1").arg(i + 1), Qt::CaseInsensitive) != 0)
        out << QStringLiteral("printset [%1]: the list's column %2 reads AB%3, not %4").arg(layout, columns[i]).arg(i + 1).arg(row->text("efname"));
    }
  }
  return out;
}

}  // namespace

QStringList checkPrintset(const QString& dataDir) {
  QStringList out;
  db::Connection c(QDir(dataDir).filePath("printset.db"), db::OpenMode::ReadOnly);
  static const QRegularExpression styles("^(fsbold)?(fsitalic)?(fsunderline)?(fsstrikeout)?\\z");
  static const QRegularExpression dataField("^AB[1-9][0-9]*\\z", QRegularExpression::CaseInsensitiveOption);
  for (const db::Row& r : c.query("SELECT * FROM printset ORDER BY rowid")) {
    const QString set = r.text("setname");
    const QString at = QStringLiteral("printset [%1 / %2 / %3]").arg(r.text("pname"), set, r.text("cfname"));
    const bool item = set == "表格" || set == "上部" || set == "下部" || set == "表尾";
    const bool labelItem = set == "标签内容设置";
    if (!item && !kSettings.contains(set)) out << at + ": unknown row kind";
    if (item || labelItem) {
      const QString ifp = r.text("ifp");
      if (ifp != "true" && ifp != "false") out << at + ": ifp must be true or false";
      if (r.text("cfname").isEmpty()) out << at + ": an item needs a caption";
      if (r.text("cfname").size() > 50 || r.text("idstring").size() > 50)
        out << at + ": caption and identity hold at most 50 characters";
    }
    if (item) {
      if (set == "表格" && r.text("efname").isEmpty()) out << at + ": a table column needs its data column";
      else if (set == "表格" && !dataField.match(r.text("efname")).hasMatch())
        out << at + ": a table column reads a field AB1, AB2, ... of the print table";
      // The print window keeps an item's width in whole millimetres: a half would round up at the
      // first print and could push the table past the paper.
      if (r.real("width") != std::floor(r.real("width"))) out << at + ": width is whole millimetres";
      if (set != "表格" && !printedIn(set, r.text("ptype")))
        out << at + QStringLiteral(": kind %1 does not print in %2").arg(r.text("ptype"), set);
    }
    // A label prints its items by name and value or by name alone.
    if (labelItem && r.text("ptype") != "名+值" && r.text("ptype") != "名") out << at + ": a label item is 名+值 or 名";
    if (set == "条码位置大小" && (r.integer("ord") < 0 || r.integer("ord") > 2))
      out << at + ": the barcode type is 0 (Code39), 1 (EAN8) or 2 (EAN13)";
    if (kOptions.contains(set) && r.text("efname") != "true") out << at + ": an option row exists only while on";
    // The print reads a title's text from cfname; one kept in content never prints.
    if ((set == "大标题" || set == "小标题") && r.text("cfname").isEmpty() && !r.text("content").isEmpty())
      out << at + ": a title's text belongs in cfname";
    // The spreadsheet export writes chosen titles only.
    if ((set == "大标题" || set == "小标题") && r.text("ifp") != "true") out << at + ": a title row is chosen (ifp true)";
    if (set == "打印纸") {
      if (!kPapers.contains(r.text("pagesize"))) out << at + ": unknown paper " + r.text("pagesize");
      if (r.text("way") != "纵向" && r.text("way") != "横向") out << at + ": way must be 纵向 or 横向";
    }
    if (!styles.match(r.text("fontstyle")).hasMatch()) out << at + ": unknown font style " + r.text("fontstyle");
  }
  out << checkTableWidths(c);
  out << checkEntryItemsPrinted(c, QDir(dataDir).filePath("writeset.db"));
  out << checkListLayouts(c, QDir(dataDir).filePath("writeset.db"));
  return out;
}

QStringList commandQueryKinds(const QString& commandTable) {
  QStringList out;
  int window = -1, kind = -1;
  for (const QString& line : commandTable.split(QLatin1Char('\n'))) {
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (window < 0) {
      window = fields.indexOf(QStringLiteral("window"));
      kind = fields.indexOf(QStringLiteral("kind"));
      if (window < 0 || kind < 0) return out;
      continue;
    }
    const QString k = fields.value(kind).trimmed();
    if (fields.value(window).trimmed() == QStringLiteral("TFquery") && !k.isEmpty() && !out.contains(k)) out << k;
  }
  return out;
}

QString queryPrintLayoutName(const QString& kind) {
  static const QStringList whole{"职员销售统计", "客户销售统计", "库存盘点", "进货订单统计", "销售订单统计", "其它收入查询", "固定资产查询"};
  if (whole.contains(kind)) return kind + QStringLiteral("打印");
  return kind.left(std::max<qsizetype>(0, kind.size() - 2)) + QStringLiteral("打印");
}

const QStringList& printedDetailKinds() {
  static const QStringList kinds{
      // the document details
      "进货明细查询", "商品销售明细查询", "客户销售明细查询", "职员销售明细查询", "验光师销售明细查询", "仓库销售明细查询",
      "同价调拨明细查询", "变价调拨明细查询", "库存明细查询", "进销存变动表明细查询", "报损明细查询", "报溢明细查询",
      "赠送明细查询", "获赠明细查询", "商品调价明细查询", "借进商品明细查询", "借出商品明细查询", "现金银行明细查询",
      "应收明细查询", "应付明细查询", "费用支出明细查询", "其它收入明细查询", "固定资产明细查询", "职员回款明细查询",
      "客户回款明细查询", "供货商收款明细查询", "经营情况明细查询", "资产负债表(树形表)明细查询", "销售成本明细查询",
      "拆装/生产明细查询", "应收对帐查询", "应付对帐查询", "职员验光次数明细查询", "职员制镜数量明细查询",
      "应收单据明细查询", "应付单据明细查询", "应收对帐按类查询", "应付对帐按类查询", "客户介绍人数明细查询",
      // the monthly comparisons and the distribution, with their chart
      "商品销售每月比较查询", "现金银行每月比较查询", "费用支出每月比较查询", "其它收入每月比较查询",
      "固定资产每月比较查询", "经营情况每月比较查询", "资产负债表(树形表)每月比较查询", "资产负债表(平衡表)每月比较查询",
      "商品分布查询",
      // the others with a bar
      "进货渠道查询", "职员签到明细查询", "商品销售单品分析查询", "盘盈盘亏", "单仓库上下限设置", "职员回款详情", "客户回款详情"};
  return kinds;
}

QString detailPrintLayoutName(const QString& kind) {
  if (kind == QStringLiteral("职员回款详情") || kind == QStringLiteral("客户回款详情")) return kind + QStringLiteral("打印");
  return kind.left(std::max<qsizetype>(0, kind.size() - 2)) + QStringLiteral("打印");
}

// A kind added to the commands or given a print button later cannot ship without its layout: it
// would print under the builder's defaults, its columns 25 mm each.
QStringList checkPrintLayoutNames(const QString& dataDir, const QString& commandTable) {
  QStringList out;
  db::Connection printset(QDir(dataDir).filePath("printset.db"), db::OpenMode::ReadOnly);
  auto has = [&printset](const QString& layout) {
    return printset.queryOne("SELECT 1 FROM printset WHERE pname = ? COLLATE NOCASE AND setname = '表格' LIMIT 1", {layout}).has_value();
  };
  for (const QString& kind : commandQueryKinds(commandTable))
    if (!has(queryPrintLayoutName(kind)))
      out << QStringLiteral("printset [%1]: the query kind %2 prints through it and it has no table columns").arg(queryPrintLayoutName(kind), kind);
  const QString readsetPath = QDir(dataDir).filePath("readset.db");
  if (!QFileInfo::exists(readsetPath)) return out;
  db::Connection readset(readsetPath, db::OpenMode::ReadOnly);
  for (const QString& kind : printedDetailKinds()) {
    if (!readset.queryOne("SELECT 1 FROM readset WHERE rname = ? LIMIT 1", {kind})) continue;
    if (!has(detailPrintLayoutName(kind)))
      out << QStringLiteral("printset [%1]: the detail kind %2 prints through it and it has no table columns").arg(detailPrintLayoutName(kind), kind);
  }
  return out;
}

}  // namespace layoutcheck
