// The row actions computed into readtemp and shown in the detail window: the monthly comparisons,
// the single-item analysis and the statement of account, on the posted demo set (months put into the
// books by the test) and, for the statement's rules, on crafted server answers.
#include "querysmoke.h"

#include "client/dialogs/tfdialog.h"
#include "client/query/celltext.h"
#include "client/query/itemanalysis.h"
#include "client/query/monthlycompare.h"
#include "client/query/reconcile.h"
#include "client/query/rowactions.h"
#include "client/query/tfqdetail.h"
#include "common/settings.h"
#include "testsupport/tempdir.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// A value as the grids show it: cut after the second decimal.
QString cut(double v) { return query::cutTwo(query::general(v)); }

// What a detail window showed: its caption, the header values by caption and the rows from 行号 on.
struct Shown {
  QString caption{};
  QMap<QString, QString> header{};
  QStringList columns{};
  QStringList rows{};
};

Shown readDetail(QWidget* w) {
  Shown s;
  auto* d = qobject_cast<TFqdetail*>(w);
  if (!d) return s;
  s.caption = d->windowTitle();
  for (QLineEdit* e : d->ScrollBox1->findChildren<QLineEdit*>()) {
    // The label stands left of its box.
    for (QLabel* l : d->ScrollBox1->findChildren<QLabel*>())
      if (l->geometry().right() < e->x() && std::abs(l->y() - e->y() - 4) < 8 && e->x() - l->geometry().right() < 40) s.header[l->text()] = e->text();
  }
  widgets::StringGrid* g = d->StringGrid1;
  for (int c = g->fixedCols(); c < g->colCount(); ++c) s.columns << g->cell(c, 0);
  for (int r = 1; r < g->rowCount(); ++r) {
    if (g->fixedCols() == 0 || g->cell(g->fixedCols() - 1, r).isEmpty()) continue;
    QStringList cells;
    for (int c = g->fixedCols(); c < g->colCount(); ++c) cells << g->cell(c, r);
    s.rows << cells.join("|");
  }
  return s;
}

class MonthlyAnalysis : public querysmoke::QueryDemoSet {
 protected:
  void SetUp() override {
    QueryDemoSet::SetUp();
    // Two closed months and the open one, as month-end leaves them.
    accountSetExec("DELETE FROM monthtable");
    accountSetExec("DELETE FROM submonth");
    accountSetExec("INSERT INTO monthtable (id, yf, qsdate, zzdate) VALUES (1, '2024年02月', '2024-02-01', '2024-02-29'), "
                   "(2, '2024年03月', '2024-03-01', '2024-03-31'), (3, '本月', '2024-04-01', NULL)");
    client::session()->WorkDate = "2024-04-30";
    // An executed sales order of the first goods item in March: marked like a posted document, and
    // no sale in any comparison, analysis or statement.
    {
      db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
      db::Transaction t(books);
      const qint64 order = common::NextId(books, "maincheck");
      books.exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, customerid, cjmoney) "
                 "VALUES (?, '销售订单', 'DD1', '2024-03-06', 'true', 'false', ?, 300)",
                 {order, retail});
      books.exec("INSERT INTO detailcheck (id, checkid, goodsid, number, price, je) VALUES (?, ?, ?, 10, 30, 300)",
                 {common::NextId(books, "detailcheck"), order, goods.at(0)});
      t.commit();
    }
  }

  query::ServerRead server() {
    return [this](int p, const QString& sql, const QVariantList& params) { return connection().open(p, sql, params); };
  }
  // Selects the grid row whose key is key; false when none.
  static bool select(TFquery& q, const QString& key) {
    widgets::StringGrid* g = q.StringGrid1;
    for (int r = 1; r < g->rowCount(); ++r)
      if (g->cell(0, r) == key && !g->cell(g->fixedCols() - 1, r).isEmpty()) {
        g->setCurrent(g->fixedCols(), r);
        return true;
      }
    return false;
  }
  // Runs the action; the detail window it opens is read, pictured and closed.
  Shown runAction(TFquery& q, void (query::AnalysisActions::*action)(), const QString& picture = {}) {
    Shown shown;
    script.then([&](QWidget* w) {
      shown = readDetail(w);
      if (!picture.isEmpty()) {
        w->resize(1366, 768);
        QueryDemoSet::picture(w, picture);
      }
      w->close();
    });
    (query::AnalysisActions(q).*action)();
    EXPECT_TRUE(script.done());
    return shown;
  }
  void monthMovement(qint64 month, const QString& subject, double moved) {
    db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(books);
    books.exec("INSERT INTO submonth (id, monthid, subjectid, bymoney) VALUES (?, ?, ?, ?)",
               {common::NextId(books, "submonth"), month, subject, moved});
    t.commit();
  }
};

TEST_F(MonthlyAnalysis, AGoodsItemsMonthsAddUpItsPostedSalesAndAnExecutedOrderAddsNothing) {
  auto q = open("商品销售查询");
  run(*q);
  ASSERT_TRUE(select(*q, goods.at(0)));
  const Shown s = runAction(*q, &query::AnalysisActions::MonthlyCompareClick, "monthlycompare-goods.png");
  EXPECT_EQ(s.caption, "商品销售每月比较");
  EXPECT_EQ(s.columns, (QStringList{"月份", "起始日期", "终止日期", "本月销售数量", "累计销售数量", "本月销售金额", "累计销售金额"}));
  // February: the retail sale (2 x 30); March: the return (-1 x 30) and a retail sale (1 x 30); the
  // open month runs to the business date.
  EXPECT_EQ(s.rows, (QStringList{"2024年02月|2024-02-01|2024-02-29|2|2|60|60", "2024年03月|2024-03-01|2024-03-31|0|2|0|60",
                                 "本月|2024-04-01|2024-04-30|0|2|0|60"}));
  EXPECT_EQ(s.header.value("商品全名"), q->StringGrid1->cell(q->StringGrid1->columnHeaded("商品全名"), q->StringGrid1->row()));
  EXPECT_FALSE(query::workTables().queryOne("select 1 from sqlite_master where name='readtemp'").has_value());

  // The same through the comparison of a category holding the item.
  const QString cls = serverText("select class from goods where id=?", {goods.at(0)});
  query::writeGoodsMonths(server(), query::workTables(), QString(), cls, "2024-04-30");
  const QString own = "select sum(byxsmoney) from readtemp";
  const double all = query::workTables().scalar(own).toDouble();
  EXPECT_DOUBLE_EQ(all, serverText("select sum(detailcheck.je) from maincheck join detailcheck on detailcheck.checkid=maincheck.id "
                                   "join goods on goods.id=detailcheck.goodsid where maincheck.djtype in ('零售单', '批发单', '销售退货单') "
                                   "and maincheck.ifcheck='true' and coalesce(maincheck.ifrollback,'')<>'true' and instr(goods.class, ?)>0",
                                   {cls})
                              .toDouble());
}

TEST_F(MonthlyAnalysis, SubjectComparisonsRunFromTheOpeningThroughTheClosedMonthsToThisMonth) {
  // No closed month: 期初 and 本月 alone.
  query::writeSubjectMonths(server(), query::workTables(), cash);
  auto rows = [] {
    QStringList out;
    for (const db::Row& r : query::workTables().query("select yf, bymoney, ljmoney from readtemp order by rowid"))
      out << r.text("yf") + "|" + db::formatNumber(r.real("bymoney")) + "|" + db::formatNumber(r.real("ljmoney"));
    return out;
  };
  const double qc = serverText("select qcmoney from subject where id=?", {cash}).toDouble();
  const double by = serverText("select bymoney from subject where id=?", {cash}).toDouble();
  const double lj = serverText("select ljmoney from subject where id=?", {cash}).toDouble();
  EXPECT_EQ(rows(), (QStringList{"期初|0|" + db::formatNumber(qc), "本月|" + db::formatNumber(by) + "|" + db::formatNumber(lj)}));

  // Closed months: each moves the balance on from the opening.
  monthMovement(1, cash, 100);
  monthMovement(2, cash, -30.5);
  auto q = open("现金银行查询");
  run(*q);
  ASSERT_TRUE(select(*q, cash));
  const Shown s = runAction(*q, &query::AnalysisActions::MonthlyCompareClick, "monthlycompare-subject.png");
  EXPECT_EQ(s.caption, "现金银行每月比较");
  EXPECT_EQ(s.header.value("科目全名"), "现金");
  EXPECT_EQ(s.rows, (QStringList{"期初|0|" + cut(qc), "2024年02月|100|" + cut(qc + 100), "2024年03月|-30.5|" + cut(qc + 69.5),
                                 "本月|" + cut(by) + "|" + cut(lj)}));

  // A month result of empty values writes no month rows: a subject without movements in any month.
  accountSetExec("INSERT INTO subject (id, number, name, class, qcmoney, bymoney, ljmoney) VALUES (9901, 'T1', '测试甲', '/资产类/测试/乙', 1, 2, 3), "
                 "(9902, 'T2', '测试乙', '/负债类/乙', 10, 20, 30)");
  EXPECT_EQ(query::writeSubjectMonths(server(), query::workTables(), "9901").content, "测试甲");
  EXPECT_EQ(rows(), (QStringList{"期初|0|1", "本月|2|3"}));
  // A class key sums every subject whose class holds the path, wherever it stands.
  const query::SubjectHeader h = query::writeSubjectMonths(server(), query::workTables(), "类别/乙");
  EXPECT_EQ(h.caption, "科目类别");
  EXPECT_EQ(h.content, "/乙");
  EXPECT_EQ(rows(), (QStringList{"期初|0|11", "本月|22|33"}));
}

TEST_F(MonthlyAnalysis, TheProfitAndTheEquityTakeThisMonthFromTheirClasses) {
  auto classSum = [&](const char* field, const char* path) {
    return serverText(QString("select coalesce(sum(%1),0) from subject where instr(class, ?)>0").arg(field), {QString(path)}).toDouble();
  };
  query::writeSubjectMonths(server(), query::workTables(), "利润");
  const auto last = query::workTables().queryOne("select yf, bymoney, ljmoney from readtemp order by rowid desc limit 1");
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->text("yf"), "本月");
  EXPECT_DOUBLE_EQ(last->real("bymoney"), classSum("bymoney", "/收入成果类") - classSum("bymoney", "/费用成本类"));
  EXPECT_DOUBLE_EQ(last->real("ljmoney"), classSum("ljmoney", "/收入成果类") - classSum("ljmoney", "/费用成本类"));

  // The equity: months from the equity subjects, 本月 assets less liabilities.
  const QString equity = serverText("select min(id) from subject where instr(class, '/所有者权益类')>0");
  ASSERT_FALSE(equity.isEmpty());
  monthMovement(1, equity, 7);
  auto q = open("资产负债表(平衡表)查询");
  const Shown s = runAction(*q, &query::AnalysisActions::EquityMonthlyClick, "monthlycompare-equity.png");
  EXPECT_EQ(s.header.value("科目类别"), "/所有者权益类");
  ASSERT_EQ(s.rows.size(), 3);
  const double qc = classSum("qcmoney", "/所有者权益类");
  EXPECT_EQ(s.rows.at(1), "2024年02月|7|" + cut(qc + 7));
  EXPECT_EQ(s.rows.at(2), "本月|" + query::cutTwo(query::general(classSum("bymoney", "/资产类") - classSum("bymoney", "/负债类"))) + "|" +
                              query::cutTwo(query::general(classSum("ljmoney", "/资产类") - classSum("ljmoney", "/负债类"))));
}

TEST_F(MonthlyAnalysis, TheItemAnalysisSharesTheMonthsAndFollowsTheMonthTable) {
  auto q = open("商品销售查询");
  run(*q);
  ASSERT_TRUE(select(*q, goods.at(0)));
  Shown s = runAction(*q, &query::AnalysisActions::ItemAnalysisClick, "itemanalysis.png");
  EXPECT_EQ(s.columns, (QStringList{"分析项目", "全年合计", "2024年02月", "2024年03月", "本月"}));
  ASSERT_EQ(s.rows.size(), 13);
  EXPECT_EQ(s.rows.at(0), "销售数量|2|2|0|0");
  EXPECT_EQ(s.rows.at(1), "销售金额|60|60|0|0");
  // The months' shares of the year have no year's figure: 全年合计 stays empty.
  EXPECT_EQ(s.rows.at(4), "当月销售量占全年销售量的百分比(%)||100|0|0");
  EXPECT_EQ(s.rows.at(5), "当月销售额占全年销售额的百分比(%)||100|0|0");
  EXPECT_EQ(s.rows.at(6).section('|', 0, 1), "当月销售毛利占全年销售毛利的百分比(%)|");
  // All goods: February 110, March 80 (the reversed sale left out, the return netted): 60 of 190.
  EXPECT_EQ(s.rows.at(11), "销售金额占全部商品的百分比(%)|31.57|54.54|0|0");

  // A month hidden through 显示设置 takes its figures with it: every other month keeps its own.
  {
    db::Connection settings(TFquery::readsetPath());
    settings.exec("update readset set ifr='false' where rname='商品销售单品分析查询' and setname='查询结果' and efname='t2024年02月'");
  }
  s = runAction(*q, &query::AnalysisActions::ItemAnalysisClick);
  EXPECT_EQ(s.columns, (QStringList{"分析项目", "全年合计", "2024年03月", "本月"}));
  ASSERT_EQ(s.rows.size(), 13);
  EXPECT_EQ(s.rows.at(0), "销售数量|2|0|0");
  EXPECT_EQ(s.rows.at(1), "销售金额|60|0|0");
  EXPECT_EQ(s.rows.at(11), "销售金额占全部商品的百分比(%)|31.57|0|0");
  {
    db::Connection settings(TFquery::readsetPath());
    settings.exec("update readset set ifr='true' where rname='商品销售单品分析查询' and setname='查询结果' and efname='t2024年02月'");
  }

  // Without the cost right the profit and the margin read 0; the month table refilled with one month.
  q->CanSeeCost = false;
  accountSetExec("DELETE FROM monthtable");
  accountSetExec("INSERT INTO monthtable (id, yf, qsdate, zzdate) VALUES (7, '本月', '2024-02-01', NULL)");
  s = runAction(*q, &query::AnalysisActions::ItemAnalysisClick);
  EXPECT_EQ(s.columns, (QStringList{"分析项目", "全年合计", "本月"}));
  EXPECT_EQ(s.rows.at(2), "销售毛利|0|0");
  EXPECT_EQ(s.rows.at(3), "销售毛利率(%)|0|0");
  db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
  EXPECT_EQ(local.scalar("select group_concat(efname || ':' || ifr, ',') from readset where rname='商品销售单品分析查询' and setname='查询结果' "
                         "and efname like 't%'")
                .toString(),
            "t本月:true");

  // An item without a category: its category shares are 0 in the year and 100 in every month.
  accountSetExec("UPDATE goods SET class='' WHERE id=?", {goods.at(0)});
  query::writeItemAnalysis(server(), query::workTables(), goods.at(0), "2024-04-30", true);
  EXPECT_EQ(query::workTables().scalar("select count(*) from temptable where goods='本类商品'").toInt(), 0);
  const auto share = query::workTables().queryOne("select * from readtemp where fxxm='销售金额占本类商品的百分比(%)'");
  ASSERT_TRUE(share.has_value());
  EXPECT_EQ(share->real("qnhj"), 0);
  EXPECT_EQ(share->real("t本月"), 100);
}

TEST_F(MonthlyAnalysis, AStatementEndsAtThePartnersBalanceAndCutsTheOpeningInTheHeader) {
  accountSetExec("UPDATE customer SET ysmoney=coalesce(ysmoney,0)-coalesce(qcysmoney,0)+12.349, qcysmoney=12.349 WHERE id=?", {retail});
  auto q = open("应收应付查询");
  run(*q);
  ASSERT_TRUE(select(*q, retail));
  auto dates = [this](const QString& from, const QString& to) {
    script.then([from, to](QWidget* w) {
      auto* d = qobject_cast<TFdialog*>(w);
      ASSERT_NE(d, nullptr);
      qobject_cast<QLineEdit*>(d->control("edit1"))->setText(from);
      qobject_cast<QLineEdit*>(d->control("edit2"))->setText(to);
      d->OkClick();
    });
  };
  dates("2024-01-01", "2024-12-31");
  Shown s = runAction(*q, &query::AnalysisActions::ReconcileClick, "reconcile.png");
  EXPECT_EQ(s.caption, "应收对帐");
  EXPECT_EQ(s.header.value("往来客商"), serverText("select name from customer where id=?", {retail}));
  EXPECT_EQ(s.header.value("此前应收余额"), "12.34");
  EXPECT_EQ(s.header.value("起始日期"), "2024-01-01");
  ASSERT_FALSE(s.rows.isEmpty());
  // The retail sale's two lines, then what was paid at once; the return shows what came back.
  const int last = s.columns.size() - 1;
  EXPECT_EQ(s.rows.at(0).split('|').at(last), "72.34");  // 12.349 + 60, cut
  EXPECT_TRUE(s.rows.at(2).startsWith("|收款|")) << s.rows.at(2).toStdString();
  bool returned = false;
  for (const QString& r : s.rows)
    if (r.contains("销售退货单")) returned = r.split('|').mid(6, 3) == QStringList({"1", "30", "30"});
  EXPECT_TRUE(returned) << s.rows.join("\n").toStdString();
  EXPECT_EQ(s.rows.last().split('|').at(last), query::cutTwo(query::general(serverText("select ysmoney from customer where id=?", {retail}).toDouble())));

  // A supplier's statement over the whole period ends at its payable.
  ASSERT_TRUE(select(*q, supplier));
  dates("2024-01-01", "2024-12-31");
  const Shown payable = runAction(*q, &query::AnalysisActions::ReconcileClick, "reconcile-payable.png");
  EXPECT_EQ(payable.caption, "应付对帐");
  ASSERT_FALSE(payable.rows.isEmpty());
  EXPECT_EQ(payable.rows.last().split('|').last(),
            cut(serverText("select yfmoney from customer where id=?", {supplier}).toDouble()));
  ASSERT_TRUE(select(*q, retail));

  // Documents whose head moves nothing are left out when the setting says so: only the return stays.
  q->ShowZeroBalance = false;
  dates("2024-01-01", "2024-12-31");
  s = runAction(*q, &query::AnalysisActions::ReconcileClick);
  ASSERT_EQ(s.rows.size(), 1);
  EXPECT_TRUE(s.rows.at(0).contains("销售退货单"));

  // A user without the receivable right is refused before the dates are asked.
  q->CanQueryReceivable = false;
  query::AnalysisActions(*q).ReconcileClick();
  EXPECT_EQ(messages->texts().value(messages->texts().size() - 1), "对不起，您没有此项操作的权限。");
}

// The statement's rules on crafted period rows: one answer per statement of the server.
struct Doc {
  qint64 id = 0;
  QString type{};
  QVariant number{}, je{};
  double cj = 0, sf = 0, inc = 0, dec = 0;
};

transport::OpenResult periodRows(const QList<Doc>& docs) {
  transport::OpenResult r;
  for (const char* n : {"id", "rq", "djnumber", "djtype", "goodsnumber", "goodsname", "number", "price", "je", "sfmoney", "cjmoney", "zjmoney", "jsmoney"})
    r.columns << transport::ResultColumn{QString::fromLatin1(n), QStringLiteral("DOUBLE PRECISION")};
  for (const Doc& d : docs)
    r.rows << QVariantList{d.id, "2024-03-01", QString("N%1").arg(d.id), d.type, d.je.isNull() ? QVariant() : QVariant("G1"),
                           d.je.isNull() ? QVariant() : QVariant("镜布"), d.number, d.je.isNull() ? QVariant() : QVariant(10.0), d.je, d.sf, d.cj, d.inc, d.dec};
  return r;
}

TEST(StatementRows, AmountsGoByTypeAndGoodsDocumentsEndWithDiscountAndSettlement) {
  struct Case {
    const char* name;
    bool receivable;
    QList<Doc> docs;
    QStringList rows;  // djtype|number|je|zjmoney|jsmoney|ljmoney
  } cases[] = {
      {"a retail sale 100 at 90 paid at once", true, {{1, "零售单", 1.0, 100.0, 90, 90, 0, 0}},
       {"零售单|1|100|100|0|100", "打折|||0|10|90", "收款|||0|90|0"}},
      {"a sales return of 2 for 100", true, {{2, "销售退货单", -2.0, -100.0, 100, 0, 0, 100}}, {"销售退货单|2|100|0|100|-100"}},
      {"three lines: date, type and number on the first only", true,
       {{3, "批发单", 1.0, 10.0, 30, 0, 30, 0}, {3, "批发单", 1.0, 10.0, 30, 0, 30, 0}, {3, "批发单", 1.0, 10.0, 30, 0, 30, 0}},
       {"批发单|1|10|10|0|10", "|1|10|10|0|20", "|1|10|10|0|30"}},
      {"a type not listed moves by its head on each line", true,
       {{4, "报损单", 1.0, 5.0, 0, 0, 7, 0}, {4, "报损单", 1.0, 5.0, 0, 0, 7, 0}}, {"报损单|||7|0|7", "|||7|0|14"}},
      {"a listed document without lines moves nothing", true, {{5, "批发单", QVariant(), QVariant(), 0, 0, 40, 0}}, {"批发单|||0|0|0"}},
      {"a purchase on a payable statement", false, {{6, "进货单", 2.0, 50.0, 45, 5, 40, 0}},
       {"进货单|2|50|50|0|50", "打折|||0|5|45", "付款|||0|5|40"}},
  };
  // A scratch file of its own: the rules need no client around them.
  testsupport::TempDir dir;
  db::Connection work(QDir(dir.path()).filePath("work.db"), db::OpenMode::Create);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = periodRows(c.docs);
    query::Statement s;
    s.partnerId = "9";
    s.receivable = c.receivable;
    query::writeStatement([&](int, const QString&, const QVariantList&) { return answer; }, work, s, 0);
    QStringList got;
    for (const db::Row& r : work.query("select djtype, number, je, zjmoney, jsmoney, ljmoney from readtemp order by rowid"))
      got << QStringList{r.text("djtype"), r.text("number"), r.text("je"), db::formatNumber(r.real("zjmoney")),
                         db::formatNumber(r.real("jsmoney")), db::formatNumber(r.real("ljmoney"))}
                 .join("|");
    EXPECT_EQ(got, c.rows);
  }
}

}  // namespace
