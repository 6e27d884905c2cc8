/*
 * Names and numbers custom columns and adds them to or drops them from the workstation's SQLite
 * tables. The numbers come from a counter in systemset, and the names formed from them have the
 * shape that the rebuild accepts. Table and column names go into the statement text, as SQL cannot
 * bind them as parameters, so they are checked before a statement is built.
 */
#include "customfields.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace dialogs {

namespace {

QString quotedName(const QString& identifier) { return QLatin1Char('"') + identifier + QLatin1Char('"'); }

}  // namespace

bool isCustomColumnName(const QString& column) {
  // The \z ends the match at the very end, where $ would also accept a trailing newline. At most
  // nine digits follow the first, so "ABC72" and "ABCYF3" match while "ABC0" and "ABC07" do not.
  static const QRegularExpression form(QStringLiteral("^ABC(YF|YK)?[1-9][0-9]{0,8}\\z"));
  return form.match(column).hasMatch();
}

bool isReservedLocalTable(const QString& name) {
  static const QStringList reserved{QStringLiteral("systemset"), QStringLiteral("systemset_temp"), QStringLiteral("writeset"),
                                    QStringLiteral("readset"),   QStringLiteral("printset"),       QStringLiteral("databaseset")};
  // SQLite compares table names without regard to case, so "SystemSet" has to be refused like
  // "systemset".
  return reserved.contains(name, Qt::CaseInsensitive) || name.startsWith(QStringLiteral("settemp"), Qt::CaseInsensitive);
}

bool isLocalTableName(const QString& name) {
  static const QRegularExpression form(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\z"));
  return form.match(name).hasMatch() && !isReservedLocalTable(name);
}

Rebuilt rebuildLocalTable(const QString& dataDir, const QString& table, const QString& column, bool add) {
  if (!isLocalTableName(table) || !isCustomColumnName(column)) return Rebuilt::Nothing;
  const QString path = QDir(dataDir).filePath(table + QStringLiteral(".db"));
  if (!QFileInfo::exists(path)) return Rebuilt::Nothing;
  try {
    db::Connection c(path);
    if (!c.hasTable(table)) return Rebuilt::Nothing;
    bool present = false;
    for (const db::Column& col : c.tableColumns(table))
      if (col.name.compare(column, Qt::CaseInsensitive) == 0) present = true;
    // The table is already as wanted, the column there for an add or gone for a drop, so repeating
    // a call does no harm.
    if (present == add) return Rebuilt::Done;
    db::Transaction t(c);
    if (add) {
      // As "创建数据库..." declares them: a text field of 70 characters, a pay item floating point.
      const QString type = column.startsWith(QStringLiteral("ABCY")) ? QStringLiteral("REAL") : QStringLiteral("VARCHAR(70)");
      c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(quotedName(table), quotedName(column), type));
    } else {
      // An index on the dropped column cannot stay; the others do.
      for (const db::Row& index : c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                                         "AND sql IS NOT NULL"),
                                          {table})) {
        // The query leaves out indexes without sql text: SQLite makes those itself for PRIMARY KEY
        // and UNIQUE and refuses to drop them.
        const QString name = index.text("name");
        bool uses = false;
        for (const db::Row& part : c.query(QStringLiteral("SELECT name FROM pragma_index_info(?)"), {name}))
          if (part.text("name").compare(column, Qt::CaseInsensitive) == 0) uses = true;
        if (uses) c.exec(QStringLiteral("DROP INDEX %1").arg(quotedName(name)));
      }
      // Comes after the index loop, because SQLite refuses to drop a column that an index still
      // names.
      c.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quotedName(table), quotedName(column)));
    }
    t.commit();
    return Rebuilt::Done;
  } catch (const std::exception&) {
    return Rebuilt::Failed;
  }
}

QString customFieldColumn(int number, const QString& layout, const QString& kind) {
  if (layout == QStringLiteral("工资录入"))
    return (kind == QStringLiteral("应扣项目") ? QStringLiteral("ABCYK") : QStringLiteral("ABCYF")) + QString::number(number);
  return QStringLiteral("ABC") + QString::number(number);
}

int takeCustomFieldNumber(db::Connection& local, const std::function<bool(int)>& taken) {
  try {
    db::Transaction t(local);
    const auto row = local.queryOne("SELECT f_value FROM systemset WHERE mkey = '新增字段' AND name = '字段号'");
    int number = 1;
    if (row) {
      bool ok = false;
      // A stored "41" gives 42. Text that is no number would give 0 + 1, so ok has to be tested
      // too.
      number = row->text("f_value").toInt(&ok) + 1;
      if (!ok || number < 1) return 0;
    }
    // A limit on the passes, so that a broken test of the columns cannot loop forever.
    for (int pass = 0; taken && taken(number); ++pass) {
      if (pass > 10000) return 0;
      ++number;
    }
    if (row) {
      // Stores the number reached, not just the next one: with 71 stored and 72 to 85 taken, 86 is
      // both stored and answered.
      local.exec("UPDATE systemset SET f_value = ? WHERE mkey = '新增字段' AND name = '字段号'", {QString::number(number)});
    } else {
      // A counter of "7" becomes 8 and the new row gets id 8. Without a counter, the counter row
      // takes id 1 and the new row id 2.
      qint64 id = 2;
      if (const auto counter = local.queryOne("SELECT f_value FROM systemset WHERE mkey = '标识' AND name = 'systemset'")) {
        id = counter->text("f_value").toLongLong() + 1;
        local.exec("UPDATE systemset SET f_value = ? WHERE mkey = '标识' AND name = 'systemset'", {QString::number(id)});
      } else {
        local.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (1, '标识', 'systemset', '2', '')");
      }
      local.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (?, '新增字段', '字段号', ?, '')",
                 {id, QString::number(number)});
    }
    t.commit();
    return number;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace dialogs
