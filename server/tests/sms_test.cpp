// The op "sms": the gateway account kept by the server, and messages sent and logged by it.
#include "adminfixture.h"
#include "testsupport/fakesmsgateway.h"

#include <QMutex>
#include <QRegularExpression>

using namespace admintest;

namespace {

// Everything the process logs while a test runs.
QMutex logMutex;
QStringList logged;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
  QMutexLocker lock(&logMutex);
  logged << message;
}

class SmsTest : public AdminTest {
 protected:
  testsupport::FakeSmsGateway gateway;
  std::unique_ptr<transport::ClientConnection> admin;
  QtMessageHandler previous = nullptr;

  void SetUp() override {
    AdminTest::SetUp();
    server->state.sms.address = gateway.address();
    server->state.sms.sourceNumber = QStringLiteral("13900000000");
    gateway.addAccount(QStringLiteral("shop"), {QStringLiteral("gw-secret"), 0.085, 123.456});
    gateway.addAccount(QStringLiteral("03046:chain"), {QStringLiteral("chain-secret"), 0.1, 5});
    admin = session();
    previous = qInstallMessageHandler(captureLog);
  }
  void TearDown() override {
    qInstallMessageHandler(previous);
    AdminTest::TearDown();
  }

  static QCborMap sms(transport::ClientConnection& c, const QString& action, const QStringList& fields = {}) {
    QCborMap f;
    f.insert(QStringLiteral("action"), action);
    for (int i = 0; i + 1 < fields.size(); i += 2) f.insert(fields.at(i), fields.at(i + 1));
    return c.request(QStringLiteral("sms"), f);
  }
  static QString result(const QCborMap& reply) { return reply.value(QStringLiteral("result")).toString(); }
  QString registerAs(const QString& organisation, const QString& user, const QString& password) {
    return result(sms(*admin, "register", {"organisation", organisation, "user", user, "password", password}));
  }
  QCborMap send(transport::ClientConnection& c, const QString& mobile, const QString& text, const QString& way = "手动发送",
                const QString& customer = {}) {
    return sms(c, "send", {"mobile", mobile, "text", text, "way", way, "customer", customer});
  }
  QVariant setting(const QString& key) {
    return database()->scalar("SELECT f_value FROM systemset WHERE mkey = '短信管理' AND name = ?", {key});
  }
  QString storedPassword() { return database()->scalar("SELECT f_password FROM smsaccount WHERE slot = 1").toString(); }
  bool ready() { return sms(*admin, "ready").value(QStringLiteral("ready")).toBool(); }
  qint64 logLines() { return database()->scalar("SELECT count(*) FROM noteinout").toLongLong(); }
};

TEST_F(SmsTest, RegisteringKeepsThePasswordOnTheServerAlone) {
  EXPECT_FALSE(ready());
  // A refused login stores nothing.
  EXPECT_EQ(registerAs("", "shop", "wrong"), "refused");
  EXPECT_FALSE(setting("用户名").isValid());
  EXPECT_EQ(database()->scalar("SELECT count(*) FROM smsaccount").toLongLong(), 0);

  ASSERT_EQ(registerAs("", "shop", "gw-secret"), "done");
  EXPECT_EQ(setting("用户名").toString(), "shop");
  EXPECT_EQ(setting("机构标识").toString(), "");
  EXPECT_EQ(storedPassword(), "gw-secret");
  EXPECT_TRUE(ready());

  // No client reads it back through a provider, nor writes it.
  const transport::OpenResult secret = admin->open(1, "SELECT slot, f_password FROM smsaccount");
  ASSERT_EQ(secret.rows.size(), 1);
  EXPECT_TRUE(secret.rows.at(0).value(1).isNull());
  EXPECT_EQ(admin->open(1, "SELECT count(*) FROM smsaccount WHERE f_password = 'gw-secret'").rows.at(0).value(0).toInt(), 0);
  for (const transport::OpenResult all = admin->open(1, "SELECT f_value FROM systemset"); const QVariantList& r : all.rows)
    EXPECT_NE(r.value(0).toString(), "gw-secret");
  for (const char* write : {"UPDATE smsaccount SET f_password = 'mine'", "DELETE FROM smsaccount",
                            "INSERT INTO smsaccount (slot, f_password) VALUES (2, 'x')"})
    EXPECT_EQ(failure([&] { admin->execute(1, write); }).first, "refused") << write;
  EXPECT_EQ(storedPassword(), "gw-secret");

  QMutexLocker lock(&logMutex);
  for (const QString& line : logged) EXPECT_FALSE(line.contains("gw-secret")) << line.toStdString();
}

TEST_F(SmsTest, TheAccountIsTheUserAloneOrOrganisationColonUser) {
  ASSERT_EQ(registerAs("", "shop", "gw-secret"), "done");
  ASSERT_EQ(registerAs("03046", "chain", "chain-secret"), "done");
  EXPECT_EQ(gateway.logins(), (QStringList{"shop", "03046:chain"}));
  EXPECT_EQ(setting("机构标识").toString(), "03046");
  // Sending logs in with the stored account.
  ASSERT_EQ(result(send(*admin, "13811112222", "hi")), "done");
  EXPECT_EQ(gateway.logins().last(), "03046:chain");
}

TEST_F(SmsTest, APasswordChangeNeedsTheOldPasswordAndKeepsTheNewOne) {
  ASSERT_EQ(registerAs("", "shop", "gw-secret"), "done");
  const auto change = [&](const QString& old, const QString& fresh) {
    return sms(*admin, "password", {"user", "shop", "old", old, "new", fresh});
  };
  EXPECT_EQ(result(change("wrong", "new-secret")), "refused");
  EXPECT_EQ(gateway.passwordCalls(), 0);

  gateway.setPasswordResult(-7);
  const QCborMap poor = change("gw-secret", "new-secret");
  EXPECT_EQ(result(poor), "code");
  EXPECT_EQ(poor.value(QStringLiteral("code")).toInteger(), -7);
  EXPECT_EQ(storedPassword(), "gw-secret");

  gateway.setPasswordResult(0);
  EXPECT_EQ(result(change("gw-secret", "new-secret")), "done");
  EXPECT_EQ(storedPassword(), "new-secret");
  EXPECT_EQ(gateway.password("shop"), "new-secret");
  EXPECT_EQ(result(send(*admin, "13811112222", "after the change")), "done");
}

TEST_F(SmsTest, BalanceNeedsAnAccount) {
  EXPECT_EQ(result(sms(*admin, "balance")), "failed");
  ASSERT_EQ(registerAs("", "shop", "gw-secret"), "done");
  const QCborMap b = sms(*admin, "balance");
  ASSERT_EQ(result(b), "done");
  EXPECT_NEAR(b.value(QStringLiteral("price")).toDouble(), 0.085, 1e-9);
  EXPECT_NEAR(b.value(QStringLiteral("balance")).toDouble(), 123.456, 1e-9);
}

TEST_F(SmsTest, AnAcceptedPartIsLoggedWholeAndARefusedOneIsNot) {
  ASSERT_EQ(registerAs("", "shop", "gw-secret"), "done");
  // A text with "|" is sent and logged whole: the log no longer goes through a pipe text.
  ASSERT_EQ(result(send(*admin, "13811112222", "取镜|请带票据|2024-01-01", "自动发送", "42")), "done");
  ASSERT_EQ(gateway.sent().size(), 1);
  EXPECT_EQ(gateway.sent().at(0).source, "13900000000");
  EXPECT_EQ(gateway.sent().at(0).text, "取镜|请带票据|2024-01-01");
  const auto row = database()->queryOne("SELECT * FROM noteinout ORDER BY id DESC LIMIT 1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text("sjnumber") + ";" + row->text("way") + ";" + row->text("content"),
            "13811112222;自动发送;取镜|请带票据|2024-01-01");
  EXPECT_EQ(row->integer("customerid"), 42);
  EXPECT_EQ(row->text("rq"), "2024-03-05");
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(row->text("sj")).hasMatch()) << row->text("sj").toStdString();
  EXPECT_EQ(row->text("runner"), kSuper);

  ASSERT_EQ(result(send(*admin, "13811112222", "no customer")), "done");
  EXPECT_TRUE(database()->queryOne("SELECT * FROM noteinout ORDER BY id DESC LIMIT 1")->isNull("customerid"));

  const qint64 before = logLines();
  gateway.setSendResult(-9);
  const QCborMap refused = send(*admin, "1", "x");
  EXPECT_EQ(result(refused), "code");
  EXPECT_EQ(refused.value(QStringLiteral("code")).toInteger(), -9);
  EXPECT_EQ(logLines(), before);
  // A client cannot log a received message, nor a customer that is no id.
  EXPECT_EQ(failure([&] { send(*admin, "1", "x", "自动接收"); }).first, "invalid");
  EXPECT_EQ(failure([&] { send(*admin, "1", "x", "手动发送", "x1"); }).first, "invalid");
  EXPECT_EQ(logLines(), before);
}

TEST_F(SmsTest, NoGatewayOrASilentOneFailsTheSend) {
  ASSERT_EQ(registerAs("", "shop", "gw-secret"), "done");
  server->state.sms.timeoutMs = 300;
  gateway.setSilent(true);
  EXPECT_EQ(result(send(*admin, "13811112222", "hello")), "refused");  // the login got no answer
  server->state.sms.address.clear();
  EXPECT_EQ(result(send(*admin, "13811112222", "hello")), "refused");
  EXPECT_EQ(result(sms(*admin, "balance")), "refused");
  EXPECT_EQ(logLines(), 0);
  EXPECT_TRUE(gateway.sent().isEmpty());
}

TEST_F(SmsTest, EveryActionButReadyNeedsTheRight) {
  ASSERT_EQ(registerAs("", "shop", "gw-secret"), "done");
  addUser("店员");
  auto clerk = session("店员");
  EXPECT_TRUE(sms(*clerk, "ready").value(QStringLiteral("ready")).toBool());
  const std::pair<QString, QStringList> actions[] = {
      {"register", {"organisation", "", "user", "shop", "password", "gw-secret"}},
      {"password", {"user", "shop", "old", "gw-secret", "new", "x"}},
      {"balance", {}},
      {"send", {"mobile", "1", "text", "x", "way", "手动发送", "customer", ""}},
  };
  for (const auto& [action, fields] : actions)
    EXPECT_EQ(failure([&] { sms(*clerk, action, fields); }), std::make_pair(QStringLiteral("refused"), kNoRight))
        << action.toStdString();
  EXPECT_EQ(gateway.logins().size(), 1);  // the registration alone reached the gateway
  EXPECT_EQ(logLines(), 0);

  auto anonymous = connect();
  EXPECT_EQ(failure([&] { sms(*anonymous, "ready"); }).first, "refused");
}

TEST_F(SmsTest, ASetMadeBeforeTheAccountTableGetsItWhenOpened) {
  database("branch")->exec("DROP TABLE smsaccount");
  auto c = connect();
  ASSERT_EQ(call(*c, "setzt", {"分店"}), "true");
  login(*c, kSuper);
  ASSERT_EQ(call(*c, "setparam", {kSuper + "|2024-03-05"}), "branch|分店");
  EXPECT_FALSE(sms(*c, "ready").value(QStringLiteral("ready")).toBool());
  ASSERT_EQ(result(sms(*c, "register", {"organisation", "", "user", "shop", "password", "gw-secret"})), "done");
  EXPECT_EQ(database("branch")->scalar("SELECT f_password FROM smsaccount").toString(), "gw-secret");
  EXPECT_EQ(storedPassword(), "");  // the default set keeps no account
}

}  // namespace
