#include "layoutcheck.h"
#include "detailcheck.h"
#include "printsetcheck.h"

#include "common/worklayouts.h"
#include "platform/db/database.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace layoutcheck {

namespace {

// The narrowest goods-name column of a query result that still shows a lens name with its powers.
constexpr int kGoodsNameWidth = 340;
// The reports computed on the client: their result rows name fields of the local work table, and a
// custom definition that shares their name stem belongs to another kind.
const QStringList kWorkTableKinds{"进销存变动表", "商品销售分布查询", "商品库存分布查询", "职员销售统计", "客户销售统计", "职员应收应付款统计"};

// The work table of the detail kinds that row actions compute on the client.
bool isWorkTable(const QString& table) { return table.compare(QStringLiteral("readtemp"), Qt::CaseInsensitive) == 0; }

// Column names per table of the account-set schema, lower-cased.
class Schema {
 public:
  explicit Schema(db::Connection& tpl) {
    for (const auto& r : tpl.query("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')")) {
      QSet<QString> cols;
      for (const db::Column& c : tpl.tableColumns(r.text("name"))) cols.insert(c.name.toLower());
      tables_.insert(r.text("name").toLower(), cols);
    }
  }
  bool hasTable(const QString& t) const { return tables_.contains(t.trimmed().toLower()); }
  bool hasColumn(const QString& t, const QString& c) const {
    auto it = tables_.constFind(t.trimmed().toLower());
    return it != tables_.constEnd() && it->contains(c.trimmed().toLower());
  }

 private:
  QHash<QString, QSet<QString>> tables_;
};

// Whether the entry kind has the 主表字段 rows its window is built from.
bool hasEntryRows(db::Connection& writeset, const QString& wname) {
  return writeset.queryOne("SELECT 1 FROM writeset WHERE wname = ? AND setname = '主表字段' LIMIT 1", {wname}).has_value();
}

bool isFlag(const QString& v) { return v.isEmpty() || v == QLatin1String("true") || v == QLatin1String("false"); }

QString where(const db::Row& r, const QString& nameColumn) {
  return QStringLiteral("%1 [%2 / %3 / ord %4 / %5]")
      .arg(nameColumn == QLatin1String("wname") ? "writeset" : "readset", r.text(nameColumn), r.text("setname"),
           r.text("ord"), r.text("efname"));
}

// Picker kinds that are not list pickers: dates and category trees.
bool needsQueryDefinition(const QString& xzname) {
  return !xzname.isEmpty() && xzname != QStringLiteral("日期选择") && !xzname.contains(QStringLiteral("类别"));
}

// Captions the windows find items by (the entry window's grid roles and head figures, the document
// print, the lists and the master-data windows). The layout chooser renames a row whose ifcanw is
// "true", so these rows ship with ifcanw empty.
const QStringList& lookedUpCaptions() {
  static const QStringList captions{"数量", "价格", "零售价", "金额", "借方", "贷方", "库存数量", "积分", "税率", "税额", "折扣",
                                    "折后单价", "不含税单价", "不含税金额", "商品全名", "科目全名", "商品编号", "客户编号",
                                    "客商编号", "客户全名", "往来客商", "客商全名", "会员级别", "消费金额", "购买次数", "介绍人",
                                    "单据名称", "模板名称", "手机", "邮编"};
  return captions;
}

// The layout chooser writes its choice back to the row of each chosen item's idstring (case
// ignored): every captioned item of a part needs one of its own.
void checkIdentities(const QList<db::Row>& rows, const QString& nameColumn, const QStringList& parts, QStringList& out) {
  QHash<QString, QSet<QString>> seen;  // setname -> idstrings, lower-cased
  for (const db::Row& r : rows) {
    const QString set = r.text("setname");
    if (!parts.contains(set) || r.text("cfname").isEmpty()) continue;
    const QString id = r.text("idstring").trimmed().toLower();
    if (id.isEmpty()) out << where(r, nameColumn) + QStringLiteral(": a captioned item needs an idstring");
    else if (seen[set].contains(id)) out << where(r, nameColumn) + QStringLiteral(": idstring %1 used twice in its group").arg(id);
    seen[set].insert(id);
  }
}

}  // namespace

bool isNumberedKind(const QString& wname) {
  static const QStringList kinds = {"零售客户录入", "批发客户录入", "供货商录入", "商品录入", "镜架录入", "镜片录入",
                                    "设备录入", "隐形眼镜录入", "其它商品录入", "服务项目录入"};
  return kinds.contains(wname);
}

namespace {

void checkWriteset(db::Connection& local, const Schema& schema, const QSet<QString>& definitions, QStringList& out) {
  QMap<QString, QList<db::Row>> layouts;  // wname -> rows in stored order
  for (const auto& r : local.query("SELECT * FROM writeset ORDER BY rowid")) layouts[r.text("wname")].append(r);

  for (auto it = layouts.cbegin(); it != layouts.cend(); ++it) {
    const QString& wname = it.key();
    QString headTable, lineTable;
    int heads = 0, lines = 0;
    for (const auto& r : *it) {
      const QString set = r.text("setname");
      if (set == QStringLiteral("主表名")) {
        ++heads;
        headTable = r.text("etname");
      } else if (set == QStringLiteral("细表名")) {
        ++lines;
        lineTable = r.text("etname");
      } else if (set != QStringLiteral("主表字段") && set != QStringLiteral("细表字段")) {
        out << where(r, "wname") + QStringLiteral(": unknown group");
      }
    }
    if (heads != 1) out << QStringLiteral("writeset [%1]: %2 主表名 rows, one expected").arg(wname).arg(heads);
    if (lines > 1) out << QStringLiteral("writeset [%1]: %2 细表名 rows, at most one expected").arg(wname).arg(lines);
    if (heads == 1 && !schema.hasTable(headTable))
      out << QStringLiteral("writeset [%1]: 主表名 names a missing table %2").arg(wname, headTable);
    if (lines == 1 && !schema.hasTable(lineTable))
      out << QStringLiteral("writeset [%1]: 细表名 names a missing table %2").arg(wname, lineTable);
    const bool document = headTable.compare(QStringLiteral("maincheck"), Qt::CaseInsensitive) == 0;

    QHash<QString, QSet<qint64>> ords;  // group -> ords seen
    QList<qint64> shownLineOrds;
    QList<qint64> shownHeadOrds;
    QString firstShownHeadEfname;
    for (const auto& r : *it) {
      const QString set = r.text("setname");
      const bool head = set == QStringLiteral("主表字段");
      if (!head && set != QStringLiteral("细表字段")) continue;
      const QString table = head ? headTable : lineTable;
      const QString at = where(r, "wname");
      const qint64 ord = r.integer("ord");
      if (ords[set].contains(ord)) out << at + QStringLiteral(": ord used twice in its group");
      ords[set].insert(ord);
      for (const char* flag : {"ifw", "readonly", "require", "ifkey", "ifonly", "beg", "bxwrite"})
        if (!isFlag(r.text(flag))) out << at + QStringLiteral(": %1 must be true or false").arg(flag);
      if (lookedUpCaptions().contains(r.text("cfname")) && !r.text("ifcanw").isEmpty())
        out << at + QStringLiteral(": the windows find %1 by its caption, so ifcanw must stay empty").arg(r.text("cfname"));
      const QString wkind = r.text("wkind");
      if (wkind != QStringLiteral("手填") && wkind != QStringLiteral("选择"))
        out << at + QStringLiteral(": wkind must be 手填 or 选择");
      if (head) {
        static const QStringList objects{"dbedit", "dbmemo", "dbcombobox", "dbimage", "edit"};
        if (!objects.contains(r.text("wobject"))) out << at + QStringLiteral(": unknown wobject ") + r.text("wobject");
        const QString site = r.text("site");
        if (!site.isEmpty() && site != QStringLiteral("上") && site != QStringLiteral("下"))
          out << at + QStringLiteral(": site must be 上 or 下");
      }
      const QString efname = r.text("efname");
      const QStringList parts = efname.split(QLatin1Char(','));
      if (parts.size() == 3) {
        // A lookup: shown and source columns in its own table, the target column in the group's table.
        const QString lookup = r.text("etname");
        if (!schema.hasTable(lookup)) out << at + QStringLiteral(": lookup table %1 is missing").arg(lookup);
        else
          for (int i : {0, 2})
            if (!schema.hasColumn(lookup, parts[i]))
              out << at + QStringLiteral(": %1 has no column %2").arg(lookup, parts[i]);
        if (!table.isEmpty() && !schema.hasColumn(table, parts[1]))
          out << at + QStringLiteral(": %1 has no column %2").arg(table, parts[1]);
      } else if (parts.size() == 1 && !efname.isEmpty()) {
        if (!table.isEmpty() && !schema.hasColumn(table, efname))
          out << at + QStringLiteral(": %1 has no column %2").arg(table, efname);
        if (!head && wkind == QStringLiteral("选择")) out << at + QStringLiteral(": a chosen line item needs a lookup");
      } else {
        out << at + QStringLiteral(": efname must be a column or three names joined by ','");
      }
      // Elsewhere the preview would read 000001 and the server would store that number on every record.
      if (head && !document && r.text("def") == QStringLiteral("自动编号") && !isNumberedKind(wname))
        out << at + QStringLiteral(": 自动编号 outside the numbered kinds");
      if (needsQueryDefinition(r.text("xzname")) && !definitions.contains(r.text("xzname")))
        out << at + QStringLiteral(": picker %1 has no query definition").arg(r.text("xzname"));
      if (r.text("ifw") == QLatin1String("true")) {
        if (head) {
          if (shownHeadOrds.isEmpty()) firstShownHeadEfname = efname;
          shownHeadOrds.append(ord);
        } else {
          shownLineOrds.append(ord);
        }
      }
    }
    checkIdentities(*it, "wname", {QStringLiteral("主表字段"), QStringLiteral("细表字段")}, out);
    // The grid finds the item of column c as the row with ord c - 1: shown line items run 1..n.
    std::sort(shownLineOrds.begin(), shownLineOrds.end());
    for (int i = 0; i < shownLineOrds.size(); ++i)
      if (shownLineOrds[i] != i + 1) {
        out << QStringLiteral("writeset [%1]: shown 细表字段 must be numbered 1..%2 without gaps").arg(wname).arg(shownLineOrds.size());
        break;
      }
    // Record layouts: the list window's hidden id column is the one shown item with ord <= 0, first.
    if (!document && !shownHeadOrds.isEmpty()) {
      const auto idRows = std::count_if(shownHeadOrds.begin(), shownHeadOrds.end(), [](qint64 o) { return o <= 0; });
      const bool firstIsId = firstShownHeadEfname.compare(QStringLiteral("id"), Qt::CaseInsensitive) == 0 &&
                             *std::min_element(shownHeadOrds.begin(), shownHeadOrds.end()) <= 0;
      if (idRows != 1 || !firstIsId)
        out << QStringLiteral("writeset [%1]: the id item must be the one shown 主表字段 with ord 0 or less, first").arg(wname);
    }
  }
}

// A picker kind's grid takes its columns from the result rows in ord order: the captionless (hidden)
// rows first, the first of them the row id every action reads; a 选择次数 row after every shown one;
// ticked goods keep their tick in grid column 2, so 选否 follows the one hidden id row directly.
void checkPickerColumns(const QString& rname, QList<db::Row> rows, QStringList& out) {
  std::stable_sort(rows.begin(), rows.end(), [](const db::Row& a, const db::Row& b) { return a.integer("ord") < b.integer("ord"); });
  const QString at = QStringLiteral("readset [%1]: ").arg(rname);
  int hidden = 0;
  bool captionSeen = false, countSeen = false;
  QStringList captions;
  for (const db::Row& r : rows) {
    const QString caption = r.text("cfname");
    if (caption.isEmpty()) {
      if (captionSeen) out << at + QStringLiteral("a row without caption must come before the captioned rows");
      const QString efname = r.text("efname").trimmed();
      if (hidden == 0 && efname.compare("id", Qt::CaseInsensitive) != 0 && !efname.endsWith(".id", Qt::CaseInsensitive))
        out << at + QStringLiteral("the first row without caption must be the id");
      ++hidden;
      continue;
    }
    captionSeen = true;
    if (caption == QStringLiteral("选择次数")) {
      countSeen = true;
      continue;
    }
    if (countSeen) out << at + QStringLiteral("选择次数 must come after every shown row");
    captions << caption;
  }
  if (captions.contains(QStringLiteral("选否")) && (hidden != 1 || captions.first() != QStringLiteral("选否")))
    out << at + QStringLiteral("选否 must be the first captioned row after the one id row");
}

// A query window binds each condition control to its row by ord and fills the hidden result columns
// from the first fields, so condition ords are unique, controls are of a kind the panel builds, and
// the hidden result rows come first.
void checkQueryRows(const QString& rname, const QList<db::Row>& rows, QStringList& out) {
  const QString at = QStringLiteral("readset [%1]: ").arg(rname);
  QList<db::Row> results;
  QSet<qint64> ords;
  static const QStringList controls{"edit", "checkbox", "radiobutton"};
  for (const db::Row& r : rows) {
    if (r.text("ifr") != QLatin1String("true")) continue;
    if (r.text("setname") == QStringLiteral("查询结果")) results.append(r);
    if (r.text("setname") != QStringLiteral("查询条件") || !r.text("qstring").isEmpty()) continue;
    if (ords.contains(r.integer("ord"))) out << at + QStringLiteral("condition ord %1 used twice").arg(r.integer("ord"));
    ords.insert(r.integer("ord"));
    if (!r.text("cfname").isEmpty() && !controls.contains(r.text("wobject")))
      out << at + QStringLiteral("condition %1 must be an edit, checkbox or radiobutton").arg(r.text("cfname"));
  }
  std::stable_sort(results.begin(), results.end(), [](const db::Row& a, const db::Row& b) { return a.integer("ord") < b.integer("ord"); });
  // A lens name carries its powers at the end: a narrower goods-name column cuts them off.
  static const QRegularExpression goodsName(QStringLiteral("^goods\\.name(\\s+as\\s+\\w+)?\\z"), QRegularExpression::CaseInsensitiveOption);
  for (const db::Row& r : results)
    if (!r.text("cfname").isEmpty() && goodsName.match(r.text("efname").trimmed()).hasMatch() && r.integer("width") < kGoodsNameWidth)
      out << at + QStringLiteral("the goods-name column %1 must be at least %2 wide").arg(r.text("cfname")).arg(kGoodsNameWidth);
  bool captionSeen = false;
  QStringList hidden;
  for (const db::Row& r : results) {
    // The layout chooser numbers the chosen captioned rows 1, 2, 3 …: a hidden row above 0 would fall among them.
    if (r.text("cfname").isEmpty() && r.integer("ord") > 0)
      out << at + QStringLiteral("the hidden result row %1 must have ord 0 or less").arg(r.text("efname"));
    if (!r.text("cfname").isEmpty()) captionSeen = true;
    else if (captionSeen) {
      out << at + QStringLiteral("a row without caption must come before the captioned rows");
      break;
    } else {
      hidden << r.text("efname").trimmed();
    }
  }
  // A detail takes the source's text from its first "left" on, so outer joins stand before every
  // condition; a RIGHT join would come back as a LEFT one there.
  bool conditionSeen = false;
  for (const db::Row& r : rows) {
    const QString text = (r.text("etname") + QLatin1Char(' ') + r.text("qstring")).toLower();
    if (text.contains(QStringLiteral("right join")) || text.contains(QStringLiteral("right outer join")))
      out << at + QStringLiteral("no RIGHT joins");
    if (r.text("setname") == QStringLiteral("查询表名") && text.contains(QStringLiteral(" join ")))
      out << at + QStringLiteral("joins belong in the first 查询条件 rows, not in 查询表名");
    if (r.text("setname") != QStringLiteral("查询条件")) continue;
    if (r.text("qstring").contains(QStringLiteral("join "), Qt::CaseInsensitive)) {
      if (conditionSeen) out << at + QStringLiteral("outer joins must come before every condition");
    } else {
      conditionSeen = true;
    }
  }
  // The row actions of the document lists read the document's id from the first and from the last
  // hidden column; so do the glasses-state actions (修改状态 the last, 批量修改状态 the first).
  static const QStringList idTwice{"应收单据查询", "应付单据查询", "加工查询", "配送查询", "取镜查询"};
  if (idTwice.contains(rname)) {
    const QString id = QStringLiteral("maincheck.id");
    if (hidden.isEmpty() || hidden.first().compare(id, Qt::CaseInsensitive) != 0 ||
        hidden.last().compare(id, Qt::CaseInsensitive) != 0)
      out << at + QStringLiteral("the first and the last hidden result columns must be maincheck.id");
  }
}


bool isDocumentList(const QString& rname) {
  static const QStringList lists{"业务草稿查询", "业务模板", "经营历程查询", "进货订单", "销售订单"};
  return lists.contains(rname);
}

// The query window's draft and history actions read the same columns from the custom twins of these
// two lists: the twin is held to the list's rules.
QString documentListOfTwin(const QString& rname) {
  if (rname == QStringLiteral("业务草稿自定义查询")) return QStringLiteral("业务草稿查询");
  if (rname == QStringLiteral("经营历程自定义查询")) return QStringLiteral("经营历程查询");
  return {};
}

// The document list window reads the id (and, in the history, the reversed flag) from the first
// selected columns, lays the others out by ord or caption, finds the type by its heading and joins
// the agent onto the last table.
void checkDocumentList(const QString& rname, const QList<db::Row>& rows, QStringList& out, QString list = {}) {
  const QString at = QStringLiteral("readset [%1]: ").arg(rname);
  if (list.isEmpty()) list = rname;
  const bool history = list == QStringLiteral("经营历程查询");
  QList<db::Row> results;
  QStringList tables;
  for (const db::Row& r : rows) {
    if (r.text("setname") == QStringLiteral("查询结果") && r.text("ifr") == QLatin1String("true")) results.append(r);
    if (r.text("setname") == QStringLiteral("查询表名")) tables << r.text("etname").trimmed();
  }
  std::stable_sort(results.begin(), results.end(), [](const db::Row& a, const db::Row& b) { return a.integer("ord") < b.integer("ord"); });
  const QStringList leading = history ? QStringList{"maincheck.id", "maincheck.ifrollback"} : QStringList{"maincheck.id"};
  for (int i = 0; i < leading.size(); ++i) {
    if (i >= results.size() || results[i].text("efname").trimmed().compare(leading[i], Qt::CaseInsensitive) != 0 ||
        !results[i].text("cfname").isEmpty() || results[i].integer("ord") > 0)
      out << at + QStringLiteral("selected column %1 must be %2 without caption, ord 0 or less").arg(i + 1).arg(leading[i]);
  }
  for (int i = int(leading.size()); i < results.size(); ++i) {
    if (results[i].text("cfname").isEmpty()) out << at + QStringLiteral("every column after the leading ones needs a caption");
    if (!history && results[i].integer("ord") <= 0) out << at + QStringLiteral("every column after the id needs an ord above 0");
  }
  auto captioned = [&](const QString& caption, const QString& efname) {
    for (const db::Row& r : results)
      if (r.text("cfname") == caption) return r.text("efname").trimmed().compare(efname, Qt::CaseInsensitive) == 0;
    return false;
  };
  if (rname == QStringLiteral("业务模板") && !captioned(QStringLiteral("模板名称"), QStringLiteral("maincheck.djtype")))
    out << at + QStringLiteral("模板名称 must select maincheck.djtype");
  if ((history || list == QStringLiteral("业务草稿查询")) && !captioned(QStringLiteral("单据名称"), QStringLiteral("maincheck.djtype")))
    out << at + QStringLiteral("单据名称 must select maincheck.djtype");
  if ((history || list == QStringLiteral("业务草稿查询")) && (tables.isEmpty() || !tables.last().endsWith(QStringLiteral("maincheck"))))
    out << at + QStringLiteral("the table list must end with maincheck");
  if ((rname == QStringLiteral("进货订单") || rname == QStringLiteral("销售订单")) &&
      (!tables.contains(QStringLiteral("maincheck")) || !tables.contains(QStringLiteral("customer"))))
    out << at + QStringLiteral("the table list must hold maincheck and customer");
}

// A definition that reads the client's work table selects fields of the layout its ledger writes.
void checkWorkTableDefinition(const QString& rname, const QStringList& columns, const QString& sorting, QStringList& out) {
  const QList<common::WorkColumn> layout = common::workLayoutOf(rname);
  if (layout.isEmpty()) {
    out << QStringLiteral("readset [%1]: readtemp is filled for no such kind").arg(rname);
    return;
  }
  db::Connection work(QStringLiteral(":memory:"));
  QStringList fields;
  for (const common::WorkColumn& c : layout)
    fields << c.name + (c.type == common::WorkColumn::Integer ? QStringLiteral(" INTEGER")
                        : c.type == common::WorkColumn::Text  ? QStringLiteral(" TEXT")
                                                              : QStringLiteral(" REAL"));
  work.exec(QStringLiteral("CREATE TABLE readtemp (") + fields.join(',') + QLatin1Char(')'));
  try {
    work.resultColumns(QStringLiteral("SELECT ") + columns.join(',') + QStringLiteral(" FROM readtemp ") + sorting);
  } catch (const db::Error& e) {
    out << QStringLiteral("readset [%1]: result columns are no fields of its readtemp layout: %2").arg(rname, QString::fromUtf8(e.what()));
  }
}

void checkReadset(db::Connection& local, db::Connection& tpl, const Schema& schema, QStringList& out) {
  QMap<QString, QList<db::Row>> defs;
  for (const auto& r : local.query("SELECT * FROM readset ORDER BY rowid")) defs[r.text("rname")].append(r);
  static const QStringList groups{"查询条件", "查询结果", "查询表名", "分组", "排序"};
  for (auto it = defs.cbegin(); it != defs.cend(); ++it) {
    QStringList tables, columns, joins;
    QString sorting;
    for (const auto& r : *it) {
      if (r.text("setname") == QStringLiteral("排序") && sorting.isEmpty()) sorting = r.text("qstring");
      if (r.text("setname") == QStringLiteral("查询条件") && r.text("qstring").contains(QStringLiteral("join "), Qt::CaseInsensitive))
        joins << r.text("qstring");
      const QString set = r.text("setname");
      if (!groups.contains(set)) out << where(r, "rname") + QStringLiteral(": unknown group");
      for (const char* flag : {"ifr", "require", "beg"})
        if (!isFlag(r.text(flag))) out << where(r, "rname") + QStringLiteral(": %1 must be true or false").arg(flag);
      if (set == QStringLiteral("查询表名")) {
        tables << r.text("etname");
        // The first word is the table; an alias may follow.
        const QString table = r.text("etname").trimmed().section(QLatin1Char(' '), 0, 0);
        // readtemp is the client's own work table, filled by the action that opens the detail.
        if (!isWorkTable(table) && !schema.hasTable(table)) out << where(r, "rname") + QStringLiteral(": missing table ") + table;
      } else if (set == QStringLiteral("查询结果") && r.text("ifr") == QLatin1String("true") &&
                 !r.text("efname").contains(QStringLiteral("truth-"))) {
        columns << r.text("efname");
      }
    }
    if (!it.key().endsWith(QStringLiteral("选择"))) {
      checkQueryRows(it.key(), *it, out);
      checkIdentities(*it, "rname", {QStringLiteral("查询条件"), QStringLiteral("查询结果")}, out);
    }
    if (it.key().endsWith(QStringLiteral("选择"))) {
      QList<db::Row> results;
      for (const auto& r : *it)
        if (r.text("setname") == QStringLiteral("查询结果")) results.append(r);
      checkPickerColumns(it.key(), results, out);
    }
    const QString& name = it.key();
    if (isDocumentList(name)) checkDocumentList(name, *it, out);
    if (const QString list = documentListOfTwin(name); !list.isEmpty()) {
      checkDocumentList(name, *it, out, list);
      QStringList listTables;
      for (const auto& r : defs.value(list))
        if (r.text("setname") == QStringLiteral("查询表名")) listTables << r.text("etname");
      if (listTables != tables) out << QStringLiteral("readset [%1]: 查询表名 must be those of %2").arg(name, list);
    }
    // A custom twin reads the tables of its common definition, so one detail kind serves both tabs.
    if (name.endsWith(QStringLiteral("自定义查询"))) {
      for (auto common = defs.cbegin(); common != defs.cend(); ++common) {
        const QString& kind = common.key();
        if (kind.size() < 3 || kind.left(kind.size() - 2) + QStringLiteral("自定义查询") != name || kind == name ||
            isDocumentList(kind) || kWorkTableKinds.contains(kind))
          continue;
        QStringList commonTables;
        for (const auto& r : *common)
          if (r.text("setname") == QStringLiteral("查询表名")) commonTables << r.text("etname");
        if (!commonTables.isEmpty() && commonTables != tables)
          out << QStringLiteral("readset [%1]: 查询表名 must be those of %2").arg(name, kind);
      }
    }
    // A by-category listing takes the tables and conditions of the kind and adds a class term per
    // category: its own rows are aggregate result columns only.
    const bool onWorkTable =
        std::any_of(tables.cbegin(), tables.cend(), [](const QString& t) { return isWorkTable(t.trimmed().section(QLatin1Char(' '), 0, 0)); });
    // The statements of account per goods category (应收对帐按类查询) are detail kinds, no listings.
    if (name.endsWith(QStringLiteral("按类查询")) && !onWorkTable) {
      for (const auto& r : *it) {
        if (r.text("setname") != QStringLiteral("查询结果")) out << where(r, "rname") + QStringLiteral(": a by-category definition has result rows only");
        else if (r.text("cfname").isEmpty()) out << where(r, "rname") + QStringLiteral(": a by-category definition has no hidden rows");
      }
    }
    if (!tables.isEmpty() && isWorkTable(tables.first().trimmed().section(QLatin1Char(' '), 0, 0))) {
      if (tables.size() > 1) out << QStringLiteral("readset [%1]: readtemp is read alone").arg(name);
      checkWorkTableDefinition(name, columns, sorting, out);
      continue;
    }
    if (tables.isEmpty() || columns.isEmpty() || kWorkTableKinds.contains(name)) continue;
    // The result columns must compile against the tables they are selected from.
    const QString sql = QStringLiteral("SELECT ") + columns.join(',') + QStringLiteral(" FROM ") + tables.join(',') +
                        QLatin1Char(' ') + joins.join(QLatin1Char(' '));
    try {
      tpl.resultColumns(sql);
    } catch (const db::Error& e) {
      out << QStringLiteral("readset [%1]: result columns do not compile: %2").arg(it.key(), QString::fromUtf8(e.what()));
    }
  }
}

void checkDatabaseset(db::Connection& local, const Schema& schema, QStringList& out) {
  for (const auto& r : local.query("SELECT * FROM databaseset ORDER BY rowid")) {
    const QString table = r.text("etname");
    const QString column = r.text("efname");
    if (!schema.hasTable(table)) out << QStringLiteral("databaseset [%1]: missing table").arg(table);
    else if (!column.isEmpty() && !schema.hasColumn(table, column))
      out << QStringLiteral("databaseset [%1]: no column %2").arg(table, column);
  }
}

// The record picker opens the entry layout of its kind (the kind without "选择", then "录入") to add a
// record (添加) and to show one (详细资料), and adds goods and customers in the layout of the category
// node's root: each of these must ship, or the picker keeps its buttons off and a record would be saved
// under a kind nothing else knows. Pickers whose rows are no records of a layout of their own are left
// out: the picker keeps their buttons off (client/dialogs/chooseactions.cpp).
void checkPickerKinds(db::Connection& readset, db::Connection& writeset, QStringList& out) {
  static const QStringList noLayout{
      // the attribute kinds list values of the goods, and the price picker prices
      "品名选择", "膜层情况选择", "折射率选择", "含水量选择", "弧度选择", "下加光选择", "价格选择",
      // documents open in the document entry window, customers in the layout of their class
      "应收单据选择", "应付单据选择", "配镜单据选择", "相同客户选择",
      // users are kept in the users window, which alone sets their passwords
      "用户选择"};
  static const QStringList roots{"零售客户", "批发客户", "供货商", "镜片", "镜架", "隐形眼镜", "服务项目", "设备"};
  QStringList kinds;
  for (const auto& r : readset.query("SELECT DISTINCT rname FROM readset WHERE setname = '查询表名' ORDER BY rname")) {
    const QString kind = r.text("rname");
    if (kind.endsWith(QStringLiteral("选择")) && !noLayout.contains(kind)) kinds << kind;
  }
  for (const QString& root : roots) kinds << root + QStringLiteral("选择");
  kinds.removeDuplicates();
  for (const QString& kind : kinds) {
    const QString entry = kind.chopped(2) + QStringLiteral("录入");
    if (!hasEntryRows(writeset, entry))
      out << QStringLiteral("writeset [%1]: the picker %2 adds and shows records in this layout, which is missing").arg(entry, kind);
  }
}

}  // namespace

QStringList checkLayouts(const QString& dataDir, const QString& templatePath) {
  QStringList out;
  db::Connection tpl(templatePath, db::OpenMode::ReadOnly);
  const Schema schema(tpl);
  auto open = [&](const QString& name) { return std::make_unique<db::Connection>(QDir(dataDir).filePath(name + ".db"), db::OpenMode::ReadOnly); };
  auto readset = open("readset");
  QSet<QString> definitions;
  for (const auto& r : readset->query("SELECT DISTINCT rname FROM readset")) definitions.insert(r.text("rname"));
  checkWriteset(*open("writeset"), schema, definitions, out);
  checkPickerKinds(*readset, *open("writeset"), out);
  checkReadset(*readset, tpl, schema, out);
  checkDatabaseset(*open("databaseset"), schema, out);
  out << checkPrintset(dataDir);
  out << checkDocumentDetails(dataDir);
  return out;
}

QStringList compareWriterTables(const QString& writesetA, const QString& writesetB) {
  auto rows = [](const QString& path) {
    db::Connection c(path, db::OpenMode::ReadOnly);
    QMap<QString, QString> m;
    for (const auto& r : c.query("SELECT wname, setname, etname FROM writeset WHERE setname IN ('主表名', '细表名')"))
      m.insert(r.text("wname") + '/' + r.text("setname"), r.text("etname"));
    return m;
  };
  const auto a = rows(writesetA), b = rows(writesetB);
  QStringList out;
  QSet<QString> keys;
  for (const auto& k : a.keys()) keys.insert(k);
  for (const auto& k : b.keys()) keys.insert(k);
  QStringList sorted(keys.begin(), keys.end());
  sorted.sort();
  for (const QString& k : sorted)
    if (a.value(k) != b.value(k))
      out << QStringLiteral("writeset %1: %2 here, %3 there").arg(k, a.value(k, "-"), b.value(k, "-"));
  return out;
}

QStringList unwrittenRecordKinds(const QString& writesetPath, const QStringList& writerKinds, const QStringList& elsewhere) {
  db::Connection c(writesetPath, db::OpenMode::ReadOnly);
  QStringList out;
  QSet<QString> laidOut;
  for (const auto& r : c.query("SELECT DISTINCT wname FROM writeset WHERE setname = '主表名' AND lower(etname) <> 'maincheck' "
                               "ORDER BY wname")) {
    const QString kind = r.text("wname");
    laidOut.insert(kind);
    const bool written = writerKinds.contains(kind), other = elsewhere.contains(kind);
    if (!written && !other) out << QStringLiteral("writeset [%1]: a record kind in no row of the master-data writer's table").arg(kind);
    if (written && other) out << QStringLiteral("writeset [%1]: in the writer's table and written elsewhere").arg(kind);
  }
  for (const QString& kind : writerKinds)
    if (!laidOut.contains(kind)) out << QStringLiteral("writer's table [%1]: no 主表名 row in the writeset").arg(kind);
  return out;
}

QStringList missingRights(const QString& templatePath, const QStringList& rights) {
  db::Connection tpl(templatePath, db::OpenMode::ReadOnly);
  QStringList out;
  for (const QString& r : rights)
    if (tpl.scalar("SELECT count(*) FROM rightinfo WHERE name = ?", {r}).toLongLong() == 0) out << r;
  return out;
}

QStringList checkCommandKinds(const QString& dataDir, const QString& commandTable) {
  // The windows that build themselves from the entry layout of the kind they are given.
  static const QStringList layoutWindows{"TFbaseinfo", "TFwbaseinfo", "TFbegininfo", "TFwcheck"};
  db::Connection writeset(QDir(dataDir).filePath("writeset.db"), db::OpenMode::ReadOnly);
  QStringList out;
  int windowColumn = -1, kindColumn = -1;
  for (const QString& line : commandTable.split(QLatin1Char('\n'))) {
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (windowColumn < 0) {
      windowColumn = fields.indexOf(QStringLiteral("window"));
      kindColumn = fields.indexOf(QStringLiteral("kind"));
      if (windowColumn < 0 || kindColumn < 0) return {QStringLiteral("command table: no columns window and kind")};
      continue;
    }
    const QString kind = fields.value(kindColumn).trimmed();
    if (kind.isEmpty() || !layoutWindows.contains(fields.value(windowColumn).trimmed())) continue;
    const QString at = QStringLiteral("writeset [%1]: the command %2 opens this layout, which is missing").arg(kind, fields.value(1));
    if (!hasEntryRows(writeset, kind) && !out.contains(at))
      out << at;
  }
  return out;
}

QStringList commandRights(const QString& commandTable) {
  QStringList out;
  int column = -1;
  for (const QString& line : commandTable.split(QLatin1Char('\n'))) {
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (column < 0) {
      column = fields.indexOf(QStringLiteral("right"));
      if (column < 0) return out;
      continue;
    }
    for (const QString& right : fields.value(column).split(QLatin1Char('|'), Qt::SkipEmptyParts))
      if (!out.contains(right.trimmed())) out << right.trimmed();
  }
  return out;
}

}  // namespace layoutcheck
