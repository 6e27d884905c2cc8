// The glasses-order, processing-note, subject, draft, history and wage kinds over the posted demo set:
// the smoke run of each kind, then what each lists and totals.
#include "querysmoke.h"

#include "client/dialogs/tfdialog.h"
#include "common/sweeprecords.h"
#include "platform/db/numbers.h"

#include <QCheckBox>
#include <QRadioButton>

namespace {

using querysmoke::KindCheck;

const KindCheck kProcessingFinanceKinds[] = {
    {"加工查询", "maincheck"},     {"配送查询", "maincheck"},     {"取镜查询", "maincheck"},     {"加工检测记录查询", "maincheck"},
    {"现金银行查询", "subject"},   {"费用支出查询", "subject"},   {"其它收入查询", "subject"},   {"固定资产查询", "subject"},
    {"业务草稿查询", "maincheck"}, {"经营历程查询", "maincheck"}, {"职员工资查询", "pay"},       {"部门工资查询", ""},
};

class ProcessingFinance : public querysmoke::QueryDemoSet {
 protected:
  void SetUp() override {
    QueryDemoSet::SetUp();
    if (HasFatalFailure()) return;
    // A retail draft, a sales order and a template: only the draft is a draft.
    draftSale = post("零售单", "2024-03-18", {{"chstoreid", store1}, {"customerid", retail}, {"agentid", agent}}, {{0, 1, 30}}, 30, false);
    salesOrder = post("销售订单", "2024-03-18", {{"chstoreid", store1}, {"customerid", wholesale}, {"agentid", agent}}, {{1, 1, 40}}, 0, false);
    ASSERT_FALSE(draftSale.isEmpty());
    ASSERT_FALSE(salesOrder.isEmpty());
    ASSERT_NE(connection().call("makemb_query", {wholesaleSale}).value_or("false"), "false");
    // Glasses orders: retail sales, drafts or posted, in their states; the reversed sale and its red
    // copy wait too, but are taken back.
    accountSetExec("update maincheck set yjstate='等待加工' where id=?", {retailSale});
    accountSetExec("update maincheck set yjstate='等待配送' where id=?", {store2Sale});
    accountSetExec("update maincheck set yjstate='等待取镜' where id=? or (djtype='零售单' and ifrollback='true')", {draftSale});
    accountSetExec("update customer set bp='13900000001' where id=?", {retail});
    // Two processing notes of the first sale; the second is taken back.
    note = post("加工检测单", "2024-03-16", {{"pjdid", retailSale}, {"agentid", agent}, {"jgsid", optician}, {"jyyid", agent}}, {});
    reversedNote = post("加工检测单", "2024-03-17", {{"pjdid", retailSale}, {"agentid", agent}}, {});
    ASSERT_FALSE(note.isEmpty());
    ASSERT_FALSE(reversedNote.isEmpty());
    reverse("加工检测单", reversedNote);
  }

  QString draftSale, salesOrder, note, reversedNote;

  // A subject of each class the lists show, added as the entry windows add them.
  struct Subjects {
    QString bank, rent, interest, computer;
  };
  Subjects addSubjects() {
    return {addRecord("银行帐户录入", {{"number", "B01"}, {"name", "甲乙银行"}, {"class", "/资产类/银行存款合计"}}),
            addRecord("费用类型录入", {{"number", "F01"}, {"name", "房租"}, {"class", "/费用成本类/费用合计"}}),
            addRecord("其它收入录入", {{"number", "Q01"}, {"name", "利息"}, {"class", "/收入成果类/其它收入合计"}}),
            addRecord("固定资产录入", {{"number", "G01"}, {"name", "电脑"}, {"class", "/资产类/固定资产合计"}})};
  }
  QString addPay(const QString& nf, const QString& yf, const QString& who, const QString& due, const QString& deducted, const QString& paid) {
    return addRecord("工资录入", {{"nf", nf}, {"yf", yf}, {"Employeename", who}, {"yfmoney", due}, {"ykmoney", deducted}, {"sfmoney", paid}});
  }

  static QStringList rows(TFquery& q) { return querytest::gridRows(q); }
  QString name(const char* table, const QString& id) { return serverText(QString("select name from %1 where id=?").arg(table), {id}); }
  // The cells of one column over the filled rows.
  static QStringList column(TFquery& q, int c) {
    QStringList out;
    for (int r : filledRows(q)) out << q.StringGrid1->cell(c, r);
    return out;
  }
  static QToolButton* barButton(TFquery& q, const QString& caption) {
    for (auto* b : q.Panel2->findChildren<QToolButton*>())
      if (b->text() == caption) return b;
    return nullptr;
  }
};

TEST_F(ProcessingFinance, EveryKindPassesTheSmokeRun) {
  addSubjects();
  for (const char* month : {"2", "3"}) addPay("2024", month, name("employee", agent), "1000", "0", "1000");
  for (const KindCheck& k : kProcessingFinanceKinds) {
    smoke(k);
    smokeScoped(k);
    smokeCost(k);
  }
}

// Each state lists the glasses orders waiting in it, drafts and posted alike, never one taken back;
// the id stands in both hidden columns and the customer's name and mobile feed the bulk message.
TEST_F(ProcessingFinance, GlassesOrdersAreListedByTheirState) {
  struct Case {
    const char* kind;
    QStringList ids;
  } cases[] = {{"加工查询", {retailSale}}, {"配送查询", {store2Sale}}, {"取镜查询", {draftSale}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto q = open(c.kind);
    run(*q);
    EXPECT_EQ(messages->texts(), QStringList());
    QStringList ids = column(*q, 0);
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(column(*q, 1), column(*q, 0));  // the last hidden column, just left of 行号
  }
  auto q = open("加工查询");
  run(*q);
  ASSERT_EQ(filledRows(*q).size(), 1);
  const int first = filledRows(*q).first();
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "全名"), first), name("customer", retail));
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "手机"), first), "13900000001");
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "眼镜状态"), first), "等待加工");
  // Another state typed in: its orders. The next window starts on the kind's own state again.
  querytest::setEdit(*q, "眼镜状态", "等待配送");
  run(*q);
  EXPECT_EQ(column(*q, 0), QStringList{store2Sale});
  q.reset();
  auto again = open("加工查询");
  EXPECT_EQ(qobject_cast<QLineEdit*>(again->editLabelled("眼镜状态"))->text(), "等待加工");
  picture(again.get(), "processing.png");
}

// A processing note names its glasses order by id: the list shows that order's number and customer,
// and leaves a note taken back out with its red copy.
TEST_F(ProcessingFinance, TheProcessingNotesShowTheirGlassesOrder) {
  auto q = open("加工检测记录查询");
  run(*q);
  EXPECT_EQ(messages->texts(), QStringList());
  ASSERT_EQ(column(*q, 0), QStringList{note});
  const int r = filledRows(*q).first();
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "配镜单号"), r), serverText("select number from maincheck where id=?", {retailSale}));
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "客户全名"), r), name("customer", retail));
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "加工师"), r), name("employee", optician));
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "单据日期"), r), "2024-03-16");
}

// The four subject lists show the subjects of their class with this month's and the running amounts,
// and total both; 科目查询's bare terms and order apply to their statement.
TEST_F(ProcessingFinance, TheSubjectListsTotalTheirSubjects) {
  const auto [bank, rent, interest, computer] = addSubjects();
  accountSetExec("update subject set bymoney=0, ljmoney=0");
  const std::pair<QString, std::pair<double, double>> amounts[] = {
      {cash, {1.5, 10}}, {bank, {2.25, 20.5}}, {rent, {3, 30}}, {interest, {4, 40}}, {computer, {5, 50}},
      {serverText("select id from subject where name='应收款'"), {100, 1000}}};  // in no list
  for (const auto& [id, a] : amounts) accountSetExec("update subject set bymoney=?, ljmoney=? where id=?", {a.first, a.second, id});
  struct Case {
    const char* kind;
    QStringList names;
    QStringList totals;
  } cases[] = {
      {"现金银行查询", {"现金", "甲乙银行"}, {"     本月发生额合计：3.75", "     累计余额合计：30.5"}},
      {"费用支出查询", {"房租"}, {"     本月发生额合计：3", "     累计余额合计：30"}},
      {"其它收入查询", {"利息"}, {"     本月发生额合计：4", "     累计余额合计：40"}},
      {"固定资产查询", {"电脑"}, {"     本月发生额合计：5", "     累计余额合计：50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto q = open(c.kind);  // runs at show
    EXPECT_EQ(messages->texts(), QStringList());
    EXPECT_FALSE(q->PageControl1->isVisible());
    const QStringList listed = column(*q, columnOf(*q, "科目全名"));
    for (const QString& n : c.names) EXPECT_TRUE(listed.contains(n)) << n.toStdString();
    EXPECT_FALSE(listed.contains("应收款"));
    EXPECT_EQ(q->statusTexts(), c.totals);
    if (QString(c.kind) == "现金银行查询") picture(q.get(), "cashbank.png");
    // 科目查询 appends its terms with " and " and closes with its order.
    const auto narrowed = connection().open(1, q->CurrentSql + " and name like ? and class like ? order by number,name", {"%甲乙%", "%资产类%"});
    ASSERT_EQ(narrowed.rows.size(), QString(c.kind) == "现金银行查询" ? 1 : 0);
  }
}

// The totals under a list are cut from their value, as its cells are: 10.1 + 20.2 - 30.3 is binary
// noise, not "-3.5527136788005e-15".
TEST_F(ProcessingFinance, TheTotalsAreCutFromTheirValue) {
  const QString bank = addSubjects().bank;
  const QString other = addRecord("银行帐户录入", {{"number", "B02"}, {"name", "丙丁银行"}, {"class", "/资产类/银行存款合计"}});
  accountSetExec("update subject set bymoney=0, ljmoney=0");
  for (const auto& [id, v] : {std::pair<QString, double>{cash, 10.1}, {bank, 20.2}, {other, -30.3}})
    accountSetExec("update subject set bymoney=?, ljmoney=? where id=?", {v, v + 1, id});
  auto q = open("现金银行查询");
  double shown = 0;
  for (int r : filledRows(*q)) shown += db::parseNumber(q->StringGrid1->cell(columnOf(*q, "本月发生额"), r)).value_or(0);
  ASSERT_NE(shown, 0);  // the sum the bar adds up is noise, not 0
  EXPECT_EQ(q->statusTexts(), (QStringList{"     本月发生额合计：0", "     累计余额合计：3"}));
  q->resize(1366, 768);
  picture(q.get(), "cashbank-totals-cut.png");
}

// The drafts list the unposted documents that are neither orders nor templates, on both tabs, and
// select id and djtype under these names for 全部审核.
TEST_F(ProcessingFinance, TheDraftListHoldsDraftsOnly) {
  const QString templateId = serverText("select max(id) from maincheck where djtype='批发单模板'");
  ASSERT_FALSE(templateId.isEmpty());
  auto q = open("业务草稿查询");
  for (bool custom : {false, true}) {
    SCOPED_TRACE(custom ? "custom tab" : "common tab");
    if (custom) {
      q->Memo1->clear();
      q->SpeedButton6Click();
    } else {
      run(*q);
    }
    EXPECT_EQ(messages->texts(), QStringList());
    const QStringList ids = column(*q, 0);
    EXPECT_TRUE(ids.contains(draftSale));
    for (const QString& id : ids) EXPECT_EQ(serverText("select ifcheck from maincheck where id=?", {id}), "false") << id.toStdString();
    EXPECT_FALSE(ids.contains(salesOrder));
    EXPECT_FALSE(ids.contains(templateId));
    EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "单据名称"), filledRows(*q).value(ids.indexOf(draftSale))), "零售单");
    QStringList names;
    for (const auto& c : connection().open(1, q->CurrentSql).columns) names << c.name;
    EXPECT_TRUE(names.contains("id") && names.contains("djtype")) << names.join(',').toStdString();
  }
}

// The history keeps a reversed document and its red copy and draws both red; 过滤掉红字反冲单据 in
// 单据排序 leaves both out and the chosen order lands in the definition of the tab.
TEST_F(ProcessingFinance, TheHistoryDrawsReversedDocumentsRedAndTheBoxLeavesThemOut) {
  ASSERT_FALSE(reversedSale.isEmpty());
  const QString redCopy = serverText("select max(id) from maincheck where djtype='零售单' and ifrollback='true' and number=(select number from maincheck where id=?)", {reversedSale});
  ASSERT_NE(redCopy, reversedSale);
  const QString noteRedCopy = serverText("select max(id) from maincheck where djtype='加工检测单' and ifrollback='true'");
  ASSERT_NE(noteRedCopy, reversedNote);
  // The value a return's reversal swept out of an emptied stock row, recorded beside the reversed
  // return: listed, not red, and left out with the reversals by the box.
  const QString insert = "insert into maincheck (id, number, djtype, rq, ifcheck, ifrollback, description) values "
                         "((select max(id) + 1 from maincheck), 'TH-1', '销售退货单', '2024-03-05', 'true', ?, ?)";
  accountSetExec(insert, {"true", ""});
  const QString reversedReturn = serverText("select max(id) from maincheck");
  accountSetExec(insert, {"false", common::SweepRecordDescription("2024-03-05", "销售退货单")});
  const QString sweep = serverText("select max(id) from maincheck");
  auto answerSort = [this](const char* radio, bool filter) {
    script.then([radio, filter](QWidget* w) {
      auto* d = qobject_cast<TFdialog*>(w);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->DialogKind, "单据排序");
      qobject_cast<QRadioButton*>(d->control(radio))->setChecked(true);
      qobject_cast<QCheckBox*>(d->control("checkbox1"))->setChecked(filter);
      d->OkClick();
    });
  };
  struct Case {
    bool custom;
    const char* definition;
  } cases[] = {{false, "经营历程查询"}, {true, "经营历程自定义查询"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    auto q = open("经营历程查询");
    if (c.custom) q->SpeedButton6Click();
    else run(*q);
    EXPECT_EQ(messages->texts(), QStringList());
    QStringList red;
    for (int r : filledRows(*q)) {
      const bool reversed = q->StringGrid1->cell(1, r) == "true";
      EXPECT_EQ(q->StringGrid1->rowTextColor(r) == QColor(Qt::red), reversed) << r;
      if (reversed) red << q->StringGrid1->cell(0, r);
    }
    std::sort(red.begin(), red.end(), [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    EXPECT_EQ(red, (QStringList{reversedSale, redCopy, reversedNote, noteRedCopy, reversedReturn}));
    EXPECT_TRUE(column(*q, 0).contains(sweep));
    if (!c.custom) picture(q.get(), "history.png");

    answerSort("r2", true);  // 按单据日期排序
    barButton(*q, "排序(&V)")->click();
    ASSERT_TRUE(script.done());
    EXPECT_EQ(messages->texts(), QStringList());
    const QStringList ids = column(*q, 0);
    EXPECT_FALSE(ids.isEmpty());
    EXPECT_FALSE(ids.contains(reversedSale));
    EXPECT_FALSE(ids.contains(redCopy));
    EXPECT_FALSE(ids.contains(sweep));
    EXPECT_FALSE(ids.contains(reversedReturn));
    EXPECT_TRUE(column(*q, 1).filter("true").isEmpty());
    db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
    EXPECT_EQ(local.queryOne("select qstring from readset where rname=? and setname='排序'", {c.definition})->text("qstring"),
              "order by maincheck.rq");
    QStringList dates = column(*q, columnOf(*q, "单据日期"));
    EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
  }
}

// Wages: the pay rows of the months the period reaches, by employee and by department, with the
// three totals.
TEST_F(ProcessingFinance, WagesListThePayOfThePeriod) {
  ASSERT_NE(agent, optician);
  const QString clerk = name("employee", agent), fitter = name("employee", optician);
  accountSetExec("update employee set class='/销售部' where id=?", {agent});
  accountSetExec("update employee set class='/加工部' where id=?", {optician});
  struct Pay {
    const char *nf, *yf;
    QString who;
    const char *yfmoney, *ykmoney, *sfmoney;
  } pays[] = {{"2024", "2", clerk, "3000", "200", "2800"},   {"2024", "3", clerk, "3100.5", "100", "3000.5"},
              {"2024", "3", fitter, "2500", "0", "2500"},    {"2024", "4", clerk, "9000", "0", "9000"},
              {"2023", "3", fitter, "7000", "0", "7000"},    {"2024", "12", fitter, "8000", "0", "8000"}};
  QStringList ids;
  for (const Pay& p : pays) ids << addPay(p.nf, p.yf, p.who, p.yfmoney, p.ykmoney, p.sfmoney);

  auto staff = open("职员工资查询");
  run(*staff);
  EXPECT_EQ(messages->texts(), QStringList());
  EXPECT_EQ(column(*staff, 0), (QStringList{ids[0], ids[1], ids[2]}));
  EXPECT_EQ(rows(*staff).value(0).section('|', 1), "2024|2|" + clerk + "|/销售部|3000|200|2800");
  EXPECT_EQ(staff->statusTexts(), (QStringList{"     应发合计：8600.5", "     应扣合计：300", "     实发合计：8300.5"}));
  // A period within March reaches the March pay only.
  querytest::setEdit(*staff, "起始日期", "2024-03-15");
  querytest::setEdit(*staff, "终止日期", "2024-03-20");
  run(*staff);
  EXPECT_EQ(column(*staff, 0), (QStringList{ids[1], ids[2]}));

  auto departments = open("部门工资查询");
  run(*departments);
  EXPECT_EQ(messages->texts(), QStringList());
  EXPECT_EQ(rows(*departments), (QStringList{"1|/加工部|1|2500|0|2500", "2|/销售部|1|6100.5|300|5800.5"}));
  EXPECT_EQ(departments->statusTexts(), (QStringList{"     应发合计：8600.5", "     应扣合计：300", "     实发合计：8300.5"}));
}

}  // namespace
