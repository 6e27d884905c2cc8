// Text messages from the client: the account items of the menu 短信管理 and the sending every window
// uses, against a real server that reaches a fake gateway.
#include "clientfixture.h"

#include "client/session/sms.h"
#include "testsupport/fakesmsgateway.h"

#include <QImage>

namespace {

// Stands apart because the dialog answers a refused registration with it word for word; the
// success texts are short and stand where they are compared.
const QString kRegisterFailed = QStringLiteral("注册失败，请检查用户名和密码，并确保计算机已连上互联网。");

class SmsClientTest : public ClientTest {
 protected:
  testsupport::FakeSmsGateway gateway;

  void SetUp() override {
    ClientTest::SetUp();
    // Price and balance each carry a third decimal, which lets the balance test see rounding; with
    // two decimals it could not.
    gateway.addAccount("shop", {"gw-secret", 0.085, 123.456});
    // The colon form is the login name of a user inside an organisation: organisation 03046 with
    // user chain logs in as this account.
    gateway.addAccount("03046:chain", {"chain-secret", 0.1, 5});
    startServer();
    state.sms.address = gateway.address();
    state.sms.sourceNumber = "13900000000";
    makeClient();
    startUpAsSuperUser();
    // The start-up steps must be used up before a test begins, because the dialog tests queue
    // their own steps on the same script.
    ASSERT_TRUE(script.done());
    messages->clear();
  }
  // Registers through the request itself, so that tests which only need an account do not depend
  // on the dialog. The ASSERT leaves this helper, not the calling test.
  void registerDirectly(const QString& organisation, const QString& user, const QString& password) {
    ASSERT_EQ(client::SmsRequest("register", {"organisation", organisation, "user", user, "password", password}).result, "done");
  }
  // Reads the database file past the client, so a test sees what was really stored and not what a
  // window shows.
  QString storedPassword() {
    return db::Connection(QDir(dataDir).filePath("darevar.gdb")).scalar("SELECT f_password FROM smsaccount WHERE slot = 1").toString();
  }
  // Hands the QVariant on unconverted, so that a caller can tell a setting that was not stored
  // (invalid) from one that holds a text.
  QVariant setting(const QString& key) {
    return db::Connection(QDir(dataDir).filePath("darevar.gdb"))
        .scalar("SELECT f_value FROM systemset WHERE mkey = '短信管理' AND name = ?", {key});
  }
  // Keeps a picture of the dialog when LUMORA_PICTURES names a folder.
  static void picture(QWidget* w, const QString& name) {
    // With the variable unset or empty nothing is written. The result of save() is ignored, so a
    // missing folder does not fail a test.
    const QString folder = qEnvironmentVariable("LUMORA_PICTURES");
    if (!folder.isEmpty()) w->grab().save(QDir(folder).filePath(name + ".png"));
  }
};

TEST_F(SmsClientTest, ResultCodesShowTheirTextsUnderOneTitle) {
  // -19 still has a text of its own, while -20 below it and 5 above zero share the fallback text.
  // Of these cases only 0 comes with the information icon.
  const struct {
    int code;
    const char* text;
    ui::Icon icon;
  } cases[] = {{0, "正常!", ui::Icon::Information}, {-7, "费用不足", ui::Icon::Critical},
               {-15, "帐号已经登录(TCP)", ui::Icon::Critical}, {-19, "未定义错误", ui::Icon::Critical},
               {-20, "未知错误", ui::Icon::Critical}, {5, "未知错误", ui::Icon::Critical}};
  for (const auto& c : cases) {
    messages->clear();
    main->SmsResultText(c.code);
    ASSERT_EQ(messages->shown().size(), 1u);
    EXPECT_EQ(messages->shown()[0].title, "短信平台");
    EXPECT_EQ(messages->shown()[0].text, QString::fromUtf8(c.text)) << c.code;
    EXPECT_EQ(messages->shown()[0].icon, c.icon) << c.code;
  }
}

TEST_F(SmsClientTest, SendingAnswersOkOnlyForAnAcceptedPartAndTheServerLogsIt) {
  EXPECT_FALSE(main->SmsReady());
  EXPECT_EQ(main->SendSms("13811112222", "您好", "手动发送", ""), "false");  // no account yet
  registerDirectly("", "shop", "gw-secret");
  EXPECT_TRUE(main->SmsReady());
  // The bar must reach the log unchanged, and the last argument, 7, comes back as the customerid
  // of the row.
  EXPECT_EQ(main->SendSms("13811112222", "您的眼镜|已到店", "自动发送", "7"), ":ok");
  // Needs no WHERE: the first send was refused for want of an account, so the table holds this one
  // message.
  const auto row = db::Connection(QDir(dataDir).filePath("darevar.gdb")).queryOne("SELECT * FROM noteinout");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text("content"), "您的眼镜|已到店");
  EXPECT_EQ(row->text("way"), "自动发送");
  EXPECT_EQ(row->integer("customerid"), 7);
  EXPECT_EQ(row->text("rq"), "2024-03-05");
  EXPECT_EQ(row->text("runner"), "超级用户");

  gateway.setSendResult(-10);
  EXPECT_EQ(main->SendSms("13811112222", "x", "手动发送", ""), "false");
  // The gateway accepts again, so the next failure can only come from the emptied address.
  gateway.setSendResult(0);
  state.sms.address.clear();
  EXPECT_EQ(main->SendSms("13811112222", "x", "手动发送", ""), "false");
  // Still the one accepted message: a refused send and an unreachable gateway must leave no row.
  EXPECT_EQ(db::Connection(QDir(dataDir).filePath("darevar.gdb")).scalar("SELECT count(*) FROM noteinout").toInt(), 1);
  EXPECT_TRUE(messages->texts().isEmpty());  // the callers tell the user
}

TEST_F(SmsClientTest, BalanceShowsPriceAndBalanceWithTwoDecimals) {
  main->PerformClick("N210");
  EXPECT_EQ(messages->texts(), QStringList{"请先注册用户。"});

  registerDirectly("", "shop", "gw-secret");
  messages->clear();
  main->menuItem("N210")->trigger();
  // Both amounts are rounded, not cut: 0.085 gives 0.09 and 123.456 gives 123.46. The blanks at
  // the line ends belong to the text.
  EXPECT_EQ(messages->texts(), QStringList{"单价／条：0.09 元     \n帐户余额：123.46 元     "});
  EXPECT_EQ(messages->shown().at(0).title, "提示");

  // The account no longer logs in (its password was changed elsewhere).
  gateway.addAccount("shop", {"changed"});
  messages->clear();
  main->N210Click();
  EXPECT_EQ(messages->texts(), QStringList{"注册短信的用户名或密码不正确。"});
}

// The two account dialogs.
class SmsAccountDialogTest : public SmsClientTest {
 protected:
  // The steps are queued before the click, because the dialog opens and closes while PerformClick
  // runs. The last two arguments are what the fields must hold before anything is typed, empty for
  // a first registration.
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
    // Cleared just before the click, so the texts a test compares come from this one registration.
    messages->clear();
    main->PerformClick("N208");
    EXPECT_TRUE(script.done());
  }
  // Works like registerThroughMenu, but needs shop to be registered already: the dialog must open
  // with that user in edit1.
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
    // A step left over would mean that the dialog did not open.
    EXPECT_TRUE(script.done());
  }
};

TEST_F(SmsAccountDialogTest, RegisteringStoresTheAccountOnlyWhenTheGatewayTakesIt) {
  registerThroughMenu("", "shop", "wrong");
  EXPECT_EQ(messages->texts(), QStringList{kRegisterFailed});
  // A refused registration must not leave even the user name behind.
  EXPECT_FALSE(setting("用户名").isValid());

  registerThroughMenu("", "shop", "gw-secret");
  EXPECT_EQ(messages->texts(), QStringList{"恭喜！注册成功！"});
  EXPECT_EQ(setting("用户名").toString(), "shop");
  EXPECT_EQ(storedPassword(), "gw-secret");

  // The stored names come back as inputs; the organisation id forms the account.
  registerThroughMenu("03046", "chain", "chain-secret", "", "shop");
  EXPECT_EQ(messages->texts(), QStringList{"恭喜！注册成功！"});
  // Shows that the organisation typed in the dialog reached the gateway as the part before the
  // colon.
  EXPECT_EQ(gateway.logins().last(), "03046:chain");
  EXPECT_EQ(setting("机构标识").toString(), "03046");
}

TEST_F(SmsAccountDialogTest, PasswordChangeChecksTheOldOneAndShowsTheGatewaysCode) {
  // Clicked directly and not through changeThroughMenu: without an account only a message comes,
  // and a queued step would wait for a dialog that does not open.
  main->PerformClick("N209");
  EXPECT_EQ(messages->texts(), QStringList{"请您先注册。"});
  registerDirectly("", "shop", "gw-secret");

  changeThroughMenu("wrong", "new-secret");
  EXPECT_EQ(messages->texts(), QStringList{"原用户名或原密码不正确。"});
  // A wrong old password must be caught before the gateway is asked, so its count stays at zero.
  EXPECT_EQ(gateway.passwordCalls(), 0);

  gateway.setPasswordResult(-7);
  changeThroughMenu("gw-secret", "new-secret");
  ASSERT_EQ(messages->shown().size(), 1u);
  EXPECT_EQ(messages->shown()[0].title, "短信平台");
  EXPECT_EQ(messages->shown()[0].text, "费用不足");
  // The gateway refused, so the old password must stay stored; the next change relies on it as its
  // old password.
  EXPECT_EQ(storedPassword(), "gw-secret");

  gateway.setPasswordResult(0);
  changeThroughMenu("gw-secret", "new-secret");
  EXPECT_EQ(messages->texts(), QStringList{"密码修改成功！"});
  EXPECT_EQ(storedPassword(), "new-secret");
}

}  // namespace
