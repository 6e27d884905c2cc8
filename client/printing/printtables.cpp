/*
 * Builds, fills and reads the temporary tables that prints are drawn from, and holds the
 * process-wide pointer to the PrintStore whose connections they live in. The table functions take
 * a connection, so they work without a store being set. For paged prints printtemp must be there
 * first: createPageTable copies its columns into printtemp1, and fillPageTable then replaces the
 * contents of printtemp1 with one page at a time.
 */
#include "printtables.h"

#include "client/session/session.h"

#include <QDir>
#include <QFileInfo>

namespace printing {

namespace {
PrintStore* current = nullptr;

// Table and column names here are our own fixed names or AB<n>; quoting keeps them inert anyway.
QString quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace('"', "\"\"") + QLatin1Char('"'); }
}  // namespace

// The first matching column wins, and a row shorter than the columns gives an empty cell.
QString DataSet::cell(const QStringList& row, const QString& column) const {
  for (int i = 0; i < columns.size(); ++i)
    if (columns[i].compare(column, Qt::CaseInsensitive) == 0) return row.value(i);
  return {};
}

PrintStore::PrintStore(const QString& layoutsPath) : layoutsPath_(layoutsPath) {
  layouts_ = std::make_unique<db::Connection>(layoutsPath);
  // dir_ is declared before both connections, so they are destroyed before the folder is removed.
  tables_ = std::make_unique<db::Connection>(dir_.filePath(QStringLiteral("printtables.db")), db::OpenMode::Create);
}

QString PrintStore::settingsPath() const {
  return QFileInfo(layoutsPath_).dir().filePath(QStringLiteral("systemset.db"));
}

PrintStore& store() {
  if (!current) throw std::logic_error("no print store set");
  return *current;
}
void setStore(PrintStore* s) { current = s; }
bool hasStore() { return current != nullptr; }

PrintStore& sessionStore() {
  static std::unique_ptr<PrintStore> own;
  if (!current) {
    // After setStore(nullptr) the next call comes here again and replaces the earlier own store,
    // so references to that one must not be kept.
    own = std::make_unique<PrintStore>(client::localTablePath(QStringLiteral("printset.db")));
    current = own.get();
  }
  return *current;
}

void createDataTable(db::Connection& c, const QString& table, int columnCount) {
  QStringList cols;
  for (int i = 1; i <= columnCount; ++i) cols << QStringLiteral("AB%1 TEXT").arg(i);
  dropTable(c, table);
  c.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table), cols.join(QStringLiteral(", "))));
}

void appendDataRow(db::Connection& c, const QString& table, const QStringList& cells) {
  // The table decides how many values are bound: with three columns, two cells leave the third
  // empty and a fourth cell is dropped.
  const QList<db::Column> cols = c.tableColumns(table);
  QStringList marks;
  QVariantList values;
  for (int i = 0; i < cols.size(); ++i) {
    marks << QStringLiteral("?");
    values << cells.value(i);
  }
  c.exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(table), marks.join(',')), values);
}

void createLinesTable(db::Connection& c, bool withGoodsName) {
  dropTable(c, kLinesTable);
  c.exec(withGoodsName ? QStringLiteral("CREATE TABLE printtemp2 (goodsname TEXT, gd TEXT)")
                       : QStringLiteral("CREATE TABLE printtemp2 (gd TEXT)"));
}

void dropTable(db::Connection& c, const QString& table) {
  c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(table)));
}

DataSet readTable(db::Connection& c, const QString& table, const QString& orderBy) {
  DataSet d;
  for (const db::Column& col : c.tableColumns(table)) d.columns << col.name;
  QString sql = QStringLiteral("SELECT * FROM %1").arg(quoted(table));
  // orderBy goes in as SQL text, unquoted, so it may name several columns or a direction.
  if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy;
  else sql += QStringLiteral(" ORDER BY rowid");
  for (const db::Row& r : c.query(sql)) {
    QStringList cells;
    for (int i = 0; i < r.size(); ++i) cells << db::valueText(r.at(i));
    d.rows.push_back(cells);
  }
  return d;
}

int rowCount(db::Connection& c, const QString& table) {
  return int(c.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoted(table))).toLongLong());
}

int pageCount(int rows, int perPage) {
  if (perPage <= 0) return 0;
  // 41 rows at 20 a page give 40 / 20 + 1 = 3; no rows at 20 still give one page, because -1 / 20
  // is 0.
  return (rows - 1) / perPage + 1;  // C++ division truncates toward zero, as the rule wants
}

void createPageTable(db::Connection& c) {
  dropTable(c, kPageTable);
  // WHERE 0 takes over the columns but no rows.
  c.exec(QStringLiteral("CREATE TABLE printtemp1 AS SELECT * FROM printtemp WHERE 0"));
}

// Page 2 at 20 a page takes the numbers 21 to 40; the product is formed in 64 bits so that it
// cannot overflow an int.
void fillPageTable(db::Connection& c, int page, int perPage) {
  c.exec(QStringLiteral("DELETE FROM printtemp1"));
  const QList<db::Column> cols = c.tableColumns(kPageTable);
  if (cols.isEmpty()) return;
  const QString first = quoted(cols.first().name);
  // Only whole numbers count: a row whose first field is no number belongs to no page.
  const auto rows = c.query(
      QStringLiteral("SELECT * FROM printtemp WHERE trim(%1) GLOB '[0-9]*' AND trim(%1) NOT GLOB '*[^0-9]*' "
                     "AND CAST(%1 AS INTEGER) > ? AND CAST(%1 AS INTEGER) <= ? ORDER BY rowid")
          .arg(first),
      {qint64(page - 1) * perPage, qint64(page) * perPage});
  QStringList marks;
  for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
  const QString insert = QStringLiteral("INSERT INTO printtemp1 VALUES (%1)").arg(marks.join(','));
  int n = 0;
  for (const db::Row& r : rows) {
    QVariantList values;
    for (int i = 0; i < cols.size(); ++i) values << db::valueText(r.at(i));
    values[0] = QString::number(++n);
    c.exec(insert, values);
  }
  // Three rows found at five a page are followed by rows 4 and 5, null but for the number.
  // Repeated numbers can bring more than perPage rows; they are kept and nothing is padded.
  while (n < perPage) {
    QVariantList values;
    values << QString::number(++n);
    for (int i = 1; i < cols.size(); ++i) values << QVariant();
    c.exec(insert, values);
  }
}

}  // namespace printing
