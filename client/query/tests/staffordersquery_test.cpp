// Staff performance, collections and the order statistics over the posted demo set: the smoke run of
// each kind, then the figures the user reads (the commission cut from the sales amount, collections
// only where money came in, the outstanding order quantities, the rows of one partner together).
#include "querysmoke.h"

#include "client/dialogs/tfdialog.h"

#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <tuple>

namespace {

using querysmoke::KindCheck;

const KindCheck kStaffOrderKinds[] = {
    {"职员提成查询", "employee"},   {"职员验光次数查询", "employee"}, {"职员制镜数量查询", "employee"},
    {"职员回款统计", "employee"},   {"客户回款统计", "customer"},     {"供货商收款统计", "customer"},
    {"现金银行回款统计", "maincheck"}, {"进货订单统计", "maincheck"}, {"销售订单统计", "maincheck"},
};

class StaffAndOrders : public querysmoke::QueryDemoSet {
 protected:
  void SetUp() override {
    QueryDemoSet::SetUp();
    if (HasFatalFailure()) return;
    seller = serverText("select min(id) from employee where id not in (?, ?)", {agent, optician});
    if (seller.isEmpty()) {
      accountSetExec("INSERT INTO employee (id, number, name) VALUES (900, 'E900', '业务员甲')");
      seller = "900";
    }
    supplier2 = serverText("select min(id) from customer where class like '/供货商%' and id>?", {supplier});
    wholesale2 = serverText("select min(id) from customer where class like '/批发客户%' and id>?", {wholesale});
    ASSERT_FALSE(supplier2.isEmpty());
    ASSERT_FALSE(wholesale2.isEmpty());
    // A big wholesale sale nobody has paid for yet, by a seller of its own; a retail sale whose
    // glasses the agent made.
    ASSERT_FALSE(post("批发单", "2024-03-22", {{"chstoreid", store1}, {"customerid", wholesale2}, {"agentid", seller}},
                      {{0, 1, 1234.5678}})
                     .isEmpty());
    ASSERT_FALSE(post("零售单", "2024-03-23",
                      {{"chstoreid", store1}, {"customerid", retail}, {"agentid", agent}, {"jgsid", agent}, {"subjectid", cash}},
                      {{1, 1, 20}}, 20)
                     .isEmpty());
    // Orders are stored only. The first sales order is partly delivered by a sale that names it.
    purchaseOrder = post("进货订单", "2024-03-01", {{"jhstoreid", store1}, {"customerid", supplier}, {"agentid", agent}},
                         {{0, 10, 9}, {1, 2, 15}}, 0, false);
    post("进货订单", "2024-03-02", {{"jhstoreid", store1}, {"customerid", supplier2}, {"agentid", agent}}, {{2, 7, 30}}, 0, false);
    salesOrder = post("销售订单", "2024-03-01", {{"chstoreid", store1}, {"customerid", wholesale}, {"agentid", agent}},
                      {{0, 10, 40}, {1, 3, 20}}, 0, false);
    post("销售订单", "2024-03-02", {{"chstoreid", store1}, {"customerid", wholesale2}, {"agentid", agent}}, {{2, 5, 50}}, 0, false);
    ASSERT_FALSE(purchaseOrder.isEmpty());
    ASSERT_FALSE(salesOrder.isEmpty());
    const QString orderNumber = serverText("select number from maincheck where id=?", {salesOrder});
    ASSERT_FALSE(post("批发单", "2024-03-10",
                      {{"chstoreid", store1}, {"customerid", wholesale}, {"agentid", agent}, {"ddbh", orderNumber}}, {{0, 4, 40}})
                     .isEmpty());
  }

  QString seller, supplier2, wholesale2, purchaseOrder, salesOrder;

  static QStringList rows(TFquery& q) { return querytest::gridRows(q); }
  // A column of the filled rows, by caption.
  static QStringList columnCells(TFquery& q, const QString& caption) {
    QStringList out;
    const int c = columnOf(q, caption);
    for (int r : filledRows(q)) out << q.StringGrid1->cell(c, r);
    return out;
  }
  QString name(const char* table, const QString& id) { return serverText(QString("select name from %1 where id=?").arg(table), {id}); }
};

TEST_F(StaffAndOrders, EveryKindPassesTheSmokeRun) {
  for (const KindCheck& k : kStaffOrderKinds) {
    smoke(k);
    smokeScoped(k);
    smokeCost(k);
  }
}

// The commission is (sales - target) x rate %, cut, not rounded; the preset of the salary window
// fills the employee and the period and runs with the targets last entered.
TEST_F(StaffAndOrders, CommissionIsCutFromTheSalesAmountAndThePresetRunsWithTheLastTargets) {
  auto q = open("职员提成查询");
  querytest::setEdit(*q, "职员姓名", name("employee", seller));
  querytest::setEdit(*q, "提成计算公式：（营业员销售额－任务额", "1000");
  querytest::setEdit(*q, "）*提成比例(%)", "5");
  q->SpeedButton1Click();
  EXPECT_EQ(messages->texts(), QStringList());
  EXPECT_EQ(columnCells(*q, "销售金额"), QStringList{"1234.56"});
  EXPECT_EQ(columnCells(*q, "提成"), QStringList{"11.72"});  // 234.5678 x 5 % = 11.72839
  EXPECT_EQ(q->statusTexts(), (QStringList{"     销售金额合计：1234.56", "     提成合计：11.72"}));

  // All staff: the agent sold 110 + 20 retail and 160 wholesale and took back 30, the optician 80 + 30.
  querytest::setEdit(*q, "职员姓名", "");
  q->SpeedButton1Click();
  const QString agentName = name("employee", agent), opticianName = name("employee", optician);
  EXPECT_EQ(rows(*q).size(), 3);
  for (const auto& [who, sales, commission] : {std::tuple{agentName, "260", "-37"}, std::tuple{opticianName, "110", "-44.5"}}) {
    const int c = columnOf(*q, "职员名称");
    for (int r : filledRows(*q))
      if (q->StringGrid1->cell(c, r) == who) {
        EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "销售金额"), r), sales) << who.toStdString();
        EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "提成"), r), commission) << who.toStdString();
      }
  }
  q.reset();

  auto preset = std::make_unique<TFquery>(main.get());
  preset->QueryKind = "职员提成查询";
  preset->QueryArg = name("employee", seller) + ":2024-03-01:2024-03-31";
  preset->show();
  EXPECT_EQ(qobject_cast<QLineEdit*>(preset->editLabelled("起始日期"))->text(), "2024-03-01");
  EXPECT_EQ(columnCells(*preset, "提成"), QStringList{"11.72"});
  // Outside the period nothing is listed.
  preset.reset();
  preset = std::make_unique<TFquery>(main.get());
  preset->QueryKind = "职员提成查询";
  preset->QueryArg = name("employee", seller) + ":2024-02-01:2024-02-29";
  preset->show();
  EXPECT_TRUE(filledRows(*preset).isEmpty());
}

// Eye tests count the retail sales an optician examined, glasses made those a fitter made.
TEST_F(StaffAndOrders, EyeTestsAndGlassesMadeCountRetailSalesByRole) {
  struct Case {
    const char* kind;
    const char* count;
    QStringList expected;  // employee id | count
  };
  const Case cases[] = {
      // retailSale examined by the optician, store2Sale by the agent; the agent made the last retail sale's glasses
      {"职员验光次数查询", "验光次数", {optician + "|1", agent + "|1"}},
      {"职员制镜数量查询", "制镜数量", {agent + "|1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto q = open(c.kind);
    q->SpeedButton1Click();
    QStringList got;
    for (int r : filledRows(*q)) got << q->StringGrid1->cell(0, r) + "|" + q->StringGrid1->cell(columnOf(*q, c.count), r);
    got.sort();
    QStringList expected = c.expected;
    expected.sort();
    EXPECT_EQ(got, expected);
    // An employee with none: no row at all, and the total reads 0.
    querytest::setEdit(*q, "职员姓名", name("employee", seller));
    q->SpeedButton1Click();
    EXPECT_TRUE(filledRows(*q).isEmpty());
    EXPECT_EQ(q->statusTexts(), QStringList{QString("     %1合计：0").arg(c.count)});
  }
}

// Collections list only who took money: the seller's unpaid sale leaves him out.
TEST_F(StaffAndOrders, CollectionsListOnlyThoseWhoTookMoney) {
  struct Case {
    const char* kind;
    QStringList expected;  // key | 回款总数, largest first
    const char* total;
  };
  const Case cases[] = {
      // agent: retail 110 + receipt 80 + retail 20; optician: store2Sale 30 (the reversed 50 counts nowhere)
      {"职员回款统计", {agent + "|210", optician + "|30"}, "     职员回款合计：240"},
      // retail customer 110 + 30 + 20, wholesale 80; wholesale2 bought 1234.5678 without paying
      {"客户回款统计", {retail + "|160", wholesale + "|80"}, "     客商回款合计：240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto q = open(c.kind);
    q->SpeedButton1Click();
    EXPECT_EQ(messages->texts(), QStringList());
    QStringList got;
    for (int r : filledRows(*q)) got << q->StringGrid1->cell(0, r) + "|" + q->StringGrid1->cell(columnOf(*q, "回款总数"), r);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(q->statusTexts(), QStringList{c.total});
  }
  auto suppliers = open("供货商收款统计");
  suppliers->SpeedButton1Click();
  EXPECT_EQ(columnCells(*suppliers, "收款总数"), QStringList{"50"});
  EXPECT_EQ(suppliers->statusTexts(), QStringList{"     供货商收款合计：50"});
}

// The open order lines: what is still owed, the rows of a partner together, the generator's columns.
TEST_F(StaffAndOrders, OrderStatisticsShowWhatIsStillOwedByPartner) {
  auto q = open("销售订单统计");
  q->SpeedButton1Click();
  EXPECT_EQ(messages->texts(), QStringList());
  const QString goods0 = serverText("select name from goods where id=?", {goods.at(0)});
  const QString goods1 = serverText("select name from goods where id=?", {goods.at(1)});
  int ordered10 = -1, ordered3 = -1;
  for (int r : filledRows(*q)) {
    const QString g = q->StringGrid1->cell(columnOf(*q, "商品全名"), r);
    if (q->StringGrid1->cell(1, r) == wholesale && g == goods0) ordered10 = r;
    if (q->StringGrid1->cell(1, r) == wholesale && g == goods1) ordered3 = r;
  }
  ASSERT_GT(ordered10, 0);
  ASSERT_GT(ordered3, 0);
  auto cell = [&](const char* caption, int r) { return q->StringGrid1->cell(columnOf(*q, caption), r); };
  EXPECT_EQ(cell("订货数量", ordered10), "10");
  EXPECT_EQ(cell("给货数量", ordered10), "4");
  EXPECT_EQ(cell("未给货数量", ordered10), "6");
  EXPECT_EQ(cell("未给货数量", ordered3), "3");
  // An empty delivered cell counts 0: the whole order is owed.
  q->StringGrid1->setCell(columnOf(*q, "给货数量"), ordered10, "");
  q->ShowTotals();
  EXPECT_EQ(cell("未给货数量", ordered10), "10");

  // The first partner's rows end where the second's begin.
  QStringList partners;
  for (int r : filledRows(*q)) partners << q->StringGrid1->cell(1, r);
  ASSERT_EQ(partners.size(), 3);
  const QString first = partners.first();
  EXPECT_EQ(partners.lastIndexOf(first) + 1, partners.count(first));

  // The order generator takes the first partner's lines with the quantities still owed.
  const auto sort = [] {
    db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
    return local.queryOne("select qstring from readset where rname='销售订单统计' and setname='排序'")->text("qstring");
  }();
  const QString made = connection().call("makexsdd_query", {q->CurrentSql + " " + sort}).value_or("false");
  ASSERT_GT(db::parseInteger(made).value_or(0), 0) << made.toStdString();
  EXPECT_EQ(serverText("select customerid from maincheck where id=?", {made}), first);
  const QString expectedOwed = first == wholesale ? "9" : "5";  // 10 - 4 and 3, or 5
  // The generated order carries the owed quantity as its quantity to deliver.
  EXPECT_EQ(serverText("select sum(sfnumber) from detailcheck where checkid=?", {made}), expectedOwed);
}

// Sorted by partner, 客商全名 moves to the front and the rows follow the partners' names.
TEST_F(StaffAndOrders, PurchaseOrdersSortedByPartnerPutThePartnerFirst) {
  auto q = open("进货订单统计");
  q->SpeedButton1Click();
  ASSERT_EQ(filledRows(*q).size(), 3);
  script.then([](QWidget* w) {
    auto* d = qobject_cast<TFdialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DialogKind, "进货订单排序");
    qobject_cast<QRadioButton*>(d->control("r1"))->setChecked(true);
    d->OkClick();
  });
  q->SortClick(nullptr);
  ASSERT_TRUE(script.done());
  const QStringList h = header(*q);
  EXPECT_EQ(h.mid(0, 3), (QStringList{"客商全名", "商品编号", "商品全名"}));
  const QStringList names = columnCells(*q, "客商全名");
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted);
  EXPECT_EQ(names.count(name("customer", supplier)), 2);
  EXPECT_EQ(columnCells(*q, "未到货数量").size(), 3);
  EXPECT_EQ(filledRows(*q).size(), 3);
  q->resize(1366, 768);
  picture(q.get(), "purchase-order-statistics.png");
}

}  // namespace
