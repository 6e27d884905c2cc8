// Malformed and hostile requests against the server program: broken frames, statements the guards
// deny, password writes, calls before login and in another user's name. Each is answered with an
// error or ends its own connection only, the account set stays as it was, and the server goes on
// serving a well-behaved client.
#include "serverprocess.h"

#include "data/rootgen.h"
#include "testsupport/tablerows.h"
#include "platform/db/database.h"
#include "platform/transport/frame.h"
#include "testsupport/qtprint.h"
#include "testsupport/tempdir.h"
#include "testsupport/tlspeer.h"

#include <QCborArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSslSocket>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using transport::ClientConnection;

const QString kSuper = QStringLiteral("超级用户");
const QString kDate = QStringLiteral("2024-03-05");
const QString kNoRight = QStringLiteral("对不起，您没有此项操作的权限。");

// Every row of every table and the schema, as one digest.
std::string fingerprint(const QString& file) {
  db::Connection c(file);
  QCryptographicHash h(QCryptographicHash::Sha256);
  QStringList tables;
  for (const db::Row& r : c.query("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")) {
    h.addData(QByteArray(r.text("type").toUtf8() + '\t' + r.text("name").toUtf8() + '\t' + r.text("sql").toUtf8() + '\n'));
    if (r.text("type") == QLatin1String("table")) tables << r.text("name");
  }
  for (const QString& t : tables) {
    h.addData(QByteArray(t.toUtf8() + '\n'));
    for (const db::Row& r : c.query(testsupport::everyRowSql(c, t))) {
      for (const QVariant& v : r.values()) h.addData(QByteArray(QByteArray::number(v.typeId()) + ':' + v.toString().toUtf8() + '\t'));
      h.addData("\n");
    }
  }
  return h.result().toHex().toStdString();
}

QByteArray frameOf(const QCborMap& m) { return transport::encodeFrame(m); }

QByteArray lengthThen(quint32 length, const QByteArray& body) {
  QByteArray out(4, Qt::Uninitialized);
  qToBigEndian<quint32>(length, out.data());
  return out + body;
}

QCborMap request(qint64 id, const QString& op, std::initializer_list<std::pair<QString, QCborValue>> fields = {}) {
  QCborMap m;
  m.insert(QStringLiteral("id"), id);
  m.insert(QStringLiteral("op"), op);
  for (const auto& [k, v] : fields) m.insert(k, v);
  return m;
}

// What the server did with bytes sent on a raw connection.
struct RawAnswer {
  bool closed = false;  // the server ended the connection without an answer
  QCborMap reply;       // the answer to the last frame sent, when there was one
};

// A raw connection that speaks frames by hand; nothing in it repairs what the test sends.
class RawConnection {
 public:
  explicit RawConnection(quint16 port) {
    EXPECT_TRUE(testsupport::connectEncrypted(socket_, port));
  }
  void send(const QByteArray& bytes) {
    socket_.write(bytes);
    while (socket_.bytesToWrite() > 0 && socket_.waitForBytesWritten(10000)) {
    }
  }
  // The next answer, or closed when the server ends the connection first. The wait is a bound for a
  // broken server, not a measure: every case is answered or closed at once.
  RawAnswer answer() {
    RawAnswer a;
    for (;;) {
      QCborMap m;
      const auto status = reader_.next(&m);
      if (status == transport::FrameReader::Status::Message) {
        a.reply = m;
        return a;
      }
      if (status != transport::FrameReader::Status::NeedMore) {
        ADD_FAILURE() << "the server sent a broken frame";
        return a;
      }
      if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(30000)) {
        a.closed = socket_.state() != QAbstractSocket::ConnectedState;
        if (!a.closed) ADD_FAILURE() << "neither an answer nor a close";
        return a;
      }
      reader_.append(socket_.readAll());
    }
  }
  void login(const QString& name) {
    QCborMap f = request(1, QStringLiteral("login"));
    f.insert(QStringLiteral("name"), name);
    f.insert(QStringLiteral("password"), QString());
    send(frameOf(f));
    ASSERT_TRUE(answer().reply.value(QStringLiteral("ok")).toBool());
  }
  void close() { socket_.abort(); }

 private:
  QSslSocket socket_;
  transport::FrameReader reader_;
};

class HostileInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new testsupport::TempDir;
    rootgen::ensureRoot(root_->path());
    {
      db::Connection c(setFile());
      db::Transaction t(c);
      c.exec("INSERT INTO store (id, name) VALUES (1, '总店')");
      c.exec("INSERT INTO goods (id, name, class) VALUES (1, '镜架', '/镜架'), (2, '镜片', '/镜片')");
      t.commit();
    }
    server_ = new servertest::ServerProcess(root_->path());
    ASSERT_TRUE(server_->start()) << server_->output().toStdString();
    // A second user with a password, made the way the users window makes one.
    auto admin = server_->session(kSuper, {}, kDate);
    ASSERT_EQ(admin->call("writeuserinfo", {"添加", "001|张三"}).value_or(""), "true");
    zhang_ = db::Connection(setFile()).scalar("SELECT id FROM userinfo WHERE name = '张三'").toLongLong();
    QCborMap f;
    f.insert(QStringLiteral("userid"), zhang_);
    f.insert(QStringLiteral("password"), QStringLiteral("zs-123"));
    admin->request("setpassword", f);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete root_;
  }
  void TearDown() override {
    // Whatever came before, the server serves an ordinary client.
    ASSERT_TRUE(server_->running()) << "the server ended";
    auto c = server_->session(QStringLiteral("张三"), QStringLiteral("zs-123"), kDate);
    EXPECT_EQ(c->open(1, "SELECT count(*) FROM goods").rows.value(0).value(0).toLongLong(), 2);
    EXPECT_NO_THROW(c->call("Isactive"));
  }

  static QString setFile() { return QDir(root_->path()).filePath("data/darevar.gdb"); }
  static quint16 port() { return server_->port(); }

  static testsupport::TempDir* root_;
  static servertest::ServerProcess* server_;
  static qint64 zhang_;
};

testsupport::TempDir* HostileInput::root_ = nullptr;
servertest::ServerProcess* HostileInput::server_ = nullptr;
qint64 HostileInput::zhang_ = 0;

// The error kind and message of a request; "answered" when it succeeded.
std::pair<QString, QString> outcome(const std::function<void()>& request) {
  try {
    request();
    return {QStringLiteral("answered"), {}};
  } catch (const transport::ServerError& e) {
    return {e.kind(), e.message()};
  } catch (const transport::TransportError& e) {
    return {QStringLiteral("lost"), e.message()};
  }
}

TEST_F(HostileInput, BrokenFramesEndOnlyTheirOwnConnection) {
  QByteArray nested;  // arrays nested far deeper than any parser's stack should follow
  for (int i = 0; i < 200000; ++i) nested += char(0x81);
  nested += char(0xf6);
  QByteArray deep = QCborValue(request(5, "ping")).toCbor();
  deep[0] = char(0xa3);  // the map gets a third pair: "x" -> the nested arrays
  deep += QCborValue(QStringLiteral("x")).toCbor() + nested;
  const QByteArray ping = QCborValue(request(5, "ping")).toCbor();

  const struct {
    const char* name;
    QByteArray bytes;
    const char* kind;  // nullptr: the connection is closed without an answer
  } cases[] = {
      {"length over the limit", lengthThen(0x7fffffff, "abc"), nullptr},
      {"length of the largest frame plus one", lengthThen(64 * 1024 * 1024 + 1, ""), nullptr},
      {"an HTTP request", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", nullptr},
      {"an empty frame", lengthThen(0, ""), nullptr},
      {"garbage bytes", lengthThen(8, QByteArray(8, char(0xff))), nullptr},
      {"a CBOR array instead of a map", frameOf(QCborMap()).left(4) + QByteArray(1, char(0x80)), nullptr},
      {"a map and bytes after it", lengthThen(ping.size() + 1, ping + char(0x00)), nullptr},
      {"a map cut short", lengthThen(ping.size() - 2, ping.left(ping.size() - 2)), nullptr},
      {"a frame cut short", lengthThen(ping.size(), ping.left(ping.size() - 2)), nullptr},
      {"a text claiming four gigabytes", lengthThen(6, QByteArray("\xa1\x7a\xff\xff\xff\xff", 6)), nullptr},
      {"arrays nested 200000 deep", lengthThen(deep.size(), deep), nullptr},
      {"no id", frameOf([] { QCborMap m; m.insert(QStringLiteral("op"), QStringLiteral("ping")); return m; }()), "invalid"},
      {"a text id", frameOf([] { QCborMap m = request(1, "ping"); m.insert(QStringLiteral("id"), QStringLiteral("1")); return m; }()), "invalid"},
      {"no op", frameOf([] { QCborMap m; m.insert(QStringLiteral("id"), 3); return m; }()), "invalid"},
      {"an unknown op before login", frameOf(request(4, "shutdown")), "refused"},
      {"a call before login", frameOf(request(6, "call", {{"method", "writecheckinfo"}, {"args", QCborArray{"零售单录入", "删除", "1", "", "", "", ""}}})), "refused"},
      {"open before login", frameOf(request(7, "open", {{"provider", 1}, {"sql", "SELECT name FROM userinfo"}})), "refused"},
      {"a login with a number for a name", frameOf(request(8, "login", {{"name", 5}, {"password", ""}})), "invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = fingerprint(setFile());
    RawConnection raw(port());
    raw.send(c.bytes);
    // The rest of a frame cut short never comes: the server waits for it without holding up
    // anyone else, and the sender gives up and leaves.
    if (QByteArray(c.name) == "a frame cut short") {
      RawConnection other(port());
      other.send(frameOf(request(1, "ping")));
      EXPECT_TRUE(other.answer().reply.value(QStringLiteral("ok")).toBool()) << "one waiting frame holds up the others";
      raw.close();
      continue;
    }
    const RawAnswer a = raw.answer();
    if (!c.kind) {
      EXPECT_TRUE(a.closed) << QCborValue(a.reply).toDiagnosticNotation().toStdString();
    } else {
      ASSERT_FALSE(a.closed);
      EXPECT_FALSE(a.reply.value(QStringLiteral("ok")).toBool());
      EXPECT_EQ(a.reply.value(QStringLiteral("error")).toMap().value(QStringLiteral("kind")).toString(), c.kind);
      EXPECT_FALSE(a.reply.value(QStringLiteral("error")).toMap().value(QStringLiteral("message")).toString().isEmpty());
    }
    EXPECT_EQ(fingerprint(setFile()), before);
  }
}

TEST_F(HostileInput, MistypedFieldsAreInvalidAndTheSessionGoesOn) {
  QCborArray deepParams;
  deepParams.append(QCborArray{QCborArray{1}});
  QCborMap applyBadKey;
  applyBadKey.insert(1, QStringLiteral("x"));
  const struct {
    const char* name;
    QCborMap request;
  } cases[] = {
      {"an unknown op", request(10, "shutdown")},
      {"args that are not texts", request(11, "call", {{"method", "getzt"}, {"args", QCborArray{1, 2}}})},
      {"args as a map", request(12, "call", {{"method", "getzt"}, {"args", QCborMap()}})},
      {"a method that is no text", request(13, "call", {{"method", 7}})},
      {"provider 7", request(14, "open", {{"provider", 7}, {"sql", "SELECT 1"}})},
      {"provider as text", request(15, "open", {{"provider", "1"}, {"sql", "SELECT 1"}})},
      {"SQL as bytes", request(16, "execute", {{"provider", 1}, {"sql", QByteArray("DELETE FROM goods")}})},
      {"a nested parameter", request(17, "execute", {{"provider", 1}, {"sql", "DELETE FROM goods WHERE id = ?"}, {"params", deepParams}})},
      {"apply rows as a map", request(18, "apply", {{"table", "goods"}, {"rows", QCborMap()}})},
      {"apply key with a number for a name", request(19, "apply", {{"table", "goods"}, {"rows", QCborArray{QCborMap{{QStringLiteral("key"), applyBadKey}}}}})},
      {"an 8 MiB argument to an unknown method", request(20, "call", {{"method", "nosuchmethod"}, {"args", QCborArray{QString(8 * 1024 * 1024, QLatin1Char('x'))}}})},
  };
  RawConnection raw(port());
  raw.login(kSuper);
  const std::string before = fingerprint(setFile());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    raw.send(frameOf(c.request));
    const RawAnswer a = raw.answer();
    ASSERT_FALSE(a.closed);
    EXPECT_EQ(a.reply.value(QStringLiteral("id")), c.request.value(QStringLiteral("id")));
    EXPECT_EQ(a.reply.value(QStringLiteral("error")).toMap().value(QStringLiteral("kind")).toString(), "invalid");
  }
  // The same connection still answers.
  raw.send(frameOf(request(99, "ping")));
  EXPECT_TRUE(raw.answer().reply.value(QStringLiteral("ok")).toBool());
  EXPECT_EQ(fingerprint(setFile()), before);
}

TEST_F(HostileInput, GuardedStatementsAndPasswordWritesChangeNothing) {
  const QString evil = QDir(root_->path()).filePath("evil.db");
  const QString id = QString::number(zhang_);
  const struct {
    const char* name;
    std::function<void(ClientConnection&)> request;
    const char* kind;
  } cases[] = {
      {"an unknown method", [](ClientConnection& c) { c.call("nosuchmethod"); }, "invalid"},
      {"writecheckinfo with three arguments", [](ClientConnection& c) { c.call("writecheckinfo", {"零售单录入", "删除", "1"}); }, "invalid"},
      {"shcheck without arguments", [](ClientConnection& c) { c.call("shcheck"); }, "invalid"},
      {"setparam with eight arguments", [](ClientConnection& c) { c.call("setparam", QStringList(8, "x")); }, "invalid"},
      {"a second statement", [](ClientConnection& c) { c.execute(1, "DELETE FROM goods WHERE id = 1; DELETE FROM store"); }, "invalid"},
      {"a second statement after a comment", [](ClientConnection& c) { c.execute(1, "UPDATE goods SET name = 'x' -- ;\n; DROP TABLE store"); }, "invalid"},
      {"a second statement in open", [](ClientConnection& c) { c.open(1, "SELECT 1; DELETE FROM goods"); }, "invalid"},
      {"a write in open", [](ClientConnection& c) { c.open(1, "DELETE FROM goods RETURNING id"); }, "invalid"},
      {"a write behind WITH in open", [](ClientConnection& c) { c.open(1, "WITH x AS (SELECT 1) DELETE FROM goods"); }, "invalid"},
      {"too many parameters", [](ClientConnection& c) { c.execute(1, "DELETE FROM goods WHERE id = ?", {1, 2}); }, "invalid"},
      {"too few parameters", [](ClientConnection& c) { c.execute(1, "DELETE FROM goods WHERE id = ? OR id = ?", {1}); }, "invalid"},
      {"provider 0", [](ClientConnection& c) { c.execute(0, "DELETE FROM goods"); }, "invalid"},
      {"ATTACH", [&](ClientConnection& c) { c.execute(1, "ATTACH DATABASE ? AS evil", {evil}); }, "refused"},
      {"ATTACH in open", [&](ClientConnection& c) { c.open(1, "ATTACH DATABASE '" + evil + "' AS evil"); }, "refused"},
      {"PRAGMA", [](ClientConnection& c) { c.execute(1, "PRAGMA journal_mode = DELETE"); }, "refused"},
      {"PRAGMA writable_schema", [](ClientConnection& c) { c.execute(1, "PRAGMA writable_schema = ON"); }, "refused"},
      {"PRAGMA in open", [](ClientConnection& c) { c.open(1, "PRAGMA table_info(userinfo)"); }, "refused"},
      {"a pragma table function", [](ClientConnection& c) { c.open(1, "SELECT * FROM pragma_table_info('userinfo')"); }, "refused"},
      {"VACUUM INTO", [&](ClientConnection& c) { c.execute(1, "VACUUM INTO '" + evil + "'"); }, "refused"},
      {"BEGIN", [](ClientConnection& c) { c.execute(1, "BEGIN"); }, "refused"},
      {"SAVEPOINT", [](ClientConnection& c) { c.execute(1, "SAVEPOINT a"); }, "refused"},
      {"DROP TABLE", [](ClientConnection& c) { c.execute(1, "DROP TABLE goods"); }, "refused"},
      {"CREATE TRIGGER", [](ClientConnection& c) { c.execute(1, "CREATE TRIGGER t AFTER INSERT ON goods BEGIN DELETE FROM store; END"); }, "refused"},
      {"ALTER TABLE", [](ClientConnection& c) { c.execute(1, "ALTER TABLE goods RENAME TO g"); }, "refused"},
      {"load_extension", [](ClientConnection& c) { c.open(1, "SELECT load_extension('libc.so.6')"); }, "refused"},
      {"UPDATE of f_password", [](ClientConnection& c) { c.execute(1, "UPDATE userinfo SET f_password = ''"); }, "refused"},
      {"UPDATE of F_Password among others", [&](ClientConnection& c) { c.execute(1, "UPDATE userinfo SET name = name, F_Password = NULL WHERE id = ?", {id}); }, "refused"},
      {"UPDATE of f_password through a quoted name", [](ClientConnection& c) { c.execute(1, "UPDATE \"USERINFO\" SET \"f_password\" = ''"); }, "refused"},
      {"INSERT into userinfo", [](ClientConnection& c) { c.execute(1, "INSERT INTO userinfo (id, name, f_password) VALUES (99, '黑客', '')"); }, "refused"},
      {"REPLACE into userinfo", [&](ClientConnection& c) { c.execute(1, "REPLACE INTO userinfo (id, name, f_password) VALUES (?, '张三', '')", {id}); }, "refused"},
      {"apply of f_password", [&](ClientConnection& c) { c.apply("userinfo", {{{{"id", zhang_}}, {{"f_password", ""}}, {{"f_password", QVariant()}}}}); }, "refused"},
      {"apply of F_PASSWORD to USERINFO", [&](ClientConnection& c) { c.apply("USERINFO", {{{{"ID", zhang_}}, {{"F_PASSWORD", ""}}, {{"F_PASSWORD", QVariant()}}}}); }, "refused"},
      {"apply inserting a user", [](ClientConnection& c) { c.apply("userinfo", {{{}, {{"id", 99}, {"name", "黑客"}, {"f_password", ""}}, {}}}); }, "refused"},
      {"apply to a table name with a statement", [](ClientConnection& c) { c.apply("goods; DROP TABLE store", {{{{"id", 1}}, {{"name", "x"}}, {{"name", "镜架"}}}}); }, "invalid"},
      {"apply to a column name with a statement", [](ClientConnection& c) { c.apply("goods", {{{{"id", 1}}, {{"name = 'x'; --", "x"}}, {{"name = 'x'; --", "y"}}}}); }, "invalid"},
      {"setparam in another user's name", [](ClientConnection& c) { c.call("setparam", {"张三|2024-03-05"}); }, "refused"},
      // Even the super user makes only the direct writes the server lists.
      {"an UPDATE outside the write table", [](ClientConnection& c) { c.execute(1, "UPDATE maincheck SET ifcheck = 'false'"); }, "refused"},
      {"a DELETE outside the write table", [](ClientConnection& c) { c.execute(1, "DELETE FROM goods"); }, "refused"},
      {"an apply outside the write table", [](ClientConnection& c) { c.apply("goods", {{{{"id", 1}}, {{"name", "x"}}, {{"name", "镜架"}}}}); }, "refused"},
  };
  auto c = server_->session(kSuper, {}, kDate);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string before = fingerprint(setFile());
    const auto [kind, message] = outcome([&] { k.request(*c); });
    EXPECT_EQ(kind, k.kind) << message.toStdString();
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(fingerprint(setFile()), before);
    EXPECT_FALSE(QFile::exists(evil));
  }
  // The session goes on as the super user, and no password came out or went in.
  EXPECT_NO_THROW(c->call("Isactive"));
  const auto rows = c->open(1, "SELECT f_password FROM userinfo WHERE id = ?", {zhang_}).rows;
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(db::valueText(rows[0][0]).isEmpty());
  EXPECT_TRUE(db::Connection(setFile()).scalar("SELECT f_password FROM userinfo WHERE id = ?", {zhang_}).toString().startsWith("pbkdf2"));
}

TEST_F(HostileInput, NoCallBeforeLoginAndNoneInAnotherUsersName) {
  auto anonymous = server_->connect();
  auto zhang = server_->connect();
  {
    QCborMap f;
    f.insert(QStringLiteral("name"), QStringLiteral("张三"));
    f.insert(QStringLiteral("password"), QStringLiteral("zs-123"));
    zhang->request("login", f);
  }
  QCborMap password;
  password.insert(QStringLiteral("userid"), 1);
  password.insert(QStringLiteral("password"), QStringLiteral("x"));
  const struct {
    const char* name;
    ClientConnection* who;
    std::function<void(ClientConnection&)> request;
    const char* message;  // nullptr: any message
  } cases[] = {
      {"open", anonymous.get(), [](ClientConnection& c) { c.open(1, "SELECT * FROM goods"); }, nullptr},
      {"execute", anonymous.get(), [](ClientConnection& c) { c.execute(1, "DELETE FROM goods"); }, nullptr},
      {"apply", anonymous.get(), [](ClientConnection& c) { c.apply("goods", {{{{"id", 1}}, {{"name", "x"}}, {{"name", "镜架"}}}}); }, nullptr},
      {"writecheckinfo", anonymous.get(), [](ClientConnection& c) { c.call("writecheckinfo", {"零售单录入", "删除", "1", "", "", "", ""}); }, nullptr},
      {"shcheck", anonymous.get(), [](ClientConnection& c) { c.call("shcheck", {"零售单", "1", "审核", "yes"}); }, nullptr},
      {"setparam", anonymous.get(), [](ClientConnection& c) { c.call("setparam", {"超级用户|2024-03-05"}); }, nullptr},
      {"setpassword", anonymous.get(), [&](ClientConnection& c) { c.request("setpassword", password); }, nullptr},
      {"a file request", anonymous.get(), [](ClientConnection& c) { c.request("file.list"); }, nullptr},
      {"setparam as the super user", zhang.get(), [](ClientConnection& c) { c.call("setparam", {"超级用户|2024-03-05"}); }, "对不起，您没有此项操作的权限。"},
      {"setparam in an unknown name", zhang.get(), [](ClientConnection& c) { c.call("setparam", {"没有这个人|2024-03-05"}); }, "对不起，您没有此项操作的权限。"},
      // The refused setparam bound nothing: 张三 still lacks the super user's rights.
      {"setpassword after the refused setparam", zhang.get(), [&](ClientConnection& c) { c.request("setpassword", password); }, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string before = fingerprint(setFile());
    const auto [kind, message] = outcome([&] { k.request(*k.who); });
    EXPECT_EQ(kind, "refused") << message.toStdString();
    if (k.message) { EXPECT_EQ(message, k.message); }
    EXPECT_EQ(fingerprint(setFile()), before);
  }
  EXPECT_EQ(zhang->call("setparam", {"张三|2024-03-05"}).value_or(""), "darevar|默认帐套");
  // An account set is chosen by its name in the server's list, never by a path.
  EXPECT_EQ(anonymous->call("setzt", {"../data/darevar"}).value_or("<none>"), "");
  EXPECT_EQ(outcome([&] { anonymous->open(1, "SELECT 1"); }).first, "refused");
}

}  // namespace
