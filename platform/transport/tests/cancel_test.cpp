// A running "open" stopped by the client's "cancel": over a client connection with a waiting function,
// and frame by frame on a raw socket.
#include "fixture.h"

#include "platform/transport/client.h"
#include "platform/transport/server.h"
#include "testsupport/tempdir.h"
#include "testsupport/tlspeer.h"

#include <QCborArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

using namespace transport;

namespace {

// Minutes of stepping without a row: only a cancel ends it in a test's time.
const QString kSilentStatement = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000000000) "
    "SELECT i FROM n WHERE i = 0");
// 5,000 rows at once (several frames), then minutes of stepping for the last one.
const QString kStallingStatement = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000000000) "
    "SELECT i, 'row ' || i FROM n WHERE i <= 5000 OR i = 4000000000");

class CancelHandler : public SessionHandler {
 public:
  explicit CancelHandler(const QString& path) : c_(std::make_unique<db::Connection>(path)) {}
  db::Connection* database() override { return c_.get(); }
  std::optional<QString> call(const QString& method, const QStringList& args) override {
    if (method == QLatin1String("sleep")) {
      QThread::msleep(args.value(0).toULong());
      return QStringLiteral("slept");
    }
    return args.join(QLatin1Char('|'));
  }

 private:
  std::unique_ptr<db::Connection> c_;
};

class CancelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::makeShopDatabase(dir.file("shop.gdb"));
    ServerOptions o;
    o.listen = QStringLiteral("127.0.0.1");
    o.port = 0;
    const QString path = dir.file("shop.gdb");
    server = std::make_unique<Server>(o, [path](const SessionInfo&) { return std::make_unique<CancelHandler>(path); });
    server->start();
    client.connectTo(QStringLiteral("127.0.0.1"), server->port());
  }

  // The session answers at once, and it is still the one connection's.
  void expectSessionAnswers() {
    EXPECT_EQ(client.call(QStringLiteral("echo"), {QStringLiteral("next")}), std::optional<QString>(QStringLiteral("next")));
    const OpenResult r = client.open(1, QStringLiteral("select name from goods order by id"));
    ASSERT_EQ(r.rows.size(), 3);
    EXPECT_EQ(r.rows[0].value(0).toString(), QStringLiteral("钛架"));
    EXPECT_EQ(server->sessionCount(), 1);
  }

  testsupport::TempDir dir;
  std::unique_ptr<Server> server;
  ClientConnection client;
};

TEST_F(CancelTest, AStatementStoppedBeforeItsFirstRowLeavesTheSessionReadyAtOnce) {
  int asks = 0;
  client.setWaiting([&] { return ++asks >= 2; });
  EXPECT_THROW(client.open(1, kSilentStatement), CancelledError);
  EXPECT_EQ(asks, 2);
  EXPECT_TRUE(client.cancelled());
  // Cancelled stays cancelled: the rest of the run goes nowhere, not even to the server.
  EXPECT_THROW(client.ping(), CancelledError);
  EXPECT_THROW(client.open(1, QStringLiteral("select 1")), CancelledError);

  client.setWaiting({});
  EXPECT_FALSE(client.cancelled());
  expectSessionAnswers();
}

TEST_F(CancelTest, RowsHandedOverBeforeTheCancelAreNoResultAndTheRestIsPassedOver) {
  qsizetype handed = 0;
  bool lastSeen = false;
  client.setWaiting([&] { return handed > 0; });
  EXPECT_THROW(client.open(1, kStallingStatement, {},
                           [&](const QList<ResultColumn>&, QList<QVariantList>&& rows, bool last) {
                             handed += rows.size();
                             lastSeen = lastSeen || last;
                           }),
               CancelledError);
  EXPECT_GT(handed, 0);
  EXPECT_LT(handed, 5001);
  EXPECT_FALSE(lastSeen);
  client.setWaiting({});
  expectSessionAnswers();
}

TEST_F(CancelTest, OnlyAnOpenIsStoppedOtherRequestsRunToTheirEnd) {
  // A call waits out its work and answers; the connection is cancelled from then on.
  bool asked = false;
  client.setWaiting([&] { return asked = true; });
  EXPECT_EQ(client.call(QStringLiteral("sleep"), {QStringLiteral("200")}), std::optional<QString>(QStringLiteral("slept")));
  EXPECT_TRUE(asked);
  EXPECT_THROW(client.call(QStringLiteral("echo"), {QStringLiteral("x")}), CancelledError);
  // A waiting function that never gives up changes nothing.
  client.setWaiting([] { return false; });
  EXPECT_EQ(client.call(QStringLiteral("sleep"), {QStringLiteral("100")}), std::optional<QString>(QStringLiteral("slept")));
  EXPECT_EQ(client.open(1, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                                         "SELECT i FROM n")).rows.size(),
            5000);
  expectSessionAnswers();
}

// A waiting function that dispatches every event, as a window's does (the glib dispatcher runs socket
// notifiers even when asked to leave them out): the socket object must not take the bytes of the rows
// from under the reading thread, or the open waits for them without end.
TEST_F(CancelTest, AWaitingFunctionThatDispatchesEveryEventLeavesTheRowsToTheReadingThread) {
  QElapsedTimer since;
  since.start();
  int asks = 0;
  client.setWaiting([&] {
    ++asks;
    QCoreApplication::processEvents();
    return since.elapsed() > 60000;  // a stall fails the test instead of hanging it
  });
  for (int round = 0; round < 3; ++round) {
    qint64 expected = 1;
    bool ordered = true;
    client.open(1, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                  "SELECT i, printf('row %d of the result', i) FROM n"),
                {}, [&](const QList<ResultColumn>&, QList<QVariantList>&& rows, bool) {
                  for (const QVariantList& row : rows) ordered = ordered && row.value(0).toLongLong() == expected++;
                  QThread::msleep(2);  // a caller slower than the wire: frames wait in the socket
                });
    EXPECT_TRUE(ordered);
    EXPECT_EQ(expected, 100001);
    EXPECT_EQ(client.call(QStringLiteral("echo"), {QStringLiteral("after")}), std::optional<QString>(QStringLiteral("after")));
  }
  EXPECT_GT(asks, 0);
  client.setWaiting({});
  expectSessionAnswers();
}

// The protocol as any peer speaks it: requests pipelined on a raw socket, answers in order.
TEST_F(CancelTest, OnTheWireTheOpenEndsCancelledAndTheCancelSaysWhetherItStoppedOne) {
  auto frame = [](qint64 id, const QString& op, QCborMap fields) {
    fields.insert(QStringLiteral("id"), id);
    fields.insert(QStringLiteral("op"), op);
    return encodeFrame(fields);
  };
  QCborMap open;
  open.insert(QStringLiteral("provider"), 1);
  open.insert(QStringLiteral("sql"), kSilentStatement);
  QCborMap sleep;
  sleep.insert(QStringLiteral("method"), QStringLiteral("sleep"));
  sleep.insert(QStringLiteral("args"), QCborArray{QStringLiteral("100")});
  auto cancelOf = [](qint64 request) {
    QCborMap m;
    m.insert(QStringLiteral("request"), request);
    return m;
  };

  QSslSocket raw;
  ASSERT_TRUE(testsupport::connectEncrypted(raw, server->port()));
  raw.write(frame(1, "open", open) + frame(2, "cancel", cancelOf(1)) + frame(3, "cancel", cancelOf(99)) +
            frame(4, "call", sleep) + frame(5, "cancel", cancelOf(4)) + frame(6, "cancel", {}) + frame(7, "ping", {}));
  ASSERT_TRUE(raw.waitForBytesWritten(5000));

  FrameReader reader;
  QList<QCborMap> answers;
  while (answers.size() < 7) {
    QCborMap m;
    const FrameReader::Status s = reader.next(&m);
    if (s == FrameReader::Status::Message) {
      answers << m;
      continue;
    }
    ASSERT_EQ(s, FrameReader::Status::NeedMore);
    if (raw.bytesAvailable() == 0 && !raw.waitForReadyRead(20000)) {
      FAIL() << "no answer after " << answers.size();
    }
    reader.append(raw.readAll());
  }
  auto errorKind = [](const QCborMap& m) {
    return m.value(QStringLiteral("error")).toMap().value(QStringLiteral("kind")).toString();
  };
  struct Expected {
    qint64 id = 0;
    bool ok = false;
    QString kind{};
    QCborValue cancelled{};
    QCborValue reply{};
  };
  const Expected expected[] = {
      {1, false, QStringLiteral("cancelled"), {}, {}},
      {2, true, {}, QCborValue(true), {}},
      {3, true, {}, QCborValue(false), {}},  // nothing of that id ran
      {4, true, {}, {}, QCborValue(QStringLiteral("slept"))},  // a call is never stopped
      {5, true, {}, QCborValue(false), {}},
      {6, false, QStringLiteral("invalid"), {}, {}},  // "request" missing
      {7, true, {}, {}, {}},
  };
  for (int i = 0; i < 7; ++i) {
    const QCborMap& m = answers[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(m.value(QStringLiteral("id")).toInteger(), expected[i].id);
    EXPECT_EQ(m.value(QStringLiteral("ok")).isTrue(), expected[i].ok);
    EXPECT_EQ(errorKind(m), expected[i].kind);
    if (!expected[i].cancelled.isUndefined()) {
      EXPECT_EQ(m.value(QStringLiteral("cancelled")), expected[i].cancelled);
    }
    if (!expected[i].reply.isUndefined()) {
      EXPECT_EQ(m.value(QStringLiteral("reply")), expected[i].reply);
    }
  }
}

}  // namespace
