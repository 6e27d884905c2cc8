// The detail window's actions and the drill-downs into it over the posted demo set: the collection
// details against the statistics and their nested ledgers, the sort kept in the definition, the stock
// limits written on the server (and refused without the right), the stock spread with its chart and
// the picker's 库存分布, the purchase channels against the posted lines and the supplier's record,
// and the print of a detail into its layout, its print table and a PDF.
#include "pdfprintset.h"

#include "client/dialogs/stockspread.h"
#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/query/detailactions.h"
#include "client/query/drilldowns.h"
#include "client/query/rowactions.h"
#include "client/query/tfchart.h"
#include "client/query/tfqdetail.h"
#include "client/query/worktables.h"

#include <QHeaderView>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

namespace {

// What a detail window showed: its kind, header values and filled rows from 行号 on, "|"-joined.
struct Seen {
  QString kind{};
  QStringList header{};
  QStringList rows{};
  QString where{};
};

QStringList detailRows(TFqdetail& w) {
  return querytest::shownGridRows(w.StringGrid1);
}

Seen seen(TFqdetail& w) {
  Seen s{w.DetailKind, {}, detailRows(w), w.DetailWhere};
  for (auto* e : w.ScrollBox1->findChildren<QLineEdit*>()) s.header << e->text();
  return s;
}

QToolButton* button(QWidget& w, const QString& caption) {
  for (auto* b : w.findChildren<QToolButton*>())
    if (b->text() == caption) return b;
  return nullptr;
}

// The dialog answered as a clerk does: the named radio button or the edits typed, then 确定(&O).
void answerDialog(QWidget* m, const QString& radio, const QStringList& typed = {}) {
  auto* d = qobject_cast<TFdialog*>(m);
  ASSERT_NE(d, nullptr) << m->metaObject()->className();
  if (!radio.isEmpty()) {
    auto* r = d->findChild<QRadioButton*>(radio);
    ASSERT_NE(r, nullptr);
    r->setChecked(true);
  }
  for (int i = 0; i < typed.size(); ++i) {
    auto* e = d->findChild<QLineEdit*>(QString("edit%1").arg(i + 1));
    ASSERT_NE(e, nullptr);
    e->setText(typed[i]);
  }
  for (auto* b : d->findChildren<QAbstractButton*>())
    if (b->text() == "确定(&O)") {
      b->click();
      return;
    }
  ADD_FAILURE() << "no OK button";
}

double number(const QString& text) { return db::parseNumber(text).value_or(0); }

class DetailActions : public querysmoke::PdfPrintSet {
 protected:
  // The query window's row of the key in column 0 made current.
  static bool selectKey(TFquery& q, const QString& key) {
    for (int r : filledRows(q))
      if (q.StringGrid1->cell(0, r) == key) {
        q.StringGrid1->setCurrent(q.StringGrid1->fixedCols(), r);
        return true;
      }
    return false;
  }
  // A bar button of the query window pressed; the detail window it opens is read and closed by then.
  void press(QWidget& w, const QString& caption, const std::function<void(TFqdetail&)>& then) {
    script.then([then](QWidget* m) {
      auto* d = qobject_cast<TFqdetail*>(m);
      ASSERT_NE(d, nullptr) << m->metaObject()->className();
      then(*d);
      d->close();
    });
    QToolButton* b = button(w, caption);
    ASSERT_NE(b, nullptr) << caption.toStdString();
    ASSERT_TRUE(b->isEnabled()) << caption.toStdString();
    b->click();
    EXPECT_TRUE(script.done()) << caption.toStdString();
  }
  std::unique_ptr<TFqdetail> openDetail(const QString& kind, const QString& where, const QString& goodsId = {}) {
    auto w = std::make_unique<TFqdetail>(main.get());
    w->DetailKind = kind;
    w->DetailWhere = where;
    w->GoodsId = goodsId;
    w->show();
    return w;
  }
  static void picture(QWidget* w, const QString& name) {
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) {
      w->resize(1366 - 10, 768 - 40);
      w->grab().save(QDir(dir).filePath(name));
    }
  }
};

TEST(DrillDownTails, CollectionsAndPurchaseChannelsCutTheCurrentStatement) {
  using query::paymentDetailWhere;
  using query::purchaseChannelWhere;
  const QString sql = "select employee.id from maincheck,customer,employee where maincheck.customerid=customer.id and maincheck.rq>='2024-02-01'";
  EXPECT_EQ(paymentDetailWhere("职员回款统计", sql, "7"),
            "where maincheck.customerid=customer.id and maincheck.rq>='2024-02-01' and maincheck.sfmoney>0 and "
            "maincheck.customerid=customer.id and employee.id=7");
  EXPECT_EQ(paymentDetailWhere("客户回款统计", "select customer.id from maincheck,customer,employee", "3"),
            " where maincheck.sfmoney>0 and maincheck.agentid=employee.id and customer.id=3");
  EXPECT_EQ(paymentDetailWhere("职员回款统计", sql, "7 or 1=1"), std::nullopt);
  EXPECT_EQ(paymentDetailWhere("进货查询", sql, "7"), std::nullopt);

  struct Case {
    const char* kind;
    const char* mode;
    const char* sql;
    const char* key;
    const char* path;
    std::optional<QString> tail;
  } cases[] = {
      {"进货查询", "常用一般查询", "select goods.id from maincheck,detailcheck,goods where goods.id=detailcheck.goodsid", "12", "",
       QString("where goods.id=detailcheck.goodsid and goods.id=12")},
      {"进货查询", "自定义一般查询", "select goods.id from maincheck,detailcheck,goods", "12", "", QString(" where goods.id=12")},
      // A LEFT join: the tail starts there; its RIGHT join after it turns LEFT.
      {"进货查询", "常用一般查询",
       "select goods.id from goods left join storegoods on storegoods.goodsid=goods.id right join store on store.id=storegoods.storeid where 1=1",
       "5", "", QString("left join storegoods on storegoods.goodsid=goods.id left join store on store.id=storegoods.storeid where 1=1 and goods.id=5")},
      // Without LEFT the tail starts at WHERE: a RIGHT join before it is not handed on.
      {"进货查询", "常用一般查询", "select goods.id from goods right join store on 1=1 where goods.name='Wright'", "5", "",
       QString("where goods.name='Wright' and goods.id=5")},
      {"进货查询", "常用按类查询", "select count(*) from maincheck,goods where goods.class like '/眼镜/%'", "", "/眼镜/O'Neil",
       QString("where goods.class like '/眼镜/%' and goods.class like '%/眼镜/O''Neil%'")},
      {"进货查询", "常用一般查询", "select goods.id from goods where 1=1", "类别/x", "", std::nullopt},
      {"现金银行查询", "常用一般查询", "select subject.id from subject where 1=1", "9", "", QString("where 1=1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(purchaseChannelWhere(c.kind, c.mode, c.sql, c.key, c.path), c.tail);
  }
}

// 回款详情 of the agent: a customer per row whose sums add up to the statistic's row; each row's nested
// ledger lists the documents of that customer and employee, adding up to the row; 排序 keeps one row.
TEST_F(DetailActions, CollectionDetailsAddUpAndNestTheirLedgers) {
  auto q = open("职员回款统计");
  run(*q);
  ASSERT_TRUE(selectKey(*q, agent));
  const int total = columnOf(*q, "回款总数");
  const double statistic = number(q->StringGrid1->cell(total, q->StringGrid1->row()));
  EXPECT_EQ(statistic, 190);
  const QString agentName = serverText("select name from employee where id=?", {agent});
  Seen drilled;
  press(*q, "回款详情(&X)", [&](TFqdetail& d) { drilled = seen(d); });
  EXPECT_EQ(drilled.kind, "职员回款详情");
  EXPECT_EQ(drilled.header, (QStringList{kFrom, kTo, serverText("select number from employee where id=?", {agent}), agentName}));
  ASSERT_EQ(drilled.rows.size(), 2);

  // The same detail again, to work in: each row's 明细帐 by Enter, as the clerk does.
  auto d = openDetail("职员回款详情", drilled.where);
  EXPECT_EQ(detailRows(*d), drilled.rows);
  widgets::StringGrid* g = d->StringGrid1;
  const int sumCol = g->columnHeaded("回款总数");
  double rowsSum = 0;
  for (int r = 1; r <= 2; ++r) {
    const double rowSum = number(g->cell(sumCol, r));
    rowsSum += rowSum;
    g->setCurrent(g->fixedCols(), r);
    Seen nested;
    double docs = 0;
    script.then([&](QWidget* m) {
      auto* n = qobject_cast<TFqdetail*>(m);
      ASSERT_NE(n, nullptr) << m->metaObject()->className();
      nested = seen(*n);
      const int amount = n->StringGrid1->columnHeaded("回款金额");
      for (int i = 1; i <= nested.rows.size(); ++i) docs += number(n->StringGrid1->cell(amount, i));
      n->close();
    });
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(nested.kind, "职员回款明细查询");
    EXPECT_FALSE(nested.rows.isEmpty());
    EXPECT_DOUBLE_EQ(docs, rowSum);
    EXPECT_EQ(nested.header.mid(0, 4), drilled.header);
    EXPECT_EQ(nested.header.value(5), g->cell(g->columnHeaded("客商全名"), r));
  }
  EXPECT_DOUBLE_EQ(rowsSum, statistic);

  // 排序 twice from the large end, then from the small end: one 排序 row, its order kept.
  for (const char* choice : {"r2", "r2", "r1"}) {
    script.then([choice](QWidget* m) { answerDialog(m, choice); });
    button(*d, "排序(&P)")->click();
    EXPECT_TRUE(script.done());
  }
  {
    db::Connection local(client::readsetPath(), db::OpenMode::ReadOnly);
    const auto sorts = local.query("select qstring from readset where rname='职员回款详情' and setname='排序'");
    ASSERT_EQ(sorts.size(), 1u);
    EXPECT_EQ(sorts[0].text("qstring"), "order by sfmoney");
  }
  EXPECT_LE(number(g->cell(sumCol, 1)), number(g->cell(sumCol, 2)));
  picture(d.get(), "detail-collections.png");

  // A value the nested header needs is empty: nothing opens.
  g->setCurrent(g->fixedCols(), 1);
  g->setCell(g->columnHeaded("客商全名"), 1, QString());
  query::DetailActions(*d).LedgerClick();
  EXPECT_EQ(script.strays(), 0);
  // The collection details do nothing by category.
  q->QueryMode = "常用按类查询";
  query::DrillDowns(*q).PaymentDetailClick();
  EXPECT_EQ(script.strays(), 0);
}

// 单仓库上下限设置: one row per store; limits typed row by row move down, stay on the last row, add up
// into the goods; a hidden 库存下限 leaves the goods' lower limit alone; a user without the right is
// refused by the server.
TEST_F(DetailActions, StoreLimitsMoveDownAddUpAndNeedTheirRight) {
  const QString g0 = goods[0];
  accountSetExec("UPDATE storegoods SET uplimit=0, downlimit=0");
  accountSetExec("UPDATE goods SET uplimit=0, downlimit=7 WHERE id=?", {g0});
  const int stores = serverText("select count(*) from store").toInt();
  ASSERT_GE(stores, 2);
  auto w = openDetail("单仓库上下限设置", "where storeid=store.id and goodsid=" + g0, g0);
  const QStringList rows = detailRows(*w);
  ASSERT_EQ(rows.size(), stores);
  QStringList names;
  for (const QString& r : rows) names << r.section('|', 1, 1);
  names.removeDuplicates();
  EXPECT_EQ(names.size(), stores);  // each store once
  const QString goodsName = serverText("select name from goods where id=?", {g0});
  for (const QString& r : rows) EXPECT_EQ(r.section('|', 3, 3), goodsName);
  picture(w.get(), "detail-limits.png");

  widgets::StringGrid* g = w->StringGrid1;
  const QStringList typed[] = {{"10", "2"}, {"5", "1"}};
  g->setCurrent(g->fixedCols(), 1);
  for (const QStringList& t : typed) {
    script.then([t](QWidget* m) { answerDialog(m, {}, t); });
    QTest::keyClick(g, Qt::Key_Return);  // the double-click action of the kind
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(g->row(), 3 <= stores ? 3 : 2);
  const QString id1 = g->cell(0, 1), id2 = g->cell(0, 2);
  EXPECT_EQ(serverText("select uplimit || '/' || downlimit from storegoods where id=?", {id1}), "10.0/2.0");
  EXPECT_EQ(serverText("select uplimit || '/' || downlimit from storegoods where id=?", {id2}), "5.0/1.0");
  EXPECT_EQ(g->cell(g->columnHeaded("库存上限"), 2), "5");
  // On the last row the limits are set (as they stand) and the row stays.
  g->setCurrent(g->fixedCols(), stores);
  const QStringList standing{g->cell(g->columnHeaded("库存上限"), stores), g->cell(g->columnHeaded("库存下限"), stores)};
  script.then([standing](QWidget* m) { answerDialog(m, {}, standing); });
  button(*w, "设置库存上下限(&S)")->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(g->row(), stores);

  messages->answer({true});
  button(*w, "设置为合计值(&H)")->click();
  EXPECT_EQ(messages->texts().last(), "设置完毕。");
  EXPECT_EQ(serverText("select uplimit || '/' || downlimit from goods where id=?", {g0}), "15.0/3.0");

  // 库存下限 hidden through the display settings: the total sets the upper limit alone.
  {
    db::Connection local(client::readsetPath());
    local.exec("update readset set ifr='false' where rname='单仓库上下限设置' and setname='查询结果' and cfname='库存下限'");
  }
  accountSetExec("UPDATE goods SET downlimit=7 WHERE id=?", {g0});
  accountSetExec("UPDATE storegoods SET uplimit=4 WHERE id=?", {id2});
  w->BuildGridColumns();
  w->RunDetailQuery();
  messages->answer({true});
  button(*w, "设置为合计值(&H)")->click();
  EXPECT_EQ(serverText("select uplimit || '/' || downlimit from goods where id=?", {g0}), "14.0/7.0");

  // A clerk without 库存上下限设置权限: the server refuses the write, nothing changes.
  ensureUser(71, "店员", {}, {});
  QCborMap login;
  login.insert(QStringLiteral("name"), QStringLiteral("店员"));
  login.insert(QStringLiteral("password"), QString());
  connection().request("login", login);
  connection().call("setparam", {QStringLiteral("店员|") + kFrom});
  setUser("店员");
  messages->clear();
  g->setCurrent(g->fixedCols(), 1);
  script.then([](QWidget* m) { answerDialog(m, {}, {"99", "9"}); });
  button(*w, "设置库存上下限(&S)")->click();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(messages->texts().isEmpty());
  EXPECT_EQ(serverText("select uplimit || '/' || downlimit from storegoods where id=?", {id1}), "10.0/2.0");
  setUser("超级用户");
}

// 商品分布 of a stock row: a row per store and the total row, which equals the books; the chart leaves
// the total out and the statement is kept; the picker's 库存分布 shows the same rows; a goods item
// without stock rows shows the total alone.
TEST_F(DetailActions, GoodsDistributionAddsUpChartsWithoutTheTotalAndMatchesThePicker) {
  const QString g0 = goods[0];
  const QString goodsName = serverText("select name from goods where id=?", {g0});
  // Stock in a second store as well: 3 pieces worth 100, an average cost of 33.33.
  accountSetExec("UPDATE storegoods SET kcnumber=3, kcmoney=100 WHERE goodsid=? AND storeid=?", {g0, store2});
  const int stores = serverText("select count(*) from storegoods where goodsid=?", {g0}).toInt();
  ASSERT_GE(stores, 3);
  auto q = open("库存查询");
  run(*q);
  ASSERT_TRUE(selectKey(*q, g0));
  Seen drilled;
  QString priceBasis;
  press(*q, "商品分布(&F)", [&](TFqdetail& d) {
    drilled = seen(d);
    priceBasis = d.PriceBasis;
    picture(&d, "detail-spread.png");
  });
  EXPECT_EQ(priceBasis, q->PriceMode);
  EXPECT_FALSE(query::workTables().hasTable(query::kReadTemp));
  EXPECT_EQ(drilled.header, (QStringList{goodsName, "成本均价"}));
  ASSERT_EQ(drilled.rows.size(), stores + 1);
  EXPECT_EQ(drilled.rows.value(1).section('|', 1), store2Name + "|3|33.33|100");
  const QStringList totalRow = drilled.rows.last().split('|');
  EXPECT_EQ(totalRow.value(1), "全部仓库合计：");
  const double count = number(serverText("select sum(kcnumber) from storegoods where goodsid=?", {g0}));
  const double money = number(serverText("select sum(kcmoney) from storegoods where goodsid=?", {g0}));
  EXPECT_DOUBLE_EQ(number(totalRow.value(2)), count);
  EXPECT_DOUBLE_EQ(number(totalRow.value(4)), std::trunc(money * 100 + 1e-7) / 100);
  if (count != 0) {
    EXPECT_DOUBLE_EQ(number(totalRow.value(3)), std::trunc(money / count * 100 + 1e-7) / 100);
  }

  // The chart of the same detail: the stores without the total row; the statement is kept.
  dialogs::FillStockSpread(connection(), query::workTables(), g0.toLongLong());
  auto d = openDetail("商品分布查询", {});
  EXPECT_EQ(detailRows(*d), drilled.rows);
  const QString sql = d->LastSql;
  QStringList charted;
  QString title;
  script.then([&](QWidget* m) {
    auto* c = qobject_cast<TFchart*>(m);
    ASSERT_NE(c, nullptr) << m->metaObject()->className();
    title = c->Titles.value(0);
    EXPECT_EQ(c->LabelField, "storename");
    EXPECT_EQ(c->ValueFields, QStringList{"kcnumber"});
    const int f = int(c->DataSet.columns.size()) > 1 ? 1 : 0;
    for (const QVariantList& r : c->DataSet.rows) charted << r.value(f).toString();
    c->close();
  });
  button(*d, "图形表示(&T)")->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(charted.size(), stores);
  EXPECT_FALSE(charted.join(",").contains("全部仓库合计"));
  EXPECT_EQ(title, goodsName + "库存分布图");
  EXPECT_EQ(d->LastSql, sql);
  EXPECT_EQ(d->DetailWhere, QString());
  EXPECT_EQ(detailRows(*d), drilled.rows);
  d.reset();
  query::workTables().exec("drop table if exists readtemp");

  // The picker's 库存分布 on the same goods.
  {
    TFchoose picker;
    picker.ChooseKind = "商品选择";
    picker.ChooseParam = "goods.id=" + g0;
    picker.FormShow();
    ASSERT_TRUE(picker.SpeedButton7->isEnabled());
    picker.StringGrid1->setCurrent(1, 1);
    Seen picked;
    script.then([&](QWidget* m) {
      auto* p = qobject_cast<TFqdetail*>(m);
      ASSERT_NE(p, nullptr) << m->metaObject()->className();
      picked = seen(*p);
      p->close();
    });
    picker.SpeedButton7->click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(picked.kind, "商品分布查询");
    EXPECT_EQ(picked.rows, drilled.rows);
    EXPECT_EQ(picked.header, drilled.header);
    EXPECT_FALSE(query::workTables().hasTable(query::kReadTemp));
  }

  // No stock row at all: the total row alone, with quantities 0.
  accountSetExec("DELETE FROM storegoods WHERE goodsid=?", {g0});
  Seen none;
  press(*q, "商品分布(&F)", [&](TFqdetail& w) { none = seen(w); });
  EXPECT_EQ(none.rows, QStringList{"1|全部仓库合计：|0|0|0"});
  // By category nothing opens.
  q->QueryMode = "常用按类查询";
  query::DrillDowns(*q).GoodsDistributionClick();
  EXPECT_EQ(script.strays(), 0);
}

// 进货渠道 of a purchase row: the supplier's quantity is its posted purchase lines of the goods; 详细资料
// opens the supplier in 查看.
TEST_F(DetailActions, PurchaseChannelsMatchThePostedLinesAndOpenTheSupplier) {
  const QString g1 = goods[1];
  auto q = open("进货查询");
  run(*q);
  ASSERT_TRUE(selectKey(*q, g1));
  Seen drilled;
  press(*q, "进货渠道(&F)", [&](TFqdetail& d) { drilled = seen(d); });
  EXPECT_EQ(drilled.kind, "进货渠道查询");
  EXPECT_TRUE(drilled.header.contains(serverText("select name from goods where id=?", {g1})));
  ASSERT_EQ(drilled.rows.size(), 1);

  auto d = openDetail("进货渠道查询", drilled.where);
  widgets::StringGrid* g = d->StringGrid1;
  EXPECT_EQ(g->cell(0, 1), supplier);
  const double posted = number(serverText(
      "select sum(detailcheck.number) from detailcheck, maincheck where detailcheck.checkid=maincheck.id and maincheck.customerid=? "
      "and detailcheck.goodsid=? and maincheck.djtype in ('进货单','进货退货单') and maincheck.ifcheck='true' "
      "and coalesce(maincheck.ifrollback,'')<>'true'",
      {supplier, g1}));
  EXPECT_EQ(posted, 2);
  EXPECT_EQ(number(g->cell(g->columnHeaded("进货数量"), 1)), posted);
  EXPECT_EQ(g->cell(g->columnHeaded("客商全名"), 1), serverText("select name from customer where id=?", {supplier}));
  picture(d.get(), "detail-channels.png");
  g->setCurrent(g->fixedCols(), 1);
  QString opened;
  script.then([&](QWidget* m) {
    auto* r = qobject_cast<TFwbaseinfo*>(m);
    ASSERT_NE(r, nullptr) << m->metaObject()->className();
    opened = QString("%1|%2|%3").arg(r->WriteName, r->DoType).arg(r->RecordId);
    r->reject();
  });
  QTest::keyClick(g, Qt::Key_Return);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(opened, "供货商录入|查看|" + supplier);
}

// 打印(&P) of a detail: the header above, the columns in the order the clerk dragged them with the key
// captions at their new place, a hidden column switched off, the print table and the PDF; an empty
// detail prints nothing.
TEST_F(DetailActions, PrintFollowsTheDraggedColumnsAndReachesThePdf) {
  const QString g1 = goods[1];
  const QString layout = "进货渠道打印";
  {
    // A layout from an earlier print: a column since hidden, a key caption elsewhere and switched off.
    db::Connection& l = printing::sessionStore().layouts();
    l.exec("DELETE FROM printset WHERE pname = ? AND setname = '表格'", {layout});
    l.exec("INSERT INTO printset (pname, setname, ord, cfname, efname, ifp, idstring) VALUES (?, '表格', 9, '客商全名', 'AB7', 'false', '客商全名')", {layout});
    l.exec("INSERT INTO printset (pname, setname, ord, cfname, efname, ifp, idstring) VALUES (?, '表格', 4, '平均进价', 'AB9', 'true', '平均进价')", {layout});
  }
  {
    db::Connection local(client::readsetPath());
    local.exec("update readset set ifr='false' where rname='进货渠道查询' and setname='查询结果' and cfname='平均进价'");
    local.exec("update readset set content=? where rname='进货渠道查询' and setname='查询条件' and cfname='商品全名'",
               {serverText("select name from goods where id=?", {g1})});
  }
  auto w = openDetail("进货渠道查询", "where maincheck.id=detailcheck.checkid and goods.id=detailcheck.goodsid and store.id=maincheck.jhstoreid "
                                     "and maincheck.ifcheck='true' and goods.id=" + g1);
  ASSERT_EQ(detailRows(*w).size(), 1);
  // The clerk drags 进货金额 in front of 客商编号.
  QHeaderView* h = w->StringGrid1->horizontalHeader();
  const int amount = w->StringGrid1->columnHeaded("进货金额"), code = w->StringGrid1->columnHeaded("客商编号");
  h->moveSection(h->visualIndex(amount), h->visualIndex(code));
  std::vector<QStringList> table;
  QString layoutName;
  QStringList items, top;
  script.then([&](QWidget* m) {
    auto* p = qobject_cast<TFprintset*>(m);
    ASSERT_NE(p, nullptr);
    layoutName = p->LayoutName;
    table = printing::readTable(printing::store().tables(), p->DataTable).rows;
    // The layout as the action left it, before the print window saves its own choices.
    db::Connection& l = printing::sessionStore().layouts();
    for (const db::Row& r : l.query("SELECT cfname, efname, ord, ifp FROM printset WHERE pname=? AND setname='表格' ORDER BY efname", {layout}))
      items << QString("%1/%2/%3/%4").arg(r.text("cfname"), r.text("efname"), r.text("ord"), r.text("ifp"));
    for (const db::Row& r : l.query("SELECT cfname, content FROM printset WHERE pname=? AND setname='上部' AND ifp='true' ORDER BY ord", {layout}))
      top << r.text("cfname") + "=" + r.text("content");
    p->Edit1->setText("进货渠道");
    p->SpeedButton11Click();
    p->close();
  });
  QFile::remove(pdf);
  button(*w, "打印(&P)")->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(layoutName, layout);
  const QString supplierName = serverText("select name from customer where id=?", {supplier});
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].value(0), "1");
  EXPECT_EQ(table[0].value(1), w->StringGrid1->cell(amount, 1));
  EXPECT_EQ(table[0].value(3), supplierName);
  EXPECT_FALSE(printing::store().tables().hasTable(printing::kDataTable));
  EXPECT_EQ(items, (QStringList{"平均进价//4/false", "行号/AB1/1/true", "进货金额/AB2/2/true", "客商编号/AB3/3/true", "客商全名/AB4/4/true",
                                "进货数量/AB5/5/true"}));
  EXPECT_EQ(top.mid(0, 2), (QStringList{"起始日期=期初", "终止日期=今天"}));
  if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
    p.waitForFinished(60000);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("进货渠道")) << text.toStdString();
    EXPECT_TRUE(text.contains(supplierName)) << text.toStdString();
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) QFile::copy(pdf, QDir(dir).filePath("detail-print.pdf"));
  }

  // Nothing to print: no print window.
  auto empty = openDetail("进货渠道查询", "where 1=0");
  button(*empty, "打印(&P)")->click();
  EXPECT_EQ(script.strays(), 0);
}

}  // namespace
