// The layout item chooser: ticking and unticking with the renumbering, the write-back by identity with
// its required items and caption rules, on small layouts of their own; then its openers on the demo
// shop: the entry window rebuilt after a head and a line change, 条件设置 of 库存查询.
#include "client/tests/demoshopfixture.h"

#include "client/dialogs/tfset.h"
#include "client/printing/printtables.h"
#include "client/query/customtab.h"
#include "client/query/tfquery.h"
#include "client/widgets/stringgrid.h"
#include "testsupport/qtprint.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <ostream>

namespace {

QStringList listCaptions(const TFset& s, bool tickedOnly = false) {
  QStringList out;
  for (int i = 0; i < s.CheckListBox1->count(); ++i)
    if (!tickedOnly || s.CheckListBox1->item(i)->checkState() == Qt::Checked) out << s.CheckListBox1->item(i)->text();
  return out;
}

// The grid as the user sees it: one "ord|caption|…" line per row over every column.
QStringList gridLines(const TFset& s) {
  QStringList out;
  QAbstractItemModel* m = s.DBGrid1->model();
  for (int r = 0; r < m->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < m->columnCount(); ++c) cells << m->index(r, c).data().toString();
    out << cells.join('|');
  }
  return out;
}

QStringList headers(const TFset& s) {
  QStringList out;
  for (int c = 0; c < s.DBGrid1->model()->columnCount(); ++c) out << s.DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
  return out;
}

void picture(QWidget* w, const QString& name) {
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w->grab().save(QDir(dir).filePath(name));
}

void tick(TFset& s, int index, bool on) { s.CheckListBox1->item(index)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }

// Types into a grid cell as the editor would leave it.
void edit(TFset& s, int row, const QString& title, const QString& text) {
  QAbstractItemModel* m = s.DBGrid1->model();
  const int col = int(headers(s).indexOf(title));
  ASSERT_GE(col, 0) << title.toStdString();
  ASSERT_TRUE(m->setData(m->index(row, col), text, Qt::EditRole)) << title.toStdString();
}

// The chooser on layouts of its own: a session alone, no server.
class LayoutChooserTest : public ClientTest {
 protected:
  std::unique_ptr<printing::PrintStore> store;
  void SetUp() override {
    ClientTest::SetUp();
    session = std::make_unique<client::Session>(root.path());
    session->UserName = "超级用户";
    store = std::make_unique<printing::PrintStore>(QDir(dataDir).filePath("printset.db"));
    printing::setStore(store.get());
    db::Connection w(client::writesetPath());
    // 甲 may be renamed, 丙 says "false", 乙 is required, 丁 a key; 己 has no identity; the second 甲 a
    // caption of its own twice; the captionless row is never shown.
    w.exec("INSERT INTO writeset (wname, setname, etname) VALUES ('试录入', '主表名', 'maincheck')");
    w.exec("INSERT INTO writeset (wname, setname, ord, cfname, idstring, width, lft, tp, height, def, beg, ifw, require, ifkey, ifcanw) "
           "VALUES ('试录入', '主表字段', 1, '甲', 'a', 10, 1, 1, 20, '', 'true', 'true', '', '', 'true'),"
           "('试录入', '主表字段', 2, '乙', 'b', 20, 2, 2, 20, '当前日期', 'false', 'true', 'true', '', 'true'),"
           "('试录入', '主表字段', 3, '丙', 'c', 30, 3, 3, 20, '', 'false', 'true', '', '', 'false'),"
           "('试录入', '主表字段', 4, '丁', 'D', 40, 4, 4, 20, '', 'false', 'true', '', 'true', ''),"
           "('试录入', '主表字段', 5, '戊', 'e', 50, 5, 5, 20, '', 'false', 'true', '', '', 'true'),"
           "('试录入', '主表字段', 6, '己', '', 60, 6, 6, 20, '', 'false', 'false', '', '', 'true'),"
           "('试录入', '主表字段', 7, '', 'g', 70, 7, 7, 20, '', 'false', 'true', '', '', 'true'),"
           "('试录入', '主表字段', 8, '甲', 'h', 80, 8, 8, 20, '', 'false', 'false', '', '', 'true'),"
           "('试录入', '细表字段', 1, '庚', 'k', 90, 0, 0, 0, '', 'false', 'true', '', '', 'true')");
  }
  void TearDown() override {
    printing::setStore(nullptr);
    store.reset();
    ClientTest::TearDown();
  }
  std::unique_ptr<TFset> chooser(const QString& kind, const QString& name, const QString& part) {
    auto s = std::make_unique<TFset>();
    s->SetKind = kind;
    s->LayoutName = name;
    (kind == "录入" ? s->WritesetPart : s->ReadsetPart) = part;
    s->show();
    return s;
  }
  // idstring -> "ifw|ord|caption|width|lft|def|beg" of every row of 试录入's head part.
  static QStringList headRows() {
    QStringList out;
    db::Connection w(client::writesetPath(), db::OpenMode::ReadOnly);
    for (const auto& r : w.query("SELECT * FROM writeset WHERE wname = '试录入' AND setname = '主表字段' ORDER BY rowid"))
      out << QStringList{r.text("idstring"), r.text("ifw"), r.text("ord"), r.text("cfname"), r.text("width"), r.text("lft"),
                         r.text("def"), r.text("beg")}
                 .join('|');
    return out;
  }
};

TEST_F(LayoutChooserTest, TickingAndUntickingKeepTheOrderWithoutGaps) {
  auto s = chooser("录入", "试录入", "主表");
  EXPECT_EQ(s->windowTitle(), "设置");
  EXPECT_EQ(s->size(), QSize(700, 500));
  // Every captioned item in ord order; the chosen ones numbered 1..5 in the grid.
  EXPECT_EQ(listCaptions(*s), (QStringList{"甲", "乙", "丙", "丁", "戊", "己", "甲"}));
  EXPECT_EQ(listCaptions(*s, true), (QStringList{"甲", "乙", "丙", "丁", "戊"}));
  EXPECT_EQ(headers(*s), (QStringList{"顺序", "项目名称", "宽度", "默认值", "左间距", "上间距", "高度", "光标起始"}));
  EXPECT_EQ(gridLines(*s), (QStringList{"1|甲|10||1|1|20|是", "2|乙|20|当前日期|2|2|20|否", "3|丙|30||3|3|20|否",
                                        "4|丁|40||4|4|20|否", "5|戊|50||5|5|20|否"}));
  EXPECT_EQ(s->TableName, "maincheck");
  // The super user's entry part shows the custom-field buttons; help stays hidden.
  EXPECT_TRUE(s->SpeedButton3->isVisible());
  EXPECT_TRUE(s->SpeedButton4->isVisible());
  EXPECT_FALSE(s->SpeedButton5->isVisible());
  // Position 2 of 5 out: 1 to 4 without a gap.
  tick(*s, 1, false);
  EXPECT_EQ(s->chosenRows(), (QStringList{"甲|a", "丙|c", "丁|D", "戊|e"}));
  EXPECT_EQ(gridLines(*s), (QStringList{"1|甲|10||1|1|20|是", "2|丙|30||3|3|20|否", "3|丁|40||4|4|20|否", "4|戊|50||5|5|20|否"}));
  // Ticking appends after the last; the second 甲 takes the first row of that caption.
  tick(*s, 1, true);
  tick(*s, 6, true);
  EXPECT_EQ(s->chosenRows(), (QStringList{"甲|a", "丙|c", "丁|D", "戊|e", "乙|b", "甲|a"}));
  EXPECT_TRUE(gridLines(*s)[5].startsWith("6|甲|10|"));
  // 全清 and 全选: everything off, then everything on in list order.
  s->ClearAllClick();
  EXPECT_TRUE(s->chosenRows().isEmpty());
  EXPECT_TRUE(listCaptions(*s, true).isEmpty());
  s->SelectAllClick();
  EXPECT_EQ(s->chosenRows(), (QStringList{"甲|a", "乙|b", "丙|c", "丁|D", "戊|e", "己|", "甲|a"}));
  // Cancelling writes nothing and drops the scratch table.
  const QStringList before = headRows();
  s->reject();
  EXPECT_EQ(headRows(), before);
  EXPECT_FALSE(s->Saved);
  EXPECT_FALSE(printing::store().tables().hasTable("settemp"));
}

TEST_F(LayoutChooserTest, ConfirmingWritesTheChoiceByIdentity) {
  auto s = chooser("录入", "试录入", "主表");
  tick(*s, 2, false);  // 丙 off
  tick(*s, 5, true);   // 己: no identity, never chosen
  edit(*s, 0, "项目名称", "甲乙");  // may be renamed
  edit(*s, 2, "项目名称", "新丁");  // empty ifcanw: keeps its caption
  edit(*s, 3, "宽度", "99");
  edit(*s, 3, "默认值", "操作员");
  edit(*s, 3, "光标起始", "是");
  edit(*s, 0, "光标起始", "否");
  s->SpeedButton19Click();
  EXPECT_TRUE(s->Saved);
  EXPECT_FALSE(s->isVisible());
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
  EXPECT_EQ(headRows(), (QStringList{"a|true|1|甲乙|10|1||false", "b|true|2|乙|20|2|当前日期|false",
                                     "c|false|3|丙|30|3||false",  // unchosen: keeps its ord and values
                                     "D|true|3|丁|40|4||false", "e|true|4|戊|99|5|操作员|true", "|false|6|己|60|6||false",
                                     "g|true|7||70|7||false",  // no caption: untouched
                                     "h|false|8|甲|80|8||false"}));
}

// What stops the confirmation, and the caption rules: each case on a fresh copy of the layout.
TEST_F(LayoutChooserTest, RequiredItemsAndCaptionRules) {
  struct Case {
    const char* name;
    std::function<void(TFset&)> act;
    const char* message;  // empty: saved
    const char* row;      // a head row afterwards, by its identity
  } cases[] = {
      {"required 乙 missing", [](TFset& s) { tick(s, 1, false); }, "乙为必选项目，请选中。", "b|true|2|乙|20|2|当前日期|false"},
      {"key 丁 missing", [](TFset& s) { tick(s, 3, false); }, "丁为必选项目，请选中。", "D|true|4|丁|40|4||false"},
      {"caption taken", [](TFset& s) { edit(s, 4, "项目名称", "乙"); tick(s, 2, false); }, "项目名称不能相同，请修改。",
       "c|true|3|丙|30|3||false"},
      {"caption of a row that says false", [](TFset& s) { edit(s, 2, "项目名称", "新丙"); }, "", "c|true|3|丙|30|3||false"},
      {"renamed", [](TFset& s) { edit(s, 4, "项目名称", "新戊"); }, "", "e|true|5|新戊|50|5||false"},
  };
  // Two rows with one caption: the chosen 甲 may be renamed and another row holds its caption.
  {
    auto s = chooser("录入", "试录入", "主表");
    s->SpeedButton19Click();
    EXPECT_EQ(messages->texts(), QStringList{"项目名称不能相同，请修改。"});
    EXPECT_FALSE(s->Saved);
    s->reject();
    db::Connection(client::writesetPath()).exec("UPDATE writeset SET cfname = '辛' WHERE wname = '试录入' AND idstring = 'h'");
  }
  const QStringList shipped = headRows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages->clear();
    auto s = chooser("录入", "试录入", "主表");
    const QStringList gridBefore = gridLines(*s);
    c.act(*s);
    const QStringList edited = gridLines(*s);
    s->SpeedButton19Click();
    const QString expected = QString::fromUtf8(c.message);
    if (expected.isEmpty()) {
      EXPECT_TRUE(s->Saved);
      EXPECT_TRUE(messages->texts().isEmpty());
    } else {
      // Nothing written, the window open with the user's edits.
      EXPECT_EQ(messages->texts(), QStringList{expected});
      EXPECT_EQ(messages->shown().back().title, "提示");
      EXPECT_FALSE(s->Saved);
      EXPECT_TRUE(s->isVisible());
      EXPECT_EQ(gridLines(*s), edited);
      EXPECT_EQ(headRows(), shipped);
    }
    EXPECT_TRUE(headRows().contains(QString::fromUtf8(c.row))) << headRows().join('\n').toStdString();
    s->reject();
    // Back to the shipped rows for the next case.
    db::Connection w(client::writesetPath());
    w.exec("UPDATE writeset SET cfname = '戊' WHERE wname = '试录入' AND idstring = 'e'");
  }
}

// A part of a query definition: conditions take default and position, results only their order and
// width; a part without chosen rows confirms to all off.
TEST_F(LayoutChooserTest, QueryPartsWriteTheirOwnColumns) {
  {
    db::Connection r(client::readsetPath());
    r.exec("INSERT INTO readset (rname, setname, ord, efname, cfname, idstring, width, lft, tp, def, ifr, ifcanw) VALUES "
           "('试查询', '查询结果', 0, 'goods.id', '', '', 0, 0, 0, '', 'true', ''),"
           "('试查询', '查询结果', 1, 'goods.number', '编号', 'number', 80, 1, 1, '', 'true', 'true'),"
           "('试查询', '查询结果', 2, 'goods.name', '名称', 'name', 120, 2, 2, '', 'true', 'true'),"
           "('试查询', '查询条件', 1, 'goods.name', '品名', 'name', 90, 5, 5, '', 'false', ''),"
           "('试查询', '查询条件', 2, 'goods.class', '类别', 'class', 90, 6, 6, '', 'false', '')");
  }
  auto rows = [](const char* setname) {
    QStringList out;
    db::Connection r(client::readsetPath(), db::OpenMode::ReadOnly);
    for (const auto& x : r.query("SELECT * FROM readset WHERE rname = '试查询' AND setname = ? ORDER BY rowid", {QString::fromUtf8(setname)}))
      out << QStringList{x.text("idstring"), x.text("ifr"), x.text("ord"), x.text("cfname"), x.text("width"), x.text("lft"), x.text("def")}.join('|');
    return out;
  };
  auto results = chooser("查询", "试查询", "查询结果");
  EXPECT_EQ(headers(*results), (QStringList{"顺序", "项目名称", "宽度", "默认值", "左间距", "上间距"}));
  EXPECT_FALSE(results->SpeedButton3->isEnabled());
  EXPECT_FALSE(results->SpeedButton4->isEnabled());
  tick(*results, 0, false);
  tick(*results, 0, true);  // 编号 after 名称
  edit(*results, 0, "宽度", "150");
  edit(*results, 0, "左间距", "40");
  edit(*results, 0, "默认值", "当前日期");
  edit(*results, 1, "项目名称", "代码");
  results->SpeedButton19Click();
  EXPECT_TRUE(results->Saved);
  EXPECT_EQ(rows("查询结果"), (QStringList{"|true|0||0|0|", "number|true|2|代码|80|1|", "name|true|1|名称|150|2|"}));

  // No condition chosen: an empty grid; 全选 and a default and a position are written for conditions.
  auto conditions = chooser("查询", "试查询", "查询条件");
  EXPECT_TRUE(listCaptions(*conditions, true).isEmpty());
  EXPECT_TRUE(gridLines(*conditions).isEmpty());
  conditions->SelectAllClick();
  edit(*conditions, 1, "默认值", "上一次的值");
  edit(*conditions, 1, "左间距", "44");
  conditions->SpeedButton19Click();
  EXPECT_EQ(rows("查询条件"), (QStringList{"name|true|1|品名|90|5|", "class|true|2|类别|90|44|上一次的值"}));
  conditions = chooser("查询", "试查询", "查询条件");
  conditions->ClearAllClick();
  conditions->SpeedButton19Click();
  EXPECT_EQ(rows("查询条件"), (QStringList{"name|false|1|品名|90|5|", "class|false|2|类别|90|44|上一次的值"}));
}

// The openers on the demo shop.
class LayoutChooserOpenersTest : public DemoShopTest {};

QStringList labelTexts(TFwcheck& w) {
  QStringList out;
  for (QWidget* c : w.builtControls())
    if (auto* l = qobject_cast<QLabel*>(c); l && !l->text().isEmpty()) out << l->text();
  return out;
}

QStringList gridCaptions(TFwcheck& w) {
  QStringList out;
  for (int c = 2; c < w.grid()->colCount(); ++c) out << w.grid()->cell(c, 0);
  return out;
}

TEST_F(LayoutChooserOpenersTest, TheRetailEntryWindowRebuildsFromTheNewLayout) {
  auto w = open("零售单录入");
  ASSERT_TRUE(w->N1->isEnabled());
  ASSERT_TRUE(w->N2->isEnabled());
  const QStringList heads = labelTexts(*w);
  ASSERT_TRUE(heads.contains("经手人"));
  ASSERT_TRUE(gridCaptions(*w).contains("折扣"));
  ASSERT_NE(w->DiscountCol, 0);
  // Cancelling changes nothing.
  const auto layout = [] {
    db::Connection c(client::writesetPath(), db::OpenMode::ReadOnly);
    QStringList out;
    for (const auto& r : c.query("SELECT ord, cfname, ifw FROM writeset WHERE wname = '零售单录入' ORDER BY rowid"))
      out << r.text("ord") + r.text("cfname") + r.text("ifw");
    return out;
  };
  const QStringList shipped = layout();
  script.then([](QWidget* m) { cancel(m); });
  w->N1->trigger();
  EXPECT_EQ(layout(), shipped);
  EXPECT_EQ(labelTexts(*w), heads);
  // 经手人 taken out and chosen again moves behind every other item.
  script.then([](QWidget* m) {
    auto* s = qobject_cast<TFset*>(m);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->LayoutName, "零售单录入");
    picture(s, "layout-chooser-entry.png");
    const int i = int(listCaptions(*s).indexOf("经手人"));
    tick(*s, i, false);
    tick(*s, i, true);
    s->SpeedButton19Click();
  });
  w->N1->trigger();
  ASSERT_TRUE(script.done());
  // Last of the items above the grid, before those below it.
  const QStringList rebuilt = labelTexts(*w);
  EXPECT_LT(heads.indexOf("经手人"), heads.indexOf("客户编号"));
  EXPECT_GT(rebuilt.indexOf("经手人"), rebuilt.indexOf("取镜日期"));
  EXPECT_LT(rebuilt.indexOf("经手人"), rebuilt.indexOf("成交金额"));
  EXPECT_EQ(rebuilt.size(), heads.size());
  // The line part: 折扣 hidden.
  script.then([](QWidget* m) {
    auto* s = qobject_cast<TFset*>(m);
    ASSERT_NE(s, nullptr);
    tick(*s, int(listCaptions(*s).indexOf("折扣")), false);
    s->SpeedButton19Click();
  });
  w->N2->trigger();
  EXPECT_EQ(gridCaptions(*w), (QStringList{"商品编号", "商品全名", "数量", "价格", "金额", "积分"}));
  EXPECT_EQ(w->DiscountCol, 0);
  EXPECT_EQ(w->AmountCol, 6);
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
}

TEST_F(LayoutChooserOpenersTest, ConditionSettingsRebuildThePanelUnderTheirRight) {
  auto q = std::make_unique<TFquery>(main.get());
  q->QueryKind = "库存查询";
  q->show();
  ASSERT_TRUE(q->SpeedButton19->isEnabled());
  ASSERT_NE(q->editLabelled("商品全名"), nullptr);
  script.then([](QWidget* m) {
    auto* s = qobject_cast<TFset*>(m);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ReadsetPart, "查询条件");
    picture(s, "layout-chooser-query.png");
    EXPECT_EQ(listCaptions(*s, true), (QStringList{"商品编号", "商品全名", "商品类别", "仓库", "不显示库存为零的商品"}));
    tick(*s, 1, false);
    s->SpeedButton19Click();
  });
  q->SpeedButton19->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(q->editLabelled("商品全名"), nullptr);
  ASSERT_NE(q->editLabelled("仓库"), nullptr);
  // The rebuilt panel still runs its query, with its conditions read back by their new places.
  qobject_cast<QLineEdit*>(q->editLabelled("仓库"))->setText("没有这个仓库");
  q->SpeedButton1Click();
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
  EXPECT_EQ(q->StringGrid1->cell(1, 1), "");

  // Without the right: the refusal, no chooser.
  accountSetExec("INSERT INTO userinfo (id, number, name, f_password, store, sell) VALUES (60, '60', '查询员', '', '', '')");
  main->UserName = "查询员";
  q->SpeedButton19->click();
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您没有此项操作的权限。"});
  EXPECT_EQ(script.strays(), 0);
  main->UserName = "超级用户";
}

TEST(ResultDefinitions, TheModeNamesTheDefinitionWhoseColumnsAreShown) {
  const char* cases[][3] = {
      {"库存查询", "常用一般查询", "库存查询"},
      {"库存查询", "常用按类查询", "库存按类查询"},
      {"客户销售查询", "自定义按类查询", "客户销售按类查询"},
      {"进销存变动表", "常用按类查询", "进销存变动表按类查询"},
      {"往来客商查询", "自定义一般查询", "往来客商自定义查询"},
      {"库存查询", "", "库存查询"},
  };
  for (const auto& c : cases) EXPECT_EQ(query::resultDefinitionName(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// 显示设置 of 库存查询: the chosen column order runs again at once with the price basis kept, while the
// hidden goods id and prices stay in columns 0 to 5.
TEST_F(LayoutChooserOpenersTest, DisplaySettingsRerunTheQueryWithTheChosenColumns) {
  auto q = std::make_unique<TFquery>(main.get());
  q->QueryKind = "库存查询";
  q->show();
  q->SpeedButton1Click();
  q->PriceMode = "零售价";
  q->ApplyPriceMode();
  auto headersOf = [&q] {
    QStringList out;
    for (int c = 7; c < q->StringGrid1->colCount(); ++c) out << q->StringGrid1->cell(c, 0);  // after 行号
    return out;
  };
  const QStringList before = headersOf();
  ASSERT_EQ(before.value(0), "商品编号");
  ASSERT_TRUE(before.contains("零售价"));
  ASSERT_GT(q->StringGrid1->rowCount(), 2);
  auto* button = q->Panel2->findChild<QToolButton*>("DisplaySettingsButton");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());

  // Confirming the shipped choice keeps every column.
  script.then([](QWidget* m) {
    auto* s = qobject_cast<TFset*>(m);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->LayoutName, "库存查询");
    EXPECT_EQ(s->ReadsetPart, "查询结果");
    s->SpeedButton19Click();
  });
  button->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(headersOf(), before);

  // 商品编号 moved to the end.
  script.then([](QWidget* m) {
    auto* s = qobject_cast<TFset*>(m);
    ASSERT_NE(s, nullptr);
    tick(*s, 0, false);
    tick(*s, 0, true);
    s->SpeedButton19Click();
  });
  q->Panel2->findChild<QToolButton*>("DisplaySettingsButton")->click();
  ASSERT_TRUE(script.done());
  QStringList moved = before;
  moved.move(0, moved.size() - 1);
  EXPECT_EQ(headersOf(), moved);
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
  const int priceCol = 7 + int(moved.indexOf("零售价"));
  const int numberCol = 7 + int(moved.indexOf("商品编号"));
  for (int r = 1; r < q->StringGrid1->rowCount() && !q->StringGrid1->cell(0, r).isEmpty(); ++r) {
    const QStringList goods = serverRow("SELECT number, jhprice, lsprice, price2, dbprice FROM goods WHERE id = ?",
                                        {q->StringGrid1->cell(0, r).toLongLong()});
    ASSERT_EQ(goods.size(), 5);
    EXPECT_EQ(q->StringGrid1->cell(numberCol, r), goods[0]) << r;
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(num(q->StringGrid1->cell(c, r)), num(goods[c])) << r << " " << c;
    EXPECT_EQ(q->StringGrid1->cell(priceCol, r), q->StringGrid1->cell(2, r)) << r;  // the retail price basis again
  }

  // Without the right: the refusal and nothing else.
  accountSetExec("INSERT INTO userinfo (id, number, name, f_password, store, sell) VALUES (61, '61', '看查询', '', '', '')");
  main->UserName = "看查询";
  q->Panel2->findChild<QToolButton*>("DisplaySettingsButton")->click();
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您没有此项操作的权限。"});
  EXPECT_EQ(script.strays(), 0);
  main->UserName = "超级用户";
}

// Closing keeps a resized column's width in the definition of the mode the window is in.
TEST_F(LayoutChooserOpenersTest, ClosingStoresResizedWidthsInTheModesDefinition) {
  auto widthOf = [](const QString& rname, const QString& caption) {
    db::Connection c(client::readsetPath(), db::OpenMode::ReadOnly);
    return c.scalar("SELECT width FROM readset WHERE rname = ? AND setname = '查询结果' AND cfname = ?", {rname, caption}).toInt();
  };
  auto dump = [] {
    db::Connection c(client::readsetPath(), db::OpenMode::ReadOnly);
    QStringList out;
    for (const auto& r : c.query("SELECT rname, cfname, width FROM readset WHERE setname = '查询结果' ORDER BY rowid"))
      out << r.text("rname") + r.text("cfname") + r.text("width");
    return out;
  };
  struct Case {
    const char* kind;
    const char* definition;  // where the width goes
    const char* caption;
  } cases[] = {{"库存查询", "库存查询", "商品全名"}, {"往来客商查询", "往来客商自定义查询", "全名"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Closing without a resize writes nothing.
    const QStringList shipped = dump();
    {
      TFquery q(main.get());
      q.QueryKind = c.kind;
      q.show();
      q.close();
    }
    EXPECT_EQ(dump(), shipped);
    TFquery q(main.get());
    q.QueryKind = c.kind;
    q.show();
    int col = -1;
    for (int i = q.StringGrid1->fixedCols(); i < q.StringGrid1->colCount(); ++i)
      if (q.StringGrid1->cell(i, 0) == c.caption) col = i;
    ASSERT_GT(col, 0);
    ASSERT_NE(widthOf(c.definition, c.caption), 222);
    q.StringGrid1->setColWidth(col, 222);
    q.CloseClick();
    EXPECT_EQ(widthOf(c.definition, c.caption), 222);
  }
}

// 查询 of the custom tab rebuilds the bar in normal mode, as 查询 of 常用查询 does: buttons a by-category
// run left there go.
TEST_F(LayoutChooserOpenersTest, CustomQueryRebuildsTheBarInNormalMode) {
  TFquery q(main.get());
  q.QueryKind = "往来客商查询";
  q.show();
  auto captions = [&q] {
    QStringList out;
    for (auto* b : q.Panel2->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) out << b->text();
    return out;
  };
  const QStringList bar = captions();
  ASSERT_TRUE(bar.contains("退出(&C)"));
  auto* stray = new QToolButton(q.Panel2);
  stray->setText("上一层(&U)");
  q.SpeedButton6Click();
  EXPECT_EQ(captions(), bar);
  EXPECT_EQ(q.QueryMode, "自定义一般查询");
  EXPECT_TRUE(q.isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
