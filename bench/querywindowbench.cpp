// querywindowbench [--cache DIR | --root DIR] [--size large] [--lines N] [--lines-per-document K] [--runs R]:
// the query window itself on querybench's filled shop: the real TFquery offscreen, logged in over the
// transport to the server program in a process of its own, timed from the 查询 click to the rows in the
// grid, the totals shown and the first paint, beside the direct statement time of the same run; then
// scrolling to the last row, reading a cell and the resident memory the rows cost. Prints figures;
// never fails on a time.
#include "benchsupport.h"
#include "composedquery.h"

#include "client/query/tfqdetail.h"
#include "client/query/tfquery.h"
#include "client/session/programend.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"
#include "platform/db/database.h"
#include "platform/ui/fonts.h"
#include "platform/ui/messages.h"
#include "server/tests/serverprocess.h"
#include "platform/transport/filetransfer.h"

#include <QApplication>
#include <QPixmap>
#include <QCborMap>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QThread>
#include <QToolButton>

#include <functional>

#include <malloc.h>

namespace {

QTextStream out(stdout);

// Resident memory of this process in MB (/proc/self/statm), after the allocator has given back the
// free memory it keeps, so that what a run freed does not count for the next. Giving it back makes the
// next allocations fault their pages in again, so timed runs do not measure memory.
double residentMb() {
  malloc_trim(0);
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

double msSince(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

struct Run {
  double rowsMs = 0, totalsMs = 0, paintMs = 0, scrollMs = 0, cellMs = 0;
  double fillMs = 0, sumMs = 0;  // the window's own steps on a result read beforehand
  double heldMb = 0;
  int rows = 0;
  QStringList totals;
};

// One 查询 on a fresh window: the click's own steps (the bar, the query and fill, the totals), timed
// from the click, then the first paint, the scroll to the last row and the cells of that row read.
Run runWindow(const QString& kind, const QMap<QString, QString>& edits, const QString& sql, bool memory,
              const QString& picture = {}) {
  Run r;
  auto q = std::make_unique<TFquery>();
  q->QueryKind = kind;
  q->show();
  for (auto it = edits.cbegin(); it != edits.cend(); ++it)
    if (auto* e = qobject_cast<QLineEdit*>(q->editLabelled(it.key()))) e->setText(it.value());
  QApplication::processEvents();
  const double before = memory ? residentMb() : 0;
  widgets::StringGrid* g = q->StringGrid1;

  QElapsedTimer t;
  t.start();
  QObject::connect(g->gridModel(), &QAbstractItemModel::modelReset, [&] { r.rowsMs = msSince(t); });
  QObject::connect(g->gridModel(), &QAbstractItemModel::rowsInserted, [&] { r.rowsMs = msSince(t); });
  q->SpeedButton1->click();
  r.totalsMs = msSince(t);
  q->repaint();
  r.paintMs = msSince(t);

  for (int row = 1; row < g->rowCount(); ++row)
    if (!g->cell(g->fixedCols() - 1, row).isEmpty()) r.rows = row;
  r.totals = q->statusTexts();
  t.restart();
  g->scrollToBottom();
  g->viewport()->repaint();
  r.scrollMs = msSince(t);
  t.restart();
  QString read;
  for (int c = 0; c < g->colCount(); ++c) read += g->cell(c, r.rows);
  r.cellMs = msSince(t);
  r.heldMb = memory ? residentMb() - before : 0;
  if (!picture.isEmpty()) {
    // The window as a clerk sees it on a 1366x768 screen, at the last rows.
    q->resize(1366, 768);
    QApplication::processEvents();
    q->grab().save(picture);
  }
  QObject::disconnect(g->gridModel(), nullptr, nullptr, nullptr);

  // The fill and the totals alone, on the same rows read beforehand.
  const transport::OpenResult result = ::data->SocketConnection1.open(1, sql);
  g->clearRows();
  q->ResultRow = 1;
  t.restart();
  q->FillResultGrid(QString(), result);
  r.fillMs = msSince(t);
  t.restart();
  q->ShowTotals();
  r.sumMs = msSince(t);
  return r;
}

// 打印 on a shown result, timed from the click until the print window is up and waiting (it is closed at
// once), with the memory held more while it is up. The first print also builds the layout's rows.
struct PrintRun {
  double readyMs = -1, heldMb = 0;
  int rows = 0;
};
PrintRun runPrint(const QString& kind) {
  PrintRun r;
  auto q = std::make_unique<TFquery>();
  q->QueryKind = kind;
  q->show();
  QApplication::processEvents();
  q->SpeedButton1->click();
  widgets::StringGrid* g = q->StringGrid1;
  for (int row = 1; row < g->rowCount(); ++row)
    if (!g->cell(g->fixedCols() - 1, row).isEmpty()) r.rows = row;
  const double before = residentMb();
  QElapsedTimer t;
  t.start();
  QTimer::singleShot(0, [&] {
    r.readyMs = msSince(t);
    r.heldMb = residentMb() - before;
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  q->PrintClick();
  return r;
}

// The detail window over the transport on `limit` document lines, defined for the run in the copy's local
// readset: from show to the first rows in the grid and to the first paint, against the statement run
// directly, and the memory held while it is open.
struct DetailRun {
  double directMs = 0, transportMs = 0, firstRowsMs = -1, paintMs = 0, heldMb = 0;
  int rows = 0;
};
DetailRun runDetail(const QString& gdb, int limit, transport::ClientConnection& connection) {
  const QString kind = QStringLiteral("测试明细查询");
  {
    db::Connection local(client::readsetPath());
    local.exec("DELETE FROM readset WHERE rname = ?", {kind});
    const QList<QStringList> rows{{"查询表名", "0", "", "", "detailcheck"},
                                  {"查询结果", "0", "", "id", ""},
                                  {"查询结果", "1", "商品", "goodsid", ""},
                                  {"查询结果", "2", "数量", "number", ""},
                                  {"查询结果", "3", "金额", "je", ""}};
    for (const QStringList& r : rows)
      local.exec("INSERT INTO readset (rname, setname, ord, cfname, efname, etname, wobject, content, width, ifr, qstring, "
                 "idstring, lft, tp) VALUES (?, ?, ?, ?, ?, ?, '', '', 60, 'true', '', ?, 0, 0)",
                 {kind, r[0], r[1].toInt(), r[2], r[3], r[4], r[2]});
  }
  DetailRun r;
  const double before = residentMb();
  auto w = std::make_unique<TFqdetail>();
  w->DetailKind = kind;
  w->DetailWhere = QStringLiteral("where id <= %1").arg(limit);
  QElapsedTimer t;
  t.start();
  // The first rows are in when the first data row has its number (the empty rows the columns' build
  // makes do not count).
  auto rowsIn = [&] {
    widgets::StringGrid* g = w->StringGrid1;
    if (r.firstRowsMs < 0 && g->fixedCols() > 0 && !g->cell(g->fixedCols() - 1, 1).isEmpty()) r.firstRowsMs = msSince(t);
  };
  QObject::connect(w->StringGrid1->gridModel(), &QAbstractItemModel::rowsInserted, rowsIn);
  QObject::connect(w->StringGrid1->gridModel(), &QAbstractItemModel::dataChanged, rowsIn);
  QObject::connect(w->StringGrid1->gridModel(), &QAbstractItemModel::modelReset, rowsIn);
  w->show();
  w->repaint();
  r.paintMs = msSince(t);
  r.heldMb = residentMb() - before;
  widgets::StringGrid* g = w->StringGrid1;
  for (int row = 1; row < g->rowCount(); ++row)
    if (!g->cell(g->fixedCols() - 1, row).isEmpty()) r.rows = row;
  QObject::disconnect(g->gridModel(), nullptr, nullptr, nullptr);
  db::Connection c(gdb, db::OpenMode::ReadOnly);
  t.restart();
  const qsizetype n = c.query(w->LastSql).size();
  r.directMs = msSince(t);
  Q_UNUSED(n);
  // The same statement over the transport alone, batch by batch as the window reads it.
  t.restart();
  connection.open(1, w->LastSql, {}, [](const QList<transport::ResultColumn>&, QList<QVariantList>&&, bool) {});
  r.transportMs = msSince(t);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  transport::keepTransferBuffers();  // as the server and the client do
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QCommandLineParser parser;
  const QCommandLineOption cacheOption("cache", "folder that keeps the filled root between runs (querybench's)", "DIR");
  const QCommandLineOption rootOption("root", "an existing filled root, copied before the run", "DIR");
  const QCommandLineOption sizeOption("size", "demo size for a new root (default large)", "SIZE", "large");
  const QCommandLineOption linesOption("lines", "document lines of the filled root (default 1000000)", "N", "1000000");
  const QCommandLineOption perDocOption("lines-per-document", "lines of each added sale (default 5)", "K", "5");
  const QCommandLineOption runsOption("runs", "runs of each query; the median is printed (default 3)", "R", "3");
  const QCommandLineOption grabOption("grab", "saves the window after each query's memory run as DIR/<kind>.png", "DIR");
  parser.addOptions({cacheOption, rootOption, sizeOption, linesOption, perDocOption, runsOption, grabOption});
  parser.addHelpOption();
  parser.process(app);
  const int runs = qMax(1, parser.value(runsOption).toInt());

  ui::installFonts(common::fontSubstitutions(), common::defaultFontFamily());

  QTemporaryDir temp(QDir::temp().filePath("querywindowbench-XXXXXX"));
  QString filled = parser.value(rootOption);
  if (filled.isEmpty()) {
    try {
      filled = bench::filledSalesRoot(parser.value(cacheOption), temp.filePath("fill"), parser.value(sizeOption),
                                      parser.value(linesOption).toLongLong(), qMax(1, parser.value(perDocOption).toInt()), out);
    } catch (const std::exception& e) {
      out << "cannot fill the root: " << e.what() << Qt::endl;
      return 1;
    }
  }
  // The window stores its last conditions in the local tables: it works on a copy.
  const QString root = temp.filePath("root");
  bench::copyTree(filled, root);
  const QString gdb = QDir(root).filePath("data/darevar.gdb");
  const QString readset = QDir(root).filePath("data/readset.db");

  servertest::ServerProcess server(root);
  if (!server.start()) {
    out << "server start failed: " << server.output() << Qt::endl;
    return 1;
  }
  ui::ScriptedMessages messages;
  Tdata module;
  module.connectTo(QStringLiteral("127.0.0.1"), server.port());
  QCborMap login;
  login.insert(QStringLiteral("name"), QStringLiteral("超级用户"));
  login.insert(QStringLiteral("password"), QString());
  module.SocketConnection1.request(QStringLiteral("login"), login);
  client::Session session(root);
  session.UserName = QStringLiteral("超级用户");
  session.WorkDate = QStringLiteral("2024-06-30");
  session.setparam();

  struct Query {
    QString what;
    QString kind;
    QMap<QString, QString> edits;
  };
  const QList<Query> queries{
      {"库存查询", "库存查询", {}},
      {"销售流水帐查询 one month", "销售流水帐查询", {{"起始日期", "2024-06-01"}, {"终止日期", "2024-06-30"}}}};

  {
    db::Connection c(gdb, db::OpenMode::ReadOnly);
    out << "querywindowbench: " << QThread::idealThreadCount() << " cores, platform " << QApplication::platformName() << "; lines "
        << c.scalar("select count(*) from detailcheck").toLongLong() << "; median of " << runs << " runs; resident "
        << QString::number(residentMb(), 'f', 1) << " MB at the start" << Qt::endl;
  }
  for (const Query& q : queries) {
    std::vector<double> direct, transport, firstBatch, rows, totals, paint, scroll, cell, held, fill, sum;
    Run last;
    for (int i = 0; i < runs; ++i) {
      {
        const QString sql = bench::composedQuery(readset, q.kind, q.edits);
        db::Connection c(gdb, db::OpenMode::ReadOnly);
        QElapsedTimer t;
        t.start();
        const qsizetype n = c.query(sql).size();
        direct.push_back(msSince(t));
        Q_UNUSED(n);
        // The same statement over the transport alone, batch by batch as the window reads it.
        t.restart();
        double first = -1;
        module.SocketConnection1.open(1, sql, {}, [&](const QList<transport::ResultColumn>&, QList<QVariantList>&&, bool) {
          if (first < 0) first = msSince(t);
        });
        transport.push_back(msSince(t));
        firstBatch.push_back(first);
      }
      last = runWindow(q.kind, q.edits, bench::composedQuery(readset, q.kind, q.edits), false);
      fill.push_back(last.fillMs);
      sum.push_back(last.sumMs);
      rows.push_back(last.rowsMs);
      totals.push_back(last.totalsMs);
      paint.push_back(last.paintMs);
      scroll.push_back(last.scrollMs);
      cell.push_back(last.cellMs);
    }
    // The memory on a run of its own.
    const QString picture = parser.isSet(grabOption) ? QDir(parser.value(grabOption)).filePath(q.kind + ".png") : QString();
    held.push_back(runWindow(q.kind, q.edits, bench::composedQuery(readset, q.kind, q.edits), true, picture).heldMb);
    const double d = bench::median(direct), p = bench::median(paint);
    out << QStringLiteral("%1 (%2 rows): directly %3 ms, over the transport %11 ms (first rows after %12 ms); window: rows in the grid %4 ms, totals shown %5 ms, "
                          "first paint %6 ms; ratio %7; scroll to the last row %8 ms, its cells read %9 ms; held %10 MB more after the query")
               .arg(q.what)
               .arg(last.rows)
               .arg(d, 0, 'f', 1)
               .arg(bench::median(rows), 0, 'f', 1)
               .arg(bench::median(totals), 0, 'f', 1)
               .arg(p, 0, 'f', 1)
               .arg(d > 0 ? p / d : 0, 0, 'f', 2)
               .arg(bench::median(scroll), 0, 'f', 2)
               .arg(bench::median(cell), 0, 'f', 3)
               .arg(bench::median(held), 0, 'f', 1)
               .arg(bench::median(transport), 0, 'f', 1)
               .arg(bench::median(firstBatch), 0, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("    of which the fill alone %1 ms and the totals alone %2 ms (on rows read beforehand); totals:")
               .arg(bench::median(fill), 0, 'f', 1)
               .arg(bench::median(sum), 0, 'f', 1)
        << last.totals.join(QStringLiteral(" |")) << Qt::endl;
  }
  for (int i = 0; i < 2; ++i) {
    const PrintRun p = runPrint(QStringLiteral("库存查询"));
    out << QStringLiteral("打印 on 库存查询 (%1 rows), %2 print: print window ready after %3 ms, held %4 MB more while it is up")
               .arg(p.rows)
               .arg(i == 0 ? QStringLiteral("first") : QStringLiteral("second"))
               .arg(p.readyMs, 0, 'f', 1)
               .arg(p.heldMb, 0, 'f', 1)
        << Qt::endl;
  }
  for (int i = 0; i < runs; ++i) {
    const DetailRun d = runDetail(gdb, 100000, module.SocketConnection1);
    out << QStringLiteral("detail window on %1 document lines: directly %2 ms, over the transport %7 ms; window from show: first rows %3 ms, "
                          "first paint %4 ms; ratio %5; held %6 MB more while it is open")
               .arg(d.rows)
               .arg(d.directMs, 0, 'f', 1)
               .arg(d.firstRowsMs, 0, 'f', 1)
               .arg(d.paintMs, 0, 'f', 1)
               .arg(d.directMs > 0 ? d.paintMs / d.directMs : 0, 0, 'f', 2)
               .arg(d.heldMb, 0, 'f', 1)
               .arg(d.transportMs, 0, 'f', 1)
        << Qt::endl;
  }
  if (!messages.texts().isEmpty()) out << "messages shown: " << messages.texts().join(" / ") << Qt::endl;
  module.SocketConnection1.close();
  return 0;
}
