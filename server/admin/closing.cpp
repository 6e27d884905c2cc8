#include "closing.h"

#include "common/diskfull.h"
#include "common/exchangemarks.h"
#include "common/movementsums.h"
#include "common/replies.h"
#include "common/settings.h"
#include "platform/db/diskfull.h"
#include "platform/db/numbers.h"

#include <QDate>

#include <optional>
#include <stdexcept>
#include <vector>

namespace admin {

namespace {

const QString kOpenMonth = QStringLiteral("本月");
const QString kProfit = QStringLiteral("利润");
const QString kCapital = QStringLiteral("期初资本");
const QString kIncome = QStringLiteral("%/收入成果类%");
const QString kExpense = QStringLiteral("%/费用成本类%");
const QString kAssets = QStringLiteral("%/资产类%");
const QString kLiabilities = QStringLiteral("%/负债类%");

QString failed() { return common::reply::Status(false); }

QString failureCause(const std::exception& e) {
  return db::isDiskFull(e) ? common::reply::kDiskFull : QString::fromUtf8(e.what());
}

// Keeps the cause of a failure for the log; a busy set goes on to the caller.
void noteFailure(const std::exception& e, QString* why, const QString& where = {}) {
  if (isBusy(e)) throw;
  if (why) *why = where.isEmpty() ? failureCause(e) : where + QStringLiteral(": ") + failureCause(e);
}

double classSum(db::Connection& c, const QString& column, const QString& pattern) {
  return db::valueReal(c.scalar(QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM subject WHERE class LIKE ?").arg(column), {pattern}));
}

// The open month's row: the first whose yf is "本月".
std::optional<db::Row> openMonth(db::Connection& c) {
  return c.queryOne("SELECT id, qsdate FROM monthtable WHERE yf = ? COLLATE NOCASE ORDER BY id LIMIT 1", {kOpenMonth});
}

// A business date as the client sends it, four-digit year, two-digit month and day joined by "-";
// read by hand so that no locale or process-wide date setting plays a part.
std::optional<QDate> parseDate(const QString& text) {
  if (text.size() != 10 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')) return std::nullopt;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) return std::nullopt;
  const QDate d(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
  if (!d.isValid()) return std::nullopt;
  return d;
}

QString dateText(const QDate& d) { return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day()); }

// Whole-table steps shared by the year-end closing and the rebuild.
const QStringList kPeriodTables{QStringLiteral("monthtable"), QStringLiteral("submonth"), QStringLiteral("subchange"),
                                QStringLiteral("detailcheck"), QStringLiteral("maincheck"), QStringLiteral("timebook"),
                                QStringLiteral("news")};

// The library zeroes every page a delete frees (secure delete, the distribution's default), so
// emptying a year's lines and documents wrote nearly the whole set into the log at the commit (229
// of 242 MB at a million lines, two thirds of the year-end's time). FAST zeroes only what is
// written anyway: the freed pages keep their old bytes in the file until they are used again, as
// the pages of every database without secure delete do.
class FreedPagesUnwritten {
 public:
  explicit FreedPagesUnwritten(db::Connection& c) : c_(c), before_(c.scalar(QStringLiteral("PRAGMA secure_delete")).toLongLong()) {
    c_.exec(QStringLiteral("PRAGMA secure_delete=FAST"));
  }
  ~FreedPagesUnwritten() {
    try {
      c_.exec(before_ == 2 ? QStringLiteral("PRAGMA secure_delete=FAST") : QStringLiteral("PRAGMA secure_delete=%1").arg(before_));
    } catch (const std::exception&) {
      // The connection keeps FAST; it changes no row.
    }
  }
  FreedPagesUnwritten(const FreedPagesUnwritten&) = delete;
  FreedPagesUnwritten& operator=(const FreedPagesUnwritten&) = delete;

 private:
  db::Connection& c_;
  qint64 before_;
};

void emptyPeriodTables(db::Connection& c, bool withMessageLog) {
  const FreedPagesUnwritten fast(c);
  for (const QString& t : kPeriodTables) c.exec(QStringLiteral("DELETE FROM ") + t);
  if (withMessageLog) c.exec("DELETE FROM noteinout");
  c.exec("DELETE FROM systemset WHERE mkey = '期初建帐' AND name = '是否为期初建帐阶段'");
  // The movement sums follow the lines that are left.
  common::RebuildMovementSums(c);
}

// Profit, income and expense start every year from nothing.
void clearResultSubjects(db::Connection& c) {
  c.exec("UPDATE subject SET qcmoney = 0, ljmoney = 0, bymoney = 0 WHERE name = ? OR class LIKE ? OR class LIKE ?",
         {kProfit, kIncome, kExpense});
}

// Runs a whole-set change in one IMMEDIATE transaction: any failure leaves the set as it was.
template <typename Steps>
QString allOrNothing(db::Connection& c, const QString& done, QString* why, Steps steps) {
  try {
    db::Transaction t(c);
    steps();
    t.commit();
    return done;
  } catch (const std::exception& e) {
    noteFailure(e, why);
    return failed();
  }
}

}  // namespace

bool isBusy(const std::exception& e) {
  const auto* error = dynamic_cast<const db::Error*>(&e);
  return error && error->isBusy();
}

QString yjc(db::Connection& c, const QString& pstring, const QString& workDate, QString* why) {
  const auto refuse = [&](const QString& cause) {
    if (why) *why = cause;
    return failed();
  };
  // The transaction comes first: sums, open month and snapshots are read under the write lock, so a
  // sale posted meanwhile is either wholly in this month or wholly in the next, and a second
  // closing waits and then finds the new month not yet due.
  db::Transaction t(c);
  try {
    const double income = classSum(c, QStringLiteral("bymoney"), kIncome);
    const double expense = classSum(c, QStringLiteral("bymoney"), kExpense);
    const std::optional<db::Row> month = openMonth(c);
    if (!month) return refuse(QStringLiteral("no open month: the set is in its opening stage"));
    const std::optional<QDate> today = parseDate(workDate);
    if (!today) return refuse(QStringLiteral("the business date is no year-month-day date"));
    if (month->text("qsdate") > workDate)
      return refuse(QStringLiteral("the business date %1 lies before the open month's start %2").arg(workDate, month->text("qsdate")));
    const qint64 monthId = month->integer("id");

    c.exec("UPDATE monthtable SET zzdate = ?, yf = ? WHERE id = ?", {workDate, pstring, monthId});
    common::IdRun ids(c, QStringLiteral("submonth"));
    for (const db::Row& s : c.query("SELECT id, name, bymoney FROM subject ORDER BY id")) {
      const double moved = s.text("name") == kProfit ? income - expense : s.real("bymoney");
      c.exec("INSERT INTO submonth (id, monthid, subjectid, bymoney) VALUES (?, ?, ?, ?)",
             {ids.next(), monthId, s.integer("id"), moved});
    }
    c.exec("INSERT INTO monthtable (id, yf, qsdate) VALUES (?, ?, ?)",
           {common::NextId(c, QStringLiteral("monthtable")), kOpenMonth, dateText(today->addDays(1))});
    c.exec("UPDATE subject SET bymoney = 0");
    t.commit();
    return kMonthClosed;
  } catch (const std::exception& e) {
    if (isBusy(e)) throw;
    return refuse(failureCause(e));
  }
}

QString fyj(db::Connection& c, QString* why) {
  const auto refuse = [&](const QString& reply, const QString& cause) {
    if (why) *why = cause;
    return reply;
  };
  db::Transaction t(c);
  try {
    const qint64 months = db::valueInteger(c.scalar("SELECT COUNT(*) FROM monthtable"));
    if (months == 0) return refuse(kReopenInOpeningStage, QStringLiteral("no month: the set is in its opening stage"));
    if (months == 1) return refuse(kReopenNeverClosed, QStringLiteral("no month has been closed"));
    const std::optional<db::Row> open = openMonth(c);
    if (!open) return refuse(failed(), QStringLiteral("no open month"));
    c.exec("DELETE FROM monthtable WHERE id = ?", {open->integer("id")});
    const qint64 last = db::valueInteger(c.scalar("SELECT MAX(id) FROM monthtable"));
    // NULL as in every month opened by posting or by yjc.
    c.exec("UPDATE monthtable SET zzdate = NULL, yf = ? WHERE id = ?", {kOpenMonth, last});
    c.exec("UPDATE subject SET bymoney = COALESCE(bymoney, 0) + "
           "(SELECT SUM(COALESCE(m.bymoney, 0)) FROM submonth m WHERE m.monthid = ?1 AND m.subjectid = subject.id) "
           "WHERE id IN (SELECT subjectid FROM submonth WHERE monthid = ?1)",
           {last});
    c.exec("DELETE FROM submonth WHERE monthid = ?", {last});
    t.commit();
    return kMonthReopened;
  } catch (const std::exception& e) {
    if (isBusy(e)) throw;
    return refuse(failed(), failureCause(e));
  }
}

QString njc(db::Connection& c, const QString& workDate, QString* why) {
  std::optional<qint64> waiting;
  const QString reply = allOrNothing(c, kYearClosed, why, [&] {
    // Read under the write lock: a document stored meanwhile counts.
    if (const qint64 n = common::DocumentsNotExported(c); n > 0) {
      waiting = n;
      throw std::runtime_error(QStringLiteral("%1 documents after the last export").arg(n).toStdString());
    }
    const double assets = classSum(c, QStringLiteral("ljmoney"), kAssets);
    const double liabilities = classSum(c, QStringLiteral("ljmoney"), kLiabilities);
    c.exec("UPDATE subject SET bymoney = 0, qcmoney = ljmoney");
    clearResultSubjects(c);
    c.exec("UPDATE subject SET bymoney = 0, qcmoney = ?, ljmoney = ? WHERE name = ?",
           {assets - liabilities, assets - liabilities, kCapital});
    // Most stock rows did not move in the year: only those that did are written.
    c.exec("UPDATE storegoods SET qckcnumber = kcnumber, qckcmoney = kcmoney WHERE qckcnumber IS NOT kcnumber OR qckcmoney IS NOT kcmoney");
    // Her 购买次数 runs on; what the closed years counted is kept, so that counting her figures again
    // from the documents left (after 客户清理) starts from it.
    c.exec("UPDATE customer SET qcyfmoney = yfmoney, qcysmoney = ysmoney, qcxfmoney = xfmoney, qcjf = jf, qcgmcs = gmcs");
    c.exec("UPDATE goodsinout SET qcjjnumber = jjnumber, qcjjmoney = jjmoney, qcjcnumber = jcnumber, qcjcmoney = jcmoney");
    emptyPeriodTables(c, true);
    // The new year begins the day after the business date, as a month closed on it does; a call
    // without a date keeps the day an earlier year-end kept.
    if (const std::optional<QDate> today = parseDate(workDate))
      common::WriteSetting(c, QString::fromUtf8(common::kYearStartGroup), QString::fromUtf8(common::kYearStartName),
                           dateText(today->addDays(1)));
  });
  return waiting ? YearEndExportFirst(*waiting) : reply;
}

QString xtcj(db::Connection& c, const QString& pstring, QString* why) {
  return allOrNothing(c, kRebuilt, why, [&] {
    emptyPeriodTables(c, false);
    c.exec("UPDATE storegoods SET kcnumber = qckcnumber, kcmoney = qckcmoney WHERE kcnumber IS NOT qckcnumber OR kcmoney IS NOT qckcmoney");
    c.exec("UPDATE subject SET ljmoney = qcmoney, bymoney = 0");
    clearResultSubjects(c);
    c.exec("UPDATE customer SET ysmoney = qcysmoney, yfmoney = qcyfmoney, xfmoney = qcxfmoney, jf = qcjf");
    c.exec("UPDATE goodsinout SET jjnumber = qcjjnumber, jjmoney = qcjjmoney, jcnumber = qcjcnumber, jcmoney = qcjcmoney");
    if (pstring == common::reply::kTrue) {
      c.exec("UPDATE storegoods SET qckcnumber = 0, qckcmoney = 0, kcnumber = 0, kcmoney = 0");
      c.exec("UPDATE subject SET ljmoney = 0, qcmoney = 0");
      c.exec("UPDATE customer SET qcysmoney = 0, ysmoney = 0, qcyfmoney = 0, yfmoney = 0, qcxfmoney = 0, xfmoney = 0, "
             "qcjf = 0, jf = 0");
      c.exec("UPDATE goodsinout SET qcjjnumber = 0, jjnumber = 0, qcjjmoney = 0, jjmoney = 0, qcjcnumber = 0, jcnumber = 0, "
             "qcjcmoney = 0, jcmoney = 0");
    }
  });
}

bool errorcl(db::Connection& c, QString* why) {
  // The columns come from the tables themselves, so that a column added later is cleared too.
  // Each statement stands on its own: clearing again is harmless.
  QString where;
  try {
    for (const char* table : {"customer", "detailcheck", "maincheck", "storegoods", "subchange"}) {
      where = QString::fromLatin1(table);
      for (const db::Column& col : c.tableColumns(QString::fromLatin1(table))) {
        if (!col.isNumeric() || col.isInteger()) continue;
        where = QString::fromLatin1(table) + QLatin1Char('.') + col.name;
        const QString name = QLatin1Char('"') + QString(col.name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        c.exec(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %2 > -0.00001 AND %2 < 0.00001").arg(QLatin1String(table), name));
      }
    }
    // A line's amount cleared to 0 may leave its side with nothing moved: the sums are made again.
    where = QStringLiteral("movement sums");
    db::Transaction t(c);
    common::RebuildMovementSums(c);
    t.commit();
    return true;
  } catch (const std::exception& e) {
    noteFailure(e, why, where);
    return false;
  }
}

bool khclear(db::Connection& c, QString* why) {
  QString where = QStringLiteral("customer");
  try {
    std::vector<qint64> candidates;
    for (const db::Row& r : c.query("SELECT id FROM customer WHERE class LIKE '/零售客户%' AND COALESCE(ysmoney, 0) = 0 "
                                    "AND COALESCE(yfmoney, 0) = 0 ORDER BY id"))
      candidates.push_back(r.integer("id"));
    for (const qint64 id : candidates) {
      where = QStringLiteral("customer %1").arg(id);
      db::Transaction t(c);
      // Read again under the write lock: a sale posted since the list was read may have left a balance.
      if (!c.queryOne("SELECT id FROM customer WHERE id = ? AND COALESCE(ysmoney, 0) = 0 AND COALESCE(yfmoney, 0) = 0", {id}))
        continue;
      for (const char* table : {"customerbl", "customerbz", "customergoods"})
        c.exec(QStringLiteral("DELETE FROM %1 WHERE customerid = ?").arg(QLatin1String(table)), {id});
      c.exec("DELETE FROM customer WHERE id = ?", {id});
      t.commit();
    }
    return true;
  } catch (const std::exception& e) {
    noteFailure(e, why, where);
    return false;
  }
}

}  // namespace admin
