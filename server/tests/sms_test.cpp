// The op "sms": the gateway account kept by the server, and messages sent and logged by it.
#include "adminfixture.h"
#include "common/calendar.h"
#include "common/settings.h"
#include "testsupport/fakesmsgateway.h"

#include <QMutex>
#include <QRegularExpression>

#include <atomic>
#include <thread>

using namespace admintest;

namespace {

// Everything the process logs while a test runs.
QMutex logMutex;
// Guarded by logMutex and not cleared between tests, so it also holds lines of earlier tests in
// the same process. Inside SmsRunTest the member function logged hides this list.
QStringList logged;
// Takes the lock because Qt calls a message handler on whichever thread logs. Nothing is passed on
// to the earlier handler, so messages are collected here and not printed while a test runs.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
  QMutexLocker lock(&logMutex);
  logged << message;
}

class SmsTest : public AdminTest {
 protected:
  testsupport::FakeSmsGateway gateway;
  std::unique_ptr<transport::ClientConnection> admin;
  QtMessageHandler previous = nullptr;

  // The base runs first because the lines after it use the server it sets up. The gateway address
  // is in place before the first session opens, and the log handler comes last, so the admin's own
  // login is not captured.
  void SetUp() override {
    AdminTest::SetUp();
    server->state.sms.address = gateway.address();
    server->state.sms.sourceNumber = QStringLiteral("13900000000");
    // The braces hold password, price and balance; BalanceNeedsAnAccount reads 0.085 and 123.456
    // back.
    gateway.addAccount(QStringLiteral("shop"), {QStringLiteral("gw-secret"), 0.085, 123.456});
    gateway.addAccount(QStringLiteral("03046:chain"), {QStringLiteral("chain-secret"), 0.1, 5});
    admin = session();
    previous = qInstallMessageHandler(captureLog);
  }
  void TearDown() override {
    // Restored before the base tears down, so what is logged from here on goes to the earlier
    // handler again.
    qInstallMessageHandler(previous);
    AdminTest::TearDown();
  }

  // Fields is a flat list of name, value, name, value. The test i + 1 < size drops a last name
  // that has no value: {"way", "x", "customer"} sends only way. Every value travels as text, the
  // customer id too.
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
  // An omitted customer is still sent, as empty text; the server must log that as no customer.
  QCborMap send(transport::ClientConnection& c, const QString& mobile, const QString& text, const QString& way = "手动发送",
                const QString& customer = {}) {
    return sms(c, "send", {"mobile", mobile, "text", text, "way", way, "customer", customer});
  }
  // Returns the variant and not its text, so that a test can tell a missing row (invalid) from a
  // stored empty value, as an account without organisation has.
  QVariant setting(const QString& key) {
    return database()->scalar("SELECT f_value FROM systemset WHERE mkey = '短信管理' AND name = ?", {key});
  }
  // Reads the table directly and not through a client connection, where the password comes back as
  // null. With no row the text is empty.
  QString storedPassword() { return database()->scalar("SELECT f_password FROM smsaccount WHERE slot = 1").toString(); }
  bool ready() { return sms(*admin, "ready").value(QStringLiteral("ready")).toBool(); }
  qint64 logLines() { return database()->scalar("SELECT count(*) FROM noteinout").toLongLong(); }
};

TEST_F(SmsTest, RegisteringKeepsThePasswordOnTheServerAlone) {
  EXPECT_FALSE(ready());
  // A refused login stores nothing.
  EXPECT_EQ(registerAs("", "shop", "wrong"), "refused");
  // An invalid value means there is no row at all, which is stricter than an empty user name.
  EXPECT_FALSE(setting("用户名").isValid());
  EXPECT_EQ(database()->scalar("SELECT count(*) FROM smsaccount").toLongLong(), 0);

  ASSERT_EQ(registerAs("", "shop", "gw-secret"), "done");
  EXPECT_EQ(setting("用户名").toString(), "shop");
  EXPECT_EQ(setting("机构标识").toString(), "");
  EXPECT_EQ(storedPassword(), "gw-secret");
  EXPECT_TRUE(ready());

  // No client reads it back through a provider, nor writes it.
  const transport::OpenResult secret = admin->open(1, "SELECT slot, f_password FROM smsaccount");
  // The row itself stays visible to a client; only its password column comes back null. The size
  // is asserted because the next line indexes the row.
  ASSERT_EQ(secret.rows.size(), 1);
  EXPECT_TRUE(secret.rows.at(0).value(1).isNull());
  // Masking the output column alone would still let a WHERE clause confirm the value. A count of
  // 0, although the password is stored, shows that the filter does not see it either.
  EXPECT_EQ(admin->open(1, "SELECT count(*) FROM smsaccount WHERE f_password = 'gw-secret'").rows.at(0).value(0).toInt(), 0);
  // Registering writes the user and organisation to systemset, so every value there is checked in
  // case the password went along.
  for (const transport::OpenResult all = admin->open(1, "SELECT f_value FROM systemset"); const QVariantList& r : all.rows)
    EXPECT_NE(r.value(0).toString(), "gw-secret");
  // The INSERT uses slot 2, which is free, so its refusal cannot be a clash with the stored
  // account in slot 1.
  for (const char* write : {"UPDATE smsaccount SET f_password = 'mine'", "DELETE FROM smsaccount",
                            "INSERT INTO smsaccount (slot, f_password) VALUES (2, 'x')"})
    EXPECT_EQ(failure([&] { admin->execute(1, write); }).first, "refused") << write;
  EXPECT_EQ(storedPassword(), "gw-secret");

  // The lock is held to the end of the test because other threads may still be logging while the
  // list is walked.
  QMutexLocker lock(&logMutex);
  for (const QString& line : logged) EXPECT_FALSE(line.contains("gw-secret")) << line.toStdString();
}

TEST_F(SmsTest, TheAccountIsTheUserAloneOrOrganisationColonUser) {
  ASSERT_EQ(registerAs("", "shop", "gw-secret"), "done");
  // The second registration replaces the first: there is one stored account, and the later send
  // must use this one.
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
  // A wrong old password is turned away before any password change reaches the gateway, hence the
  // count of 0 calls.
  EXPECT_EQ(result(change("wrong", "new-secret")), "refused");
  EXPECT_EQ(gateway.passwordCalls(), 0);

  // From here the gateway itself declines the change. Its code must come back unchanged, and the
  // stored password must stay the old one, because that is still the one the gateway accepts.
  gateway.setPasswordResult(-7);
  const QCborMap poor = change("gw-secret", "new-secret");
  EXPECT_EQ(result(poor), "code");
  EXPECT_EQ(poor.value(QStringLiteral("code")).toInteger(), -7);
  EXPECT_EQ(storedPassword(), "gw-secret");

  gateway.setPasswordResult(0);
  EXPECT_EQ(result(change("gw-secret", "new-secret")), "done");
  EXPECT_EQ(storedPassword(), "new-secret");
  // Server and gateway must agree after the change; the send below proves it, since it has to log
  // in with the new password.
  EXPECT_EQ(gateway.password("shop"), "new-secret");
  EXPECT_EQ(result(send(*admin, "13811112222", "after the change")), "done");
}

TEST_F(SmsTest, BalanceNeedsAnAccount) {
  // Without an account the answer is "failed", unlike the "refused" given when an account exists
  // but the gateway cannot be reached.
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
  // The source number is the one SetUp put into the server's state; the client does not send it.
  EXPECT_EQ(gateway.sent().at(0).source, "13900000000");
  EXPECT_EQ(gateway.sent().at(0).text, "取镜|请带票据|2024-01-01");
  const auto row = database()->queryOne("SELECT * FROM noteinout ORDER BY id DESC LIMIT 1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text("sjnumber") + ";" + row->text("way") + ";" + row->text("content"),
            "13811112222;自动发送;取镜|请带票据|2024-01-01");
  EXPECT_EQ(row->integer("customerid"), 42);
  // The date must be exactly this one on whatever day the test runs, while the time of sending is
  // not predictable and is checked for its shape only.
  EXPECT_EQ(row->text("rq"), "2024-03-05");
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(row->text("sj")).hasMatch()) << row->text("sj").toStdString();
  EXPECT_EQ(row->text("runner"), kSuper);

  ASSERT_EQ(result(send(*admin, "13811112222", "no customer")), "done");
  // Empty customer text must become NULL in the log, not 0 or an empty string.
  EXPECT_TRUE(database()->queryOne("SELECT * FROM noteinout ORDER BY id DESC LIMIT 1")->isNull("customerid"));

  const qint64 before = logLines();
  gateway.setSendResult(-9);
  const QCborMap refused = send(*admin, "1", "x");
  EXPECT_EQ(result(refused), "code");
  EXPECT_EQ(refused.value(QStringLiteral("code")).toInteger(), -9);
  // A part the gateway refused leaves no row, so the log counts only what was accepted.
  EXPECT_EQ(logLines(), before);
  // A client cannot log a received message, nor a customer that is no id.
  EXPECT_EQ(failure([&] { send(*admin, "1", "x", "自动接收"); }).first, "invalid");
  EXPECT_EQ(failure([&] { send(*admin, "1", "x", "手动发送", "x1"); }).first, "invalid");
  EXPECT_EQ(logLines(), before);
}

TEST_F(SmsTest, NoGatewayOrASilentOneFailsTheSend) {
  // Registered while the gateway still answers, since registering needs a login of its own.
  ASSERT_EQ(registerAs("", "shop", "gw-secret"), "done");
  // Shortened so that waiting for the silent gateway does not hold the test up.
  server->state.sms.timeoutMs = 300;
  gateway.setSilent(true);
  EXPECT_EQ(result(send(*admin, "13811112222", "hello")), "refused");  // the login got no answer
  // An empty address stands for no gateway at all and must give the same answer as a silent one,
  // for the balance too.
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
  // The account exists and the fields are complete, so the missing right is the only ground left
  // for refusing these.
  const std::pair<QString, QStringList> actions[] = {
      {"register", {"organisation", "", "user", "shop", "password", "gw-secret"}},
      {"password", {"user", "shop", "old", "gw-secret", "new", "x"}},
      {"balance", {}},
      {"send", {"mobile", "1", "text", "x", "way", "手动发送", "customer", ""}},
  };
  // The text is compared as well as the kind, because "refused" alone is also what a connection
  // without a login gets below.
  for (const auto& [action, fields] : actions)
    EXPECT_EQ(failure([&] { sms(*clerk, action, fields); }), std::make_pair(QStringLiteral("refused"), kNoRight))
        << action.toStdString();
  EXPECT_EQ(gateway.logins().size(), 1);  // the registration alone reached the gateway
  EXPECT_EQ(logLines(), 0);

  // The action ready needs no right, but it does need a login.
  auto anonymous = connect();
  EXPECT_EQ(failure([&] { sms(*anonymous, "ready"); }).first, "refused");
}

TEST_F(SmsTest, ASetMadeBeforeTheAccountTableGetsItWhenOpened) {
  // Dropped before any connection here opens the set, so that opening it has to create the table
  // again.
  database("branch")->exec("DROP TABLE smsaccount");
  auto c = connect();
  ASSERT_EQ(call(*c, "setzt", {"分店"}), "true");
  login(*c, kSuper);
  ASSERT_EQ(call(*c, "setparam", {kSuper + "|2024-03-05"}), "branch|分店");
  // The table is back but empty, so the question is answered with false and does not end in an
  // error.
  EXPECT_FALSE(sms(*c, "ready").value(QStringLiteral("ready")).toBool());
  ASSERT_EQ(result(sms(*c, "register", {"organisation", "", "user", "shop", "password", "gw-secret"})), "done");
  EXPECT_EQ(database("branch")->scalar("SELECT f_password FROM smsaccount").toString(), "gw-secret");
  EXPECT_EQ(storedPassword(), "");  // the default set keeps no account
}

// The automatic runs, the receive and the message after a retail sale.
class SmsRunTest : public SmsTest {
 protected:
  // Registering logs in to the gateway once, so tests of this fixture start with one login already
  // counted.
  void SetUp() override {
    SmsTest::SetUp();
    ASSERT_EQ(registerAs("", "shop", "gw-secret"), "done");
  }
  // Opens a session whose business date is the given one; the runs match and claim by that date,
  // not by today's. The reply names the default set. EXPECT is used because ASSERT cannot stand in
  // a function that returns a value.
  std::unique_ptr<transport::ClientConnection> on(const QString& date, const QString& name = kSuper) {
    auto c = connect();
    login(*c, name);
    EXPECT_EQ(call(*c, "setparam", {name + "|" + date}), "darevar|默认帐套");
    return c;
  }
  // Writes all rows in one transaction. Keys not listed keep their value, so a test can later
  // change the text and leave the switch on.
  void settings(const QList<std::pair<QString, QString>>& rows) {
    auto c = database();
    db::Transaction t(*c);
    for (const auto& [key, value] : rows) common::WriteSetting(*c, "短信配置", key, value);
    t.commit();
  }
  // As the tests use the columns, bp is the mobile number, nlsr the lunar birthday, and iffc and
  // fcrq the re-examination flag and date. The id is drawn in the same transaction as the insert,
  // so counter and row are committed together.
  void customer(const QString& number, const QString& name, const QString& bp, const QString& birthday,
                const QString& nlsr = {}, const QString& iffc = {}, const QString& fcrq = {}) {
    auto c = database();
    db::Transaction t(*c);
    const qint64 id = common::NextId(*c, "customer");
    c->exec("INSERT INTO customer (id, number, name, bp, birthday, nlsr, iffc, fcrq) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {id, number, name, bp, birthday, nlsr, iffc, fcrq});
    t.commit();
  }
  qint64 customerId(const QString& number) {
    return database()->scalar("SELECT id FROM customer WHERE number = ?", {number}).toLongLong();
  }
  // Gives result, then accepted/refused/invalid: "sent 4/0/2" is four accepted, none refused and
  // two unusable numbers. A missing count reads as 0. Accepted counts message parts, so one
  // customer with a long text can add three.
  static QString counts(const QCborMap& r) {
    return result(r) + QStringLiteral(" %1/%2/%3")
                           .arg(r.value(QStringLiteral("accepted")).toInteger())
                           .arg(r.value(QStringLiteral("refused")).toInteger())
                           .arg(r.value(QStringLiteral("invalid")).toInteger());
  }
  // One text per row: number:content:customer:date. The time is added only for a way ending in 接收,
  // where it comes from the gateway and is known beforehand; for sent messages it is the time of
  // sending.
  QStringList logged(const QString& way) {
    QStringList out;
    for (const db::Row& r : database()->query("SELECT * FROM noteinout WHERE way = ? ORDER BY id", {way}))
      out << r.text("sjnumber") + ":" + r.text("content") + ":" + r.text("customerid") + ":" + r.text("rq") +
                 (way.endsWith("接收") ? " " + r.text("sj") : QString());
    return out;
  }
  void birthdaysOn(const QString& text = "<xm>，生日快乐") {
    settings({{"客户生日是否定时自动发送", "true"}, {"客户生日定时发送时间", "09:00:00"}, {"客户生日定时发送内容", text}});
  }
};

TEST_F(SmsRunTest, BirthdaysMatchTheDayNotTheYearAndCountUnusableNumbers) {
  birthdaysOn();
  // Worked out from the same day as the run, so that C04 and C07 match by the lunar date alone.
  // Were it empty, C04 would have no birthday at all, hence the assertion.
  const QString lunar = common::LunarDateText(QDate(2024, 3, 1));
  ASSERT_FALSE(lunar.isEmpty());
  // C03 is added before C01 so that the expected order proves the run goes by customer number and
  // not by id.
  customer("C03", "王五", "13800000003", "1990-03-01");
  customer("C01", "张三", "13800000001", "03-01");
  customer("C02", "李四", "13800000002", "2003-01-15");   // "03-01" inside the year only
  customer("C04", "赵六", "13800000004", "", lunar);       // the lunar birthday
  customer("C05", "钱七", "1380000abcd", "03-01");         // letters: counted, not sent
  customer("C06", "孙八", "", "2000-03-01");               // no number
  customer("C07", "周九", "13800000007", "", "1970-" + lunar);
  customer("C08", "吴十", "13800000008", "03-02");
  auto c = on("2024-03-01");
  // Accepted are C01, C03, C04 and C07; the two unusable numbers are C05 and C06. C02 and C08 have
  // no birthday that day and are not counted anywhere.
  EXPECT_EQ(counts(sms(*c, "schedule", {"kind", "生日"})), "sent 4/0/2");
  EXPECT_EQ(gateway.sentTexts(), (QStringList{"13800000001:张三，生日快乐", "13800000003:王五，生日快乐", "13800000004:赵六，生日快乐",
                                      "13800000007:周九，生日快乐"}));
  EXPECT_EQ(logged("自动发送"),
            (QStringList{"13800000001:张三，生日快乐:" + QString::number(customerId("C01")) + ":2024-03-01",
                         "13800000003:王五，生日快乐:" + QString::number(customerId("C03")) + ":2024-03-01",
                         "13800000004:赵六，生日快乐:" + QString::number(customerId("C04")) + ":2024-03-01",
                         "13800000007:周九，生日快乐:" + QString::number(customerId("C07")) + ":2024-03-01"}));
}

TEST_F(SmsRunTest, ARunIsClaimedOncePerBusinessDateWhoeverAsks) {
  birthdaysOn("生日快乐");  // no name placeholder: the same text for everyone
  customer("C01", "张三", "13800000001", "03-01");
  auto first = on("2024-03-01");
  auto second = on("2024-03-01");
  // The first request takes the claim and sends; later ones for the same date answer "done",
  // whether from the other connection or from the same one.
  EXPECT_EQ(counts(sms(*first, "schedule", {"kind", "生日"})), "sent 1/0/0");
  EXPECT_EQ(result(sms(*second, "schedule", {"kind", "生日"})), "done");
  EXPECT_EQ(result(sms(*first, "schedule", {"kind", "生日"})), "done");
  EXPECT_EQ(gateway.sentTexts(), QStringList{"13800000001:生日快乐"});
  // The claim is kept in the set: a restarted server does not send again.
  EXPECT_EQ(database()->scalar("SELECT f_value FROM systemset WHERE mkey = '短信运行记录' AND name = '生日短信日期'").toString(),
            "2024-03-01");
  // A later business date is a new run.
  customer("C02", "李四", "13800000002", "03-02");
  // Only C02 has a birthday on 03-02, so the new run sends one message and C01 is not written to
  // again.
  EXPECT_EQ(counts(sms(*on("2024-03-02"), "schedule", {"kind", "生日"})), "sent 1/0/0");
  EXPECT_EQ(gateway.sent().size(), 2);
}

TEST_F(SmsRunTest, ReexaminationsAndWhatKeepsARunOff) {
  settings({{"客户复查是否定时自动发送", "true"}, {"客户复查定时发送时间", "10:00:00"}, {"客户复查定时发送内容", "<xm>请来复查"}});
  // C01 and C02 are due, again added in reverse order; C03 has the flag 否 and C04 is due a day
  // later.
  customer("C02", "李四", "13800000002", "", "", "是", "2024-03-01");
  customer("C01", "张三", "13800000001", "", "", "是", "2024-03-01");
  customer("C03", "王五", "13800000003", "", "", "否", "2024-03-01");
  customer("C04", "赵六", "13800000004", "", "", "是", "2024-03-02");
  auto c = on("2024-03-01");
  // The birthday switch is off: nothing is claimed, nothing sent.
  EXPECT_EQ(result(sms(*c, "schedule", {"kind", "生日"})), "off");
  EXPECT_EQ(counts(sms(*c, "schedule", {"kind", "复查"})), "sent 2/0/0");
  EXPECT_EQ(gateway.sentTexts(), (QStringList{"13800000001:张三请来复查", "13800000002:李四请来复查"}));

  // A refused part is counted; the run goes on.
  gateway.setSendResult(-7);
  // The one message is for C04. The run is claimed although nothing was accepted: the stored date
  // below is 2024-03-02.
  EXPECT_EQ(counts(sms(*on("2024-03-02"), "schedule", {"kind", "复查"})), "sent 0/1/0");

  // Without an account (or with the switch off) the run stays off and is not claimed.
  database()->exec("UPDATE smsaccount SET f_password = ''");
  gateway.setSendResult(0);
  EXPECT_EQ(result(sms(*on("2024-03-03"), "schedule", {"kind", "复查"})), "off");
  EXPECT_EQ(database()->scalar("SELECT f_value FROM systemset WHERE mkey = '短信运行记录' AND name = '复查短信日期'").toString(),
            "2024-03-02");
  // An unknown kind is an error, not the reply "off".
  EXPECT_EQ(failure([&] { sms(*c, "schedule", {"kind", "回访"}); }).first, "invalid");
}

TEST_F(SmsRunTest, ALongTemplateGoesOutInPartsAndEachPartIsLogged) {
  birthdaysOn(QString(124, QChar(0x597D)) + "<xm>");  // 124 + 2 characters: three parts
  customer("C01", "张三", "13800000001", "03-01");
  EXPECT_EQ(counts(sms(*on("2024-03-01"), "schedule", {"kind", "生日"})), "sent 3/0/0");
  ASSERT_EQ(gateway.sent().size(), 3);
  // The first two parts carry the 124 repeated characters between them, and the name, put in
  // before the text is split, is left for the third.
  EXPECT_EQ(gateway.sent().at(2).text, "张三");
  EXPECT_EQ(logLines(), 3);
  EXPECT_EQ(gateway.logins().size(), 2);  // the registration, then one login for the run
}

TEST_F(SmsRunTest, ReceivingLogsEachMessageOnceWithTheGatewaysDateAndTime) {
  // Fields are the message id, the sender, the gateway's date and time, and the text. The ids have
  // gaps, so they cannot be taken for a count.
  gateway.addWaiting({7, "13811112222", "2024-02-28 17:05:09", "收到，谢谢"});
  gateway.addWaiting({9, "13933334444", "2024-02-29 08:00:01", "好的|明天到"});
  addUser("店员");
  auto clerk = session("店员");
  // By hand it needs the right; automatically every client receives.
  EXPECT_EQ(failure([&] { sms(*clerk, "receive", {"way", "手动接收"}); }).first, "refused");
  const QCborMap first = sms(*clerk, "receive", {"way", "自动接收"});
  EXPECT_EQ(result(first), "done");
  EXPECT_EQ(first.value(QStringLiteral("count")).toInteger(), 2);
  // The empty place between the two colons is the customer: a received message is logged without
  // one. The dates are the gateway's, not the business date.
  EXPECT_EQ(logged("自动接收"),
            (QStringList{"13811112222:收到，谢谢::2024-02-28 17:05:09", "13933334444:好的|明天到::2024-02-29 08:00:01"}));
  // What was fetched is not fetched again.
  EXPECT_EQ(sms(*admin, "receive", {"way", "手动接收"}).value(QStringLiteral("count")).toInteger(), 0);
  gateway.addWaiting({12, "13811112222", "2024-03-05 09:30:00", "再见"});
  EXPECT_EQ(sms(*admin, "receive", {"way", "手动接收"}).value(QStringLiteral("count")).toInteger(), 1);
  EXPECT_EQ(logged("手动接收"), QStringList{"13811112222:再见::2024-03-05 09:30:00"});
  EXPECT_EQ(failure([&] { sms(*admin, "receive", {"way", "自动发送"}); }).first, "invalid");
}

TEST_F(SmsRunTest, ReceivesOfOneSetTakeTurns) {
  // The numbers run from 13800001001 to 13800001020, one message each.
  for (int i = 1; i <= 20; ++i) gateway.addWaiting({i, "1380000" + QString::number(1000 + i), "2024-03-05 09:00:00", "m"});
  std::atomic<qint64> total = 0;
  std::thread t([&] {
    auto other = session();  // a connection belongs to the thread that made it
    total += sms(*other, "receive", {"way", "自动接收"}).value(QStringLiteral("count")).toInteger();
  });
  total += sms(*admin, "receive", {"way", "自动接收"}).value(QStringLiteral("count")).toInteger();
  t.join();
  // How the 20 messages divide between the two clients is open; only the sum is fixed. A sum or a
  // log above 20 would mean a message fetched twice, below 20 one lost.
  EXPECT_EQ(total.load(), 20);
  EXPECT_EQ(logLines(), 20);
}

TEST_F(SmsRunTest, TheMessageAfterARetailSaleUsesTheShopsTextAndTheDocumentsCustomer) {
  settings({{"零售单审核后是否自动发送", "true"}, {"零售单审核后的发送内容", "<xm>您好，您的眼镜|已配好"}});
  {
    auto c = database();
    c->exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, customerid) VALUES "
            "(501, '零售单', 'L1', '2024-03-05', 'true', 'false', 77), (502, '零售单', 'L2', '2024-03-05', 'false', 'false', 77), "
            "(503, '批发单', 'P1', '2024-03-05', 'true', 'false', 77)");
  }
  const auto afterSale = [&](transport::ClientConnection& c, const QString& id, const QString& mobile) {
    return sms(c, "aftersale", {"document", id, "mobile", mobile, "name", "张三"});
  };
  EXPECT_EQ(result(afterSale(*admin, "501", "13811112222")), "done");
  // Customer 77 comes from the document and the name from the request; this test adds no customer
  // row. The "|" in the text survives into the log.
  EXPECT_EQ(logged("自动发送"), QStringList{"13811112222:张三您好，您的眼镜|已配好:77:2024-03-05"});
  // Only a posted retail sale, and only with the right of its posting or of the messages.
  EXPECT_EQ(failure([&] { afterSale(*admin, "502", "13811112222"); }).first, "invalid");
  EXPECT_EQ(failure([&] { afterSale(*admin, "503", "13811112222"); }).first, "invalid");
  EXPECT_EQ(failure([&] { afterSale(*admin, "999", "13811112222"); }).first, "invalid");
  const qint64 clerk = addUser("店员");
  auto c = session("店员");
  EXPECT_EQ(failure([&] { afterSale(*c, "501", "13811112222"); }), std::make_pair(QStringLiteral("refused"), kNoRight));
  // The right is given while the clerk's session is open, and the next call on that same
  // connection must already find it.
  database()->exec("INSERT INTO userright (id, userid, rightid, ifhave, f_param) "
                   "SELECT 900, ?, id, 'true', '' FROM rightinfo WHERE name = '销售单审核权限'",
                   {clerk});
  EXPECT_EQ(result(afterSale(*c, "501", "13811112222")), "done");
  // Without a number nothing goes out; a refused part answers its code.
  EXPECT_EQ(result(afterSale(*c, "501", "")), "failed");
  gateway.setSendResult(-9);
  EXPECT_EQ(result(afterSale(*c, "501", "13811112222")), "code");
  // The two are the admin's and the clerk's successful sends; the empty number and the refused
  // part add nothing.
  EXPECT_EQ(gateway.sent().size(), 2);
  database()->exec("UPDATE smsaccount SET f_password = ''");
  // The gateway still refuses with -9, so "noaccount" shows that the account is looked at before
  // anything is sent.
  EXPECT_EQ(result(afterSale(*c, "501", "13811112222")), "noaccount");
}


// The screen's field is empty when the customer was taken by card: the number the sale stored is
// used; with none at all the reply says why and nothing reaches the gateway.
TEST_F(SmsRunTest, TheMessageAfterARetailSaleFallsBackOnTheNumberTheSaleStored) {
  settings({{"零售单审核后是否自动发送", "true"}, {"零售单审核后的发送内容", "<xm>您好"}});
  database()->exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, customerid, khsj) VALUES "
                   "(601, '零售单', 'L1', '2024-03-05', 'true', 'false', 77, '13866667777'), "
                   "(602, '零售单', 'L2', '2024-03-05', 'true', 'false', 78, '')");
  struct Case {
    const char* document;
    const char* mobile;
    QString result, reason, destination;
  } cases[] = {
      {"601", "", "done", "", "13866667777"},
      {"601", "13811112222", "done", "", "13811112222"},  // a number typed on the screen goes first
      {"602", "", "failed", "nonumber", ""},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so the check does not depend on how many earlier cases sent
    // something.
    const qsizetype before = gateway.sent().size();
    const QCborMap r = sms(*admin, "aftersale", {"document", c.document, "mobile", c.mobile, "name", "张三"});
    EXPECT_EQ(result(r), c.result) << c.document;
    EXPECT_EQ(r.value(QStringLiteral("reason")).toString(), c.reason);
    // An empty destination marks a case where nothing may reach the gateway.
    if (c.destination.isEmpty()) {
      EXPECT_EQ(gateway.sent().size(), before);
    } else {
      ASSERT_EQ(gateway.sent().size(), before + 1);
      EXPECT_EQ(gateway.sent().last().destination, c.destination);
    }
  }
  // Only the text is emptied; the switch stays on and document 601 has a stored number, so the
  // missing text is the only reason left.
  settings({{"零售单审核后的发送内容", ""}});
  EXPECT_EQ(sms(*admin, "aftersale", {"document", "601", "mobile", "", "name", "张三"}).value(QStringLiteral("reason")).toString(),
            "notext");
  // A text stored as two lines goes out as two lines, not run together.
  settings({{"零售单审核后的发送内容", "<xm>您好，感谢惠顾。\r\n明亮眼镜"}});
  EXPECT_EQ(result(sms(*admin, "aftersale", {"document", "601", "mobile", "", "name", "张三"})), "done");
  // The stored "\r\n" goes out as a single "\n", and the log keeps the text in the form that was
  // sent.
  EXPECT_EQ(gateway.sent().last().text, "张三您好，感谢惠顾。\n明亮眼镜");
  EXPECT_EQ(logged("自动发送").last(), "13866667777:张三您好，感谢惠顾。\n明亮眼镜:77:2024-03-05");
}

}  // namespace
