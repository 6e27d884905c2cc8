/*
 * Runs the print layout checks over shipped tables, which must give no finding, and over changed
 * ones, which must give a message naming the fault. The tests that write only printset.db replace
 * its rows with a small layout 甲 and try the rules a layout must keep by itself, such as whole
 * widths and the room on the paper. Those that write writeset.db beside it compare layouts with
 * the entry and list items they print. The last one uses readset.db and the command table to find
 * the layouts that windows ask for.
 */
#include "data/printsetcheck.h"
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

TEST(PrintsetCheck, ShippedLayoutsHoldAndFaultyRowsAreNamed) {
  testsupport::TempDir data;
  rootgen::buildLocalTable(data.path(), "printset");
  const QStringList shipped = layoutcheck::checkPrintset(data.path());
  EXPECT_TRUE(shipped.isEmpty()) << shipped.join('\n').toStdString();

  // values is spliced into the statement as SQL text, so the quotes belong to it, and no value may
  // contain a comma because the commas are counted below.
  struct Case {
    const char* values;  // pname, setname, cfname, efname, ptype, ifp, pagesize, way, fontstyle, content
    const char* expected;
  } cases[] = {
      {"'甲', '中部', '', '', '', '', '', '', ''", "unknown row kind"},
      {"'甲', '上部', '备注', '', '名+值', '是', '', '', ''", "ifp must be true or false"},
      {"'甲', '上部', '光度', '', '名+行', 'true', '', '', ''", "kind 名+行 does not print in 上部"},
      {"'甲', '表格', '金额', '', '', 'true', '', '', ''", "needs its data column"},
      {"'甲', '表格', '金额', 'je', '', 'true', '', '', ''", "reads a field AB1, AB2"},
      {"'甲', '表格', '金额', 'AB0', '', 'true', '', '', ''", "reads a field AB1, AB2"},
      {"'甲', '不打印表头', '', 'false', '', '', '', '', ''", "exists only while on"},
      {"'甲', '打印纸', '', '', '', '', 'Letter', '纵向', ''", "unknown paper Letter"},
      {"'甲', '打印纸', '', '', '', '', 'A4', '竖', ''", "way must be"},
      {"'甲', '大标题', '', '', '', '', '', '', 'fsitalicfsbold'", "unknown font style"},
      {"'甲', '大标题', '', '', '', '', '', '', '', '进货单'", "a title's text belongs in cfname"},
      {"'甲', '小标题', '', '', '', '', '', '', ''", "a title row is chosen"},
      {"'甲', '大标题', '进货单', '', '', 'false', '', '', ''", "a title row is chosen"},
      {"'甲', '标签内容设置', '价格', 'lsprice', '名+值+线', 'true', '', '', ''", "a label item is 名+值 or 名"},
      {"'甲', '标签内容设置', '价格', 'lsprice', '名+值', '', '', '', ''", "ifp must be true or false"},
  };
  for (const Case& c : cases) {
    {
      // The inner block ends the connection before the checker opens the same file.
      db::Connection printset(QDir(data.path()).filePath("printset.db"));
      // Leaves the case's row as the only one, so that findings can come from nothing else.
      printset.exec("DELETE FROM printset");
      QString values = QString::fromUtf8(c.values);
      // Nine values have eight commas and get an empty content; the case that tests content gives
      // all ten, has nine commas and is left as it is.
      if (values.count(',') == 8) values += ", ''";
      printset.exec(QString("INSERT INTO printset (pname, setname, cfname, efname, ptype, ifp, pagesize, way, fontstyle, content) "
                            "VALUES (%1)").arg(values));
    }
    const QString found = layoutcheck::checkPrintset(data.path()).join('\n');
    EXPECT_TRUE(found.contains(QString::fromUtf8(c.expected))) << c.expected << "\n" << found.toStdString();
  }
}

// The print window keeps items' widths in whole millimetres: a half rounds up at the first print (six
// halves made a list that fitted 3 mm wider than the paper).
TEST(PrintsetCheck, AWidthInPartsOfAMillimetreIsNamed) {
  testsupport::TempDir data;
  rootgen::buildLocalTable(data.path(), "printset");
  // row fills five columns between the fixed pname 甲 and ifp true. A null finding marks the
  // counter-case, where 20 in place of 20.5 must give no finding at all.
  struct Case {
    const char* row;  // setname, cfname, efname, ptype, width
    const char* finding;
  } cases[] = {
      {"'表格', '金额', 'AB2', '', 20.5", "printset [甲 / 表格 / 金额]: width is whole millimetres"},
      {"'上部', '客户', '', '名+值', 50.2", "printset [甲 / 上部 / 客户]: width is whole millimetres"},
      {"'表格', '金额', 'AB2', '', 20", nullptr},
  };
  for (const Case& c : cases) {
    {
      db::Connection printset(QDir(data.path()).filePath("printset.db"));
      printset.exec("DELETE FROM printset");
      printset.exec(QString("INSERT INTO printset (pname, setname, cfname, efname, ptype, width, ifp) VALUES ('甲', %1, 'true')").arg(c.row));
    }
    const QString found = layoutcheck::checkPrintset(data.path()).join('\n');
    if (c.finding) {
      EXPECT_TRUE(found.contains(QString::fromUtf8(c.finding))) << c.finding << "\n" << found.toStdString();
    } else {
      EXPECT_TRUE(found.isEmpty()) << found.toStdString();
    }
  }
}

// Printed columns wider than the paper between its margins: the window would refuse to print.
TEST(PrintsetCheck, TableWiderThanThePaperIsNamed) {
  testsupport::TempDir data;
  rootgen::buildLocalTable(data.path(), "printset");
  // The room for columns is the paper's width less both side margins. A5 landscape gives 210 - 8 -
  // 8 = 194, so 194 fits and 194.5 does not; the custom paper, 200 high and 80 wide, gives 80 - 3
  // - 3 = 74. For the size set at the printer no width is known here, so even 500 passes. Without
  // paper and margin rows the layout counts as A4 portrait, 210 - 10 - 10 = 190.
  struct Case {
    const char* paper;    // pagesize, height, width, way
    const char* margins;  // lft, width (the right margin)
    double columns;       // printed width; a column of 30 mm more is always switched off
    bool refused;
  } cases[] = {
      {"'A5', 0, 0, '横向'", "8, 8", 194, false},
      {"'A5', 0, 0, '横向'", "8, 8", 194.5, true},
      {"'A5', 0, 0, '纵向'", "8, 8", 140, true},
      {"'A4', 0, 0, '纵向'", "12, 12", 186, false},
      {"'自定义', 200, 80, '纵向'", "3, 3", 74, false},
      {"'自定义', 200, 80, '纵向'", "3, 3", 75, true},
      {"'打印机当前所设定的纸张大小', 0, 0, '纵向'", "3, 3", 500, false},
      {nullptr, nullptr, 190, false},  // A4 portrait, 10 mm margins
      {nullptr, nullptr, 191, true},
  };
  for (const Case& c : cases) {
    {
      db::Connection printset(QDir(data.path()).filePath("printset.db"));
      printset.exec("DELETE FROM printset");
      if (c.paper)
        printset.exec(QString("INSERT INTO printset (pname, setname, pagesize, height, width, way) VALUES ('甲', '打印纸', %1)")
                          .arg(c.paper));
      // The text holds the left and the right margin, split at the comma. Top and bottom are 0,
      // having no part in the width.
      if (c.margins)
        printset.exec(QString("INSERT INTO printset (pname, setname, lft, tp, width, height) VALUES ('甲', '页边距', %1, 0, %2, 0)")
                          .arg(QString(c.margins).section(',', 0, 0), QString(c.margins).section(',', 1, 1)));
      printset.exec("INSERT INTO printset (pname, setname, cfname, efname, ifp, width) VALUES ('甲', '表格', '行号', 'AB1', 'true', 10)");
      // Together with the 10 mm of 行号 this makes the printed width exactly c.columns.
      printset.exec("INSERT INTO printset (pname, setname, cfname, efname, ifp, width) VALUES ('甲', '表格', '金额', 'AB2', 'true', ?)",
                    {c.columns - 10});
      // If this unprinted column were counted, the cases that just fit, such as 190 on A4, would
      // become 220 and be refused.
      printset.exec("INSERT INTO printset (pname, setname, cfname, efname, ifp, width) VALUES ('甲', '表格', '积分', 'AB3', 'false', 30)");
    }
    // Only the message about the paper matters here: the case of 194.5 also leaves a column of
    // 184.5 mm, which breaks the rule of whole millimetres.
    const QString found = layoutcheck::checkPrintset(data.path()).join('\n');
    EXPECT_EQ(found.contains("wider than the paper"), c.refused) << c.columns << " " << (c.paper ? c.paper : "") << "\n"
                                                                   << found.toStdString();
  }
}

// Every shown item of an entry layout has its row, by caption, in both print layouts of the type.
TEST(PrintsetCheck, EntryItemWithoutItsPrintRowIsNamed) {
  testsupport::TempDir data;
  rootgen::buildLocalTable(data.path(), "printset");
  rootgen::buildLocalTable(data.path(), "writeset");
  const QStringList shipped = layoutcheck::checkPrintset(data.path());
  EXPECT_TRUE(shipped.isEmpty()) << shipped.join('\n').toStdString();

  struct Case {
    const char* layout;
    const char* caption;
    const char* finding;
  } cases[] = {
      {"同价调拨单特殊打印", "入库仓库", "printset [同价调拨单特殊打印]: the entry layout's head item 入库仓库 has no row"},
      {"进货单打印", "零售价", "printset [进货单打印]: the entry layout's grid column 零售价 has no row"},
      {"销售退货单打印", "付款帐户", "printset [销售退货单打印]: the entry layout's head item 付款帐户 has no row"},
      {"变价调拨单打印", "金额", "grid column 金额 has no row"},
  };
  // The cases share one folder. Each ends by hiding the item whose print row it deleted, so
  // nothing is left to report when the next one starts.
  for (const Case& c : cases) {
    db::Connection printset(QDir(data.path()).filePath("printset.db"));
    db::Transaction t(printset);
    printset.exec("DELETE FROM printset WHERE pname = ? AND cfname = ?", {QString::fromUtf8(c.layout), QString::fromUtf8(c.caption)});
    // The checker opens the file itself and sees the deletion only once it is committed.
    t.commit();
    const QString found = layoutcheck::checkPrintset(data.path()).join('\n');
    EXPECT_TRUE(found.contains(QString::fromUtf8(c.finding))) << c.finding << "\n" << found.toStdString();
    // A hidden entry item needs no row.
    const QString type = QString::fromUtf8(c.layout).remove("特殊打印").remove("打印");
    db::Connection writeset(QDir(data.path()).filePath("writeset.db"));
    // The entry kind comes from the layout's name by taking off the longer ending first: 同价调拨单特殊打印
    // gives 同价调拨单 and then 同价调拨单录入. Taking off 打印 first would leave 特殊 behind, and the update
    // would match no row.
    writeset.exec("UPDATE writeset SET ifw = 'false' WHERE wname = ? AND cfname = ?", {QString(type + "录入"), QString::fromUtf8(c.caption)});
    EXPECT_FALSE(layoutcheck::checkPrintset(data.path()).join('\n').contains(QString::fromUtf8(c.caption))) << c.layout;
  }
}

// A master-data list layout ships a table row for each column its list shows, reading the column's
// place, and the ticked ones fit the paper.
TEST(PrintsetCheck, AListColumnWithoutItsRowOrInTheWrongPlaceIsNamed) {
  testsupport::TempDir data;
  rootgen::buildLocalTable(data.path(), "printset");
  rootgen::buildLocalTable(data.path(), "writeset");
  {
    // Every list of the shipped layouts prints on its first use: the ticked columns fit.
    db::Connection printset(QDir(data.path()).filePath("printset.db"), db::OpenMode::ReadOnly);
    EXPECT_EQ(printset.scalar("SELECT count(DISTINCT pname) FROM printset WHERE pname IN ('零售客户打印', '镜架打印', '科目打印', "
                              "'短信打印') AND setname = '表格' AND ifp = 'true'").toInt(), 4);
    // Pins the place of one column; a row reading another field would print a different column's
    // values under the caption 邮编.
    EXPECT_EQ(db::valueText(printset.scalar("SELECT efname FROM printset WHERE pname = '零售客户打印' AND setname = '表格' AND cfname = '邮编'")),
              "AB15");
  }
  // Each change breaks a different tie: a list column loses its row, a row reads the wrong place,
  // the writeset gains a list column that no print row follows, or all columns are ticked and
  // overrun the paper.
  struct Case {
    const char* change;  // on printset (or writeset when it names writeset)
    const char* finding;
  } cases[] = {
      {"DELETE FROM printset WHERE pname = '镜架打印' AND cfname = '颜色'", "printset [镜架打印]: the list's column 颜色 has no table row"},
      {"UPDATE printset SET efname = 'AB3' WHERE pname = '员工打印' AND cfname = '类别'",
       "printset [员工打印]: the list's column 类别 reads AB4, not AB3"},
      {"INSERT INTO writeset (wname, setname, ord, cfname, efname, ifw) VALUES ('科目录入', '主表字段', 90, '助记码', 'zjm', 'true')",
       "printset [科目打印]: the list's column 助记码 has no table row"},
      {"UPDATE printset SET ifp = 'true' WHERE pname = '镜片打印' AND setname = '表格'", "printset [镜片打印]: the printed table columns"},
  };
  for (const Case& c : cases) {
    rootgen::buildLocalTable(data.path(), "printset");
    rootgen::buildLocalTable(data.path(), "writeset");
    const QString change = QString::fromUtf8(c.change);
    // The statement's text picks the file, so a change to printset must not mention writeset.
    db::Connection target(QDir(data.path()).filePath(change.contains("writeset") ? "writeset.db" : "printset.db"));
    target.exec(change);
    const QString found = layoutcheck::checkPrintset(data.path()).join('\n');
    EXPECT_TRUE(found.contains(QString::fromUtf8(c.finding))) << c.finding << "\n" << found.toStdString();
  }
}

}  // namespace

namespace {

// Reads the command table from the source folder. A file that cannot be opened gives an empty
// text, which the caller must rule out, or its checks would run over no commands.
QString commandTable() {
  QFile f(QDir(testsupport::sourceDir()).filePath("data/client/commands.tsv"));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every layout a window prints through ships: the query kinds of the commands and the detail kinds
// with a print button whose definitions ship; a kind without its layout is named with the layout.
TEST(PrintsetCheck, EveryLayoutTheWindowsPrintThroughShips) {
  testsupport::TempDir data;
  rootgen::buildLocalTable(data.path(), "printset");
  rootgen::buildLocalTable(data.path(), "readset");
  const QString commands = commandTable();
  ASSERT_FALSE(commands.isEmpty());
  const QStringList kinds = layoutcheck::commandQueryKinds(commands);
  // Includes kinds that do not end in 查询, such as 职员销售统计, which a test by name ending would miss.
  for (const char* kind : {"库存查询", "镜片库存查询", "职员销售统计", "往来客商查询", "进销存变动表", "业务草稿查询"})
    EXPECT_TRUE(kinds.contains(QString::fromUtf8(kind))) << kind;
  EXPECT_FALSE(kinds.contains("零售单录入"));  // a document command's kind
  EXPECT_EQ(kinds.size(), QSet<QString>(kinds.cbegin(), kinds.cend()).size());
  const QStringList shipped = layoutcheck::checkPrintLayoutNames(data.path(), commands);
  EXPECT_TRUE(shipped.isEmpty()) << shipped.join('\n').toStdString();

  // A command of a new query kind: its layout is named, the other windows' kinds are not.
  const QString added = commands + "\n甲\t新查询\tN999\t\t\t\t\tTFquery\t没有的查询\n甲\t新单据\tN998\t\t\t\t\tTFwcheck\t没有的单录入\n";
  // 没有的查询 looks for 没有的打印, its ending replaced. The document kind 没有的单录入 has no part in this
  // check, so one finding remains.
  const QStringList found = layoutcheck::checkPrintLayoutNames(data.path(), added);
  ASSERT_EQ(found.size(), 1) << found.join('\n').toStdString();
  EXPECT_EQ(found[0], "printset [没有的打印]: the query kind 没有的查询 prints through it and it has no table columns");

  // The layout's name does not follow from the kind by one rule: 库存查询 changes its ending, 职员销售统计
  // gets 打印 added, 镜片销售订单统计 loses 统计 first, and 盘盈盘亏 prints through 盘盈打印.
  struct Case {
    const char* layout;  // its rows deleted
    const char* finding;
  } cases[] = {
      {"库存打印", "printset [库存打印]: the query kind 库存查询 prints"},
      {"职员销售统计打印", "the query kind 职员销售统计 prints"},
      {"镜片销售订单打印", "the query kind 镜片销售订单统计 prints"},
      {"进货明细打印", "printset [进货明细打印]: the detail kind 进货明细查询 prints"},
      {"客户回款详情打印", "the detail kind 客户回款详情 prints"},
      {"盘盈打印", "the detail kind 盘盈盘亏 prints"},
  };
  for (const Case& c : cases) {
    // A folder per case keeps the count at one and leaves data unchanged for the last check.
    testsupport::TempDir one;
    rootgen::buildLocalTable(one.path(), "printset");
    rootgen::buildLocalTable(one.path(), "readset");
    {
      db::Connection printset(QDir(one.path()).filePath("printset.db"));
      printset.exec("DELETE FROM printset WHERE pname = ?", {QString::fromUtf8(c.layout)});
    }
    const QStringList named = layoutcheck::checkPrintLayoutNames(one.path(), commands);
    ASSERT_EQ(named.size(), 1) << c.layout << "\n" << named.join('\n').toStdString();
    EXPECT_TRUE(named[0].contains(QString::fromUtf8(c.finding))) << named[0].toStdString();
    // A layout of settings alone still prints every column 25 mm wide.
    {
      db::Connection printset(QDir(one.path()).filePath("printset.db"));
      printset.exec("INSERT INTO printset (pname, setname, cfname, ifp) VALUES (?, '大标题', '标题', 'true')", {QString::fromUtf8(c.layout)});
    }
    // The title row brings the layout's name back, but without 表格 rows it is still reported.
    EXPECT_EQ(layoutcheck::checkPrintLayoutNames(one.path(), commands).size(), 1) << c.layout;
  }

  // A detail kind whose definition does not ship needs no layout.
  {
    // Both the definition and the layout go. Deleting the layout alone is reported, as the case of
    // 盘盈打印 shows, so the empty result comes from the missing definition.
    db::Connection readset(QDir(data.path()).filePath("readset.db"));
    readset.exec("DELETE FROM readset WHERE rname = '盘盈盘亏'");
    db::Connection printset(QDir(data.path()).filePath("printset.db"));
    printset.exec("DELETE FROM printset WHERE pname = '盘盈打印'");
  }
  EXPECT_TRUE(layoutcheck::checkPrintLayoutNames(data.path(), commands).isEmpty());
}

}  // namespace
