// The customer kinds over the posted demo set: payable documents, glasses records, points, notes,
// the consumption group, the customer statistics, introductions, the text-message log and the
// notices between users. Each passes the smoke run; the tests after it check what their rows and
// totals show.
#include "querysmoke.h"

#include "client/query/querycommands.h"
#include "client/commands/commandtable.h"
#include "common/catalogue.h"

#include <QCheckBox>

namespace {

using querysmoke::KindCheck;

const KindCheck kCustomerRecordKinds[] = {
    {"应付单据查询", "maincheck"},   {"配镜记录查询", "maincheck"},     {"积分变化查询", "maincheck"},
    {"客户备注记录查询", "customerbz"}, {"消费群查询", "customer"},     {"客户职业统计", ""},
    {"客户来店原因统计", ""},          {"客户介绍人数查询", "customer"}, {"短信收发记录查询", "noteinout"},
    {"消息记录查询", "news"},          {"往来客商查询", "customer"},     {"应收应付查询", "customer"},
};

class CustomerRecords : public querysmoke::QueryDemoSet {
 protected:
  void SetUp() override {
    QueryDemoSet::SetUp();
    if (HasFatalFailure()) return;
    // Points by the deal amount, a tenth of them to the introducer.
    const QString group = QString::fromUtf8(common::kDiscountGroup);
    accountSetExec("DELETE FROM systemset WHERE mkey=? AND name IN ('销售时按成交金额积分', '介绍人的积分比率', '购买次数积分率')", {group});
    accountSetExec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (?, ?, '销售时按成交金额积分', 'true', '1')",
                   {nextId("systemset"), group});
    accountSetExec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (?, ?, '介绍人的积分比率', '0.1')", {nextId("systemset"), group});
    // K01 buys twice (once reversed), introduced by K02; K011 buys once; K03 only bought what was reversed.
    k01 = addCustomer("K01", "测试客户", "13900000001", "教师", "朋友介绍");
    k02 = addCustomer("K02", "介绍人甲", "13900000002", "教师", "路过");
    k011 = addCustomer("K011", "李四", "13900000011", "医生", "路过");
    k03 = addCustomer("K03", "退单客户", "13900000003", "", "");
    sale(k01, "2024-03-18", 2, 100, 150, k02);
    reverse("零售单", sale(k01, "2024-03-19", 1, 30, 30, k02));
    sale(k011, "2024-03-18", 1, 50, 50);
    reverse("零售单", sale(k03, "2024-03-20", 1, 40, 40));
    accountSetExec("INSERT INTO customerbz (id, customerid, rq, zt, class, jsr, content, runner) VALUES (?, ?, '2024-03-10', '回访', '电话', "
                   "'店员', '镜片合适', '超级用户'), (?, ?, '2024-03-11', '投诉', '上门', '店员', '镜架松动', '超级用户')",
                   {nextId("customerbz"), k01, nextId("customerbz"), k011});
    // Three sent by hand and two received automatically.
    const QStringList ways{"手动发送", "手动发送", "手动发送", "自动接收", "自动接收"};
    for (int i = 0; i < ways.size(); ++i)
      accountSetExec("INSERT INTO noteinout (id, sjnumber, way, content, customerid, rq, sj, runner) VALUES (?, ?, ?, ?, ?, ?, '10:00:00', '超级用户')",
                     {nextId("noteinout"), i < 4 ? "13900000001" : "13900000002", ways.at(i), QString("短信%1").arg(i + 1),
                      i < 4 ? QVariant(k01) : QVariant(), QString("2024-03-%1").arg(10 + i)});
    // Notices: to a name that holds another, to a list, to everyone, and a name with a LIKE wildcard.
    const QList<QStringList> notices{{"店长", "店员甲", "给店员甲"}, {"店长", "店员", "给店员"}, {"店长", "", "给全体"},
                                     {"店员", "店长", "店员发的"}, {"店长", " 店员乙 ， 店员 ,店长", "给名单"}, {"店长", "店员%", "给店员百分号"},
                                     {"店长", "店员甲,店员乙", "给甲乙"}, {"店长", "店'长", "给引号"}};
    for (const QStringList& n : notices)
      accountSetExec("INSERT INTO news (id, fsr, jsr, rq, sj, content) VALUES (?, ?, ?, '2024-03-12', '09:00:00', ?)",
                     {nextId("news"), n.at(0), n.at(1), n.at(2)});
  }

  qint64 nextId(const QString& table) {
    db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(books);
    const qint64 id = common::NextId(books, table);
    t.commit();
    return id;
  }
  QString addCustomer(const QString& number, const QString& name, const QString& bp, const QString& business, const QString& whycome) {
    const qint64 id = nextId("customer");
    accountSetExec("INSERT INTO customer (id, number, name, class, bp, Business, Whycome, jf, xfmoney, ysmoney, yfmoney) "
                   "VALUES (?, ?, ?, '/零售客户', ?, ?, ?, 0, 0, 0, 0)",
                   {id, number, name, bp, business, whycome});
    return QString::number(id);
  }
  // A retail sale of goods 0 at store 1, paid in part, with its introducer.
  QString sale(const QString& customer, const QString& rq, double number, double price, double paid, const QString& introducer = {}) {
    std::map<QString, QString> head{{"chstoreid", store1}, {"customerid", customer}, {"agentid", agent}, {"jyyid", optician},
                                    {"subjectid", cash},   {"ABC75", "-2.00"},       {"ABC74", "-1.75"}};
    if (!introducer.isEmpty()) head.emplace("jsrid", introducer);
    const QString id = post("零售单", rq, head, {{0, number, price}}, paid);
    EXPECT_FALSE(id.isEmpty()) << skipped.join("; ").toStdString();
    return id;
  }
  std::unique_ptr<TFquery> openWith(const QString& kind, const QString& arg) {
    auto q = std::make_unique<TFquery>(main.get());
    q->QueryKind = kind;
    q->QueryArg = arg;
    q->show();
    return q;
  }
  static QString edit(TFquery& q, const QString& caption) {
    auto* e = qobject_cast<QLineEdit*>(q.editLabelled(caption));
    return e ? e->text() : QStringLiteral("<none>");
  }
  static QStringList column(TFquery& q, const QString& caption) {
    QStringList out;
    const int c = columnOf(q, caption);
    for (int r : filledRows(q)) out << q.StringGrid1->cell(c, r);
    return out;
  }
  static void tick(TFquery& q, bool on) {
    for (QCheckBox* b : q.ScrollBox1->findChildren<QCheckBox*>()) b->setChecked(on);
  }
  void grantRight(int userId, const QString& name, const QString& right) {
    ensureUser(userId, name, "", "");
    accountSetExec("INSERT INTO userright (id, userid, rightid, ifhave) SELECT ?, ?, id, 'true' FROM rightinfo WHERE name = ?",
                   {nextId("userright"), userId, right});
  }

  QString k01, k02, k011, k03;
};

// Each kind passes the smoke run, and its command opens its window now that the definition ships.
TEST_F(CustomerRecords, EveryKindPassesTheSmokeRun) {
  query::registerQueryWindow();
  main->UpdateCommands();
  for (const char* command : {"N219", "N174", "N198", "N241", "N124", "N122", "N123", "N237", "N224", "N240"})
    EXPECT_TRUE(main->commandAvailable(command)) << command;
  client::unregisterCommandWindow("TFquery");
  for (const KindCheck& k : kCustomerRecordKinds) {
    smoke(k);
    smokeScoped(k);
    smokeCost(k);
  }
}

// 积分变化 is the buyer's share on the buyer's rows and the introducer's on the introducer's; the
// reversed sale and its red copy are left out; the preset of a customer record fills and runs.
TEST_F(CustomerRecords, PointsShowTheBuyersOrTheIntroducersChange) {
  struct Case {
    const char* arg;
    QStringList rows;  // 客户编号|成交金额|积分变化
    const char* total;
  } cases[] = {
      {"K01:测试客户", {"K01|200|180"}, "     积分变化合计：180"},
      {"K02:介绍人甲", {"K02|200|20"}, "     积分变化合计：20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    auto q = openWith("积分变化查询", c.arg);  // runs at show with a preset
    EXPECT_EQ(messages->texts(), QStringList());
    EXPECT_EQ(edit(*q, "客户编号"), QString(c.arg).section(':', 0, 0));
    QStringList got;
    for (int r : filledRows(*q))
      got << QStringList{q->StringGrid1->cell(columnOf(*q, "客户编号"), r), q->StringGrid1->cell(columnOf(*q, "成交金额"), r),
                         q->StringGrid1->cell(columnOf(*q, "积分变化"), r)}
                 .join('|');
    EXPECT_EQ(got, c.rows);
    EXPECT_EQ(q->statusTexts(), QStringList{c.total});
    picture(q.get(), QString("points-%1.png").arg(QString(c.arg).section(':', 0, 0)));
  }
  // Without a preset the kind waits for its 查询.
  auto plain = openWith("积分变化查询", "");
  EXPECT_TRUE(filledRows(*plain).isEmpty());
}

// 配镜记录查询: the preset names one customer; a user restricted to single customers must name one by
// number and then sees that customer alone, K011 not matching K01.
TEST_F(CustomerRecords, GlassesRecordsOfOneCustomer) {
  auto preset = openWith("配镜记录查询", "K01:测试客户");
  EXPECT_EQ(edit(*preset, "客户编号"), "K01");
  EXPECT_EQ(edit(*preset, "客户全名"), "测试客户");
  EXPECT_EQ(column(*preset, "客户全名"), QStringList{"测试客户"});
  EXPECT_EQ(column(*preset, "球镜(右)"), QStringList{"-2.00"});
  EXPECT_EQ(column(*preset, "收付金额"), QStringList{"150"});
  EXPECT_EQ(preset->statusTexts(), QStringList{"     合计消费金额：150"});
  picture(preset.get(), "glasses-records.png");
  EXPECT_EQ(preset->StringGrid1->cell(0, 1), serverText("select id from maincheck where customerid=? and rq='2024-03-18'", {k01}));

  grantRight(63, "单客户员", "只能查询单个客户的配镜记录");
  setUser("单客户员");
  auto q = open("配镜记录查询");
  run(*q);
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您只能查询单个客户的配镜记录。"});
  EXPECT_TRUE(filledRows(*q).isEmpty());
  messages->clear();
  querytest::setEdit(*q, "客户编号", "K01");
  run(*q);
  EXPECT_EQ(messages->texts(), QStringList());
  EXPECT_EQ(column(*q, "客户编号"), QStringList{"K01"});
  // The same number lists K01 and K011 for a user without the restriction.
  setUser("超级用户");
  auto all = open("配镜记录查询");
  querytest::setEdit(*all, "客户编号", "K01");
  run(*all);
  EXPECT_EQ(column(*all, "客户编号"), (QStringList{"K01", "K011"}));
}

// A user reads the notices sent by or to him, or to everyone: 店员 is neither 店员甲 nor "店员%".
TEST_F(CustomerRecords, NoticesReachTheirRecipientsOnly) {
  struct Case {
    const char* user;
    QStringList contents;
  } cases[] = {
      {"店员", {"给店员", "给全体", "店员发的", "给名单"}},
      {"店员甲", {"给店员甲", "给全体", "给甲乙"}},
      {"店员%", {"给全体", "给店员百分号"}},
      {"店'长", {"给全体", "给引号"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    setUser(c.user);
    auto q = open("消息记录查询");
    run(*q);
    EXPECT_EQ(messages->texts(), QStringList());
    QStringList got = column(*q, "消息内容");
    got.sort();
    QStringList want = c.contents;
    want.sort();
    EXPECT_EQ(got, want);
    EXPECT_EQ(q->statusTexts(), QStringList{"     消息总数：" + QString::number(want.size())});
    picture(q.get(), QString("notices-%1.png").arg(want.size()));
  }
  setUser("超级用户");
}

// The five panels count the ways; with no way ticked nothing is listed. Column 1 holds the customer.
TEST_F(CustomerRecords, TheMessageLogCountsEachWay) {
  auto q = open("短信收发记录查询");
  run(*q);
  EXPECT_EQ(messages->texts(), QStringList());
  ASSERT_EQ(filledRows(*q).size(), 5);
  EXPECT_EQ(q->StringGrid1->cell(1, 1), k01);
  EXPECT_EQ(q->StringGrid1->cell(1, 5), "");
  EXPECT_EQ(column(*q, "客户姓名"), (QStringList{"测试客户", "测试客户", "测试客户", "测试客户", ""}));
  EXPECT_EQ(q->statusTexts(), (QStringList{"     合计收发条数：5", "     手动发送条数：3", "     手动接收条数：0", "     自动发送条数：0",
                                           "     自动接收条数：2"}));
  picture(q.get(), "message-log.png");

  // From a customer record: by number and name, or by the mobile number alone.
  auto byCustomer = openWith("短信收发记录查询", "K01:测试客户:");
  EXPECT_EQ(filledRows(*byCustomer).size(), 4);
  auto byMobile = openWith("短信收发记录查询", "::13900000002");
  EXPECT_EQ(column(*byMobile, "手机号码"), QStringList{"13900000002"});

  tick(*q, false);
  run(*q);
  EXPECT_TRUE(filledRows(*q).isEmpty());
  EXPECT_EQ(q->statusTexts().first(), "     合计收发条数：0");
}

TEST_F(CustomerRecords, NotesAndStatisticsCountTheirRows) {
  auto notes = open("客户备注记录查询");
  run(*notes);
  EXPECT_EQ(column(*notes, "客户全名"), (QStringList{"测试客户", "李四"}));
  EXPECT_EQ(notes->statusTexts(), QStringList{"     备注记录总数：2"});
  picture(notes.get(), "customer-notes.png");

  // The statistics run at show; customers without the field are not counted.
  auto jobs = open("客户职业统计");
  EXPECT_EQ(querytest::gridRows(*jobs), (QStringList{"1|教师|2", "2|医生|1"}));
  EXPECT_EQ(jobs->statusTexts(), QStringList{"     人数合计：3"});
  picture(jobs.get(), "occupations.png");
  auto reasons = open("客户来店原因统计");
  EXPECT_EQ(querytest::gridRows(*reasons), (QStringList{"1|路过|2", "2|朋友介绍|1"}));

  // K02 introduced K01, whose reversed sale counts for nothing.
  auto introduced = open("客户介绍人数查询");
  run(*introduced);
  ASSERT_EQ(column(*introduced, "客户编号"), QStringList{"K02"});
  EXPECT_EQ(introduced->StringGrid1->cell(0, 1), k02);
  EXPECT_EQ(introduced->statusTexts(), (QStringList{"     介绍人数总计：1", "     成交金额总计：200", "     实收金额总计：150"}));
  picture(introduced.get(), "introductions.png");
}

// The consumption group lists the buyers of what the conditions name, leaves out a customer whose
// only purchase was reversed, and closes its subquery in every run.
TEST_F(CustomerRecords, TheConsumptionGroupListsTheBuyers) {
  auto q = open("消费群查询", "2024-03-18", "2024-03-20");
  run(*q);
  EXPECT_EQ(messages->texts(), QStringList());
  EXPECT_EQ(column(*q, "编号"), (QStringList{"K01", "K011"}));
  EXPECT_EQ(column(*q, "类别"), (QStringList{"/零售客户", "/零售客户"}));
  EXPECT_EQ(q->CurrentSql.count('('), q->CurrentSql.count(')'));
  picture(q.get(), "consumption-group.png");
  // A goods name nobody bought in the period.
  querytest::setEdit(*q, "商品全名", "没有这种商品");
  run(*q);
  EXPECT_TRUE(filledRows(*q).isEmpty());
}

// The payables still owed: the purchase, with its id in both hidden columns; the overdue box keeps the
// documents whose due date has passed.
TEST_F(CustomerRecords, PayableDocumentsAndTheOverdueBox) {
  // The business date is 2024-02-01.
  accountSetExec("update maincheck set ysrq='2024-01-20' where id=?", {purchase});
  auto q = open("应付单据查询");
  run(*q);
  ASSERT_EQ(filledRows(*q).size(), 1);
  EXPECT_EQ(q->StringGrid1->cell(0, 1), purchase);
  EXPECT_EQ(q->StringGrid1->cell(1, 1), purchase);
  EXPECT_EQ(querytest::gridRows(*q).first().section('|', 3), "进货单|" + serverText("select name from customer where id=?", {supplier}) +
                                                                 "|110|0|110|2024-01-20|12");
  EXPECT_EQ(q->statusTexts(), (QStringList{"     成交金额合计：110", "     付款金额合计：0", "     应付金额合计：110"}));
  picture(q.get(), "payables.png");
  tick(*q, true);
  run(*q);
  EXPECT_EQ(filledRows(*q).size(), 1);
  accountSetExec("update maincheck set ysrq='2024-02-10' where id=?", {purchase});
  run(*q);
  EXPECT_TRUE(filledRows(*q).isEmpty());
}

}  // namespace
