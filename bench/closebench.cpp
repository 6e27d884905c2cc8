// closebench [--cache DIR] [--size large] [--lines 100000] [--lines-per-document 5] [--years 1] [--runs 3]: the
// month-end closing, the year-end closing and the rebuild of the server timed on a demo shop filled
// with posted sales, each run on a fresh copy of the filled account set. Prints figures; never fails
// on a time.
#include "benchsupport.h"

#include "platform/db/database.h"
#include "server/admin/closing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <functional>

namespace {

QTextStream out(stdout);

// Writers wait this long for the write lock before they fail with "busy" (db::Connection's default).
constexpr double kBusyTimeoutMs = 10000;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bench::FilledRootArgs args = bench::parseFilledRootArgs(app, 100000, 3, QStringLiteral("runs of each method"));
  const int runs = args.runs;
  QTemporaryDir temp(QDir::temp().filePath("closebench-XXXXXX"));
  const QString root = bench::filledRootOrReport(args, temp.path(), out);
  if (root.isEmpty()) return 1;
  const QString filled = QDir(root).filePath("data/darevar.gdb");
  {
    db::Connection c(filled, db::OpenMode::ReadOnly);
    out << "closebench: " << QThread::idealThreadCount() << " cores; subjects "
        << c.scalar("select count(*) from subject").toLongLong() << ", stock rows "
        << c.scalar("select count(*) from storegoods").toLongLong() << ", customers "
        << c.scalar("select count(*) from customer").toLongLong() << ", documents "
        << c.scalar("select count(*) from maincheck").toLongLong() << ", lines "
        << c.scalar("select count(*) from detailcheck").toLongLong() << ", journal "
        << c.scalar("select count(*) from subchange").toLongLong() << "; median of " << runs << " runs" << Qt::endl;
  }

  // Each run on its own copy, opened with the shipped settings (WAL, synchronous FULL, busy timeout).
  struct Method {
    QString what;
    std::function<QString(db::Connection&)> run;
  };
  const QList<Method> methods{
      {"yjc", [](db::Connection& c) { return admin::yjc(c, QStringLiteral("2024-12"), QStringLiteral("2024-12-31")); }},
      {"njc", [](db::Connection& c) { return admin::njc(c); }},
      {"xtcj false", [](db::Connection& c) { return admin::xtcj(c, QStringLiteral("false")); }},
      {"xtcj true", [](db::Connection& c) { return admin::xtcj(c, QStringLiteral("true")); }},
  };
  const QString copy = QDir(temp.path()).filePath("run.gdb");
  for (const Method& m : methods) {
    std::vector<double> ms;
    QString reply;
    for (int r = 0; r < runs; ++r) {
      for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(copy + suffix);
      db::Connection(filled, db::OpenMode::ReadOnly).backupTo(copy);
      db::Connection c(copy);
      QElapsedTimer t;
      t.start();
      reply = m.run(c);
      ms.push_back(t.nsecsElapsed() / 1e6);
    }
    const double median = bench::median(ms);
    out << QStringLiteral("%1: %2 ms (%3 of the busy timeout)").arg(m.what, -10).arg(median, 0, 'f', 1).arg(median / kBusyTimeoutMs, 0, 'f', 3)
        << "; reply " << reply << Qt::endl;
  }
  return 0;
}
