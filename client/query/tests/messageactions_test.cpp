// The query window's actions on people, text messages, internal messages, customer notes and glasses
// orders, on the posted demo set against a real server that reaches a fake gateway: the mass message
// and the answer (sent and logged by the server), the sender's record, the deletes and clears checked
// against the books, the glasses states with their re-run, and the rights on both sides.
#include "querysmoke.h"

#include "client/masterdata/tfwbaseinfo.h"
#include "client/session/sms.h"
#include "common/settings.h"
#include "platform/transport/errors.h"
#include "testsupport/fakesmsgateway.h"

#include <QComboBox>
#include <QPlainTextEdit>

namespace {

const QString k70 = QString(70, QChar(0x6D4B));  // two parts: 62 and 8 characters

class MessageActions : public querysmoke::QueryDemoSet {
 protected:
  testsupport::FakeSmsGateway gateway;

  void SetUp() override {
    gateway.addAccount("shop", {"gw-secret", 0.085, 100});
    QueryDemoSet::SetUp();
    if (HasFatalFailure()) return;
    state.sms.address = gateway.address();
    state.sms.sourceNumber = "13900000000";
    messages->clear();
  }

  void registerAccount() {
    ASSERT_EQ(client::SmsRequest("register", {"organisation", "", "user", "shop", "password", "gw-secret"}).result, "done");
  }
  qint64 nextId(const QString& table) {
    db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(books);
    const qint64 id = common::NextId(books, table);
    t.commit();
    return id;
  }
  QString addCustomer(const QString& number, const QString& name, const QString& bp, const QString& cls = "/零售客户") {
    const qint64 id = nextId("customer");
    accountSetExec("INSERT INTO customer (id, number, name, class, bp, jf, xfmoney, ysmoney, yfmoney) VALUES (?, ?, ?, ?, ?, 0, 0, 0, 0)",
                   {id, number, name, cls, bp});
    return QString::number(id);
  }
  QString addLog(const QString& number, const QString& content, const QString& customer, const QString& rq) {
    const qint64 id = nextId("noteinout");
    accountSetExec("INSERT INTO noteinout (id, sjnumber, way, content, customerid, rq, sj, runner) VALUES (?, ?, '手动发送', ?, ?, ?, '10:00:00', '超级用户')",
                   {id, number, content, customer.isEmpty() ? QVariant() : QVariant(customer.toLongLong()), rq});
    return QString::number(id);
  }
  QString addNotice(const QString& from, const QString& to, const QString& content) {
    const qint64 id = nextId("news");
    accountSetExec("INSERT INTO news (id, fsr, jsr, rq, sj, content) VALUES (?, ?, ?, '2024-03-12', '09:00:00', ?)", {id, from, to, content});
    return QString::number(id);
  }
  QString addNote(const QString& customer, const QString& content) {
    const qint64 id = nextId("customerbz");
    accountSetExec("INSERT INTO customerbz (id, customerid, rq, zt, class, jsr, content, runner) VALUES (?, ?, '2024-03-10', '回访', '电话', '店员', ?, '超级用户')",
                   {id, customer.toLongLong(), content});
    return QString::number(id);
  }
  // A column of the books, each row's values joined by "|".
  QStringList books(const QString& sql, const QVariantList& params = {}) {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
    QStringList out;
    for (const db::Row& r : c.query(sql, params)) {
      QStringList cells;
      for (int i = 0; i < r.size(); ++i) cells << db::valueText(r.at(i));
      out << cells.join("|");
    }
    return out;
  }
  QString smsSetting(const QString& name) {
    return books("SELECT f_value FROM systemset WHERE mkey='短信管理' AND name=?", {name}).value(0);
  }
  void setSmsSetting(const QString& name, const QString& value) {
    accountSetExec("DELETE FROM systemset WHERE mkey='短信管理' AND name=?", {name});
    accountSetExec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (?, '短信管理', ?, ?)", {nextId("systemset"), name, value});
  }
  // What the server logged after the row lastId: number, way, content and customer id.
  QStringList loggedAfter(const QString& lastId) {
    return books("SELECT sjnumber, way, content, coalesce(customerid, '') FROM noteinout WHERE id>? ORDER BY id", {lastId.toLongLong()});
  }

  // The dialog "短信群发内容" (caption 短信内容) proposing `proposed`, answered with text.
  void typeBulk(const QString& text, const QString& proposed, const QString& pictureName = {}) {
    script.then([=](QWidget* w) {
      ASSERT_EQ(w->windowTitle(), "短信内容");
      auto* memo = w->findChild<QPlainTextEdit*>("memo2");
      ASSERT_NE(memo, nullptr);
      EXPECT_EQ(memo->toPlainText(), proposed);
      memo->setPlainText(text);
      if (!pictureName.isEmpty()) picture(w, pictureName);
      clickOk(w);
    });
  }
  // The dialog "发送短信" offering number and proposed, answered with text.
  void typeReply(const QString& number, const QString& proposed, const QString& text) {
    script.then([=](QWidget* w) {
      ASSERT_TRUE(w->windowTitle().startsWith("发送短信"));
      auto* memo = w->findChild<QPlainTextEdit*>("memo2");
      auto* edit = w->findChild<QLineEdit*>("edit1");
      ASSERT_NE(memo, nullptr);
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->text(), number);
      EXPECT_EQ(memo->toPlainText(), proposed);
      memo->setPlainText(text);
      clickOk(w);
    });
  }
  void chooseState(const QString& state) {
    script.then([=](QWidget* w) {
      ASSERT_EQ(w->windowTitle(), "眼镜状态");
      auto* states = w->findChild<QComboBox*>("combobox1");
      ASSERT_NE(states, nullptr);
      states->setCurrentIndex(states->findText(state));
      ASSERT_EQ(states->currentText(), state);
      clickOk(w);
    });
  }
  // The record window the action opens: its kind, mode, record and context, then closed.
  void expectRecord(const QString& kind, const QString& mode, qint64 id, const QString& context = {}) {
    script.then([=](QWidget* w) {
      auto* e = qobject_cast<TFwbaseinfo*>(w);
      ASSERT_NE(e, nullptr) << w->metaObject()->className();
      EXPECT_EQ(e->WriteName, kind);
      EXPECT_EQ(e->DoType, mode);
      if (id) { EXPECT_EQ(e->RecordId, id); }
      EXPECT_EQ(e->ContextArg, context);
      cancel(w);
    });
  }
  static QString counts(int sent, int failed, int empty) {
    return "成功发送条数：" + QString::number(sent) + "   \n发送失败条数：" + QString::number(failed) + "   \n手机号码为空或不正确条数：" +
           QString::number(empty) + "    ";
  }
  static QStringList column(TFquery& q, const QString& caption) {
    QStringList out;
    const int c = columnOf(q, caption);
    for (int r : filledRows(q)) out << q.StringGrid1->cell(c, r);
    return out;
  }
  static QStringList rowNumbers(TFquery& q) {
    QStringList out;
    for (int r = 1; r < q.StringGrid1->rowCount(); ++r) out << q.StringGrid1->cell(q.StringGrid1->fixedCols() - 1, r);
    return out;
  }
  static void select(TFquery& q, int row) { q.StringGrid1->setCurrent(q.StringGrid1->fixedCols(), row); }
  static void act(TFquery& q, const char* handler) { q.RunAction(handler, nullptr); }
  static void shot(TFquery& q, const QString& name) {
    q.resize(1366, 768);
    picture(&q, name);
  }
  std::unique_ptr<TFquery> smsLog(const QString& from = "2024-03-01", const QString& to = "2024-03-31") {
    auto q = open("短信收发记录查询", from, to);
    run(*q);
    EXPECT_EQ(messages->texts(), QStringList());
    return q;
  }
  // Logs in over the client's connection as another user, as 重新登录 does.
  void relogin(const QString& name) {
    QCborMap login;
    login.insert(QStringLiteral("name"), name);
    login.insert(QStringLiteral("password"), QString());
    connection().request("login", login);
    setUser(name);
    client::session()->setparam();
  }
  void grantRight(int userId, const QString& right) {
    accountSetExec("INSERT INTO userright (id, userid, rightid, ifhave) SELECT ?, ?, id, 'true' FROM rightinfo WHERE name = ?",
                   {nextId("userright"), userId, right});
  }
};

// From the third of ten rows down: rows 1 and 2 get nothing; a cell with two numbers and a text of 70
// characters make four sends and four log rows, written by the server without a customer (the log's
// own key is no customer); a template beginning with the tag loses it where no name column is shown;
// the text is kept as the template of the kind (the empty name) and the counts are shown.
TEST_F(MessageActions, TheMassMessageWalksFromTheSelectedRowAndCounts) {
  registerAccount();
  db::Connection(TFquery::readsetPath())
      .exec("UPDATE readset SET ifr='false' WHERE rname='短信收发记录查询' AND setname='查询结果' AND cfname='客户姓名'");
  const QStringList numbers{"13900000001", "13900000002", "13900000003,13900000004", "", "13900000005",
                            "",            "",            "",                        "", "13900000010"};
  QString last;
  for (int i = 0; i < numbers.size(); ++i) last = addLog(numbers[i], "旧短信", retail, QString("2024-03-%1").arg(i + 10));
  gateway.refuseDestination("13900000005");
  setSmsSetting("", "<xm>上次");
  auto q = smsLog();
  ASSERT_EQ(filledRows(*q).size(), 10);
  ASSERT_LT(columnOf(*q, "客户姓名"), 0);
  select(*q, 3);
  shot(*q, "message-log-actions.png");
  typeBulk("<xm>" + k70, "<xm>上次", "message-bulk-dialog.png");
  act(*q, "BulkSmsClick");
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{counts(6, 2, 5)});
  EXPECT_EQ(messages->shown().at(0).title, "提示");
  const QString p1 = k70.left(62), p2 = k70.mid(62);
  EXPECT_EQ(gateway.sentTexts(), (QStringList{"13900000003:" + p1, "13900000004:" + p1, "13900000003:" + p2, "13900000004:" + p2,
                                              "13900000010:" + p1, "13900000010:" + p2}));
  EXPECT_EQ(loggedAfter(last), (QStringList{"13900000003|手动发送|" + p1 + "|", "13900000004|手动发送|" + p1 + "|",
                                            "13900000003|手动发送|" + p2 + "|", "13900000004|手动发送|" + p2 + "|",
                                            "13900000010|手动发送|" + p1 + "|", "13900000010|手动发送|" + p2 + "|"}));
  EXPECT_GE(q->StringGrid1->row(), 10);  // the walk ends below the last listed row
  EXPECT_EQ(smsSetting(""), "<xm>" + k70);
}

// A customer listing: the tag, twice in the text, becomes each row's name; each part is logged with
// the row's customer; the 一般短信 template is kept whole, "|" included. A glasses listing's key is a
// document: its messages are logged without a customer.
TEST_F(MessageActions, TheMassMessageNamesEachCustomerAndKeepsTheTemplateWhole) {
  registerAccount();
  const QString wang = addCustomer("SM01", "王一", "13900000021"), li = addCustomer("SM02", "李二", "13900000022");
  setSmsSetting("一般短信", "旧");
  auto q = open("往来客商查询");
  q->Memo1->setPlainText("编号 [包含] 'SM'");
  run(*q);
  ASSERT_EQ(column(*q, "全名"), (QStringList{"王一", "李二"}));
  select(*q, 1);
  const QString last = books("SELECT coalesce(max(id), 0) FROM noteinout").value(0);
  typeBulk("<xm>您好|<xm>再见", "旧");
  act(*q, "BulkSmsClick");
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{counts(2, 0, 0)});
  EXPECT_EQ(gateway.sentTexts(), (QStringList{"13900000021:王一您好|王一再见", "13900000022:李二您好|李二再见"}));
  EXPECT_EQ(loggedAfter(last), (QStringList{"13900000021|手动发送|王一您好|王一再见|" + wang, "13900000022|手动发送|李二您好|李二再见|" + li}));
  EXPECT_EQ(smsSetting("一般短信"), "<xm>您好|<xm>再见");

  // 加工查询 lists the documents of the customer.
  ASSERT_FALSE(retailSale.isEmpty());
  accountSetExec("UPDATE customer SET bp='13900000023' WHERE id=?", {retail});
  accountSetExec("UPDATE maincheck SET yjstate='等待加工' WHERE id=?", {retailSale});
  auto glasses = open("加工查询", "2024-02-01", "2024-02-28");
  run(*glasses);
  ASSERT_EQ(filledRows(*glasses).size(), 1);
  select(*glasses, 1);
  const QString before = books("SELECT max(id) FROM noteinout").value(0);
  messages->clear();
  typeBulk("取镜提醒", "");
  act(*glasses, "BulkSmsClick");
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{counts(1, 0, 0)});
  EXPECT_EQ(loggedAfter(before), QStringList{"13900000023|手动发送|取镜提醒|"});
  EXPECT_EQ(smsSetting(""), "取镜提醒");
}

TEST_F(MessageActions, TheMassMessageIsRefusedWithoutItsPrerequisites) {
  const QString log = addLog("13900000001", "旧短信", retail, "2024-03-10");
  auto q = smsLog();
  select(*q, 1);
  // No account: asked after the text.
  typeBulk("您好", "");
  act(*q, "BulkSmsClick");
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{"请先注册用户。"});
  // No phone column.
  registerAccount();
  db::Connection(TFquery::readsetPath())
      .exec("UPDATE readset SET ifr='false' WHERE rname='短信收发记录查询' AND setname='查询结果' AND cfname='手机号码'");
  messages->clear();
  auto hidden = smsLog();
  select(*hidden, 1);
  act(*hidden, "BulkSmsClick");
  EXPECT_EQ(messages->texts(), QStringList{"请先在显示设置中选中手机项目。"});
  EXPECT_TRUE(gateway.sentTexts().isEmpty());
  EXPECT_TRUE(loggedAfter(log).isEmpty());
  EXPECT_TRUE(smsSetting("").isEmpty());
}

// The answer to a text message goes to the row's number without the tag and counts as sent only
// when every part went out: a refused middle part reports failure and keeps the old template.
TEST_F(MessageActions, AnAnswerSucceedsOnlyWhenEveryPartGoesOut) {
  const QString log = addLog("13900000031", "来信", retail, "2024-03-10");
  setSmsSetting("一般短信", "旧");
  auto q = smsLog();
  select(*q, 1);
  act(*q, "ReplySmsClick");  // no account: refused before the dialog
  EXPECT_EQ(messages->texts(), QStringList{"请先注册用户。"});

  registerAccount();
  const QString k130 = QString(62, QChar(0x56DE)) + QString(62, QChar(0x590D)) + QString(6, QChar(0x4FE1));  // three parts
  gateway.refuseText(k130.mid(62, 62));
  messages->clear();
  typeReply("13900000031", "旧", k130);
  act(*q, "ReplySmsClick");
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{"短信发送失败。"});
  EXPECT_EQ(loggedAfter(log), (QStringList{"13900000031|手动发送|" + k130.left(62) + "|", "13900000031|手动发送|" + k130.mid(124) + "|"}));
  EXPECT_EQ(smsSetting("一般短信"), "旧");

  const QString failed = books("SELECT max(id) FROM noteinout").value(0);
  messages->clear();
  typeReply("13900000031", "旧", "<xm>您好");
  act(*q, "ReplySmsClick");
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{"短信发送成功。"});
  EXPECT_EQ(gateway.sentTexts().last(), "13900000031:您好");
  EXPECT_EQ(loggedAfter(failed), QStringList{"13900000031|手动发送|您好|"});
  EXPECT_EQ(smsSetting("一般短信"), "<xm>您好");
}

// A single delete moves the rows below up with their customers; the row numbers follow in 行号, so
// 客户资料 opens the customer of the row shown. Deleting the last listed row empties it alone.
TEST_F(MessageActions, ADeleteKeepsEachRowsCustomerAndItsNumbers) {
  const QString retailC = addCustomer("SM11", "零售甲", "", "/零售客户");
  const QString wholesaleC = addCustomer("SM12", "批发乙", "", "/批发客户");
  const QString supplierC = addCustomer("SM13", "供货丙", "", "/供货商");
  const QStringList logs{addLog("13900000041", "一", retailC, "2024-03-10"), addLog("13900000042", "二", wholesaleC, "2024-03-11"),
                         addLog("13900000043", "三", supplierC, "2024-03-12"), addLog("13900000044", "四", "", "2024-03-13")};
  auto q = smsLog();
  ASSERT_EQ(filledRows(*q).size(), 4);
  select(*q, 1);
  messages->answer({false});
  act(*q, "DeleteSmsRecordClick");
  EXPECT_EQ(books("SELECT count(*) FROM noteinout").value(0), "4");
  messages->clear();
  messages->answer({true});
  act(*q, "DeleteSmsRecordClick");
  EXPECT_EQ(messages->texts(), QStringList{"是否真的删除当前选中的短信收发记录？"});
  EXPECT_EQ(messages->shown().at(0).title, "确认");
  EXPECT_EQ(books("SELECT id FROM noteinout ORDER BY id"), logs.mid(1));
  EXPECT_EQ(column(*q, "短信内容"), (QStringList{"二", "三", "四"}));
  EXPECT_EQ(rowNumbers(*q).mid(0, 4), (QStringList{"1", "2", "3", ""}));
  EXPECT_EQ(q->StringGrid1->cell(0, 1), logs[1]);
  EXPECT_EQ(q->StringGrid1->cell(1, 1), wholesaleC);

  struct Case {
    int row;
    const char* kind;
    QString id;
  };
  for (const Case& c : {Case{1, "批发客户录入", wholesaleC}, Case{2, "供货商录入", supplierC}}) {
    select(*q, c.row);
    expectRecord(c.kind, "修改", c.id.toLongLong());
    act(*q, "CustomerRecordClick");
    ASSERT_TRUE(script.done()) << c.kind;
    EXPECT_EQ(Fquery, q.get());
  }
  select(*q, 3);  // no customer: nothing opens
  act(*q, "CustomerRecordClick");
  EXPECT_EQ(script.strays(), 0);

  // The last listed message.
  messages->answer({true});
  act(*q, "DeleteSmsRecordClick");
  EXPECT_EQ(books("SELECT id FROM noteinout ORDER BY id"), logs.mid(1, 2));
  EXPECT_EQ(column(*q, "短信内容"), (QStringList{"二", "三"}));
  EXPECT_EQ(rowNumbers(*q).mid(0, 3), (QStringList{"1", "2", ""}));
  EXPECT_EQ(q->StringGrid1->cell(0, 3), "");
}

// The clears delete exactly the listed rows, whatever tables the condition reads, after two Yes;
// without a query they say so.
TEST_F(MessageActions, TheClearsDeleteExactlyTheListedRows) {
  const QString a = addCustomer("SM21", "清空甲", ""), b = addCustomer("SM22", "清空乙", "");
  const QString listed = addLog("13900000051", "列出", a, "2024-03-10");
  const QString later = addLog("13900000051", "月外", a, "2024-04-10");
  const QString other = addLog("13900000052", "别人", b, "2024-03-11");
  auto q = open("短信收发记录查询", "2024-03-01", "2024-03-31");
  act(*q, "ClearSmsRecordsClick");
  EXPECT_EQ(messages->texts(), QStringList{"请先查询出需要清空的短信收发记录。"});
  querytest::setEdit(*q, "客户全名", "清空甲");
  run(*q);
  ASSERT_EQ(column(*q, "短信内容"), QStringList{"列出"});
  messages->clear();
  messages->answer({true, false});
  act(*q, "ClearSmsRecordsClick");
  EXPECT_EQ(messages->texts(), (QStringList{"是否真的清空当前所查询出的短信收发记录？", "数据清空后将不可恢复，请再次确认是否真的清空？"}));
  EXPECT_EQ(books("SELECT count(*) FROM noteinout").value(0), "3");
  messages->answer({true, true});
  act(*q, "ClearSmsRecordsClick");
  EXPECT_EQ(books("SELECT id FROM noteinout ORDER BY id"), (QStringList{later, other}));
  EXPECT_TRUE(filledRows(*q).isEmpty());

  const QString keep = addNotice("店长", "", "留下");
  addNotice("店员", "", "清掉一");
  addNotice("店员", "", "清掉二");
  auto notices = open("消息记录查询", "2024-03-01", "2024-03-31");
  messages->clear();
  act(*notices, "ClearMessagesClick");
  EXPECT_EQ(messages->texts(), QStringList{"请先查询出需要清空的消息记录。"});
  querytest::setEdit(*notices, "发送人", "店员");
  run(*notices);
  ASSERT_EQ(filledRows(*notices).size(), 2);
  messages->answer({true, true});
  act(*notices, "ClearMessagesClick");
  EXPECT_EQ(books("SELECT id FROM news ORDER BY id"), QStringList{keep});
  EXPECT_TRUE(filledRows(*notices).isEmpty());
}

// 批量修改状态 writes exactly the listed orders and the re-run of 加工查询 lists them no more;
// 修改状态 the selected one; on an empty listing the dialog is shown and the query runs again.
TEST_F(MessageActions, GlassesStatesAreWrittenForTheListedOrdersAndTheQueryRunsAgain) {
  ASSERT_FALSE(retailSale.isEmpty());
  ASSERT_FALSE(store2Sale.isEmpty());
  accountSetExec("UPDATE maincheck SET yjstate='等待加工' WHERE id IN (?, ?)", {retailSale, store2Sale});
  const auto stateOf = [this](const QString& id) { return books("SELECT yjstate FROM maincheck WHERE id=?", {id}).value(0); };

  auto q = open("加工查询", "2024-02-01", "2024-02-28");
  run(*q);
  ASSERT_EQ(filledRows(*q).size(), 1);
  ASSERT_EQ(q->StringGrid1->cell(0, 1), retailSale);
  shot(*q, "glasses-state-actions.png");
  script.then([](QWidget* w) {
    picture(w, "glasses-state-dialog.png");
    cancel(w);
  });
  act(*q, "BatchSetDarevarStateClick");  // cancelled: nothing
  ASSERT_TRUE(script.done());
  EXPECT_EQ(stateOf(retailSale), "等待加工");
  chooseState("等待配送");
  act(*q, "BatchSetDarevarStateClick");
  ASSERT_TRUE(script.done());
  EXPECT_EQ(stateOf(retailSale), "等待配送");
  EXPECT_EQ(stateOf(store2Sale), "等待加工");
  EXPECT_TRUE(filledRows(*q).isEmpty());
  EXPECT_EQ(q->QueryMode, "常用一般查询");
  EXPECT_TRUE(q->isEnabled());

  // Empty: the dialog, no statement, the query again.
  chooseState("已取镜");
  act(*q, "BatchSetDarevarStateClick");
  ASSERT_TRUE(script.done());
  EXPECT_EQ(stateOf(retailSale), "等待配送");
  EXPECT_EQ(stateOf(store2Sale), "等待加工");

  auto all = open("加工查询", "2024-02-01", "2024-03-31");
  run(*all);
  ASSERT_EQ(filledRows(*all).size(), 1);
  select(*all, 1);
  chooseState("已取镜");
  act(*all, "SetDarevarStateClick");
  ASSERT_TRUE(script.done());
  EXPECT_EQ(stateOf(store2Sale), "已取镜");
  EXPECT_TRUE(filledRows(*all).isEmpty());
  EXPECT_EQ(messages->texts(), QStringList());
}

// 回复 opens a new internal message to the sender of the selected row; the query window stays the
// current one.
TEST_F(MessageActions, AnAnswerToAMessageIsAddressedToItsSender) {
  addNotice("店长", "", "请回电");
  auto q = open("消息记录查询", "2024-03-01", "2024-03-31");
  run(*q);
  ASSERT_EQ(filledRows(*q).size(), 1);
  shot(*q, "notices-actions.png");
  select(*q, 1);
  expectRecord("消息录入", "添加", 0, "店长");
  act(*q, "ReplyMessageClick");
  ASSERT_TRUE(script.done());
  EXPECT_EQ(Fquery, q.get());
}

// The client tests the rights it names; the server refuses every delete to a user without the
// table's right, also where the client tests none.
TEST_F(MessageActions, DeletesNeedTheirRightsOnTheClientAndOnTheServer) {
  const QString notice = addNotice("店长", "", "通知");
  const QString note = addNote(retail, "备注");
  const QString log = addLog("13900000061", "短信", retail, "2024-03-10");
  auto notices = open("消息记录查询", "2024-03-01", "2024-03-31");
  run(*notices);
  auto notes = open("客户备注记录查询", "2024-03-01", "2024-03-31");
  run(*notes);
  auto logs = smsLog();
  ASSERT_EQ(filledRows(*notices).size(), 1);
  ASSERT_EQ(filledRows(*notes).size(), 1);
  ASSERT_EQ(filledRows(*logs).size(), 1);

  ensureUser(71, "店员丙", "", "");
  relogin("店员丙");
  const QString refused = "对不起，您没有此项操作的权限。";
  for (const auto& [q, handler] : {std::pair{notices.get(), "DeleteMessageClick"}, std::pair{notices.get(), "ClearMessagesClick"},
                             std::pair{notes.get(), "DeleteCustomerNoteClick"}}) {
    select(*q, 1);
    messages->clear();
    act(*q, handler);
    EXPECT_EQ(messages->texts(), QStringList{refused}) << handler;
  }
  EXPECT_THROW(connection().execute(2, "delete from news where id=?", {notice.toLongLong()}), transport::ServerError);
  EXPECT_THROW(connection().execute(2, "delete from customerbz where id=?", {note.toLongLong()}), transport::ServerError);
  // The text-message delete tests no right on the client; the server refuses it and the row stays.
  select(*logs, 1);
  messages->answer({true});
  EXPECT_THROW(act(*logs, "DeleteSmsRecordClick"), transport::ServerError);
  EXPECT_EQ(filledRows(*logs).size(), 1);
  EXPECT_EQ(books("SELECT id FROM news"), QStringList{notice});
  EXPECT_EQ(books("SELECT id FROM customerbz"), QStringList{note});
  EXPECT_EQ(books("SELECT id FROM noteinout"), QStringList{log});

  // With the rights the same steps delete.
  grantRight(71, "消息删除权限");
  grantRight(71, "客户备注删除权限");
  grantRight(71, "短信管理权限");
  messages->answer({true, true, true});
  act(*notices, "DeleteMessageClick");
  act(*notes, "DeleteCustomerNoteClick");
  act(*logs, "DeleteSmsRecordClick");
  EXPECT_TRUE(books("SELECT id FROM news").isEmpty());
  EXPECT_TRUE(books("SELECT id FROM customerbz").isEmpty());
  EXPECT_TRUE(books("SELECT id FROM noteinout").isEmpty());
}

}  // namespace
