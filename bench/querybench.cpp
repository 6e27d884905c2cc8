// querybench [--root DIR] [--size small|large] [--documents N]: the stock query and the sales ledger
// of the query window, composed from the shipped definitions, timed directly on the account-set
// database and over the transport. Prints figures; never fails on a time.
#include "client/query/querysql.h"
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "platform/transport/client.h"
#include "platform/transport/server.h"
#include "server/admin/methods.h"
#include "server/demo/demodata.h"
#include "server/host/startup.h"
#include "server/host/tglasses.h"
#include "server/records/methods.h"
#include "testsupport/tempdir.h"

#include <QCborMap>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

QTextStream out(stdout);

// The common query of a kind with every condition edit empty and the boxes as shipped.
QString composedQuery(const QString& readset, const QString& kind, const QMap<QString, QString>& edits = {}) {
  db::Connection local(readset, db::OpenMode::ReadOnly);
  query::ComposeInput in;
  in.kind = kind;
  in.userName = QStringLiteral("超级用户");
  for (const db::Row& r : local.query("select * from readset where rname=? and setname='查询结果' and ifr='true' order by ord", {kind}))
    in.results.append({int(r.integer("ord")), r.text("efname"), r.text("cfname"), int(r.integer("width"))});
  for (const db::Row& r : local.query("select etname from readset where rname=? and setname='查询表名' order by rowid", {kind}))
    in.tables << r.text("etname");
  for (const db::Row& r : local.query("select * from readset where rname=? and setname='查询条件' and ifr='true' order by rowid", {kind})) {
    query::ConditionDef d{int(r.integer("ord")), r.text("efname"), r.text("etname"), r.text("cfname"),
                          r.text("wobject"),      r.text("content"), r.text("qstring"), r.text("xzname")};
    in.conditions << d;
    if (d.qstring.isEmpty()) in.controls.insert(d.ord, {edits.value(d.cfname), r.text("etname") == QLatin1String("true")});
  }
  if (auto g = local.queryOne("select qstring from readset where rname=? and setname='分组'", {kind})) in.grouping = g->text("qstring");
  if (auto s = local.queryOne("select qstring from readset where rname=? and setname='排序'", {kind})) in.sorting = s->text("qstring");
  return query::composeCommonQuery(in).sql;
}

// Posted retail and wholesale sales with two lines each, and receipts, spread over a year.
void writeSales(const QString& gdb, int documents) {
  db::Connection c(gdb);
  db::Transaction t(c);
  const qint64 goods = c.scalar("select count(*) from goods").toLongLong();
  const qint64 customers = c.scalar("select max(id) from customer").toLongLong();
  const qint64 firstGoods = c.scalar("select min(id) from goods").toLongLong();
  qint64 head = c.scalar("select coalesce(max(id), 0) from maincheck").toLongLong();
  qint64 line = c.scalar("select coalesce(max(id), 0) from detailcheck").toLongLong();
  for (int i = 0; i < documents; ++i) {
    const QString type = i % 10 == 9 ? QStringLiteral("收款单") : (i % 3 == 0 ? QStringLiteral("批发单") : QStringLiteral("零售单"));
    const QString rq = QDate(2024, 1, 1).addDays(i % 365).toString("yyyy-MM-dd");
    ++head;
    c.exec("insert into maincheck (id, djtype, number, rq, ifcheck, ifrollback, customerid, chstoreid, cjmoney, sfmoney) "
           "values (?, ?, ?, ?, 'true', 'false', ?, 1, 300, 200)",
           {head, type, QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0')), rq, 1 + i % customers});
    if (type == QLatin1String("收款单")) continue;
    for (int k = 0; k < 2; ++k)
      c.exec("insert into detailcheck (id, checkid, goodsid, number, price, je, ckmoney, ml) values (?, ?, ?, 1, 150, 150, 90, 60)",
             {++line, head, firstGoods + (i * 2 + k) % goods});
  }
  t.commit();
}

void report(const QString& what, double ms, qint64 rows) {
  out << QStringLiteral("%1: %2 ms, %3 rows").arg(what, -36).arg(ms, 9, 'f', 1).arg(rows) << Qt::endl;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption rootOption("root", "an existing demo root to use", "DIR");
  const QCommandLineOption sizeOption("size", "demo size for a new root (default large)", "SIZE", "large");
  const QCommandLineOption docsOption("documents", "sales documents to add to a new root (default 50000)", "N", "50000");
  parser.addOptions({rootOption, sizeOption, docsOption});
  parser.addHelpOption();
  parser.process(app);

  testsupport::TempDir temp;
  const QString root = parser.isSet(rootOption) ? parser.value(rootOption) : temp.path();
  const QString gdb = QDir(root).filePath("data/darevar.gdb");
  records::registerMethods();
  admin::registerMethods();
  if (!parser.isSet(rootOption)) {
    QElapsedTimer t;
    t.start();
    {
      demo::DemoServer server(root);
      demo::generate(server.session(), *demo::sizesNamed(parser.value(sizeOption)), 1);
    }
    writeSales(gdb, parser.value(docsOption).toInt());
    out << "demo set written in " << t.elapsed() / 1000.0 << " s" << Qt::endl;
  }
  const QString readset = QDir(root).filePath("data/readset.db");
  const QStringList kinds{"库存查询", "销售流水帐查询"};
  // The ledger as the window opens it, on one day, and over a month.
  const QList<QPair<QString, QMap<QString, QString>>> ledgerRanges{
      {"销售流水帐查询 one day", {{"起始日期", "2024-06-03"}, {"终止日期", "2024-06-03"}}},
      {"销售流水帐查询 one month", {{"起始日期", "2024-06-01"}, {"终止日期", "2024-06-30"}}}};

  {
    db::Connection direct(gdb, db::OpenMode::ReadOnly);
    out << "goods " << direct.scalar("select count(*) from goods").toLongLong() << ", stock rows "
        << direct.scalar("select count(*) from storegoods").toLongLong() << ", documents "
        << direct.scalar("select count(*) from maincheck").toLongLong() << ", lines "
        << direct.scalar("select count(*) from detailcheck").toLongLong() << Qt::endl;
    for (const QString& kind : kinds) {
      const QString sql = composedQuery(readset, kind);
      QElapsedTimer t;
      t.start();
      const auto rows = direct.query(sql);
      report(kind + " directly", t.nsecsElapsed() / 1e6, qint64(rows.size()));
      for (const db::Row& plan : direct.query("explain query plan " + sql)) out << "    plan: " << plan.text("detail") << Qt::endl;
    }
    for (const auto& [what, edits] : ledgerRanges) {
      const QString sql = composedQuery(readset, "销售流水帐查询", edits);
      QElapsedTimer t;
      t.start();
      const auto rows = direct.query(sql);
      report(what + " directly", t.nsecsElapsed() / 1e6, qint64(rows.size()));
      for (const db::Row& plan : direct.query("explain query plan " + sql)) out << "    plan: " << plan.text("detail") << Qt::endl;
    }
  }

  host::ServerState state;
  host::StartupResult started = host::startServer(root, state, {"127.0.0.1", "SYSDBA", ""});
  if (started.outcome != host::StartupResult::Outcome::Ready) {
    out << "server start failed: " << started.message << Qt::endl;
    return 1;
  }
  transport::ServerOptions options;
  options.listen = "127.0.0.1";
  options.port = 0;
  transport::Server server(options, [&](const transport::SessionInfo& info) {
    return std::make_unique<host::Tglasses>(state, *started.localTables, info);
  });
  server.start();
  transport::ClientConnection client;
  client.connectTo("127.0.0.1", server.port());
  QCborMap login;
  login.insert(QStringLiteral("name"), QStringLiteral("超级用户"));
  login.insert(QStringLiteral("password"), QString());
  client.request("login", login);
  for (const QString& kind : kinds) {
    const QString sql = composedQuery(readset, kind);
    QElapsedTimer t;
    t.start();
    const auto result = client.open(1, sql);
    report(kind + " over the transport", t.nsecsElapsed() / 1e6, qint64(result.rows.size()));
  }
  for (const auto& [what, edits] : ledgerRanges) {
    QElapsedTimer t;
    t.start();
    const auto result = client.open(1, composedQuery(readset, "销售流水帐查询", edits));
    report(what + " over the transport", t.nsecsElapsed() / 1e6, qint64(result.rows.size()));
  }
  client.close();
  server.stop();
  return 0;
}
