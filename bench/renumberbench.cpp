// renumberbench [--documents 200000] [--runs 30]: 修改单据 (a head's number, summary and remark written
// directly, as the document list's window writes them) on a set of many documents of one prefix, beside
// a write of the remark alone, which does not touch the 单据 counter. Prints the medians and their ratio,
// with the machine's load; never fails on a time.
#include "benchsupport.h"

#include "common/settings.h"
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "server/testing/inprocessserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <vector>

namespace {

// Times three kinds of update to maincheck through one client connection, after filling a
// temporary root's database file directly, before the server starts on it. The kinds run one after
// another, each timed over the whole execute call, and their medians are kept in the same order
// for the closing ratios. The filled rows and the timed writes share number(), so a kept number is
// the very text already stored. A write that does not report exactly one row ends the program with
// 1.
QTextStream out(stdout);

QString load() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QStringLiteral("?");
}

// The prefix must stay the same as the one fill() stores in the settings.
QString number(qint64 n) { return common::FormatAutoNumber(QStringLiteral("ZB"), n); }

// The heads, numbered ZB000001 on under the counter at the last, as a shop's documents are.
void fill(const QString& file, qint64 documents) {
  db::Connection c(file);
  // One transaction holds the rows and both counters, which spares a commit per row.
  db::Transaction t(c);
  for (qint64 id = 1; id <= documents; ++id)
    c.exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, description) VALUES (?, '零售单', ?, '2024-03-05', "
           "'true', 'false', '')",
           {id, number(id)});
  // Ids were given explicitly, so the last one used is recorded here, apart from the number
  // counter below.
  c.exec("UPDATE systemset SET f_value = ? WHERE mkey = '标识' AND name = 'maincheck'", {documents});
  common::WriteSetting(c, QStringLiteral("自动编号配置"), QStringLiteral("单据自动编号前缀"), QStringLiteral("ZB"));
  common::WriteSetting(c, QStringLiteral("自动编号配置"), QStringLiteral("单据自动编号当前号码"), QString::number(documents));
  t.commit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption documentsOption(QStringLiteral("documents"), QStringLiteral("documents in the set"), QStringLiteral("n"),
                                           QStringLiteral("200000"));
  const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("writes of each kind"), QStringLiteral("n"),
                                      QStringLiteral("30"));
  parser.addOption(documentsOption);
  parser.addOption(runsOption);
  parser.process(app);
  const qint64 documents = parser.value(documentsOption).toLongLong();
  const int runs = parser.value(runsOption).toInt();

  // Declared before the server, so the folder is deleted only after the server working in it is
  // gone.
  QTemporaryDir temp(QDir::temp().filePath(QStringLiteral("renumberbench-XXXXXX")));
  const QString root = temp.path();
  rootgen::ensureRoot(root);
  QElapsedTimer made;
  made.start();
  fill(QDir(root).filePath(QStringLiteral("data/darevar.gdb")), documents);
  out << "renumberbench: " << documents << " documents of prefix ZB written in " << made.elapsed() << " ms; load " << load() << Qt::endl;

  servertest::InProcessServer server(root, servertest::superUserOn(QStringLiteral("2024-03-05")));
  if (!server.ready()) {
    out << "the server did not start: " << server.started.message << Qt::endl;
    return 1;
  }
  auto c = server.connect();
  const QString remark = QStringLiteral("update maincheck set description=? where id=?");
  const QString correction = QStringLiteral("update maincheck set number=?, zy=?, description=? where id=?");
  struct Kind {
    const char* what;
    std::function<qint64(int run)> write;
  };
  qint64 next = documents;  // new numbers above the counter, one per run
  // Ids are taken from 1 upward here, so runs must not exceed documents: a missing id updates no
  // row. The order of the kinds is fixed by the indexes into medians below.
  const std::vector<Kind> kinds{
      {"说明 alone", [&](int run) { return c->execute(2, remark, {QStringLiteral("核对%1").arg(run), run + 1}); }},
      {"修改单据, number kept", [&](int run) {
         // Row run + 1 was filled with number(run + 1), so the statement sets the number without
         // changing it.
         return c->execute(2, correction, {number(run + 1), QStringLiteral("摘要%1").arg(run), QStringLiteral("说明%1").arg(run), run + 1});
       }},
      {"修改单据, a new number above the counter", [&](int run) {
         // Works down from the last document while the numbers climb: with 200000 documents, run 0
         // gives id 200000 the number for 200001, run 1 gives id 199999 that for 200002.
         return c->execute(2, correction, {number(++next), QStringLiteral("摘要%1").arg(run), QString(), documents - run});
       }},
  };
  std::vector<double> medians;
  for (const Kind& k : kinds) {
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
      QElapsedTimer t;
      t.start();
      if (k.write(run) != 1) {
        out << k.what << ": the write was not applied" << Qt::endl;
        return 1;
      }
      ms.push_back(t.nsecsElapsed() / 1e6);
    }
    medians.push_back(bench::median(ms));
    // back() is the maximum only because median() has sorted ms: runs of 3, 9 and 4 ms become 3,
    // 4, 9.
    out << QStringLiteral("%1: median %2 ms of %3 (max %4 ms)").arg(QString::fromUtf8(k.what)).arg(medians.back(), 0, 'f', 2).arg(runs).arg(ms.back(), 0, 'f', 2)
        << Qt::endl;
  }
  // medians[0], the remark alone, is the base: 2 ms there and 3 ms with the number kept print
  // 1.50.
  out << QStringLiteral("修改单据 / 说明 alone: %1 (number kept), %2 (new number); load %3")
             .arg(medians[1] / medians[0], 0, 'f', 2)
             .arg(medians[2] / medians[0], 0, 'f', 2)
             .arg(load())
      << Qt::endl;
  return 0;
}
