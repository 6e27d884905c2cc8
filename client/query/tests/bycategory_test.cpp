// The query window by category against a real server: a small goods tree and a customer tree browsed
// down and up on both tabs, the bars of the mode, the typed "or" that must not let reversed documents
// back in, the widths kept on closing and the condition panel that scrolls.
#include "../../tests/clientfixture.h"

#include "client/query/tfquery.h"
#include "client/widgets/stringgrid.h"
#include "server/records/wire/methods.h"
#include "testsupport/qtprint.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <ostream>

namespace {

class ByCategoryTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    records::registerMethods();
    startServer();
    makeClient();
    startUpAsSuperUser("2024-03-05");
    ASSERT_TRUE(script.done());
    accountSetExec("UPDATE t_blob SET f_value = ? WHERE f_name = '商品类别'", {"镜片\r\n\t树脂片\r\n\t玻璃片\r\n镜架\r\n隐形眼镜\r\n未分类\r\n"});
    accountSetExec("UPDATE t_blob SET f_value = ? WHERE f_name = '客商类别'", {"零售客户\r\n\t会员\r\n批发客户\r\n供货商\r\n"});
    accountSetExec("INSERT INTO store (id, number, name) VALUES (1, '01', '总店')");
    accountSetExec("INSERT INTO goods (id, number, name, class, unit) VALUES (1, 'R1', '树脂A', '/镜片/树脂片', '片'),"
                   "(2, 'R2', '树脂B', '/镜片/树脂片', '片'), (3, 'B1', '玻璃A', '/镜片/玻璃片', '片'), (4, 'L1', '镜片散件', '/镜片', '片'),"
                   "(5, 'F1', '镜架A', '/镜架', '副'), (6, 'U1', '杂项', '/未分类', '件')");
    accountSetExec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, kcmoney) VALUES (1, 1, 1, 3, 30), (2, 1, 2, 1, 12),"
                   "(3, 1, 3, 2, 40), (4, 1, 4, 1, 5), (5, 1, 5, 4, 200), (6, 1, 6, 6, 6)");
    accountSetExec("INSERT INTO customer (id, number, name, class) VALUES (1, 'K1', '金卡张', '/零售客户/会员'), (2, 'K2', '散客李', '/零售客户'),"
                   "(3, 'P1', '华东批发', '/批发客户')");
    // Posted sales of the business date; document 4 was reversed by document 5.
    accountSetExec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, customerid, chstoreid, cjmoney) VALUES "
                   "(1, '零售单', 'LS1', '2024-03-05', 'true', 'false', 1, 1, 100), (2, '零售单', 'LS2', '2024-03-05', 'true', 'false', 2, 1, 50),"
                   "(3, '批发单', 'PF1', '2024-03-05', 'true', 'false', 3, 1, 200), (4, '零售单', 'LS3', '2024-03-05', 'true', 'true', 0, 1, 70),"
                   "(5, '零售单', 'LS3', '2024-03-05', 'true', 'true', 0, 1, -70)");
    accountSetExec("INSERT INTO detailcheck (id, checkid, goodsid, number, price, je, ml) VALUES (1, 1, 1, 1, 100, 100, 60),"
                   "(2, 2, 5, 1, 50, 50, 20), (3, 3, 3, 1, 200, 200, 80), (4, 4, 5, 1, 70, 70, 30), (5, 5, 5, -1, 70, -70, -30)");
    // Custom definitions of the two kinds and of 经营历程查询, from the common ones where they have them.
    db::Connection local(client::readsetPath());
    for (const char* kind : {"库存", "客户销售"}) {
      const QString common = QString::fromUtf8(kind) + "查询", custom = QString::fromUtf8(kind) + "自定义查询";
      local.exec("DELETE FROM readset WHERE rname = ?", {custom});  // in place of a shipped one
      local.exec("INSERT INTO readset (rname, setname, ord, etname, efname, cfname, width, ifr, qstring, idstring) "
                 "SELECT ?, setname, ord, etname, efname, cfname, width, ifr, qstring, idstring FROM readset "
                 "WHERE rname = ? AND setname IN ('查询表名', '查询结果', '排序') ORDER BY rowid",
                 {custom, common});
      local.exec("INSERT INTO readset (rname, setname, ord, ifr, qstring) SELECT ?, setname, ord, ifr, qstring FROM readset "
                 "WHERE rname = ? AND setname = '查询条件' AND qstring <> ''",
                 {custom, common});
    }
    local.exec("DELETE FROM readset WHERE rname = '经营历程自定义查询'");  // in place of the shipped one
    local.exec("INSERT INTO readset (rname, setname, ord, etname, efname, cfname, ftype, wobject, width, ifr, qstring, idstring) VALUES "
               "('经营历程自定义查询', '查询表名', 0, 'maincheck', '', '', '', '', 0, 'true', '', ''),"
               "('经营历程自定义查询', '查询结果', 0, '', 'maincheck.id', '', '', '', 0, 'true', '', ''),"
               "('经营历程自定义查询', '查询结果', 1, '', 'maincheck.number', '单据编号', '', '', 80, 'true', '', 'number'),"
               "('经营历程自定义查询', '查询结果', 2, '', 'maincheck.cjmoney', '成交金额', '', '', 80, 'true', '', 'cjmoney'),"
               "('经营历程自定义查询', '查询条件', 0, '', '', '', '', '', 0, 'true', 'where maincheck.ifcheck=''true''', ''),"
               "('经营历程自定义查询', '查询条件', 1, '', 'maincheck.djtype', '单据类型', '字符型', 'edit', 100, 'true', '', 'djtype'),"
               "('经营历程自定义查询', '排序', 0, '', '', '', '', '', 0, 'true', 'order by maincheck.id', '')");
  }

  std::unique_ptr<TFquery> open(const QString& kind) {
    auto q = std::make_unique<TFquery>(main.get());
    q->QueryKind = kind;
    q->show();
    return q;
  }
  // The filled rows: the first `width` columns after the row number, joined by "|".
  static QStringList rows(TFquery& q, int width) {
    QStringList out;
    widgets::StringGrid* g = q.StringGrid1;
    const int number = g->fixedCols() - 1;
    for (int r = 1; r < g->rowCount(); ++r) {
      if (g->cell(number, r).isEmpty()) continue;
      QStringList cells;
      for (int c = number + 1; c <= number + width && c < g->colCount(); ++c) cells << g->cell(c, r);
      out << cells.join("|");
    }
    return out;
  }
  static QStringList bar(TFquery& q) {
    QStringList out;
    for (auto* b : q.Panel2->findChildren<QToolButton*>()) out << QString("%1@%2").arg(b->text()).arg(b->x());
    return out;
  }
  static QToolButton* barButton(TFquery& q, const QString& caption) {
    for (auto* b : q.Panel2->findChildren<QToolButton*>())
      if (b->text() == caption) return b;
    return nullptr;
  }
  // Stands on the row whose category cell reads label (or past the last row for an empty label).
  static void standOn(TFquery& q, const QString& label) {
    widgets::StringGrid* g = q.StringGrid1;
    int col = 1;
    for (int c = 0; c < g->colCount(); ++c)
      if (g->cell(c, 0).contains("类别")) col = c;
    int row = g->rowCount() - 1;
    for (int r = 1; r < g->rowCount() && !label.isEmpty(); ++r)
      if (g->cell(col, r) == label) row = r;
    g->setCurrent(col, row);
  }
  static void picture(QWidget* w, const QString& name) {
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w->grab().save(QDir(dir).filePath(name));
  }
};

struct Step {
  const char* press;        // 按类, 上一层 or 下一层
  const char* on;           // the category cell 下一层 stands on
  QStringList expected;     // category listings: category|quantity|amount; plain lists: the first column
  bool categories = true;   // a category listing (mode 按类) or a plain list
};

// Down and up the goods tree of 库存查询 and the customer tree of 客户销售查询, on either tab: each level
// lists its categories with the sums of everything below them, the goods filed directly in a category
// form the row labelled with its path, a leaf lists its own rows, and 上一层 returns level by level.
TEST_F(ByCategoryTest, BrowsingTheTreeDownAndUpOnBothTabs) {
  const QStringList top{"镜片|7|87", "镜架|4|200", "未分类|6|6"};
  const QStringList lenses{"树脂片|4|42", "玻璃片|2|40", "/镜片|1|5"};
  const QList<Step> goods{
      {"按类", "", top},
      {"下一层", "镜片", lenses},
      {"下一层", "/镜片", {"L1"}, false},
      {"上一层", "", lenses},
      {"下一层", "树脂片", {"R1", "R2"}, false},
      {"上一层", "", lenses},
      {"下一层", "", lenses},  // an empty row changes nothing
      {"上一层", "", top},
      {"上一层", "", top},  // nothing above the roots
      {"下一层", "未分类", {"U1"}, false},  // first the goods without a class, then into the root
  };
  const QStringList retail{"会员|1|100", "/零售客户|1|50"};
  const QList<Step> customers{
      {"按类", "", {"零售客户|2|150", "批发客户|1|200"}},
      {"下一层", "零售客户", retail},
      {"下一层", "会员", {"K1"}, false},
      {"上一层", "", retail},
      {"下一层", "/零售客户", {"K2"}, false},
      {"上一层", "", retail},
      {"上一层", "", {"零售客户|2|150", "批发客户|1|200"}},
  };
  struct Case {
    const char* kind;
    const QList<Step>* steps;
  } cases[] = {{"库存查询", &goods}, {"客户销售查询", &customers}};
  for (const Case& k : cases) {
    for (const bool custom : {false, true}) {
      SCOPED_TRACE(QString("%1 %2").arg(k.kind, custom ? "自定义" : "常用").toStdString());
      auto q = open(k.kind);
      QToolButton* byCategory = custom ? q->SpeedButton12 : q->SpeedButton7;
      ASSERT_TRUE(byCategory->isEnabled());
      // The plain listing first: the roots' sums add up to its totals.
      if (custom) q->SpeedButton6Click();
      else q->SpeedButton1Click();
      const QStringList plainTotals = q->statusTexts();
      ASSERT_FALSE(plainTotals.isEmpty());
      for (const Step& s : *k.steps) {
        SCOPED_TRACE(QString("%1 %2").arg(s.press, s.on).toStdString());
        if (QString(s.press) == "按类") {
          byCategory->click();
          EXPECT_EQ(q->statusTexts(), plainTotals);
        } else {
          if (QString(s.press) == "下一层") standOn(*q, s.on);
          QToolButton* b = barButton(*q, QString(s.press) + (QString(s.press) == "上一层" ? "(&U)" : "(&N)"));
          ASSERT_NE(b, nullptr);
          b->click();
        }
        EXPECT_EQ(rows(*q, s.categories ? 3 : 1), s.expected);
        EXPECT_EQ(q->QueryMode, QString(custom ? "自定义" : "常用") + (s.categories ? "按类查询" : "一般查询"));
        EXPECT_TRUE(q->CategoryFilter.isEmpty());
        EXPECT_TRUE(q->isEnabled());
      }
      EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
    }
  }
}

// A plain run that fails leaves the filter empty, the window usable and the category it went into.
TEST_F(ByCategoryTest, AFailingRunEmptiesTheFilter) {
  auto q = open("库存查询");
  q->SpeedButton7->click();
  standOn(*q, "镜片");
  barButton(*q, "下一层(&N)")->click();
  picture(q.get(), "query-bycategory-common.png");
  accountSetExec("ALTER TABLE storegoods RENAME TO storegoods_away");
  standOn(*q, "树脂片");
  barButton(*q, "下一层(&N)")->click();
  accountSetExec("ALTER TABLE storegoods_away RENAME TO storegoods");
  EXPECT_FALSE(messages->texts().isEmpty());
  EXPECT_TRUE(q->CategoryFilter.isEmpty());
  EXPECT_TRUE(q->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(q->QueryMode, "常用一般查询");
  ASSERT_NE(q->CategoryNode, nullptr);
  EXPECT_EQ(q->CategoryNode->text(0), "树脂片");
  // 上一层 lists 镜片 again.
  barButton(*q, "上一层(&U)")->click();
  EXPECT_EQ(rows(*q, 3), (QStringList{"树脂片|4|42", "玻璃片|2|40", "/镜片|1|5"}));
}

// An empty tree: the bar of the mode, and nothing runs.
TEST_F(ByCategoryTest, AnEmptyTreeRebuildsTheBarAndRunsNothing) {
  accountSetExec("UPDATE t_blob SET f_value = '' WHERE f_name = '商品类别'");
  auto q = open("库存查询");
  q->SpeedButton1Click();
  const QStringList plain = rows(*q, 1);
  ASSERT_EQ(plain.size(), 6);
  q->SpeedButton7->click();
  EXPECT_EQ(bar(*q).mid(0, 2), (QStringList{"上一层(&U)@5", "下一层(&N)@80"}));
  EXPECT_EQ(rows(*q, 1), plain);
  EXPECT_EQ(q->QueryMode, "常用一般查询");
}

// The bottom bar in normal and in by-category mode: 上一层 and 下一层 in front, the normal-mode-only
// buttons gone and the others closed up behind them.
TEST_F(ByCategoryTest, TheBarOfEachMode) {
  struct Case {
    const char* kind;
    QStringList normal, byCategory;
  } cases[] = {
      {"库存查询",
       {"价格方式(&J)@5", "商品分布(&F)@82", "明细帐(&D)@159", "排序(&V)@236", "显示设置(&X)@313", "打印(&P)@390", "退出(&C)@467"},
       {"上一层(&U)@5", "下一层(&N)@80", "商品分布(&F)@155", "明细帐(&D)@232", "排序(&V)@309", "显示设置(&X)@386", "打印(&P)@463",
        "退出(&C)@540"}},
      {"客户销售查询",
       {"明细帐(&D)@5", "排序(&V)@82", "显示设置(&X)@159", "打印(&P)@236", "退出(&C)@313"},
       {"上一层(&U)@5", "下一层(&N)@80", "明细帐(&D)@155", "显示设置(&X)@232", "打印(&P)@309", "退出(&C)@386"}},
      {"商品销售查询",
       {"排序(&V)@5", "每月比较(&B)@82", "单品分析(&F)@159", "明细帐(&D)@236", "生成进货单(&M)@313", "图形表示(&L)@400", "显示设置(&X)@477",
        "打印(&P)@554", "退出(&C)@631"},
       {"上一层(&U)@5", "下一层(&N)@80", "每月比较(&B)@155", "明细帐(&D)@232", "生成进货单(&M)@309", "图形表示(&L)@396",
        "显示设置(&X)@473", "打印(&P)@550", "退出(&C)@627"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto q = open(c.kind);
    EXPECT_EQ(bar(*q), c.normal);
    q->SpeedButton7->click();
    EXPECT_EQ(bar(*q), c.byCategory);
    q->SpeedButton7->click();  // pressed again: one set of buttons
    EXPECT_EQ(bar(*q), c.byCategory);
    q->SpeedButton1Click();
    EXPECT_EQ(bar(*q), c.normal);
  }
  // Kinds without the mode, without the definitions it reads or computed on the client.
  for (const char* kind : {"仓库销售查询", "往来客商查询", "应收单据查询"}) {
    auto q = open(kind);
    EXPECT_FALSE(q->SpeedButton7->isEnabled()) << kind;
    EXPECT_FALSE(q->SpeedButton12->isEnabled()) << kind;
  }
  auto sales = open("商品销售查询");
  EXPECT_TRUE(sales->SpeedButton7->isEnabled());
  EXPECT_TRUE(sales->SpeedButton12->isEnabled());  // its custom definition ships
}

// 查询 of the custom tab after a custom by-category run: the normal bar and the plain listing.
TEST_F(ByCategoryTest, CustomQueryAfterACustomByCategoryRun) {
  auto q = open("库存查询");
  q->PageControl1->setCurrentWidget(q->TabSheet2);
  q->SpeedButton12->click();
  ASSERT_EQ(rows(*q, 1), (QStringList{"镜片", "镜架", "未分类"}));
  picture(q.get(), "query-bycategory.png");
  ASSERT_NE(barButton(*q, "上一层(&U)"), nullptr);
  q->SpeedButton6Click();
  EXPECT_EQ(barButton(*q, "上一层(&U)"), nullptr);
  EXPECT_EQ(barButton(*q, "下一层(&N)"), nullptr);
  EXPECT_EQ(q->QueryMode, "自定义一般查询");
  QStringList listed = rows(*q, 1);
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"B1", "F1", "L1", "R1", "R2", "U1"}));
}

// A typed "A [或者] B" on 经营历程查询 with reversed documents left out: neither alternative brings
// a reversed document back.
TEST_F(ByCategoryTest, TypedAlternativesKeepReversedDocumentsOut) {
  auto q = open("经营历程查询");
  messages->clear();  // no common definition: the empty result header says so at show
  q->PageControl1->setCurrentWidget(q->TabSheet2);
  q->Memo1->setPlainText("单据类型 [等于] '零售单' [或者] 单据类型 [等于] '批发单'");
  q->SpeedButton6Click();
  EXPECT_EQ(rows(*q, 1), (QStringList{"LS1", "LS2", "PF1", "LS3", "LS3"}));
  q->ShowReversed = false;
  q->SpeedButton6Click();
  EXPECT_EQ(rows(*q, 1), (QStringList{"LS1", "LS2", "PF1"}));
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
}

// Closing keeps a resized column's width in the definition of the mode: the by-category one after a
// by-category listing.
TEST_F(ByCategoryTest, ClosingStoresWidthsInTheByCategoryDefinition) {
  auto widthOf = [](const QString& rname) {
    db::Connection c(client::readsetPath(), db::OpenMode::ReadOnly);
    return c.scalar("SELECT width FROM readset WHERE rname = ? AND setname = '查询结果' AND cfname = '库存数量'", {rname}).toInt();
  };
  const int plainWidth = widthOf("库存查询");
  auto q = open("库存查询");
  q->SpeedButton7->click();
  int col = -1;
  for (int c = 0; c < q->StringGrid1->colCount(); ++c)
    if (q->StringGrid1->cell(c, 0) == "库存数量") col = c;
  ASSERT_GT(col, 0);
  q->StringGrid1->setColWidth(col, 133);
  q->CloseClick();
  EXPECT_EQ(widthOf("库存按类查询"), 133);
  EXPECT_EQ(widthOf("库存查询"), plainWidth);
}

// A panel whose conditions need more lines than it shows scrolls down to its last control.
TEST_F(ByCategoryTest, AConditionPanelOfManyLinesScrolls) {
  {
    db::Connection local(client::readsetPath());
    for (int i = 0; i < 11; ++i)
      local.exec("INSERT INTO readset (rname, setname, ord, efname, cfname, wobject, width, ifr, idstring) "
                 "VALUES ('库存查询', '查询条件', ?, 'goods.name', ?, 'edit', 120, 'true', ?)",
                 {20 + i, QString("条件%1").arg(i + 1), QString("extra%1").arg(i)});
  }
  auto q = open("库存查询");
  QWidget* last = q->editLabelled("条件11");
  ASSERT_NE(last, nullptr);
  QScrollArea* area = q->ConditionArea;
  const int viewport = area->viewport()->height();
  EXPECT_GT(last->y(), viewport);  // below what the panel shows at first
  EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  const int bottom = last->mapTo(area->viewport(), QPoint(0, last->height())).y();
  EXPECT_LE(bottom, viewport);
  EXPECT_GE(last->mapTo(area->viewport(), QPoint(0, 0)).y(), 0);
  QApplication::processEvents();
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  picture(q.get(), "query-panel-scrolled.png");
}

}  // namespace
