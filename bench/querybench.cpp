// querybench [--cache DIR | --root DIR] [--size small|large] [--lines N] [--lines-per-document K]
// [--runs R]: the stock query and the sales ledger of the query window, composed from the shipped
// definitions, timed directly on the account-set database and over the transport, on a demo shop
// filled with posted sales through the server's own writer and posting. Prints figures; never fails
// on a time.
#include "benchsupport.h"
#include "composedquery.h"

#include "client/documents/tfcheckinfo.h"

#include "platform/db/database.h"
#include "platform/transport/client.h"
#include "server/admin/methods.h"
#include "server/posting/methods.h"
#include "server/records/methods.h"
#include "server/testing/inprocessserver.h"

#include <QCborMap>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <ctime>
#include <functional>

namespace {

QTextStream out(stdout);

// A query's median wall time and median processor time of the whole process (client and server
// threads alike) over runs calls, in ms; rows from the last. The processor time shows what the
// transport costs when other work on the machine stretches the wall time.
struct Timing {
  double ms = 0;
  double cpuMs = 0;
  qint64 rows = 0;
};

double processCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

Timing timed(int runs, const std::function<qint64()>& body) {
  std::vector<double> ms, cpu;
  Timing result;
  for (int r = 0; r < runs; ++r) {
    QElapsedTimer t;
    const double cpu0 = processCpuMs();
    t.start();
    result.rows = body();
    ms.push_back(t.nsecsElapsed() / 1e6);
    cpu.push_back(processCpuMs() - cpu0);
  }
  result.ms = bench::median(ms);
  result.cpuMs = bench::median(cpu);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption cacheOption("cache", "folder that keeps the filled root between runs", "DIR");
  const QCommandLineOption rootOption("root", "an existing root to query as it is (no fill)", "DIR");
  const QCommandLineOption sizeOption("size", "demo size for a new root (default large)", "SIZE", "large");
  const QCommandLineOption linesOption("lines", "document lines to add to a new root (default 100000)", "N", "100000");
  const QCommandLineOption perDocOption("lines-per-document", "lines of each added sale (default 5)", "K", "5");
  const QCommandLineOption runsOption("runs", "runs of each query; the median is printed (default 3)", "R", "3");
  parser.addOptions({cacheOption, rootOption, sizeOption, linesOption, perDocOption, runsOption});
  parser.addHelpOption();
  parser.process(app);

  records::registerMethods();
  admin::registerMethods();
  posting::registerMethods();
  const QString size = parser.value(sizeOption);
  const qint64 lines = parser.value(linesOption).toLongLong();
  const int perDocument = qMax(1, parser.value(perDocOption).toInt());
  const int runs = qMax(1, parser.value(runsOption).toInt());

  QTemporaryDir temp(QDir::temp().filePath("querybench-XXXXXX"));
  QString root = parser.value(rootOption);
  if (root.isEmpty()) {
    try {
      root = bench::filledSalesRoot(parser.value(cacheOption), temp.path(), size, lines, perDocument, out);
    } catch (const std::exception& e) {
      out << "cannot fill the root: " << e.what() << Qt::endl;
      return 1;
    }
  }
  const QString gdb = QDir(root).filePath("data/darevar.gdb");
  const QString readset = QDir(root).filePath("data/readset.db");

  // What is timed: the stock query as the window opens it, and the ledger on a day and over a month.
  struct Query {
    QString what;
    QString sql;
    QVariantList params = {};
  };
  QList<Query> queries{
      {"库存查询", bench::composedQuery(readset, "库存查询")},
      {"销售流水帐查询 one day",
       bench::composedQuery(readset, "销售流水帐查询", {{"起始日期", "2024-06-03"}, {"终止日期", "2024-06-03"}})},
      {"销售流水帐查询 one month",
       bench::composedQuery(readset, "销售流水帐查询", {{"起始日期", "2024-06-01"}, {"终止日期", "2024-06-30"}})}};
  // The document list window's history of a month, as the super user opens it.
  documents::ListRequest month;
  month.mode = QStringLiteral("经营历程");
  month.dateFrom = QStringLiteral("2024-06-01");
  month.dateTo = QStringLiteral("2024-06-30");
  const documents::ListStatement history = documents::listStatement(readset, month);
  queries.append({"经营历程 list one month", history.sql, history.params});

  std::vector<Timing> direct;
  {
    db::Connection c(gdb, db::OpenMode::ReadOnly);
    out << "querybench: " << QThread::idealThreadCount() << " cores; goods "
        << c.scalar("select count(*) from goods").toLongLong() << ", stock rows "
        << c.scalar("select count(*) from storegoods").toLongLong() << ", customers "
        << c.scalar("select count(*) from customer").toLongLong() << ", documents "
        << c.scalar("select count(*) from maincheck").toLongLong() << ", lines "
        << c.scalar("select count(*) from detailcheck").toLongLong() << "; median of " << runs << " runs" << Qt::endl;
    db::Connection local(readset, db::OpenMode::ReadOnly);
    if (!local.queryOne("select 1 from readset where rname = '进销存变动表'"))
      out << "进销存变动表: no query definition yet, not timed" << Qt::endl;
    for (const Query& q : queries) {
      direct.push_back(timed(runs, [&] { return qint64(c.query(q.sql, q.params).size()); }));
      for (const db::Row& plan : c.query("explain query plan " + q.sql, q.params)) out << "    plan: " << plan.text("detail") << Qt::endl;
    }
  }

  servertest::InProcessServer server(root);
  if (!server.ready()) {
    out << "server start failed: " << server.started.message << Qt::endl;
    return 1;
  }
  auto client = server.connect();
  QCborMap login;
  login.insert(QStringLiteral("name"), QStringLiteral("超级用户"));
  login.insert(QStringLiteral("password"), QString());
  client->request("login", login);
  client->call("setparam", {"超级用户|2024-06-30"});
  for (int i = 0; i < queries.size(); ++i) {
    const Timing t = timed(runs, [&] { return qint64(client->open(1, queries[i].sql, queries[i].params).rows.size()); });
    const Timing& d = direct[size_t(i)];
    out << QStringLiteral("%1: directly %2 ms (cpu %3), over the transport %4 ms (cpu %5), ratio %6, %7 rows")
               .arg(queries[i].what, -24)
               .arg(d.ms, 0, 'f', 1)
               .arg(d.cpuMs, 0, 'f', 1)
               .arg(t.ms, 0, 'f', 1)
               .arg(t.cpuMs, 0, 'f', 1)
               .arg(d.ms > 0 ? t.ms / d.ms : 0, 0, 'f', 2)
               .arg(t.rows)
        << (t.rows == d.rows ? "" : " (rows differ from the direct run!)") << Qt::endl;
  }
  client->close();
  server.stop();
  return 0;
}
