// The purchase and sales analysis kinds over the posted demo set: the smoke run of each kind, then
// the figures the books must show (returns net out at their own store, reversed sales count nowhere,
// the month report keys by year and month, the shares are cut, the cost totals are masked).
#include "querysmoke.h"

#include <QLineEdit>

namespace {

using querysmoke::KindCheck;

const KindCheck kSalesAnalysisKinds[] = {
    {"进货流水帐查询", "maincheck"},
    {"销售月报查询", ""},
    {"品牌销售查询", ""},
    {"职员销售查询", "employee"},
    {"仓库销售查询", "store"},
    {"验光师销售查询", "employee"},
    {"销售成本查询", "maincheck"},
    // The first kinds, with their custom twins and 进货按类查询.
    {"进货查询", "goods"},
    {"商品销售查询", "goods"},
    {"客户销售查询", "customer"},
    {"销售日报查询", ""},
    {"销售流水帐查询", "maincheck"},
    {"应收单据查询", "maincheck"},
    {"库存查询", "goods"},
    {"往来客商查询", "customer"},
    {"应收应付查询", "customer"},
};

class SalesAnalysis : public querysmoke::QueryDemoSet {
 protected:
  // The grid's rows from the row number on, as the user reads them.
  static QStringList rows(TFquery& q) { return querytest::gridRows(q); }
  // The row whose cells include text, cut after the row number.
  static QString rowWith(TFquery& q, const QString& text) {
    for (const QString& r : rows(q))
      if (r.split('|').contains(text)) return r.section('|', 1);
    return {};
  }
  QString goodsNumber(int i) { return serverText("select number from goods where id=?", {goods.at(i)}); }
};

TEST_F(SalesAnalysis, EveryKindPassesTheSmokeRunAndPostThenReverseChangesNoSum) {
  ASSERT_FALSE(reversedSale.isEmpty());
  std::map<std::string, QMap<QString, double>> before;
  for (const KindCheck& k : kSalesAnalysisKinds) {
    before[k.kind] = smoke(k);
    smokeScoped(k);
    smokeCost(k);
  }
  // One more wholesale sale, posted and reversed.
  const QString id = post("批发单", "2024-03-25", {{"chstoreid", store1}, {"customerid", wholesale}, {"agentid", agent}}, {{2, 4, 45}});
  ASSERT_FALSE(id.isEmpty());
  reverse("批发单", id);
  for (const KindCheck& k : kSalesAnalysisKinds) {
    SCOPED_TRACE(k.kind);
    auto q = open(k.kind);
    run(*q);
    EXPECT_EQ(sums(*q), before[k.kind]);
  }
}

TEST_F(SalesAnalysis, ReturnsNetOutAtTheirOwnStoreAndReversedSalesCountNowhere) {
  const QString g0 = goodsNumber(0), g1 = goodsNumber(1);
  // Goods 0: 2 sold at store 1, 1 returned at store 2, 1 sold at store 2; the reversed sale of goods 2
  // at store 2 and its red copy count nowhere.
  auto goodsSales = open("商品销售查询");
  goodsSales->SpeedButton1Click();
  picture(goodsSales.get(), "goods-sales.png");
  EXPECT_TRUE(rowWith(*goodsSales, g0).startsWith(g0 + "|" + serverText("select name from goods where id=?", {goods.at(0)}) + "|"));
  EXPECT_EQ(rowWith(*goodsSales, g0).section('|', 3, 4), "2|60");
  EXPECT_EQ(rowWith(*goodsSales, goodsNumber(2)).section('|', 3, 4), "1|50");
  auto customerSales = open("客户销售查询");
  customerSales->SpeedButton1Click();
  const QString retailNumber = serverText("select number from customer where id=?", {retail});
  EXPECT_EQ(rowWith(*customerSales, retailNumber).section('|', 3, 4), "3|110");
  auto daily = open("销售日报查询");
  daily->SpeedButton1Click();
  EXPECT_EQ(rowWith(*daily, "2024-03-08").section('|', 0, 2), "2024-03-08|-1|-30");
  EXPECT_EQ(rowWith(*daily, "2024-03-12"), "");
  // Goods 1: 3 bought, 1 returned from store 1.
  auto purchases = open("进货查询");
  purchases->SpeedButton1Click();
  EXPECT_EQ(rowWith(*purchases, g1).section('|', 3, 4), "2|40");
  EXPECT_EQ(purchases->statusTexts(), (QStringList{"     合计数量：7", "     合计金额：90"}));

  // A user scoped to the return's store sees the return and the sale there, which net out.
  ensureUser(63, "二店店员", store2Name, "");
  setUser("二店店员");
  goodsSales->SpeedButton1Click();
  EXPECT_EQ(rowWith(*goodsSales, g0).section('|', 3, 4), "0|0");
  customerSales->SpeedButton1Click();
  EXPECT_EQ(rowWith(*customerSales, retailNumber).section('|', 3, 4), "0|0");
  daily->SpeedButton1Click();
  EXPECT_EQ(rows(*daily).size(), 2);
  EXPECT_EQ(rowWith(*daily, "2024-03-08").section('|', 0, 2), "2024-03-08|-1|-30");
  // A user of store 1 sees the purchase return where it left.
  ensureUser(64, "一店采购", store1Name, "");
  setUser("一店采购");
  purchases->SpeedButton1Click();
  EXPECT_EQ(rowWith(*purchases, g1).section('|', 3, 4), "2|40");
  setUser("超级用户");
}

TEST_F(SalesAnalysis, MonthReportSharesLedgerAndCostTotals) {
  // One row per month with that month's sums; cost and profit add up to the amount.
  auto months = open("销售月报查询");
  months->SpeedButton1Click();
  const QStringList m = rows(*months);
  ASSERT_EQ(m.size(), 2);
  EXPECT_EQ(m.at(0).section('|', 1, 3), "02|3|110");
  EXPECT_EQ(m.at(1).section('|', 1, 3), "03|2|80");
  // Each cell is cut to cents, so cost and profit may fall a cent short of the amount.
  for (const QString& r : m) EXPECT_NEAR(r.section('|', 4, 4).toDouble() + r.section('|', 5, 5).toDouble(), r.section('|', 3, 3).toDouble(), 0.011);
  picture(months.get(), "sales-month-report.png");
  EXPECT_EQ(months->statusTexts().mid(0, 2), (QStringList{" 合计销售量：5", " 合计销售额：190"}));

  // Shares: each row's amount over the total, cut to two decimals.
  auto brands = open("品牌销售查询");
  brands->SpeedButton1Click();
  picture(brands.get(), "brand-sales.png");
  const int amount = columnOf(*brands, "销售金额"), share = columnOf(*brands, "销售比重");
  double total = 0;
  for (int r : filledRows(*brands)) total += brands->StringGrid1->cell(amount, r).toDouble();
  EXPECT_EQ(total, 190);
  for (int r : filledRows(*brands))
    EXPECT_EQ(brands->StringGrid1->cell(share, r),
              db::formatNumber(std::trunc(brands->StringGrid1->cell(amount, r).toDouble() / total * 10000) / 100) + "%");

  // The purchase ledger: no head cell repeats within a document; a 付款单 shows its amount as paid.
  auto ledger = open("进货流水帐查询");
  ledger->SpeedButton1Click();
  picture(ledger.get(), "purchase-ledger.png");
  widgets::StringGrid* g = ledger->StringGrid1;
  const int number = columnOf(*ledger, "单据编号"), goodsName = columnOf(*ledger, "商品全名");
  int repeated = 0;
  for (int r : filledRows(*ledger))
    if (r > 1 && g->cell(0, r) == g->cell(0, r - 1)) {
      ++repeated;
      EXPECT_EQ(g->cell(number, r), "");
      EXPECT_NE(g->cell(goodsName, r), "");
    }
  EXPECT_EQ(repeated, 1);  // the purchase's second line
  if (!skipped.join(' ').contains("付款单")) {
    const QString payment = rowWith(*ledger, "付款单");
    const QStringList h = header(*ledger);
    auto cell = [&](const char* caption) { return payment.section('|', h.indexOf(caption), h.indexOf(caption)); };
    EXPECT_EQ(cell("金额"), "0");
    EXPECT_EQ(cell("成交金额"), "0");
    EXPECT_EQ(cell("收付金额"), "50");
    EXPECT_EQ(cell("应付金额"), "-50");
  }

  // Sales cost: its three totals, cost and profit masked without the cost right.
  auto cost = open("销售成本查询");
  cost->SpeedButton1Click();
  picture(cost.get(), "sales-cost.png");
  const QStringList t = cost->statusTexts();
  ASSERT_EQ(t.size(), 3);
  EXPECT_EQ(t.at(0), " 合计销售额：190");
  const double c = t.at(1).section("：", 1).toDouble(), p = t.at(2).section("：", 1).toDouble();
  EXPECT_GT(c, 0);
  EXPECT_NEAR(c + p, 190, 0.011);
  ensureUser(62, "无成本员", "", "");
  setUser("无成本员");
  auto masked = open("销售成本查询");
  masked->SpeedButton1Click();
  setUser("超级用户");
  EXPECT_EQ(masked->statusTexts(), (QStringList{" 合计销售额：190", " 合计成本：...", " 合计毛利：..."}));
}

// A period that reaches March of two years gives two rows, keyed and labelled by year and month.
TEST_F(SalesAnalysis, MonthReportKeepsTheSameMonthOfTwoYearsApart) {
  accountSetExec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, chstoreid, cjmoney) VALUES "
                 "(9001, '零售单', 'OLD1', '2023-03-10', 'true', 'false', ?, 70)",
                 {store1});
  accountSetExec("INSERT INTO detailcheck (id, checkid, goodsid, number, je, ckmoney, ml) VALUES (9001, 9001, ?, 2, 70, 20, 50)", {goods.at(0)});
  auto q = open("销售月报查询", "2023-03-01", "2024-03-31");
  q->SpeedButton1Click();
  const QStringList m = rows(*q);
  ASSERT_EQ(m.size(), 3);
  EXPECT_EQ(m.at(0).section('|', 1), "2023-03|2|70|20|50");
  EXPECT_EQ(m.at(1).section('|', 1, 3), "2024-02|3|110");
  EXPECT_EQ(m.at(2).section('|', 1, 3), "2024-03|2|80");
}

// A preset of the employee kinds fills 职员姓名 and the two dates, then runs.
TEST_F(SalesAnalysis, AnEmployeePresetFillsItsEditsAndRuns) {
  {
    db::Connection local(TFquery::readsetPath());
    const char* rows[][7] = {
        // setname, ord, etname, efname, cfname, wobject, qstring
        {"查询表名", "0", "maincheck", "", "", "", ""},
        {"查询表名", "1", "employee", "", "", "", ""},
        {"查询结果", "0", "", "employee.id", "", "", ""},
        {"查询结果", "1", "", "employee.name", "职员名称", "", ""},
        {"查询结果", "2", "", "sum(maincheck.cjmoney) as xsje", "销售金额", "", ""},
        {"查询条件", "0", "", "", "", "", "where employee.id=maincheck.agentid and maincheck.djtype='零售单'"},
        {"查询条件", "1", "", "employee.name", "职员姓名", "edit", ""},
        {"查询条件", "2", "", "maincheck.rq", "起始日期", "edit", ""},
        {"查询条件", "3", "", "maincheck.rq", "终止日期", "edit", ""},
        {"分组", "0", "", "", "", "", "group by employee.id, employee.name"},
    };
    // A small definition of its own in place of the shipped one.
    local.exec("DELETE FROM readset WHERE rname='职员提成查询'");
    for (const auto& r : rows)
      local.exec("INSERT INTO readset (rname, setname, ord, etname, efname, cfname, wobject, qstring, width, ifr, idstring) "
                 "VALUES ('职员提成查询', ?, ?, ?, ?, ?, ?, ?, 80, 'true', ?)",
                 {r[0], QString(r[1]).toInt(), r[2], r[3], r[4], r[5], r[6], QString(QString("c") + r[1])});
  }
  accountSetExec("UPDATE employee SET name='张三' WHERE id=?", {agent});
  auto q = std::make_unique<TFquery>(main.get());
  q->QueryKind = "职员提成查询";
  q->QueryArg = "张三:2024-02-01:2024-02-29";
  q->show();
  EXPECT_EQ(qobject_cast<QLineEdit*>(q->editLabelled("职员姓名"))->text(), "张三");
  EXPECT_EQ(qobject_cast<QLineEdit*>(q->editLabelled("起始日期"))->text(), "2024-02-01");
  EXPECT_EQ(qobject_cast<QLineEdit*>(q->editLabelled("终止日期"))->text(), "2024-02-29");
  EXPECT_EQ(rows(*q), QStringList{"1|张三|110"});
  EXPECT_EQ(q->statusTexts().value(0), "     销售金额合计：110");
}

}  // namespace
