// The stock movement report (进销存变动表) by goods and by category: two passes over the movement
// rows (before the period, within it), the opening stock of the account set, the work tables.
#include "client/query/categorynavigation.h"
#include "client/query/categorysql.h"
#include "client/query/computedreports.h"
#include "client/session/connection.h"
#include "client/query/movementpasses.h"
#include "client/query/periodsums.h"
#include "client/query/querysql.h"
#include "client/query/reportconditions.h"
#include "client/query/stockmovement.h"
#include "client/query/tfquery.h"
#include "client/query/worktables.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/database.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>

#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace {

// The tables and conditions are always read under this name, in the category mode too; only the
// result columns come from a separate layout, this name with 按类查询 appended.
const QString kKind = QStringLiteral("进销存变动表");
// Compared with a condition's cfname in composeTerm, so it has to match the stored caption
// exactly; a ticked box with a different caption would become a search term instead of the hide
// flag.
const QString kHideZero = QStringLiteral("不显示库存为零且库存无变化的商品");
// Each name here must also be a column of temptable, because writePeriodByGoods reads the values
// from there by the same name. The order may differ between the two tables, since values are
// placed by name.
const QStringList kGoodsTextFields{"goodsnumber", "goodsname", "unit", "ghs", "cd"};

// One shown condition of the definition. The ord is the tag under which the window's control is
// found, and rowid is where its value is written back. A non-empty qstring makes the row a fixed
// clause with no control read.
struct ConditionRow {
  qint64 rowid = 0;
  int ord = 0;
  QString efname, etname, cfname, wobject, qstring;
};

// The five filters taken from the conditions into the opening stock: store name, goods number,
// goods name, goods category, goods pinyin initials.
struct Captured {
  // Keyed by column, so a second condition on the same column replaces the first value here,
  // although both terms stand in the pass's sql.
  QMap<QString, QString> byColumn;
  // Each term starts with " and ", so the result can only follow a statement that already has a
  // where clause. With goods.name holding A it yields a like term on the pattern %A%.
  QString terms() const {
    QString out;
    for (auto it = byColumn.cbegin(); it != byColumn.cend(); ++it)
      if (!it.value().isEmpty()) out += QStringLiteral(" and ") + it.key() + QStringLiteral(" like ") + query::literal(QLatin1Char('%') + it.value() + QLatin1Char('%'));
    return out;
  }
};

// sql and terms grow together through addTerm, while fixed clauses go into sql alone. The hide
// flag can be set only in the period pass, as the opening pass leaves tick boxes out.
struct Pass {
  QString sql;
  Captured captured;
  bool hide = false;
  QList<query::PassTerm> terms{};  // the terms of sql, for the shipped definition's own form
};

// The column name is joined into the update's text, so it must come from the code and not from
// input; composeTerm uses etname and content.
struct RowUpdate {
  qint64 rowid;
  QString column;
  QString value;
};

// A missing sum counts as 0, so goods without a recorded opening figure still start from a number.
double sumOf(const QVariant& v) { return v.isValid() ? v.toDouble() : 0.0; }

using MovementsByGoods = std::unordered_map<qint64, std::vector<query::Movement>>;

// One run of the report: the definition read, the two passes composed from the condition panel (the
// values they read written back to the definition) and the work tables written, by goods or by
// category. The window shows what it leaves in readtemp.
class StockMovementRun {
 public:
  // The connection and the window are held by reference and must outlive the run. The definition
  // is read once here, so both passes work from the same conditions.
  StockMovementRun(transport::ClientConnection& c, const TFquery& window, const QString& layout, bool byCategory)
      : c_(c), window_(window), byCategory_(byCategory), work_(query::workTables()) {
    readDefinition(layout);
  }

  // A pass over the movement rows: before the period (opening) or within it.
  Pass composePass(bool opening);
  // The condition values the passes read, written back to the definition's rows.
  void saveConditionValues();

  // The opening stock by goods into temptable, then the period's figures into readtemp.
  void writeOpeningByGoods(const Pass& opening);
  // Needs writeOpeningByGoods to have run first: its rows come from temptable.
  void writePeriodByGoods(const Pass& period);
  // The same by category block.
  void writeOpeningByCategory(const Pass& opening, const QList<query::CategoryBlock>& blocks);
  // Needs writeOpeningByCategory first, with the same blocks, since the opening figures are found
  // again by block path.
  void writePeriodByCategory(const Pass& period, const QList<query::CategoryBlock>& blocks);

 private:
  void readDefinition(const QString& layout);
  QString valueCondition(const ConditionRow& row, const QString& value) const;
  std::optional<QString> controlValue(const ConditionRow& row, bool* checkbox, bool* checked) const;
  void composeTerm(Pass& p, const ConditionRow& row, bool opening);
  static void addTerm(Pass& p, const QString& term, bool onLine);
  // The shipped definition reads its lines grouped where they are stored, whole months from the
  // movement sums; any other its own text.
  QString grouped(const Pass& p) const { return shipped_ ? query::shippedMovementSql(p.terms, sums_) : query::groupedMovementSql(p.sql, true); }
  qsizetype columnOf(const QString& name) const;
  double putFigures(QVariantList& values, double sqnumber, double sqmoney, const query::PeriodFigures& f) const;
  void appendFloatFields(QList<query::WorkField>& fields, QStringList& names);

  transport::ClientConnection& c_;
  const TFquery& window_;
  const bool byCategory_;
  db::Connection& work_;
  QStringList tables_;
  QList<ConditionRow> conditions_;
  QStringList readtempColumns_;  // every result row of the layout, shown or not
  // sums_ can be true only when shipped_ is, so a changed definition never reads the movement
  // sums.
  bool shipped_ = false, sums_ = false;
  query::ReportLookup lookup_;
  // Filled by composeTerm and emptied by saveConditionValues, so each save writes just the values
  // of the pass composed before it.
  QList<RowUpdate> updates_;
};

// Ends inside a where clause, so that the captured terms can be appended directly.
const QString kStockSql = QStringLiteral("from storegoods,store,goods where storegoods.storeid=store.id and storegoods.goodsid=goods.id");

// Tables and conditions are kept in rowid order because composePass joins them in that order, and
// a fixed clause stands exactly where its row is stored. The read-only connection is closed at the
// end of the inner block, before the server is asked anything.
void StockMovementRun::readDefinition(const QString& layout) {
  {
    db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
    for (const db::Row& r : local.query(QStringLiteral("select etname from readset where rname=? and setname='查询表名' order by rowid"), {kKind}))
      tables_ << r.text("etname");
    for (const db::Row& r : local.query(QStringLiteral("select rowid as rid, * from readset where rname=? and setname='查询条件' and ifr='true' order by rowid"), {kKind}))
      conditions_.append({r.integer("rid"), int(r.integer("ord")), r.text("efname"), r.text("etname"), r.text("cfname"), r.text("wobject"), r.text("qstring")});
    // Hidden result rows are taken too, because the figures are stored by column name and a
    // missing column stops the run. A name listed twice is kept once, as a table cannot have two
    // columns of one name.
    for (const db::Row& r : local.query(QStringLiteral("select efname from readset where rname=? and setname='查询结果' order by ord"), {layout}))
      if (!readtempColumns_.contains(r.text("efname"))) readtempColumns_ << r.text("efname");
  }
  // The tables and the conditions' shapes, without row ids or order numbers, decide whether this
  // is the shipped definition.
  QList<query::MovementConditionRow> shapes;
  for (const ConditionRow& row : std::as_const(conditions_)) shapes.append({row.efname, row.cfname, row.wobject, row.qstring});
  shipped_ = query::shippedMovementDefinition(tables_, shapes);
  lookup_ = query::serverLookup(c_);
  // The server is asked about the sums only for the shipped definition.
  sums_ = shipped_ && query::hasMovementSums(c_);
}

// An efname of three comma-separated parts is a lookup through the table in etname; any other is a
// column searched for the value anywhere in its text, so goods.name with 12 gives a like on %12%.
QString StockMovementRun::valueCondition(const ConditionRow& row, const QString& value) const {
  const QStringList parts = row.efname.split(QLatin1Char(','));
  if (parts.size() == 3) return query::lookupTerm(lookup_, row.etname, parts, value);
  return row.efname + QStringLiteral(" like ") + query::literal(QLatin1Char('%') + value + QLatin1Char('%'));
}

// Answers nothing when no control carries the row's tag, and then leaves both flags untouched, so
// the caller must set them beforehand. An unknown kind of control answers an empty text, which
// composeTerm treats as a field left blank. Whether it is a tick box is decided by the
// definition's wobject, not by the widget's class.
std::optional<QString> StockMovementRun::controlValue(const ConditionRow& row, bool* checkbox, bool* checked) const {
  QWidget* w = window_.controlByTag(row.ord);
  if (!w) return std::nullopt;
  *checkbox = row.wobject == QStringLiteral("checkbox");
  *checked = false;
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    *checked = b->isChecked();
    // For a button that is not a tick box the caption is the value; for a tick box composeTerm
    // ignores this text and uses the row's cfname.
    return b->text();
  }
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  return QString();
}

// Both forms must get the same term: the sql serves a changed definition, the list the shipped
// one. onLine is true for the date terms and false for the others.
void StockMovementRun::addTerm(Pass& p, const QString& term, bool onLine) {
  query::appendTerm(p.sql, term);
  p.terms.append({term, onLine});
}

// The goods form selects goodsid as well, by which the movements are later gathered; the category
// form leaves it out because its movements are gathered by block. Each call also queues the values
// it read, so saveConditionValues belongs after it.
Pass StockMovementRun::composePass(bool opening) {
  Pass p;
  const QString select =
      opening ? (byCategory_ ? QStringLiteral("select djtype,chstoreid,jhstoreid,store.id as storeid,rknumber,rkmoney,cknumber,ckmoney")
                             : QStringLiteral("select goodsid,djtype,chstoreid,jhstoreid,store.id as storeid,rknumber,rkmoney,cknumber,ckmoney"))
              : (byCategory_ ? QStringLiteral("select djtype,store.id as storeid,chstoreid,jhstoreid,rknumber,rkmoney,cknumber,ckmoney")
                             : QStringLiteral("select goodsid,djtype,store.id as storeid,chstoreid,jhstoreid,rknumber,rkmoney,cknumber,ckmoney"));
  p.sql = select + QStringLiteral(" from ") + tables_.join(QLatin1Char(','));
  for (const ConditionRow& row : std::as_const(conditions_)) composeTerm(p, row, opening);
  if (!window_.CategoryFilter.isEmpty()) addTerm(p, window_.CategoryFilter.trimmed(), false);
  return p;
}

// One condition row's part of a pass: its fixed clause, or the term of its control's value; the
// value is kept for the definition (a tick box as its state, the hide box as a flag of the pass).
void StockMovementRun::composeTerm(Pass& p, const ConditionRow& row, bool opening) {
  // A fixed clause is copied as it stands, into the sql only, and has no value to write back.
  if (!row.qstring.isEmpty()) {
    p.sql += QLatin1Char(' ') + row.qstring;
    return;
  }
  // The opening pass is bounded by the start date alone. The end date is read and saved in the
  // period pass.
  if (opening && row.cfname == QStringLiteral("终止日期")) return;
  bool checkbox = false, checked = false;
  const auto value = controlValue(row, &checkbox, &checked);
  if (!value) return;
  // Tick boxes act in the period pass only. The hide box adds no term, because whether a row is
  // empty is known only after its closing quantity is worked out; any other ticked box searches
  // for its own caption.
  if (checkbox) {
    if (opening) return;
    if (!checked) {
      updates_.append({row.rowid, QStringLiteral("etname"), QStringLiteral("false")});
    } else if (row.cfname == kHideZero) {
      p.hide = true;
      updates_.append({row.rowid, QStringLiteral("etname"), QStringLiteral("true")});
    } else {
      addTerm(p, valueCondition(row, row.cfname), false);
      updates_.append({row.rowid, QStringLiteral("content"), row.cfname});
    }
    return;
  }
  if (value->isEmpty()) {
    // The stored value is emptied too, so a field the user cleared does not keep its old content
    // in the definition.
    updates_.append({row.rowid, QStringLiteral("content"), QString()});
    // No start date: nothing lies before the period.
    if (opening && row.cfname == QStringLiteral("起始日期")) addTerm(p, row.efname + QStringLiteral("='truth'"), true);
    return;
  }
  // The two passes meet without overlap: with a start of 2024-03-01, a movement dated that day
  // fails the opening's "<" and passes the period's ">=", so it is counted once. The end date
  // itself belongs to the period.
  if (row.cfname == QStringLiteral("起始日期")) {
    addTerm(p, row.efname + (opening ? QStringLiteral("<") : QStringLiteral(">=")) + query::literal(*value), true);
  } else if (row.cfname == QStringLiteral("终止日期")) {
    addTerm(p, row.efname + QStringLiteral("<=") + query::literal(*value), true);
  } else {
    addTerm(p, valueCondition(row, *value), false);
    // The opening stock is no movement row, so only conditions on these store and goods columns
    // can narrow it. Both passes capture them, but only the opening's are used.
    static const QStringList kCaptured{"store.name", "goods.number", "goods.name", "goods.class", "goods.spelling"};
    if (kCaptured.contains(row.efname)) p.captured.byColumn.insert(row.efname, *value);
  }
  updates_.append({row.rowid, QStringLiteral("content"), *value});
}

// All values are written in one transaction. Clearing the list after the commit keeps the second
// call from writing the opening pass's values again.
void StockMovementRun::saveConditionValues() {
  if (updates_.isEmpty()) return;
  db::Connection local(TFquery::readsetPath());
  db::Transaction t(local);
  for (const RowUpdate& u : std::as_const(updates_))
    local.exec(QStringLiteral("update readset set ") + u.column + QStringLiteral("=? where rowid=?"), {u.value, u.rowid});
  t.commit();
  updates_.clear();
}

// A figure the layout has no column for stops the run, naming it.
qsizetype StockMovementRun::columnOf(const QString& name) const {
  // The position fits a row's values only after appendFloatFields has put readtempColumns_ into
  // the order of the work table.
  const qsizetype i = readtempColumns_.indexOf(name);
  if (i < 0) throw std::runtime_error(QStringLiteral("Field '%1' not found").arg(name).toStdString());
  return i;
}

// The opening figures, the type columns, the period totals and the closing figures of a row, the
// amounts cut once here (query::cutRowMoney) for the grid, the print and the export alike; answers
// the closing quantity.
double StockMovementRun::putFigures(QVariantList& values, double sqnumber, double sqmoney, const query::PeriodFigures& f) const {
  const query::RowMoney money = query::cutRowMoney(sqmoney, f.inMoney, f.outMoney);
  values[columnOf(QStringLiteral("sqnumber"))] = sqnumber;
  values[columnOf(QStringLiteral("sqmoney"))] = money.opening;
  // The type columns come from the movements found, so a type the layout has no column for stops
  // the run here.
  for (auto it = f.columns.cbegin(); it != f.columns.cend(); ++it) values[columnOf(it.key())] = it.value();
  values[columnOf(QStringLiteral("本期入库数量"))] = f.inNumber;
  values[columnOf(QStringLiteral("本期入库金额"))] = money.in;
  values[columnOf(QStringLiteral("本期出库数量"))] = f.outNumber;
  values[columnOf(QStringLiteral("本期出库金额"))] = money.out;
  values[columnOf(QStringLiteral("bqmoney"))] = money.closing;
  // Opening 10, in 5 and out 3 give 12. The quantity is worked out from the uncut figures, while
  // the closing amount comes from cutRowMoney.
  const double bq = sqnumber + f.inNumber - f.outNumber;
  values[columnOf(QStringLiteral("bqnumber"))] = bq;
  return bq;
}

// The float columns of readtemp: every result row of the layout after the leading fields.
void StockMovementRun::appendFloatFields(QList<query::WorkField>& fields, QStringList& names) {
  // Names already among the leading fields are skipped, so the text columns do not come a second
  // time as floats.
  for (const QString& e : std::as_const(readtempColumns_))
    if (!names.contains(e)) {
      fields.append({e});
      names << e;
    }
  // From here the list has the table's own order, on which columnOf relies. A layout of goodsname,
  // sqnumber, goodsnumber becomes goodsid, goodsnumber, goodsname, unit, ghs, cd, sqnumber.
  readtempColumns_ = names;
}

// Starts from the account set's stock and applies the movements before the period to it. The stock
// rows decide which goods the report lists: goods with movements but no stock row get no line,
// here or in the period step.
void StockMovementRun::writeOpeningByGoods(const Pass& opening) {
  MovementsByGoods before;
  for (const query::Movement& m : query::movementsOf(c_.open(1, grouped(opening)))) before[m.goodsid].push_back(m);
  QString sql = QStringLiteral("select goods.id as goodsid,goods.number as goodsnumber,goods.name as goodsname,goods.unit as unit,goods.ghs as ghs,"
                               "goods.cd as cd,goods.lsprice as lsprice,sum(qckcnumber) as qckcnumber,sum(qckcmoney) as qckcmoney ") +
                query::stockByGoodsFrom() + opening.captured.terms();
  // The same category filter as in composePass, so that stock and movements cover the same goods.
  if (!window_.CategoryFilter.isEmpty()) query::appendTerm(sql, window_.CategoryFilter.trimmed());
  // By the goods' key alone, the rest of the row follows from it.
  sql += QStringLiteral(" group by goods.id");
  const transport::OpenResult stock = c_.open(2, sql);
  const QStringList tempFields{"goodsid", "goodsnumber", "goodsname", "ghs", "cd", "unit", "lsprice", "sqnumber", "sqmoney"};
  // Opened after both server reads, so the work tables are not held in a transaction while the
  // server answers.
  db::Transaction t(work_);
  query::createWorkTable(work_, query::kTempTable,
                         {{"goodsid", query::WorkField::Integer},
                          {"goodsnumber", query::WorkField::Text, 50},
                          {"goodsname", query::WorkField::Text, 50},
                          {"ghs", query::WorkField::Text, 50},
                          {"cd", query::WorkField::Text, 50},
                          {"unit", query::WorkField::Text, 50},
                          {"lsprice"},
                          {"sqnumber"},
                          {"sqmoney"}});
  for (const QVariantList& r : stock.rows) {
    const qint64 goods = r.value(0).toLongLong();
    double number = sumOf(r.value(7)), money = sumOf(r.value(8));
    // applyOpening changes number and money in place, so the movements add up on top of the stock.
    if (auto it = before.find(goods); it != before.end())
      for (const query::Movement& m : it->second) query::applyOpening(m, number, money);
    // The select gives unit before ghs and cd, the table has it after them, hence the indexes 4,
    // 5, 3.
    query::appendWorkRow(work_, query::kTempTable, tempFields, {goods, r.value(1), r.value(2), r.value(4), r.value(5), r.value(3), r.value(6), number, money});
  }
  t.commit();
}

void StockMovementRun::writePeriodByGoods(const Pass& period) {
  MovementsByGoods within;
  for (const query::Movement& m : query::movementsOf(c_.open(1, grouped(period)))) within[m.goodsid].push_back(m);
  QList<query::WorkField> fields{{"goodsid", query::WorkField::Integer}};
  QStringList names{"goodsid"};
  for (const QString& f : kGoodsTextFields) {
    fields.append({f, query::WorkField::Text, 50});
    names << f;
  }
  appendFloatFields(fields, names);
  db::Transaction t(work_);
  query::createWorkTable(work_, query::kReadTemp, fields);
  // This order is the report's order: the rows go into readtemp in it, and the final select names
  // none.
  for (const db::Row& r : work_.query(QStringLiteral("select goodsid,goodsnumber,goodsname,ghs,cd,unit,lsprice,sqnumber,sqmoney from temptable order by goodsnumber"))) {
    // Columns that get no figure stay null in the row.
    QVariantList values(names.size());
    values[0] = r.integer("goodsid");
    for (const QString& f : kGoodsTextFields) values[columnOf(f)] = r.text(f);
    values[columnOf(QStringLiteral("lsprice"))] = r.real("lsprice");
    query::PeriodFigures f;
    if (auto it = within.find(r.integer("goodsid")); it != within.end())
      for (const query::Movement& m : it->second) query::classifyMovement(m, f);
    const double bq = putFigures(values, r.real("sqnumber"), r.real("sqmoney"), f);
    // Dropped only if nothing is left and nothing moved. Opening 0 without movements goes; opening
    // 5 with 5 out closes at 0 too but stays, because it moved.
    if (period.hide && bq == 0 && f.inNumber == 0 && f.outNumber == 0) continue;
    query::appendWorkRow(work_, query::kReadTemp, names, values);
  }
  t.commit();
}

// before, stock and blocks run in parallel, so index i means the same block in all three. The
// movements are applied from 0 and the opening stock is added afterwards.
void StockMovementRun::writeOpeningByCategory(const Pass& opening, const QList<query::CategoryBlock>& blocks) {
  const auto before = query::blockMovements(c_, shipped_, opening.sql, opening.terms, kKind, blocks, sums_);
  const auto stock = query::blockOpeningStock(c_, shipped_, kStockSql + opening.captured.terms(), kKind, blocks);
  db::Transaction t(work_);
  query::createWorkTable(work_, query::kTempTable, {{"goodsclass", query::WorkField::Text, 220}, {"sqnumber"}, {"sqmoney"}});
  for (qsizetype i = 0; i < blocks.size(); ++i) {
    double number = 0, money = 0;
    for (const query::Movement& m : before[size_t(i)]) query::applyOpening(m, number, money);
    number += stock[size_t(i)].first;
    money += stock[size_t(i)].second;
    // The path is the key by which the period step finds this row again; the label shown to the
    // user is put in only there.
    query::appendWorkRow(work_, query::kTempTable, {"goodsclass", "sqnumber", "sqmoney"}, {blocks.at(i).path, number, money});
  }
  t.commit();
}

void StockMovementRun::writePeriodByCategory(const Pass& period, const QList<query::CategoryBlock>& blocks) {
  QList<query::WorkField> fields{{"goodsclass", query::WorkField::Text, 220}};
  QStringList names{"goodsclass"};
  appendFloatFields(fields, names);
  const auto within = query::blockMovements(c_, shipped_, period.sql, period.terms, kKind, blocks, sums_);
  db::Transaction t(work_);
  query::createWorkTable(work_, query::kReadTemp, fields);
  for (qsizetype i = 0; i < blocks.size(); ++i) {
    const query::CategoryBlock& b = blocks.at(i);
    const auto start = work_.queryOne(QStringLiteral("select goodsclass,sqnumber,sqmoney from temptable where goodsclass=?"), {b.path});
    // A block without an opening row is left out.
    if (!start) continue;
    QVariantList values(names.size());
    values[0] = b.label;
    query::PeriodFigures f;
    for (const query::Movement& m : within[size_t(i)]) query::classifyMovement(m, f);
    const double bq = putFigures(values, start->real("sqnumber"), start->real("sqmoney"), f);
    // An exact block is hidden as soon as it closes at 0, even if it moved; any other must also
    // have had no movement. With opening 4 and 4 out, the exact block goes and the other stays.
    if (period.hide && bq == 0 && (b.exact || (f.inNumber == 0 && f.outNumber == 0))) continue;
    query::appendWorkRow(work_, query::kReadTemp, names, values);
  }
  t.commit();
}

}  // namespace

// The opening pass must be composed, saved and written before the period pass, which builds on
// temptable. Each pass's values are saved before its server query, so they are kept even if that
// query fails.
void query::ComputedReports::RunStockMovement(const QString& mode) {
  const bool byCategory = mode == QStringLiteral("按类查询");
  const QString layout = byCategory ? kKind + QStringLiteral("按类查询") : kKind;

  // The header stands before anything can stop the run.
  const QList<query::ResultColumnDef> shown = q_.resultRows(layout);
  q_.clearGridRows();
  q_.SetupResultColumns(shown);

  StockMovementRun run(client::connection(), q_, layout, byCategory);
  const Pass opening = run.composePass(true);
  // Set for each pass before it runs, so after a failure CurrentSql holds the pass that was being
  // worked on, and after a full run the period's. It is the ungrouped text.
  q_.CurrentSql = opening.sql;
  run.saveConditionValues();
  // Read once and given to both steps, so paths and indexes agree even though the server is asked
  // several times.
  const QList<query::CategoryBlock> blocks = byCategory ? query::CategoryNavigation(q_).currentBlocks() : QList<query::CategoryBlock>();
  if (byCategory) run.writeOpeningByCategory(opening, blocks);
  else run.writeOpeningByGoods(opening);

  const Pass period = run.composePass(false);
  q_.CurrentSql = period.sql;
  run.saveConditionValues();
  if (byCategory) run.writePeriodByCategory(period, blocks);
  else run.writePeriodByGoods(period);

  // Columns with truth- in their efname keep their header but are not read from readtemp.
  QStringList select;
  for (const query::ResultColumnDef& r : shown)
    if (!r.efname.contains(QStringLiteral("truth-"))) select << r.efname;
  const transport::OpenResult result =
      q_.readLocalResult(query::workTables(), QStringLiteral("select ") + select.join(QLatin1Char(',')) + QStringLiteral(" from ") + query::kReadTemp);
  // Clears the grid again before filling, with ResultRow back at 1, the first row under the
  // header.
  q_.clearGridRows();
  q_.ResultRow = 1;
  q_.FillResultGrid(QString(), result);
}
