// The stock actions against the books of the posted demo set: the price basis of 库存查询, the stock
// limits of 全部仓库上下限设置 (row, result, one store, every store through the detail), the
// stocktake sheet of 库存盘点 (frozen, cleared, counted by hand, by barcode and through the lens
// grid), and the server refusing the writes to users without the rights.
#include "querysmoke.h"

#include "client/dialogs/tfdialog.h"
#include "client/dialogs/tfjpchoose.h"
#include "client/query/rowactions.h"
#include "client/query/tfqdetail.h"

#include <QCborMap>
#include <QCheckBox>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace {

class StockActions : public querysmoke::QueryDemoSet {
 protected:
  static QString cell(TFquery& q, const QString& caption, int row) { return q.StringGrid1->cell(columnOf(q, caption), row); }
  static QToolButton* barButton(TFquery& q, const QString& caption) {
    for (auto* b : q.Panel2->findChildren<QToolButton*>())
      if (b->text() == caption) return b;
    return nullptr;
  }
  // The next input dialog: its kind checked, its inputs kept, a radio button or the edits typed, OK.
  void answerDialog(const QString& kind, const QStringList& edits, const QString& radio = {}, QStringList* inputs = nullptr) {
    script.then([kind, edits, radio, inputs](QWidget* w) {
      auto* d = qobject_cast<TFdialog*>(w);
      ASSERT_NE(d, nullptr) << w->metaObject()->className();
      EXPECT_EQ(d->DialogKind, kind);
      if (inputs) *inputs = d->Inputs;
      if (!radio.isEmpty()) {
        QRadioButton* r = nullptr;
        for (auto* b : d->findChildren<QRadioButton*>())
          if (b->text() == radio) r = b;
        ASSERT_NE(r, nullptr) << radio.toStdString();
        r->setChecked(true);
      }
      for (int i = 0; i < edits.size(); ++i) qobject_cast<QLineEdit*>(d->control(QString("edit%1").arg(i + 1)))->setText(edits.at(i));
      d->OkClick();
    });
  }
  void cancelDialog() {
    script.then([](QWidget* w) {
      auto* d = qobject_cast<TFdialog*>(w);
      ASSERT_NE(d, nullptr) << w->metaObject()->className();
      d->CancelClick();
    });
  }
  // A column of a table by id.
  QMap<QString, QString> column(const QString& table, const QString& expr) {
    QMap<QString, QString> out;
    for (const QVariantList& r : connection().open(1, QString("select id, %1 from %2").arg(expr, table)).rows)
      out.insert(db::valueText(r.value(0)), db::valueText(r.value(1)));
    return out;
  }
  static QStringList keysOf(TFquery& q) {
    QStringList out;
    for (int r : filledRows(q)) out << q.StringGrid1->cell(0, r);
    return out;
  }
  static void presetCondition(const QString& kind, const QString& efname, const QString& value) {
    db::Connection local(TFquery::readsetPath());
    local.exec("update readset set content=? where rname=? and setname='查询条件' and efname=?", {value, kind, efname});
  }
  std::unique_ptr<TFquery> stocktake(const QString& store) {
    presetCondition("库存盘点", "store.name", store);
    auto q = open("库存盘点");
    run(*q);
    EXPECT_EQ(messages->texts(), QStringList());
    return q;
  }
  static void shoot(QWidget* w, const QString& name) {
    w->resize(1366, 768);
    picture(w, name);
  }
};

// 价格方式: the basis answered again changes nothing; another basis switches the price and amount
// cells in place; 成本均价 runs the query again (the books changed in between show); without the
// cost right 进货价 and 调拨价 mask every grid row, the empty trailing ones too.
TEST_F(StockActions, ThePriceBasisSwitchesInPlaceOrRunsAgain) {
  auto q = open("库存查询");
  run(*q);
  ASSERT_EQ(q->PriceMode, "成本均价");
  const QList<int> listed = filledRows(*q);
  ASSERT_GE(listed.size(), 2);
  const QStringList shown = querytest::gridRows(*q);
  const QString g0 = q->StringGrid1->cell(0, listed.first());
  const int row0 = listed.first();
  // The books change behind the grid: only a run shows it.
  accountSetExec("UPDATE storegoods SET kcnumber=kcnumber+100, kcmoney=kcmoney+1000 WHERE goodsid=? AND storeid=?",
                 {g0, serverText("select min(storeid) from storegoods where goodsid=?", {g0})});

  QToolButton* button = barButton(*q, "价格方式(&J)");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  answerDialog("价格方式", {}, "成本均价");
  button->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(querytest::gridRows(*q), shown);

  // 零售价: the hidden retail price, the amount cut from price x quantity, the caption and the total.
  answerDialog("价格方式", {}, "零售价");
  q->RunAction("PriceModeClick", nullptr);
  EXPECT_EQ(q->PriceMode, "零售价");
  ASSERT_GT(columnOf(*q, "零售价"), 0);
  EXPECT_LT(columnOf(*q, "成本均价"), 0);
  double total = 0;
  for (int r : listed) {
    EXPECT_EQ(cell(*q, "零售价", r), q->StringGrid1->cell(2, r));
    const double amount = db::parseNumber(cell(*q, "库存金额", r)).value_or(-1);
    EXPECT_NEAR(amount, std::trunc(db::parseNumber(q->StringGrid1->cell(2, r)).value_or(0) *
                                       db::parseNumber(cell(*q, "库存数量", r)).value_or(0) * 100 + 1e-7) / 100,
                1e-9);
    total += amount;
  }
  EXPECT_EQ(q->statusTexts().last(), "     合计金额：" + db::formatNumber(std::round(total * 100) / 100));
  EXPECT_EQ(cell(*q, "库存数量", row0), shown.first().split('|').at(columnOf(*q, "库存数量") - q->StringGrid1->fixedCols() + 1));

  // 成本均价 again: the query runs and shows the changed stock.
  answerDialog("价格方式", {}, "成本均价");
  q->RunAction("PriceModeClick", nullptr);
  EXPECT_EQ(q->PriceMode, "成本均价");
  EXPECT_GT(columnOf(*q, "成本均价"), 0);
  EXPECT_NE(querytest::gridRows(*q), shown);
  double stock = 0;
  for (int r : filledRows(*q))
    if (q->StringGrid1->cell(0, r) == g0) stock += cell(*q, "库存数量", r).toDouble();
  EXPECT_EQ(stock, serverText("select sum(kcnumber) from storegoods where goodsid=?", {g0}).toDouble());

  // Cancelled: nothing.
  cancelDialog();
  q->RunAction("PriceModeClick", nullptr);
  EXPECT_EQ(q->PriceMode, "成本均价");

  // Without the cost right, with empty rows below the list.
  ensureUser(62, "无成本员", "", "");
  setUser("无成本员");
  auto masked = open("库存查询");
  run(*masked);
  setUser("超级用户");
  ASSERT_FALSE(masked->CanSeeCost);
  widgets::StringGrid& g = *masked->StringGrid1;
  const int listedRows = int(filledRows(*masked).size());
  g.setRowCount(listedRows + 4);
  for (const char* basis : {"调拨价", "进货价"}) {
    SCOPED_TRACE(basis);
    answerDialog("价格方式", {}, basis);
    masked->RunAction("PriceModeClick", nullptr);
    EXPECT_TRUE(script.done());
    ASSERT_GT(columnOf(*masked, basis), 0);
    for (int r = 1; r < g.rowCount(); ++r) {
      EXPECT_EQ(cell(*masked, basis, r), "...") << r;
      EXPECT_EQ(cell(*masked, "库存金额", r), "...") << r;
    }
  }
  shoot(masked.get(), "stock-basis-masked.png");
}

// 仓库合计上下限 (the button, Enter on the grid): preset from the row (empty gives 0), the goods row and
// the cells, on to the next row; cancelled: nothing. 批量仓库合计上下限: exactly the goods the result
// lists, every listed row shows them, and the re-run reads the same cells.
TEST_F(StockActions, WholeStockLimitsForTheRowAndTheResult) {
  accountSetExec("UPDATE goods SET uplimit=NULL, downlimit=NULL");
  accountSetExec("UPDATE goods SET uplimit=8, downlimit=2 WHERE id=?", {goods.at(0)});
  auto q = open("全部仓库上下限设置");
  run(*q);
  const QList<int> listed = filledRows(*q);
  ASSERT_GE(listed.size(), 3);
  ASSERT_TRUE(select(*q, goods.at(0)));
  const int row = rowOf(*q, goods.at(0));
  const QMap<QString, QString> before = column("goods", "coalesce(uplimit,'')||'/'||coalesce(downlimit,'')");

  QStringList inputs;
  answerDialog("设置库存上下限", {"12.5", "3"}, {}, &inputs);
  barButton(*q, "仓库合计上下限(&D)")->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(inputs, QStringList({"8", "2"}));
  QMap<QString, QString> expected = before;
  expected[goods.at(0)] = "12.5/3.0";
  EXPECT_EQ(column("goods", "coalesce(uplimit,'')||'/'||coalesce(downlimit,'')"), expected);
  EXPECT_EQ(cell(*q, "库存上限", row), "12.5");
  EXPECT_EQ(cell(*q, "库存下限", row), "3");
  const int next = q->StringGrid1->row();
  EXPECT_EQ(next, row + 1 < q->StringGrid1->rowCount() && !q->StringGrid1->cell(0, row + 1).isEmpty() ? row + 1 : row);

  // Enter on the next row: its empty limits offered as 0; cancelled, nothing moves.
  const QString nextKey = q->StringGrid1->cell(0, next);
  cancelDialog();
  QTest::keyClick(q->StringGrid1, Qt::Key_Return);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(q->StringGrid1->row(), next);
  EXPECT_EQ(column("goods", "coalesce(uplimit,'')||'/'||coalesce(downlimit,'')"), expected);
  answerDialog("设置库存上下限", {"6", "1"}, {}, &inputs);
  QTest::keyClick(q->StringGrid1, Qt::Key_Return);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(inputs, QStringList({"0", "0"}));
  expected[nextKey] = "6.0/1.0";
  EXPECT_EQ(column("goods", "coalesce(uplimit,'')||'/'||coalesce(downlimit,'')"), expected);

  // The result narrowed by category: the batch writes the listed goods and no other.
  const QString cls = serverText("select class from goods where id=?", {goods.at(1)});
  querytest::setEdit(*q, "商品类别", cls);
  run(*q);
  const QStringList keys = keysOf(*q);
  ASSERT_FALSE(keys.isEmpty());
  ASSERT_LT(keys.size(), expected.size());
  ASSERT_TRUE(select(*q, keys.first()));
  answerDialog("设置库存上下限", {"20", "5"});
  barButton(*q, "批量仓库合计上下限(&A)")->click();
  EXPECT_TRUE(script.done());
  for (const auto& [id, limits] : column("goods", "coalesce(uplimit,'')||'/'||coalesce(downlimit,'')").asKeyValueRange())
    EXPECT_EQ(limits, keys.contains(id) ? "20.0/5.0" : expected.value(id)) << id.toStdString();
  for (int r : filledRows(*q)) {
    EXPECT_EQ(cell(*q, "库存上限", r), "20");
    EXPECT_EQ(cell(*q, "库存下限", r), "5");
  }
  const QStringList shown = querytest::gridRows(*q);
  run(*q);
  EXPECT_EQ(querytest::gridRows(*q), shown);
  shoot(q.get(), "limits.png");
}

// 批量单个仓库上下限: a name that is no store is refused before any write and nothing is reported
// done; a store's rows of the listed goods take the limits, other stores and goods keep theirs.
TEST_F(StockActions, OneStoresLimitsForTheResult) {
  accountSetExec("UPDATE storegoods SET uplimit=1, downlimit=1");
  const auto limits = [this] { return column("storegoods", "storeid||':'||goodsid||':'||uplimit||'/'||downlimit"); };
  const QMap<QString, QString> before = limits();
  auto q = open("全部仓库上下限设置");
  const QString cls = serverText("select class from goods where id=?", {goods.at(1)});
  querytest::setEdit(*q, "商品类别", cls);
  run(*q);
  const QStringList keys = keysOf(*q);
  ASSERT_FALSE(keys.isEmpty());
  ASSERT_TRUE(select(*q, keys.first()));
  const QStringList shown = querytest::gridRows(*q);

  answerDialog("设置单个仓库上下限", {"没有这个仓库", "9", "4"});
  barButton(*q, "批量单个仓库上下限(&W)")->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{"请选择仓库"});
  EXPECT_EQ(limits(), before);

  messages->clear();
  QStringList inputs;
  answerDialog("设置单个仓库上下限", {store2Name, "9", "4"}, {}, &inputs);
  q->RunAction("BatchStoreLimitsClick", nullptr);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{"单个仓库上下限批量设置完毕。"});
  int changed = 0;
  for (const auto& [id, now] : limits().asKeyValueRange()) {
    const QStringList parts = now.split(':');
    const bool reached = parts.at(0) == store2 && keys.contains(parts.at(1));
    changed += reached;
    EXPECT_EQ(parts.at(2), reached ? "9.0/4.0" : "1.0/1.0") << id.toStdString();
  }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(querytest::gridRows(*q), shown);  // the grid shows whole-stock limits
}

// 每个仓库上下限: the detail opens on the goods with the row's values in its header; 设置为合计值 there
// writes the sums of the stores' limits into the goods row, the re-run shows them on the row kept.
TEST_F(StockActions, EveryStoresLimitsAddUpIntoTheGoodsRow) {
  const QString g0 = goods.at(0);
  accountSetExec("UPDATE goods SET uplimit=0, downlimit=0");
  accountSetExec("UPDATE storegoods SET uplimit=4, downlimit=1 WHERE goodsid=?", {g0});
  const int stores = serverText("select count(*) from storegoods where goodsid=?", {g0}).toInt();
  ASSERT_GE(stores, 2);
  auto q = open("全部仓库上下限设置");
  run(*q);
  ASSERT_TRUE(select(*q, g0));
  const int row = rowOf(*q, g0);
  const QString number = cell(*q, "商品编号", row);
  QString kind, goodsId, where;
  QStringList header;
  int detailRows = 0;
  script.then([&](QWidget* m) {
    auto* d = qobject_cast<TFqdetail*>(m);
    ASSERT_NE(d, nullptr) << m->metaObject()->className();
    kind = d->DetailKind;
    goodsId = d->GoodsId;
    where = d->DetailWhere;
    for (auto* e : d->ScrollBox1->findChildren<QLineEdit*>()) header << e->text();
    for (int r = 1; r < d->StringGrid1->rowCount(); ++r) detailRows += !d->StringGrid1->cell(0, r).isEmpty();
    shoot(d, "store-limits-detail.png");
    messages->answer({true});
    for (auto* b : d->findChildren<QToolButton*>())
      if (b->text() == "设置为合计值(&H)") b->click();
    d->close();
  });
  barButton(*q, "每个仓库上下限(&M)")->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(kind, "单仓库上下限设置");
  EXPECT_EQ(goodsId, g0);
  EXPECT_EQ(where, "where storeid=store.id and goodsid=" + g0);
  EXPECT_TRUE(header.contains(number)) << header.join(",").toStdString();
  EXPECT_EQ(detailRows, stores);
  EXPECT_EQ(serverText("select uplimit||'/'||downlimit from goods where id=?", {g0}),
            QString("%1.0/%2.0").arg(4 * stores).arg(stores));
  EXPECT_EQ(q->StringGrid1->row(), row);
  EXPECT_EQ(q->StringGrid1->cell(0, row), g0);
  EXPECT_EQ(cell(*q, "库存上限", row), QString::number(4 * stores));
  EXPECT_EQ(cell(*q, "库存下限", row), QString::number(stores));
  EXPECT_TRUE(q->isEnabled());
}

// 生成盘点表 and 清空盘点表 over a store's list: the listed rows and no other store's; on an empty list
// the question for every store, No writing nothing and Yes every row.
TEST_F(StockActions, TheStocktakeSheetIsFrozenAndClearedForTheListOrEveryStore) {
  accountSetExec("UPDATE storegoods SET pdnumber=-1, pdmoney=-1, reallynumber=5, ifcheck='√'");
  const auto sheet = [this] { return column("storegoods", "pdnumber||'/'||pdmoney||'/'||reallynumber||'/'||ifcheck"); };
  const auto book = [this] { return column("storegoods", "kcnumber||'/'||kcmoney"); };
  const QMap<QString, QString> untouched = sheet();
  auto q = stocktake(store1Name);
  const QStringList keys = keysOf(*q);
  ASSERT_FALSE(keys.isEmpty());
  ASSERT_LT(keys.size(), untouched.size());

  messages->answer({false});
  barButton(*q, "生成盘点表(&M)")->click();
  EXPECT_EQ(messages->texts(), QStringList{"请确认是否生成当前所选的盘点数据？"});
  EXPECT_EQ(sheet(), untouched);

  messages->clear();
  messages->answer({true});
  q->RunAction("MakeStocktakeSheetClick", nullptr);
  EXPECT_EQ(messages->texts(), QStringList{"请确认是否生成当前所选的盘点数据？"});
  const QMap<QString, QString> books = book();
  for (const auto& [id, now] : sheet().asKeyValueRange()) {
    const QStringList p = now.split('/');
    if (keys.contains(id)) {
      EXPECT_EQ(p.at(0) + "/" + p.at(1), books.value(id)) << id.toStdString();
    } else {
      EXPECT_EQ(now, untouched.value(id)) << id.toStdString();
    }
  }
  for (int r : filledRows(*q)) EXPECT_EQ(cell(*q, "盘点数量", r), cell(*q, "库存数量", r));
  shoot(q.get(), "stocktake-frozen.png");
  const QStringList shown = querytest::gridRows(*q);
  run(*q);
  EXPECT_EQ(querytest::gridRows(*q), shown);

  // Cleared for the list: the four fields of the listed rows, their cells emptied.
  const QMap<QString, QString> frozen = sheet();
  messages->clear();
  messages->answer({true});
  barButton(*q, "清空盘点表(&E)")->click();
  EXPECT_EQ(messages->texts(), QStringList{"请确认是否清空当前所选的盘点数据？"});
  for (const auto& [id, now] : sheet().asKeyValueRange()) EXPECT_EQ(now, keys.contains(id) ? "0.0/0.0/0.0/ " : frozen.value(id)) << id.toStdString();
  for (int r : filledRows(*q))
    for (const char* caption : {"盘点数量", "实际数量", "已盘点"}) EXPECT_EQ(cell(*q, caption, r), "") << caption;

  // An empty list: every store's sheet, after the question.
  querytest::setEdit(*q, "商品编号", "没有这个商品");
  run(*q);
  ASSERT_TRUE(filledRows(*q).isEmpty());
  const QMap<QString, QString> cleared = sheet();
  messages->clear();
  messages->answer({false});
  q->RunAction("MakeStocktakeSheetClick", nullptr);
  EXPECT_EQ(messages->texts(), QStringList{"是否生成所有的盘点数据？"});
  EXPECT_EQ(sheet(), cleared);
  messages->clear();
  messages->answer({true});
  q->RunAction("MakeStocktakeSheetClick", nullptr);
  EXPECT_EQ(messages->texts(), QStringList({"是否生成所有的盘点数据？", "盘点表已生成。"}));
  for (const auto& [id, now] : sheet().asKeyValueRange()) {
    const QStringList p = now.split('/');
    EXPECT_EQ(p.at(0) + "/" + p.at(1), books.value(id)) << id.toStdString();
  }

  messages->clear();
  messages->answer({false});
  q->RunAction("ClearStocktakeClick", nullptr);
  EXPECT_EQ(messages->texts(), QStringList{"是否清空所有的盘点数据？"});
  EXPECT_NE(sheet().values().count("0.0/0.0/0.0/ "), untouched.size());
  messages->clear();
  messages->answer({true});
  q->RunAction("ClearStocktakeClick", nullptr);
  EXPECT_EQ(messages->texts(), QStringList{"是否清空所有的盘点数据？"});
  EXPECT_EQ(sheet().values().count("0.0/0.0/0.0/ "), untouched.size());
}

// 实际数量 by hand: the popup at the button, 单个输入 (also Enter on the grid) on to the next row,
// 批量输入 for every listed row; 条码盘点: three scans add 3, an unknown code changes nothing.
TEST_F(StockActions, CountedQuantitiesByHandAndByBarcode) {
  accountSetExec("UPDATE storegoods SET reallynumber=NULL, ifcheck=NULL");
  const auto counted = [this] { return column("storegoods", "coalesce(reallynumber*1.0,'')||'/'||coalesce(ifcheck,'')"); };
  const QMap<QString, QString> before = counted();
  auto q = stocktake(store1Name);
  const QList<int> listed = filledRows(*q);
  ASSERT_GE(listed.size(), 2);
  widgets::StringGrid& g = *q->StringGrid1;
  g.setCurrent(g.fixedCols(), listed.first());

  q->resize(1366, 768);
  QToolButton* button = barButton(*q, "实际数量(&N)");
  ASSERT_NE(button, nullptr);
  button->click();
  ASSERT_NE(q->PopupMenu1, nullptr);
  EXPECT_TRUE(q->PopupMenu1->isVisible());
  EXPECT_EQ(q->PopupMenu1->objectName(), "PopupMenu1");
  const QPoint at = button->mapToGlobal(QPoint(button->width() / 2, 0));
  EXPECT_EQ(q->PopupMenu1->pos().x(), at.x());
  QStringList items;
  for (QAction* a : q->PopupMenu1->actions()) items << a->text();
  EXPECT_EQ(items, QStringList({"单个输入", "批量输入"}));
  // The window with the popup drawn where it opened.
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) {
    QPixmap shot = q->grab();
    QPainter painter(&shot);
    painter.drawPixmap(q->mapFromGlobal(q->PopupMenu1->pos()), q->PopupMenu1->grab());
    painter.end();
    shot.save(QDir(dir).filePath("stocktake-popup.png"));
  }

  QStringList inputs;
  const QString shownFirst = cell(*q, "实际数量", listed.first());
  answerDialog("盘点数量", {"4"}, {}, &inputs);
  q->PopupMenu1->actions().at(0)->trigger();
  EXPECT_TRUE(script.done());
  q->PopupMenu1->hide();
  EXPECT_EQ(inputs, QStringList{shownFirst});
  const QString first = g.cell(0, listed.first());
  QMap<QString, QString> expected = before;
  expected[first] = "4.0/√";
  EXPECT_EQ(counted(), expected);
  EXPECT_EQ(cell(*q, "实际数量", listed.first()), "4");
  EXPECT_EQ(cell(*q, "已盘点", listed.first()), "√");
  EXPECT_EQ(g.row(), listed.at(1));

  // Enter on the grid: the same for the second row, preset from its cell.
  answerDialog("盘点数量", {"2.5"}, {}, &inputs);
  QTest::keyClick(&g, Qt::Key_Return);
  EXPECT_TRUE(script.done());
  expected[g.cell(0, listed.at(1))] = "2.5/√";
  EXPECT_EQ(counted(), expected);

  // 批量输入: every listed row, the selection stays.
  g.setCurrent(g.fixedCols(), listed.first());
  answerDialog("盘点数量", {"7"}, {}, &inputs);
  query::StockActions(*q).N2Click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(inputs, QStringList{"4"});
  EXPECT_EQ(g.row(), listed.first());
  for (int r : listed) {
    expected[g.cell(0, r)] = "7.0/√";
    EXPECT_EQ(cell(*q, "实际数量", r), "7");
  }
  EXPECT_EQ(counted(), expected);

  // Three scans of the last row's code (in another case), one unknown code, then cancelled.
  const int last = listed.last();
  const QString code = cell(*q, "商品编号", last);
  for (const QString& scanned : {code.toLower(), QString("没有这个编号"), code, code.toUpper()}) answerDialog("条码盘点", {scanned});
  cancelDialog();
  barButton(*q, "条码盘点(&T)")->click();
  EXPECT_TRUE(script.done());
  expected[g.cell(0, last)] = "10.0/√";
  EXPECT_EQ(counted(), expected);
  EXPECT_EQ(cell(*q, "实际数量", last), "10");
  EXPECT_EQ(g.row(), last);
  shoot(q.get(), "stocktake-counted.png");
  const QStringList shown = querytest::gridRows(*q);
  run(*q);
  EXPECT_EQ(querytest::gridRows(*q), shown);
}

// 镜片盘点: the lens grid in its mode for the stocktake's store; two filled cells counted into their
// rows, a lens the list does not show skipped without a message.
TEST_F(StockActions, LensCountsLandInTheirRows) {
  const QList<QVariantList> lenses =
      connection().open(1, "select id from goods where class like '/镜片%' order by id limit 3").rows;
  ASSERT_EQ(lenses.size(), 3);
  QStringList ids;
  for (const QVariantList& l : lenses) ids << db::valueText(l.value(0));
  const char* powers[][2] = {{"1.25", "0.50"}, {"2.00", "0.00"}, {"0.75", "0.25"}};
  for (int i = 0; i < 3; ++i) accountSetExec("UPDATE goods SET qgd=?, sgd=? WHERE id=?", {powers[i][0], powers[i][1], ids.at(i)});
  // Stock for the first two at store 1; the third, empty (no pieces, no money), is not listed there.
  accountSetExec("UPDATE storegoods SET kcnumber=3, kcmoney=30, reallynumber=NULL WHERE storeid=? AND goodsid IN (?, ?)", {store1, ids.at(0), ids.at(1)});
  accountSetExec("UPDATE storegoods SET kcnumber=0, kcmoney=0 WHERE goodsid=?", {ids.at(2)});
  const QMap<QString, QString> before = column("storegoods", "coalesce(reallynumber*1.0,'')");
  auto q = stocktake(store1Name);
  ASSERT_EQ(q->StocktakeStore, store1Name);
  QString mode, store;
  script.then([&](QWidget* m) {
    auto* p = qobject_cast<TFjpchoose*>(m);
    ASSERT_NE(p, nullptr) << m->metaObject()->className();
    mode = p->BatchMode;
    store = p->StoreName;
    shoot(p, "lens-stocktake.png");
    p->CellValues = {TFjpchoose::PowerKey("1.25", "0.50") + "=6", TFjpchoose::PowerKey("2.00", "0.00") + "=2",
                     TFjpchoose::PowerKey("0.75", "0.25") + "=9"};
    p->ResultSet.open(connection(), 1, "select * from goods where id in (" + ids.join(',') + ") order by id");
    p->Confirmed = true;
    p->accept();
  });
  barButton(*q, "镜片盘点(&J)")->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(mode, "镜片盘点");
  EXPECT_EQ(store, store1Name);
  EXPECT_EQ(TFjpchoose::PowerKey("1.25", "0.50"), "5*2");
  EXPECT_EQ(messages->texts(), QStringList());
  QMap<QString, QString> expected = before;
  const QString row0 = serverText("select id from storegoods where storeid=? and goodsid=?", {store1, ids.at(0)});
  const QString row1 = serverText("select id from storegoods where storeid=? and goodsid=?", {store1, ids.at(1)});
  expected[row0] = "6";
  expected[row1] = "2";
  EXPECT_EQ(column("storegoods", "coalesce(reallynumber*1.0,'')"), expected);
  EXPECT_EQ(cell(*q, "实际数量", rowOf(*q, row0)), "6");
  EXPECT_EQ(cell(*q, "已盘点", rowOf(*q, row1)), "√");

  // Cancelled: nothing.
  script.then([](QWidget* m) { qobject_cast<QDialog*>(m)->reject(); });
  q->RunAction("LensStocktakeClick", nullptr);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(column("storegoods", "coalesce(reallynumber*1.0,'')"), expected);
}

// Over the transport the server holds the limits to 库存上下限设置权限 and the sheet to 库存盘点权限.
TEST_F(StockActions, TheServerRefusesTheWritesWithoutTheRights) {
  ensureUserWithRights(81, "盘点员", {"库存盘点权限"});
  ensureUserWithRights(82, "限额员", {"库存上下限设置权限"});
  ensureUserWithRights(83, "无权员", {});
  const QString row = serverText("select min(id) from storegoods");
  accountSetExec("UPDATE storegoods SET reallynumber=1, uplimit=1");
  const std::vector<WriteCase> cases = {
      {"盘点员", "update storegoods set reallynumber=?, ifcheck='√' where id=?", true},
      {"盘点员", "update storegoods set pdnumber=kcnumber, pdmoney=kcmoney where id=?", true},
      {"盘点员", "update storegoods set uplimit=?, downlimit=0 where id=?", false},
      {"限额员", "update storegoods set uplimit=?, downlimit=0 where id=?", true},
      {"限额员", "update storegoods set reallynumber=?, ifcheck='√' where id=?", false},
      {"无权员", "update storegoods set reallynumber=?, ifcheck='√' where id=?", false},
      {"无权员", "update storegoods set pdnumber=kcnumber, pdmoney=kcmoney where id=?", false},
      {"无权员", "update goods set uplimit=?, downlimit=0 where id=?", false},
  };
  expectWritesAdmitted(cases, [&](const QString& sql) {
    return sql.contains("kcnumber") ? QVariantList{row.toLongLong()} : QVariantList{2, row.toLongLong()};
  });
  EXPECT_EQ(serverText("select reallynumber||'/'||uplimit from storegoods where id=?", {row}), "2.0/2.0");
}

}  // namespace
