/*
 * Fills the work table readtemp with an operating statement, a balance tree or a two-sided balance
 * sheet. Each write function creates the table, picks the root classes from the category tree and
 * walks them depth first, asking the server for sums and appending rows locally. The order of the
 * rows matters: profit, equity and totals are read back from readtemp by name and rowid once the
 * walk is done. Those steps also rely on the exact names, brackets and indents the walk writes.
 */
#include "client/query/subjectreports.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "client/widgets/categorytree.h"

namespace query {

namespace {

// A failed statement ends the run; the rows written so far stay in readtemp.
template <typename F>
void keepingWhatIsWritten(db::Connection& work, F&& write) {
  db::Transaction t(work);
  try {
    write();
  } catch (...) {
    // The commit comes before the rethrow, so the partial rows are kept and the caller still
    // receives the failure.
    t.commit();
    throw;
  }
  t.commit();
}

const QString kTreeStyle = QStringLiteral("树形表");
const QString kBalanceStyle = QStringLiteral("平衡表");

// A document counts for a store when the store is its out-store or its in-store, except the two
// types that value goods anew on arrival, which count for their in-store only.
const QString kStoreRule = QStringLiteral(
    "(((maincheck.chstoreid=store.id or maincheck.jhstoreid=store.id) and maincheck.djtype<>'变价调拨单' and "
    "maincheck.djtype<>'拆装/生产单') or ((maincheck.djtype='变价调拨单' or maincheck.djtype='拆装/生产单') and "
    "maincheck.jhstoreid=store.id))");

// An SQL sum over no rows is null, which counts as 0 here.
double number(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toDouble() : 0.0; }

// A subject belongs to a class and to every class above it.
QString inClass(const QString& column) { return QStringLiteral("(") + column + QStringLiteral("=? or ") + column + QStringLiteral(" like ?)"); }
// The two values fill the two placeholders of inClass in order. For /A/B the pattern is %/A/B/%,
// and its closing slash keeps a sibling such as /A/BC out.
QVariantList classParams(const QString& path) { return {path, QString(QLatin1Char('%') + path + QStringLiteral("/%"))}; }

// Both bounds are inclusive and an empty one leaves that end open. The statement must already have
// its where clause, and the values are appended in placeholder order.
void appendPeriod(QString& sql, QVariantList& params, const QString& start, const QString& end) {
  if (!start.isEmpty()) {
    sql += QStringLiteral(" and maincheck.rq>=?");
    params << start;
  }
  if (!end.isEmpty()) {
    sql += QStringLiteral(" and maincheck.rq<=?");
    params << end;
  }
}

// Increase less decrease of the journal over the class and the classes below it.
double classMovement(const SubjectWalk& w, const QString& path, const QString& start, const QString& end, const QString& store) {
  QString sql = QStringLiteral("select sum(subchange.zjmoney) as zjmoney,sum(subchange.jsmoney) as jsmoney from maincheck,subchange,subject");
  QVariantList params;
  if (store.isEmpty()) {
    sql += QStringLiteral(" where maincheck.id=subchange.checkid and subchange.subjectid=subject.id and ") + inClass(QStringLiteral("subject.class"));
    params = classParams(path);
  } else {
    // The store rule is one condition on the joined store row, so a document with the same store
    // on both sides is counted once for it.
    sql += QStringLiteral(",store where maincheck.id=subchange.checkid and ") + kStoreRule +
           QStringLiteral(" and subchange.subjectid=subject.id and ") + inClass(QStringLiteral("subject.class")) +
           QStringLiteral(" and store.name=?");
    // The order follows the placeholders: two for the class, then the store name, then the period
    // bounds.
    params = classParams(path) << store;
  }
  appendPeriod(sql, params, start, end);
  const transport::OpenResult r = w.server(1, sql, params);
  if (r.rows.isEmpty()) return 0;
  return number(r.rows.at(0).value(0)) - number(r.rows.at(0).value(1));
}

// The movement of each subject filed directly under the class, by subject id.
QHash<qint64, double> subjectMovements(const SubjectWalk& w, const QString& path, const QString& start, const QString& end, const QString& store) {
  // Matches the class exactly, since subjects of lower classes are listed at their own nodes.
  // Subjects without journal lines are absent from the result, so the reader has to supply 0.
  QString sql = QStringLiteral(
      "select subject.id as subjectid,sum(subchange.zjmoney) as zjmoney,sum(subchange.jsmoney) as jsmoney from maincheck,subchange,subject");
  // The store table is joined only together with its rule; without a condition on it, each journal
  // line would be multiplied by the number of stores.
  if (!store.isEmpty()) sql += QStringLiteral(",store");
  sql += QStringLiteral(" where maincheck.id=subchange.checkid and subject.id=subchange.subjectid and subject.class=?");
  QVariantList params{path};
  if (!store.isEmpty()) {
    sql += QStringLiteral(" and ") + kStoreRule + QStringLiteral(" and store.name=?");
    params << store;
  }
  appendPeriod(sql, params, start, end);
  sql += QStringLiteral(" group by subject.id");
  QHash<qint64, double> out;
  for (const QVariantList& row : w.server(1, sql, params).rows) out.insert(row.value(0).toLongLong(), number(row.value(1)) - number(row.value(2)));
  return out;
}

// Both amounts are read from the subject's own record, so neither depends on the period or the
// store chosen for the report.
struct Subject {
  qint64 id = 0;
  QString number, name;
  double ljmoney = 0, qcmoney = 0;
};

QList<Subject> subjectsFiledUnder(const SubjectWalk& w, const QString& path) {
  const transport::OpenResult r = w.server(2, QStringLiteral("select id,number,name,ljmoney,qcmoney from subject where class=?"), {path});
  QList<Subject> out;
  for (const QVariantList& row : r.rows)
    out.append({row.value(0).toLongLong(), db::valueText(row.value(1)), db::valueText(row.value(2)), number(row.value(3)), number(row.value(4))});
  return out;
}

// Only a node without a parent gets the 【】 brackets; lower classes get 『』.
QString className(const QTreeWidgetItem* node, int indent) {
  const bool root = !node->parent();
  return QString(indent, QLatin1Char(' ')) + (root ? QStringLiteral("【") : QStringLiteral("『")) + node->text(0) +
         (root ? QStringLiteral("】") : QStringLiteral("』"));
}
// A subject stands four spaces deeper than its class. writeBalanceSheet finds the profit row by
// exactly this indent, so change both together.
QString subjectName(const Subject& s, int indent) { return QString(indent + 4, QLatin1Char(' ')) + s.name; }

QStringList namesOf(const QList<WorkField>& layout) {
  QStringList out;
  for (const WorkField& f : layout) out << f.name;
  return out;
}

// The tree rows of both the operating statement and the balance tree; withOpening adds qcmoney.
void sumTree(const SubjectWalk& w, const QTreeWidgetItem* node, const QString& parentPath, const QString& start, const QString& end, int indent,
             const QString& store, bool withOpening) {
  // The root call passes an empty parent path, so paths start with a slash, as in /资产类, and grow
  // by one name per level.
  const QString path = parentPath + QLatin1Char('/') + node->text(0);
  const QStringList fields = namesOf(withOpening ? balanceTreeLayout() : incomeLayout());
  const transport::OpenResult balance =
      w.server(1,
               (withOpening ? QStringLiteral("select sum(ljmoney) as ljmoney,sum(qcmoney) as qcmoney from subject where ")
                            : QStringLiteral("select sum(ljmoney) as ljmoney from subject where ")) +
                   inClass(QStringLiteral("class")),
               classParams(path));
  // A missing row gives an empty list, whose values then read as 0.
  const QVariantList sums = balance.rows.value(0);
  const double moved = classMovement(w, path, start, end, store);
  // Values follow the layout's field order. A class row carries 类别 and its path as id, while a
  // subject row carries its numeric id as text.
  QVariantList row{QString(QStringLiteral("类别") + path), QString(), className(node, indent), moved, number(sums.value(0))};
  if (withOpening) row << number(sums.value(1));
  appendWorkRow(w.work, kReadTemp, fields, row);

  const QList<Subject> subjects = subjectsFiledUnder(w, path);
  if (!subjects.isEmpty()) {
    const QHash<qint64, double> movements = subjectMovements(w, path, start, end, store);
    for (const Subject& s : subjects) {
      QVariantList values{QString::number(s.id), s.number, subjectName(s, indent), movements.value(s.id, 0.0), s.ljmoney};
      if (withOpening) values << s.qcmoney;
      appendWorkRow(w.work, kReadTemp, fields, values);
    }
  }
  // Lower classes follow the class's own subjects, each level three spaces deeper. Their figures
  // are not added up here, because the server sums above already cover the whole subtree.
  for (int i = 0; i < node->childCount(); ++i) sumTree(w, node->child(i), path, start, end, indent + 3, store, withOpening);
}

// One item of the balance style: appended on the left; on the right written into the first row
// without a right item, or a new row. A subject also sets the row's id.
void putSide(const SubjectWalk& w, int side, const QVariant& id, const QString& name, double money) {
  const QStringList fields = side == kLeftSide ? QStringList{"id", "name1", "ljmoney1"} : QStringList{"id", "name2", "ljmoney2"};
  if (side == kRightSide) {
    // Right items fill rows from the top. With five left rows and seven right items, five share
    // rows with the left and two get new rows. Only rows already written can be shared.
    if (const auto free =
            w.work.queryOne(QStringLiteral("select rowid as rid from readtemp where name2 is null or name2='' order by rowid limit 1"))) {
      // A class passes an invalid id, so the id set by the left item stays in the row.
      if (id.isValid())
        w.work.exec(QStringLiteral("update readtemp set id=?,name2=?,ljmoney2=? where rowid=?"), {id, name, money, free->integer("rid")});
      else
        w.work.exec(QStringLiteral("update readtemp set name2=?,ljmoney2=? where rowid=?"), {name, money, free->integer("rid")});
      return;
    }
  }
  appendWorkRow(w.work, kReadTemp, fields, {id, name, money});
}

// Writes the class total, then its subjects, then the classes below, all on one side. Only the
// accumulated ljmoney is used, so no period applies.
void sumSides(const SubjectWalk& w, const QTreeWidgetItem* node, const QString& parentPath, int indent, int side) {
  const QString path = parentPath + QLatin1Char('/') + node->text(0);
  const transport::OpenResult balance =
      w.server(1, QStringLiteral("select sum(ljmoney) as ljmoney from subject where ") + inClass(QStringLiteral("class")), classParams(path));
  putSide(w, side, QVariant(), className(node, indent), number(balance.rows.value(0).value(0)));
  for (const Subject& s : subjectsFiledUnder(w, path)) putSide(w, side, s.id, subjectName(s, indent), s.ljmoney);
  for (int i = 0; i < node->childCount(); ++i) sumSides(w, node->child(i), path, indent + 3, side);
}

// The first value of a column in the first row (in the order written) whose name column holds text.
double firstValue(const SubjectWalk& w, const QString& column, const QString& nameColumn, const QString& text) {
  // Column names are joined into the statement and must be plain identifiers; only the text is
  // bound. A class is written before everything under it, so the lowest rowid picks the class
  // total rather than a lower row containing the same text. Without a match the result is 0.
  const auto r = w.work.queryOne(QStringLiteral("select ") + column + QStringLiteral(" as v from readtemp where ") + nameColumn +
                                     QStringLiteral(" like ? order by rowid limit 1"),
                                 {QString(QLatin1Char('%') + text + QLatin1Char('%'))});
  return r ? r->real("v") : 0.0;
}

// Every node of the tree in depth-first order with one of the texts.
QList<const QTreeWidgetItem*> nodesNamed(const QTreeWidget* tree, const QStringList& texts) {
  // Matches count at any depth and come back in tree order, whatever the order of the texts.
  QList<const QTreeWidgetItem*> out;
  const int n = widgets::CategoryNodeCount(tree);
  for (int i = 0; i < n; ++i)
    if (const QTreeWidgetItem* node = widgets::CategoryNodeAt(tree, i); node && texts.contains(node->text(0))) out << node;
  return out;
}

}  // namespace

// The id is text because class rows store a path there. The order must match the values sumTree
// builds.
QList<WorkField> incomeLayout() {
  return {{"id", WorkField::Text, 230}, {"number", WorkField::Text, 50}, {"name", WorkField::Text, 200}, {"bqmoney"}, {"ljmoney"}};
}
// The opening amount has to stay last, since sumTree appends it after the shared values.
QList<WorkField> balanceTreeLayout() { return incomeLayout() << WorkField{"qcmoney"}; }
// Here the id is an integer, as only subjects supply one; class rows pass none.
QList<WorkField> balanceSheetLayout() {
  return {{"id", WorkField::Integer}, {"name1", WorkField::Text, 200}, {"name2", WorkField::Text, 200}, {"ljmoney1"}, {"ljmoney2"}};
}

void SumIncomeTree(const SubjectWalk& w, const QTreeWidgetItem* node, const QString& parentPath, const QString& start, const QString& end, int indent,
                   const QString& store) {
  sumTree(w, node, parentPath, start, end, indent, store, false);
}

// The tree style ignores side and covers all stores; the balance style ignores the period. Any
// other style writes nothing.
void SumBalanceTree(const SubjectWalk& w, const QTreeWidgetItem* node, const QString& parentPath, const QString& start, const QString& end,
                    const QString& style, int indent, int side) {
  if (style == kTreeStyle)
    sumTree(w, node, parentPath, start, end, indent, QString(), true);
  else if (style == kBalanceStyle)
    sumSides(w, node, parentPath, indent, side);
}

void writeOperatingStatement(const SubjectWalk& w, const QTreeWidget* tree, const QString& start, const QString& end, const QString& store) {
  keepingWhatIsWritten(w.work, [&] {
    createWorkTable(w.work, kReadTemp, incomeLayout());
    for (const QTreeWidgetItem* node : nodesNamed(tree, {QStringLiteral("收入成果类"), QStringLiteral("费用成本类")}))
      SumIncomeTree(w, node, QString(), start, end, 0, store);
    const QString income = QStringLiteral("收入成果类"), expense = QStringLiteral("费用成本类");
    // Runs after the walk because it reads the two root rows back. Income 1000 and expense 600
    // give a profit of 400, and a root that was not found counts as 0.
    appendWorkRow(w.work, kReadTemp, namesOf(incomeLayout()),
                  {QStringLiteral("利润"), QString(), QStringLiteral("【利润】"),
                   firstValue(w, QStringLiteral("bqmoney"), QStringLiteral("name"), income) -
                       firstValue(w, QStringLiteral("bqmoney"), QStringLiteral("name"), expense),
                   firstValue(w, QStringLiteral("ljmoney"), QStringLiteral("name"), income) -
                       firstValue(w, QStringLiteral("ljmoney"), QStringLiteral("name"), expense)});
  });
}

// Each row also carries the opening amount, and no total row is added after the walk.
void writeBalanceTree(const SubjectWalk& w, const QTreeWidget* tree, const QString& start, const QString& end) {
  keepingWhatIsWritten(w.work, [&] {
    createWorkTable(w.work, kReadTemp, balanceTreeLayout());
    for (const QTreeWidgetItem* node : nodesNamed(tree, {QStringLiteral("资产类"), QStringLiteral("负债类")}))
      SumBalanceTree(w, node, QString(), start, end, kTreeStyle, 0, kTreeSide);
  });
}

void writeBalanceSheet(const SubjectWalk& w, const QTreeWidget* tree) {
  keepingWhatIsWritten(w.work, [&] {
    createWorkTable(w.work, kReadTemp, balanceSheetLayout());
    const QString assets = QStringLiteral("资产类");
    // Assets go to the left, the other two roots to the right.
    for (const QTreeWidgetItem* node : nodesNamed(tree, {assets, QStringLiteral("负债类"), QStringLiteral("所有者权益类")}))
      SumBalanceTree(w, node, QString(), QString(), QString(), kBalanceStyle, 0, node->text(0) == assets ? kLeftSide : kRightSide);

    const double assetTotal = firstValue(w, QStringLiteral("ljmoney1"), QStringLiteral("name1"), assets);
    const double liabilities = firstValue(w, QStringLiteral("ljmoney2"), QStringLiteral("name2"), QStringLiteral("负债类"));
    // Owners' equity balances the two sides.
    double equity = assetTotal - liabilities;
    // Subtracting doubles can leave a tiny remainder, which would otherwise be stored in place of
    // a plain 0.
    if (equity > -0.00001 && equity < 0.00001) equity = 0;
    // Overwrites the summed amount in every row whose right name contains the text: assets 500 and
    // liabilities 300 give 200.
    w.work.exec(QStringLiteral("update readtemp set ljmoney2=? where name2 like ?"), {equity, QStringLiteral("%所有者权益%")});
    // The profit subject filed directly under a right-hand root shows income less expense.
    const QString profitRow = QStringLiteral("where lower(name2)=lower(?)");
    // Four spaces are what subjectName produces at indent 0, so a profit subject in a deeper class
    // does not match.
    const QString profitName = QStringLiteral("    利润");
    if (w.work.queryOne(QStringLiteral("select 1 from readtemp ") + profitRow, {profitName})) {
      auto balanceOf = [&](const QString& root) {
        // With no slash after the root name, the pattern takes in subjects filed in the root
        // itself as well as those below it.
        const transport::OpenResult r = w.server(1, QStringLiteral("select sum(ljmoney) as ljmoney from subject where class like ?"),
                                                 {QString(QStringLiteral("%/") + root + QLatin1Char('%'))});
        return number(r.rows.value(0).value(0));
      };
      const double profit = balanceOf(QStringLiteral("收入成果类")) - balanceOf(QStringLiteral("费用成本类"));
      w.work.exec(QStringLiteral("update readtemp set ljmoney2=? ") + profitRow, {profit, profitName});
    }
    // Both totals show the asset sum, because equity was set to the difference: 300 plus 200
    // equals 500. The row is appended last so that it closes the sheet.
    appendWorkRow(w.work, kReadTemp, {"name1", "name2", "ljmoney1", "ljmoney2"},
                  {QStringLiteral("资产合计："), QStringLiteral("负债及权益合计："), assetTotal, assetTotal});
  });
}

}  // namespace query
