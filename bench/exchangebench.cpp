// exchangebench [--cache DIR] [--size large] [--lines 1000000] [--lines-per-document 5] [--runs 1]: the
// head-office export (dcalldata, everything ticked, all documents) timed on a demo shop filled with
// posted sales, with the size of each package file. Prints figures; never fails on a time.
#include "benchsupport.h"

#include "platform/db/database.h"
#include "server/admin/exchange.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

namespace {

QTextStream out(stdout);


}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bench::FilledRootArgs args = bench::parseFilledRootArgs(app, 1000000, 1, QStringLiteral("exports"));
  const int runs = args.runs;
  QTemporaryDir temp(QDir::temp().filePath("exchangebench-XXXXXX"));
  const QString root = bench::filledRootOrReport(args, temp.path(), out);
  if (root.isEmpty()) return 1;
  // The export only reads the account set: it runs on the filled root itself.
  db::Connection c(QDir(root).filePath("data/darevar.gdb"));
  out << "exchangebench: " << QThread::idealThreadCount() << " cores; customers "
      << c.scalar("select count(*) from customer").toLongLong() << ", goods " << c.scalar("select count(*) from goods").toLongLong()
      << ", stock rows " << c.scalar("select count(*) from storegoods").toLongLong() << ", documents "
      << c.scalar("select count(*) from maincheck").toLongLong() << ", lines "
      << c.scalar("select count(*) from detailcheck").toLongLong() << "; median of " << runs << " runs" << Qt::endl;

  const QString folder = QDir(temp.path()).filePath("outtemp");
  QDir().mkpath(folder);
  std::vector<double> ms;
  bool written = true;
  for (int r = 0; r < runs; ++r) {
    for (const QString& f : QDir(folder).entryList(QDir::Files)) QFile::remove(QDir(folder).filePath(f));
    QElapsedTimer t;
    t.start();
    written = admin::dcalldata(c, folder, bench::kExportEverything).written && written;
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  out << QStringLiteral("dcalldata, everything: %1 ms; reply %2").arg(bench::median(ms), 0, 'f', 1).arg(written ? "true" : "false")
      << Qt::endl;
  qint64 total = 0;
  for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
    out << QStringLiteral("  %1 %2 bytes").arg(f.fileName(), -16).arg(f.size(), 12) << Qt::endl;
    total += f.size();
  }
  out << QStringLiteral("  %1 %2 bytes").arg("total", -16).arg(total, 12) << Qt::endl;
  return written ? 0 : 1;
}
