// importbench [--cache DIR] [--size large] [--lines 1000000] [--lines-per-document 5]: the branch
// import (dralldata) of the head-office package of everything, timed into a fresh branch set, then a
// second run of the same package, which adds nothing, then a third after 客户清理 removed 5,000 of the
// branch's customers who hold documents there: the package brings them back to their documents. The
// branch numbers apart ("FD") as a branch must. Prints figures; never fails on a time.
#include "benchsupport.h"

#include "common/settings.h"
#include "platform/db/database.h"
#include "server/admin/exchange.h"
#include "server/admin/exchangeimport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

namespace {

QTextStream out(stdout);


qint64 count(db::Connection& c, const char* table) { return c.scalar(QStringLiteral("select count(*) from %1").arg(table)).toLongLong(); }

constexpr int kReturning = 5000;

// A root cached before customers kept the closed years' 购买次数 lacks the column a session's opening
// adds (server/host/tglasses.cpp); the bench opens its sets directly and adds it the same way.
void addOpeningColumns(db::Connection& c) {
  if (!c.queryOne(QStringLiteral("SELECT 1 FROM pragma_table_info('customer') WHERE name = 'qcgmcs'")))
    c.exec(QStringLiteral("ALTER TABLE customer ADD COLUMN qcgmcs REAL"));
}

// 客户清理's removal (admin::khclear) of up to kReturning customers who hold documents here; answers how many.
qint64 removeCustomersWithDocuments(db::Connection& c) {
  db::Transaction t(c);
  const QString chosen = QStringLiteral("SELECT id FROM customer WHERE id IN (SELECT customerid FROM maincheck) ORDER BY id LIMIT %1").arg(kReturning);
  for (const char* table : {"customerbl", "customerbz", "customergoods"})
    c.exec(QStringLiteral("DELETE FROM %1 WHERE customerid IN (%2)").arg(QLatin1String(table), chosen));
  c.exec(QStringLiteral("CREATE TEMP TABLE removed AS ") + chosen);
  c.exec(QStringLiteral("DELETE FROM customer WHERE id IN (SELECT id FROM removed)"));
  const qint64 n = count(c, "removed");
  c.exec(QStringLiteral("DROP TABLE removed"));
  t.commit();
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bench::FilledRootArgs args = bench::parseFilledRootArgs(app, 1000000);
  QTemporaryDir temp(QDir::temp().filePath("importbench-XXXXXX"));
  const QString root = bench::filledRootOrReport(args, temp.path(), out);
  if (root.isEmpty()) return 1;
  // The export writes its last-id rows: it runs on a copy, so the cached root stays as it was.
  const QString headFile = QDir(temp.path()).filePath("head.gdb");
  {
    db::Connection cached(QDir(root).filePath("data/darevar.gdb"), db::OpenMode::ReadOnly);
    cached.backupTo(headFile);
  }
  db::Connection head(headFile);
  addOpeningColumns(head);
  const QString folder = QDir(temp.path()).filePath("intemp");
  QDir().mkpath(folder);
  if (!admin::dcalldata(head, folder, bench::kExportEverything).written) {
    out << "the export failed" << Qt::endl;
    return 1;
  }
  const QString branchFile = QDir(temp.path()).filePath("branch.gdb");
  if (!QFile::copy(QDir(root).filePath("data/darevar_backup.gdb"), branchFile)) {
    out << "no template account set" << Qt::endl;
    return 1;
  }
  QFile(branchFile).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  db::Connection branch(branchFile);
  addOpeningColumns(branch);
  // A branch numbers its partners and documents apart from the head office before it takes a package
  // (dralldata refuses one that would share its numbers).
  {
    db::Transaction t(branch);
    for (const char* kind : {"零售客户", "批发客户", "供货商", "单据"})
      common::WriteSetting(branch, QStringLiteral("自动编号配置"), QString::fromUtf8(kind) + QStringLiteral("自动编号前缀"), QStringLiteral("FD"));
    t.commit();
  }
  out << "importbench: " << QThread::idealThreadCount() << " cores; package of customers " << count(head, "customer") << ", goods "
      << count(head, "goods") << ", stock rows " << count(head, "storegoods") << ", documents " << count(head, "maincheck") << ", lines "
      << count(head, "detailcheck") << Qt::endl;

  bool ok = true;
  for (const char* run : {"first run (fresh branch)", "second run (nothing added)", "third run (customers back after 客户清理)"}) {
    if (QString::fromUtf8(run).startsWith(QLatin1String("third"))) {
      const qint64 removed = removeCustomersWithDocuments(branch);
      out << "客户清理 removed " << removed << " customers who hold documents at the branch; customers left " << count(branch, "customer")
          << Qt::endl;
    }
    QElapsedTimer t;
    t.start();
    const QString reply = admin::dralldata(branch, folder, {});
    const double ms = t.nsecsElapsed() / 1e6;
    ok = ok && reply == QLatin1String("true");
    out << QStringLiteral("dralldata, %1: %2 ms; reply %3; branch documents %4, lines %5, customers %6")
               .arg(QString::fromUtf8(run))
               .arg(ms, 0, 'f', 1)
               .arg(reply)
               .arg(count(branch, "maincheck"))
               .arg(count(branch, "detailcheck"))
               .arg(count(branch, "customer"))
        << Qt::endl;
  }
  return ok ? 0 : 1;
}
