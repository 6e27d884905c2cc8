// postbench [--documents N] [--size small|large] [--connections 1,8] [--repeat R] [--dir DIR]
// [--only direct|transport]: retail sales of three lines stored with writecheckinfo and posted with
// shcheck, over the transport from one and from several client connections, against the same writer
// and posting called directly on a database connection per thread. Commits are as shipped (WAL,
// synchronous FULL). Prints documents per second and the transport's share of the direct rate;
// never fails on a time.
#include "benchsupport.h"

#include "platform/transport/client.h"
#include "server/admin/methods.h"
#include "server/host/localtables.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/methods.h"
#include "server/records/methods.h"
#include "server/testing/inprocessserver.h"

#include <QCborMap>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <atomic>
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

RunResult runTransport(const QString& root, const std::vector<bench::SaleText>& sales, int threads) {
  servertest::InProcessServer server(root);
  if (!server.ready()) throw std::runtime_error("server start failed: " + server.started.message.toStdString());
  if (threads == 1) reportRoundTrip(server);
  RunResult r = runThreads(threads, [&](int t, std::latch& start, const auto& done) {
    auto c = server.connect();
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
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption docsOption("documents", "retail sales per run (default 2000)", "N", "2000");
  const QCommandLineOption sizeOption("size", "demo shop size: small or large (default small)", "SIZE", "small");
  const QCommandLineOption connOption("connections", "connection counts to run (default 1,8)", "LIST", "1,8");
  const QCommandLineOption dirOption("dir", "folder for the work roots (default: a temporary folder)", "DIR");
  const QCommandLineOption onlyOption("only", "run only one side: direct or transport", "SIDE");
  const QCommandLineOption repeatOption("repeat", "runs of each side per connection count (default 3)", "R", "3");
  parser.addOptions({docsOption, sizeOption, connOption, dirOption, onlyOption, repeatOption});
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
