// drafttimebench [--size large] [--runs 3]: the draft makers that write many drafts from a query's rows
// (进货单 from the stock alarm, 商品调价单, the stocktake) on the demo shop's whole stock. Each call holds the
// set for writing from its first draft to its last; the program prints how long, and how long another
// writer trying all the while waited at most, with the machine's load. Never fails on a time.
#include "benchsupport.h"

#include "platform/db/database.h"
#include "platform/transport/providersql.h"
#include "server/records/drafts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

QTextStream out(stdout);

QString load() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QStringLiteral("?");
}

// Another writer beside the maker: takes the set and gives it back again and again; the longest wait.
class Prober {
 public:
  explicit Prober(const QString& file) : thread_([this, file] { run(file); }) {}
  // Call exactly once before the Prober goes out of scope: destroying a thread that was not joined
  // ends the program, and a second join throws. longest_ can be a plain double because it is read
  // only after the join.
  double stop() {
    stop_ = true;
    thread_.join();
    return longest_;
  }

 private:
  void run(const QString& file) {
    // A connection of its own, since SQLite's write lock keeps out other connections, not the one
    // holding it.
    db::Connection c(file);
    while (!stop_) {
      QElapsedTimer t;
      t.start();
      try {
        // BEGIN IMMEDIATE asks for the write lock at once instead of at the first write, so this
        // statement is where the prober waits while a maker holds the set. ROLLBACK gives the lock
        // back with nothing changed.
        c.execScript("BEGIN IMMEDIATE");
        c.execScript("ROLLBACK");
      } catch (const db::Error&) {
        // Waited past the busy timeout: the wait is counted as it stands.
      }
      longest_ = std::max(longest_, t.nsecsElapsed() / 1e6);
      // The pause leaves the maker room to take the lock between two probes.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Atomic because main sets it while the thread polls it. Members are initialised in the order of
  // declaration, so thread_ has to stay last: the thread starts at once and uses both fields above
  // it.
  std::atomic<bool> stop_{false};
  double longest_ = 0;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("demo shop: small or large"), QStringLiteral("size"),
                                      QStringLiteral("large"));
  const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("calls of each maker"), QStringLiteral("n"),
                                      QStringLiteral("3"));
  parser.addOption(sizeOption);
  parser.addOption(runsOption);
  parser.process(app);
  // At least one run, because the maximum below is read from the list of times without testing it
  // for empty.
  const int runs = qMax(1, parser.value(runsOption).toInt());

  QTemporaryDir temp(QDir::temp().filePath(QStringLiteral("drafttimebench-XXXXXX")));
  const QString root = temp.path();
  QElapsedTimer made;
  made.start();
  try {
    bench::makeSalesRoot(root, parser.value(sizeOption), QStringLiteral("2024-01-01"));
  } catch (const std::exception& e) {
    out << "the shop was not made: " << e.what() << Qt::endl;
    return 1;
  }
  const QString file = QDir(root).filePath(QStringLiteral("data/darevar.gdb"));
  // Opened after makeSalesRoot has returned, so the makers run with this connection's own settings
  // and not with the synchronous OFF used while the shop was generated.
  db::Connection c(file);
  out << "drafttimebench: demo shop " << parser.value(sizeOption) << " made in " << made.elapsed() / 1000.0 << " s; "
      << c.scalar("SELECT count(*) FROM goods").toLongLong() << " goods, " << c.scalar("SELECT count(*) FROM storegoods").toLongLong()
      << " stock rows; load " << load() << Qt::endl;

  // The store with the most stock rows, which gives the stocktake its longest list.
  const qint64 store = c.scalar("SELECT storeid FROM storegoods GROUP BY storeid ORDER BY count(*) DESC LIMIT 1").toLongLong();
  struct Maker {
    const char* what;
    std::function<QString(records::DraftContext&, const QString&)> call;
    QString sql;
  };
  // Each maker gets its SQL through the same call shape. The stocktake adds 1 for an even goodsid
  // and takes 1 off for an odd one: with 10 in stock, goods 8 counts 11 and goods 7 counts 9, so
  // no row agrees with its stock.
  const std::vector<Maker> makers{
      {"进货单 from the stock alarm, every goods item",
       [](records::DraftContext& ctx, const QString& sql) { return records::makejhd_query(ctx, sql, QStringLiteral("库存下限报警")); },
       QStringLiteral("select id, 5 as tznumber from goods order by id")},
      {"商品调价单, every stock row",
       [](records::DraftContext& ctx, const QString& sql) { return records::maketjd_query(ctx, sql); },
       QStringLiteral("select s.storeid, s.goodsid, s.kcnumber, g.jhprice from storegoods s join goods g on g.id = s.goodsid "
                      "order by s.storeid, s.goodsid")},
      {"stocktake of the largest store, every row off by one",
       [](records::DraftContext& ctx, const QString& sql) { return records::pypk_qdetail(ctx, sql); },
       QStringLiteral("select storeid, goodsid, kcnumber as pdnumber, kcnumber + (case when goodsid % 2 = 0 then 1 else -1 end) "
                      "as reallynumber, kcmoney as pdmoney from storegoods where storeid = %1 order by goodsid")
           .arg(store)},
  };
  double longestHeld = 0;
  for (const Maker& m : makers) {
    std::vector<double> held, waited;
    qint64 rows = 0, drafts = 0, lines = 0;
    for (int run = 0; run < runs; ++run) {
      // The highest ids before the call; whatever lies above them afterwards was written by this
      // run, both for counting and for deleting.
      const qint64 lastHead = c.scalar("SELECT ifnull(max(id), 0) FROM maincheck").toLongLong();
      const qint64 lastLine = c.scalar("SELECT ifnull(max(id), 0) FROM detailcheck").toLongLong();
      double readMs = 0;
      records::DraftContext ctx{c, QStringLiteral("超级用户"), QStringLiteral("2024-03-05"), [](const QString&) { return true; },
                                [&](const QString& sql) {
                                  // The maker reads its query through this callback, which notes
                                  // the time spent and the number of rows in the variables
                                  // outside.
                                  QElapsedTimer t;
                                  t.start();
                                  std::vector<db::Row> r = transport::GuardedReader(c).rows(sql);
                                  readMs = t.nsecsElapsed() / 1e6;
                                  rows = qint64(r.size());
                                  return r;
                                },
                                [](const QString& cause) { out << "failed: " << cause << Qt::endl; }};
      // Started before the clock, so it is already competing when the maker takes the set.
      Prober prober(file);
      QElapsedTimer t;
      t.start();
      const QString reply = m.call(ctx, m.sql);
      const double total = t.nsecsElapsed() / 1e6;
      // Stopped right after the call, before the counting and the deletes, so that waiting for the
      // clean-up transaction does not enter the figure.
      waited.push_back(prober.stop());
      if (reply == QStringLiteral("false")) {
        out << m.what << ": the maker answered false" << Qt::endl;
        return 1;
      }
      // The query is read before the set is taken; the rest is the call's one transaction.
      held.push_back(total - readMs);
      // Overwritten by each run, so the line printed for a maker shows the counts of its last one.
      drafts = c.scalar("SELECT count(*) FROM maincheck WHERE id > ?", {lastHead}).toLongLong();
      lines = c.scalar("SELECT count(*) FROM detailcheck WHERE id > ?", {lastLine}).toLongLong();
      // The next run on the same set.
      db::Transaction clear(c);
      // Removes the run's lines and heads in one transaction, so the next run meets the same
      // number of documents and is timed on equal terms.
      c.exec("DELETE FROM detailcheck WHERE id > ?", {lastLine});
      c.exec("DELETE FROM maincheck WHERE id > ?", {lastHead});
      clear.commit();
    }
    const double longest = *std::max_element(held.begin(), held.end());
    // Carries the worst time across all makers to the closing line.
    longestHeld = std::max(longestHeld, longest);
    out << QStringLiteral("%1: %2 rows, %3 drafts, %4 lines; set held median %5 ms, longest %6 ms; another writer waited at most %7 ms")
               .arg(QString::fromUtf8(m.what))
               .arg(rows)
               .arg(drafts)
               .arg(lines)
               .arg(bench::median(held), 0, 'f', 1)
               .arg(longest, 0, 'f', 1)
               .arg(*std::max_element(waited.begin(), waited.end()), 0, 'f', 1)
        << Qt::endl;
  }
  out << QStringLiteral("longest time the set was held: %1 ms (%2 calls of each maker); load %3").arg(longestHeld, 0, 'f', 1).arg(runs).arg(load())
      << Qt::endl;
  // Long times do not change the exit code; 1 is returned only when the shop was not made or a
  // maker answered false.
  return 0;
}
