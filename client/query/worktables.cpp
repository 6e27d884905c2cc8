/*
 * Builds and runs the SQL for local report tables. A layout becomes fields, the fields become a
 * fresh table, rows are appended with bound values, and a select is read back in the transport's
 * result shape. The table has to be created before rows are appended, and the steps must share one
 * connection, which the caller passes in.
 */
#include "client/query/worktables.h"

#include "client/printing/printtables.h"

namespace query {

namespace {

// Doubling inner quotes keeps the name one identifier: a"b becomes "a""b". The copy is needed
// because replace changes the string in place.
QString quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

}  // namespace

db::Connection& workTables() { return printing::sessionStore().tables(); }

void createWorkTable(db::Connection& c, const QString& table, const QList<WorkField>& fields) {
  QStringList defs;
  for (const WorkField& f : fields) {
    // Float fields keep this default.
    QString type = QStringLiteral("REAL");
    if (f.type == WorkField::Integer) type = QStringLiteral("INTEGER");
    if (f.type == WorkField::Text) type = QStringLiteral("VARCHAR(%1)").arg(f.size);
    defs << quoted(f.name) + QLatin1Char(' ') + type;
  }
  // Dropping first lets a rerun use other columns; rows of the earlier run are lost.
  c.exec(QStringLiteral("DROP TABLE IF EXISTS ") + quoted(table));
  c.exec(QStringLiteral("CREATE TABLE ") + quoted(table) + QStringLiteral(" (") + defs.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

void appendWorkRow(db::Connection& c, const QString& table, const QStringList& fieldNames, const QVariantList& values) {
  QStringList names, marks;
  for (const QString& n : fieldNames) {
    names << quoted(n);
    marks << QStringLiteral("?");
  }
  // Three names with one value get two NULLs added. Values must not outnumber names, since the
  // list is only lengthened.
  QVariantList bound = values;
  while (bound.size() < fieldNames.size()) bound << QVariant();
  c.exec(QStringLiteral("INSERT INTO ") + quoted(table) + QStringLiteral(" (") + names.join(QLatin1Char(',')) +
             QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
         bound);
}

transport::OpenResult readWorkTables(db::Connection& c, const QString& sql) {
  // The reader the server's provider uses, so local rows carry the types server rows carry.
  const transport::QueryResult r = transport::GuardedReader(c).read(sql);
  return transport::OpenResult{r.columns, r.rows};
}

void dropWorkTables(db::Connection& c) {
  // IF EXISTS lets this run even when no table was created.
  c.exec(QStringLiteral("DROP TABLE IF EXISTS ") + quoted(kReadTemp));
  c.exec(QStringLiteral("DROP TABLE IF EXISTS ") + quoted(kTempTable));
}

QList<WorkField> workFields(const QList<common::WorkColumn>& layout) {
  QList<WorkField> out;
  for (const common::WorkColumn& c : layout) {
    WorkField f;
    f.name = c.name;
    f.type = c.type == common::WorkColumn::Integer ? WorkField::Integer
             : c.type == common::WorkColumn::Text  ? WorkField::Text
                                                   : WorkField::Float;
    // Texts are kept whole: the declared size does not cut them.
    f.size = 255;
    out << f;
  }
  return out;
}

}  // namespace query
