// customcolumnbench [--cache DIR] [--size large] [--lines 1000000] [--lines-per-document 5]: adding and
// dropping a custom column of detailcheck on a copy of the filled account set. The add only changes the
// schema; the drop rewrites every line under the write lock. Prints figures; never fails on a time.
#include "benchsupport.h"

#include "platform/db/database.h"
#include "server/admin/customcolumns.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

namespace {

QTextStream out(stdout);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bench::FilledRootArgs args = bench::parseFilledRootArgs(app, 1000000);
  QTemporaryDir temp(QDir::temp().filePath("customcolumnbench-XXXXXX"));
  const QString root = bench::filledRootOrReport(args, temp.path(), out);
  if (root.isEmpty()) return 1;
  // The change runs on a copy, so the cached root stays as it was.
  const QString file = QDir(temp.path()).filePath("set.gdb");
  qint64 lines = 0;
  {
    db::Connection cached(QDir(root).filePath("data/darevar.gdb"), db::OpenMode::ReadOnly);
    cached.backupTo(file);
    lines = cached.scalar(QStringLiteral("select count(*) from detailcheck")).toLongLong();
  }
  out << "customcolumnbench: " << QThread::idealThreadCount() << " cores; detailcheck lines " << lines << Qt::endl;
  const std::vector<admin::ColumnTarget> targets{{.name = QStringLiteral("set"), .path = file}};
  bool ok = true;
  for (const bool add : {true, false}) {
    QElapsedTimer t;
    t.start();
    const QStringList failed = admin::changeCustomColumn(targets, add, QStringLiteral("detailcheck"), QStringLiteral("ABC901"));
    const double ms = t.nsecsElapsed() / 1e6;
    ok = ok && failed.isEmpty();
    out << QStringLiteral("%1 ABC901 on detailcheck: %2 ms%3")
               .arg(add ? QStringLiteral("add") : QStringLiteral("drop"))
               .arg(ms, 0, 'f', 1)
               .arg(failed.isEmpty() ? QString() : QStringLiteral(" (failed)"))
        << Qt::endl;
  }
  return ok ? 0 : 1;
}
