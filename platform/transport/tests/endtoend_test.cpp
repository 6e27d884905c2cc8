// Server and clients on loopback, the server in this process on a free port.
#include "fixture.h"

#include "platform/transport/client.h"
#include "platform/transport/server.h"
#include "testsupport/tempdir.h"
#include "testsupport/tlspeer.h"

#include <QCborArray>
#include <QCommandLineParser>
#include <QSettings>
#include <QTcpServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace transport;

namespace {

// Gives the tests methods with known outcomes: text, no value, a long wait, an expected error and
// an unforeseen one. It is built by the server's factory, and home_ keeps the thread that built it
// so a later call can tell whether it runs on the same one.
class TestHandler : public SessionHandler {
 public:
  explicit TestHandler(const QString& path) : c_(std::make_unique<db::Connection>(path)), home_(QThread::currentThread()) {}

  db::Connection* database() override { return c_.get(); }
  WriteDecision writeDecision() override { return WriteDecision::allowAll(); }

  // A method name not listed ends in a RequestError with the method kind, which the client sees as
  // a ServerError with the same kind and text. "crash" throws a plain exception instead, to take
  // the path for failures nobody foresaw.
  std::optional<QString> call(const QString& method, const QStringList& args) override {
    if (method == QLatin1String("echo")) return args.join(QLatin1Char('|'));
    if (method == QLatin1String("Isactive")) return std::nullopt;
    if (method == QLatin1String("sleep")) {
      QThread::msleep(args.value(0).toULong());
      return QStringLiteral("slept");
    }
    // The answer is the thread's address as a number, a space, then "home" or "elsewhere"; the
    // thread test splits it at that space.
    if (method == QLatin1String("thread"))
      return QString::number(quintptr(QThread::currentThread())) +
             (QThread::currentThread() == home_ ? QStringLiteral(" home") : QStringLiteral(" elsewhere"));
    if (method == QLatin1String("crash")) throw std::runtime_error("secret detail");
    throw RequestError(kind::Method, QStringLiteral("对不起，您没有此项操作的权限。"));
  }

  // Answers one operation of its own and passes the others to the base class, which call, open and
  // the rest depend on. An operation unknown to both comes back as "invalid".
  QCborMap handle(const QString& op, const QCborMap& request) override {
    if (op != QLatin1String("usernames")) return SessionHandler::handle(op, request);
    QCborMap m;
    m.insert(QStringLiteral("rows"), QCborArray{QCborArray{1, QStringLiteral("超级用户")}});
    return m;
  }

 private:
  std::unique_ptr<db::Connection> c_;
  QThread* home_;
};

// Each test gets its own directory and database. The server is declared after the directory, so it
// is destroyed first and its sessions are gone before the files are removed.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { fixture::makeShopDatabase(dir.file("shop.gdb")); }

  // Not part of SetUp, since some tests need a short idle time or a small frame limit. Port 0 lets
  // the system pick a free port, which connect() then asks the server for. The path is captured by
  // value because the factory runs for later connections, when this function has returned.
  void startServer(int idleMs = 300000, qint64 maxFrame = kDefaultMaxFrameBytes) {
    ServerOptions o;
    o.listen = QStringLiteral("127.0.0.1");
    o.port = 0;
    o.idleMs = idleMs;
    o.maxFrameBytes = maxFrame;
    const QString path = dir.file("shop.gdb");
    server = std::make_unique<Server>(o, [path](const SessionInfo&) { return std::make_unique<TestHandler>(path); });
    server->start();
    ASSERT_NE(server->port(), 0);
  }

  std::unique_ptr<ClientConnection> connect() {
    auto c = std::make_unique<ClientConnection>();
    c->connectTo(QStringLiteral("127.0.0.1"), server->port());
    return c;
  }

  // Returns the kind of the ServerError that f throws, or "(none)" if it returns normally.
  // Exceptions of other types are not caught and fail the calling test.
  QString serverErrorKind(const std::function<void()>& f) {
    try {
      f();
    } catch (const ServerError& e) {
      return e.kind();
    }
    return QStringLiteral("(none)");
  }

  testsupport::TempDir dir;
  std::unique_ptr<Server> server;
};

}  // namespace

TEST_F(EndToEnd, CallsAnswerTextNothingOrTheirError) {
  startServer();
  auto c = connect();
  // The empty middle argument must survive the trip: joined with '|' it shows as two bars in a
  // row. The bar inside the last argument is plain text.
  EXPECT_EQ(c->call("echo", {"默认帐套", "", "a|b"}), std::optional<QString>("默认帐套||a|b"));
  // No value is an answer of its own, distinct from empty text and from an error.
  EXPECT_EQ(c->call("Isactive"), std::nullopt);
  try {
    c->call("setzt", {"x"});
    FAIL() << "no error";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.kind(), QStringLiteral("method"));
    EXPECT_EQ(e.message(), QStringLiteral("对不起，您没有此项操作的权限。"));
  }
  // An unforeseen failure answers a short text; the details stay in the server's log.
  try {
    c->call("crash");
    FAIL() << "no error";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.kind(), QStringLiteral("internal"));
    EXPECT_FALSE(e.message().contains(QStringLiteral("secret")));
  }
  EXPECT_EQ(serverErrorKind([&] { c->request("nosuchop"); }), QStringLiteral("invalid"));
  EXPECT_EQ(c->request("usernames").value(QStringLiteral("rows")).toArray().at(0).toArray().at(1).toString(),
            QStringLiteral("超级用户"));
  // The connection goes on after every error.
  EXPECT_NO_THROW(c->ping());
}

TEST_F(EndToEnd, EachConnectionHasItsOwnThreadWhereItsHandlerLives) {
  startServer();
  auto a = connect();
  auto b = connect();
  const QString ta = *a->call("thread");
  const QString tb = *b->call("thread");
  EXPECT_TRUE(ta.endsWith(" home"));
  EXPECT_TRUE(tb.endsWith(" home"));
  EXPECT_NE(ta, tb);
  // Server and test share one process, so the addresses can be compared: the handler must not run
  // on the test's own thread.
  EXPECT_NE(ta.section(' ', 0, 0), QString::number(quintptr(QThread::currentThread())));
  EXPECT_EQ(server->sessionCount(), 2);
}

TEST_F(EndToEnd, ProviderQueriesWithParametersAndEmptyResults) {
  startServer();
  auto c = connect();
  // One price is above 20, so a single row proves that the parameter was bound and compared as a
  // number.
  const OpenResult r = c->open(1, "SELECT id, name, price FROM goods WHERE price > ? ORDER BY id", {QVariant(20)});
  ASSERT_EQ(r.rows.size(), 1);
  EXPECT_EQ(r.rows[0][1].toString(), QStringLiteral("镜片"));
  EXPECT_DOUBLE_EQ(r.rows[0][2].toDouble(), 30.0);

  // With no rows there are no values to take a type from. The plain column keeps its declared
  // VARCHAR(40), while the expression has no declared type and is reported as TEXT.
  const OpenResult none = c->open(4, "SELECT id, name, qty + 1 AS next FROM goods WHERE name = ?", {"没有"});
  EXPECT_TRUE(none.rows.isEmpty());
  ASSERT_EQ(none.columns.size(), 3);
  EXPECT_EQ(none.columns[1].name, QStringLiteral("name"));
  EXPECT_EQ(none.columns[1].type, QStringLiteral("VARCHAR(40)"));
  EXPECT_EQ(none.columns[2].type, QStringLiteral("TEXT"));

  // A bound value never changes what the statement does.
  EXPECT_TRUE(c->open(2, "SELECT id FROM goods WHERE name = ?", {"x' OR '1'='1"}).rows.isEmpty());
  // Two different failures: provider number 7 is not accepted and gives "invalid", while an
  // unknown column is the database's own error and gives "sql".
  EXPECT_EQ(serverErrorKind([&] { c->open(7, "SELECT 1"); }), QStringLiteral("invalid"));
  EXPECT_EQ(serverErrorKind([&] { c->open(1, "SELECT nope FROM goods"); }), QStringLiteral("sql"));
}

TEST_F(EndToEnd, LargeResultsArriveWholeInBatches) {
  startServer();
  auto c = connect();
  // Without a batch function, open() joins the frames itself and returns the whole result; the
  // last row shows that the tail was not lost.
  const OpenResult r = c->open(
      3, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4321) SELECT i, 'row' || i FROM n");
  ASSERT_EQ(r.rows.size(), 4321);
  EXPECT_EQ(r.rows.last()[1].toString(), QStringLiteral("row4321"));
  EXPECT_EQ(r.columns[0].type, QStringLiteral("INTEGER"));
  EXPECT_NO_THROW(c->ping());
}

TEST_F(EndToEnd, RowsComeBatchByBatchWithFinalColumnsAndAFailureHalfWayIsAnError) {
  startServer();
  auto c = connect();
  struct Case {
    const char* what;
    const char* sql;
    QString lateType;  // the second column's type, final in the first batch already
  };
  // The second column has nothing but NULLs for the first 2,500 rows: the frames before its first
  // value wait, the rest go as they are cut.
  const QList<Case> cases{
      {"typed at once", "SELECT i, 'row' || i FROM n", QStringLiteral("TEXT")},
      {"typed late", "SELECT i, CASE WHEN i > 2500 THEN i * 0.5 END FROM n", QStringLiteral("REAL")},
      {"never typed", "SELECT i, NULL FROM n", QStringLiteral("TEXT")},
  };
  // Each statement runs twice, once batch by batch and once whole, and both must give the same
  // 4,321 rows.
  for (const Case& t : cases) {
    const QString sql = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4321) ") +
                        QString::fromUtf8(t.sql);
    QList<qsizetype> sizes;
    QList<QVariantList> joined;
    int lastCalls = 0;
    c->open(3, sql, {}, [&](const QList<ResultColumn>& columns, QList<QVariantList>&& rows, bool last) {
      // A failed ASSERT leaves just this callback, not the test, so the checks after open() still
      // run.
      ASSERT_EQ(columns.size(), 2) << t.what;
      EXPECT_EQ(columns[1].type, t.lateType) << t.what << " batch " << sizes.size();
      sizes << rows.size();
      joined.append(rows);
      lastCalls += last ? 1 : 0;
      // The count is raised first, so it is 1 in the last batch and 0 before it. A batch that
      // followed the last one would find 1 with last false and fail.
      EXPECT_EQ(lastCalls, last ? 1 : 0) << t.what << ": nothing after the last batch";
    });
    EXPECT_EQ(lastCalls, 1) << t.what;
    // More than four batches prove that the rows were really cut up, not handed over in one piece.
    EXPECT_GT(sizes.size(), 4) << t.what;
    const OpenResult whole = c->open(3, sql);
    EXPECT_EQ(joined, whole.rows) << t.what;
    ASSERT_EQ(joined.size(), 4321) << t.what;
    EXPECT_EQ(joined[4320][0].toLongLong(), 4321) << t.what;
  }

  // A statement that fails after some frames went out: the request fails as a whole, and the
  // connection answers the next request.
  bool sawRows = false;
  // Rows 1 to 2999 are fine. From 3000 on, abs() gets the smallest 64-bit integer, whose positive
  // value does not fit, and SQLite raises an overflow error.
  const QString failing = QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4321) "
      "SELECT CASE WHEN i < 3000 THEN i ELSE abs(-9223372036854775807 - 1) END FROM n");
  EXPECT_EQ(serverErrorKind([&] {
              c->open(3, failing, {}, [&](const QList<ResultColumn>&, QList<QVariantList>&& rows, bool) { sawRows = sawRows || !rows.isEmpty(); });
            }),
            QStringLiteral("sql"));
  EXPECT_TRUE(sawRows);
  // The same failure without a batch function: no partial result is returned, the error is thrown.
  EXPECT_EQ(serverErrorKind([&] { c->open(3, failing); }), QStringLiteral("sql"));
  EXPECT_EQ(c->open(1, "SELECT count(*) FROM goods").rows[0][0].toInt(), 3);
}

TEST_F(EndToEnd, ACallerGivingUpHalfWayOrAServerGoneHalfWayLeavesNoReaderBehind) {
  startServer();
  auto c = connect();
  // The caller throws at its first batch while the server is still sending: its own error comes
  // out, and the frames it left are passed over by the next request.
  const char* large = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                      "SELECT i, hex(zeroblob(300)) FROM n";
  int batches = 0;
  EXPECT_THROW(c->open(1, large, {}, [&](const QList<ResultColumn>&, QList<QVariantList>&&, bool) {
    ++batches;
    throw std::runtime_error("stop");
  }), std::runtime_error);
  // After its exception the callback is not called again, although many frames were still to come.
  EXPECT_EQ(batches, 1);
  EXPECT_EQ(c->call("echo", {"next"}), std::optional<QString>("next"));
  // The same statement now runs to its end. hex() makes 600 characters of 300 zero bytes, so
  // 30,000 rows come to about 18 MB, far more than one frame's worth of rows.
  EXPECT_EQ(c->open(1, large).rows.size(), 30000);
  EXPECT_EQ(c->open(1, "SELECT count(*) FROM goods").rows[0][0].toInt(), 3);

  // A peer that sends one batch announcing more and then closes: the rows given stay given, and
  // the request fails as a lost connection.
  quint16 port = 0;
  std::mutex m;
  std::condition_variable listening;
  // The sockets are created inside this thread because Qt sockets belong to the thread that makes
  // them. The port is handed back under the mutex, once the listener is ready to be connected to.
  std::thread peer([&] {
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    {
      std::lock_guard lock(m);
      port = listener.serverPort();
    }
    listening.notify_one();
    // Gives up after ten seconds, so the join below cannot hang if the client never connects.
    if (!listener.waitForNewConnection(10000)) return;
    QTcpSocket* s = listener.nextPendingConnection();
    // Waits for the client's request to arrive before answering it.
    s->waitForReadyRead(10000);
    QCborMap part;
    part.insert(QStringLiteral("id"), 1);
    part.insert(QStringLiteral("ok"), true);
    // Promises a further frame that never comes, which is what makes the close a loss and not a
    // normal end.
    part.insert(QStringLiteral("more"), true);
    part.insert(QStringLiteral("columns"), QCborArray{QCborMap{{QStringLiteral("name"), QStringLiteral("i")},
                                                               {QStringLiteral("type"), QStringLiteral("INTEGER")}}});
    part.insert(QStringLiteral("rows"), QCborArray{QCborArray{7}});
    s->write(encodeFrame(part));
    s->waitForBytesWritten(10000);
    s->disconnectFromHost();
    // Qt does not allow waitForDisconnected() on a socket that is already unconnected, and
    // disconnectFromHost() may have finished at once.
    if (s->state() != QAbstractSocket::UnconnectedState) s->waitForDisconnected(10000);
  });
  {
    std::unique_lock lock(m);
    // The predicate covers the case where the peer has set the port and notified before this wait
    // began.
    listening.wait(lock, [&] { return port != 0; });
  }
  ClientConnection lone;
  lone.setTrust({QString(), true});  // the peer speaks frames without TLS
  lone.connectTo(QStringLiteral("127.0.0.1"), port);
  QList<QVariantList> given;
  EXPECT_THROW(lone.open(1, "SELECT 1", {}, [&](const QList<ResultColumn>&, QList<QVariantList>&& rows, bool) { given.append(rows); }),
               ConnectionLostError);
  // Joined before the checks; destroying a std::thread that is still joinable would end the
  // process.
  peer.join();
  EXPECT_EQ(given, (QList<QVariantList>{{7}}));
  EXPECT_FALSE(lone.isConnected());
}

TEST_F(EndToEnd, ExecuteAndApplyWithConflict) {
  startServer();
  auto a = connect();
  auto b = connect();
  // Raises two rows by one. Id 1 stands at 4 afterwards, the original value the conflict case
  // below relies on.
  EXPECT_EQ(a->execute(1, "UPDATE goods SET qty = qty + ? WHERE qty < ?", {1, 5}), 2);

  const OpenResult read = a->open(1, "SELECT id, name, qty FROM goods WHERE id = 2");
  // An apply row is the key, the new values, then the values as read. The originals are compared
  // with the database and cover just the columns being changed.
  b->apply("goods", {ApplyRow{{{"id", 2}}, {{"name", "树脂片"}}, {{"name", "镜片"}}}});
  // a changes a column b did not touch: no conflict.
  a->apply("goods", {ApplyRow{{{"id", 2}}, {{"qty", 11}}, {{"qty", read.rows[0][2]}}}});
  // a changes the name b changed meanwhile: conflict, nothing applied.
  EXPECT_THROW(a->apply("goods", {ApplyRow{{{"id", 1}}, {{"qty", 0}}, {{"qty", 4}}},
                                  ApplyRow{{{"id", 2}}, {{"name", "玻璃片"}}, {{"name", read.rows[0][1]}}}}),
               ConflictError);
  const OpenResult now = b->open(1, "SELECT name, qty FROM goods WHERE id IN (1, 2) ORDER BY id");
  // The first row of the failed apply had a matching original and would have set qty to 0. It
  // still reads 4, so the conflict in the second row undid the whole request.
  EXPECT_EQ(now.rows[0][1].toInt(), 4);
  EXPECT_EQ(now.rows[1][0].toString(), QStringLiteral("树脂片"));
  EXPECT_EQ(now.rows[1][1].toInt(), 11);
}

// Each refusal is told by its kind: statements of a forbidden sort are "refused", while two
// statements in one text are "invalid".
TEST_F(EndToEnd, GuardsRefuseOverTheWire) {
  startServer();
  auto c = connect();
  EXPECT_EQ(serverErrorKind([&] { c->execute(1, "ATTACH DATABASE 'x.db' AS x"); }), QStringLiteral("refused"));
  EXPECT_EQ(serverErrorKind([&] { c->execute(1, "PRAGMA synchronous=OFF"); }), QStringLiteral("refused"));
  EXPECT_EQ(serverErrorKind([&] { c->execute(1, "BEGIN IMMEDIATE"); }), QStringLiteral("refused"));
  EXPECT_EQ(serverErrorKind([&] { c->execute(1, "CREATE TABLE t (a)"); }), QStringLiteral("refused"));
  EXPECT_EQ(serverErrorKind([&] { c->execute(1, "DELETE FROM goods WHERE id = 3; DELETE FROM goods"); }),
            QStringLiteral("invalid"));
  // Still three goods: neither half of the two-statement text was run, not even the first DELETE.
  EXPECT_EQ(c->open(1, "SELECT count(*) FROM goods").rows[0][0].toInt(), 3);

  const OpenResult users = c->open(1, "SELECT name, f_password FROM userinfo ORDER BY id");
  EXPECT_EQ(db::valueText(users.rows[0][1]), QString());
  EXPECT_EQ(serverErrorKind([&] { c->execute(1, "UPDATE userinfo SET f_password = ? WHERE id = 1", {""}); }),
            QStringLiteral("refused"));
  // A connection of its own reads the database file directly, past the server, to see that the
  // refused update left the stored value alone.
  db::Connection check(dir.file("shop.gdb"));
  EXPECT_EQ(check.scalar("SELECT f_password FROM userinfo WHERE id = 1").toString(), QStringLiteral("salt$hash"));
}

TEST_F(EndToEnd, BadFramesCloseOnlyTheirOwnConnection) {
  // A limit of 4,096 bytes is small enough to break with a length prefix alone, and the short
  // requests of the good connection stay under it.
  startServer(300000, 4096);
  auto good = connect();
  QByteArray oversized(4, Qt::Uninitialized);
  // Announces 1,048,576 bytes, over the limit of 4,096, and sends no body: the length alone must
  // be enough to close the connection.
  qToBigEndian<quint32>(1 << 20, oversized.data());
  QByteArray notAMap(4, Qt::Uninitialized);
  const QByteArray array = QCborValue(QCborArray{1, 2, 3}).toCbor();
  // The length is right and the body is valid CBOR, but an array where a message must be a map.
  qToBigEndian<quint32>(quint32(array.size()), notAMap.data());
  notAMap += array;
  // The size is given because the text starts with zero bytes; without it QByteArray would stop at
  // the first one.
  const QByteArray garbage("\x00\x00\x00\x05\xff\xff\xff\xff\xff", 9);

  for (const QByteArray& bad : {oversized, notAMap, garbage}) {
    QSslSocket raw;
    ASSERT_TRUE(testsupport::connectEncrypted(raw, server->port()));
    raw.write(bad);
    raw.waitForBytesWritten(5000);
    // The server may already have closed while the bytes were being written, and waiting on an
    // unconnected socket is not allowed.
    if (raw.state() != QAbstractSocket::UnconnectedState) {
      EXPECT_TRUE(raw.waitForDisconnected(10000));
    }
    EXPECT_EQ(good->call("echo", {"still here"}), std::optional<QString>("still here"));
  }
  // A request without an id is answered, not dropped.
  EXPECT_EQ(serverErrorKind([&] { good->request("ping", {{QStringLiteral("id"), QStringLiteral("x")}}); }),
            QStringLiteral("(none)"));
}

TEST_F(EndToEnd, PipelinedRequestsAnswerOneAfterAnotherEvenBehindALargeAnswer) {
  startServer();
  // Builds one request as a client would, so that ids and timing are in the test's hands and
  // several requests can be under way at once.
  auto frame = [](qint64 id, const QString& op, QCborMap fields) {
    fields.insert(QStringLiteral("id"), id);
    fields.insert(QStringLiteral("op"), op);
    return encodeFrame(fields);
  };
  QCborMap open;
  open.insert(QStringLiteral("provider"), 1);
  open.insert(QStringLiteral("sql"), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                    "WHERE i < 30000) SELECT i, hex(zeroblob(300)) FROM n"));
  QCborMap echo;
  echo.insert(QStringLiteral("method"), QStringLiteral("echo"));
  echo.insert(QStringLiteral("args"), QCborArray{QStringLiteral("after")});

  QSslSocket raw;
  ASSERT_TRUE(testsupport::connectEncrypted(raw, server->port()));
  raw.write(frame(1, "open", open));
  ASSERT_TRUE(raw.waitForBytesWritten(5000));
  // The next requests come while the server still pushes the large answer out.
  FrameReader reader;
  // The first bytes of the answer show that the server has begun on request 1 before the other two
  // are sent.
  ASSERT_TRUE(raw.waitForReadyRead(10000));
  reader.append(raw.readAll());
  // Nothing is read during this pause, so the large answer backs up on the server's side.
  QThread::msleep(100);
  raw.write(frame(2, "call", echo) + frame(3, "ping", {}));
  ASSERT_TRUE(raw.waitForBytesWritten(5000));
  QThread::msleep(100);
  QList<qint64> order;
  qint64 rows = 0;
  // An id is noted just when it differs from the one before, so the many frames of request 1 count
  // once. Frames of two answers mixed together, say 1, 2, 1, would show up in the list.
  while (order.size() < 3 || order.last() != 3) {
    QCborMap m;
    const FrameReader::Status s = reader.next(&m);
    if (s == FrameReader::Status::Message) {
      const qint64 id = m.value(QStringLiteral("id")).toInteger();
      if (order.isEmpty() || order.last() != id) order << id;
      // The answers to "call" and "ping" have no rows, and a missing field reads as an empty
      // array, adding 0.
      rows += m.value(QStringLiteral("rows")).toArray().size();
      continue;
    }
    ASSERT_EQ(s, FrameReader::Status::NeedMore);
    // Bytes already in the buffer are taken first, because waitForReadyRead() waits for new ones
    // and could time out although the rest has arrived.
    if (raw.bytesAvailable() == 0 && !raw.waitForReadyRead(10000)) {
      FAIL() << "stalled after answers " << order.size() << " with " << rows << " rows";
    }
    reader.append(raw.readAll());
  }
  EXPECT_EQ(order, (QList<qint64>{1, 2, 3}));
  EXPECT_EQ(rows, 30000);
}

TEST_F(EndToEnd, ReaperFreesSilentSessionsOnly) {
  // Long enough that a loaded machine's scheduling gaps between pings stay well inside one period.
  const int idle = 500;
  startServer(idle);
  auto silent = connect();
  auto pinging = connect();
  // The last sign of life from this client until the loop below is over.
  silent->ping();

  // The long call has a client of its own thread, as every client program is one process.
  std::optional<QString> slept;
  bool pingAfterCall = false;
  const quint16 port = server->port();
  std::thread worker([&] {
    ClientConnection working;
    working.connectTo(QStringLiteral("127.0.0.1"), port);
    // The call lasts 3,000 ms, six idle periods, and the client sends nothing meanwhile. A session
    // busy with a request must not count as silent, and the ping after it proves that it was kept.
    slept = working.call("sleep", {QString::number(idle * 6)});
    working.ping();
    pingAfterCall = true;
  });
  // 60 rounds of 50 ms span the same 3,000 ms, with about ten pings to each idle period.
  for (int i = 0; i < idle * 6 / 50; ++i) {
    QThread::msleep(50);
    pinging->ping();
  }
  // The join also makes slept and pingAfterCall ready to read here without a lock.
  worker.join();
  EXPECT_EQ(slept, std::optional<QString>("slept"));
  EXPECT_TRUE(pingAfterCall);
  EXPECT_NO_THROW(pinging->ping());
  // The loss shows at the next request, which marks the client as not connected; later requests
  // then fail with the same error.
  EXPECT_THROW(silent->ping(), ConnectionLostError);
  EXPECT_FALSE(silent->isConnected());
  EXPECT_THROW(silent->ping(), ConnectionLostError);
}

TEST_F(EndToEnd, StoppedServerIsALostConnection) {
  startServer();
  auto c = connect();
  c->ping();
  // stop() ends the open sessions too, so the client's next call finds its connection gone and the
  // session count is 0.
  server->stop();
  EXPECT_THROW(c->call("echo", {"x"}), ConnectionLostError);
  EXPECT_EQ(server->sessionCount(), 0);
}

TEST_F(EndToEnd, FailedBindNamesAddressAndPort) {
  startServer();
  ServerOptions o;
  o.listen = QStringLiteral("127.0.0.1");
  o.port = server->port();
  // The factory is not reached, since start() fails at the bind; returning no handler is enough
  // here.
  Server second(o, [](const SessionInfo&) -> std::unique_ptr<SessionHandler> { return nullptr; });
  try {
    second.start();
    FAIL() << "bound twice";
  } catch (const BindError& e) {
    const QString m = QString::fromUtf8(e.what());
    EXPECT_TRUE(m.contains(QStringLiteral("127.0.0.1"))) << e.what();
    EXPECT_TRUE(m.contains(QString::number(server->port()))) << e.what();
  }
  // The second server took its options before this change; the new text goes to a fresh server,
  // whose address cannot be parsed and fails with the same error type.
  o.listen = QStringLiteral("not-an-address");
  EXPECT_THROW(Server(o, nullptr).start(), BindError);
}

TEST_F(EndToEnd, ConnectingWhereNobodyListensIsRefused) {
  quint16 port = 0;
  {
    // Borrows a free port from the system and gives it back at the end of the block, leaving a
    // port number on which nothing listens.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    port = probe.serverPort();
  }
  ClientConnection c;
  EXPECT_THROW(c.connectTo(QStringLiteral("127.0.0.1"), port, 3000), ConnectRefusedError);
  EXPECT_FALSE(c.isConnected());
  // A client that never got its connection fails its requests like one that lost it.
  EXPECT_THROW(c.ping(), ConnectionLostError);
}

TEST(ServerOptionsTest, CommandLineOverIniOverDefaults) {
  testsupport::TempDir dir;
  const QString ini = dir.file("server.ini");
  {
    QSettings s(ini, QSettings::IniFormat);
    s.setValue("port", "2110");
    s.setValue("idle-ms", "1000");
    s.setValue("handshake-ms", "1500");
    s.setValue("max-handshakes", "64");
    s.setValue("login-ms", "20000");
    s.setValue("max-logins-pending-per-address", "80");
  }
  QCommandLineParser parser;
  addServerOptions(parser);
  // The first entry is the program name, as in argv. The port is given here and in the ini file,
  // so 2111 must win over 2110.
  ASSERT_TRUE(parser.parse({"server", "--port", "2111", "--listen", "127.0.0.1"}));
  const ServerOptions o = serverOptions(parser, ini);
  EXPECT_EQ(o.port, 2111);
  EXPECT_EQ(o.listen, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(o.idleMs, 1000);
  // Set in neither place, so it falls back to the default, as do the 16 handshakes per address and
  // the 256 pending logins below.
  EXPECT_EQ(o.maxFrameBytes, kDefaultMaxFrameBytes);
  EXPECT_EQ(o.handshakeMs, 1500);
  EXPECT_EQ(o.maxHandshakes, 64);
  EXPECT_EQ(o.maxHandshakesPerAddress, 16);
  EXPECT_EQ(o.loginMs, 20000);
  EXPECT_EQ(o.maxLoginsPendingPerAddress, 80);
  EXPECT_EQ(o.maxLoginsPending, 256);

  QCommandLineParser bad;
  addServerOptions(bad);
  // Parsing succeeds because the parser sees just text; the range is checked when the options are
  // read, and 70000 is above 65535, the highest port.
  ASSERT_TRUE(bad.parse({"server", "--port", "70000"}));
  EXPECT_THROW(serverOptions(bad, ini), std::invalid_argument);
}
