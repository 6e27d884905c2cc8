// The lens power grid on a real server with the demo shop's lenses, walked as a clerk walks it:
// cells typed and confirmed with Enter, ranges picked with the mouse, the quantity/price dialog,
// the goods rows and cell entries handed back, stock, totals, restock and the printed grid.
#include "client/tests/demoshopfixture.h"

#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/dialogs/tfjpchoose.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/render.h"
#include "client/printing/report.h"
#include "client/printing/tfprintset.h"
#include "client/widgets/stringgrid.h"

#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

namespace {

// Takes the print jobs: the print table as the report holds it, and the pages as one PDF.
class PdfOutput : public printing::Output {
 public:
  explicit PdfOutput(QString pdf) : pdf_(std::move(pdf)) {}
  void preview(QWidget*, const printing::Report&, const std::vector<printing::Page>&) override {}
  // Keeps copies, so the tests can read them after the print window has closed. Another print
  // before endRun would replace the report and pages held here.
  void print(const printing::Report& report, const std::vector<printing::Page>& pages) override {
    data = report.data;
    setup_ = report.page;
    pages_ = pages;
  }
  // Writes the pages of the latest print call to the one PDF path, so a second run replaces the
  // file of the first.
  void endRun() override { printing::writePdf(pdf_, setup_, pages_, "lens grid"); }
  printing::DataSet data;

 private:
  QString pdf_;
  printing::PageSetup setup_;
  std::vector<printing::Page> pages_;
};

// Each test gets its own print store and output under the demo shop's directories. The fixture
// owns both, while the printing module holds plain pointers to them between SetUp and TearDown.
class LensGridTest : public DemoShopTest {
 protected:
  std::unique_ptr<printing::PrintStore> store;
  std::unique_ptr<PdfOutput> output;
  QString pdf;
  QString product;                // a "-/-" lens product of the demo shop
  QStringList stores;             // two store names
  QList<qint64> storeIds;

  // The base set-up comes first because the print store, the PDF path and the server queries below
  // build on it.
  void SetUp() override {
    DemoShopTest::SetUp();
    store = std::make_unique<printing::PrintStore>(QDir(dataDir).filePath("printset.db"));
    printing::setStore(store.get());
    pdf = QDir(root.path()).filePath("grid.pdf");
    output = std::make_unique<PdfOutput>(pdf);
    printing::setOutput(output.get());
    // The lens product with the lowest number, so every run picks the same one. Without such a
    // product the assertion below ends the test before its body runs.
    product = serverRow("select pm from goods where jplx='-/-' and class like '/镜片%' order by number limit 1").value(0);
    ASSERT_FALSE(product.isEmpty());
    // Ids and names are appended in the same pass, so one index addresses the same store in both
    // lists; Stock::store is that index.
    for (const auto& row : connection().open(1, "select id, name from store order by id limit 2").rows) {
      storeIds << row.value(0).toLongLong();
      stores << db::valueText(row.value(1));
    }
    ASSERT_EQ(stores.size(), 2);
  }
  // The global pointers are cleared before the fixture's members are destroyed, so the printing
  // module is not left pointing at a deleted output or store.
  void TearDown() override {
    printing::setOutput(nullptr);
    printing::setStore(nullptr);
    DemoShopTest::TearDown();
  }

  // The mode and header values are set before show(), so the window has them when it first
  // appears. The caller owns the window.
  std::unique_ptr<TFjpchoose> open(const QString& mode = {}, const QStringList& head = {}) {
    auto w = std::make_unique<TFjpchoose>();
    w->BatchMode = mode;
    w->HeaderValues = head;
    w->show();
    return w;
  }
  // Takes grid coordinates, where row 0 is the heading. The model has no heading row, so grid row
  // 6 is model row 5, while columns are the same in both. Scrolling comes before visualRect
  // because the rectangle is relative to the viewport, and a far row such as 40 would otherwise
  // lie outside it.
  static QPoint centre(widgets::StringGrid* g, int col, int row) {
    const QModelIndex i = g->model()->index(row - 1, col);
    g->scrollTo(i);
    return g->visualRect(i).center();
  }
  // The event goes to the viewport, which is the widget that receives the mouse in an item view.
  // With Shift held, the click extends the selection from the current cell.
  static void click(widgets::StringGrid* g, int col, int row, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(g->viewport(), Qt::LeftButton, mods, centre(g, col, row));
  }
  // Clicks a cell, types the text and presses Enter, as a clerk does.
  static void type(TFjpchoose& w, int col, int row, const QString& text) {
    widgets::StringGrid* g = w.StringGrid1;
    click(g, col, row);
    // The first character goes to the grid and opens the cell editor; the remaining ones must go
    // to the editor itself.
    QTest::keyClicks(g, text.left(1));
    QLineEdit* editor = nullptr;  // the open editor, not one closed before and not yet deleted
    for (QLineEdit* e : g->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) editor = e;
    // A failed assertion returns from this helper only, and the calling test carries on with the
    // cell unchanged.
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }
  // The quantity/price dialog answered with the two boxes.
  void answerQuantityPrice(const QString& quantity, const QString& price) {
    // Queues the answer, so this must be called before the step that opens the dialog. The texts
    // are captured by value because the handler runs after this function has returned.
    script.then([quantity, price](QWidget* d) {
      auto* dialog = qobject_cast<TFdialog*>(d);
      ASSERT_NE(dialog, nullptr) << d->metaObject()->className();
      EXPECT_EQ(dialog->DialogKind, "镜片数量价格录入");
      qobject_cast<QLineEdit*>(dialog->control("edit1"))->setText(quantity);
      qobject_cast<QLineEdit*>(dialog->control("edit2"))->setText(price);
      dialog->OkClick();
    });
  }
  QStringList cells(TFjpchoose& w, int row, int fromCol, int toCol) {
    QStringList out;
    for (int c = fromCol; c <= toCol; ++c) out << w.StringGrid1->cell(c, row);
    return out;
  }
  // The product's stock rows replaced by the given ones: (store index, qgd, sgd, stock, down, up).
  struct Stock {
    // Index into storeIds and stores, not a database id.
    int store;
    QString qgd, sgd;
    double kcnumber;
    // Variants, so that {} stands for a limit that is not set (null), as opposed to a limit of 0.
    QVariant downlimit, uplimit;
  };
  // First removes the product's stock in all stores, so only the given rows count. Each row finds
  // its goods by product and both powers as text, so "0.25" must be written just as the goods have
  // it; a power that matches no goods inserts nothing.
  void setStock(const QList<Stock>& rows) {
    accountSetExec("delete from storegoods where goodsid in (select id from goods where pm=?)", {product});
    for (const Stock& s : rows)
      accountSetExec(
          "insert into storegoods (id, storeid, goodsid, kcnumber, downlimit, uplimit) select (select max(id) + 1 from storegoods), "
          "?, id, ?, ?, ? from goods where pm=? and qgd=? and sgd=? and jplx='-/-'",
          {storeIds[s.store], s.kcnumber, s.downlimit, s.uplimit, product, s.qgd, s.sgd});
  }
  void keepPicture(QWidget& w, const QString& name) {
    // Pictures are saved only when this variable names a directory; an ordinary run writes none.
    const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
    if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(name + ".png"));
  }
};

TEST_F(LensGridTest, HeadersShowTheSignsOfTheChosenPair) {
  auto w = open();
  widgets::StringGrid* g = w->StringGrid1;
  // 27 columns are the sphere heading, 25 cylinder steps from 0.00 to 6.00 and the totals; 123
  // rows are the heading, 121 sphere steps from 0.00 to 30.00 and the totals.
  EXPECT_EQ(g->colCount(), 27);
  EXPECT_EQ(g->rowCount(), 123);
  EXPECT_EQ(g->cell(0, 0), "屈/散");
  EXPECT_EQ(g->cell(26, 0), "合计：");
  EXPECT_EQ(g->cell(0, 122), "合计：");
  EXPECT_EQ(g->colWidth(5), 47);
  struct Case {
    QRadioButton* button;
    QChar sphere, cylinder;
  };
  // The first case has no button: it checks the pair the window opens with, before any click.
  for (const Case& c : {Case{nullptr, '-', '-'}, Case{w->RadioButton3, '+', '-'}, Case{w->RadioButton4, '-', '+'},
                        Case{w->RadioButton1, '+', '+'}}) {
    if (c.button) c.button->click();
    // Row r stands for (r - 1) * 0.25, so row 6 is 1.25 and row 121 is 30.00. The sign is put
    // before zero too, giving "-0.00" or "+0.00". The columns follow the same rule for cylinders.
    for (int r = 1; r <= 121; ++r) ASSERT_EQ(g->cell(0, r), c.sphere + QString::number((r - 1) * 0.25, 'f', 2)) << r;
    for (int col = 1; col <= 25; ++col) ASSERT_EQ(g->cell(col, 0), c.cylinder + QString::number((col - 1) * 0.25, 'f', 2));
  }
  // The loop ended on "+/+", so these are the last sphere and the last cylinder of that pair.
  EXPECT_EQ(g->cell(0, 121), "+30.00");
  EXPECT_EQ(g->cell(25, 0), "+6.00");
  EXPECT_EQ(w->SignPair(), "+/+");
}

TEST_F(LensGridTest, ModesSetCaptionPanelsAndButtons) {
  const QString hint = "       【提示：带【：】的表示库存数，您可以进行修改，修改时请把【：】删除。】";
  struct Case {
    QString mode, store;
    QStringList head;
    QString caption, account, paid;
    bool header, stockShown, restock;
  };
  const QList<Case> cases{
      {"", "", {}, "镜片/隐形眼镜批量选择" + hint, "收款帐户", "实收金额", false, true, true},
      {"进货", "", {"rq=2024-03-01", "ksqm=光明", "sfzh=现金", "cjje=120"}, "镜片/隐形眼镜批量选择" + hint, "付款帐户", "实付金额", true, true, true},
      {"批发", "", {"djbh=PF-1"}, "镜片/隐形眼镜批量选择" + hint, "收款帐户", "实收金额", true, true, true},
      {"镜片盘点", "总店", {}, "镜片盘点(总店)" + hint, "收款帐户", "实收金额", false, true, false},
      {"镜片期初", "", {}, "镜片期初       【提示：请输入期初库存数量和成本单价，格式为：数量*成本单价。】", "收款帐户", "实收金额", false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode.toStdString());
    // Built here and not through open(), because StoreName too has to be set before the window is
    // shown.
    auto w = std::make_unique<TFjpchoose>();
    w->BatchMode = c.mode;
    w->StoreName = c.store;
    w->HeaderValues = c.head;
    w->show();
    EXPECT_EQ(w->windowTitle(), c.caption);
    EXPECT_EQ(w->Panel1->isVisible(), c.header);
    EXPECT_EQ(w->Panel4->isVisible(), c.header);
    EXPECT_EQ(w->Label13->text(), c.account);
    EXPECT_EQ(w->Label15->text(), c.paid);
    EXPECT_EQ(w->SpeedButton17->isVisible(), c.stockShown);
    EXPECT_EQ(w->SpeedButton21->isEnabled(), c.restock);
    if (c.mode == "进货") {
      EXPECT_EQ(w->Edit6->text(), "2024-03-01");
      EXPECT_EQ(w->Edit8->text(), "光明");
      EXPECT_EQ(w->Edit13->text(), "现金");
      EXPECT_EQ(w->Edit14->text(), "120");
      // None of the header values given in this case belongs to Edit7, so it stays empty.
      EXPECT_EQ(w->Edit7->text(), "");
    }
    if (c.mode.isEmpty()) {
      // The window takes the screen less a margin and fits a 1366 x 768 one.
    EXPECT_LE(w->minimumSizeHint().width(), 1360);
    EXPECT_LE(w->minimumSizeHint().height(), 718);
    w->resize(1360, 718);
      keepPicture(*w, "lens-grid-empty");
    }
  }
}

TEST_F(LensGridTest, ConfirmHandsBackTheGoodsOfTheFilledPowers) {
  auto w = open();
  // Only stock values: nothing to hand back.
  w->Edit1->setText(product);
  // Fills the grid with stock values, which carry a leading colon and so do not count as entries
  // when the window is confirmed.
  w->SpeedButton17->click();
  w->SpeedButton4->click();
  EXPECT_EQ(messages->texts().value(0), "请录入镜片的数量和单价。");
  EXPECT_FALSE(w->Confirmed);
  // With the product name gone, the next confirmation is no longer limited to one product.
  w->Edit1->clear();

  // 2 at sphere 1.25 (row 6), cylinder 0.50 (column 3); Enter moves one row down.
  type(*w, 3, 6, "2");
  EXPECT_EQ(w->StringGrid1->cell(3, 6), "2");
  EXPECT_EQ(w->StringGrid1->row(), 7);
  EXPECT_EQ(w->StringGrid1->col(), 3);
  w->SpeedButton4->click();
  ASSERT_TRUE(w->Confirmed);
  EXPECT_FALSE(w->isVisible());
  // An entry is "row*column=text" with both counted from 0 at the first power, so grid row 6 and
  // column 3 give 5*2. The 2 after the equals sign is the typed quantity.
  EXPECT_EQ(w->CellValues, QStringList{"5*2=2"});
  // An empty 品名 takes every product of the pair with that power.
  const auto expected = connection().open(1, "select number from goods where jplx='-/-' and qgd='1.25' and sgd='0.50' order by number");
  // At least two matches are needed; with a single one the test could not tell all products from
  // the first.
  ASSERT_GE(expected.rows.size(), 2);
  ASSERT_EQ(w->ResultSet.rowCount(), expected.rows.size());
  for (int i = 0; i < w->ResultSet.rowCount(); ++i) {
    EXPECT_EQ(w->ResultSet.text(i, "number"), db::valueText(expected.rows[i].value(0)));
    EXPECT_EQ(w->ResultSet.text(i, "qgd"), "1.25");
    EXPECT_EQ(w->ResultSet.text(i, "sgd"), "0.50");
    EXPECT_EQ(w->ResultSet.text(i, "jplx"), "-/-");
  }
}

TEST_F(LensGridTest, PowersNotAmongTheGoodsKeepTheWindowOpen) {
  auto w = open();
  w->RadioButton3->click();  // no "+/-" lenses in the shop
  type(*w, 3, 6, "2");
  w->SpeedButton4->click();
  // The refusal leaves the window open with the entry in place, so the clerk can change the signs
  // or the cell and confirm again.
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您所选择的镜片尚未录入，请重新选择。"});
  EXPECT_FALSE(w->Confirmed);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->StringGrid1->cell(3, 6), "2");
}

TEST_F(LensGridTest, StocktakingAndOpeningCheckTheirCells) {
  struct Case {
    // A product of "P" only marks that the fixture's product is to be filled in; an empty one
    // leaves the box blank. The flag selects tells whether the refusal must move the grid to the
    // offending cell.
    QString mode, product, cell, message;
    bool selects;
  };
  const QList<Case> cases{{"镜片盘点", "", "3", "请选择品名。", false},
                          {"镜片期初", "", "3*5", "请选择品名。", false},
                          {"镜片期初", "P", "3", "请输入镜片的期初库存和期初成本单价，格式为：数量*成本单价。", false},
                          {"镜片期初", "P", "3*x", "请输入数字。", true},
                          {"镜片盘点", "P", "x", "请输入数字。", true},
                          {"", "", "anything", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(c.mode + " " + c.cell).toStdString());
    // The messages pile up over the cases, so the exact comparison below needs an empty list for
    // each.
    messages->clear();
    auto w = open(c.mode);
    if (!c.product.isEmpty()) w->Edit1->setText(product);
    // Stocktaking takes a bare quantity, while opening stock needs quantity*cost; the plain mode
    // accepts the second form as well.
    const QString good = c.mode == "镜片盘点" ? "1" : "1*9";
    type(*w, 2, 3, good);  // a good cell before the bad one: 0.50 / 0.25
    type(*w, 4, 5, c.cell);  // 1.00 / 0.75
    // Moves the current cell away from the bad one, so that finding it at (4, 5) afterwards proves
    // the check put it there.
    click(w->StringGrid1, 1, 1);
    w->SpeedButton4->click();
    // The plain mode does not check the cell text: even "anything" is confirmed.
    if (c.message.isEmpty()) {
      EXPECT_TRUE(w->Confirmed);
      continue;
    }
    EXPECT_EQ(messages->texts(), QStringList{c.message});
    EXPECT_FALSE(w->Confirmed);
    if (c.selects) {
      EXPECT_EQ(std::pair(w->StringGrid1->col(), w->StringGrid1->row()), std::pair(4, 5));
    }
    // Mended and confirmed again: each filled cell once.
    if (c.product.isEmpty()) continue;
    type(*w, 4, 5, c.mode == "镜片期初" ? "3*12" : "3");
    // Retyping a cell that was already good must not list it twice after the refused attempt.
    type(*w, 2, 3, good);
    w->SpeedButton4->click();
    ASSERT_TRUE(w->Confirmed);
    // Listed row by row: (column 2, row 3) becomes 2*1 and (column 4, row 5) becomes 4*3. With the
    // product named, each cell matches one goods row, hence two rows below.
    EXPECT_EQ(w->CellValues, (QStringList{"2*1=" + w->StringGrid1->cell(2, 3), "4*3=" + w->StringGrid1->cell(4, 5)}));
    EXPECT_EQ(w->ResultSet.rowCount(), 2);
    for (int i = 0; i < w->ResultSet.rowCount(); ++i) EXPECT_EQ(w->ResultSet.text(i, "pm"), product);
  }
}

TEST_F(LensGridTest, AFullGridConfirms) {
  auto w = open();
  for (int r = 1; r <= 121; ++r)
    for (int c = 1; c <= 25; ++c) w->StringGrid1->setCell(c, r, "1");
  w->SpeedButton4->click();
  ASSERT_TRUE(w->Confirmed) << messages->texts().join("|").toStdString();
  // 121 spheres times 25 cylinders make 3025 entries, and the last, at row 121 and column 25, is
  // 120*24.
  EXPECT_EQ(w->CellValues.size(), 3025);
  EXPECT_EQ(w->CellValues.value(3024), "120*24=1");
  // With all cells filled and no product named, the result must hold every "-/-" lens that has
  // both powers, however long the list of powers gets.
  const QString all = serverRow("select count(*) from goods where jplx='-/-' and qgd<>'' and sgd<>''").value(0);
  EXPECT_EQ(QString::number(w->ResultSet.rowCount()), all);
}

TEST_F(LensGridTest, QuantityAndPriceFillTheSelection) {
  auto w = open();
  // One entry without a price and one with, to see that a new price is added to the first and
  // replaces the old one in the second.
  type(*w, 2, 2, "3");
  type(*w, 3, 3, "5*20");
  // Batch entry: a range from (2,2) to (4,3) picked with the mouse, Enter opens the dialog.
  w->SpeedButton12->click();
  click(w->StringGrid1, 2, 2);
  click(w->StringGrid1, 4, 3, Qt::ShiftModifier);
  // Both corners belong to the selection, and points are given as column, row.
  EXPECT_EQ(w->Selection(), QRect(QPoint(2, 2), QPoint(4, 3)));
  answerQuantityPrice("", "35");  // price only: quantities kept, empty cells stay empty
  QTest::keyClick(w->StringGrid1, Qt::Key_Return);
  EXPECT_EQ(cells(*w, 2, 2, 4), (QStringList{"3*35", "", ""}));
  EXPECT_EQ(cells(*w, 3, 2, 4), (QStringList{"", "5*35", ""}));
  answerQuantityPrice("4", "12.5");  // both: every selected cell
  click(w->StringGrid1, 4, 3);
  // A double click opens the dialog for that single cell, though batch entry is still on, so 3*35
  // and 5*35 from the previous step stay as they are.
  QTest::mouseDClick(w->StringGrid1->viewport(), Qt::LeftButton, {}, centre(w->StringGrid1, 4, 3));
  EXPECT_EQ(w->Selection(), QRect(QPoint(4, 3), QPoint(4, 3)));
  EXPECT_EQ(cells(*w, 3, 2, 4), (QStringList{"", "5*35", "4*12.5"}));
  click(w->StringGrid1, 2, 2);
  click(w->StringGrid1, 3, 3, Qt::ShiftModifier);
  // The range covers columns 2 and 3 only, so 4*12.5 in column 4 must survive the clearing.
  answerQuantityPrice("", "");  // neither: the cells are emptied
  w->SpeedButton6->click();
  EXPECT_EQ(cells(*w, 2, 2, 4), (QStringList{"", "", ""}));
  EXPECT_EQ(cells(*w, 3, 2, 4), (QStringList{"", "", "4*12.5"}));
  EXPECT_TRUE(script.done());
  // Cancelled: nothing changes.
  script.then([](QWidget* d) { qobject_cast<TFdialog*>(d)->CancelClick(); });
  w->SpeedButton6->click();
  EXPECT_EQ(cells(*w, 3, 2, 4), (QStringList{"", "", "4*12.5"}));
  // 清除选择 empties everything, totals included.
  w->SpeedButton19->click();
  // The totals were filled just before, so an empty corner cell below shows that clearing reaches
  // the totals as well.
  w->SpeedButton7->click();
  EXPECT_EQ(w->StringGrid1->cell(4, 3), "");
  EXPECT_EQ(w->StringGrid1->cell(26, 122), "");
}

TEST_F(LensGridTest, TheDealAmountSumsQuantityTimesPrice) {
  auto w = open("批发", {"ksqm=光明"});
  // The amount is worked out when Edit14 gets the focus, and focus events need an active window.
  w->activateWindow();
  type(*w, 2, 2, "2*35");
  type(*w, 3, 5, "3*10.5");
  type(*w, 4, 5, "7");
  w->Edit14->setFocus();
  QApplication::processEvents();
  // 2 * 35 + 3 * 10.5 = 70 + 31.5 = 101.5; the 7 has no price and adds nothing.
  EXPECT_EQ(w->Edit14->text(), "101.5");
  type(*w, 6, 9, "2*x");
  // A known value, to show that a failed calculation leaves the box alone.
  w->Edit14->setText("5");
  // The focus has to be elsewhere first, or the later setFocus would cause no focus event and no
  // calculation.
  w->Edit12->setFocus();
  click(w->StringGrid1, 1, 1);
  w->Edit14->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(messages->texts(), QStringList{"数量和价格请输入数字。"});
  EXPECT_EQ(w->Edit14->text(), "5");
  // The grid was left at (1, 1), so the failed calculation itself has moved it to the unreadable
  // cell.
  EXPECT_EQ(std::pair(w->StringGrid1->col(), w->StringGrid1->row()), std::pair(6, 9));
}

TEST_F(LensGridTest, StockIsShownPerPowerForOneStoreOrAll) {
  // (0.25, 0.00): 3 + 4; (0.50, 0.25): 0; 2.00/1.00 stored as 1.10 (not a quarter step) and
  // 1.75/0.75 as 35.00 (above the grid).
  setStock({{0, "0.25", "0.00", 3, {}, {}}, {1, "0.25", "0.00", 4, {}, {}}, {0, "0.50", "0.25", 0, {}, {}},
            {0, "2.00", "1.00", 5, {}, {}}, {1, "1.75", "0.75", 6, {}, {}}});
  // The powers are changed only after setStock, which looks the goods up by their original powers.
  accountSetExec("update goods set qgd='1.10' where pm=? and qgd='2.00' and sgd='1.00'", {product});
  accountSetExec("update goods set qgd='35.00' where pm=? and qgd='1.75' and sgd='0.75'", {product});
  auto w = open("", {"fdck="});
  widgets::StringGrid* g = w->StringGrid1;
  type(*w, 10, 10, "8");
  w->Edit1->setText(product);
  w->SpeedButton17->click();
  EXPECT_EQ(g->cell(10, 10), "");  // entries are cleared first
  // 3 in the first store and 4 in the second, summed because no store is named.
  EXPECT_EQ(g->cell(1, 2), "：7");
  EXPECT_EQ(g->cell(2, 3), "");  // zero stock
  // Only the sphere is off the grid; cylinder 1.00 still decides the column, 1.00 / 0.25 + 1 = 5.
  EXPECT_EQ(g->cell(5, 1), "：5");  // 1.10 counts as sphere 0.00
  EXPECT_EQ(g->cell(4, 121), "：6");  // 35.00 in the last sphere row
  int filled = 0;
  // The bounds take in the totals row and column, so the count also shows that loading stock
  // leaves the totals empty.
  for (int r = 1; r <= 122; ++r)
    for (int c = 1; c <= 26; ++c) filled += !g->cell(c, r).isEmpty();
  EXPECT_EQ(filled, 3);
  w->resize(1360, 718);
  keepPicture(*w, "lens-grid-stock");

  w->Edit11->setText(stores[0]);
  w->SpeedButton17->click();
  // The second store's 4 is left out now, and so is its 6 in the last sphere row.
  EXPECT_EQ(g->cell(1, 2), "：3");
  EXPECT_EQ(g->cell(4, 121), "");

  // No box filled: every lens of the pair.
  w->Edit11->clear();
  w->Edit1->clear();
  w->SpeedButton17->click();
  const QString all = serverRow(
      "select sum(s.kcnumber) from storegoods s join goods g on g.id=s.goodsid where g.jplx='-/-' and g.qgd='0.50' and g.sgd='0.25'").value(0);
  ASSERT_FALSE(all.isEmpty());
  // The expected value comes from the database, since other products may have stock at this power;
  // a sum of zero leaves the cell empty.
  EXPECT_EQ(g->cell(2, 3), num(all) == 0 ? QString() : QString("：" + all));
  EXPECT_EQ(g->cell(4, 121), "：6");

  // Totals count entries only: stock values give 0.
  w->SpeedButton19->click();
  for (int r = 1; r <= 121; ++r) ASSERT_EQ(g->cell(26, r), "0") << r;
  for (int c = 1; c <= 25; ++c) ASSERT_EQ(g->cell(c, 122), "0") << c;
  EXPECT_EQ(g->cell(26, 122), "0");
  // The user turns a stock value into a quantity by deleting the colon.
  g->setCell(1, 2, "7");
  type(*w, 3, 2, "2*40");
  type(*w, 3, 4, "x");
  w->SpeedButton19->click();
  // Row 2 holds 7 and 2*40: the quantities 7 + 2 are added and the price is ignored.
  EXPECT_EQ(g->cell(26, 2), "9");
  // Column 3 holds 2*40 and "x"; text that is no number adds nothing and raises no message here.
  EXPECT_EQ(g->cell(3, 122), "2");
  EXPECT_EQ(g->cell(1, 122), "7");
  EXPECT_EQ(g->cell(26, 122), "9");
}

TEST_F(LensGridTest, RestockProposesUpToTheUpperLimit) {
  // Only the first row calls for restock in the first store: 1 is below its lower limit 2. The
  // second has no limits, the third has 5 against a lower limit of 2, and the fourth lies in the
  // other store.
  setStock({{0, "0.25", "0.00", 1, 2, 10}, {0, "0.50", "0.00", 1, {}, {}}, {0, "0.75", "0.00", 5, 2, 10},
            {1, "1.00", "0.00", 1, 2, 10}});
  auto w = open("", {"fdck="});
  widgets::StringGrid* g = w->StringGrid1;
  w->Edit1->setText(product);
  w->Edit11->setText(stores[0]);
  w->SpeedButton21->click();
  // Upper limit 10 less stock 1 gives 9. The proposal has no colon, so it counts as an entry.
  EXPECT_EQ(g->cell(1, 2), "9");
  int filled = 0;
  for (int r = 1; r <= 122; ++r)
    for (int c = 1; c <= 26; ++c) filled += !g->cell(c, r).isEmpty();
  EXPECT_EQ(filled, 1);
  // Proposals are quantities: 确定 returns them.
  w->SpeedButton4->click();
  ASSERT_TRUE(w->Confirmed);
  EXPECT_EQ(w->CellValues, QStringList{"1*0=9"});

  // All stores: by the goods' limits against the stock of every store.
  auto all = open("", {"fdck="});
  // All limits of the product's goods are emptied first, so that only the two powers set next can
  // give a proposal.
  accountSetExec("update goods set downlimit=null, uplimit=null where pm=?", {product});
  accountSetExec("update goods set downlimit=3, uplimit=12 where pm=? and sgd='0.00' and qgd in ('0.25', '1.00')", {product});
  all->Edit1->setText(product);
  all->SpeedButton21->click();
  // 12 - 1 = 11 for both powers, although the stock of one lies in the first store and that of the
  // other in the second.
  EXPECT_EQ(all->StringGrid1->cell(1, 2), "11");
  EXPECT_EQ(all->StringGrid1->cell(1, 5), "11");
  EXPECT_EQ(all->StringGrid1->cell(1, 3), "");
  EXPECT_EQ(all->StringGrid1->cell(1, 4), "");
}

TEST_F(LensGridTest, PrintingWritesTheLayoutAndPrintsTheGrid) {
  // The printed text is read back with this tool, so without it the test is skipped, not failed.
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
  // The company name expected at the foot of the print comes from this setting.
  accountSetExec("insert into systemset (id, mkey, name, f_value, f_param) values (99001, '本单位信息', '单位全名', '明亮眼镜有限公司', '')");
  auto w = open("进货", {"ksqm=光明眼镜批发部", "djbh=JH-7"});
  w->Edit1->setText(product);
  type(*w, 3, 6, "2*35");
  type(*w, 5, 9, "4");
  type(*w, 1, 40, "1");
  // Queues the answer to the print window before the button opens it: print, then close. It serves
  // both runs, and output->data then holds the rows of the latest.
  const auto printOnce = [&] {
    script.then([](QWidget* p) {
      auto* window = qobject_cast<TFprintset*>(p);
      ASSERT_NE(window, nullptr) << p->metaObject()->className();
      EXPECT_EQ(window->LayoutName, "镜片进货订货打印");
      window->SpeedButton11Click();
      window->close();
    });
    w->SpeedButton8->click();
    EXPECT_TRUE(script.done());
  };
  // One cell selected: the rows with entries.
  click(w->StringGrid1, 1, 1);
  printOnce();
  // The entries lie in rows 6, 9 and 40, so exactly those are printed.
  ASSERT_EQ(output->data.rows.size(), 3u);
  // AB1 holds the signed sphere, and a cylinder's field number is its grid column plus one: column
  // 3 is AB4.
  EXPECT_EQ(output->data.cell(output->data.rows[0], "AB1"), "-1.25");
  EXPECT_EQ(output->data.cell(output->data.rows[0], "AB4"), "2*35");
  // Row 40 is (40 - 1) * 0.25 = 9.75.
  EXPECT_EQ(output->data.cell(output->data.rows[2], "AB1"), "-9.75");
  // The print table is gone from the store after the run, which is why the rows are checked in the
  // copy the output kept.
  EXPECT_FALSE(store->tables().hasTable(printing::kDataTable));
  const auto layout = printing::readLayout(store->layouts(), "镜片进货订货打印");
  auto item = [&](const QString& part, const QString& caption) {
    const printing::LayoutRow* r = printing::findItem(layout, part, caption);
    return r ? r->content : QString("<none>");
  };
  EXPECT_EQ(item(printing::kTop, "客商全名"), "光明眼镜批发部");
  EXPECT_EQ(item(printing::kTop, "单据编号"), "JH-7");
  EXPECT_EQ(item(printing::kTop, "品名"), product);
  EXPECT_EQ(item(printing::kTail, "公司全称"), "明亮眼镜有限公司");
  EXPECT_EQ(item(printing::kTail, "操作员"), "超级用户");
  QString text;
  {
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    text = QString::fromUtf8(p.readAllStandardOutput());
  }
  // "-0.50" and "-6.00" are column headings; the last cylinder has no entries, so its presence
  // shows that all columns are printed.
  for (const char* s : {"-1.25", "-2.00", "-9.75", "2*35", "-0.50", "-6.00", "明亮眼镜有限公司", "光明眼镜批发部"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (!dir.isEmpty()) QFile::copy(pdf, QDir(dir).filePath("lens-grid-print.pdf"));

  // Cylinders 0.50 to 1.00 over three sphere rows: the sphere column and exactly those three.
  w->SpeedButton12->click();
  // Rows 6 to 8 are spheres 1.25 to 1.75. Rows 7 and 8 have no entries, yet a selected range
  // prints each of its rows.
  click(w->StringGrid1, 3, 6);
  click(w->StringGrid1, 5, 8, Qt::ShiftModifier);
  printOnce();
  ASSERT_EQ(output->data.rows.size(), 3u);
  EXPECT_EQ(output->data.cell(output->data.rows[1], "AB1"), "-1.50");
  QStringList printed;
  // The layout is read again because the second run has rewritten its table columns for the
  // narrower range.
  for (const printing::LayoutRow& r : printing::chosenItems(printing::readLayout(store->layouts(), "镜片进货订货打印"), printing::kTable))
    printed << r.cfname;
  EXPECT_EQ(printed, (QStringList{"屈/散", "-0.50", "-0.75", "-1.00"}));
}

}  // namespace

namespace {

// Chooses the first listed row of a record picker and says what kind it was opened as.
QString chooseFirst(QWidget* w, QString* condition = nullptr) {
  auto* p = qobject_cast<TFchoose*>(w);
  // Returning the class name makes the comparison of kinds fail with a text that shows which
  // window came up instead.
  if (!p) return w->metaObject()->className();
  // Copied before choosing, because a choice may overwrite ChooseParam.
  if (condition) *condition = p->ChooseParam;
  // Kinds with a category tree list a category's rows once one is picked.
  if (p->StringGrid1->cell(0, 1).isEmpty() && p->TreeView1->topLevelItemCount() > 0) {
    p->TreeView1->setCurrentItem(p->TreeView1->topLevelItem(0));
    p->TreeView1Change();
  }
  if (!p->StringGrid1->cell(0, 1).isEmpty()) {
    p->StringGrid1->setCurrent(p->StringGrid1->fixedCols(), 1);
    p->SpeedButton4->click();
  } else {
    // With nothing to choose the picker is cancelled, so that the waiting caller gets control
    // back.
    p->reject();
  }
  return p->ChooseKind;
}

TEST_F(LensGridTest, EnterInTheBoxesOpensTheirPickersAndMovesOn) {
  auto w = open("批发", {"ksqm="});
  w->activateWindow();
  QStringList kinds;
  // 品名 narrowed by what is typed; 折射率 by the chosen name.
  w->Edit1->setFocus();
  w->Edit1->setText(product);  // typed through the input method
  script.then([&](QWidget* p) { kinds << chooseFirst(p); });
  QTest::keyClick(w->Edit1, Qt::Key_Return);
  // The list was narrowed by the typed name, so its first row carries that same name.
  EXPECT_EQ(w->Edit1->text(), product);
  EXPECT_EQ(w->focusWidget(), w->Edit3);
  script.then([&](QWidget* p) { kinds << chooseFirst(p); });
  QTest::keyClick(w->Edit3, Qt::Key_Return);
  ASSERT_FALSE(w->Edit3->text().isEmpty());
  EXPECT_EQ(serverRow("select count(*) from goods where pm=? and zsl=?", {w->Edit1->text(), w->Edit3->text()}).value(0), "45");
  EXPECT_EQ(w->focusWidget(), w->Edit2);
  // A quote in a box is text, not SQL: the picker lists nothing and nothing fails.
  w->Edit2->setText("a'b");
  script.then([&](QWidget* p) { kinds << chooseFirst(p); });
  QTest::keyClick(w->Edit2, Qt::Key_Return);
  // A cancelled picker leaves the typed text as it was, and the focus still moves on to the next
  // box.
  EXPECT_EQ(w->Edit2->text(), "a'b");
  EXPECT_EQ(w->focusWidget(), w->Edit17);
  EXPECT_EQ(kinds, (QStringList{"品名选择", "折射率选择", "膜层情况选择"}));
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join("|").toStdString();

  // 客商全名 fills 联系电话 too; the account picker offers bank accounts and cash.
  script.then([&](QWidget* p) { kinds << chooseFirst(p); });
  QTest::keyClick(w->Edit8, Qt::Key_Return);
  ASSERT_FALSE(w->Edit8->text().isEmpty());
  // 联系电话: the phone, or else the mobile, as the envelopes take them.
  const QString phone = serverRow("select coalesce(nullif(lxphone,''),bp) from customer where name=?", {w->Edit8->text()}).value(0);
  // Makes sure the comparison below is not between two empty texts.
  EXPECT_FALSE(phone.isEmpty());
  EXPECT_EQ(w->Edit9->text(), phone);
  EXPECT_EQ(w->focusWidget(), w->Edit9);
  script.then([&](QWidget* p) { kinds << chooseFirst(p); });
  w->SpeedButton16->click();
  ASSERT_FALSE(w->Edit13->text().isEmpty());
  // A count of 1 shows that the chosen name is a bank deposit account or cash and that no other
  // such account shares it.
  EXPECT_EQ(serverRow("select count(*) from subject where name=? and (class like '%/资产类/银行存款%' or name='现金')",
                      {w->Edit13->text()}).value(0), "1");
  EXPECT_EQ(kinds.mid(3), (QStringList{"批发客户选择", "科目选择"}));
}

}  // namespace
