// What the benchmarks share: a demo root made once and copied per run, sales as the entry window
// sends them, and the server's own writer and posting called in-process on a database connection.
#pragma once

#include "platform/db/database.h"
#include "server/host/localtables.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <vector>

namespace bench {

// Demo shop of the size named ("small" or "large") written into root through the record writers,
// ready for sales: negative stock allowed (so that long runs never run out), the opening phase
// closed with the month starting at monthStart. Throws std::runtime_error.
void makeSalesRoot(const QString& root, const QString& size, const QString& monthStart);

// The demo shop of that size (made by makeSalesRoot, the month open from 2024-01-01) filled with posted
// sales (every third one a 批发单) spread over the years from 2024, stored and posted with the server's
// writer and posting in this process until it holds lines document lines a year; progress lines go to
// log. The root is cacheDir/<size>-<lines> (…-<years>y past one year), or scratch/root without a cache;
// a root that an earlier call with the same arguments finished is taken as it is, one cut short is made
// again. Answers the root; throws.
QString filledSalesRoot(const QString& cacheDir, const QString& scratch, const QString& size, qint64 lines,
                        int perDocument, QTextStream& log, int years = 1);

// The options of a benchmark on a filled root: --cache, --size, --lines, --lines-per-document, --years,
// and --runs when defaultRuns is above 0 (runsWhat names what is run). Parses the program's arguments.
struct FilledRootArgs {
  QString cache{};
  QString size{};
  qint64 lines = 0;
  int perDocument = 5;
  int years = 1;
  int runs = 1;
};
FilledRootArgs parseFilledRootArgs(const QCoreApplication& app, qint64 defaultLines, int defaultRuns = 0,
                                   const QString& runsWhat = QStringLiteral("runs"));

// filledSalesRoot for the parsed options; empty after printing why to log when the root cannot be filled.
QString filledRootOrReport(const FilledRootArgs& args, const QString& scratch, QTextStream& log);

// The exchange request that ticks every check box with its "all" option, all documents and the users.
extern const QString kExportEverything;

// Copies every file under from into to (made when missing).
void copyTree(const QString& from, const QString& to);

// One document as the entry window stores it: the head and the lines as writecheckinfo takes them.
struct SaleText {
  QString wname;  // "零售单录入" or "批发单录入"
  QString djtype;
  QString head;
  QString lines;
};

// Sales from the head store over the goods it keeps and the shop's customers, paid in cash.
class SaleMaker {
 public:
  explicit SaleMaker(db::Connection& c);
  // Sale number i (the same i gives the same sale) of lineCount lines dated date; every wholesaleEvery-th
  // one a 批发单 to a wholesale customer (0: retail only).
  SaleText make(qint64 i, int lineCount, const QString& date, int wholesaleEvery = 0) const;
  qint64 goodsCount() const { return qint64(goods_.size()); }

 private:
  struct Goods {
    qint64 id;
    double price;
  };
  qint64 store_ = 0;
  std::vector<Goods> goods_;
  std::vector<qint64> retail_, wholesale_;
};

// The server's writer and posting called directly on one connection, with the layout lookup the
// sessions use: the same statements in the same transactions, without the transport and sessions.
class DirectPoster {
 public:
  DirectPoster(db::Connection& c, host::LocalTables& local, QString userName, QString workDate);
  // writecheckinfo "添加" then shcheck "审核"; the shcheck reply ("true" when posted), or the
  // writer's answer when it stored nothing.
  QString post(const SaleText& sale);
  void setWorkDate(const QString& date) { date_ = date; }

 private:
  db::Connection& c_;
  host::LocalTables& local_;
  QString user_, date_;
};

// Median of the values (they are sorted in place).
double median(std::vector<double>& values);

}  // namespace bench
