// 排序 of the query window, the handlers behind its bar and its drill-down, and its display
// settings: the sort rules as a table, then the window against a real server on a small shop, where
// the stored order, the re-run and the rows that come back are checked.
#include "../../tests/clientfixture.h"
#include "querywindow.h"

#include "client/dialogs/tfdialog.h"
#include "client/dialogs/tfset.h"
#include "client/query/queryactions.h"
#include "client/query/querysort.h"
#include "client/query/tfquery.h"
#include "client/session/failures.h"
#include "client/widgets/stringgrid.h"
#include "server/records/wire/methods.h"
#include "testsupport/qtprint.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QCheckBox>
#include <QToolButton>

#include <ostream>

namespace {

using query::SortRerun;
using query::SortStore;

// Kind and mode, the dialog's answers → the dialog asked, the row written and the run after it.
TEST(SortRules, EachKindAsksItsDialogAndStoresItsClause) {
  struct Case {
    const char* kind;
    const char* mode;
    QStringList results{};
    const char* dialog;
    const char* definition;
    const char* clause;
    SortStore store;
    SortRerun rerun;
    QStringList columnOrder;
  };
  const SortStore AE = SortStore::AppendOrEdit, EO = SortStore::EditOnly;
  const SortRerun CM = SortRerun::CurrentMode;
  const Case cases[] = {
      {"商品销售查询", "常用一般查询", {"xsje", "从大到小排行"}, "商品销售排行", "商品销售查询", "order by xsje desc", AE, CM, {}},
      {"商品销售查询", "自定义一般查询", {"xsje", "从大到小排行"}, "商品销售排行", "商品销售自定义查询", "order by xsje desc", AE, CM, {}},
      {"验光师销售查询", "常用一般查询", {"ml", "从小到大排行"}, "验光师销售排行", "验光师销售查询", "order by ml", AE, CM, {}},
      {"品牌销售查询", "常用一般查询", {"pm", "从大到小排行"}, "品牌销售排行", "品牌销售查询", "order by pm desc", AE, CM, {}},
      // Every column of the key reverses, not the last one alone.
      {"库存查询", "常用一般查询", {"goods.number,goods.name", "从大到小排行"}, "库存查询排序", "库存查询",
       "order by goods.number desc,goods.name desc", AE, CM, {}},
      {"库存盘点", "常用一般查询", {"goods.class,goods.number,goods.name", "从小到大排行"}, "库存盘点排序", "库存盘点",
       "order by goods.class,goods.number,goods.name", AE, CM, {}},
      {"客户备注记录查询", "自定义一般查询", {"class", "从大到小排行"}, "客户备注排序", "客户备注记录查询", "order by class desc", AE, CM, {}},
      {"平均可销天数查询", "常用一般查询", {"kxdays", "从大到小排序"}, "平均可销天数排序", "平均可销天数查询", "order by kxdays desc", AE,
       SortRerun::Special, {}},
      {"平均可销天数查询", "常用一般查询", {"kxdays", "从大到小排行"}, "平均可销天数排序", "平均可销天数查询", "order by kxdays", AE,
       SortRerun::Special, {}},
      {"经营历程查询", "常用一般查询", {"按订单编号排序", "true"}, "单据排序", "经营历程查询", "order by maincheck.ddbh", EO, CM, {}},
      {"经营历程查询", "自定义一般查询", {"按单据录入顺序排序", "false"}, "单据排序", "经营历程自定义查询", "order by maincheck.id", EO, CM, {}},
      {"往来客商查询", "自定义一般查询", {"按客户生日排序", "降序排列"}, "往来客商排序", "往来客商自定义查询", "order by customer.birthday desc",
       EO, CM, {}},
      {"消费群查询", "常用一般查询", {"按消费金额排序", "升序排列"}, "往来客商排序", "消费群查询", "order by customer.xfmoney", EO, CM, {}},
      {"商品价格查询", "自定义一般查询", {"按零售价格排序", "降序排列"}, "物价管理排序", "商品价格自定义查询", "order by lsprice desc", EO, CM, {}},
      {"借出商品查询", "常用一般查询", {"customer.name,goods.name"}, "借出商品排序", "借出商品查询", "order by customer.name,goods.name", AE,
       CM, {"客商全名", "商品全名"}},
      {"借进商品查询", "自定义一般查询", {"goods.name,customer.name"}, "借进商品排序", "借进商品自定义查询", "order by goods.name,customer.name",
       AE, CM, {"商品全名", "客商全名"}},
      {"进货订单统计", "自定义按类查询", {"goods.name"}, "进货订单排序", "进货订单统计", "order by goods.name", AE, CM, {"商品编号", "商品全名", "客商全名"}},
      {"销售订单统计", "自定义一般查询", {"customer.name"}, "销售订单排序", "销售订单自定义查询", "order by customer.name", AE, CM,
       {"客商全名", "商品编号", "商品全名"}},
      {"职员销售统计", "常用一般查询", {"xsml", "从大到小排序"}, "职员销售业绩排行", "职员销售统计", "order by xsml desc", AE, SortRerun::SpecialPlain, {}},
      {"客户销售统计", "常用一般查询", {"bqcl", "从小到大排序"}, "客户销售统计", "客户销售统计", "order by bqcl", AE, SortRerun::SpecialPlainNoTotals, {}},
      {"职员应收应付款统计", "常用一般查询", {"yfmoney", "从大到小排序"}, "职员应收应付款排行", "职员应收应付款统计", "order by yfmoney desc", AE,
       SortRerun::SpecialPlain, {}},
      {"应收应付查询", "常用一般查询", {"ysmoney", "从大到小排行"}, "应收应付排行", "应收应付自定义查询", "order by ysmoney desc", AE, CM, {}},
      {"职员回款统计", "常用一般查询", {"从小到大排行"}, "职员回款统计", "职员回款统计", "order by sfmoney", AE, CM, {}},
      {"供货商收款统计", "常用一般查询", {"从大到小排行"}, "职员回款统计", "供货商收款统计", "order by sfmoney desc", AE, CM, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.mode + " " + c.results.join(",").toStdString());
    EXPECT_EQ(query::sortDialogKind(c.kind), c.dialog);
    const auto plan = query::planSort(c.kind, c.mode, c.results);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->definition, c.definition);
    EXPECT_EQ(plan->clause, c.clause);
    EXPECT_EQ(plan->store, c.store);
    EXPECT_EQ(plan->rerun, c.rerun);
    EXPECT_EQ(plan->columnOrder, c.columnOrder);
  }
  // 经营历程查询 keeps reversed documents unless the box (answered "false") was ticked.
  EXPECT_EQ(query::planSort("经营历程查询", "常用一般查询", {"按单据日期排序", "false"})->showReversed, false);
  EXPECT_EQ(query::planSort("经营历程查询", "常用一般查询", {"按单据日期排序", "true"})->showReversed, true);
  EXPECT_FALSE(query::planSort("库存查询", "常用一般查询", {"goods.name", "从小到大排行"})->showReversed.has_value());
  // Cancelled, or a kind without a sort: nothing.
  EXPECT_FALSE(query::planSort("库存查询", "常用一般查询", {}).has_value());
  EXPECT_FALSE(query::planSort("屈光度销售查询", "常用一般查询", {"xsje", "从大到小排行"}).has_value());
  EXPECT_EQ(query::sortDialogKind("屈光度销售查询"), "");
  EXPECT_EQ(query::sortDialogKind("散光度销售查询"), "");
}

class SortWindowTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    records::registerMethods();
    startServer();
    makeClient();
    startUpAsSuperUser("2024-03-05");
    ASSERT_TRUE(script.done());
    accountSetExec("INSERT INTO store (id, number, name) VALUES (1, '01', '总店')");
    accountSetExec("INSERT INTO goods (id, number, name, class, unit, jhprice, lsprice, price2, dbprice) VALUES "
                   "(1, 'G1', '太阳镜', '/其它', '副', 10, 12.5, 11, 10.5), (2, 'G2', '镜布', '/其它', '块', 0.2, 0.4, 0.3, 0.25),"
                   "(3, 'J1', '镜片A', '/镜片', '片', 5, 20, 15, 6), (4, 'F1', '镜架X', '/镜架', '副', 50, 100, 80, 60),"
                   "(5, 'F2', '镜架Y', '/镜架', '副', 50, 100, 80, 60)");
    accountSetExec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, kcmoney) VALUES "
                   "(1, 1, 1, 3, 30), (2, 1, 2, 3, 0.6), (3, 1, 3, 4, 20), (4, 1, 4, 2, 100), (5, 1, 5, 1, 50)");
    accountSetExec("INSERT INTO customer (id, number, name, class, ysmoney, yfmoney) VALUES "
                   "(7, 'P1', '华东批发', '/批发客户', 100, 0), (8, 'P2', '华南镜片', '/供货商', 40, 300),"
                   "(9, 'C1', '张三', '/零售客户', 0, 0), (10, 'P3', '东北眼镜', '/批发客户', 0, 20)");
    // The big sale earns little and the small one much, so a rank by profit differs from one by amount.
    // Document 3 was reversed by its red document 4.
    accountSetExec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, customerid, chstoreid, cjmoney, sfmoney, ddbh) VALUES "
                   "(1, '零售单', 'LS1', '2024-03-04', 'true', 'false', 9, 1, 500, 500, 'D2'),"
                   "(2, '批发单', 'PF1', '2024-03-05', 'true', 'false', 7, 1, 100, 0, 'D1'),"
                   "(3, '批发单', 'PF0', '2024-03-03', 'true', 'true', 7, 1, 30, 0, ''),"
                   "(4, '批发单', 'PF0-', '2024-03-05', 'true', 'true', 7, 1, -30, 0, '')");
    accountSetExec("INSERT INTO detailcheck (id, checkid, goodsid, number, price, je, ckmoney, ml) VALUES "
                   "(1, 1, 1, 2, 250, 500, 490, 10), (2, 2, 2, 1, 100, 100, 10, 90)");
  }
  void TearDown() override {
    QApplication::restoreOverrideCursor();
    ClientTest::TearDown();
  }

  std::unique_ptr<TFquery> open(const QString& kind) { return querytest::openQuery(main.get(), kind); }
  static void setEdit(TFquery& q, const QString& caption, const QString& text) { querytest::setEdit(q, caption, text); }
  static QStringList rows(TFquery& q) { return querytest::gridRows(q); }
  static QStringList headers(TFquery& q) {
    QStringList out;
    for (int c = q.StringGrid1->fixedCols(); c < q.StringGrid1->colCount(); ++c) out << q.StringGrid1->cell(c, 0);
    return out;
  }
  static QToolButton* barButton(TFquery& q, const QString& caption) {
    for (auto* b : q.Panel2->findChildren<QToolButton*>())
      if (b->text() == caption) return b;
    return nullptr;
  }
  // The next dialog: its kind checked, the named radio buttons chosen, the box ticked or not, then OK.
  void answer(const QString& kind, const QStringList& radios, std::optional<bool> box = std::nullopt) {
    script.then([kind, radios, box](QWidget* w) {
      auto* d = qobject_cast<TFdialog*>(w);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->DialogKind, kind);
      for (const QString& r : radios) {
        auto* b = qobject_cast<QRadioButton*>(d->control(r));
        ASSERT_NE(b, nullptr) << r.toStdString();
        b->setChecked(true);
      }
      if (box) qobject_cast<QCheckBox*>(d->control("checkbox1"))->setChecked(*box);
      d->OkClick();
    });
  }
  // The 排序 rows of a definition in the workstation's readset.
  static QStringList sortRows(const QString& rname) {
    db::Connection c(client::readsetPath(), db::OpenMode::ReadOnly);
    QStringList out;
    for (const auto& r : c.query("SELECT qstring FROM readset WHERE rname = ? AND setname = '排序' ORDER BY rowid", {rname})) out << r.text("qstring");
    return out;
  }
  static void readsetExec(const QString& sql, const QVariantList& params = {}) { db::Connection(client::readsetPath()).exec(sql, params); }
  // A small definition of a kind that ships none yet, written as the tsv rows are.
  static void define(const QString& rname, const QStringList& tables, const QList<QStringList>& results, const QString& condition,
                     const QString& sort = QString()) {
    db::Connection c(client::readsetPath());
    c.exec("DELETE FROM readset WHERE rname = ?", {rname});
    for (const QString& t : tables) c.exec("INSERT INTO readset (rname, setname, ord, etname, ifr) VALUES (?, '查询表名', 0, ?, 'true')", {rname, t});
    for (const QStringList& r : results)  // ord, efname, caption, idstring
      c.exec("INSERT INTO readset (rname, setname, ord, efname, cfname, width, ifr, idstring) VALUES (?, '查询结果', ?, ?, ?, 80, 'true', ?)",
             {rname, r[0].toInt(), r[1], r[2], r[3]});
    c.exec("INSERT INTO readset (rname, setname, ord, qstring, ifr) VALUES (?, '查询条件', 0, ?, 'true')", {rname, condition});
    if (!sort.isEmpty()) c.exec("INSERT INTO readset (rname, setname, ord, qstring, ifr) VALUES (?, '排序', 0, ?, 'true')", {rname, sort});
  }
  static void picture(QWidget* w, const QString& name) {
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w->grab().save(QDir(dir).filePath(name));
  }
};

// 排序 on the kinds that ship a definition: the clause lands in the definition the mode names, the
// result comes back in that order, and cancelling changes nothing.
TEST_F(SortWindowTest, TheChosenOrderIsStoredAndTheResultRunsAgainInIt) {
  auto stock = open("库存查询");
  stock->SpeedButton1Click();
  ASSERT_EQ(sortRows("库存查询").size(), 1);
  QToolButton* sort = barButton(*stock, "排序(&V)");
  ASSERT_NE(sort, nullptr);
  ASSERT_TRUE(sort->isEnabled());
  // 按商品编号排序, 从大到小: the numbers come down, names and all.
  answer("库存查询排序", {"r1", "r5"});
  sort->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(sortRows("库存查询"), QStringList{"order by goods.number desc,goods.name desc"});
  EXPECT_EQ(rows(*stock), (QStringList{"1|J1|镜片A|总店|片|5|4|20|/镜片", "2|G2|镜布|总店|块|0.2|3|0.6|/其它", "3|G1|太阳镜|总店|副|10|3|30|/其它",
                                       "4|F2|镜架Y|总店|副|50|1|50|/镜架", "5|F1|镜架X|总店|副|50|2|100|/镜架"}));
  EXPECT_EQ(stock->statusTexts(), (QStringList{"     合计数量：13", "     合计金额：200.6"}));
  picture(stock.get(), "stock-query-sorted.png");
  // Cancelled: nothing stored, nothing run again.
  stock->StringGrid1->clearRows();
  script.then([](QWidget* w) { cancel(w); });
  barButton(*stock, "排序(&V)")->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(sortRows("库存查询"), QStringList{"order by goods.number desc,goods.name desc"});
  EXPECT_TRUE(rows(*stock).isEmpty());

  // 商品销售查询 by profit: the hidden ml carries it; the big sale with the small profit comes last.
  auto goods = open("商品销售查询");
  setEdit(*goods, "起始日期", "2024-03-01");
  goods->SpeedButton1Click();
  EXPECT_EQ(rows(*goods).value(0).section('|', 1, 1), "G1");  // the shipped order: by amount
  answer("商品销售排行", {"r3", "r5"});
  barButton(*goods, "排序(&V)")->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(sortRows("商品销售查询"), QStringList{"order by ml desc"});
  EXPECT_EQ(rows(*goods), (QStringList{"1|G2|镜布|块|1|100|100|90|90|16.66%|90%", "2|G1|太阳镜|副|2|500|250|10|2|83.33%|10%"}));
  // The custom tab keeps its own order: a definition without a 排序 row gets one.
  goods->QueryMode = "自定义一般查询";
  answer("商品销售排行", {"r1", "r4"});
  barButton(*goods, "排序(&V)")->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(sortRows("商品销售自定义查询"), QStringList{"order by xssl"});
  EXPECT_EQ(sortRows("商品销售查询"), QStringList{"order by ml desc"});
  EXPECT_TRUE(messages->texts().isEmpty());
  EXPECT_EQ(rows(*goods).value(0).section('|', 1, 1), "G2");  // the custom result by quantity, rising
  messages->clear();

  // 往来客商查询 (custom tab only) by name, downwards; edit only.
  auto partners = open("往来客商查询");
  partners->SpeedButton6Click();
  answer("往来客商排序", {"r2", "r6"});
  barButton(*partners, "排序(&V)")->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(sortRows("往来客商自定义查询"), QStringList{"order by customer.name desc"});
  QStringList names;
  for (const QString& r : rows(*partners)) names << r.section('|', 2, 2);
  EXPECT_EQ(names, (QStringList{"张三", "华南镜片", "华东批发", "东北眼镜"}));
  // Without a 排序 row nothing is stored, and the list runs again as it was.
  readsetExec("DELETE FROM readset WHERE rname = '往来客商自定义查询' AND setname = '排序'");
  partners->StringGrid1->clearRows();
  answer("往来客商排序", {"r1", "r5"});
  barButton(*partners, "排序(&V)")->click();
  ASSERT_TRUE(script.done());
  EXPECT_TRUE(sortRows("往来客商自定义查询").isEmpty());
  EXPECT_EQ(rows(*partners).size(), 4);

  // 应收应付查询 keeps its order under its custom definition in any mode.
  auto balances = open("应收应付查询");
  answer("应收应付排行", {"r2", "r5"});
  barButton(*balances, "排序(&V)")->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(sortRows("应收应付自定义查询"), QStringList{"order by yfmoney desc"});
  names.clear();
  for (const QString& r : rows(*balances)) names << r.section('|', 2, 2);
  EXPECT_EQ(names, (QStringList{"华南镜片", "东北眼镜", "华东批发"}));
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
}

// Every order the dialogs offer for the shipped kinds names a column their SELECT has.
TEST_F(SortWindowTest, EveryOfferedOrderRunsOnTheShippedDefinitions) {
  struct Case {
    const char* kind;
    QStringList keys;
    const char* down;
  } cases[] = {{"库存查询", {"r1", "r2", "r3"}, "r5"},
               {"商品销售查询", {"r1", "r2", "r3", "r6", "r7"}, "r5"},
               {"客户销售查询", {"r1", "r2", "r3"}, "r5"},
               {"往来客商查询", {"r1", "r2", "r3", "r7", "r4"}, "r6"},
               {"消费群查询", {"r1", "r2", "r3", "r7", "r4"}, "r6"},
               {"客户备注记录查询", {"r1", "r2", "r3", "r4"}, "r6"},
               {"应收应付查询", {"r1", "r2"}, "r5"}};
  for (const Case& c : cases) {
    auto q = open(c.kind);
    for (const QString& key : c.keys) {
      SCOPED_TRACE(std::string(c.kind) + " " + key.toStdString());
      answer(query::sortDialogKind(c.kind), {key, c.down});
      barButton(*q, "排序(&V)")->click();
      ASSERT_TRUE(script.done());
      EXPECT_TRUE(sortRows(query::sortDefinitionName(c.kind, q->QueryMode)).value(0).endsWith(" desc"));
      EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
      messages->clear();
    }
  }
}

// A stored order the run refuses: the error is shown, the window works again, the order stays.
TEST_F(SortWindowTest, AFailingRunShowsItsErrorAndKeepsTheStoredOrder) {
  // 商品编号 switched off in the display settings: the result has no column "number".
  readsetExec("UPDATE readset SET ifr = 'false' WHERE rname = '商品销售查询' AND setname = '查询结果' AND cfname = '商品编号'");
  auto goods = open("商品销售查询");
  setEdit(*goods, "起始日期", "2024-03-01");
  goods->SpeedButton1Click();
  ASSERT_EQ(rows(*goods).size(), 2);
  answer("商品销售排行", {"r6"});
  barButton(*goods, "排序(&V)")->click();
  ASSERT_TRUE(script.done());
  ASSERT_EQ(messages->texts().size(), 1);
  EXPECT_TRUE(messages->texts().first().contains("number")) << messages->texts().first().toStdString();
  EXPECT_TRUE(goods->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(sortRows("商品销售查询"), QStringList{"order by number desc"});
  // The next run meets the same order.
  messages->clear();
  client::guarded([&] { goods->SpeedButton1Click(); });
  EXPECT_EQ(messages->texts().size(), 1);
  EXPECT_TRUE(goods->isEnabled());
}

// 经营历程查询: the box 过滤掉红字反冲单据 leaves reversed documents out of the run, also where the
// definition keeps no order to edit.
TEST_F(SortWindowTest, TheReversalBoxOfTheDocumentHistoryFiltersTheRun) {
  define("经营历程查询", {"maincheck"}, {{"-1", "maincheck.id", "", ""}, {"1", "maincheck.number", "单据编号", "number"}, {"2", "maincheck.rq", "单据日期", "rq"}},
         "where maincheck.ifcheck='true'");
  auto q = open("经营历程查询");
  q->SpeedButton1Click();
  EXPECT_EQ(rows(*q).size(), 4);
  answer("单据排序", {"r2"}, true);
  barButton(*q, "排序(&V)")->click();
  ASSERT_TRUE(script.done());
  EXPECT_FALSE(q->ShowReversed);
  EXPECT_TRUE(sortRows("经营历程查询").isEmpty());
  EXPECT_EQ(rows(*q), (QStringList{"1|LS1|2024-03-04", "2|PF1|2024-03-05"}));
  // With an order to edit: by number, the box clear, the reversed documents back.
  readsetExec("INSERT INTO readset (rname, setname, ord, qstring, ifr) VALUES ('经营历程查询', '排序', 0, 'order by maincheck.id', 'true')");
  answer("单据排序", {"r3"}, false);
  barButton(*q, "排序(&V)")->click();
  ASSERT_TRUE(script.done());
  EXPECT_TRUE(q->ShowReversed);
  EXPECT_EQ(sortRows("经营历程查询"), QStringList{"order by maincheck.number"});
  EXPECT_EQ(rows(*q), (QStringList{"1|LS1|2024-03-04", "2|PF0|2024-03-03", "3|PF0-|2024-03-05", "4|PF1|2024-03-05"}));
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
}

// 借出商品查询: the columns follow the key, and the rows the order.
TEST_F(SortWindowTest, TheLoanListPutsTheSortedColumnFirst) {
  define("借出商品查询", {"goods", "customer"},
         {{"-1", "goods.id", "", ""}, {"1", "goods.name", "商品全名", "name"}, {"2", "customer.name", "客商全名", "name2"}, {"3", "goods.number", "商品编号", "number"}},
         "where goods.class='/镜架' and customer.class='/批发客户'");
  auto q = open("借出商品查询");
  answer("借出商品排序", {"r1"});  // 按往来客商排序
  barButton(*q, "排序(&V)")->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(sortRows("借出商品查询"), QStringList{"order by customer.name,goods.name"});
  EXPECT_EQ(headers(*q), (QStringList{"客商全名", "商品全名", "商品编号"}));
  EXPECT_EQ(rows(*q), (QStringList{"1|东北眼镜|镜架X|F1", "2|东北眼镜|镜架Y|F2", "3|华东批发|镜架X|F1", "4|华东批发|镜架Y|F2"}));
  answer("借出商品排序", {"r2"});  // 按商品全名排序
  barButton(*q, "排序(&V)")->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(sortRows("借出商品查询"), QStringList{"order by goods.name,customer.name"});
  EXPECT_EQ(headers(*q), (QStringList{"商品全名", "客商全名", "商品编号"}));
  EXPECT_EQ(rows(*q), (QStringList{"1|镜架X|东北眼镜|F1", "2|镜架X|华东批发|F1", "3|镜架Y|东北眼镜|F2", "4|镜架Y|华东批发|F2"}));
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
}

// A window whose handlers only report that they were asked for.
class SpyQuery : public TFquery {
 public:
  using TFquery::TFquery;
  QStringList calls;
  void RunAction(const QString& handler, QObject*) override { calls << handler; }
};

// Every kind's double-click reaches the handler of its kind; Enter does the same.
TEST_F(SortWindowTest, TheDrillDownRunsTheHandlerOfTheKind) {
  const QList<QPair<QString, QStringList>> table{
      {"",
       {"镜架库存查询", "镜片库存查询", "隐形眼镜库存查询", "镜片销售查询", "隐形眼镜销售查询", "镜片进货查询", "隐形眼镜进货查询", "镜片销售订单统计",
        "镜片进货订单统计", "品牌销售查询", "职员提成查询", "销售日报查询", "销售月报查询", "部门工资查询", "商品销售分布查询", "成本异常报警",
        "借进查询", "借进还出查询", "借进转进货查询", "借出查询", "借出还回查询", "借转销售查询", "商品库存分布查询"}},
      {"ViewDocumentClick",
       {"配镜记录查询", "积分变化查询", "应收单据查询", "应付单据查询", "加工检测记录查询", "加工查询", "配送查询", "取镜查询", "现金银行回款统计",
        "经营历程查询", "销售流水帐查询", "进货流水帐查询"}},
      {"ShowRecordClick", {"回访客户查询", "短信收发记录查询", "消息记录查询", "客户备注记录查询", "往来客商查询", "消费群查询", "职员工资查询"}},
      {"EditDraftClick", {"业务草稿查询"}},
      {"SortClick", {"职员应收应付款统计", "进货订单统计", "销售订单统计", "职员销售统计", "客户销售统计", "平均可销天数查询"}},
      {"ChartClick", {"客户职业统计", "客户来店原因统计"}},
      {"SetTotalLimitsClick", {"全部仓库上下限设置"}},
      {"GoodsDistributionClick", {"库存上限报警", "库存下限报警"}},
      {"EnterCountedQuantity", {"库存盘点"}},
      {"EquityMonthlyClick", {"资产负债表(平衡表)查询"}},
      {"EditPriceClick", {"商品价格查询"}},
      {"ShowLedgerDetail",
       {"进货查询", "同价调拨查询", "变价调拨查询", "报损查询", "报溢查询", "赠送查询", "获赠查询", "商品调价查询", "拆装/生产查询", "进销存变动表",
        "库存查询", "商品销售查询", "客户销售查询", "职员销售查询", "验光师销售查询", "仓库销售查询", "销售成本查询", "屈光度销售查询",
        "散光度销售查询", "借进商品查询", "借出商品查询", "迟到早退查询", "职员验光次数查询", "职员制镜数量查询", "客户介绍人数查询", "现金银行查询",
        "费用支出查询", "其它收入查询", "固定资产查询", "经营情况查询", "资产负债表(树形表)查询", "应收应付查询", "职员回款统计", "客户回款统计",
        "供货商收款统计"}},
  };
  int kinds = 0;
  for (const auto& [handler, list] : table)
    for (const QString& kind : list) {
      SpyQuery q(main.get());
      q.QueryKind = kind;
      q.StringGrid1DblClick(q.StringGrid1);
      EXPECT_EQ(q.calls, QStringList{handler}) << kind.toStdString();
      ++kinds;
    }
  EXPECT_EQ(kinds, 92);  // every kind the window opens with

  // Enter on the grid and a double-click on it, as the user gives them.
  SpyQuery q(main.get());
  q.QueryKind = "销售流水帐查询";
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(q.StringGrid1, &enter);
  QKeyEvent keypadEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  QApplication::sendEvent(q.StringGrid1, &keypadEnter);
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(q.StringGrid1->viewport(), &twice);
  QKeyEvent other(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(q.StringGrid1, &other);
  EXPECT_EQ(q.calls, (QStringList{"ViewDocumentClick", "ViewDocumentClick", "ViewDocumentClick"}));

  // Without the spy a handler whose work has not come does nothing.
  for (const char* kind : {"库存查询", "镜片库存查询"}) {
    TFquery plain(main.get());
    plain.QueryKind = kind;
    plain.StringGrid1DblClick(plain.StringGrid1);
  }
  EXPECT_EQ(script.strays(), 0);
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
}

// Every button of every bar names a handler; those that act are enabled, the others wait for their work.
TEST_F(SortWindowTest, EveryBarButtonNamesItsHandler) {
  const QStringList kinds{"消息记录查询", "客户备注记录查询", "镜架库存查询", "配镜记录查询", "加工查询", "短信收发记录查询", "应收单据查询", "应付单据查询",
                          "同价调拨查询", "回访客户查询", "迟到早退查询", "职员工资查询", "部门工资查询", "平均可销天数查询", "客户职业统计", "借进查询",
                          "成本异常报警", "进货查询", "商品价格查询", "经营历程查询", "业务草稿查询", "借进商品查询", "销售订单统计", "进货订单统计",
                          "库存盘点", "库存查询", "库存上限报警", "库存下限报警", "全部仓库上下限设置", "职员销售统计", "客户销售查询", "现金银行回款统计",
                          "销售成本查询", "商品销售查询", "品牌销售查询", "现金银行查询", "经营情况查询", "应收应付查询", "商品销售分布查询",
                          "资产负债表(平衡表)查询", "职员回款统计", "供货商收款统计", "往来客商查询", "消费群查询"};
  // The kinds whose sort has a definition to keep its order in.
  const QStringList sorting{"库存查询",     "商品销售查询", "客户销售查询", "品牌销售查询", "应收应付查询",  "往来客商查询",
                            "经营历程查询", "进货订单统计", "销售订单统计", "职员回款统计", "供货商收款统计",
                            "商品价格查询", "库存盘点",     "消费群查询",   "客户备注记录查询",
                            "平均可销天数查询", "借进商品查询", "职员销售统计"};
  // The kinds whose detail definition ships: their 明细帐 acts, the others' waits for its rows.
  const QStringList ledgers{"库存查询",     "现金银行查询", "经营情况查询", "应收应付查询", "迟到早退查询", "库存盘点",
                            "应收单据查询", "应付单据查询", "同价调拨查询", "进货查询",     "商品销售查询", "客户销售查询",
                            "销售成本查询", "借进商品查询", "职员回款统计", "供货商收款统计"};
  for (const QString& kind : kinds) {
    SpyQuery q(main.get());
    q.QueryKind = kind;
    q.BuildButtonBar(5, 5, QString());
    const auto buttons = q.Panel2->findChildren<QToolButton*>();
    ASSERT_FALSE(buttons.isEmpty()) << kind.toStdString();
    for (QToolButton* b : buttons) {
      const QString handler = b->property("handler").toString();
      EXPECT_FALSE(handler.isEmpty()) << kind.toStdString() << " " << b->text().toStdString();
      const bool acts = handler == "DisplaySettingsClick" || handler == "CloseClick" || handler == "PrintClick" ||
                        handler == "ViewDocumentClick" ||
                        (handler == "SortClick" && sorting.contains(kind)) ||
                        (handler == "ShowLedgerDetail" && ledgers.contains(kind)) ||
                        QStringList{"MonthlyCompareClick", "EquityMonthlyClick", "ItemAnalysisClick", "ReconcileClick"}.contains(handler) ||
                        QStringList{"SetCreditTermClick", "SetCreditLimitClick", "SetReceivableDueClick", "SetPayableDueClick",
                                    "MarkReceivedClick", "MarkPaidClick", "ClearPointsClick", "PrintEnvelopesClick", "ChartClick",
                                    "SubjectQueryClick", "ShowRecordClick"}.contains(handler) ||
                        QStringList{"EditPriceClick", "UniformPriceClick", "UniformDiscountClick", "EditRetailDiscountClick",
                                    "UniformRetailDiscountClick"}.contains(handler) ||
                        QStringList{"EditDocumentClick", "ReverseDocumentClick", "MakeTemplateClick", "EditDraftClick", "DeleteDraftClick",
                                    "ApproveAllDraftsClick", "MakePurchaseClick", "MakeTransferClick", "MakeSalesOrderClick",
                                    "MakePurchaseOrderClick", "MakePriceAdjustClick", "MakeReceiptClick", "MakePaymentClick"}
                            .contains(handler) ||
                        QStringList{"BulkSmsClick", "ReplySmsClick", "CustomerRecordClick", "DeleteSmsRecordClick",
                                    "ClearSmsRecordsClick", "SetDarevarStateClick", "BatchSetDarevarStateClick",
                                    "ReplyMessageClick", "DeleteMessageClick", "ClearMessagesClick", "DeleteCustomerNoteClick",
                                    "PaymentDetailClick", "GoodsDistributionClick", "PurchaseChannelClick"}
                            .contains(handler) ||
                        QStringList{"PriceModeClick", "SetStoreLimitsClick", "SetTotalLimitsClick", "BatchTotalLimitsClick",
                                    "BatchStoreLimitsClick", "MakeStocktakeSheetClick", "ClearStocktakeClick", "CountedQuantityClick",
                                    "BarcodeStocktakeClick", "LensStocktakeClick"}
                            .contains(handler);
      EXPECT_EQ(b->isEnabled(), acts) << kind.toStdString() << " " << b->text().toStdString();
    }
  }
  // The same caption leads elsewhere in the text-message log; a click reaches its handler by name.
  EXPECT_EQ(query::barHandler("短信收发记录查询", "删除记录(&D)"), "DeleteSmsRecordClick");
  EXPECT_EQ(query::barHandler("客户备注记录查询", "删除记录(&D)"), "DeleteCustomerNoteClick");
  SpyQuery q(main.get());
  q.QueryKind = "库存查询";
  q.BuildButtonBar(5, 5, QString());
  barButton(q, "排序(&V)")->click();
  barButton(q, "显示设置(&X)")->click();
  EXPECT_EQ(q.calls, (QStringList{"SortClick", "DisplaySettingsClick"}));
}

// 显示设置 opens the definition of the mode and runs that mode again; cancelling runs nothing.
TEST_F(SortWindowTest, DisplaySettingsEditTheModesDefinitionAndRunItAgain) {
  struct Case {
    const char* kind;
    const char* mode;
    const char* definition;
  } cases[] = {{"库存查询", "常用一般查询", "库存查询"},
               {"库存查询", "常用按类查询", "库存按类查询"},
               {"客户销售查询", "自定义按类查询", "客户销售按类查询"},
               {"进销存变动表", "常用按类查询", "进销存变动表按类查询"},
               {"往来客商查询", "自定义一般查询", "往来客商自定义查询"}};
  for (const Case& c : cases) {
    TFquery q(main.get());
    q.QueryKind = c.kind;
    q.QueryMode = c.mode;
    q.StringGrid1->setCell(0, 1, "kept");
    QString asked;
    script.then([&asked](QWidget* w) {
      auto* s = qobject_cast<TFset*>(w);
      ASSERT_NE(s, nullptr);
      asked = s->LayoutName;
      cancel(s);
    });
    q.DisplaySettingsClick();
    ASSERT_TRUE(script.done());
    EXPECT_EQ(asked, c.definition) << c.kind << " " << c.mode;
    EXPECT_EQ(q.StringGrid1->cell(0, 1), "kept");
  }

  // Confirmed on the custom tab: the custom query runs again with the chosen columns.
  auto partners = open("往来客商查询");
  partners->SpeedButton6Click();
  ASSERT_EQ(rows(*partners).size(), 4);
  script.then([](QWidget* w) {
    auto* s = qobject_cast<TFset*>(w);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->LayoutName, "往来客商自定义查询");
    s->SpeedButton19Click();
  });
  partners->StringGrid1->clearRows();
  partners->DisplaySettingsClick();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(partners->QueryMode, "自定义一般查询");
  EXPECT_EQ(rows(*partners).size(), 4);
  EXPECT_EQ(headers(*partners).value(0), "编号");
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
}

// 确定 in the layout chooser on every shipped definition keeps the columns and conditions chosen, in
// their order, and the hidden rows where they were.
TEST_F(SortWindowTest, ConfirmingTheChooserOnAShippedDefinitionKeepsItsChoice) {
  auto chosen = [](const QString& rname, const QString& part) {
    db::Connection c(client::readsetPath(), db::OpenMode::ReadOnly);
    QStringList out;
    for (const auto& r : c.query("SELECT cfname, efname, ord FROM readset WHERE rname = ? AND setname = ? AND ifr = 'true' ORDER BY ord, rowid",
                                 {rname, part}))
      out << (r.text("cfname").isEmpty() ? r.text("efname") + "@" + r.text("ord") : r.text("cfname"));
    return out;
  };
  QStringList definitions;
  {
    db::Connection c(client::readsetPath(), db::OpenMode::ReadOnly);
    for (const auto& r : c.query("SELECT DISTINCT rname FROM readset WHERE rname NOT LIKE '%选择' ORDER BY rname")) definitions << r.text("rname");
  }
  ASSERT_GE(definitions.size(), 11);
  for (const QString& rname : definitions)
    for (const QString part : {"查询结果", "查询条件"}) {
      const QStringList before = chosen(rname, part);
      TFset set(main.get());
      set.SetKind = "查询";
      set.LayoutName = rname;
      set.ReadsetPart = part;
      script.then([](QWidget* w) { qobject_cast<TFset*>(w)->SpeedButton19Click(); });
      set.exec();
      ASSERT_TRUE(script.done());
      EXPECT_TRUE(set.Saved) << rname.toStdString() << " " << part.toStdString();
      EXPECT_EQ(chosen(rname, part), before) << rname.toStdString() << " " << part.toStdString();
    }
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
}

}  // namespace
