// 打印(&P) of the query window over the posted demo set: the kind's layout follows the conditions, the
// totals and the columns the window shows; the print table holds the grid's texts; matrices print
// the block the user chose; the page itself is read back from the PDF.
#include "pdfprintset.h"

#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QTableView>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// What one press of 打印(&P) handed to the print window.
struct Printed {
  bool shown = false;
  QString layoutName;
  std::vector<QStringList> rows;  // the print table
  QString text;                   // the PDF's text, when printed
};

class QueryPrint : public querysmoke::PdfPrintSet {
 protected:
  // The rows of a part as "cfname/content/ptype/ifp" (efname and ord for the table), in ord order.
  static QStringList part(const QString& layout, const QString& setname) {
    QStringList out;
    for (const db::Row& r : layouts().query("SELECT * FROM printset WHERE pname = ? AND setname = ? ORDER BY ord, rowid", {layout, setname}))
      out << (setname == printing::kTable ? QStringList{r.text("cfname"), r.text("efname"), r.text("ord"), r.text("ifp")}
                                          : QStringList{r.text("cfname"), r.text("content"), r.text("ptype"), r.text("ifp")})
                 .join('/');
    return out;
  }
  static QToolButton* barButton(TFquery& q, const QString& caption) {
    for (auto* b : q.Panel2->findChildren<QToolButton*>())
      if (b->text() == caption) return b;
    return nullptr;
  }
  // 打印(&P) on the bar; the print window, which opens unless refused is false, prints to the PDF
  // (with the title given, the columns narrowed as a clerk does for a wide list) and is closed.
  Printed print(TFquery& q, const QString& title = {}, bool opens = true) {
    Printed out;
    QFile::remove(pdf);
    if (opens) script.then([&out, title](QWidget* m) {
      auto* p = qobject_cast<TFprintset*>(m);
      ASSERT_NE(p, nullptr) << m->windowTitle().toStdString();
      out.shown = true;
      out.layoutName = p->LayoutName;
      out.rows = printing::readTable(printing::store().tables(), p->DataTable).rows;
      if (!title.isEmpty()) {
        p->Edit1->setText(title);
        QAbstractItemModel* columns = p->DBGrid[1]->model();
        for (int r = 0; r < columns->rowCount(); ++r) columns->setData(columns->index(r, 2), 15);
        p->SpeedButton11Click();
      }
      p->close();
    });
    QToolButton* b = barButton(q, "打印(&P)");
    EXPECT_NE(b, nullptr);
    if (!b) return out;
    EXPECT_TRUE(b->isEnabled());
    b->click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(out.shown, opens);
    if (out.shown) {
      EXPECT_FALSE(printing::store().tables().hasTable(printing::kDataTable)) << "the print table stays";
      if (!title.isEmpty() && !QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        QProcess p;
        p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
        p.waitForFinished(60000);
        out.text = QString::fromUtf8(p.readAllStandardOutput());
        if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
          QFile::copy(pdf, QDir(dir).filePath(out.layoutName + ".pdf"));
      }
    }
    return out;
  }
  // The grid's rows as the print table should hold them: from the row-number (label) column on.
  static std::vector<QStringList> gridTexts(TFquery& q, int firstCol, const QList<int>& rows, int lastCol = -1) {
    std::vector<QStringList> out;
    widgets::StringGrid* g = q.StringGrid1;
    for (int r : rows) {
      QStringList cells;
      for (int c = firstCol; c <= (lastCol < 0 ? g->colCount() - 1 : lastCol); ++c) cells << g->cell(c, r);
      out.push_back(cells);
    }
    return out;
  }
  // A clerk's click on a cell, and a Shift-click that stretches the block to another.
  static void click(TFquery& q, int col, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    widgets::StringGrid* g = q.StringGrid1;
    const QModelIndex i = g->model()->index(row - 1, col);
    g->scrollTo(i);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, mods, g->visualRect(i).center());
  }
};

TEST(QueryPrintLayout, NamesFollowTheKindWithSevenExceptions) {
  const std::pair<const char*, const char*> cases[] = {
      {"库存查询", "库存打印"},           {"镜片销售订单统计", "镜片销售订单打印"}, {"职员销售统计", "职员销售统计打印"},
      {"职员销售查询", "职员销售打印"},   {"客户销售统计", "客户销售统计打印"},     {"库存盘点", "库存盘点打印"},
      {"进货订单统计", "进货订单统计打印"}, {"销售订单统计", "销售订单统计打印"},   {"其它收入查询", "其它收入查询打印"},
      {"固定资产查询", "固定资产查询打印"}, {"镜架库存查询", "镜架库存打印"},       {"拆装/生产查询", "拆装/生产打印"},
  };
  for (const auto& [kind, layout] : cases) EXPECT_EQ(TFquery::printLayoutName(kind), QString(layout)) << kind;
}

TEST_F(QueryPrint, TheFirstPrintOfTheStockQueryBuildsTheLayoutFromTheWindow) {
  auto q = open("库存查询");
  run(*q);
  ASSERT_FALSE(filledRows(*q).isEmpty());
  // The layout ships its columns and look; the items above, below and in the footer come with the first print.
  ASSERT_FALSE(part("库存打印", printing::kTable).isEmpty());
  ASSERT_TRUE(part("库存打印", printing::kTop).isEmpty());
  ASSERT_TRUE(part("库存打印", printing::kTail).isEmpty());
  const Printed p = print(*q, "库存表");
  ASSERT_TRUE(p.shown);
  EXPECT_EQ(p.layoutName, "库存打印");

  // Above: one item per edit condition with the value of the run, empty ones as 全部.
  QStringList top;
  db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
  for (const db::Row& r : local.query("select cfname, content from readset where rname='库存查询' and setname='查询条件' and ifr='true' "
                                      "and wobject='edit' and cfname<>'' order by ord"))
    top << r.text("cfname") + "/" + (r.text("content").isEmpty() ? QString("全部") : r.text("content")) + "/名+值/true";
  ASSERT_FALSE(top.isEmpty());
  EXPECT_EQ(part("库存打印", printing::kTop), top);
  // Below: the status bar's totals, label and value.
  QStringList bottom;
  for (const QString& panel : q->statusTexts()) bottom << panel.trimmed().replace("：", "/") + "/名+值/true";
  EXPECT_EQ(bottom.size(), 2);
  EXPECT_EQ(part("库存打印", printing::kBottom), bottom);
  // The table: 行号 first, then every column at its place.
  QStringList table{"行号/AB1/1/true"};
  const QStringList h = header(*q);
  for (int i = 0; i < h.size(); ++i) table << QString("%1/AB%2/%2/true").arg(h[i]).arg(i + 2);
  EXPECT_EQ(part("库存打印", printing::kTable), table);
  EXPECT_EQ(part("库存打印", printing::kTail), QStringList({"操作员/超级用户/名+值/true", "打印日期//打印日期/true", "页号//页号/true"}));
  // The print table holds the grid's texts.
  EXPECT_EQ(p.rows, gridTexts(*q, q->StringGrid1->fixedCols() - 1, filledRows(*q)));

  // The page: the title, the first row and the totals.
  if (!p.text.isEmpty()) {
    const QString printed = QString(p.text).remove(' ');
    EXPECT_TRUE(printed.contains("库存表")) << p.text.toStdString();
    EXPECT_TRUE(printed.contains(QString(p.rows[0][1]).remove(' '))) << p.text.toStdString();
    EXPECT_TRUE(printed.contains(QString(q->statusTexts()[0]).remove(' '))) << p.text.toStdString();
  }
}

TEST_F(QueryPrint, EmptyDatesPrintAsOpeningAndTodayAndACustomQueryEmptiesTheTop) {
  auto q = open("进货查询", "", "");
  querytest::setEdit(*q, "仓库", store1Name);
  run(*q);
  ASSERT_FALSE(filledRows(*q).isEmpty());
  ASSERT_TRUE(print(*q).shown);
  EXPECT_EQ(part("进货打印", printing::kTop), QStringList({"起始日期/期初/名+值/true", "终止日期/今天/名+值/true", "商品全名/全部/名+值/true",
                                                         "商品类别/全部/名+值/true", "仓库/" + store1Name + "/名+值/true"}));
  // The custom tab's conditions are not the panel's: the items keep their places, empty.
  q->PageControl1->setCurrentWidget(q->TabSheet2);
  q->Memo1->clear();
  q->SpeedButton6Click();
  ASSERT_EQ(q->QueryMode, "自定义一般查询");
  ASSERT_FALSE(filledRows(*q).isEmpty());
  ASSERT_TRUE(print(*q).shown);
  EXPECT_EQ(part("进货打印", printing::kTop), QStringList({"起始日期//名+值/true", "终止日期//名+值/true", "商品全名//名+值/true",
                                                         "商品类别//名+值/true", "仓库//名+值/true"}));
}

TEST_F(QueryPrint, AColumnTakenOutAndShownAgainKeepsItsSwitchUnlessItIsAKey) {
  auto q = open("库存查询");
  run(*q);
  print(*q);
  const QStringList h = header(*q);
  ASSERT_TRUE(h.contains("商品编号"));
  // Two columns leave the result (显示设置), one a key caption; the user switches both off in the print window.
  const QString plain = h.contains("库存数量") ? "库存数量" : h.last();
  db::Connection local(TFquery::readsetPath());
  local.exec("update readset set ifr='false' where rname='库存查询' and setname='查询结果' and cfname in ('商品编号', ?)", {plain});
  q->RunInCurrentMode(true);
  print(*q);
  for (const QString& c : {QString("商品编号"), plain}) {
    const QStringList row = part("库存打印", printing::kTable).filter(QRegularExpression("^" + c + "/"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_TRUE(row[0].endsWith("/false")) << row[0].toStdString();
  }
  // Shown again: each takes its new place as ord and data column; only the key caption prints again.
  local.exec("update readset set ifr='true' where rname='库存查询' and setname='查询结果' and cfname in ('商品编号', ?)", {plain});
  q->RunInCurrentMode(true);
  const Printed p = print(*q);
  const QStringList now = header(*q);
  for (const QString& c : {QString("商品编号"), plain}) {
    const int n = int(now.indexOf(c)) + 2;
    EXPECT_EQ(part("库存打印", printing::kTable).filter(QRegularExpression("^" + c + "/")),
              QStringList(QString("%1/AB%2/%2/%3").arg(c).arg(n).arg(c == "商品编号" ? "true" : "false")));
  }
  EXPECT_EQ(p.rows, gridTexts(*q, q->StringGrid1->fixedCols() - 1, filledRows(*q)));
}

TEST_F(QueryPrint, AnotherUserIsNamedOperatorAndThePartnerPrintNeedsItsRight) {
  {
    auto q = open("库存查询");
    run(*q);
    print(*q);
  }
  ensureUser(63, "二号店员", "", "");
  setUser("二号店员");
  {
    auto q = open("库存查询");
    run(*q);
    const Printed p = print(*q);
    EXPECT_TRUE(p.shown);
    EXPECT_EQ(part("库存打印", printing::kTail).first(), "操作员/二号店员/名+值/true");
  }
  // Without 客商打印权限 the partner list prints nothing and writes nothing.
  auto q = open("往来客商查询");
  run(*q);
  ASSERT_FALSE(filledRows(*q).isEmpty());
  messages->clear();
  const Printed p = print(*q, {}, false);
  EXPECT_FALSE(p.shown);
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您没有此项操作的权限。"});
  EXPECT_EQ(layouts().scalar("SELECT count(*) FROM printset WHERE pname = '往来客商打印' AND setname IN ('上部', '下部', '表尾')").toInt(), 0);
  setUser("超级用户");
  EXPECT_TRUE(print(*q).shown);
  EXPECT_FALSE(part("往来客商打印", printing::kTable).isEmpty());
}

TEST_F(QueryPrint, ALensMatrixPrintsTheSpheresWithValuesOrExactlyTheChosenBlock) {
  auto q = open("镜片库存查询");
  run(*q);
  widgets::StringGrid* g = q->StringGrid1;
  ASSERT_EQ(g->colCount(), 27);
  for (int r = 1; r <= 122; ++r)
    for (int c = 1; c <= 26; ++c) g->setCell(c, r, "");
  // Stock at two spheres (rows 5 and 9), with the row totals.
  for (auto [row, col, value] : {std::tuple{5, 3, "2"}, std::tuple{9, 1, "4"}}) {
    g->setCell(col, row, value);
    g->setCell(26, row, value);
  }
  g->setCell(3, 122, "2");
  g->setCell(1, 122, "4");
  g->setCell(26, 122, "6");

  // One cell chosen: the spheres with a value, the label and the 25 cylinders, no totals column.
  click(*q, 2, 2);
  Printed p = print(*q);
  ASSERT_TRUE(p.shown);
  EXPECT_EQ(p.layoutName, "镜片库存打印");
  EXPECT_EQ(p.rows, gridTexts(*q, 0, {5, 9}));
  QStringList table = part("镜片库存打印", printing::kTable);
  ASSERT_EQ(table.size(), 26);
  EXPECT_EQ(table[0], QString("%1/AB1/0/true").arg(g->cell(0, 0)));
  EXPECT_EQ(table[25], QString("%1/AB26/26/true").arg(g->cell(25, 0)));

  // A block, columns 2 to 4 of rows 3 to 6: exactly those, the empty rows too, and the label column.
  click(*q, 2, 3);
  click(*q, 4, 6, Qt::ShiftModifier);
  const auto block = g->selectedBlock();
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(std::tuple(block->top, block->bottom, block->left, block->right), std::tuple(3, 6, 2, 4));
  p = print(*q);
  EXPECT_EQ(p.rows, gridTexts(*q, 0, {3, 4, 5, 6}));
  table = part("镜片库存打印", printing::kTable);
  QStringList on;
  for (const QString& t : table)
    if (t.endsWith("/true")) on << t.section("/", -3, -3);  // the label caption holds a "/"
  EXPECT_EQ(on, QStringList({"AB1", "AB3", "AB4", "AB5"}));

  // A block over the totals row prints it.
  click(*q, 1, 120);
  click(*q, 3, 122, Qt::ShiftModifier);
  p = print(*q, "镜片库存");
  EXPECT_EQ(p.rows, gridTexts(*q, 0, {120, 121, 122}));
  if (!p.text.isEmpty()) {
    EXPECT_TRUE(p.text.contains("镜片库存")) << p.text.toStdString();
    EXPECT_TRUE(p.text.contains("合计：")) << p.text.toStdString();
  }
  q->resize(1366, 768);
  picture(q.get(), "lensmatrix-block.png");
}

TEST_F(QueryPrint, TheFrameMatrixPrintsEveryRowAndColumnWithItsTotals) {
  auto q = open("镜架库存查询");
  run(*q);
  widgets::StringGrid* g = q->StringGrid1;
  const int cols = g->colCount();
  ASSERT_EQ(g->cell(cols - 1, 0), "合计：");
  click(*q, 1, 1);
  const Printed p = print(*q);
  ASSERT_TRUE(p.shown);
  EXPECT_EQ(p.layoutName, "镜架库存打印");
  QList<int> all;
  for (int r = 1; r < g->rowCount(); ++r) all << r;
  EXPECT_EQ(p.rows, gridTexts(*q, 0, all));
  EXPECT_EQ(p.rows.back().first(), "合计：");
  QStringList expected;
  for (int c = 0; c < cols; ++c) expected << QString("%1/AB%2/%3/true").arg(g->cell(c, 0)).arg(c + 1).arg(c == 0 ? 0 : c + 1);
  const QStringList table = part("镜架库存打印", printing::kTable);
  EXPECT_EQ(table.mid(0, cols), expected);
  // The shipped fields beyond the grid's columns are off.
  for (const QString& t : table.mid(cols)) EXPECT_TRUE(t.endsWith("/false")) << t.toStdString();
}

}  // namespace
