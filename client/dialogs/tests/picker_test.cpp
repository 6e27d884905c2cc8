// The record picker and the category picker against a real server on a fresh root, with the few
// records each test needs written through the server's writers.
#include "client/tests/clientfixture.h"

#include "client/dialogs/tfcchoose.h"
#include "client/dialogs/tfchoose.h"
#include "client/widgets/stringgrid.h"
#include "common/textformats.h"
#include "server/records/wire/methods.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "client/widgets/categorytree.h"

namespace {

class PickerTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    records::registerMethods();
    startServer();
    makeClient();
    startUpAsSuperUser();
    ASSERT_TRUE(script.done());
  }

  QString add(const QString& wname, const common::TextItems& record) { return addRecord(wname, record); }
  void setTree(const QString& name, const QString& text) {
    accountSetExec("update t_blob set f_value=? where f_name=?", {text, name});
  }
  qint64 serverInt(const QString& sql, const QVariantList& params = {}) {
    return module->SocketConnection1.open(1, sql, params).rows.value(0).value(0).toLongLong();
  }
  int localWidth(const QString& rname, const QString& caption) {
    db::Connection c(QDir(dataDir).filePath("readset.db"));
    return int(c.scalar("SELECT width FROM readset WHERE rname=? AND setname='查询结果' AND cfname=?", {rname, caption})
                   .toLongLong());
  }
  // The filled rows of the grid: the texts of the shown columns, joined by "|".
  static QStringList rows(TFchoose* p) {
    QStringList out;
    widgets::StringGrid* g = p->StringGrid1;
    for (int r = 1; r < g->rowCount(); ++r) {
      if (g->cell(0, r).isEmpty()) continue;
      QStringList cells;
      for (int c = g->fixedCols() - 1; c < g->colCount(); ++c) cells << g->cell(c, r);  // from 行号
      out << cells.join("|");
    }
    return out;
  }
  static void key(QWidget* w, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  }
  static void selectNode(TFchoose* p, const QString& path) {
    for (QTreeWidgetItemIterator it(p->TreeView1); *it; ++it)
      if (widgets::CategoryPath(*it) == path) return p->TreeView1->setCurrentItem(*it);
    FAIL() << "no node " << path.toStdString();
  }
  static void picture(QWidget* w, const QString& name) {
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w->grab().save(QDir(dir).filePath(name));
  }
};

TEST_F(PickerTest, CustomerKindWithAConditionListsAndReturnsItsRowAndTheTreeNarrowsTheList) {
  setTree("客商类别", "零售客户\r\n\t会员\r\n批发客户\r\n供货商\r\n");
  const QString zhang = add("零售客户录入", {{"number", "K001"}, {"name", "张三"}, {"class", "/零售客户"}, {"jf", "12.3456"}});
  const QString li = add("零售客户录入", {{"number", "K002"}, {"name", "李四"}, {"class", "/零售客户/会员"}});
  add("批发客户录入", {{"number", "P001"}, {"name", "张记批发"}, {"class", "/批发客户"}});

  {  // An opener's condition: the list shows at once, and a choice without a node returns no index.
    TFchoose picker;
    picker.ChooseKind = "零售客户选择";
    picker.ChooseParam = "name like '%张三%'";
    script.then([&](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      ASSERT_EQ(p, &picker);
      EXPECT_EQ(w->windowTitle(), "往来客商选择" + TFchoose::kHint);
      EXPECT_EQ(p->StringGrid1->cell(1, 0), "行号");
      EXPECT_EQ(p->StringGrid1->colWidth(0), -1);
      // Points are cut, not rounded, to two decimals.
      EXPECT_EQ(rows(p), QStringList{"1|K001|张三||||12.34|0"});
      EXPECT_EQ(p->StringGrid1->cell(0, 1), zhang);
      // 修改 and 删除 take the places of 选 and 不选.
      EXPECT_EQ(p->SpeedButton1->text(), "修改(&E)");
      EXPECT_TRUE(p->SpeedButton1->isEnabled());
      key(p->StringGrid1, Qt::Key_Return);
    });
    picker.exec();
    EXPECT_TRUE(picker.Chosen);
    ASSERT_EQ(picker.ResultSet.rowCount(), 1);
    EXPECT_EQ(picker.ResultSet.text(0, "name"), "张三");
    EXPECT_EQ(picker.ResultSet.text(0, "class"), "/零售客户");  // every column of the table
    EXPECT_EQ(picker.ChooseParam, "");
  }
  {  // No condition: empty until a node is chosen; the node narrows the list to its own class.
    TFchoose picker;
    picker.ChooseKind = "零售客户选择";
    script.then([&](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      EXPECT_TRUE(rows(p).isEmpty());
      EXPECT_EQ(p->StringGrid1->rowCount(), 17);
      selectNode(p, "/零售客户");
      EXPECT_EQ(rows(p), QStringList{"1|K001|张三||||12.34|0"});
      selectNode(p, "/零售客户/会员");
      EXPECT_EQ(rows(p).size(), 1);
      EXPECT_EQ(p->StringGrid1->cell(0, 1), li);
      EXPECT_EQ(p->StringGrid1->rowCount(), 2);
      picture(w, "picker-customers.png");
      p->SpeedButton4Click();
    });
    picker.exec();
    EXPECT_TRUE(picker.Chosen);
    EXPECT_EQ(picker.ResultSet.text(0, "name"), "李四");
    EXPECT_EQ(picker.ChooseParam, "itemindex=1");
  }
  {  // The customer kinds ignore an opening index: the list stays empty.
    TFchoose picker;
    picker.ChooseKind = "零售客户选择";
    picker.ChooseParam = "itemindex=1";
    script.then([&](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      EXPECT_TRUE(rows(p).isEmpty());
      EXPECT_TRUE(p->TreeView1->selectedItems().isEmpty());
      key(p->StringGrid1, Qt::Key_Escape);
    });
    picker.exec();
    EXPECT_FALSE(picker.Chosen);
    EXPECT_EQ(picker.ResultSet.rowCount(), 0);
  }
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
}

TEST_F(PickerTest, GoodsTickedAcrossCategoriesComeBackTogetherInTickOrder) {
  const QString a = add("镜架录入", {{"number", "J01"}, {"name", "甲镜架"}, {"class", "/镜架"}});
  const QString b = add("镜架录入", {{"number", "J02"}, {"name", "乙镜架"}, {"class", "/镜架"}});
  const QString lens = add("镜片录入", {{"number", "P01"}, {"name", "丙镜片"}, {"class", "/镜片"}});
  const qint64 before = serverInt("select coalesce(xzcs,0) from goods where id=?", {b});

  TFchoose picker;
  picker.ChooseKind = "商品选择";
  picker.setWindowTitle("商品选择");
  script.then([&](QWidget* w) {
    auto* p = qobject_cast<TFchoose*>(w);
    EXPECT_TRUE(rows(p).isEmpty());  // goods wait for a category or a search
    EXPECT_TRUE(p->SpeedButton9->isVisible());
    EXPECT_TRUE(p->SpeedButton1->isEnabled());
    // 选中 with nothing ticked does nothing.
    selectNode(p, "/镜架");
    ASSERT_EQ(rows(p), QStringList({"1||J01|甲镜架", "2||J02|乙镜架"}));
    p->StringGrid1->setCurrent(3, 1);
    p->SpeedButton4Click();
    EXPECT_TRUE(p->isVisible());
    // Tick 乙 by a double click, then 甲 and take 甲 off again.
    p->StringGrid1->setCurrent(3, 2);
    p->StringGrid1DblClick();
    p->StringGrid1->setCurrent(3, 1);
    p->SpeedButton1Click();
    p->SpeedButton5Click();
    EXPECT_EQ(rows(p), QStringList({"1||J01|甲镜架", "2|  √|J02|乙镜架"}));
    selectNode(p, "/镜片");
    ASSERT_EQ(rows(p), QStringList{"1||P01|丙镜片"});
    selectNode(p, "/镜架");
    EXPECT_EQ(rows(p)[1], "2|  √|J02|乙镜架");  // ticks survive a category change
    selectNode(p, "/镜片");
    picture(w, "picker-goods.png");
    // Enter ticks the row and chooses at once.
    p->StringGrid1->setCurrent(3, 1);
    key(p->StringGrid1, Qt::Key_Return);
  });
  picker.exec();
  EXPECT_TRUE(picker.Chosen);
  EXPECT_EQ(picker.SelectedIds, QStringList({b, lens}));
  ASSERT_EQ(picker.ResultSet.rowCount(), 2);
  // Ordered by the pinyin of the names: 丙 (bing) before 乙 (yi).
  EXPECT_EQ(picker.ResultSet.text(0, "id"), lens);
  EXPECT_EQ(picker.ResultSet.text(1, "id"), b);
  EXPECT_EQ(picker.ChooseParam, "itemindex=1");  // /镜片 is the second node of the goods tree
  // Each tick counts a choice downwards; the tick taken off gave its count back.
  EXPECT_EQ(serverInt("select xzcs from goods where id=?", {b}), before - 1);
  EXPECT_EQ(serverInt("select xzcs from goods where id=?", {lens}), -1);
  EXPECT_EQ(serverInt("select xzcs from goods where id=?", {a}), 0);
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
}

TEST_F(PickerTest, AnOpeningNodeLoadsItsListAndResizedWidthsPersist) {
  setTree("职员类别", "店员\r\n\t验光师\r\n\t收银员\r\n后勤\r\n");
  add("员工录入", {{"number", "Y01"}, {"name", "王验光"}, {"class", "/店员/验光师"}});
  add("员工录入", {{"number", "Y02"}, {"name", "赵收银"}, {"class", "/店员/收银员"}});
  const int before = localWidth("员工选择", "职员姓名");

  {  // Closing without a resize writes nothing.
    TFchoose picker;
    picker.ChooseKind = "员工选择";
    script.then([&](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      EXPECT_EQ(rows(p).size(), 2);  // staff list at once
      p->SpeedButton3Click();
    });
    picker.exec();
    EXPECT_EQ(localWidth("员工选择", "职员姓名"), before);
  }
  {
    TFchoose picker;
    picker.ChooseKind = "员工选择";
    picker.ChooseParam = "itemindex=1";
    script.then([&](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      ASSERT_EQ(p->TreeView1->selectedItems().size(), 1);
      EXPECT_EQ(widgets::CategoryPath(p->TreeView1->selectedItems().first()), "/店员/验光师");
      EXPECT_TRUE(p->TreeView1->topLevelItem(0)->isExpanded());
      EXPECT_EQ(rows(p), QStringList{"1|Y01|王验光|/店员/验光师|"});
      // The user widens the name column.
      const int name = p->StringGrid1->fixedCols() + 1;
      ASSERT_EQ(p->StringGrid1->cell(name, 0), "职员姓名");
      p->StringGrid1->horizontalHeader()->resizeSection(name, before + 45);
      p->reject();
    });
    picker.exec();
    EXPECT_FALSE(picker.Chosen);
    EXPECT_EQ(localWidth("员工选择", "职员姓名"), before + 45);
    EXPECT_EQ(localWidth("员工选择", "职员编号"), 80);  // the others keep theirs
  }
  {  // An index past the nodes selects none and lists nothing; the next picker shows the new width.
    TFchoose picker;
    picker.ChooseKind = "员工选择";
    picker.ChooseParam = "itemindex=9";
    script.then([&](QWidget* w) {
      auto* p = qobject_cast<TFchoose*>(w);
      EXPECT_TRUE(p->TreeView1->selectedItems().isEmpty());
      EXPECT_TRUE(rows(p).isEmpty());
      EXPECT_EQ(p->StringGrid1->colWidth(p->StringGrid1->fixedCols() + 1), before + 45);
      p->reject();
    });
    picker.exec();
  }
  EXPECT_TRUE(script.done());
}

TEST_F(PickerTest, CategoryPickerChoosesClearsAndConfirms) {
  setTree("客商类别", "零售客户\r\n\t会员\r\n批发客户\r\n供货商\r\n");
  {
    TFcchoose picker;
    picker.CategoryKind = "批发客户类别";
    script.then([&](QWidget* w) {
      auto* p = qobject_cast<TFcchoose*>(w);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(w->windowTitle(), "往来客商类别选择" + TFcchoose::kHint);
      EXPECT_EQ(p->TreeView1->topLevelItemCount(), 3);
      p->TreeView1->setCurrentItem(p->TreeView1->topLevelItem(0)->child(0));
      key(p->TreeView1, Qt::Key_Return);  // Enter in the tree chooses the node
      EXPECT_EQ(p->Memo1->text(), "/零售客户/会员");
      picture(w, "category-picker.png");
      key(p->Memo1, Qt::Key_Return);  // Enter in the path confirms
    });
    picker.exec();
    EXPECT_TRUE(picker.Chosen);
    EXPECT_EQ(picker.CategoryPath, "/零售客户/会员");
  }
  {  // 选中, 清除, 确定: a confirmed empty path.
    TFcchoose picker;
    picker.CategoryKind = "零售客户类别";
    script.then([&](QWidget* w) {
      auto* p = qobject_cast<TFcchoose*>(w);
      p->SpeedButton4Click();
      EXPECT_EQ(p->Memo1->text(), "/零售客户");
      p->SpeedButton7Click();
      p->SpeedButton5Click();
    });
    picker.exec();
    EXPECT_TRUE(picker.Chosen);
    EXPECT_EQ(picker.CategoryPath, "");
  }
  {  // Esc leaves nothing chosen; an unknown kind shows an empty tree.
    TFcchoose picker;
    picker.CategoryKind = "没有的类别";
    script.then([&](QWidget* w) {
      auto* p = qobject_cast<TFcchoose*>(w);
      EXPECT_EQ(p->TreeView1->topLevelItemCount(), 0);
      key(p->TreeView1, Qt::Key_Escape);
    });
    picker.exec();
    EXPECT_FALSE(picker.Chosen);
  }
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
}

TEST_F(PickerTest, StockColumnOfOneStoreAndThePricesOfOneGoodsRow) {
  const QString shop = add("分店仓库录入", {{"number", "01"}, {"name", "总店"}});
  add("分店仓库录入", {{"number", "02"}, {"name", "分店"}});
  const QString a = add("镜架录入", {{"number", "J01"}, {"name", "甲镜架"}, {"class", "/镜架"}, {"lsprice", "100"}, {"price2", "80.5"}});
  add("镜架录入", {{"number", "J02"}, {"name", "乙镜架"}, {"class", "/镜架"}});
  accountSetExec("update storegoods set kcnumber=3.456 where goodsid=? and storeid=?", {a, shop});
  accountSetExec("update goods set price3=null where id=?", {a});

  auto stockRows = [&](const QString& storeId, const QString& mode) {
    TFchoose picker;
    picker.ChooseKind = "商品选择";
    picker.ChooseMode = mode;
    picker.StoreId = storeId;
    picker.ChooseParam = "goods.class like '/镜架%'";
    QStringList out;
    script.then([&](QWidget* w) {
      out = rows(qobject_cast<TFchoose*>(w));
      out.prepend(qobject_cast<TFchoose*>(w)->StringGrid1->cell(qobject_cast<TFchoose*>(w)->StringGrid1->colCount() - 1, 0));
      qobject_cast<TFchoose*>(w)->reject();
    });
    picker.exec();
    return out;
  };
  // The store's stock beside the goods, cut to two decimals; goods without stock there show 0.
  EXPECT_EQ(stockRows(shop, ""), QStringList({"库存余量", "1||J01|甲镜架|3.45", "2||J02|乙镜架|0"}));
  // No store, or a pick for a condition: no stock column.
  EXPECT_EQ(stockRows("0", ""), QStringList({"商品全名", "1||J01|甲镜架", "2||J02|乙镜架"}));
  EXPECT_EQ(stockRows(shop, "查询选择"), QStringList({"商品全名", "1||J01|甲镜架", "2||J02|乙镜架"}));
  // The shop's setting hides goods without stock.
  accountSetExec(
      "insert into systemset (id, mkey, name, f_value) values (9001, '其它配置', '选择商品时不显示库存数量为零的商品', 'true')");
  EXPECT_EQ(stockRows(shop, ""), QStringList({"库存余量", "1||J01|甲镜架|3.45"}));

  TFchoose prices;
  prices.ChooseKind = "价格选择";
  prices.GoodsId = a;
  script.then([&](QWidget* w) {
    auto* p = qobject_cast<TFchoose*>(w);
    // The prices that are not empty, numbered.
    EXPECT_EQ(p->StringGrid1->rowCount(), 4);
    EXPECT_EQ(p->StringGrid1->cell(1, 1), "100");
    EXPECT_EQ(p->StringGrid1->cell(1, 2), "80.5");
    EXPECT_EQ(p->StringGrid1->cell(0, 3), "3");
    p->StringGrid1->setCurrent(1, 2);
    p->SpeedButton4Click();
  });
  prices.exec();
  EXPECT_TRUE(prices.Chosen);
  EXPECT_EQ(prices.ChosenPrice, "80.5");
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
}

}  // namespace
