/*
 * Records card sign-ins in timebook and copies one month's pay rows to another month. Both
 * functions split a "|"-joined text, refuse fewer than four fields and ignore further ones, then
 * do their reads and writes inside one transaction. Results are texts: an exception derived from
 * std::exception becomes an answer instead of reaching the caller.
 */
#include "staff.h"

#include "common/settings.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <sqlite3.h>

namespace admin {

namespace {

const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

// The attendance queries compare dates and times as text, so only the one form of each is stored.
bool isDate(const QString& s) {
  // The pattern fixes the width and the calendar test the value: 2023-02-30 passes the first and
  // fails the second. Unlike $, \z also rejects a trailing line break.
  static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}\\z"));
  return form.match(s).hasMatch() && QDate::fromString(s, QStringLiteral("yyyy-MM-dd")).isValid();
}
bool isTime(const QString& s) {
  static const QRegularExpression form(QStringLiteral("^\\d{2}:\\d{2}:\\d{2}\\z"));
  return form.match(s).hasMatch() && QTime::fromString(s, QStringLiteral("HH:mm:ss")).isValid();
}

// SQLite keeps the primary code in the low byte of an extended one: 2067 (unique constraint) &
// 0xff is 19, SQLITE_CONSTRAINT.
bool isConstraint(const db::Error& e) { return (e.code() & 0xff) == SQLITE_CONSTRAINT; }

QString quoted(const QString& identifier) {
  return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

}  // namespace

QString zyqd(db::Connection& c, const QString& pstring) {
  const QStringList f = pstring.split(QLatin1Char('|'));
  if (f.size() < 4) return kFalse;
  const QString& date = f[0];
  const QString& time = f[1];
  const QString& card = f[2];
  const QString& slot = f[3];
  if (!isDate(date) || !isTime(time)) return kFalse;
  // An empty card would find every staff member who has none.
  if (card.isEmpty()) return kWrongCard;
  QString name;
  try {
    // The test for an earlier sign-in and the insert share the write lock, so two swipes at once
    // give one row and one confirmation.
    db::Transaction t(c);
    // The order makes a card held by several staff members resolve to the lowest id each time.
    const std::optional<db::Row> who =
        c.queryOne("SELECT id, name FROM employee WHERE qdkh = ? ORDER BY id LIMIT 1", {card});
    if (!who) return kWrongCard;
    name = who->text("name");
    const qint64 employee = who->integer("id");
    if (c.queryOne("SELECT id FROM timebook WHERE rq = ? AND employeeid = ? AND bsmc = ?", {date, employee, slot}))
      return name + slot + kAlreadySigned;
    c.exec("INSERT INTO timebook (id, rq, employeeid, qdtime, bsmc) VALUES (?, ?, ?, ?, ?)",
           {common::NextId(c, QStringLiteral("timebook")), date, employee, time, slot});
    t.commit();
    return name + slot + QStringLiteral("【") + date + QLatin1Char(' ') + time + QStringLiteral("】");
  } catch (const db::Error& e) {
    // A name is known only once the card was matched, so a constraint failure after that point is
    // answered as a repeated sign-in.
    if (isConstraint(e) && !name.isEmpty()) return name + slot + kAlreadySigned;
    return kFalse;
  } catch (const std::exception&) {
    return kFalse;
  }
}

QString copygz(db::Connection& c, const QString& pstring) {
  const QStringList f = pstring.split(QLatin1Char('|'));
  if (f.size() < 4) return kFalse;
  try {
    db::Transaction t(c);
    // Read before the target goes: a month copied onto itself keeps its rows, under new ids.
    const std::vector<db::Row> source =
        c.query("SELECT * FROM pay WHERE nf = ? AND yf = ? ORDER BY id", {f[0], f[1]});
    if (source.empty()) {
      t.commit();
      return kTrue;
    }
    QStringList columns, marks;
    // Columns come from the table itself, so one added to pay later is copied without a change
    // here.
    for (const db::Column& col : c.tableColumns(QStringLiteral("pay"))) {
      columns << col.name;
      marks << QStringLiteral("?");
    }
    QStringList names;
    for (const QString& n : columns) names << quoted(n);
    const QString insert = QStringLiteral("INSERT INTO pay (%1) VALUES (%2)").arg(names.join(u','), marks.join(u','));
    // Must follow the read of the source and the empty-source return, or a month without rows
    // would clear the target.
    c.exec("DELETE FROM pay WHERE nf = ? AND yf = ?", {f[2], f[3]});
    common::IdRun ids(c, QStringLiteral("pay"));
    for (const db::Row& row : source) {
      QVariantList values;
      for (const QString& n : columns) {
        // SQLite ignores case in column names, so a column declared as NF must still receive the
        // target year.
        if (n.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
          values << ids.next();
        else if (n.compare(QLatin1String("nf"), Qt::CaseInsensitive) == 0)
          values << f[2];
        else if (n.compare(QLatin1String("yf"), Qt::CaseInsensitive) == 0)
          values << f[3];
        else
          values << row.value(n);
      }
      c.exec(insert, values);
    }
    t.commit();
    return kTrue;
  } catch (const std::exception&) {
    return kFalse;
  }
}

}  // namespace admin
