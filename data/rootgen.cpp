#include "rootgen.h"

#include "platform/db/database.h"
#include "platform/db/numbers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>

// Resources of a static library must be registered by hand before the first lookup.
static void initRootgenResources() { Q_INIT_RESOURCE(rootgen_data); }

namespace rootgen {

namespace {

const QString kResourceRoot = QStringLiteral(":/rootgen");

void ensureResources() {
  static const bool done = (initRootgenResources(), true);
  (void)done;
}

QString resourcePath(const QString& relative) { return kResourceRoot + QLatin1Char('/') + relative; }

QString readResource(const QString& relative) {
  ensureResources();
  QFile f(resourcePath(relative));
  if (!f.open(QIODevice::ReadOnly)) throw Error("missing source data/" + relative.toStdString());
  return QString::fromUtf8(f.readAll());
}

std::string where(const QString& file, int line) {
  return QStringLiteral("data/%1:%2: ").arg(file).arg(line).toStdString();
}

// A row file: '#' lines and blank lines are skipped, the first other line names the columns, each
// further line is one row with its fields separated by tabs. Missing trailing fields are empty.
struct RowFile {
  struct Line {
    int number;
    QStringList fields;
  };
  QString name;
  QStringList header;
  int headerLine = 0;
  QList<Line> rows;
};

RowFile parseRows(const QString& name, const QString& text) {
  RowFile out;
  out.name = name;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    QStringList fields = line.split(QLatin1Char('\t'));
    if (out.header.isEmpty()) {
      out.header = fields;
      out.headerLine = i + 1;
      continue;
    }
    if (fields.size() > out.header.size())
      throw Error(where(name, i + 1) + "more fields than the header names");
    while (fields.size() < out.header.size()) fields.append(QString());
    out.rows.append({i + 1, fields});
  }
  return out;
}

QVariant convertField(const db::Column& column, const QString& text, const std::string& at) {
  if (column.isInteger()) {
    if (text.isEmpty()) return qint64(0);
    if (auto v = db::parseInteger(text)) return *v;
    throw Error(at + "not a whole number in " + column.name.toStdString() + ": " + text.toStdString());
  }
  if (column.isNumeric()) {
    if (text.isEmpty()) return 0.0;
    if (auto v = db::parseNumber(text)) return *v;
    throw Error(at + "not a number in " + column.name.toStdString() + ": " + text.toStdString());
  }
  return text;
}

// Appends the rows of one file to its table, in file order. Columns the file leaves out are empty
// texts or 0, so that readers never meet NULL in shipped rows.
void insertRows(db::Connection& c, const QString& table, const RowFile& file) {
  const QList<db::Column> columns = c.tableColumns(table);
  if (columns.isEmpty()) throw Error(where(file.name, 1) + "no table " + table.toStdString());
  QHash<QString, int> fieldOf;  // lower-cased column name -> position in the file
  for (int i = 0; i < file.header.size(); ++i) {
    const QString key = file.header[i].trimmed().toLower();
    bool known = false;
    for (const db::Column& col : columns) known = known || col.name.toLower() == key;
    if (!known)
      throw Error(where(file.name, file.headerLine) + "table " + table.toStdString() + " has no column " +
                  file.header[i].toStdString());
    if (fieldOf.contains(key)) throw Error(where(file.name, file.headerLine) + "column named twice: " + key.toStdString());
    fieldOf.insert(key, i);
  }
  QStringList names, marks;
  for (const db::Column& col : columns) {
    names.append(QLatin1Char('"') + col.name + QLatin1Char('"'));
    marks.append(QStringLiteral("?"));
  }
  const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)").arg(table, names.join(','), marks.join(','));
  for (const RowFile::Line& line : file.rows) {
    const std::string at = where(file.name, line.number);
    QVariantList values;
    for (const db::Column& col : columns) {
      const int i = fieldOf.value(col.name.toLower(), -1);
      values.append(convertField(col, i >= 0 ? line.fields[i] : QString(), at));
    }
    try {
      c.exec(sql, values);
    } catch (const db::Error& e) {
      throw Error(at + e.what());
    }
  }
}

// The row files of a table under a source folder: <table>.tsv, then <table>/*.tsv by name.
QStringList rowFilesOf(const QString& folder, const QString& table) {
  ensureResources();
  QStringList out;
  const QString single = folder + QLatin1Char('/') + table + QStringLiteral(".tsv");
  if (QFileInfo::exists(resourcePath(single))) out.append(single);
  QDir dir(resourcePath(folder + QLatin1Char('/') + table));
  if (dir.exists())
    for (const QString& f : dir.entryList({QStringLiteral("*.tsv")}, QDir::Files, QDir::Name))
      out.append(folder + QLatin1Char('/') + table + QLatin1Char('/') + f);
  return out;
}

// Tables that have row files under a source folder.
QStringList tablesWithRows(const QString& folder) {
  ensureResources();
  QStringList out;
  QDir dir(resourcePath(folder));
  for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    if (fi.isDir())
      out.append(fi.fileName());
    else if (fi.suffix() == QLatin1String("tsv"))
      out.append(fi.completeBaseName());
  }
  out.removeDuplicates();
  return out;
}

void loadTable(db::Connection& c, const QString& folder, const QString& table) {
  for (const QString& f : rowFilesOf(folder, table)) insertRows(c, table, parseRows(f, readResource(f)));
}

// Category trees: "[name]" starts a tree, the lines below it are its nodes. Stored one node a line,
// each line ended by CR LF.
void loadTrees(db::Connection& c, const QString& file) {
  const QString text = readResource(file);
  QList<QPair<QString, QString>> trees;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      trees.append({line.mid(1, line.size() - 2), QString()});
      continue;
    }
    if (line.trimmed().isEmpty()) continue;
    if (trees.isEmpty()) {
      if (line.startsWith(QLatin1Char('#'))) continue;
      throw Error(where(file, i + 1) + "a node before the first [tree name]");
    }
    trees.last().second += line + QStringLiteral("\r\n");
  }
  for (const auto& [name, value] : trees)
    c.exec(QStringLiteral("INSERT INTO t_blob (f_name, f_value) VALUES (?, ?)"), {name, value});
}

// Every table that ships rows with ids needs its counter at or above its last id, or the first new
// row would collide.
void checkCounters(db::Connection& c) {
  QHash<QString, qint64> counters;
  for (const db::Row& r : c.query(QStringLiteral("SELECT name, f_value FROM systemset WHERE mkey = '标识'"))) {
    auto v = db::parseInteger(r.text("f_value"));
    if (!v) throw Error("data/template/systemset.tsv: counter " + r.text("name").toStdString() + " is not a whole number");
    counters.insert(r.text("name").toLower(), *v);
  }
  for (const db::Row& t : c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
    const QString table = t.text("name");
    bool hasId = false;
    for (const db::Column& col : c.tableColumns(table)) hasId = hasId || col.name == QLatin1String("id");
    if (!hasId) continue;
    const qint64 last = c.scalar(QStringLiteral("SELECT coalesce(max(id), 0) FROM \"%1\"").arg(table)).toLongLong();
    if (last == 0) continue;
    const auto it = counters.constFind(table.toLower());
    if (it == counters.constEnd() || *it < last)
      throw Error("data/template: the counter of " + table.toStdString() + " must hold at least its last id " +
                  std::to_string(last));
  }
}

std::atomic<int> buildSerial{0};

QString buildingPath(const QString& path) {
  return path + QStringLiteral(".building-%1-%2").arg(QCoreApplication::applicationPid()).arg(buildSerial++);
}

void removeDatabaseFiles(const QString& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

// Puts a finished file in place. With replace the old file (and any sidecar of its journal) goes
// first; without it an existing file wins and the new one is dropped. Answers whether it was placed.
bool publish(const QString& built, const QString& path, bool replace) {
  if (replace) removeDatabaseFiles(path);
  if (QFile::rename(built, path)) return true;
  removeDatabaseFiles(built);
  if (!replace && QFileInfo::exists(path)) return false;
  throw Error("cannot write " + path.toStdString());
}

// Builds a database file beside path with the given schema and filler, then puts it in place.
template <typename Fill>
bool buildFile(const QString& path, const QString& schemaFile, bool replace, Fill fill) {
  const QString schema = readResource(schemaFile);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) throw Error("cannot make the folder of " + path.toStdString());
  const QString built = buildingPath(path);
  removeDatabaseFiles(built);
  try {
    db::Connection c(built, db::OpenMode::Create);
    c.execScript(schema);
    db::Transaction t(c);
    fill(c);
    t.commit();
    // A finished file holds everything in itself: copies of it need no journal beside them.
    c.execScript(QStringLiteral("PRAGMA journal_mode=DELETE"));
  } catch (const db::Error& e) {
    removeDatabaseFiles(built);
    throw Error(path.toStdString() + ": " + e.what());
  } catch (...) {
    removeDatabaseFiles(built);
    throw;
  }
  return publish(built, path, replace);
}

bool writeTemplate(const QString& path, bool replace) {
  return buildFile(path, QStringLiteral("schema/account.sql"), replace, [](db::Connection& c) {
    for (const QString& table : tablesWithRows(QStringLiteral("template")))
      loadTable(c, QStringLiteral("template"), table);
    loadTrees(c, QStringLiteral("template/t_blob.txt"));
    checkCounters(c);
  });
}

bool writeLocalTable(const QString& dataDir, const QString& table, bool replace) {
  if (!localTableNames().contains(table)) throw Error("no local table " + table.toStdString());
  const QString path = QDir(dataDir).filePath(table + QStringLiteral(".db"));
  return buildFile(path, QStringLiteral("schema/local/%1.sql").arg(table), replace,
                   [&](db::Connection& c) { loadTable(c, QStringLiteral("local"), table); });
}

}  // namespace

QStringList rootFolders() {
  return {QStringLiteral("data"),   QStringLiteral("outtemp"),    QStringLiteral("intemp"),
          QStringLiteral("backup"), QStringLiteral("autobackup"), QStringLiteral("peizhi")};
}

QStringList localTableNames() {
  return {QStringLiteral("systemset"), QStringLiteral("writeset"), QStringLiteral("readset"),
          QStringLiteral("printset"), QStringLiteral("databaseset")};
}

void buildTemplate(const QString& path) { writeTemplate(path, true); }

void buildLocalTable(const QString& dataDir, const QString& table) { writeLocalTable(dataDir, table, true); }

void buildLocalTables(const QString& dataDir) {
  for (const QString& table : localTableNames()) writeLocalTable(dataDir, table, true);
}

QStringList ensureRoot(const QString& root) {
  QStringList created;
  const QDir base(root);
  for (const QString& folder : rootFolders()) {
    const QString path = base.filePath(folder);
    if (QFileInfo(path).isDir()) continue;
    if (!QDir().mkpath(path)) throw Error("cannot make " + path.toStdString());
    created.append(path);
  }
  const QDir data(base.filePath(QStringLiteral("data")));
  const QString templatePath = data.filePath(QString::fromLatin1(kTemplateFile));
  if (!QFileInfo::exists(templatePath) && writeTemplate(templatePath, false)) created.append(templatePath);
  for (const QString& table : localTableNames()) {
    const QString path = data.filePath(table + QStringLiteral(".db"));
    if (!QFileInfo::exists(path) && writeLocalTable(data.path(), table, false)) created.append(path);
  }
  upgradeLocalTables(data.path());
  const QString setPath = data.filePath(QString::fromLatin1(kDefaultSetFile));
  if (!QFileInfo::exists(setPath)) {
    const QString built = buildingPath(setPath);
    if (!QFile::copy(templatePath, built)) throw Error("cannot copy the template to " + setPath.toStdString());
    if (publish(built, setPath, false)) created.append(setPath);
  }
  return created;
}

namespace {

// The shipped rows of one local table, built into a scratch file only when an upgrade needs them.
class Shipped {
 public:
  explicit Shipped(QString table) : table_(std::move(table)) {}
  db::Connection& rows() {
    if (!c_) {
      writeLocalTable(dir_.path(), table_, true);
      c_ = std::make_unique<db::Connection>(QDir(dir_.path()).filePath(table_ + QStringLiteral(".db")), db::OpenMode::ReadOnly);
    }
    return *c_;
  }

 private:
  QString table_;
  QTemporaryDir dir_;
  std::unique_ptr<db::Connection> c_;
};

// Copies rows of the shipped table into the installed one, every column the installed table has;
// change adjusts each copy first.
int copyRows(db::Connection& installed, const QString& table, const std::vector<db::Row>& rows,
             const std::function<void(QVariantMap&)>& change) {
  const QList<db::Column> columns = installed.tableColumns(table);
  QStringList names, marks;
  for (const db::Column& col : columns) {
    names << QLatin1Char('"') + col.name + QLatin1Char('"');
    marks << QStringLiteral("?");
  }
  const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)").arg(table, names.join(','), marks.join(','));
  for (const db::Row& r : rows) {
    QVariantMap values;
    for (const db::Column& col : columns) values.insert(col.name.toLower(), r.value(col.name));
    if (change) change(values);
    QVariantList bound;
    for (const db::Column& col : columns) bound << values.value(col.name.toLower());
    installed.exec(sql, bound);
  }
  return int(rows.size());
}

// The layouts of a part that exist here and have no row captioned 邮编 in it.
QStringList lackingPostcode(db::Connection& installed, const QString& table, const QString& nameColumn, const QStringList& names,
                            const QString& part) {
  QStringList out;
  const QString where = QStringLiteral(" FROM %1 WHERE %2 = ? AND setname = ?").arg(table, nameColumn);
  for (const QString& name : names)
    if (installed.queryOne(QStringLiteral("SELECT 1") + where, {name, part}) &&
        !installed.queryOne(QStringLiteral("SELECT 1") + where + QStringLiteral(" AND cfname = '邮编'"), {name, part}))
      out << name;
  return out;
}

// The postcode rows: each added after its layout's last row, not shown.
void addPostcode(const QString& path, const QString& table, const QString& nameColumn, const QStringList& names,
                 const QString& part, const QString& shownColumn, QStringList& changed) {
  QStringList lacking;
  {
    db::Connection probe(path, db::OpenMode::ReadOnly);
    lacking = lackingPostcode(probe, table, nameColumn, names, part);
  }
  if (lacking.isEmpty()) return;  // the file stays untouched
  Shipped shipped(table);
  db::Connection c(path);
  db::Transaction t(c);
  const QString where = QStringLiteral(" FROM %1 WHERE %2 = ? AND setname = ?").arg(table, nameColumn);
  for (const QString& name : lackingPostcode(c, table, nameColumn, lacking, part)) {
    const std::vector<db::Row> rows = shipped.rows().query(QStringLiteral("SELECT *") + where + QStringLiteral(" AND cfname = '邮编'"), {name, part});
    if (rows.empty()) continue;
    const qint64 last = c.scalar(QStringLiteral("SELECT coalesce(max(ord), 0)") + where, {name, part}).toLongLong();
    copyRows(c, table, rows, [&](QVariantMap& v) {
      v[QStringLiteral("ord")] = last + 1;
      v[shownColumn] = QStringLiteral("false");
    });
    changed << QStringLiteral("%1 [%2]: 邮编").arg(table, name);
  }
  t.commit();
}

// A row an earlier build shipped and a later one ships changed: taken over only while the row
// still holds every value the earlier build gave it, so that a shop's own change stays.
struct ShippedChange {
  const char* name;  // the layout (wname / rname)
  const char* part;  // setname
  const char* idstring;
  QList<std::pair<const char*, const char*>> earlier, now;  // column and value
};

// 联系电话 of the partner results gives 手机 when 电话 is empty: the envelopes print that column.
const QList<ShippedChange>& readsetChanges() {
  static const QList<ShippedChange> changes = {
      {"往来客商自定义查询", "查询结果", "lxphone", {{"efname", "customer.lxphone"}},
       {{"efname", "coalesce(nullif(customer.lxphone,''),customer.bp) as lxphone"}}},
      {"回访客户查询", "查询结果", "lxphone", {{"efname", "lxphone"}}, {{"efname", "coalesce(nullif(lxphone,''),bp) as lxphone"}}},
  };
  return changes;
}

// 会员级别 of the retail customer's entry offers the seven level names (and none) to pick from.
const QList<ShippedChange>& writesetChanges() {
  static const QList<ShippedChange> changes = {
      {"零售客户录入", "主表字段", "hyjb", {{"wobject", "dbedit"}, {"slist", ""}, {"width", "70"}},
       {{"wobject", "dbcombobox"}, {"slist", "，一级会员，二级会员，三级会员，四级会员，五级会员，六级会员，七级会员"}, {"width", "80"}}},
  };
  return changes;
}

void takeShippedChanges(const QString& path, const QString& table, const QString& nameColumn, const QList<ShippedChange>& changes,
                        QStringList& changed) {
  auto where = [&](const ShippedChange& change, QVariantList& bound) {
    QString sql = QStringLiteral(" WHERE %1 = ? AND setname = ? AND lower(idstring) = lower(?)").arg(nameColumn);
    bound = {QString::fromUtf8(change.name), QString::fromUtf8(change.part), QString::fromUtf8(change.idstring)};
    for (const auto& [column, value] : change.earlier) {
      sql += QStringLiteral(" AND coalesce(CAST(%1 AS TEXT), '') = ?").arg(QLatin1String(column));
      bound << QString::fromUtf8(value);
    }
    return sql;
  };
  QList<const ShippedChange*> due;
  {
    db::Connection probe(path, db::OpenMode::ReadOnly);
    for (const ShippedChange& change : changes) {
      QVariantList bound;
      if (probe.queryOne(QStringLiteral("SELECT 1 FROM ") + table + where(change, bound), bound)) due << &change;
    }
  }
  if (due.isEmpty()) return;  // the file stays untouched
  db::Connection c(path);
  db::Transaction t(c);
  for (const ShippedChange* change : std::as_const(due)) {
    QStringList sets;
    QVariantList bound;
    for (const auto& [column, value] : change->now) {
      sets << QStringLiteral("%1 = ?").arg(QLatin1String(column));
      bound << QString::fromUtf8(value);
    }
    QVariantList conditions;
    const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + where(*change, conditions);
    c.exec(sql, bound + conditions);
    changed << QStringLiteral("%1 [%2]: %3").arg(table, QString::fromUtf8(change->name), QString::fromUtf8(change->idstring));
  }
  t.commit();
}

// The list layouts that exist here without any table row.
QStringList unprintedLists(db::Connection& installed, const QStringList& layouts) {
  QStringList out;
  for (const QString& layout : layouts)
    if (installed.queryOne(QStringLiteral("SELECT 1 FROM printset WHERE pname = ?"), {layout}) &&
        !installed.queryOne(QStringLiteral("SELECT 1 FROM printset WHERE pname = ? AND setname = '表格'"), {layout}))
      out << layout;
  return out;
}

}  // namespace

QStringList upgradeLocalTables(const QString& dataDir) {
  QStringList changed;
  const QDir data(dataDir);
  if (const QString path = data.filePath(QStringLiteral("writeset.db")); QFileInfo::exists(path)) {
    addPostcode(path, QStringLiteral("writeset"), QStringLiteral("wname"),
                {QStringLiteral("零售客户录入"), QStringLiteral("批发客户录入"), QStringLiteral("供货商录入")}, QStringLiteral("主表字段"),
                QStringLiteral("ifw"), changed);
    takeShippedChanges(path, QStringLiteral("writeset"), QStringLiteral("wname"), writesetChanges(), changed);
  }
  if (const QString path = data.filePath(QStringLiteral("readset.db")); QFileInfo::exists(path)) {
    addPostcode(path, QStringLiteral("readset"), QStringLiteral("rname"), {QStringLiteral("往来客商自定义查询"), QStringLiteral("回访客户查询")},
                QStringLiteral("查询结果"), QStringLiteral("ifr"), changed);
    takeShippedChanges(path, QStringLiteral("readset"), QStringLiteral("rname"), readsetChanges(), changed);
  }
  if (const QString path = data.filePath(QStringLiteral("printset.db")); QFileInfo::exists(path)) {
    // The list layouts are those of the master-data lists' file that ship table rows.
    const QString file = QStringLiteral("local/printset/masterdata-lists.tsv");
    const RowFile lists = parseRows(file, readResource(file));
    const qsizetype pname = lists.header.indexOf(QStringLiteral("pname")), setname = lists.header.indexOf(QStringLiteral("setname"));
    QStringList layouts;
    for (const RowFile::Line& l : lists.rows)
      if (l.fields.value(setname) == QStringLiteral("表格") && !layouts.contains(l.fields.value(pname))) layouts << l.fields.value(pname);
    QStringList lacking;
    {
      db::Connection probe(path, db::OpenMode::ReadOnly);
      lacking = unprintedLists(probe, layouts);
    }
    if (!lacking.isEmpty()) {
      Shipped shipped(QStringLiteral("printset"));
      db::Connection c(path);
      db::Transaction t(c);
      for (const QString& layout : unprintedLists(c, lacking)) {
        copyRows(c, QStringLiteral("printset"),
                 shipped.rows().query(QStringLiteral("SELECT * FROM printset WHERE pname = ? AND setname = '表格' ORDER BY rowid"), {layout}), {});
        changed << QStringLiteral("printset [%1]: 表格").arg(layout);
      }
      t.commit();
    }
  }
  return changed;
}

QStringList sourceFiles() {
  ensureResources();
  QStringList out;
  QDirIterator it(kResourceRoot, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out.append(it.next().mid(kResourceRoot.size() + 1));
  out.sort();
  return out;
}

QString sourceText(const QString& relativePath) { return readResource(relativePath); }

}  // namespace rootgen
