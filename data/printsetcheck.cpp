#include "printsetcheck.h"

#include "platform/db/database.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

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

}  // namespace

QStringList checkPrintset(const QString& dataDir) {
  QStringList out;
  db::Connection c(QDir(dataDir).filePath("printset.db"), db::OpenMode::ReadOnly);
  static const QRegularExpression styles("^(fsbold)?(fsitalic)?(fsunderline)?(fsstrikeout)?$");
  static const QRegularExpression dataField("^AB[1-9][0-9]*$", QRegularExpression::CaseInsensitiveOption);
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
  return out;
}

}  // namespace layoutcheck
