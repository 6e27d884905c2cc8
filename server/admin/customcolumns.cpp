/*
 * Changes the schema of many database files for one request and reports the files where that
 * failed. The customcolumn operation reads its three fields, tests the user and then the names,
 * and throws a RequestError before any target is touched. Past those tests it lists the account
 * sets with the template last and hands them to changeCustomColumn, which works file by file
 * without a common transaction. The name tests take two sources: fixed patterns and lists here,
 * and the layout rows in the server's local tables.
 */
#include "customcolumns.h"

#include "common/replies.h"
#include "common/rights.h"
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "platform/transport/errors.h"
#include "server/registry/hostcontext.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

namespace admin {

namespace {

Q_LOGGING_CATEGORY(lcCustomColumns, "lumora.customcolumns")

using registry::HostContext;
using transport::RequestError;
namespace kind = transport::kind;

const QString kBadColumn = QStringLiteral("项目字段名不正确。");
const QString kBadTable = QStringLiteral("此表不能添加或删除项目。");
const QString kSystemColumn = QStringLiteral("此项目为系统项目不能删除。");

// Adds the quotes and escapes nothing, so it needs names that hold no quote character; both
// patterns changeCustomColumn tests first guarantee that.
QString quoted(const QString& identifier) { return QLatin1Char('"') + identifier + QLatin1Char('"'); }

// Ignores case because SQLite does: a column that differs only in case would collide with the new
// one.
bool hasColumn(db::Connection& c, const QString& table, const QString& column) {
  for (const db::Column& col : c.tableColumns(table))
    if (col.name.compare(column, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The shipped schema's columns, lower-cased "table.column", read once from the embedded source.
const QSet<QString>& shippedColumns() {
  // The schema script runs in an in-memory database, so the column list comes from SQLite itself
  // rather than from parsing the text. The static initialiser does this on the first call, and
  // later calls share the set.
  static const QSet<QString> columns = [] {
    QSet<QString> out;
    db::Connection c(QStringLiteral(":memory:"));
    c.execScript(rootgen::sourceText(QStringLiteral("schema/account.sql")));
    for (const db::Row& t : c.query("SELECT name FROM sqlite_master WHERE type = 'table'")) {
      const QString table = t.text("name");
      for (const db::Column& col : c.tableColumns(table)) out.insert((table + QLatin1Char('.') + col.name).toLower());
    }
    return out;
  }();
  return columns;
}

// The layout tables the server's own writeset names as 主表名 or 细表名, lower-cased.
QSet<QString> layoutTables(HostContext& g) {
  QSet<QString> out;
  g.withLocalTables([&](db::Connection& c) {
    for (const db::Row& r :
         c.query("SELECT DISTINCT etname FROM writeset WHERE setname IN ('主表名', '细表名') AND etname IS NOT NULL"))
      out.insert(r.text("etname").trimmed().toLower());
  });
  return out;
}

QString textField(const QCborMap& request, const QString& name) {
  const QCborValue v = request.value(name);
  if (!v.isString()) throw RequestError(kind::Invalid, QStringLiteral("\"%1\" must be a text").arg(name));
  return v.toString();
}

QCborMap customcolumn(HostContext& g, const QCborMap& request) {
  // All three fields are read before the user is tested, so a missing or non-text field answers
  // Invalid to anyone.
  const QString action = textField(request, QStringLiteral("action"));
  const QString table = textField(request, QStringLiteral("table"));
  const QString column = textField(request, QStringLiteral("column"));
  if (g.UserName != common::kSuperUser) throw RequestError(kind::Refused, common::reply::kNoRight);
  if (action != QLatin1String("add") && action != QLatin1String("drop"))
    throw RequestError(kind::Invalid, QStringLiteral("\"action\" must be add or drop"));
  if (!customColumnType(column)) throw RequestError(kind::Method, kBadColumn);
  // The layout query comes last in the chain, so a malformed or protected name is refused without
  // reading the local tables.
  if (!isPlainIdentifier(table) || isProtectedTable(table) || !layoutTables(g).contains(table.toLower()))
    throw RequestError(kind::Method, kBadTable);
  const bool add = action == QLatin1String("add");
  // Only a drop is refused here; adding a column the template ships finds it present and changes
  // nothing.
  if (!add && templateShipsColumn(table, column)) throw RequestError(kind::Method, kSystemColumn);

  std::vector<ColumnTarget> targets;
  // A set whose file name could leave the data folder comes with no path and is never opened.
  for (const registry::AccountSetFile& set : g.accountSetFiles()) targets.push_back({set.name, set.path});
  targets.push_back({QString::fromLatin1(rootgen::kTemplateFile), g.templateFilePath()});

  QCborArray failed;
  // A file that fails raises no error for the request: its name goes into "failed", and an empty
  // array means every target has the wanted state.
  for (const QString& name : changeCustomColumn(targets, add, table, column)) failed.append(name);
  QCborMap reply;
  reply.insert(QStringLiteral("failed"), failed);
  return reply;
}

}  // namespace

std::optional<QString> customColumnType(const QString& column) {
  // "ABC12" gives TEXT and "ABCYF3" gives REAL, while "ABC0", "ABC012" and "abc1" match nothing.
  // The end is \z because $ would also accept a trailing line break.
  static const QRegularExpression form(QStringLiteral("^ABC(YF|YK)?[1-9][0-9]{0,8}\\z"));
  const QRegularExpressionMatch m = form.match(column);
  if (!m.hasMatch()) return std::nullopt;
  // An optional group that took no part in the match has length 0, which marks the text form.
  return m.capturedLength(1) > 0 ? QStringLiteral("REAL") : QStringLiteral("TEXT");
}

bool isPlainIdentifier(const QString& name) {
  static const QRegularExpression form(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\z"));
  return form.match(name).hasMatch();
}

bool templateShipsColumn(const QString& table, const QString& column) {
  return shippedColumns().contains((table + QLatin1Char('.') + column).toLower());
}

bool isProtectedTable(const QString& table) {
  static const QStringList names{QStringLiteral("userinfo"), QStringLiteral("userright"), QStringLiteral("systemset"),
                                 QStringLiteral("smsaccount")};
  return names.contains(table, Qt::CaseInsensitive);
}

QStringList changeCustomColumn(const std::vector<ColumnTarget>& targets, bool add, const QString& table,
                               const QString& column) {
  const std::optional<QString> type = customColumnType(column);
  QStringList failed;
  for (const ColumnTarget& t : targets) {
    try {
      // Stops an empty path or missing file before a connection is opened, and makes the later
      // *type valid.
      if (!type || !isPlainIdentifier(table) || t.path.isEmpty() || !QFileInfo::exists(t.path))
        throw std::runtime_error("no such file or name");
      db::Connection c(t.path);
      db::Transaction tx(c);
      if (!c.hasTable(table)) throw std::runtime_error("no such table");
      // A column already in the wanted state counts as success, so a request can be repeated: if
      // one of three files failed, the second run alters just that one.
      const bool present = hasColumn(c, table, column);
      if (add && !present)
        c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(quoted(table), quoted(column), *type));
      else if (!add && present)
        c.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoted(table), quoted(column)));
      tx.commit();
    } catch (const std::exception& e) {
      qCWarning(lcCustomColumns) << "custom column" << column << "of" << table << "not changed in" << t.name << ":"
                                 << e.what();
      // The loop goes on after a failure, and files committed earlier keep their change.
      failed.append(t.name);
    }
  }
  return failed;
}

void registerCustomColumns() { registry::registerHostOp(QStringLiteral("customcolumn"), customcolumn); }

}  // namespace admin
