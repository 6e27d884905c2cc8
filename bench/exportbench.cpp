// exportbench [--rows N] [--columns C]: the print window's spreadsheet export of a print table of N rows
// and C columns (100,000 by 10 unless told), timed, with the resident memory before and after and its
// peak. Prints figures; never fails on a time.
#include "client/printing/printtables.h"
#include "client/printing/spreadsheet.h"
#include "data/rootgen.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>

namespace {

// Resident and peak resident memory of this process in MB (/proc/self/status).
std::pair<double, double> memoryMb() {
  // Hands freed heap pages back to the kernel first, so the resident figure counts memory still
  // held rather than what the allocator keeps for reuse. The recorded peak is not lowered by this.
  malloc_trim(0);
  QFile f(QStringLiteral("/proc/self/status"));
  double rss = 0, peak = 0;
  if (f.open(QIODevice::ReadOnly))
    for (const QByteArray& line : f.readAll().split('\n')) {
      // The line "VmRSS:\t  20480 kB" becomes the parts "VmRSS:", "20480" and "kB"; 20480 / 1024
      // gives 20 MB.
      const QList<QByteArray> parts = line.simplified().split(' ');
      if (parts.size() < 2) continue;
      if (parts[0] == "VmRSS:") rss = parts[1].toDouble() / 1024;
      if (parts[0] == "VmHWM:") peak = parts[1].toDouble() / 1024;
    }
  return {rss, peak};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser args;
  args.addOption({"rows", "rows of the print table", "N", "100000"});
  args.addOption({"columns", "columns of the print table", "C", "10"});
  args.process(app);
  // Text that is no number turns into 0, so "--rows abc" exports a table without data rows.
  const int rows = args.value("rows").toInt(), columns = args.value("columns").toInt();
  QTextStream out(stdout);

  QTemporaryDir dir;
  rootgen::buildLocalTable(dir.path(), "printset");
  printing::PrintStore store(dir.filePath("printset.db"));
  db::Connection& layouts = store.layouts();
  db::Connection& tables = store.tables();
  {
    db::Transaction t(layouts);
    for (int c = 1; c <= columns; ++c)
      layouts.exec("INSERT INTO printset (pname, setname, ord, cfname, efname, idstring, ifp) VALUES ('导出打印', '表格', ?, ?, ?, ?, 'true')",
                   {c, QString("列%1").arg(c), QString("AB%1").arg(c), QString("列%1").arg(c)});
    t.commit();
    printing::createDataTable(tables, printing::kDataTable, columns);
    // One transaction spans the whole fill, so there is a single commit instead of one per row.
    db::Transaction d(tables);
    for (int r = 1; r <= rows; ++r) {
      // The row number fills column 1, hence the loop from 2: with 3 columns, row 7 is "7",
      // "商品7-2", "商品7-3".
      QStringList cells{QString::number(r)};
      for (int c = 2; c <= columns; ++c) cells << QString("商品%1-%2").arg(r).arg(c);
      printing::appendDataRow(tables, printing::kDataTable, cells);
    }
    d.commit();
  }
  // Read after the fill, so this peak already includes building the table. A peak never falls:
  // only a higher one afterwards shows that the export needed more.
  const auto before = memoryMb();
  QElapsedTimer timer;
  timer.start();
  const QString path = dir.filePath("导出.xlsx");
  const QString error = printing::writeWorkbook(layouts, tables, {"导出打印", printing::kDataTable, std::nullopt, "2024-03-15"}, path);
  // Taken before the second memory reading, which would otherwise count towards the time.
  const double ms = timer.nsecsElapsed() / 1e6;
  const auto after = memoryMb();
  out << QString("export of %1 rows x %2 columns: %3 ms, file %4 MB%5\n")
             .arg(rows).arg(columns).arg(ms, 0, 'f', 0).arg(QFileInfo(path).size() / 1048576.0, 0, 'f', 1)
             .arg(error.isEmpty() ? QString() : " error: " + error);
  out << QString("resident memory: before %1 MB, after %2 MB; peak %3 MB (peak before the export %4 MB)\n")
             .arg(before.first, 0, 'f', 1).arg(after.first, 0, 'f', 1).arg(after.second, 0, 'f', 1).arg(before.second, 0, 'f', 1);
  // An empty error string means the workbook was written; neither time nor memory affects the exit
  // code.
  return error.isEmpty() ? 0 : 1;
}
