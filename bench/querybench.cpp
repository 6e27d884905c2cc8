// querybench [--cache DIR | --root DIR] [--size small|large] [--lines N] [--lines-per-document K]
// [--years Y] [--runs R]: the stock query and the sales ledger of the query window, composed from the shipped
// definitions, and the server statements of the client-computed stock movement report and sales
// distribution with the client's work on their rows, and the stock ledger of one goods item (明细帐), timed
// directly on the account-set database and
// over the transport, on a demo shop filled with posted sales through the server's own writer and
// posting. Prints figures; never fails on a time.
#include "benchsupport.h"
#include "composedquery.h"

#include "client/documents/tfcheckinfo.h"
#include "client/query/categorysql.h"
#include "client/query/computedledgers.h"
#include "client/query/distribution.h"
#include "client/query/movementpasses.h"
#include "client/query/reportconditions.h"
#include "client/query/salesdistribution.h"
#include "client/query/stockmovement.h"
#include "data/rootgen.h"

#include "platform/db/database.h"
#include "platform/db/mapping.h"
#include "platform/transport/client.h"
#include "platform/transport/providersql.h"
#include "server/admin/methods.h"
#include "server/host/lineindex.h"
#include "server/posting/methods.h"
#include "server/records/wire/methods.h"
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

#include <algorithm>
#include <ctime>
#include <functional>
#include <unordered_map>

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


// A client-computed report as the window runs it: its server statements in turn, each read in full,
// then the client's work on the rows (the local work table's writes left out). Answers the rows sent.
struct Report {
  QString what;
  QStringList statements;
  std::function<void(const QList<transport::OpenResult>&)> work;
};
using Reader = std::function<transport::OpenResult(const QString&)>;
qint64 runReport(const Report& r, const Reader& read) {
  QList<transport::OpenResult> results;
  qint64 rows = 0;
  for (const QString& sql : r.statements) {
    results.append(read(sql));
    rows += results.last().rows.size();
  }
  r.work(results);
  return rows;
}

// The FROM list and the fixed condition rows of a definition after a select list; the edits named
// hold those texts, the boxes stand as the definition stores them.
QString reportStatement(const QString& readset, const QString& kind, const QString& select, const QMap<QString, QString>& edits,
                        const QString& placeholder = {}, query::ReportConditionInput* rows = nullptr) {
  db::Connection local(readset, db::OpenMode::ReadOnly);
  QStringList tables;
  for (const db::Row& r : local.query("select etname from readset where rname=? and setname='查询表名' order by rowid", {kind})) tables << r.text("etname");
  query::ReportConditionInput in;
  in.placeholder = placeholder;
  for (const db::Row& r : local.query("select * from readset where rname=? and setname='查询条件' and ifr='true' order by rowid", {kind})) {
    query::ConditionDef d{int(r.integer("ord")), r.text("efname"), r.text("etname"), r.text("cfname"),
                          r.text("wobject"),      r.text("content"), r.text("qstring"), r.text("xzname")};
    in.rows << d;
    const bool button = !d.wobject.isEmpty() && d.wobject != QLatin1String("edit");
    if (d.qstring.isEmpty()) in.controls.insert(d.ord, {button ? d.cfname : edits.value(d.cfname), r.text("etname") == QLatin1String("true")});
  }
  QString sql = select + QStringLiteral(" from ") + tables.join(QLatin1Char(','));
  query::appendReportConditions(sql, in);
  if (rows) *rows = in;
  return sql;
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
  const QCommandLineOption yearsOption("years", "years from 2024 a new root's sales are spread over, --lines in each (default 1)", "Y", "1");
  const QCommandLineOption runsOption("runs", "runs of each query; the median is printed (default 3)", "R", "3");
  const QCommandLineOption onlyOption("only", "time only the reports whose name holds one of these texts (comma-separated)", "TEXTS");
  parser.addOptions({cacheOption, rootOption, sizeOption, linesOption, perDocOption, yearsOption, runsOption, onlyOption});
  parser.addHelpOption();
  parser.process(app);

  records::registerMethods();
  admin::registerMethods();
  posting::registerMethods();
  const QString size = parser.value(sizeOption);
  const qint64 lines = parser.value(linesOption).toLongLong();
  const int perDocument = qMax(1, parser.value(perDocOption).toInt());
  const int runs = qMax(1, parser.value(runsOption).toInt());
  const int years = qMax(1, parser.value(yearsOption).toInt());

  QTemporaryDir temp(QDir::temp().filePath("querybench-XXXXXX"));
  QString root = parser.value(rootOption);
  if (root.isEmpty()) {
    try {
      root = bench::filledSalesRoot(parser.value(cacheOption), temp.path(), size, lines, perDocument, out, years);
    } catch (const std::exception& e) {
      out << "cannot fill the root: " << e.what() << Qt::endl;
      return 1;
    }
  }
  const QString gdb = QDir(root).filePath("data/darevar.gdb");
  const QString readset = QDir(root).filePath("data/readset.db");
  {
    // A set filled before the lines' covering index was shipped takes it as the server's first session would.
    db::Connection c(gdb);
    host::ensureLineIndex(c);
  }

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

  // The computed reports read the definitions this build ships, whatever the filled root holds.
  const QString defs = QDir(temp.path()).filePath("defs");
  QDir().mkpath(defs);
  rootgen::buildLocalTable(defs, "readset");
  const QString reportDefs = QDir(defs).filePath("readset.db");
  QStringList stores, roots;
  {
    db::Connection c(gdb, db::OpenMode::ReadOnly);
    for (const db::Row& r : c.query("select name from store")) stores << r.text("name");
    for (const db::Row& r : c.query("select distinct substr(class, 2, instr(substr(class, 2) || '/', '/') - 1) as root from goods where class like '/%'"))
      roots << r.text("root");
  }
  QList<Report> reports;
  {
    const QString kind = QStringLiteral("进销存变动表");
    auto pass = [&](bool opening, bool byGoods, const QString& from, const QString& to) {
      const QString goodsKey = byGoods ? QStringLiteral("goodsid,") : QString();
      QString sql = reportStatement(reportDefs, kind,
                                    opening ? "select " + goodsKey + "djtype,chstoreid,jhstoreid,store.id as storeid,rknumber,rkmoney,cknumber,ckmoney"
                                            : "select " + goodsKey + "djtype,store.id as storeid,chstoreid,jhstoreid,rknumber,rkmoney,cknumber,ckmoney",
                                    {});
      if (opening) {
        query::appendTerm(sql, "mv.rq<" + query::literal(from));
      } else {
        query::appendTerm(sql, "mv.rq>=" + query::literal(from));
        query::appendTerm(sql, "mv.rq<=" + query::literal(to));
      }
      return sql;
    };
    const QString stockFrom = QStringLiteral(" from storegoods,store,goods where storegoods.storeid=store.id and storegoods.goodsid=goods.id");
    auto byGoods = [&](const QString& what, const QString& from, const QString& to) {
      return Report{what,
                    {query::groupedMovementSql(pass(true, true, from, to), true),
                     "select goods.id as goodsid,goods.number as goodsnumber,goods.name as goodsname,goods.unit as unit,goods.ghs as ghs,"
                     "goods.cd as cd,goods.lsprice as lsprice,sum(qckcnumber) as qckcnumber,sum(qckcmoney) as qckcmoney" +
                         stockFrom + " group by goods.id,goods.number,goods.name,goods.unit,goods.ghs,goods.cd,goods.lsprice",
                     query::groupedMovementSql(pass(false, true, from, to), true)},
                    [](const QList<transport::OpenResult>& r) {
                      std::unordered_map<qint64, std::pair<double, double>> start;
                      for (const query::Movement& m : query::movementsOf(r[0])) query::applyOpening(m, start[m.goodsid].first, start[m.goodsid].second);
                      std::unordered_map<qint64, query::PeriodFigures> figures;
                      for (const query::Movement& m : query::movementsOf(r[2])) query::classifyMovement(m, figures[m.goodsid]);
                    }};
    };
    reports << byGoods("进销存变动表 by goods, one month", "2024-06-01", "2024-06-30")
            << byGoods("进销存变动表 by goods, the year", "2024-01-01", "2024-12-31");
    Report top{"进销存变动表 by category, the year", {}, [](const QList<transport::OpenResult>& r) {
                 for (int i = 0; i + 2 < r.size(); i += 3) {
                   double n = 0, m = 0;
                   for (const query::Movement& mv : query::movementsOf(r[i])) query::applyOpening(mv, n, m);
                   query::PeriodFigures f;
                   for (const query::Movement& mv : query::movementsOf(r[i + 2])) query::classifyMovement(mv, f);
                 }
               }};
    for (const QString& name : roots) {
      const query::CategoryBlock b{name, "/" + name, false};
      top.statements << query::groupedMovementSql(query::commonBlockSql(pass(true, false, "2024-01-01", {}), kind, b), false)
                     << query::commonBlockSql("select sum(qckcnumber) as qckcnumber,sum(qckcmoney) as qckcmoney" + stockFrom, kind, b)
                     << query::groupedMovementSql(query::commonBlockSql(pass(false, false, "2024-01-01", "2024-12-31"), kind, b), false);
    }
    reports << top;

    // The same three in the form the shipped definition takes: the lines grouped where they are
    // read, and by category one statement a pass with a column per category.
    auto terms = [](bool opening, const QString& from, const QString& to) {
      QList<query::PassTerm> t;
      if (opening) {
        t.append({"mv.rq<" + query::literal(from), true});
      } else {
        t.append({"mv.rq>=" + query::literal(from), true});
        if (!to.isEmpty()) t.append({"mv.rq<=" + query::literal(to), true});
      }
      return t;
    };
    auto shippedByGoods = [&](const QString& what, const QString& from, const QString& to) {
      Report r = byGoods(what, from, to);
      r.statements[0] = query::shippedMovementSql(terms(true, from, to));
      r.statements[2] = query::shippedMovementSql(terms(false, from, to));
      return r;
    };
    reports << shippedByGoods("进销存变动表 by goods, one month, fast", "2024-06-01", "2024-06-30")
            << shippedByGoods("进销存变动表 by goods, the year, fast", "2024-01-01", "2024-12-31");
    // The fast form reading whole months and years from the movement sums, and the opening stock
    // grouped by the goods' key alone with the goods read first, as the window reads them now.
    const QString stockByKey = "select goods.id as goodsid,goods.number as goodsnumber,goods.name as goodsname,goods.unit as unit,goods.ghs as ghs,"
                               "goods.cd as cd,goods.lsprice as lsprice,sum(qckcnumber) as qckcnumber,sum(qckcmoney) as qckcmoney " +
                               query::stockByGoodsFrom() + " group by goods.id";
    auto sumsByGoods = [&](const QString& what, const QString& from, const QString& to) {
      Report r = byGoods(what, from, to);
      r.statements[0] = query::shippedMovementSql(terms(true, from, to), true);
      r.statements[1] = stockByKey;
      r.statements[2] = query::shippedMovementSql(terms(false, from, to), true);
      return r;
    };
    reports << sumsByGoods("进销存变动表 by goods, one month, sums", "2024-06-01", "2024-06-30")
            << sumsByGoods("进销存变动表 by goods, the year, sums", "2024-01-01", "2024-12-31")
            << sumsByGoods("进销存变动表 by goods, mid-June to mid-September, sums", "2024-06-12", "2024-09-17")
            << sumsByGoods("进销存变动表 by goods, the next year, sums", "2025-01-01", "2025-12-31");
    QList<query::CategoryBlock> blocks;
    for (const QString& name : roots) blocks.append({name, "/" + name, false});
    const qsizetype blockCount = blocks.size();
    reports << Report{"进销存变动表 by category, the year, fast",
                      {query::shippedMovementSql(terms(true, "2024-01-01", {}), kind, blocks),
                       query::blockStockSql(stockFrom.mid(1), kind, blocks),
                       query::shippedMovementSql(terms(false, "2024-01-01", "2024-12-31"), kind, blocks)},
                      [blockCount](const QList<transport::OpenResult>& r) {
                        const auto before = query::movementsByBlock(r[0], blockCount);
                        const auto within = query::movementsByBlock(r[2], blockCount);
                        for (qsizetype i = 0; i < blockCount; ++i) {
                          double n = 0, m = 0;
                          for (const query::Movement& mv : before[size_t(i)]) query::applyOpening(mv, n, m);
                          query::PeriodFigures f;
                          for (const query::Movement& mv : within[size_t(i)]) query::classifyMovement(mv, f);
                        }
                      }};
    Report sumsByCategory = reports.last();
    sumsByCategory.what = "进销存变动表 by category, the year, sums";
    sumsByCategory.statements[0] = query::shippedMovementSql(terms(true, "2024-01-01", {}), kind, blocks, true);
    sumsByCategory.statements[2] = query::shippedMovementSql(terms(false, "2024-01-01", "2024-12-31"), kind, blocks, true);
    reports << sumsByCategory;
  }
  {
    // The sales distribution in its plain form (a row per document line) and grouped by goods and store.
    // The fast form (client/query/salesdistribution.h): the lines grouped by goods and store where
    // they are read, the goods and store joined to the groups.
    enum Form { PerLine, Grouped, Fast, Sums };
    auto distribution = [&](const QString& what, const QString& from, const QString& to, Form form) {
      query::ReportConditionInput rows;
      const QString sql = reportStatement(reportDefs, "商品销售分布查询",
                                          "select goods.id  as goodsid,goods.number as goodsnumber,goods.name as goodsname,"
                                          "store.name as storename,detailcheck.number as xsnumber",
                                          {{"起始日期", from}, {"终止日期", to}}, "maincheck.djtype='truth'", &rows);
      const QString read = form == PerLine ? sql + " order by goods.id"
                           : form == Grouped ? query::groupedSalesDetailSql(sql)
                                             : query::shippedSalesSql(query::salesTerms(rows), {}, form == Sums);
      return Report{what + (form == PerLine ? ", per line" : form == Grouped ? ", grouped" : form == Fast ? ", grouped, fast" : ", grouped, sums"),
                    {read},
                    [&stores](const QList<transport::OpenResult>& r) { query::pivotByGoods(r[0], stores, "xsnumber"); }};
    };
    for (Form form : {PerLine, Grouped, Fast, Sums})
      reports << distribution("商品销售分布查询 one month", "2024-06-01", "2024-06-30", form)
              << distribution("商品销售分布查询 the year", "2024-01-01", "2024-12-31", form);
    {
      // By category over the year: a statement per top-level category as the definition's own text
      // reads it, and the fast form's one statement with a column per category.
      query::ReportConditionInput rows;
      const QString sql = reportStatement(reportDefs, "商品销售分布查询", "select store.name as storename,detailcheck.number as xsnumber",
                                          {{"起始日期", "2024-01-01"}, {"终止日期", "2024-12-31"}}, "maincheck.djtype='truth'", &rows);
      QList<query::CategoryBlock> blocks;
      for (const QString& name : roots) blocks.append({name, "/" + name, false});
      Report own{"商品销售分布查询 by category, the year", {}, [&stores](const QList<transport::OpenResult>& r) {
                   for (const transport::OpenResult& block : r) query::sumByStore(block, stores, "xsnumber");
                 }};
      for (const query::CategoryBlock& b : blocks) own.statements << query::commonBlockSql(sql, "商品销售分布查询", b);
      const qsizetype count = blocks.size();
      reports << own;
      for (const bool sums : {false, true})
        reports << Report{sums ? "商品销售分布查询 by category, the year, sums" : "商品销售分布查询 by category, the year, fast",
                          {query::shippedSalesBlockSql(query::salesTerms(rows), {}, "商品销售分布查询", blocks, sums)},
                          [&stores, count](const QList<transport::OpenResult>& r) {
                            for (const transport::OpenResult& block : query::salesByBlock(r[0], count)) query::sumByStore(block, stores, "xsnumber");
                          }};
    }
  }
  {
    // The stock ledger of the goods item with the most lines over the year, of every store and of one:
    // its opening, the movements before and the period's rows, with the running values.
    QString goodsId;
    {
      db::Connection c(gdb, db::OpenMode::ReadOnly);
      goodsId = c.scalar("select goodsid from detailcheck group by goodsid order by count(*) desc limit 1").toString();
    }
    for (const QString& store : {QString(), stores.value(0)}) {
      const query::StockScope scope{goodsId, {}, store, "2024-01-01", "2024-12-31"};
      reports << Report{store.isEmpty() ? QStringLiteral("库存明细 one goods item, the year, all stores")
                                        : QStringLiteral("库存明细 one goods item, the year, one store"),
                        {query::stockOpeningSql(scope), query::stockBeforeSql(scope), query::stockPeriodSql(scope)},
                        [](const QList<transport::OpenResult>& r) {
                          double quantity = 0, amount = 0;
                          for (int i = 0; i < r[2].rows.size(); ++i) {
                            const QVariantList& row = r[2].rows.at(i);
                            quantity += row.value(9).toDouble() - row.value(11).toDouble();
                            amount += row.value(10).toDouble() - row.value(12).toDouble();
                          }
                          (void)quantity;
                          (void)amount;
                        }};
    }
    db::Connection c(gdb, db::OpenMode::ReadOnly);
    for (const Report& r : reports)
      if (r.what.startsWith(QStringLiteral("库存明细")) || r.what.startsWith(QStringLiteral("商品销售分布查询 the year")))
        for (const QString& sql : r.statements) {
          for (const db::Row& plan : c.query("explain query plan " + sql)) out << "    plan (" << r.what << "): " << plan.text("detail") << Qt::endl;
        }
  }
  if (parser.isSet(onlyOption)) {
    // The slow forms take minutes a run: a run may time only the reports it is about.
    const QStringList only = parser.value(onlyOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<Report> kept;
    for (const Report& r : reports)
      if (std::any_of(only.begin(), only.end(), [&r](const QString& text) { return r.what.contains(text); })) kept << r;
    reports = kept;
  }
  if (qEnvironmentVariableIsSet("QUERYBENCH_SQL"))
    for (const Report& r : reports)
      for (const QString& sql : r.statements) out << "    sql (" << r.what << "): " << sql << Qt::endl;
  std::vector<Timing> reportDirect;
  {
    db::Connection c(gdb, db::OpenMode::ReadOnly);
    db::mapReads(c);  // as the server's sessions read
    transport::GuardedReader reader(c);
    const Reader read = [&reader](const QString& sql) {
      const transport::QueryResult r = reader.read(sql);
      return transport::OpenResult{r.columns, r.rows};
    };
    for (const Report& r : reports) reportDirect.push_back(timed(runs, [&] { return runReport(r, read); }));
  }

  std::vector<Timing> direct;
  {
    db::Connection c(gdb, db::OpenMode::ReadOnly);
    db::mapReads(c);
    out << "querybench: " << QThread::idealThreadCount() << " cores; goods "
        << c.scalar("select count(*) from goods").toLongLong() << ", stock rows "
        << c.scalar("select count(*) from storegoods").toLongLong() << ", customers "
        << c.scalar("select count(*) from customer").toLongLong() << ", documents "
        << c.scalar("select count(*) from maincheck").toLongLong() << ", lines "
        << c.scalar("select count(*) from detailcheck").toLongLong() << "; median of " << runs << " runs" << Qt::endl;
    for (const Query& q : queries) {
      if (qEnvironmentVariableIsSet("QUERYBENCH_SQL")) out << "    sql (" << q.what << "): " << q.sql << Qt::endl;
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
  // One line of figures: the direct and the transport timing of one query or report.
  auto print = [](const QString& what, int width, const Timing& d, const Timing& t, const QString& rows) {
    out << QStringLiteral("%1: directly %2 ms (cpu %3), over the transport %4 ms (cpu %5), ratio %6, %7")
               .arg(what, width)
               .arg(d.ms, 0, 'f', 1)
               .arg(d.cpuMs, 0, 'f', 1)
               .arg(t.ms, 0, 'f', 1)
               .arg(t.cpuMs, 0, 'f', 1)
               .arg(d.ms > 0 ? t.ms / d.ms : 0, 0, 'f', 2)
               .arg(rows)
        << (t.rows == d.rows ? "" : " (rows differ from the direct run!)") << Qt::endl;
  };
  // The ledger over a month is a plain statement over the same lines: the reports' times divided by
  // its own, directly and over the transport, compare across machines.
  Timing ledgerDirect, ledgerTransport;
  for (int i = 0; i < queries.size(); ++i) {
    const Timing t = timed(runs, [&] { return qint64(client->open(1, queries[i].sql, queries[i].params).rows.size()); });
    print(queries[i].what, -24, direct[size_t(i)], t, QStringLiteral("%1 rows").arg(t.rows));
    if (queries[i].what == QStringLiteral("销售流水帐查询 one month")) {
      ledgerDirect = direct[size_t(i)];
      ledgerTransport = t;
    }
  }
  for (int i = 0; i < reports.size(); ++i) {
    const Reader read = [&client](const QString& sql) { return client->open(1, sql); };
    const Timing t = timed(runs, [&] { return runReport(reports[i], read); });
    print(reports[i].what, -40, reportDirect[size_t(i)], t, QStringLiteral("%1 rows sent in %2 statements").arg(t.rows).arg(reports[i].statements.size()));
    if (reports[i].what.startsWith(QStringLiteral("进销存变动表")))
      out << QStringLiteral("    to 销售流水帐查询 one month: directly %1, over the transport %2")
                 .arg(ledgerDirect.ms > 0 ? reportDirect[size_t(i)].ms / ledgerDirect.ms : 0, 0, 'f', 2)
                 .arg(ledgerTransport.ms > 0 ? t.ms / ledgerTransport.ms : 0, 0, 'f', 2)
          << Qt::endl;
  }
  client->close();
  server.stop();
  return 0;
}
