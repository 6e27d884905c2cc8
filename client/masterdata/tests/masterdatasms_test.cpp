// Text messages from the master-data windows on the demo shop, against a real server that reaches a
// fake gateway: one record's message (发送短信) and the staff list's mass message (短信群发).
#include "client/tests/masterdatafixture.h"

#include "client/session/sms.h"
#include "testsupport/fakesmsgateway.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Puts the real server and the client's message windows in front of a fake gateway, so a test can
// compare three records of one send: the texts the gateway accepted, the noteinout log and the
// stored default text. The last two are read straight from the server's database file through
// books, not through the client that is being tested.
class MasterDataSmsTest : public MasterDataTest {
 protected:
  testsupport::FakeSmsGateway gateway;
  std::unique_ptr<db::Connection> books;

  void SetUp() override {
    // Account name and password must match what registerAccount sends, or registration is not
    // answered with "done".
    gateway.addAccount("shop", {"gw-secret", 0.085, 100});
    MasterDataTest::SetUp();
    state.sms.address = gateway.address();
    state.sms.sourceNumber = "13900000000";
    books = std::make_unique<db::Connection>(QDir(dataDir).filePath("darevar.gdb"));
    // Drops whatever set-up has shown, because the tests compare the whole list of messages.
    messages->clear();
  }
  void TearDown() override {
    books.reset();
    MasterDataTest::TearDown();
  }
  void registerAccount() {
    // A failed ASSERT leaves just this helper; the calling test runs on without an account.
    ASSERT_EQ(client::SmsRequest("register", {"organisation", "", "user", "shop", "password", "gw-secret"}).result, "done");
  }
  void setGeneral(const QString& text) {
    // Deleting first leaves exactly one row, whether or not a default text was stored before.
    accountSetExec("DELETE FROM systemset WHERE mkey = '短信管理' AND name = '一般短信'");
    accountSetExec("INSERT INTO systemset (mkey, name, f_value) VALUES ('短信管理', '一般短信', ?)", {text});
  }
  QString general() {
    // No row gives an empty string, the same as a stored empty text.
    return books->scalar("SELECT f_value FROM systemset WHERE mkey = '短信管理' AND name = '一般短信'").toString();
  }
  // The dialog "短信内容" answered with text (it must propose `proposed`), or cancelled.
  void typeMessage(const QString& text, const QString& proposed) {
    // This merely queues the reaction, so it has to be called before the click that opens the
    // dialog. The texts are captured by value because the reaction runs after this helper has
    // returned.
    script.then([=](QWidget* w) {
      ASSERT_EQ(w->windowTitle(), "短信内容");
      auto* memo = w->findChild<QPlainTextEdit*>("memo2");
      ASSERT_NE(memo, nullptr);
      EXPECT_EQ(memo->toPlainText(), proposed);
      memo->setPlainText(text);
      clickOk(w);
    });
  }
  struct Logged {
    QString number, way, content, customer;
  };
  QList<Logged> logged() {
    QList<Logged> out;
    // The id order is the order of writing, which the checks by row index depend on.
    for (const auto& r : books->query("SELECT sjnumber, way, content, customerid FROM noteinout ORDER BY id"))
      out.append({r.text("sjnumber"), r.text("way"), r.text("content"), r.text("customerid")});
    return out;
  }
  // Sets the record's mobile numbers and opens it in 修改.
  std::unique_ptr<TFwbaseinfo> record(const QString& kind, const QString& table, const QString& id, const QString& bp) {
    // The numbers are written before the window opens, so that it loads them. The table name
    // cannot be bound as a parameter and is joined into the statement.
    accountSetExec("UPDATE " + table + " SET bp = ? WHERE id = ?", {bp, id});
    return show(kind, "修改", id.toLongLong());
  }
  static QPushButton* sendButton(TFwbaseinfo* w) { return w->findChild<QPushButton*>("SpeedButton9"); }
};

// All characters are the same, so the tests tell the two parts apart by length alone.
const QString k70 = QString(70, QChar(0x6D4B));  // 70 characters: parts of 62 and 8

// Two parts to two numbers make four sends and four log rows for each kind of record. The first
// part reaches both numbers before the second part starts.
TEST_F(MasterDataSmsTest, ARecordsMessageGoesPartByPartToEveryNumberAndIsLogged) {
  registerAccount();
  const QString retail = serverRow("select id from customer where class like '/零售客户%' order by id limit 1").value(0);
  const QString supplier = serverRow("select id from customer where class like '/供货商%' order by id limit 1").value(0);
  const QString staff = serverRow("select id from employee order by id limit 1").value(0);
  ASSERT_FALSE(retail.isEmpty());
  ASSERT_FALSE(supplier.isEmpty());
  ASSERT_FALSE(staff.isEmpty());
  const struct {
    const char* kind;
    const char* table;
    QString id;
    // Empty for staff, whose id is not a customer id.
    QString customer;  // logged customer id
  } cases[] = {{"零售客户录入", "customer", retail, retail}, {"供货商录入", "customer", supplier, supplier},
               {"员工录入", "employee", staff, ""}};
  for (const auto& c : cases) {
    // The log is emptied for each kind so that exactly four rows can be expected.
    books->exec("DELETE FROM noteinout");
    // The round before left its own message as the default; without this reset the dialog would
    // not propose the expected text.
    setGeneral("上次");
    auto w = record(c.kind, c.table, c.id, "13900000001,13900000002");
    ASSERT_TRUE(sendButton(w.get())->isVisible()) << c.kind;
    ASSERT_TRUE(sendButton(w.get())->isEnabled()) << c.kind;
    if (const QString folder = qEnvironmentVariable("LUMORA_PICTURES"); !folder.isEmpty())
      w->grab().save(QDir(folder).filePath(QString(c.kind) + "-sms.png"));
    typeMessage(k70, "上次");
    messages->clear();
    sendButton(w.get())->click();
    ASSERT_TRUE(script.done());
    EXPECT_EQ(messages->texts(), QStringList{"短信发送成功。"}) << c.kind;
    EXPECT_EQ(messages->shown().at(0).title, "提示");
    const QString p1 = k70.left(62), p2 = k70.mid(62);
    // The gateway's list grows over the rounds (4, 8, 12 texts), so just the last four belong to
    // this one.
    EXPECT_EQ(gateway.sentTexts().mid(gateway.sentTexts().size() - 4),
              (QStringList{"13900000001:" + p1, "13900000002:" + p1, "13900000001:" + p2, "13900000002:" + p2}))
        << c.kind;
    const QList<Logged> rows = logged();
    ASSERT_EQ(rows.size(), 4) << c.kind;
    for (const Logged& r : rows) {
      EXPECT_EQ(r.way, "手动发送");
      EXPECT_EQ(r.customer, c.customer) << c.kind;
    }
    // Log rows follow the sending order: row 1 is the first part to the second number, row 2 the
    // second part to the first number.
    EXPECT_EQ(rows[1].number, "13900000002");
    EXPECT_EQ(rows[2].content, p2);
    EXPECT_EQ(general(), k70);  // the next message proposes this one
  }
}

TEST_F(MasterDataSmsTest, TheNameTagGoesOutAsTheNameAndIsKeptAsTyped) {
  registerAccount();
  const QStringList r = serverRow("select id, name from customer where class like '/零售客户%' order by id limit 1");
  auto w = record("零售客户录入", "customer", r.value(0), "13900000001");
  typeMessage("<xm>您好，眼镜已到店", "");
  sendButton(w.get())->click();
  ASSERT_TRUE(script.done());
  // One text is expected, so the name and the eight characters after it must fit into a part of
  // 62.
  EXPECT_EQ(gateway.sentTexts(), QStringList{"13900000001:" + r.value(1) + "您好，眼镜已到店"});
  EXPECT_EQ(general(), "<xm>您好，眼镜已到店");
}

TEST_F(MasterDataSmsTest, RefusalsStopBeforeAnythingIsSent) {
  const QString id = serverRow("select id from customer where class like '/零售客户%' order by id limit 1").value(0);
  // No account: the dialog is answered, then refused.
  auto w = record("零售客户录入", "customer", id, "13900000001");
  typeMessage("您好", "");
  sendButton(w.get())->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{"请先注册用户。"});

  registerAccount();
  // Changes the same customer's number in the database while the first window stays open.
  auto empty = record("零售客户录入", "customer", id, "");
  typeMessage("您好", "");
  messages->clear();
  sendButton(empty.get())->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{"手机号码不正确。"});

  // Cancelled: nothing shown.
  script.then([](QWidget* d) { cancel(d); });
  messages->clear();
  sendButton(w.get())->click();
  ASSERT_TRUE(script.done());
  EXPECT_TRUE(messages->texts().isEmpty());

  // These three checks cover all the attempts above, since neither the gateway nor the log is
  // emptied between them.
  EXPECT_TRUE(gateway.sentTexts().isEmpty());
  EXPECT_TRUE(logged().isEmpty());
  EXPECT_TRUE(general().isEmpty());
}

// Of the four sends, the second and fourth go to the refused number. The run goes on after the
// first refusal, so both parts to the accepted number are logged, while the refused last send
// decides the message shown and leaves the default text alone.
TEST_F(MasterDataSmsTest, ARefusedLastSendReportsFailureAndKeepsTheEarlierLog) {
  registerAccount();
  setGeneral("上次");
  gateway.refuseDestination("13900000002");
  const QString id = serverRow("select id from customer where class like '/零售客户%' order by id limit 1").value(0);
  auto w = record("零售客户录入", "customer", id, "13900000001,13900000002");
  typeMessage(k70, "上次");
  sendButton(w.get())->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{"短信发送失败。"});
  const QList<Logged> rows = logged();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].content, k70.left(62));
  EXPECT_EQ(rows[1].content, k70.mid(62));
  EXPECT_EQ(general(), "上次");
}

// The staff list's mass message.
class MassSmsTest : public MasterDataSmsTest {
 protected:
  QStringList staff;  // ids in list order

  void SetUp() override {
    MasterDataSmsTest::SetUp();
    registerAccount();
  }
  // The staff list with the mobile numbers given per row (in list order), the row `current` current.
  std::unique_ptr<TFbaseinfo> staffList(const QStringList& mobiles, int current) {
    // Opened once to learn the ids in list order, and again below so that the grid holds the new
    // numbers.
    auto w = list("员工录入");
    staff = ids(*w);
    // Rows beyond the given list get an empty number, because value(i) returns an empty string
    // there.
    for (int i = 0; i < staff.size(); ++i) accountSetExec("UPDATE employee SET bp = ? WHERE id = ?", {mobiles.value(i), staff[i]});
    w = list("员工录入");
    // Grid rows count from 1 below the header, so current 3 is staff[2].
    w->StringGrid1->setCurrent(2, current);
    return w;
  }
  static QString totals(int sent, int failed, int empty) {
    return "成功发送条数：" + QString::number(sent) + "   \n发送失败条数：" + QString::number(failed) +
           "   \n手机号码为空或不正确条数：" + QString::number(empty) + "    ";
  }
};

// The 100 characters split into 62 and 38. The tag is taken out before splitting and no name
// replaces it; were it counted, the first part would hold just 58 of them.
TEST_F(MassSmsTest, SendsFromTheCurrentRowDownAndCountsSendsFailuresAndEmptyNumbers) {
  const QString k100 = QString(100, QChar(0x4E2D));
  const QString p1 = k100.left(62), p2 = k100.mid(62);
  auto w = staffList({"13900000001", "13900000002", "13900000003,13900000004", "", "13900000005"}, 3);
  ASSERT_GE(staff.size(), 5);
  ASSERT_TRUE(w->SpeedButton7->isEnabled());
  ASSERT_EQ(w->SpeedButton7->text(), "短信群发(&D)");
  if (const QString folder = qEnvironmentVariable("LUMORA_PICTURES"); !folder.isEmpty())
    w->grab().save(QDir(folder).filePath("staff-list-sms.png"));
  gateway.refuseDestination("13900000005");
  setGeneral("<xm>上次");
  typeMessage("<xm>" + k100, "<xm>上次");
  w->SpeedButton7->click();
  ASSERT_TRUE(script.done());
  // Rows 1 and 2 get nothing; row 3's parts go to both its numbers before row 5 is tried.
  EXPECT_EQ(gateway.sentTexts(),
            (QStringList{"13900000003:" + p1, "13900000004:" + p1, "13900000003:" + p2, "13900000004:" + p2}));
  const int rowsBelow = staff.size() - 5;  // rows after the fifth have no number either
  // Sends are counted by part and number: row 3 gives 2 x 2 = 4 sent, row 5 gives 2 failed. Empty
  // numbers are counted by row: with 8 staff, row 4 and the 3 rows below the fifth make 4.
  EXPECT_EQ(messages->texts(), QStringList{totals(4, 2, 1 + rowsBelow)});
  EXPECT_EQ(messages->shown().at(0).title, "提示");
  const QList<Logged> rows = logged();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0].customer, "");
  EXPECT_EQ(rows[0].way, "手动发送");
  // The last send was refused (or nobody was left): the default stays.
  EXPECT_EQ(general(), "<xm>上次");
}

TEST_F(MassSmsTest, AnAcceptedLastSendKeepsTheMessageWithItsTag) {
  QStringList mobiles;
  auto probe = list("员工录入");
  const int n = int(ids(*probe).size());
  // The last digit repeats after ten rows, which does no harm as one row alone is sent to.
  for (int i = 0; i < n; ++i) mobiles << "1390000000" + QString::number(i % 10);
  probe.reset();
  auto w = staffList(mobiles, n);  // the last row only
  typeMessage("您好<xm>", "");
  w->SpeedButton7->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(gateway.sentTexts(), QStringList{mobiles.last() + ":您好"});
  EXPECT_EQ(messages->texts(), QStringList{totals(1, 0, 0)});
  EXPECT_EQ(general(), "您好<xm>");
}

TEST_F(MassSmsTest, IsRefusedWithoutTheMobileColumn) {
  // The column setting is removed before the list opens, and the temporary connection closes at
  // the end of the statement.
  db::Connection(QDir(dataDir).filePath("writeset.db"))
      .exec("DELETE FROM writeset WHERE wname='员工录入' AND setname='主表字段' AND efname='bp'");
  auto w = list("员工录入");
  w->StringGrid1->setCurrent(2, 1);
  // No dialog is scripted: the refusal has to come before the message is asked for.
  w->SpeedButton7->click();
  EXPECT_EQ(messages->texts(), QStringList{"请先在显示设置中选中手机项目。"});
  EXPECT_EQ(messages->shown().at(0).title, "提示");
  EXPECT_TRUE(gateway.sentTexts().isEmpty());
}

}  // namespace
