// The price and discount edits of 商品价格查询 against the books of the demo set: the selected goods
// (the double-click and Enter too), the scope of the selected rows or of the whole result, the cells
// put in place and 进销差价 following them; and the server refusing the writes without 物价管理权限.
#include "querysmoke.h"

#include "client/dialogs/tfdialog.h"
#include "client/query/celltext.h"

#include <QCborMap>
#include <QItemSelectionModel>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace {

const QStringList kPriceCaptions{"零售价", "批发价", "售价3", "售价4", "调拨价", "最近进价"};
const QStringList kPrices{"lsprice", "price2", "price3", "price4", "dbprice", "jhprice"};
const QStringList kDiscounts{"lszk", "lszk1", "lszk2", "lszk3", "lszk4", "lszk5", "lszk6", "lszk7"};

class PriceActions : public querysmoke::QueryDemoSet {
 protected:
  void SetUp() override {
    querysmoke::QueryDemoSet::SetUp();
    // Prices that differ from goods to goods, with digits that binary floating point cannot hold.
    accountSetExec("UPDATE goods SET lsprice=20+id, price2=15.5+id, price3=7.5, price4=6.25, dbprice=12.1+id, jhprice=3.3+id, "
                   "lszk=0.95, lszk1=0.9, lszk2=0.85, lszk3=0.8, lszk4=0.75, lszk5=0.7, lszk6=0.65, lszk7=0.6");
  }

  std::unique_ptr<TFquery> priceList(const QString& condition = {}) {
    auto q = open("商品价格查询");
    q->Memo1->setPlainText(condition);
    run(*q);
    EXPECT_EQ(messages->texts(), QStringList());
    return q;
  }
  static void hideCaption(const QString& caption) {
    db::Connection local(TFquery::readsetPath());
    local.exec("UPDATE readset SET ifr='false' WHERE rname='商品价格自定义查询' AND setname='查询结果' AND cfname=?", {caption});
  }
  static QString cellOf(TFquery& q, const QString& caption, int row) { return q.StringGrid1->cell(columnOf(q, caption), row); }
  static QStringList keysOf(TFquery& q, const QList<int>& rows) {
    QStringList out;
    for (int r : rows) out << q.StringGrid1->cell(0, r);
    return out;
  }
  // Columns of every goods row, their texts joined by "|", by id.
  QMap<QString, QString> goodsColumns(const QStringList& columns) {
    QMap<QString, QString> out;
    const transport::OpenResult result = connection().open(1, "select id, " + columns.join(", ") + " from goods");
    for (const QVariantList& r : result.rows) {
      QStringList values;
      for (int i = 1; i < r.size(); ++i) values << db::valueText(r.value(i));
      out.insert(db::valueText(r.value(0)), values.join('|'));
    }
    return out;
  }
  // The next input dialog: its kind checked, its inputs kept, the named edits typed over, then OK
  // (or cancel).
  void answerDialog(const QString& kind, const QMap<QString, QString>& edits, QStringList* inputs = nullptr, bool ok = true,
                    const QString& pictureName = {}) {
    script.then([kind, edits, inputs, ok, pictureName](QWidget* w) {
      auto* d = qobject_cast<TFdialog*>(w);
      ASSERT_NE(d, nullptr) << w->metaObject()->className();
      EXPECT_EQ(d->DialogKind, kind);
      if (inputs) *inputs = d->Inputs;
      for (const auto& [name, text] : edits.asKeyValueRange()) {
        auto* e = qobject_cast<QLineEdit*>(d->control(name));
        ASSERT_NE(e, nullptr) << name.toStdString();
        e->setText(text);
      }
      if (!pictureName.isEmpty()) picture(d, pictureName);
      if (ok) d->OkClick();
      else d->CancelClick();
    });
  }
  // The rows from..to selected as a clerk does: the first clicked, Shift+Down to the last.
  static void selectRows(TFquery& q, int from, int to) {
    widgets::StringGrid* g = q.StringGrid1;
    g->setCurrent(g->fixedCols(), from);
    for (int r = from; r < to; ++r) QTest::keyClick(g, Qt::Key_Down, Qt::ShiftModifier);
    const auto block = g->selectedBlock();
    ASSERT_TRUE(block.has_value());
    ASSERT_EQ(block->top, from);
    ASSERT_EQ(block->bottom, to);
  }
  static double number(const QString& text) { return db::parseNumber(text).value_or(std::nan("")); }
};

// 修改价格 by a double-click on a list without 售价3: the dialog shows the row's cells and the goods'
// own 售价3, which confirming keeps; the row's cells and 进销差价 take the answers, the selection moves
// on; a 售价3 typed over is written; a cancel writes nothing and moves on too.
TEST_F(PriceActions, EditPriceKeepsAPriceTheListDoesNotShow) {
  hideCaption("售价3");
  auto q = priceList();
  ASSERT_LT(columnOf(*q, "售价3"), 0);
  q->resize(1366, 768);
  const QList<int> listed = filledRows(*q);
  ASSERT_GE(listed.size(), 3);
  const int row = listed.at(1);
  const QString id = q->StringGrid1->cell(0, row);
  accountSetExec("UPDATE goods SET price3=7.35 WHERE id=?", {id});
  const QMap<QString, QString> before = goodsColumns(kPrices);
  const QStringList shownBefore = querytest::gridRows(*q);
  QStringList preset;
  for (const QString& caption : kPriceCaptions) preset << (caption == "售价3" ? "7.35" : cellOf(*q, caption, row));

  // The double-click on the row, where the clerk clicks it.
  widgets::StringGrid* g = q->StringGrid1;
  const QPoint at = g->visualRect(g->model()->index(row - 1, columnOf(*q, "商品全名"))).center();
  QStringList inputs;
  answerDialog("修改商品价格", {{"edit1", "36.8"}, {"edit2", "30"}, {"edit4", "9.99"}, {"edit5", "28"}, {"edit6", "21.7"}}, &inputs, true,
               "price-dialog.png");
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
  ASSERT_EQ(g->row(), row);
  QMouseEvent twice(QEvent::MouseButtonDblClick, at, g->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(g->viewport(), &twice);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(inputs, preset);
  QMap<QString, QString> expected = before;
  expected[id] = "36.8|30|7.35|9.99|28|21.7";
  EXPECT_EQ(goodsColumns(kPrices), expected);
  const std::pair<const char*, const char*> cells[] = {{"零售价", "36.8"}, {"批发价", "30"},    {"售价4", "9.99"},
                                                       {"调拨价", "28"},   {"最近进价", "21.7"}, {"进销差价", "15.1"}};
  for (const auto& [caption, text] : cells) EXPECT_EQ(cellOf(*q, caption, row), text) << caption;
  EXPECT_EQ(g->row(), row + 1);
  picture(q.get(), "price-list-edited.png");
  // No other row changed.
  QStringList shown = querytest::gridRows(*q);
  QStringList was = shownBefore;
  shown.removeAt(listed.indexOf(row));
  was.removeAt(listed.indexOf(row));
  EXPECT_EQ(shown, was);

  // Enter on the next row: 售价3 typed over is written.
  const QString next = g->cell(0, row + 1);
  answerDialog("修改商品价格", {{"edit3", "8"}}, &inputs);
  QTest::keyClick(g, Qt::Key_Return);
  EXPECT_EQ(inputs.at(2), "7.5");
  EXPECT_EQ(serverText("select price3 from goods where id=?", {next}), "8");
  EXPECT_EQ(g->row(), row + 2);

  // Cancelled: nothing written, the selection still moves on.
  const QMap<QString, QString> kept = goodsColumns(kPrices);
  answerDialog("修改商品价格", {{"edit1", "1"}}, nullptr, false);
  q->RunAction("EditPriceClick", nullptr);
  EXPECT_EQ(goodsColumns(kPrices), kept);
  EXPECT_EQ(g->row(), row + 3);

  // On the grid's last row the selection stays.
  const int last = g->rowCount() - 1;
  if (!g->cell(0, last).isEmpty()) {
    g->setCurrent(g->fixedCols(), last);
    answerDialog("修改商品价格", {}, nullptr, false);
    q->RunAction("EditPriceClick", nullptr);
    EXPECT_EQ(g->row(), last);
  }
  EXPECT_TRUE(script.done());
}

// 进销差价 follows only when 零售价, 最近进价 and 进销差价 are all shown.
TEST_F(PriceActions, TheMarginFollowsOnlyWithItsThreeColumns) {
  const struct Case {
    const char* hidden;
    bool follows;
  } cases[] = {{"", true}, {"零售价", false}, {"最近进价", false}, {"进销差价", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hidden);
    if (*c.hidden) hideCaption(QString::fromUtf8(c.hidden));
    auto q = priceList();
    const int row = filledRows(*q).first();
    q->StringGrid1->setCurrent(q->StringGrid1->fixedCols(), row);
    const QString margin = columnOf(*q, "进销差价") >= 0 ? cellOf(*q, "进销差价", row) : QString();
    answerDialog("修改商品价格", {{"edit1", "50.5"}, {"edit6", "20.2"}});
    q->RunAction("EditPriceClick", nullptr);
    EXPECT_EQ(goodsColumns({"lsprice", "jhprice"}).value(q->StringGrid1->cell(0, row)), "50.5|20.2");
    if (columnOf(*q, "进销差价") >= 0) { EXPECT_EQ(cellOf(*q, "进销差价", row), c.follows ? "30.3" : margin); }
    if (*c.hidden) {
      db::Connection local(TFquery::readsetPath());
      local.exec("UPDATE readset SET ifr='true' WHERE rname='商品价格自定义查询' AND setname='查询结果' AND cfname=?", {QString::fromUtf8(c.hidden)});
    }
  }
  EXPECT_TRUE(script.done());
}

// 统一打折 with one row selected on a list without conditions multiplies the stored prices of every
// goods row by the rates (0.9 lowers by ten percent, 1 keeps); the cells become rate times what they
// showed and 进销差价 follows; the selection stays.
TEST_F(PriceActions, UniformDiscountOverTheWholeList) {
  auto q = priceList();
  const QList<int> listed = filledRows(*q);
  ASSERT_EQ(listed.size(), goodsColumns({"id"}).size());
  widgets::StringGrid* g = q->StringGrid1;
  g->setCurrent(g->fixedCols(), listed.at(1));
  std::map<QString, QList<double>> stored;
  const transport::OpenResult storedRows = connection().open(1, "select id, lsprice, price2, price3, price4, dbprice, jhprice from goods");
  for (const QVariantList& r : storedRows.rows)
    for (int i = 1; i <= 6; ++i) stored[db::valueText(r.value(0))] << r.value(i).toDouble();
  QMap<int, QStringList> cells;
  for (int r : listed)
    for (const QString& caption : kPriceCaptions) cells[r] << cellOf(*q, caption, r);

  QStringList inputs;
  answerDialog("修改商品折扣", {{"edit1", "0.9"}, {"edit2", "1"}, {"edit3", "0.5"}, {"edit4", ""}, {"edit5", "1.1"}, {"edit6", "0.8"}}, &inputs,
               true, "discount-dialog.png");
  QToolButton* button = nullptr;
  for (auto* b : q->Panel2->findChildren<QToolButton*>())
    if (b->text() == "统一打折(&D)") button = b;
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  button->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(inputs, QStringList(6, "1"));
  const double rates[] = {0.9, 1, 0.5, 1, 1.1, 0.8};
  const transport::OpenResult multiplied = connection().open(1, "select id, lsprice, price2, price3, price4, dbprice, jhprice from goods");
  for (const QVariantList& r : multiplied.rows) {
    const QString id = db::valueText(r.value(0));
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(r.value(i).toDouble(), stored[id].at(i - 1) * rates[i - 1]) << id.toStdString() << " " << i;
  }
  for (int r : listed) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cellOf(*q, kPriceCaptions.at(i), r), query::general(number(cells[r].at(i)) * rates[i]));
    EXPECT_EQ(cellOf(*q, "进销差价", r),
              query::general(number(cellOf(*q, "零售价", r)) - number(cellOf(*q, "最近进价", r))));
  }
  // 21 x 0.9 = 18.9 as the cell shows it, though binary floating point gives 18.900000000000002.
  const int first = rowOf(*q, "1");
  if (first > 0) { EXPECT_EQ(cellOf(*q, "零售价", first), "18.9"); }
  EXPECT_EQ(g->row(), listed.at(1));
  q->resize(1366, 768);
  picture(q.get(), "price-list-discounted.png");
}

// 统一价格 with rows 3 to 5 selected sets exactly those three goods, though the list shows other goods
// of the same category; the cells of those rows take the answers, the others keep theirs.
TEST_F(PriceActions, UniformPriceOverTheSelectedRows) {
  auto q = priceList();
  const QList<int> listed = filledRows(*q);
  ASSERT_GE(listed.size(), 6);
  selectRows(*q, 3, 5);
  const QStringList chosen = keysOf(*q, {3, 4, 5});
  const QString category = serverText("select class from goods where id=?", {chosen.first()});
  ASSERT_GT(serverText("select count(*) from goods where class=?", {category}).toInt(), 1);
  const QMap<QString, QString> before = goodsColumns(kPrices);
  const QStringList rowsBefore = querytest::gridRows(*q);
  ASSERT_EQ(q->StringGrid1->row(), 5);
  QStringList preset;
  for (const QString& caption : kPriceCaptions) preset << cellOf(*q, caption, 5);

  QStringList inputs;
  answerDialog("修改商品价格", {{"edit1", "88"}, {"edit2", "77"}, {"edit3", "66"}, {"edit4", "55"}, {"edit5", "44"}, {"edit6", "33.3"}}, &inputs);
  q->RunAction("UniformPriceClick", nullptr);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(inputs, preset);
  QMap<QString, QString> expected = before;
  for (const QString& id : chosen) expected[id] = "88|77|66|55|44|33.3";
  EXPECT_EQ(goodsColumns(kPrices), expected);
  const QStringList rowsAfter = querytest::gridRows(*q);
  for (int r : listed) {
    if (r >= 3 && r <= 5) {
      EXPECT_EQ(cellOf(*q, "零售价", r), "88");
      EXPECT_EQ(cellOf(*q, "最近进价", r), "33.3");
      EXPECT_EQ(cellOf(*q, "进销差价", r), "54.7");
    } else {
      EXPECT_EQ(rowsAfter.at(listed.indexOf(r)), rowsBefore.at(listed.indexOf(r))) << r;
    }
  }
  // The selection stays on the block.
  const auto block = q->StringGrid1->selectedBlock();
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->top, 3);
  EXPECT_EQ(block->bottom, 5);
}

// One row selected on a list whose condition names goods.class: 统一价格 and 统一零售折扣 reach exactly
// the listed goods; a price the list does not show is preset from the selected goods and, left as it
// was, every goods keeps its own.
TEST_F(PriceActions, TheResultScopeReachesExactlyTheListedGoods) {
  const QString category = serverText("select class from goods where id=?", {goods.first()});
  hideCaption("售价4");
  accountSetExec("UPDATE goods SET price4=id+0.25");
  auto q = priceList("商品类别 [包含] '" + category + "'");
  ASSERT_TRUE(q->CurrentSql.contains("goods.class"));
  const QList<int> listed = filledRows(*q);
  const QStringList keys = keysOf(*q, listed);
  ASSERT_FALSE(keys.isEmpty());
  const int all = int(goodsColumns({"id"}).size());
  ASSERT_LT(keys.size(), all);
  q->StringGrid1->setCurrent(q->StringGrid1->fixedCols(), listed.last());
  const QMap<QString, QString> prices = goodsColumns(kPrices);
  const QMap<QString, QString> discounts = goodsColumns(kDiscounts);

  QStringList inputs;
  answerDialog("修改商品价格", {{"edit1", "99"}}, &inputs);
  q->RunAction("UniformPriceClick", nullptr);
  EXPECT_EQ(inputs.at(3), db::formatNumber(keys.last().toInt() + 0.25));
  const QMap<QString, QString> pricesAfter = goodsColumns(kPrices);
  for (const auto& [id, text] : pricesAfter.asKeyValueRange()) {
    QStringList was = prices.value(id).split('|');
    if (keys.contains(id)) {
      was[0] = "99";
      for (int i : {1, 2, 4, 5}) was[i] = db::formatNumber(number(cellOf(*q, kPriceCaptions.at(i), listed.last())));
    }
    EXPECT_EQ(text, was.join('|')) << id.toStdString();
  }
  for (int r : listed) EXPECT_EQ(cellOf(*q, "零售价", r), "99");

  // 统一零售折扣: preset from the selected goods' row, written to the listed goods alone.
  answerDialog("修改零售折扣", {{"edit1", "0.88"}, {"edit8", "0.5"}}, &inputs);
  q->RunAction("UniformRetailDiscountClick", nullptr);
  EXPECT_EQ(inputs, QStringList({"0.95", "0.9", "0.85", "0.8", "0.75", "0.7", "0.65", "0.6"}));
  const QMap<QString, QString> discountsAfter = goodsColumns(kDiscounts);
  for (const auto& [id, text] : discountsAfter.asKeyValueRange())
    EXPECT_EQ(text, keys.contains(id) ? "0.88|0.9|0.85|0.8|0.75|0.7|0.65|0.5" : discounts.value(id)) << id.toStdString();
  for (int r : listed) {
    EXPECT_EQ(cellOf(*q, "零售折扣", r), "0.88");
    EXPECT_EQ(cellOf(*q, "七级会员折扣", r), "0.5");
  }
  // What the grid shows is what is stored: the list run again reads the same cells.
  const QStringList shown = querytest::gridRows(*q);
  run(*q);
  EXPECT_EQ(querytest::gridRows(*q), shown);
  EXPECT_TRUE(script.done());
}

// 修改零售折扣 presets from the stored goods row, writes that goods alone and moves on; two rows
// selected, 统一零售折扣 writes both and leaves the selection.
TEST_F(PriceActions, RetailDiscountsOfTheRowAndOfTheSelectedRows) {
  auto q = priceList();
  const QList<int> listed = filledRows(*q);
  ASSERT_GE(listed.size(), 4);
  const QString id = q->StringGrid1->cell(0, 1);
  accountSetExec("UPDATE goods SET lszk3=0.123 WHERE id=?", {id});  // the cell still shows the old value
  q->StringGrid1->setCurrent(q->StringGrid1->fixedCols(), 1);
  const QMap<QString, QString> before = goodsColumns(kDiscounts);
  QStringList inputs;
  answerDialog("修改零售折扣", {{"edit1", "0.9"}, {"edit2", ""}}, &inputs);
  q->RunAction("EditRetailDiscountClick", nullptr);
  EXPECT_EQ(inputs.at(3), "0.123");
  QMap<QString, QString> expected = before;
  expected[id] = "0.9|0|0.85|0.123|0.75|0.7|0.65|0.6";
  EXPECT_EQ(goodsColumns(kDiscounts), expected);
  EXPECT_EQ(cellOf(*q, "零售折扣", 1), "0.9");
  EXPECT_EQ(cellOf(*q, "一级会员折扣", 1), "0");
  EXPECT_EQ(cellOf(*q, "三级会员折扣", 1), "0.123");
  EXPECT_EQ(q->StringGrid1->row(), 2);

  selectRows(*q, 3, 4);
  answerDialog("修改零售折扣", {{"edit5", "0.5"}});
  q->RunAction("UniformRetailDiscountClick", nullptr);
  expected = goodsColumns(kDiscounts);
  for (const QString& k : keysOf(*q, {3, 4})) {
    EXPECT_TRUE(expected.value(k).endsWith("|0.5|0.7|0.65|0.6")) << expected.value(k).toStdString();
    EXPECT_EQ(cellOf(*q, "四级会员折扣", rowOf(*q, k)), "0.5");
  }
  EXPECT_EQ(serverText("select count(*) from goods where lszk4=0.5"), "2");
  EXPECT_EQ(q->StringGrid1->row(), 4);
  EXPECT_TRUE(script.done());
}

// Over the transport the server holds the price and discount columns to 物价管理权限, also in the
// forms the actions send (the listed keys, the stored values multiplied).
TEST_F(PriceActions, TheServerRefusesPriceWritesWithoutTheRight) {
  ensureUserWithRights(81, "物价员", {"物价管理权限"});
  ensureUserWithRights(82, "库管员", {"库存上下限设置权限", "库存盘点权限", "商品价格查询权限"});
  const QString one = goods.first();
  const QString listedKeys = "[" + one + "]";
  const std::vector<WriteCase> cases = {
      {"库管员", "update goods set lsprice=? where id=?", false},
      {"库管员", "update goods set lsprice=lsprice*? where goods.id in (select value from json_each(?))", false},
      {"库管员", "update goods set lszk=? where id=?", false},
      {"物价员", "update goods set name=? where id=?", false},
      {"物价员", "update goods set lsprice=lsprice*? where goods.id in (select value from json_each(?))", true},
      {"物价员", "update goods set price3=?, lszk7=? where id=?", true},
  };
  const QString pricesBefore = goodsColumns(kPrices + QStringList{"name"}).value(one);
  expectWritesAdmitted(
      cases,
      [&](const QString& sql) {
        if (sql.contains("json_each")) return QVariantList{0.5, listedKeys};
        if (sql.contains("name=")) return QVariantList{"改名", one.toLongLong()};
        if (sql.contains("price3")) return QVariantList{9.5, 0.55, one.toLongLong()};
        return QVariantList{1.0, one.toLongLong()};
      },
      [&] { EXPECT_EQ(goodsColumns(kPrices + QStringList{"name"}).value(one), pricesBefore); });
  QStringList was = pricesBefore.split('|');
  EXPECT_EQ(goodsColumns({"lsprice", "price3", "lszk7", "name"}).value(one),
            QStringList({db::formatNumber(number(was.at(0)) * 0.5), "9.5", "0.55", was.at(6)}).join('|'));

  // The window's own connection logged in as 库管员: 修改价格 is refused by the server, the refusal is
  // shown, and neither the books nor the row change.
  auto q = priceList();
  const int row = filledRows(*q).first();
  q->StringGrid1->setCurrent(q->StringGrid1->fixedCols(), row);
  QCborMap login;
  login.insert(QStringLiteral("name"), QStringLiteral("库管员"));
  login.insert(QStringLiteral("password"), QString());
  connection().request("login", login);
  const QMap<QString, QString> before = goodsColumns(kPrices);
  const QStringList shown = querytest::gridRows(*q);
  messages->clear();
  answerDialog("修改商品价格", {{"edit1", "1"}});
  for (auto* b : q->Panel2->findChildren<QToolButton*>())
    if (b->text() == "修改价格(&E)") b->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(messages->texts().size(), 1);
  EXPECT_EQ(goodsColumns(kPrices), before);
  EXPECT_EQ(querytest::gridRows(*q), shown);
}

}  // namespace
