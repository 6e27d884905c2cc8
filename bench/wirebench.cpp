// wirebench [--cache DIR] [--lines N] [--runs R]: what large results cost on the wire, on querybench's
// filled shop. For 库存查询, the sales ledger over a month and the sales distribution of 2024 per line:
// the statement read directly (db rows, and the provider's reader), over the transport, and the
// transport's own parts apart: the server's encoding of the rows into frames, the client's decoding
// of those frames, and when the first batch reaches the caller. Prints figures; never fails on a time.
#include "benchsupport.h"
#include "composedquery.h"

#include "client/query/reportconditions.h"
#include "data/rootgen.h"

#include "platform/db/database.h"
#include "platform/transport/client.h"
#include "platform/transport/frame.h"
#include "platform/transport/providersql.h"
#include "server/admin/methods.h"
#include "server/posting/methods.h"
#include "server/records/wire/methods.h"
#include "server/testing/inprocessserver.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>

#include <ctime>
#include <functional>

namespace {

// Takes the cost of a large result apart by running the same statement along several paths and
// comparing the medians. main prepares the filled root, composes four statements, logs a client in
// to a server in this process, and for each statement times the plain database read, the
// provider's reader, the encoding, the decoding and the whole trip through the client. The steps
// lean on one another: the batches of the last encoding run go to framesOf, whose frames are then
// decoded. timed does each of these measurements, and a separate loop catches the arrival of the
// first batch.
QTextStream out(stdout);

// Counts the processor time of all threads of the process, so the server's work is in it too, and
// the figure can exceed the elapsed time.
double processCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Timing {
  double ms = 0;
  double cpuMs = 0;
  qint64 rows = 0;
};

// Runs the body and takes the two medians separately, so they may come from different runs; rows
// is what the last run returned. Elapsed times of 12, 10 and 11 ms give 11.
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

// The distribution's statement as querybench makes it (the definition's tables and fixed conditions).
QString distributionSql(const QString& readset, const QString& from, const QString& to) {
  const QString kind = QStringLiteral("商品销售分布查询");
  db::Connection local(readset, db::OpenMode::ReadOnly);
  QStringList tables;
  for (const db::Row& r : local.query("select etname from readset where rname=? and setname='查询表名' order by rowid", {kind})) tables << r.text("etname");
  query::ReportConditionInput in;
  in.placeholder = QStringLiteral("maincheck.djtype='truth'");
  const QMap<QString, QString> edits{{QStringLiteral("起始日期"), from}, {QStringLiteral("终止日期"), to}};
  for (const db::Row& r : local.query("select * from readset where rname=? and setname='查询条件' and ifr='true' order by rowid", {kind})) {
    query::ConditionDef d{int(r.integer("ord")), r.text("efname"), r.text("etname"), r.text("cfname"),
                          r.text("wobject"),      r.text("content"), r.text("qstring"), r.text("xzname")};
    in.rows << d;
    const bool button = !d.wobject.isEmpty() && d.wobject != QLatin1String("edit");
    // Only a row with an empty qstring gets a control. Its text is cfname for a button and
    // otherwise the date from edits: an edit row named 起始日期 gets the from date, and a name not in
    // edits gets an empty text.
    if (d.qstring.isEmpty()) in.controls.insert(d.ord, {button ? d.cfname : edits.value(d.cfname), r.text("etname") == QLatin1String("true")});
  }
  QString sql = QStringLiteral("select goods.id  as goodsid,goods.number as goodsnumber,goods.name as goodsname,"
                               "store.name as storename,detailcheck.number as xsnumber from ") +
                tables.join(QLatin1Char(','));
  // Extends sql in place, so the ordering can only be added afterwards.
  query::appendReportConditions(sql, in);
  return sql + QStringLiteral(" order by goods.id");
}

// The frames of a result as the server cuts them (rows of each batch in a map with id, ok, more).
QList<QByteArray> framesOf(const transport::EncodedResult& r) {
  QList<QByteArray> frames;
  for (qsizetype i = 0; i < r.batches.size(); ++i) {
    // Four bytes are kept for the length, which is known only once the body is written.
    QByteArray frame(4, Qt::Uninitialized);
    {
      transport::CborWriter w(&frame);
      const bool more = i + 1 < r.batches.size();
      // The map's size is stated ahead of its entries, so it must count "more" exactly when that
      // entry follows: three batches give maps of 4, 4 and 3 entries.
      w.startMap(3 + (more ? 1 : 0));
      w.appendText("id", 2);
      w.append(qint64(7));
      w.appendText("ok", 2);
      w.append(true);
      w.appendText("rows", 4);
      w.startArray(quint64(r.batches[i].rows));
      // The rows are already CBOR, so they are put in as they stand, and the array head above must
      // state exactly how many there are.
      w.appendEncoded(r.batches[i].cbor);
      if (more) {
        w.appendText("more", 4);
        w.append(true);
      }
    }
    // The length leaves out its own four bytes: a body of 1000 bytes makes a frame of 1004 that
    // begins with 1000.
    qToBigEndian<quint32>(quint32(frame.size() - 4), frame.data());
    frames << frame;
  }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bench::FilledRootArgs args = bench::parseFilledRootArgs(app, 1000000, 3, QStringLiteral("runs of each measurement"));
  records::registerMethods();
  admin::registerMethods();
  posting::registerMethods();
  QTemporaryDir temp(QDir::temp().filePath("wirebench-XXXXXX"));
  const QString root = bench::filledRootOrReport(args, temp.path(), out);
  if (root.isEmpty()) return 1;
  const QString gdb = QDir(root).filePath("data/darevar.gdb");
  const QString readset = QDir(root).filePath("data/readset.db");
  const QString defs = QDir(temp.path()).filePath("defs");
  QDir().mkpath(defs);
  // distributionSql reads its definition from this newly built table, while the composed queries
  // use the root's own readset.
  rootgen::buildLocalTable(defs, "readset");

  struct Query {
    QString what;
    QString sql;
  };
  const QList<Query> queries{
      {"库存查询", bench::composedQuery(readset, "库存查询")},
      {"销售流水帐查询 one day",
       bench::composedQuery(readset, "销售流水帐查询", {{"起始日期", "2024-06-03"}, {"终止日期", "2024-06-03"}})},
      {"销售流水帐查询 one month",
       bench::composedQuery(readset, "销售流水帐查询", {{"起始日期", "2024-06-01"}, {"终止日期", "2024-06-30"}})},
      {"商品销售分布查询 2024 per line", distributionSql(QDir(defs).filePath("readset.db"), "2024-01-01", "2024-12-31")}};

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

  db::Connection c(gdb, db::OpenMode::ReadOnly);
  out << "wirebench: " << c.scalar("select count(*) from detailcheck").toLongLong() << " lines; median of " << args.runs
      << " runs; ms (process cpu ms)" << Qt::endl;
  // WIREBENCH_ONLY=text measures only the queries whose name holds it (for a profiler's run).
  const QString only = qEnvironmentVariable("WIREBENCH_ONLY");
  auto figure = [](const Timing& t) { return QStringLiteral("%1 (%2)").arg(t.ms, 0, 'f', 1).arg(t.cpuMs, 0, 'f', 1); };
  for (const Query& q : queries) {
    if (!only.isEmpty() && !q.what.contains(only)) continue;
    transport::GuardedReader reader(c);
    // Warm the page cache once, so that the first measurement is not the only one reading the disk.
    reader.read(q.sql);
    const Timing rows = timed(args.runs, [&] { return qint64(c.query(q.sql).size()); });
    const Timing provider = timed(args.runs, [&] { return qint64(reader.read(q.sql).rows.size()); });
    transport::EncodedResult encoded;
    qint64 bytes = 0;
    const Timing encode = timed(args.runs, [&] {
      encoded = reader.readEncoded(q.sql, {}, 1000, 1024 * 1024);
      qint64 n = 0;
      // Set back in each run, so that bytes ends as the total of one run and not the sum of them
      // all.
      bytes = 0;
      for (const auto& b : encoded.batches) n += b.rows, bytes += b.cbor.size();
      return n;
    });
    // Framed once and outside the clock, so that decode times the client's part alone.
    const QList<QByteArray> frames = framesOf(encoded);
    const Timing decode = timed(args.runs, [&] {
      qint64 n = 0;
      for (const QByteArray& f : frames) {
        QCborMap m;
        QList<QVariantList> part;
        // decodeRowsMessage gets the body without the four length bytes; the copy that mid makes
        // counts towards the decoding time.
        transport::decodeRowsMessage(f.mid(4), &m, &part);
        n += part.size();
      }
      return n;
    });
    const Timing wire = timed(args.runs, [&] { return qint64(client->open(1, q.sql).rows.size()); });
    std::vector<double> firsts;
    for (int r = 0; r < args.runs; ++r) {
      QElapsedTimer t;
      t.start();
      double first = -1;
      client->open(1, q.sql, {}, [&](const QList<transport::ResultColumn>&, QList<QVariantList>&&, bool) {
        // The callback may run for many batches, and only the first sets the time: batches at 8,
        // 20 and 31 ms record 8.
        if (first < 0) first = t.nsecsElapsed() / 1e6;
      });
      firsts.push_back(first);
    }
    // A direct read of 20 ms against 50 over the transport prints a ratio of 2.50; a zero time
    // prints 0.00 instead of dividing by it.
    out << q.what << ": " << wire.rows << " rows, " << bytes / 1024 << " KiB of rows in " << frames.size() << " frames" << Qt::endl
        << "  directly (db rows) " << figure(rows) << ", provider reader " << figure(provider) << Qt::endl
        << "  server encoding " << figure(encode) << ", client decoding " << figure(decode) << " (" << decode.rows << " rows)" << Qt::endl
        << "  over the transport " << figure(wire) << ", first batch at " << QString::number(bench::median(firsts), 'f', 1)
        << " ms; ratio to directly " << QString::number(rows.ms > 0 ? wire.ms / rows.ms : 0, 'f', 2) << Qt::endl;
  }
  client->close();
  server.stop();
  return 0;
}
