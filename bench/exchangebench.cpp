// exchangebench [--cache DIR] [--size large] [--lines 1000000] [--lines-per-document 5] [--runs 1]: the
// head-office export (dcalldata, everything ticked, all documents) timed on a demo shop filled with
// posted sales, with the size of each package file. Prints figures; never fails on a time.
#include "benchsupport.h"

#include "platform/db/database.h"
#include "server/admin/exchange.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

namespace {

QTextStream out(stdout);

// Every check box with its "all" option, all documents, the users.
const QString kEverything = QStringLiteral(
    "CheckBox1=true|RadioButton1=true|RadioButton2=false|CheckBox2=true|RadioButton3=true|RadioButton4=false|"
    "CheckBox3=true|RadioButton5=true|RadioButton6=false|CheckBox4=true|RadioButton7=true|RadioButton8=false|"
    "CheckBox5=true|RadioButton9=false|RadioButton10=true|RadioButton11=false|CheckBox6=true|RadioButton12=true|"
    "RadioButton13=false|RadioButton14=false|edit1=|edit2=|edit3=|edit4=");

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption cacheOption("cache", "folder that keeps the filled root between runs", "DIR");
  const QCommandLineOption sizeOption("size", "demo size (default large)", "SIZE", "large");
  const QCommandLineOption linesOption("lines", "document lines of posted sales (default 1000000)", "N", "1000000");
  const QCommandLineOption perDocOption("lines-per-document", "lines of each sale (default 5)", "K", "5");
  const QCommandLineOption runsOption("runs", "exports; the median is printed (default 1)", "R", "1");
  parser.addOptions({cacheOption, sizeOption, linesOption, perDocOption, runsOption});
  parser.addHelpOption();
  parser.process(app);

  const QString size = parser.value(sizeOption);
  const qint64 lines = parser.value(linesOption).toLongLong();
  const int perDocument = qMax(1, parser.value(perDocOption).toInt());
  const int runs = qMax(1, parser.value(runsOption).toInt());

  QTemporaryDir temp(QDir::temp().filePath("exchangebench-XXXXXX"));
  QString root;
  try {
    root = bench::filledSalesRoot(parser.value(cacheOption), temp.path(), size, lines, perDocument, out);
  } catch (const std::exception& e) {
    out << "cannot fill the root: " << e.what() << Qt::endl;
    return 1;
  }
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
    written = admin::dcalldata(c, folder, kEverything).written && written;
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
