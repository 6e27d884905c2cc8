// importbench [--cache DIR] [--size large] [--lines 1000000] [--lines-per-document 5]: the branch
// import (dralldata) of the head-office package of everything, timed into a fresh branch set, then a
// second run of the same package, which adds nothing. Prints figures; never fails on a time.
#include "benchsupport.h"

#include "platform/db/database.h"
#include "server/admin/exchange.h"
#include "server/admin/exchangeimport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

namespace {

QTextStream out(stdout);

// Every check box with its "all" option, all documents, the users (as exchangebench).
const QString kEverything = QStringLiteral(
    "CheckBox1=true|RadioButton1=true|RadioButton2=false|CheckBox2=true|RadioButton3=true|RadioButton4=false|"
    "CheckBox3=true|RadioButton5=true|RadioButton6=false|CheckBox4=true|RadioButton7=true|RadioButton8=false|"
    "CheckBox5=true|RadioButton9=false|RadioButton10=true|RadioButton11=false|CheckBox6=true|RadioButton12=true|"
    "RadioButton13=false|RadioButton14=false|edit1=|edit2=|edit3=|edit4=");

qint64 count(db::Connection& c, const char* table) { return c.scalar(QStringLiteral("select count(*) from %1").arg(table)).toLongLong(); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption cacheOption("cache", "folder that keeps the filled root between runs", "DIR");
  const QCommandLineOption sizeOption("size", "demo size (default large)", "SIZE", "large");
  const QCommandLineOption linesOption("lines", "document lines of posted sales (default 1000000)", "N", "1000000");
  const QCommandLineOption perDocOption("lines-per-document", "lines of each sale (default 5)", "K", "5");
  parser.addOptions({cacheOption, sizeOption, linesOption, perDocOption});
  parser.addHelpOption();
  parser.process(app);

  QTemporaryDir temp(QDir::temp().filePath("importbench-XXXXXX"));
  QString root;
  try {
    root = bench::filledSalesRoot(parser.value(cacheOption), temp.path(), parser.value(sizeOption),
                                  parser.value(linesOption).toLongLong(), qMax(1, parser.value(perDocOption).toInt()), out);
  } catch (const std::exception& e) {
    out << "cannot fill the root: " << e.what() << Qt::endl;
    return 1;
  }
  // The export writes its last-id rows: it runs on a copy, so the cached root stays as it was.
  const QString headFile = QDir(temp.path()).filePath("head.gdb");
  {
    db::Connection cached(QDir(root).filePath("data/darevar.gdb"), db::OpenMode::ReadOnly);
    cached.backupTo(headFile);
  }
  db::Connection head(headFile);
  const QString folder = QDir(temp.path()).filePath("intemp");
  QDir().mkpath(folder);
  if (!admin::dcalldata(head, folder, kEverything).written) {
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
  out << "importbench: " << QThread::idealThreadCount() << " cores; package of customers " << count(head, "customer") << ", goods "
      << count(head, "goods") << ", stock rows " << count(head, "storegoods") << ", documents " << count(head, "maincheck") << ", lines "
      << count(head, "detailcheck") << Qt::endl;

  bool ok = true;
  for (const char* run : {"first run (fresh branch)", "second run (nothing added)"}) {
    QElapsedTimer t;
    t.start();
    const QString reply = admin::dralldata(branch, folder, {});
    const double ms = t.nsecsElapsed() / 1e6;
    ok = ok && reply == QLatin1String("true");
    out << QStringLiteral("dralldata, %1: %2 ms; reply %3; branch documents %4, lines %5")
               .arg(QLatin1String(run))
               .arg(ms, 0, 'f', 1)
               .arg(reply)
               .arg(count(branch, "maincheck"))
               .arg(count(branch, "detailcheck"))
        << Qt::endl;
  }
  return ok ? 0 : 1;
}
