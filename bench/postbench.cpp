// postbench [--documents N] [--size small|large] [--connections 1,8] [--repeat R] [--dir DIR]
// [--only direct|transport] [--mix SECONDS [--readers N]]: retail sales of three lines stored with writecheckinfo and posted with
// shcheck, over the transport from one and from several client connections, against the same writer
// and posting called directly on a database connection per thread. Commits are as shipped (WAL,
// synchronous FULL). Prints documents per second and the transport's share of the direct rate;
// with --mix, the times of postings among queries and long readers and the log's largest size.
// Never fails on a time.
#include "benchsupport.h"

#include "platform/transport/client.h"
#include "platform/transport/filetransfer.h"
#include "server/host/fileops.h"
#include "server/admin/methods.h"
#include "server/host/localtables.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/methods.h"
#include "server/records/wire/methods.h"
#include "server/testing/inprocessserver.h"

#include <QCborMap>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <latch>
#include <thread>

namespace {

QTextStream out(stdout);
const QString kDate = QStringLiteral("2024-03-01");
constexpr int kLines = 3;

struct RunResult {
  double seconds = 0;
  int posted = 0;
  QStringList failures;  // the first few replies other than "true"
  QStringList findings;  // the ledger checker's, after the run
};

// Sales i with i % threads == t go to thread t; the clock runs from the common start to the last join.
template <typename Worker>
RunResult runThreads(int threads, Worker worker) {
  RunResult result;
  std::atomic<int> posted{0};
  QMutex failuresMutex;
  std::latch start(threads + 1);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      worker(t, start, [&](const QString& reply) {
        if (reply == QLatin1String("true")) {
          posted.fetch_add(1);
          return;
        }
        QMutexLocker lock(&failuresMutex);
        if (result.failures.size() < 5) result.failures << reply;
      });
    });
  QElapsedTimer clock;
  start.arrive_and_wait();
  clock.start();
  for (std::thread& th : pool) th.join();
  result.seconds = clock.nsecsElapsed() / 1e9;
  result.posted = posted.load();
  return result;
}

RunResult runDirect(const QString& root, const std::vector<bench::SaleText>& sales, int threads) {
  host::LocalTables local(QDir(root).filePath("data"));
  const QString file = QDir(root).filePath("data/darevar.gdb");
  RunResult r = runThreads(threads, [&](int t, std::latch& start, const auto& done) {
    db::Connection c(file);
    bench::DirectPoster poster(c, local, QStringLiteral("超级用户"), kDate);
    start.arrive_and_wait();
    for (size_t i = size_t(t); i < sales.size(); i += size_t(threads)) {
      try {
        done(poster.post(sales[i]));
      } catch (const std::exception& e) {
        done(QString::fromUtf8(e.what()));
      }
    }
  });
  db::Connection c(file);
  r.findings = posting::ledger::CheckLedger(c);
  return r;
}

// The transport's own cost of a request: "ping" answered by the session thread, nothing else.
void reportRoundTrip(servertest::InProcessServer& server) {
  auto c = server.connect();
  std::vector<double> us;
  for (int i = 0; i < 2000; ++i) {
    QElapsedTimer t;
    t.start();
    c->ping();
    us.push_back(t.nsecsElapsed() / 1e3);
  }
  out << QStringLiteral("ping round trip: median %1 us").arg(bench::median(us), 0, 'f', 1) << Qt::endl;
}

// Many connections from one address at once: the server finishes a bounded number of handshakes
// from one address at a time and closes the rest, so a workstation comes again a moment later.
std::unique_ptr<transport::ClientConnection> connectSoon(servertest::InProcessServer& server) {
  for (int tries = 0;; ++tries) {
    try {
      return server.connect();
    } catch (const transport::ConnectRefusedError&) {
      if (tries == 50) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

RunResult runTransport(const QString& root, const std::vector<bench::SaleText>& sales, int threads) {
  servertest::InProcessServer server(root);
  if (!server.ready()) throw std::runtime_error("server start failed: " + server.started.message.toStdString());
  if (threads == 1) reportRoundTrip(server);
  RunResult r = runThreads(threads, [&](int t, std::latch& start, const auto& done) {
    auto c = connectSoon(server);
    // The client's own start-up: login, then the operator and business date.
    QCborMap login;
    login.insert(QStringLiteral("name"), QStringLiteral("超级用户"));
    login.insert(QStringLiteral("password"), QString());
    c->request(QStringLiteral("login"), login);
    c->call(QStringLiteral("setparam"), {QStringLiteral("超级用户|") + kDate});
    start.arrive_and_wait();
    for (size_t i = size_t(t); i < sales.size(); i += size_t(threads)) {
      const bench::SaleText& s = sales[i];
      try {
        const QStringList args{s.wname, QStringLiteral("添加"), QStringLiteral("0"), s.head,
                               s.lines, QStringLiteral("true"), QStringLiteral("false")};
        const QString id = c->call(QStringLiteral("writecheckinfo"), args).value_or(QString());
        if (id == QLatin1String("false") || id.isEmpty()) {
          done(QStringLiteral("writecheckinfo: ") + id);
          continue;
        }
        done(c->call(QStringLiteral("shcheck"), {s.djtype, id, QStringLiteral("审核"), QString()}).value_or(QString()));
      } catch (const std::exception& e) {
        done(QString::fromUtf8(e.what()));
      }
    }
    c->close();
  });
  server.stop();
  db::Connection c(QDir(root).filePath("data/darevar.gdb"));
  r.findings = posting::ledger::CheckLedger(c);
  return r;
}

// The percentile p (0..100) of values (sorted in place), nearest rank.
double percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t rank = size_t(std::ceil(p / 100.0 * double(values.size())));
  return values[std::min(values.size() - 1, rank > 0 ? rank - 1 : 0)];
}

QString spread(const QString& what, std::vector<double> ms) {
  const size_t n = ms.size();
  const double p50 = percentile(ms, 50), p99 = percentile(ms, 99), max = ms.empty() ? 0 : ms.back();
  return QStringLiteral("%1: %2 timed, p50 %3 ms, p99 %4 ms, max %5 ms")
      .arg(what)
      .arg(n)
      .arg(p50, 0, 'f', 1)
      .arg(p99, 0, 'f', 1)
      .arg(max, 0, 'f', 1);
}

// The mix: over the transport, for a bounded time, each connection posts sales (writecheckinfo then
// shcheck) with a lookup between them; long readers beside them hold reads as the operator's jobs
// do, one job every two seconds each (by turns a snapshot made and downloaded, or the whole stock
// and a report over every line); a watcher reads the log's size every 10 ms.
void runMix(const QString& root, const std::vector<bench::SaleText>& sales, int connections, int seconds, int readers) {
  servertest::InProcessServer server(root);
  if (!server.ready()) throw std::runtime_error("server start failed: " + server.started.message.toStdString());
  const QString file = QDir(root).filePath("data/darevar.gdb");
  const QString wal = file + QStringLiteral("-wal");
  std::atomic<bool> stop{false};
  std::atomic<qint64> largestLog{0};
  std::atomic<size_t> nextSale{0};
  QMutex timesMutex;
  std::vector<double> storeMs, postMs, pairMs, queryMs, snapshotMs, reportMs;
  QStringList failures;
  auto fail = [&](const QString& why) {
    QMutexLocker lock(&timesMutex);
    if (failures.size() < 5) failures << why;
  };
  auto login = [&] {
    auto c = connectSoon(server);
    QCborMap l;
    l.insert(QStringLiteral("name"), QStringLiteral("超级用户"));
    l.insert(QStringLiteral("password"), QString());
    // Many logins of one name at once: the server checks them one by one and asks the others to
    // come again a moment later.
    for (int tries = 0;; ++tries) {
      try {
        c->request(QStringLiteral("login"), l);
        break;
      } catch (const transport::ServerError&) {
        if (tries == 30) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      }
    }
    c->call(QStringLiteral("setparam"), {QStringLiteral("超级用户|") + kDate});
    return c;
  };
  // What a clerk looks up between two sales: the latest documents, a goods' stock, a customer.
  const QStringList queries{
      QStringLiteral("SELECT * FROM maincheck ORDER BY id DESC LIMIT 50"),
      QStringLiteral("SELECT s.*, g.* FROM storegoods s JOIN goods g ON g.id = s.goodsid WHERE g.id % 500 = %1"),
      QStringLiteral("SELECT * FROM customer WHERE id % 997 = %1"),
  };
  const int readerCount = readers;
  std::latch start(connections + readerCount + 1);
  std::vector<std::thread> pool;
  for (int t = 0; t < connections; ++t)
    pool.emplace_back([&, t] {
      auto c = login();
      start.arrive_and_wait();
      for (int round = 0; !stop.load(); ++round) {
        const bench::SaleText& s = sales[nextSale.fetch_add(1) % sales.size()];
        try {
          QElapsedTimer clock;
          clock.start();
          const QStringList args{s.wname, QStringLiteral("添加"), QStringLiteral("0"), s.head,
                                 s.lines, QStringLiteral("true"), QStringLiteral("false")};
          const QString id = c->call(QStringLiteral("writecheckinfo"), args).value_or(QString());
          const double stored = clock.nsecsElapsed() / 1e6;
          if (id == QLatin1String("false") || id.isEmpty()) {
            fail(QStringLiteral("writecheckinfo: ") + id);
            continue;
          }
          QElapsedTimer post;
          post.start();
          const QString reply = c->call(QStringLiteral("shcheck"), {s.djtype, id, QStringLiteral("审核"), QString()}).value_or(QString());
          const double posted = post.nsecsElapsed() / 1e6, pair = clock.nsecsElapsed() / 1e6;
          if (reply != QLatin1String("true")) fail(QStringLiteral("shcheck: ") + reply);
          QElapsedTimer q;
          q.start();
          QString sql = queries.at((t + round) % queries.size());
          if (sql.contains(QLatin1String("%1"))) sql = sql.arg(round % 97);
          c->open(1, sql);
          const double queried = q.nsecsElapsed() / 1e6;
          QMutexLocker lock(&timesMutex);
          storeMs.push_back(stored);
          postMs.push_back(posted);
          pairMs.push_back(pair);
          queryMs.push_back(queried);
        } catch (const std::exception& e) {
          fail(QString::fromUtf8(e.what()));
        }
      }
      c->close();
    });
  // The long readers: snapshots downloaded one after the other, and a report over every line.
  for (int r = 0; r < readerCount; ++r)
    pool.emplace_back([&, r] {
      auto c = login();
      QTemporaryDir local;
      start.arrive_and_wait();
      while (!stop.load()) {
        try {
          QElapsedTimer clock;
          clock.start();
          if (r % 2 == 0) {
            const transport::RemoteFile snap = transport::databaseSnapshot(*c);
            transport::downloadFile(*c, QStringLiteral("backup"), snap.name, QDir(local.path()).filePath("s.gdb"), {}, snap.sha256);
            transport::removeFile(*c, QStringLiteral("backup"), snap.name);
            QMutexLocker lock(&timesMutex);
            snapshotMs.push_back(clock.nsecsElapsed() / 1e6);
          } else {
            // The stock of every goods and store, then a report over every line.
            c->open(1, QStringLiteral("SELECT s.*, g.* FROM storegoods s JOIN goods g ON g.id = s.goodsid"));
            c->open(1, QStringLiteral("SELECT d.goodsid, m.djtype, sum(d.number), sum(d.ckmoney), count(*) FROM maincheck m "
                                      "JOIN detailcheck d ON d.checkid = m.id GROUP BY d.goodsid, m.djtype"));
            QMutexLocker lock(&timesMutex);
            reportMs.push_back(clock.nsecsElapsed() / 1e6);
          }
          // The operator's next job comes a moment later.
          for (int i = 0; i < 20 && !stop.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } catch (const std::exception& e) {
          fail(QString::fromUtf8(e.what()));
        }
      }
      c->close();
    });
  std::thread watcher([&] {
    while (!stop.load()) {
      const qint64 size = QFileInfo(wal).size();
      if (size > largestLog.load()) largestLog.store(size);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  start.arrive_and_wait();
  QElapsedTimer clock;
  clock.start();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop.store(true);
  for (std::thread& th : pool) th.join();
  watcher.join();
  const double elapsed = clock.nsecsElapsed() / 1e9;
  const qint64 setBytes = QFileInfo(file).size();
  server.stop();
  out << QStringLiteral("mix: %1 posting connections, %2 long readers, %3 s, %4 documents (%5/s)")
             .arg(connections)
             .arg(readerCount)
             .arg(elapsed, 0, 'f', 1)
             .arg(postMs.size())
             .arg(postMs.size() / elapsed, 0, 'f', 1)
      << Qt::endl;
  out << "  " << spread(QStringLiteral("posting (shcheck)"), postMs) << Qt::endl;
  out << "  " << spread(QStringLiteral("storing (writecheckinfo)"), storeMs) << Qt::endl;
  out << "  " << spread(QStringLiteral("store and post"), pairMs) << Qt::endl;
  out << "  " << spread(QStringLiteral("query between postings"), queryMs) << Qt::endl;
  if (!snapshotMs.empty()) out << "  " << spread(QStringLiteral("snapshot made and downloaded"), snapshotMs) << Qt::endl;
  if (!reportMs.empty()) out << "  " << spread(QStringLiteral("stock query and report over every line"), reportMs) << Qt::endl;
  out << QStringLiteral("  largest log %1 MB beside a set of %2 MB at the end (log / set %3)")
             .arg(largestLog.load() / 1048576.0, 0, 'f', 1)
             .arg(setBytes / 1048576.0, 0, 'f', 1)
             .arg(setBytes > 0 ? double(largestLog.load()) / double(setBytes) : 0, 0, 'f', 2)
      << Qt::endl;
  for (const QString& f : failures) out << "    failed: " << f << Qt::endl;
  db::Connection c(file);
  const QStringList findings = posting::ledger::CheckLedger(c);
  if (!findings.isEmpty()) out << "    ledger checker: " << findings.size() << " findings, first: " << findings.first() << Qt::endl;
}

double report(const QString& what, const RunResult& r) {
  const double rate = r.seconds > 0 ? r.posted / r.seconds : 0;
  out << QStringLiteral("%1 %2 posted in %3 s: %4 documents/s")
             .arg(what, -26)
             .arg(r.posted, 6)
             .arg(r.seconds, 7, 'f', 2)
             .arg(rate, 8, 'f', 1)
      << Qt::endl;
  for (const QString& f : r.failures) out << "    not posted: " << f << Qt::endl;
  if (!r.findings.isEmpty())
    out << "    ledger checker: " << r.findings.size() << " findings, first: " << r.findings.first() << Qt::endl;
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  transport::keepTransferBuffers();  // as the server and the client do
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption docsOption("documents", "retail sales per run (default 2000)", "N", "2000");
  const QCommandLineOption sizeOption("size", "demo shop size: small or large (default small)", "SIZE", "small");
  const QCommandLineOption connOption("connections", "connection counts to run (default 1,8)", "LIST", "1,8");
  const QCommandLineOption dirOption("dir", "folder for the work roots (default: a temporary folder)", "DIR");
  const QCommandLineOption onlyOption("only", "run only one side: direct or transport", "SIDE");
  const QCommandLineOption repeatOption("repeat", "runs of each side per connection count (default 3)", "R", "3");
  const QCommandLineOption mixOption("mix", "instead: the mix for this many seconds, over the transport", "SECONDS");
  const QCommandLineOption readersOption("readers", "the mix's long readers (default 2)", "N", "2");
  parser.addOptions({docsOption, sizeOption, connOption, dirOption, onlyOption, repeatOption, mixOption, readersOption});
  parser.addHelpOption();
  parser.process(app);

  const int documents = parser.value(docsOption).toInt();
  const int repeats = qMax(1, parser.value(repeatOption).toInt());
  QList<int> counts;
  for (const QString& n : parser.value(connOption).split(',', Qt::SkipEmptyParts)) counts << n.toInt();
  if (documents <= 0 || counts.isEmpty()) {
    out << "nothing to do" << Qt::endl;
    return 2;
  }
  QTemporaryDir temp(parser.isSet(dirOption) ? QDir(parser.value(dirOption)).filePath("postbench-XXXXXX")
                                             : QDir::temp().filePath("postbench-XXXXXX"));
  const QString base = temp.path();
  records::registerMethods();
  admin::registerMethods();
  posting::registerMethods();
  host::registerFolderOps();

  const QString templ = QDir(base).filePath("template");
  std::vector<bench::SaleText> sales;
  try {
    QElapsedTimer t;
    t.start();
    bench::makeSalesRoot(templ, parser.value(sizeOption), kDate);
    db::Connection c(QDir(templ).filePath("data/darevar.gdb"), db::OpenMode::ReadOnly);
    const bench::SaleMaker maker(c);
    for (int i = 0; i < documents; ++i) sales.push_back(maker.make(i, kLines, kDate));
    out << "postbench: " << documents << " retail sales of " << kLines << " lines, demo shop "
        << parser.value(sizeOption) << " (" << maker.goodsCount() << " stocked goods), "
        << QThread::idealThreadCount() << " cores, WAL with synchronous FULL, work folder " << base << Qt::endl
        << "demo shop written in " << t.elapsed() / 1000.0 << " s" << Qt::endl;
  } catch (const std::exception& e) {
    out << "cannot make the demo shop: " << e.what() << Qt::endl;
    return 1;
  }

  if (parser.isSet(mixOption)) {
    try {
      for (int threads : counts) {
        const QString mixRoot = QDir(base).filePath(QStringLiteral("mix%1").arg(threads));
        bench::copyTree(templ, mixRoot);
        runMix(mixRoot, sales, threads, std::max(1, parser.value(mixOption).toInt()), parser.value(readersOption).toInt());
        QDir(mixRoot).removeRecursively();
      }
    } catch (const std::exception& e) {
      out << "mix: " << e.what() << Qt::endl;
      return 1;
    }
    return 0;
  }

  // Direct and transport runs alternate, each on a fresh copy of the shop, so that a change in the
  // machine's load falls on both sides; the medians are compared.
  const QString only = parser.value(onlyOption);
  int run = 0;
  for (int threads : counts) {
    const QString label = threads == 1 ? QStringLiteral("1 connection") : QStringLiteral("%1 connections").arg(threads);
    std::vector<double> direct, transport;
    try {
      for (int rep = 0; rep < repeats; ++rep) {
        if (only != QLatin1String("transport")) {
          const QString directRoot = QDir(base).filePath(QStringLiteral("run%1").arg(++run));
          bench::copyTree(templ, directRoot);
          direct.push_back(report("direct, " + label, runDirect(directRoot, sales, threads)));
          QDir(directRoot).removeRecursively();
        }
        if (only != QLatin1String("direct")) {
          const QString transportRoot = QDir(base).filePath(QStringLiteral("run%1").arg(++run));
          bench::copyTree(templ, transportRoot);
          transport.push_back(report("transport, " + label, runTransport(transportRoot, sales, threads)));
          QDir(transportRoot).removeRecursively();
        }
      }
    } catch (const std::exception& e) {
      out << label << ": " << e.what() << Qt::endl;
      continue;
    }
    const double d = bench::median(direct), t = bench::median(transport);
    if (!direct.empty()) out << QStringLiteral("%1: median direct %2 documents/s").arg(label).arg(d, 0, 'f', 1) << Qt::endl;
    if (!transport.empty())
      out << QStringLiteral("%1: median over the transport %2 documents/s").arg(label).arg(t, 0, 'f', 1) << Qt::endl;
    if (only.isEmpty()) out << QStringLiteral("share: %1 (%2)").arg(d > 0 ? t / d : 0, 0, 'f', 2).arg(label) << Qt::endl;
  }
  return 0;
}
