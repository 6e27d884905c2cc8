// Text messages from the client: the account items of the menu 短信管理 and the sending every window
// uses, against a real server that reaches a fake gateway.
#include "client/tests/clientfixture.h"

#include "client/session/sms.h"
#include "client/shell/smsaccount.h"
#include "common/settings.h"
#include "testsupport/fakesmsgateway.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Drives the client's text-message features end to end: a menu command or a client call goes
// through the running server to a fake gateway, and the tests then read the shown messages, the
// gateway's record and the rows in the data file. The base fixture starts the server, points it at
// the gateway and logs the super user in. Two fixtures build on it, one filling in the account
// dialogs, one writing a schedule and ticking it with a clock of its own. Dialog handlers have to
// be queued before the command that opens the dialog, and settings written before the schedule is
// read again.
const QString kRegisterFailed = QStringLiteral("注册失败，请检查用户名和密码，并确保计算机已连上互联网。");

class SmsClientTest : public ClientTest {
 protected:
  testsupport::FakeSmsGateway gateway;

  void SetUp() override {
    ClientTest::SetUp();
    // Price and balance carry three decimals so that the rounding shows: 0.085 appears as 0.09 and
    // 123.456 as 123.46 in the balance test.
    gateway.addAccount("shop", {"gw-secret", 0.085, 123.456});
    // An account with an organisation is known to the gateway as organisation, colon, user;
    // registering "03046" and "chain" has to arrive under this name.
    gateway.addAccount("03046:chain", {"chain-secret", 0.1, 5});
    startServer();
    // The gateway picks its own address, so it is handed to the server's state here, before the
    // client logs in and sends a first request.
    state.sms.address = gateway.address();
    state.sms.sourceNumber = "13900000000";
    makeClient();
    startUpAsSuperUser();
    ASSERT_TRUE(script.done());
    // Drops what start-up and login showed, because the tests compare the whole list of messages.
    messages->clear();
  }
  // Registers without the dialog, for tests that merely need an account. The ASSERT leaves this
  // helper alone, not the calling test, so a failed registration shows up again in the checks that
  // follow.
  void registerDirectly(const QString& organisation, const QString& user, const QString& password) {
    ASSERT_EQ(client::SmsRequest("register", {"organisation", organisation, "user", user, "password", password}).result, "done");
  }
  // Reads the data file through a connection of its own, so it sees what the server has committed
  // and not what the client believes.
  QString storedPassword() {
    return db::Connection(QDir(dataDir).filePath("darevar.gdb")).scalar("SELECT f_password FROM smsaccount WHERE slot = 1").toString();
  }
  // Looks in the group 短信管理, where the account names and the kept texts live; the schedule's
  // settings are in 短信配置. The tests take an invalid QVariant to mean that nothing was stored.
  QVariant setting(const QString& key) {
    return db::Connection(QDir(dataDir).filePath("darevar.gdb"))
        .scalar("SELECT f_value FROM systemset WHERE mkey = '短信管理' AND name = ?", {key});
  }
  // Keeps a picture of the dialog when LUMORA_PICTURES names a folder.
  static void picture(QWidget* w, const QString& name) {
    const QString folder = qEnvironmentVariable("LUMORA_PICTURES");
    if (!folder.isEmpty()) w->grab().save(QDir(folder).filePath(name + ".png"));
  }
};

TEST_F(SmsClientTest, ResultCodesShowTheirTextsUnderOneTitle) {
  // Code 0 alone gets the information icon. -19 still has a text of its own, while -20 below it
  // and the positive 5 both fall back to 未知错误.
  const struct {
    int code;
    const char* text;
    ui::Icon icon;
  } cases[] = {{0, "正常!", ui::Icon::Information}, {-7, "费用不足", ui::Icon::Critical},
               {-15, "帐号已经登录(TCP)", ui::Icon::Critical}, {-19, "未定义错误", ui::Icon::Critical},
               {-20, "未知错误", ui::Icon::Critical}, {5, "未知错误", ui::Icon::Critical}};
  for (const auto& c : cases) {
    messages->clear();
    client::SmsResultText(c.code, main.get());
    ASSERT_EQ(messages->shown().size(), 1u);
    EXPECT_EQ(messages->shown()[0].title, "短信平台");
    EXPECT_EQ(messages->shown()[0].text, QString::fromUtf8(c.text)) << c.code;
    EXPECT_EQ(messages->shown()[0].icon, c.icon) << c.code;
  }
}

TEST_F(SmsClientTest, SendingAnswersOkOnlyForAnAcceptedPartAndTheServerLogsIt) {
  EXPECT_FALSE(client::SmsReady());
  // The answer is a string, "false" or ":ok", not a bool, so callers have to compare the text.
  EXPECT_EQ(client::SendSms("13811112222", "您好", "手动发送", ""), "false");  // no account yet
  registerDirectly("", "shop", "gw-secret");
  EXPECT_TRUE(client::SmsReady());
  // The last argument is the customer's id and comes back as customerid 7 in the log row. The "|"
  // in the text checks that the message is not cut at that character on its way through the
  // server.
  EXPECT_EQ(client::SendSms("13811112222", "您的眼镜|已到店", "自动发送", "7"), ":ok");
  const auto row = db::Connection(QDir(dataDir).filePath("darevar.gdb")).queryOne("SELECT * FROM noteinout");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text("content"), "您的眼镜|已到店");
  EXPECT_EQ(row->text("way"), "自动发送");
  EXPECT_EQ(row->integer("customerid"), 7);
  // The row carries the business date of the account set, not the date of the computer running the
  // test.
  EXPECT_EQ(row->text("rq"), "2024-03-05");
  EXPECT_EQ(row->text("runner"), "超级用户");

  gateway.setSendResult(-10);
  EXPECT_EQ(client::SendSms("13811112222", "x", "手动发送", ""), "false");
  // Accepting again before the address is cleared makes the next "false" come from the missing
  // address and not from the earlier refusal.
  gateway.setSendResult(0);
  state.sms.address.clear();
  EXPECT_EQ(client::SendSms("13811112222", "x", "手动发送", ""), "false");
  // Still the one row of the accepted send: neither the refused message nor the one without a
  // gateway address was logged.
  EXPECT_EQ(db::Connection(QDir(dataDir).filePath("darevar.gdb")).scalar("SELECT count(*) FROM noteinout").toInt(), 1);
  EXPECT_TRUE(messages->texts().isEmpty());  // the callers tell the user
}

TEST_F(SmsClientTest, BalanceShowsPriceAndBalanceWithTwoDecimals) {
  // No account is registered yet, so the command ends in this hint instead of a balance.
  main->PerformClick("N210");
  EXPECT_EQ(messages->texts(), QStringList{"请先注册用户。"});

  registerDirectly("", "shop", "gw-secret");
  messages->clear();
  main->menuItem("N210")->trigger();
  EXPECT_EQ(messages->texts(), QStringList{"单价／条：0.09 元     \n帐户余额：123.46 元     "});
  EXPECT_EQ(messages->shown().at(0).title, "提示");

  // The account no longer logs in (its password was changed elsewhere).
  gateway.addAccount("shop", {"changed"});
  messages->clear();
  // The server still holds "gw-secret" while the gateway now expects "changed", so its login is
  // refused and the user is told about the name or password.
  shell::SmsAccount(main.get()).showBalance();  // 余额查询 (N210)
  EXPECT_EQ(messages->texts(), QStringList{"注册短信的用户名或密码不正确。"});
}

// The two account dialogs.
class SmsAccountDialogTest : public SmsClientTest {
 protected:
  // Queues a handler that fills in and confirms the dialog, then opens it from the menu command.
  // The two shown arguments are what the dialog must already hold from an earlier registration;
  // they default to empty for a first one. Messages are cleared just before the click, so
  // afterwards the list holds this registration's outcome alone.
  void registerThroughMenu(const QString& organisation, const QString& user, const QString& password,
                           const QString& shownOrganisation = {}, const QString& shownUser = {}) {
    script.then([=](QWidget* w) {
      ASSERT_EQ(w->windowTitle(), "短信用户注册");
      EXPECT_EQ(w->findChild<QLineEdit*>("edit1")->text(), shownOrganisation);
      EXPECT_EQ(w->findChild<QLineEdit*>("edit2")->text(), shownUser);
      auto* secret = w->findChild<QLineEdit*>("MaskEdit1");
      EXPECT_EQ(secret->text(), "");  // the stored password never comes back
      w->findChild<QLineEdit*>("edit1")->setText(organisation);
      w->findChild<QLineEdit*>("edit2")->setText(user);
      secret->setText(password);
      picture(w, "sms-register");
      clickOk(w);
    });
    messages->clear();
    main->PerformClick("N208");
    EXPECT_TRUE(script.done());
  }
  // Usable only while "shop" is the registered user, since the handler expects that name in the
  // dialog.
  void changeThroughMenu(const QString& oldPassword, const QString& newPassword) {
    script.then([=](QWidget* w) {
      ASSERT_EQ(w->windowTitle(), "密码修改");
      EXPECT_EQ(w->findChild<QLineEdit*>("edit1")->text(), "shop");
      w->findChild<QLineEdit*>("MaskEdit1")->setText(oldPassword);
      w->findChild<QLineEdit*>("MaskEdit2")->setText(newPassword);
      picture(w, "sms-password");
      clickOk(w);
    });
    messages->clear();
    main->PerformClick("N209");
    EXPECT_TRUE(script.done());
  }
};

TEST_F(SmsAccountDialogTest, RegisteringStoresTheAccountOnlyWhenTheGatewayTakesIt) {
  registerThroughMenu("", "shop", "wrong");
  EXPECT_EQ(messages->texts(), QStringList{kRegisterFailed});
  // A refused registration leaves no trace: the user name is not stored either.
  EXPECT_FALSE(setting("用户名").isValid());

  registerThroughMenu("", "shop", "gw-secret");
  EXPECT_EQ(messages->texts(), QStringList{"恭喜！注册成功！"});
  EXPECT_EQ(setting("用户名").toString(), "shop");
  EXPECT_EQ(storedPassword(), "gw-secret");

  // The stored names come back as inputs; the organisation id forms the account.
  registerThroughMenu("03046", "chain", "chain-secret", "", "shop");
  EXPECT_EQ(messages->texts(), QStringList{"恭喜！注册成功！"});
  // The last login the gateway saw is built from both inputs, "03046" + ":" + "chain".
  EXPECT_EQ(gateway.logins().last(), "03046:chain");
  EXPECT_EQ(setting("机构标识").toString(), "03046");
}

TEST_F(SmsAccountDialogTest, PasswordChangeChecksTheOldOneAndShowsTheGatewaysCode) {
  main->PerformClick("N209");
  EXPECT_EQ(messages->texts(), QStringList{"请您先注册。"});
  registerDirectly("", "shop", "gw-secret");

  changeThroughMenu("wrong", "new-secret");
  EXPECT_EQ(messages->texts(), QStringList{"原用户名或原密码不正确。"});
  // The old password is compared before the gateway is asked, so a wrong one costs no call there.
  EXPECT_EQ(gateway.passwordCalls(), 0);

  gateway.setPasswordResult(-7);
  changeThroughMenu("gw-secret", "new-secret");
  ASSERT_EQ(messages->shown().size(), 1u);
  EXPECT_EQ(messages->shown()[0].title, "短信平台");
  EXPECT_EQ(messages->shown()[0].text, "费用不足");
  // The gateway refused with -7, so the stored password has to stay the one it still accepts;
  // storing the new one would lock the shop out of its account.
  EXPECT_EQ(storedPassword(), "gw-secret");

  gateway.setPasswordResult(0);
  changeThroughMenu("gw-secret", "new-secret");
  EXPECT_EQ(messages->texts(), QStringList{"密码修改成功！"});
  EXPECT_EQ(storedPassword(), "new-secret");
}

// Sending by hand, receiving, and the schedule's automatic runs.
class SmsRunsTest : public SmsClientTest {
 protected:
  // A second connection to the server's data file, opened after registering and closed before the
  // base fixture is torn down.
  std::unique_ptr<db::Connection> books;
  // Invalid until the first tickAt; tests that depend on the time have to set it through that
  // helper.
  QDateTime now;

  void SetUp() override {
    SmsClientTest::SetUp();
    registerDirectly("", "shop", "gw-secret");
    books = std::make_unique<db::Connection>(QDir(dataDir).filePath("darevar.gdb"));
    // The clock is a static member and the lambda holds this fixture, so TearDown must clear it,
    // or a later test would call into a destroyed object.
    Tdata::SmsClock = [this] { return now; };
  }
  void TearDown() override {
    Tdata::SmsClock = nullptr;
    // Also static: the receiving test shortens it, and the last test counts on a minute of 60000
    // ms.
    Tdata::SmsReceiveMinuteMs = 60000;
    books.reset();
    SmsClientTest::TearDown();
  }
  // Writes the rows in one transaction straight into the data file. The client takes them up when
  // ReadSmsSchedule runs, so a test has to call that afterwards.
  void settings(const QList<std::pair<QString, QString>>& rows, const QString& group = "短信配置") {
    db::Transaction t(*books);
    for (const auto& [key, value] : rows) common::WriteSetting(*books, group, key, value);
    t.commit();
  }
  // A birthday may be given as month and day or as a full date. The re-examination is due when
  // iffc is 是 and fcrq is the business date.
  qint64 customer(const QString& number, const QString& name, const QString& bp, const QString& birthday,
                  const QString& iffc = {}, const QString& fcrq = {}) {
    db::Transaction t(*books);
    const qint64 id = common::NextId(*books, "customer");
    books->exec("INSERT INTO customer (id, number, name, bp, birthday, iffc, fcrq) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {id, number, name, bp, birthday, iffc, fcrq});
    t.commit();
    return id;
  }
  // Both schedules on at the times given, read as the login reads them.
  void schedule(const QString& birthdayAt, const QString& reexamAt) {
    settings({{"客户生日是否定时自动发送", "true"}, {"客户生日定时发送时间", birthdayAt}, {"客户生日定时发送内容", "<xm>，生日快乐"},
              {"客户复查是否定时自动发送", "true"}, {"客户复查定时发送时间", reexamAt}, {"客户复查定时发送内容", "请来复查"}});
    module->ReadSmsSchedule();
  }
  // Calls the timer's handler directly, so a tick happens at exactly the time given and without
  // waiting, even when the timer itself is stopped.
  void tickAt(const QString& when) {
    now = QDateTime::fromString(when, "yyyy-MM-dd hh:mm:ss");
    module->Timer2Timer();
  }
  // One string per row: number, content, customer id, then date and time. An empty customer id
  // leaves two colons next to each other.
  QStringList logged(const QString& way) {
    QStringList out;
    for (const db::Row& r : books->query("SELECT * FROM noteinout WHERE way = ? ORDER BY id", {way}))
      out << r.text("sjnumber") + ":" + r.text("content") + ":" + r.text("customerid") + ":" + r.text("rq") + " " + r.text("sj");
    return out;
  }
  // The arg calls bind to the literal before the +, so the counts cannot land in the first
  // sentence. The blanks before the line breaks belong to the compared text.
  static QString notice(const QString& first, int accepted, int refused, int invalid) {
    return first + QString("   \n成功发送条数：%1   \n发送失败条数：%2   \n手机号码为空或不正确条数：%3    ").arg(accepted).arg(refused).arg(invalid);
  }
  // 发送短信 through the menu: the dialog filled with numbers and text.
  void sendByHand(const QString& numbers, const QString& text, const QString& expectShown = {}) {
    script.then([=](QWidget* w) {
      EXPECT_TRUE(w->windowTitle().startsWith("发送短信"));
      EXPECT_EQ(w->findChild<QPlainTextEdit*>("memo2")->toPlainText(), expectShown);  // the last text kept
      w->findChild<QLineEdit*>("edit1")->setText(numbers);
      w->findChild<QPlainTextEdit*>("memo2")->setPlainText(text);
      picture(w, "sms-send");
      clickOk(w);
    });
    messages->clear();
    main->PerformClick("N211");
    EXPECT_TRUE(script.done());
  }
};

TEST_F(SmsRunsTest, SendingByHandGoesPartByPartToEveryNumberAndKeepsTheTextOnSuccess) {
  // The mark sits across the first cut: were the text split before "<xm>" is taken out, the first
  // part would end in "<x" at character 62. Removed first, 130 characters give parts of 62, 62 and
  // 6.
  const QString text = QString(60, QChar(0x597D)) + "<xm>" + QString(70, QChar(0x4F60));  // 130 characters without "<xm>"
  sendByHand("13811112222,13933334444", text);
  EXPECT_EQ(messages->texts(), QStringList{"短信发送成功。"});
  const QString kept = QString(60, QChar(0x597D)) + QString(70, QChar(0x4F60));
  // Three parts to two numbers. Each part goes to both numbers before the next part starts.
  ASSERT_EQ(gateway.sent().size(), 6);
  QStringList order;
  for (const auto& m : gateway.sent()) order << m.destination + ":" + QString::number(m.text.size());
  EXPECT_EQ(order, (QStringList{"13811112222:62", "13933334444:62", "13811112222:62", "13933334444:62", "13811112222:6",
                                "13933334444:6"}));
  EXPECT_EQ(books->scalar("SELECT count(*) FROM noteinout WHERE way = '手动发送'").toInt(), 6);
  EXPECT_EQ(setting("一般短信").toString(), kept);

  // The next send starts from it; a refused last send keeps the earlier text and says so.
  gateway.setSendResult(-10);
  sendByHand("13811112222", "另一条", kept);
  EXPECT_EQ(messages->texts(), QStringList{"短信发送失败。"});
  EXPECT_EQ(setting("一般短信").toString(), kept);
  EXPECT_EQ(books->scalar("SELECT count(*) FROM noteinout").toInt(), 6);

  // A text holding "|" goes out and is logged and kept whole.
  gateway.setSendResult(0);
  sendByHand("13811112222", "取镜|请带票据", kept);
  EXPECT_EQ(gateway.sent().last().text, "取镜|请带票据");
  EXPECT_TRUE(logged("手动发送").last().startsWith("13811112222:取镜|请带票据::2024-03-05 "));
  EXPECT_EQ(setting("一般短信").toString(), "取镜|请带票据");
}

// A text the server does not keep is said, not lost without a word: the message went out, the text
// to start from next time was refused. A name outside the kept settings is not even sent.
TEST_F(SmsRunsTest, AKeptTextTheServerRefusesIsSaid) {
  // The text has no row yet, so keeping it needs an insert, which the trigger aborts. Inserts into
  // noteinout are untouched, so the sending itself succeeds.
  books->exec("CREATE TRIGGER refuse_texts BEFORE INSERT ON systemset WHEN NEW.mkey = '短信管理' "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  sendByHand("13811112222", "取镜通知");
  EXPECT_EQ(gateway.sent().size(), 1);
  // The failure to keep the text is shown first, then the success of the sending; neither replaces
  // the other.
  EXPECT_EQ(messages->texts(), (QStringList{"操作失败。", "短信发送成功。"}));
  EXPECT_FALSE(setting("一般短信").isValid());
  books->exec("DROP TRIGGER refuse_texts");

  messages->clear();
  EXPECT_FALSE(client::KeepSmsText("用户名", "someone"));
  EXPECT_EQ(messages->texts(), QStringList{"操作失败。"});
  EXPECT_EQ(setting("用户名").toString(), "shop");  // the gateway account is the op "sms"'s alone
  messages->clear();
  EXPECT_TRUE(client::KeepSmsText("回访短信", "回访|谢谢"));
  EXPECT_EQ(setting("回访短信").toString(), "回访|谢谢");
  EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(SmsRunsTest, SendingAndReceivingByHandNeedAnAccount) {
  // An empty password counts as no account, even though the user name is still stored.
  books->exec("UPDATE smsaccount SET f_password = ''");
  for (const char* item : {"N211", "N223"}) {
    messages->clear();
    main->PerformClick(item);
    EXPECT_EQ(messages->texts(), QStringList{"请先注册用户。"}) << item;
  }
}

TEST_F(SmsRunsTest, ReceivingLogsTheMessagesWithTheirWayDateAndTime) {
  main->PerformClick("N223");
  EXPECT_EQ(messages->texts(), QStringList{"对不起，现在没有短信可接收。"});

  gateway.addWaiting({3, "13811112222", "2024-03-04 18:20:05", "好的"});
  gateway.addWaiting({4, "13933334444", "2024-03-05 08:01:00", "明天|到店"});
  messages->clear();
  main->PerformClick("N223");
  EXPECT_EQ(messages->texts(), QStringList{"短信接收成功,共收到2条短信。"});
  // The gateway's single time stamp is split into date and time, and received messages carry no
  // customer id.
  EXPECT_EQ(logged("手动接收"), (QStringList{"13811112222:好的::2024-03-04 18:20:05", "13933334444:明天|到店::2024-03-05 08:01:00"}));

  // Automatically, at the interval set; nothing waiting shows nothing.
  Tdata::SmsReceiveMinuteMs = 20;
  // With a minute shortened to 20 ms, an interval of 1 lets the timer fire after 20 ms.
  settings({{"是否自动接收短信", "true"}, {"自动接收短信的时间间隔", "1"}});
  messages->clear();
  module->ReadSmsSchedule();
  ASSERT_TRUE(module->Timer3.isActive());
  module->Timer3Timer();
  EXPECT_TRUE(messages->texts().isEmpty());
  gateway.addWaiting({5, "13811112222", "2024-03-05 09:00:00", "收到"});
  // Here the real timer does the receiving; the wait runs the event loop, without which it would
  // never fire.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !messages->texts().isEmpty(); }, 10000));
  EXPECT_EQ(messages->texts().first(), "短信自动接收已完成,共收到1条短信。");
  EXPECT_EQ(logged("自动接收"), QStringList{"13811112222:收到::2024-03-05 09:00:00"});

  // An interval of 0 never receives; an account set without the setting stops the receive.
  settings({{"自动接收短信的时间间隔", "0"}});
  module->ReadSmsSchedule();
  EXPECT_FALSE(module->Timer3.isActive());
  EXPECT_FALSE(module->ReceiveScheduled);
}

TEST_F(SmsRunsTest, TheScheduleRunsFromItsTimeOnOncePerBusinessDate) {
  const qint64 zhang = customer("C01", "张三", "13800000001", "03-05");
  // The full date contains "03-05" in the middle, as 20[03-05]-20, so a search anywhere in the
  // text would wrongly congratulate this customer.
  customer("C02", "李四", "13800000002", "2003-05-20");      // not on 5 March
  customer("C03", "王五", "13800000003", "", "是", "2024-03-05");
  customer("C04", "赵六", "1380000abcd", "1980-03-05");      // letters: counted, no message
  customer("C05", "钱七", "13800000005", "", "是", "2024-03-06");
  schedule("9:00:00", "09:00:00");  // the birthday time without its leading zero
  ASSERT_TRUE(module->Timer2.isActive());

  tickAt("2024-03-05 08:59:59");
  EXPECT_TRUE(gateway.sent().isEmpty());
  // A tick that misses the exact second still runs both, birthdays first.
  tickAt("2024-03-05 09:00:02");
  // The birthday notice counts 张三 as sent and 赵六 as an invalid number; 王五 is the one
  // re-examination due, as 钱七 comes a day later.
  EXPECT_EQ(messages->texts(), (QStringList{notice("生日短信自动发送已完成。", 1, 0, 1), notice("复查短信自动发送已完成。", 1, 0, 0)}));
  EXPECT_EQ(gateway.sentTexts(), (QStringList{"13800000001:张三，生日快乐", "13800000003:请来复查"}));
  EXPECT_TRUE(logged("自动发送").first().startsWith("13800000001:张三，生日快乐:" + QString::number(zhang) + ":2024-03-05 "));
  EXPECT_EQ(module->SmsBusy, "false");

  // Later ticks, a new login (as another client with the same schedule would be) and the next day
  // (the business date no longer the computer's) send nothing and show nothing.
  messages->clear();
  tickAt("2024-03-05 09:00:03");
  // Reading the schedule again must not make today's runs due again; otherwise the tick at 10:00
  // would send both a second time.
  module->ReadSmsSchedule();
  tickAt("2024-03-05 10:00:00");
  tickAt("2024-03-06 09:00:05");
  EXPECT_EQ(gateway.sent().size(), 2);
  EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(SmsRunsTest, ABusinessDateOtherThanTodayOrAnotherSetWithoutScheduleSendsNothing) {
  // Born on the computer's date of the next tick, not on the business date, so a run that followed
  // the clock alone would send here.
  customer("C01", "张三", "13800000001", "03-04");
  schedule("09:00:00", "09:00:00");
  tickAt("2024-03-04 09:30:00");  // the business date is 2024-03-05
  EXPECT_TRUE(gateway.sent().isEmpty());

  // The set changed to one without the schedule: what the earlier set armed is gone.
  books->exec("DELETE FROM systemset WHERE mkey = '短信配置'");
  module->ReadSmsSchedule();
  EXPECT_FALSE(module->Timer2.isActive());
  customer("C02", "李四", "13800000002", "03-05");
  // The customer is due and both dates agree, and the handler is called although the timer is
  // stopped. Nothing goes out because the schedule itself was dropped, not merely its timer.
  tickAt("2024-03-05 09:30:00");
  EXPECT_TRUE(gateway.sent().isEmpty());
  EXPECT_TRUE(messages->texts().isEmpty());
}

// Shows the notices as they come, and runs a tick of the schedule while the first is open.
class NoticeWithTick : public ui::ScriptedMessages {
 public:
  std::function<void()> whileOpen;
  void message(QWidget* parent, const QString& title, const QString& text, ui::Icon icon) override {
    ScriptedMessages::message(parent, title, text, icon);
    // The exchange empties whileOpen before calling it, so a message shown from inside the
    // callback does not start it again.
    if (whileOpen) std::exchange(whileOpen, nullptr)();
  }
};

TEST_F(SmsRunsTest, AReexaminationDueWhileTheBirthdayNoticeIsOpenFollowsAfterIt) {
  customer("C01", "张三", "13800000001", "03-05");
  customer("C03", "王五", "13800000003", "", "是", "2024-03-05");
  schedule("09:00:00", "09:00:30");
  NoticeWithTick notices;
  notices.whileOpen = [&] {
    // A tick nested inside the birthday run. The re-examination is due now but must wait, so the
    // count of sent messages stays at 1 and a flag keeps it for a later tick.
    tickAt("2024-03-05 09:00:30");  // the notice is still open: only remembered
    EXPECT_EQ(module->ReexamPending, "true");
    EXPECT_EQ(gateway.sent().size(), 1);
  };
  tickAt("2024-03-05 09:00:00");
  EXPECT_EQ(notices.texts(), QStringList{notice("生日短信自动发送已完成。", 1, 0, 0)});
  // The first tick after the notice closed sends what was held back and clears the flag, although
  // 09:00:30 has passed.
  tickAt("2024-03-05 09:00:31");
  EXPECT_EQ(notices.texts().last(), notice("复查短信自动发送已完成。", 1, 0, 0));
  EXPECT_EQ(gateway.sentTexts(), (QStringList{"13800000001:张三，生日快乐", "13800000003:请来复查"}));
  EXPECT_EQ(module->ReexamPending, "false");
}

TEST_F(SmsRunsTest, ScheduleNoticeAsAPicture) {
  customer("C01", "张三", "13800000001", "03-05");
  // The re-examination is set far later, so one box opens and the single queued handler is enough.
  schedule("09:00:00", "23:00:00");
  // The real message box, grabbed while it is open.
  ui::setMessages(nullptr);
  QString shown;
  script.then([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    picture(box, "sms-schedule-notice");
    shown = box->text();
    // The box is modal: unless the handler closes it, the tick below would not return.
    box->accept();
  });
  tickAt("2024-03-05 09:00:00");
  // Puts the recording messages back, so that later messages do not open real boxes with nobody to
  // close them.
  ui::setMessages(messages.get());
  EXPECT_TRUE(script.done());
  EXPECT_EQ(shown, notice("生日短信自动发送已完成。", 1, 0, 0));
  EXPECT_EQ(gateway.sent().size(), 1);
}

TEST_F(ClientTest, AnAccountSetSwitchDropsTheScheduleTheEarlierSetArmed) {
  addBranchSet();
  {
    // The inner block closes this connection before the server starts on the same file.
    db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(books);
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"客户生日是否定时自动发送", "true"}, {"客户生日定时发送时间", "09:00:00"}, {"客户生日定时发送内容", "生日快乐"},
             {"是否自动接收短信", "true"}, {"自动接收短信的时间间隔", "5"}})
      common::WriteSetting(books, "短信配置", key, value);
    t.commit();
  }
  startServer();
  makeClient();
  startUpAsSuperUser();
  ASSERT_TRUE(module->Timer2.isActive());
  ASSERT_TRUE(module->Timer3.isActive());
  // Five minutes of 60000 ms each, 300000 ms.
  EXPECT_EQ(module->Timer3.interval(), 5 * 60000);

  // Switching asks for the account set first and then for a login, so the handlers are queued in
  // that order.
  script.then([](QWidget* w) {
    auto* sets = w->findChild<QComboBox*>("combobox1");
    sets->setCurrentIndex(sets->findText("分店"));
    clickOk(w);
  });
  login("超级用户");
  main->N212Click();
  EXPECT_TRUE(script.done());
  ASSERT_EQ(main->DatabaseFile, "branch");
  EXPECT_FALSE(module->Timer2.isActive());
  EXPECT_FALSE(module->Timer3.isActive());
  // Stopping the timers is not enough: the flag and the time read from the earlier set have to go
  // too, or a tick could still act on them in the new set.
  EXPECT_FALSE(module->BirthdayScheduled);
  EXPECT_EQ(module->BirthdaySendTime, "");
}

}  // namespace
