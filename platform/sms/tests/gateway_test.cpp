/*
 * Runs the text-message client against a FakeSmsGateway that each networked test sets up with its
 * own accounts and waiting messages. A Gateway built from the fake's address is then driven, and
 * both its replies and what the fake recorded are checked. Login comes first, because the later
 * calls rely on the session it keeps. Account naming and the address rule are checked directly,
 * with no gateway.
 */
#include "platform/sms/gateway.h"
#include "testsupport/fakesmsgateway.h"

#include <gtest/gtest.h>

namespace {

// The access code keeps its default; a test that expects silence passes a short timeout, since
// each call blocks for that long.
sms::Settings settingsFor(const testsupport::FakeSmsGateway& fake, int timeoutMs = 5000) {
  sms::Settings s;
  s.address = fake.address();
  s.sourceNumber = QStringLiteral("13900000000");
  s.timeoutMs = timeoutMs;
  return s;
}

TEST(SmsGateway, AccountJoinsOrganisationAndUser) {
  EXPECT_EQ(sms::accountName(QString(), QStringLiteral("user")), QStringLiteral("user"));
  EXPECT_EQ(sms::accountName(QStringLiteral("03046"), QStringLiteral("user")), QStringLiteral("03046:user"));
}

TEST(SmsGateway, PasswordTravelsOverHttpsOrToLoopbackOnly) {
  const struct {
    const char* address;
    bool allowed;
  } cases[] = {
      {"https://sms.example.com/api", true}, {"http://127.0.0.1:8080", true}, {"http://localhost:9", true},
      {"http://[::1]:9", true},              {"http://192.168.1.5:80", false}, {"http://sms.example.com", false},
      {"ftp://127.0.0.1", false},            {"", false},                     {"127.0.0.1:80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sms::addressAllowed(QString::fromLatin1(c.address)), c.allowed) << c.address;
}

TEST(SmsGateway, LogsInSendsAndReadsBalanceAndMessages) {
  testsupport::FakeSmsGateway fake;
  fake.addAccount(QStringLiteral("03046:shop"), {QStringLiteral("secret"), 0.08, 12.5});
  fake.addWaiting({7, QStringLiteral("13811112222"), QStringLiteral("2026-12-01 09:30:00"), QStringLiteral("收到|谢谢")});
  sms::Gateway g(settingsFor(fake));
  ASSERT_TRUE(g.usable());
  ASSERT_TRUE(g.login(QStringLiteral("03046:shop"), QStringLiteral("secret")).done());
  EXPECT_TRUE(g.send(QStringLiteral("13811112222"), QStringLiteral("您的眼镜已到店|请取")).done());
  ASSERT_EQ(fake.sent().size(), 1);
  EXPECT_EQ(fake.sent().at(0).source, QStringLiteral("13900000000"));
  // The bar inside the text must arrive unsplit, here and in the received message below.
  EXPECT_EQ(fake.sent().at(0).text, QStringLiteral("您的眼镜已到店|请取"));
  const sms::Reply b = g.balance();
  ASSERT_TRUE(b.done());
  EXPECT_DOUBLE_EQ(b.fields.value("balance").toDouble(), 12.5);
  const QList<sms::ReceivedMessage> got = sms::Gateway::messages(g.receive(0));
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got.at(0).id, 7);
  EXPECT_EQ(got.at(0).content, QStringLiteral("收到|谢谢"));
  // The id given is exclusive: 0 yields message 7, 7 yields nothing.
  EXPECT_TRUE(sms::Gateway::messages(g.receive(7)).isEmpty());
}

TEST(SmsGateway, RefusalsAndSilenceAreToldApart) {
  testsupport::FakeSmsGateway fake;
  fake.addAccount(QStringLiteral("shop"), {QStringLiteral("secret")});
  sms::Gateway g(settingsFor(fake, 300));
  const sms::Reply wrong = g.login(QStringLiteral("shop"), QStringLiteral("nope"));
  // A wrong password is still an answer, so only the result code makes done() false.
  EXPECT_TRUE(wrong.answered);
  EXPECT_FALSE(wrong.done());
  fake.setSilent(true);
  EXPECT_FALSE(g.login(QStringLiteral("shop"), QStringLiteral("secret")).answered);

  sms::Settings plain = settingsFor(fake);
  plain.address = QStringLiteral("http://10.0.0.1:1");
  sms::Gateway refused(plain);
  EXPECT_FALSE(refused.usable());
  EXPECT_FALSE(refused.login(QStringLiteral("shop"), QStringLiteral("secret")).answered);
  // Default settings have an empty address, which counts as no gateway.
  EXPECT_FALSE(sms::Gateway(sms::Settings{}).login(QStringLiteral("shop"), QStringLiteral("secret")).answered);
}

}  // namespace
