// The stock movement report's amounts in cents: every row adds up as the grid shows it and as the
// exported workbook holds it, and closes at the stock's value cut as 库存查询 shows it.
#include "pdfprintset.h"

#include "client/printing/tests/workbookcells.h"
#include "client/printing/tfprintset.h"
#include "common/displaycut.h"

#include <QFile>
#include <QToolButton>

namespace {

qint64 centsOf(const QString& text) { return qRound64(text.toDouble() * 100); }

class StockMovementCents : public querysmoke::PdfPrintSet {
 protected:
  // A print store an earlier test of this process opened reads that test's removed folder.
  void SetUp() override {
    printing::setStore(nullptr);
    PdfPrintSet::SetUp();
  }
  std::pair<double, double> storeRow(const QString& store, int g) {
    const auto r = connection().open(1, "select kcnumber, kcmoney from storegoods where storeid=? and goodsid=?", {store, goods.at(g)});
    return r.rows.isEmpty() ? std::pair{0.0, 0.0} : std::pair{r.rows.at(0).value(0).toDouble(), r.rows.at(0).value(1).toDouble()};
  }
};

// Store 2 holds none of goods 1 on April 1st, buys 1 at 10 and 2 at 10.01 and sells one at the
// average (10.00666…): opening 0, in 30.02, closing 20.01333…. Each figure cut on its own would print
// 0 + 30.02 − 10.00 against 20.01; the row prints 10.01 out.
TEST_F(StockMovementCents, EachRowAddsUpAsShownAndExportedAndClosesAtTheStockQuery) {
  ASSERT_TRUE(skipped.isEmpty()) << skipped.join("; ").toStdString();
  const int g = 1;
  const double held = storeRow(store2, g).first;
  if (held > 0)
    post("零售单", "2024-03-30", {{"chstoreid", store2}, {"customerid", retail}, {"agentid", agent}, {"subjectid", cash}}, {{g, held, 30}}, held * 30);
  if (held < 0) post("进货单", "2024-03-30", {{"jhstoreid", store2}, {"customerid", supplier}, {"agentid", agent}}, {{g, -held, 10}});
  ASSERT_EQ(storeRow(store2, g), (std::pair{0.0, 0.0})) << skipped.join("; ").toStdString();
  ASSERT_FALSE(post("进货单", "2024-04-02", {{"jhstoreid", store2}, {"customerid", supplier}, {"agentid", agent}}, {{g, 1, 10}}).isEmpty());
  ASSERT_FALSE(post("进货单", "2024-04-02", {{"jhstoreid", store2}, {"customerid", supplier}, {"agentid", agent}}, {{g, 2, 10.01}}).isEmpty());
  const QString sale =
      post("零售单", "2024-04-03", {{"chstoreid", store2}, {"customerid", retail}, {"agentid", agent}, {"subjectid", cash}}, {{g, 1, 30}}, 30);
  ASSERT_FALSE(sale.isEmpty()) << skipped.join("; ").toStdString();
  const double cost = serverText("select ckmoney from detailcheck where checkid=?", {sale}).toDouble();
  const double value = storeRow(store2, g).second;
  ASSERT_NEAR(cost, 30.02 / 3, 1e-9);
  // The fixture shows the fault: the figures cut one by one do not add up.
  ASSERT_NE(centsOf(common::CutCentsText(30.02)) - centsOf(common::CutCentsText(cost)), centsOf(common::CutCentsText(value)));
  const QString stockQueryShows = common::CutCentsText(value);
  EXPECT_EQ(stockQueryShows, "20.01");

  auto q = open("进销存变动表", "2024-04-01", "2024-04-30");
  querytest::setEdit(*q, "仓库", store2Name);
  q->resize(1366, 768);
  q->SpeedButton1Click();

  const QStringList money{"上期库存金额", "本期合计入库金额", "本期合计出库金额", "本期库存金额"};
  const QString number = serverText("select number from goods where id=?", {goods.at(g)});
  widgets::StringGrid* grid = q->StringGrid1;
  QList<int> columns;
  for (const QString& caption : money) columns << columnOf(*q, caption);
  ASSERT_FALSE(columns.contains(-1));
  QStringList shown, codes;
  const QList<int> rows = filledRows(*q);
  ASSERT_FALSE(rows.isEmpty());
  for (int r : rows) {
    SCOPED_TRACE(grid->cell(columnOf(*q, "商品编号"), r).toStdString());
    const auto at = [&](int i) { return centsOf(grid->cell(columns.at(i), r)); };
    EXPECT_EQ(at(0) + at(1) - at(2), at(3));
    codes << grid->cell(columnOf(*q, "商品编号"), r);
    if (grid->cell(columnOf(*q, "商品编号"), r) == number)
      for (int c : columns) shown << grid->cell(c, r);
  }
  EXPECT_EQ(shown, (QStringList{"0", "30.02", "10.01", stockQueryShows}));

  // 电子表格 of the print window: the same figures, as numbers a spreadsheet adds.
  QString exported;
  script.then([&](QWidget* m) {
    auto* p = qobject_cast<TFprintset*>(m);
    ASSERT_NE(p, nullptr) << m->metaObject()->className();
    TFprintset::OpenWorkbook = [&](const QString& path) {
      exported = path;
      return true;
    };
    p->SpeedButton5Click();
    TFprintset::OpenWorkbook = nullptr;
    p->close();
  });
  QToolButton* print = nullptr;
  for (auto* b : q->Panel2->findChildren<QToolButton*>())
    if (b->text() == "打印(&P)") print = b;
  ASSERT_NE(print, nullptr);
  print->click();
  ASSERT_TRUE(script.done()) << messages->texts().join("|").toStdString();
  ASSERT_FALSE(exported.isEmpty());
  const workbookcells::Cells cells = workbookcells::readSheet(exported);
  QFile::remove(exported);
  int headerRow = 0;
  std::map<QString, int> columnOfCaption;
  for (const auto& [at, text] : cells)
    if (text == "上期库存金额") headerRow = at.first;
  ASSERT_GT(headerRow, 0);
  for (const auto& [at, text] : cells)
    if (at.first == headerRow) columnOfCaption[text] = at.second;
  ASSERT_TRUE(columnOfCaption.count("商品编号"));
  // The goods rows, then the totals below them: all add up.
  QStringList exportedCodes, exportedRow;
  for (int r = headerRow + 1;; ++r) {
    const auto code = cells.find({r, columnOfCaption["商品编号"]});
    if (code == cells.end()) break;
    SCOPED_TRACE(code->second.toStdString());
    qint64 c[4];
    QStringList texts;
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(columnOfCaption.count(money.at(i))) << money.at(i).toStdString();
      const auto cell = cells.find({r, columnOfCaption[money.at(i)]});
      texts << (cell == cells.end() ? QString() : cell->second);
      c[i] = centsOf(texts.last());
    }
    EXPECT_EQ(c[0] + c[1] - c[2], c[3]);
    if (code->second == number) exportedRow = texts;
    if (codes.contains(code->second)) exportedCodes << code->second;
  }
  EXPECT_EQ(exportedCodes, codes);
  ASSERT_EQ(exportedRow.size(), 4);
  EXPECT_EQ(centsOf(exportedRow.at(1)), 3002);
  EXPECT_EQ(centsOf(exportedRow.at(2)), 1001);
  EXPECT_EQ(centsOf(exportedRow.at(3)), centsOf(stockQueryShows));

  // The goods alone, its amounts in sight.
  querytest::setEdit(*q, "商品编号", number);
  q->SpeedButton1Click();
  grid->setCurrent(columns.last(), 1);
  picture(q.get(), "stock-movement-cents.png");
}

}  // namespace
