// The opening-balance window on the demo shop: the eight kinds as they open, the stock queries and
// store views, every kind of change with what the server then holds (opening, current, subjects,
// opening capital, the ledger checker), the loan rows through the entry window, printing and the
// commands.
#include "client/tests/goodsdocumentsfixture.h"

#include "client/dialogs/tfdialog.h"
#include "client/dialogs/tfjpchoose.h"
#include "client/masterdata/masterdatacommands.h"
#include "client/masterdata/tfbegininfo.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/commands/commandtable.h"
#include "common/settings.h"
#include "server/posting/ledgercheck.h"

#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

using goodsdocs::GoodsDocumentsTest;

// These names serve as more than window kinds: the same text is the operation sent to the server
// in opening(), the WriteName of the loan entry window and the wname of the column settings. A
// changed character breaks all of these uses.
const QString kStock = "期初库存商品录入";
const QString kPartners = "期初应收应付款录入";
const QString kConsumption = "期初客户消费金额录入";
const QString kCashBank = "现金银行期初录入";
const QString kBorrowed = "期初借进商品录入";
const QString kLent = "期初借出商品录入";
const QString kFailed = "操作失败。";
const QString kAskDelete = "数据删除后，将不可恢复，是否真的删除？";

// Drives the window through its buttons and scripted dialogs, then compares the grid with the
// database read through books. A dialog's answer must be queued before the click that opens it,
// and script.done() afterwards shows that the queued answers were used.
class OpeningWindowTest : public GoodsDocumentsTest {
 protected:
  qint64 store = 0;  // the store with the most stock rows
  QString storeName;

  void SetUp() override {
    GoodsDocumentsTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone; without this check the
    // lines below would work on an unfinished fixture.
    if (HasFatalFailure()) return;
    // Stores with equally many rows are ordered by id, so each run picks the same one.
    store = db::valueInteger(books->scalar("SELECT storeid FROM storegoods GROUP BY storeid ORDER BY COUNT(*) DESC, storeid LIMIT 1"));
    storeName = text("SELECT name FROM store WHERE id = ?", {store});
    // A fixed screen size keeps the window sizes independent of the machine running the tests.
    TFbegininfo::ScreenSize = QSize(1366, 768);
    TFwbaseinfo::ScreenSize = QSize(1366, 768);
  }
  void TearDown() override {
    // The override is static and would otherwise carry over into later tests.
    TFbegininfo::ScreenSize.reset();
    TFwbaseinfo::ScreenSize.reset();
    GoodsDocumentsTest::TearDown();
  }

  // The kind is set before show(), as the window is expected to have its caption, buttons and
  // first rows when this returns. The caller owns the window and must let it go before main is
  // destroyed, because main is its parent.
  std::unique_ptr<TFbegininfo> window(const QString& kind) {
    auto w = std::make_unique<TFbegininfo>(main.get());
    w->BeginKind = kind;
    w->show();
    return w;
  }
  // The next dialog of the kind: the texts typed into edit1, edit2 ... and confirmed; no texts
  // cancel it. The inputs it was given land in inputs.
  void answer(const QString& kind, const QStringList& texts, QStringList* inputs = nullptr) {
    // The texts are copied, but inputs is a plain pointer: the list it points to must still exist
    // when the dialog opens.
    script.then([kind, texts, inputs](QWidget* m) {
      auto* d = qobject_cast<TFdialog*>(m);
      ASSERT_NE(d, nullptr) << m->metaObject()->className();
      EXPECT_EQ(d->DialogKind, kind);
      if (inputs) *inputs = d->Inputs;
      // An empty list cancels, while a list holding one empty text confirms the dialog with that
      // edit cleared.
      if (texts.isEmpty()) return cancel(d);
      // Edits beyond the given texts keep what the dialog put into them.
      for (int i = 0; i < texts.size(); ++i) {
        auto* e = qobject_cast<QLineEdit*>(d->control(QString("edit%1").arg(i + 1)));
        ASSERT_NE(e, nullptr) << kind.toStdString() << " edit" << i + 1;
        e->setText(texts[i]);
      }
      clickOk(d);
    });
  }
  // Picks the store by its id in the chooser and returns after the window has taken it over. Any
  // rows listed afterwards depend on whether a query was made before.
  void chooseStore(TFbegininfo& w, qint64 id) {
    script.then([id](QWidget* m) {
      auto* p = qobject_cast<TFchoose*>(m);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->ChooseKind, "分店仓库选择");
      chooseRow(p, QString::number(id));
    });
    w.button("选择仓库(&C)")->click();
    ASSERT_TRUE(script.done());
  }
  // 查询 confirmed with the texts given to the dialog's edits (none: no condition).
  void query(TFbegininfo& w, const QString& kind, const QStringList& texts = {""}) {
    answer(kind, texts);
    w.button("查询(&Q)")->click();
    ASSERT_TRUE(script.done());
  }
  static QStringList column(const TFbegininfo& w, const QString& caption) {
    QStringList out;
    const int c = w.columnOf(caption);
    // Stops at the first row without a line number, so the empty rows that fill up the grid are
    // not counted.
    for (int r = 1; r < w.StringGrid1->rowCount() && !w.StringGrid1->cell(1, r).isEmpty(); ++r) out << w.StringGrid1->cell(c, r);
    return out;
  }
  static int listed(const TFbegininfo& w) { return int(column(w, "行号").size()); }
  // Column 0 is hidden and holds the record's id. The result is -1 when the record is not listed,
  // so a caller that needs the row should check for a value above 0.
  static int rowOfKey(const TFbegininfo& w, qint64 key) {
    for (int r = 1; r < w.StringGrid1->rowCount(); ++r)
      if (w.StringGrid1->cell(0, r) == QString::number(key)) return r;
    return -1;
  }
  static QString cell(const TFbegininfo& w, const QString& caption, int row) { return w.StringGrid1->cell(w.columnOf(caption), row); }
  // An empty list means that the checker found nothing to report.
  QStringList ledger() { return posting::ledger::CheckLedger(*books); }
  // One opening stock change as the window makes it.
  QString opening(qint64 stockId, const QString& pstring) {
    // A failed call comes back as an empty string, just like an empty answer; success is the text
    // "true".
    return connection().call("writebegininfo", {kStock, "修改", QString::number(stockId), "", pstring}).value_or("");
  }
  QString stockRow(qint64 id) {
    // Opening quantity and amount come first, then the current ones, so section('/', 0, 1) takes
    // the opening pair. Real numbers are printed with a decimal point, as in "2.0/14.0".
    return text("SELECT qckcnumber || '/' || qckcmoney || '/' || kcnumber || '/' || kcmoney FROM storegoods WHERE id = ?", {id});
  }
  // Call this before opening a window whose behaviour should follow the setting; the tests open a
  // new window after each change.
  void setting(const QString& name, const QString& value) {
    db::Transaction t(*books);
    common::WriteSetting(*books, "其它配置", name, value);
    t.commit();
  }
};

// Goes through all eight kinds with one table of expectations. The shared layout is checked in the
// loop; the cut to two decimals and the window size on small screens follow after it.
TEST_F(OpeningWindowTest, EachKindOpensWithItsCaptionButtonsAndTotals) {
  // Four decimals, so that cutting (12.34) and rounding (12.35) give different results.
  books->exec("UPDATE subject SET qcmoney = 12.3456 WHERE name = '现金'");
  const double bank = real("SELECT SUM(qcmoney) FROM subject WHERE class LIKE '%/资产类/银行存款%'");
  struct Case {
    QString kind, caption;
    QStringList buttons;
    // An empty list means the panels are not compared, not that the window has none.
    QStringList panels;  // before any query
  } cases[] = {
      {kStock, "期初库存商品［全部仓库］",
       {"选择仓库(&C)", "查询(&Q)", "修改期初(&E)", "批量修改(&L)", "镜片期初(&J)", "条码扫描(&T)", "打印(&P)", "退出(&C)"},
       {"     合计期初库存数量：0", "     合计期初库存金额：0"}},
      {kPartners, "期初应收应付款", {"修改期初(&E)", "查询(&Q)", "打印(&P)", "退出(&C)"},
       {"     合计期初应收款：0", "     合计期初应付款：0"}},
      {kConsumption, "期初客户消费金额", {"修改期初(&E)", "查询(&Q)", "打印(&P)", "退出(&C)"},
       {"     期初消费金额合计：0", "     期初消费积分合计：0"}},
      {kCashBank, "现金银行期初", {"修改期初(&E)", "打印(&P)", "退出(&C)"},
       {"     合计期初金额：" + db::formatReadable(12.34 + bank)}},
      {"固定资产期初录入", "固定资产期初", {"修改期初(&E)", "打印(&P)", "退出(&C)"}, {}},
      {"待摊费用期初录入", "待摊费用期初", {"修改期初(&E)", "打印(&P)", "退出(&C)"}, {}},
      {kBorrowed, "期初借进商品", {"添加(&I)", "修改(&E)", "删除(&D)", "打印(&P)", "退出(&C)"},
       {"     合计期初借进数量：0", "     合计期初借进金额：0"}},
      {kLent, "期初借出商品", {"添加(&I)", "修改(&E)", "删除(&D)", "打印(&P)", "退出(&C)"},
       {"     合计期初借出数量：0", "     合计期初借出金额：0"}},
  };
  // These captions get buttons 95 pixels wide, the others 75.
  static const QStringList wide{"选择仓库(&C)", "修改期初(&E)", "批量修改(&L)", "镜片期初(&J)", "条码扫描(&T)"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.toStdString());
    auto w = window(c.kind);
    EXPECT_EQ(w->windowTitle(), c.caption);
    EXPECT_EQ(w->size(), QSize(780, 560));
    QStringList captions;
    int left = 5;
    for (QToolButton* b : w->buttons()) {
      captions << b->text();
      // Buttons join without a gap from x = 5. In the stock window the first is 95 wide, so the
      // second starts at 100 and, being 75 wide, puts the third at 175.
      EXPECT_EQ(b->geometry(), QRect(left, 5, wide.contains(b->text()) ? 95 : 75, 22)) << b->text().toStdString();
      left += b->width();
    }
    EXPECT_EQ(captions, c.buttons);
    if (!c.panels.isEmpty()) { EXPECT_EQ(w->panelTexts(), c.panels); }
    EXPECT_EQ(w->StringGrid1->cell(1, 0), "行号");
    EXPECT_TRUE(w->StringGrid1->isColumnHidden(0));
    // The header and 16 empty rows, the least the grid shows.
    EXPECT_EQ(w->StringGrid1->rowCount(), 17);
    // The stock, partner and consumption kinds wait for 查询.
    if (c.kind == kStock || c.kind == kPartners || c.kind == kConsumption) { EXPECT_EQ(listed(*w), 0); }
  }
  // The first load cuts amounts to two decimals: 12.3456 shows 12.34.
  auto cash = window(kCashBank);
  const int row = rowOfKey(*cash, db::valueInteger(books->scalar("SELECT id FROM subject WHERE name = '现金'")));
  ASSERT_GT(row, 0);
  EXPECT_EQ(cell(*cash, "期初金额", row), "12.34");
  EXPECT_EQ(cell(*cash, "科目全名", row), "现金");
  EXPECT_EQ(listed(*cash), db::valueInteger(books->scalar("SELECT COUNT(*) FROM subject WHERE name = '现金' OR class LIKE '%/资产类/银行存款%'")));

  // Smaller screens: 10 pixels narrower and 40 lower than the screen.
  for (const auto& [screen, size] : {std::pair{QSize(800, 600), QSize(780, 560)}, std::pair{QSize(640, 480), QSize(630, 440)}}) {
    // The size is the smaller of 780 x 560 and the screen less the margins: 800 x 600 would allow
    // 790 but stays at 780, and 640 x 480 gives 630 x 440.
    TFbegininfo::ScreenSize = screen;
    EXPECT_EQ(window(kStock)->size(), size);
  }
}

TEST_F(OpeningWindowTest, StockQueriesListAllStoresThenTheChosenStore) {
  const auto ids = books->query("SELECT id FROM storegoods WHERE storeid = ? ORDER BY id LIMIT 2", {store});
  const qint64 empty = ids[0].integer("id"), third = ids[1].integer("id");
  // With no quantity there is nothing to divide by, and the unit cost has to show as 0.
  books->exec("UPDATE storegoods SET qckcnumber = 0, qckcmoney = 0 WHERE id = ?", {empty});
  // 100 / 3 gives the unit cost 33.33 expected below.
  books->exec("UPDATE storegoods SET qckcnumber = 3, qckcmoney = 100 WHERE id = ?", {third});
  auto w = window(kStock);

  // A store chosen before any query changes only the caption.
  chooseStore(*w, store);
  EXPECT_EQ(w->windowTitle(), "期初库存商品［" + storeName + "］");
  EXPECT_EQ(w->StoreId, QString::number(store));
  EXPECT_EQ(listed(*w), 0);

  query(*w, "商品查询");
  const int count = int(db::valueInteger(books->scalar("SELECT COUNT(*) FROM storegoods WHERE storeid = ?", {store})));
  // With more than 16 rows the grid has grown past its minimum, which the row count of count + 1
  // relies on.
  ASSERT_GT(count, 16);
  EXPECT_EQ(listed(*w), count);
  EXPECT_EQ(w->StringGrid1->rowCount(), count + 1);
  EXPECT_EQ(cell(*w, "期初成本价", rowOfKey(*w, empty)), "0");
  EXPECT_EQ(cell(*w, "期初成本价", rowOfKey(*w, third)), "33.33");
  // The totals cover the chosen store alone, not all the stores.
  EXPECT_EQ(w->panelTexts(),
            QStringList({"     合计期初库存数量：" + db::formatReadable(real("SELECT SUM(qckcnumber) FROM storegoods WHERE storeid = ?", {store})),
                         "     合计期初库存金额：" + db::formatReadable(real("SELECT SUM(qckcmoney) FROM storegoods WHERE storeid = ?", {store}))}));

  // A narrower query starts again from 17 rows; a store chosen now applies at once, with the
  // query's conditions.
  const QString number = text("SELECT g.number FROM goods g JOIN storegoods s ON s.goodsid = g.id WHERE s.id = ?", {third});
  query(*w, "商品查询", {number});
  EXPECT_EQ(w->StringGrid1->rowCount(), 17);
  // One filled field adds one condition; the fields left empty add none.
  EXPECT_EQ(w->QueryCondition.count(" and "), 1);
  // The other store must hold the same goods, or the list would be empty after the switch and
  // prove nothing.
  const qint64 other = db::valueInteger(books->scalar(
      "SELECT storeid FROM storegoods WHERE storeid <> ? AND goodsid = (SELECT goodsid FROM storegoods WHERE id = ?) LIMIT 1",
      {store, third}));
  ASSERT_GT(other, 0);
  chooseStore(*w, other);
  ASSERT_GE(listed(*w), 1);
  // The number is escaped and anchored so that it matches as a whole, even if it contains
  // characters special to regular expressions.
  EXPECT_EQ(column(*w, "商品编号").filter(QRegularExpression("^" + QRegularExpression::escape(number) + "$")).size(), listed(*w));
  for (int r = 1; r <= listed(*w); ++r)
    EXPECT_EQ(text("SELECT storeid FROM storegoods WHERE id = ?", {w->StringGrid1->cell(0, r).toLongLong()}), QString::number(other));
}

TEST_F(OpeningWindowTest, TheAllStoresViewSumsTheStoresAndChangesNothing) {
  auto w = window(kStock);
  query(*w, "商品查询");
  // The view has one row for each goods, however many stores hold it.
  const int goodsWithStock = int(db::valueInteger(books->scalar("SELECT COUNT(DISTINCT goodsid) FROM storegoods")));
  EXPECT_EQ(listed(*w), goodsWithStock);
  // A summed row stands for several stock rows and so has no id to change.
  EXPECT_TRUE(w->StringGrid1->cell(0, 1).isEmpty());
  EXPECT_EQ(w->panelTexts().value(0), "     合计期初库存数量：" + db::formatReadable(real("SELECT SUM(qckcnumber) FROM storegoods")));
  for (const char* b : {"修改期初(&E)", "批量修改(&L)", "镜片期初(&J)"}) {
    messages->clear();
    w->button(b)->click();
    EXPECT_EQ(messages->texts(), QStringList{"现为全部仓库合计值，请先选中某一仓库，再进行修改。"}) << b;
  }
  messages->clear();
  w->button("条码扫描(&T)")->click();
  EXPECT_EQ(messages->texts(), QStringList{"请先选中某一仓库，再进行扫描。"});
  // None of the refused buttons may have opened a dialog.
  EXPECT_EQ(script.strays(), 0);
}

// First runs the same row through both ways of entering the value, by unit cost and by amount.
// Then it follows one window by unit cost: the proposed cost, the selection at the end of the grid
// and a refused write.
TEST_F(OpeningWindowTest, StockChangesFollowTheDirectMoneySetting) {
  const auto rows = books->query("SELECT id FROM storegoods WHERE storeid = ? ORDER BY id LIMIT 2", {store});
  const qint64 first = rows[0].integer("id"), second = rows[1].integer("id");
  // The second row gets no opening cost here, which the proposal check further down needs.
  ASSERT_EQ(opening(second, "0|0|false"), "true");
  struct Case {
    QString direct;
    QStringList typed;
    QString cost, amount;
    // By unit cost the value is 3 x 10 = 30. By amount the 100 is stored as typed and the cost is
    // derived, 100 / 3 = 33.33; multiplying back would give 99.99. An amount without a quantity is
    // kept, with a cost of 0.
    double value;  // the opening value the server stores
  } cases[] = {
      {"false", {"3", "10"}, "10", "30", 30},
      {"true", {"3", "100"}, "33.33", "100", 100},
      {"true", {"0", "5"}, "0", "5", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direct.toStdString() + " " + c.typed.join('|').toStdString());
    // Read anew in each round, because the round before has changed the row.
    const db::Row before = *books->queryOne("SELECT * FROM storegoods WHERE id = ?", {first});
    setting("期初库存录入时直接录入库存金额", c.direct);
    auto w = window(kStock);
    EXPECT_EQ(w->DirectMoney, c.direct == "true");
    chooseStore(*w, store);
    query(*w, "商品查询");
    const int row = rowOfKey(*w, first);
    w->StringGrid1->setCurrent(2, row);
    // Taken before the change, to compare with what the dialog is given.
    const QString shownQuantity = cell(*w, "期初数量", row);
    QStringList inputs;
    answer("期初库存商品", c.typed, &inputs);
    w->button("修改期初(&E)")->click();
    ASSERT_TRUE(script.done());
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('|').toStdString();
    EXPECT_EQ(inputs.value(0), shownQuantity);
    EXPECT_EQ(inputs.value(2), c.direct);
    EXPECT_EQ(cell(*w, "期初数量", row), c.typed[0]);
    EXPECT_EQ(cell(*w, "期初成本价", row), c.cost);
    EXPECT_EQ(cell(*w, "期初金额", row), c.amount);
    // The opening replaced, the current moved by the difference.
    const double q = c.typed[0].toDouble();
    EXPECT_EQ(real("SELECT qckcnumber FROM storegoods WHERE id = ?", {first}), q);
    EXPECT_EQ(real("SELECT qckcmoney FROM storegoods WHERE id = ?", {first}), c.value);
    // For example, opening 10 and current 12 with a new opening of 3 gives 12 - 10 + 3 = 5, so
    // what was moved since the opening is kept.
    EXPECT_DOUBLE_EQ(real("SELECT kcnumber FROM storegoods WHERE id = ?", {first}), before.real("kcnumber") - before.real("qckcnumber") + q);
    EXPECT_DOUBLE_EQ(real("SELECT kcmoney FROM storegoods WHERE id = ?", {first}),
                     before.real("kcmoney") - before.real("qckcmoney") + c.value);
    // After a change the selection moves on to the next row, so the following rows can be entered
    // one after the other.
    EXPECT_EQ(w->StringGrid1->row(), row + 1);
    EXPECT_EQ(ledger(), QStringList());
  }

  // By unit cost: a row without a cost offers the cost entered last in this window; the last grid
  // row stays selected.
  setting("期初库存录入时直接录入库存金额", "false");
  // A new window, so the cost proposed below can come from this window's own entry alone.
  auto w = window(kStock);
  chooseStore(*w, store);
  query(*w, "商品查询");
  w->StringGrid1->setCurrent(2, rowOfKey(*w, first));
  answer("期初库存商品", {"2", "12.5"});
  w->button("修改期初(&E)")->click();
  QStringList inputs;
  w->StringGrid1->setCurrent(2, rowOfKey(*w, second));
  // Cancelled: just the inputs offered to the dialog matter here.
  answer("期初库存商品", {}, &inputs);
  w->button("修改期初(&E)")->click();
  EXPECT_EQ(inputs, QStringList({"0", "12.5", "false"}));
  // There is no row below the last one, so the selection has nowhere to move.
  const int last = w->StringGrid1->rowCount() - 1;
  w->StringGrid1->setCurrent(2, last);
  answer("期初库存商品", {"1", "1"});
  w->button("修改期初(&E)")->click();
  EXPECT_EQ(w->StringGrid1->row(), last);
  EXPECT_EQ(stockRow(w->StringGrid1->cell(0, last).toLongLong()).section('/', 0, 1), "1.0/1.0");
  // A refused write leaves the row as it was.
  books->exec("DELETE FROM storegoods WHERE id = ?", {second});
  const int row = rowOfKey(*w, second);
  w->StringGrid1->setCurrent(2, row);
  const QString before = cell(*w, "期初数量", row);
  messages->clear();
  answer("期初库存商品", {"9", "9"});
  w->button("修改期初(&E)")->click();
  EXPECT_EQ(messages->texts(), QStringList{kFailed});
  EXPECT_EQ(cell(*w, "期初数量", row), before);
  EXPECT_TRUE(script.done());
}

TEST_F(OpeningWindowTest, BatchModifyGivesEveryListedRowTheSameValuesAndStopsAtTheFirstRefusal) {
  const auto rows = books->query("SELECT s.id, s.goodsid FROM storegoods s WHERE s.storeid = ? ORDER BY s.id LIMIT 5", {store});
  ASSERT_EQ(rows.size(), 5u);
  QList<qint64> ids;
  for (const db::Row& r : rows) {
    ids << r.integer("id");
    // The added suffix lets the query on the name list these five goods and no others.
    books->exec("UPDATE goods SET name = name || '批量' WHERE id = ?", {r.integer("goodsid")});
  }
  setting("期初库存录入时直接录入库存金额", "false");
  auto w = window(kStock);
  chooseStore(*w, store);
  // The third edit is the name; the first two stay empty and set no condition.
  query(*w, "商品查询", {"", "", "批量"});
  ASSERT_EQ(listed(*w), 5);
  answer("期初库存商品", {"2", "7"});
  w->button("批量修改(&L)")->click();
  ASSERT_TRUE(script.done());
  // 2 x 7 = 14 for each row, and five rows make the total of 70 below.
  for (qint64 id : ids) EXPECT_EQ(stockRow(id).section('/', 0, 1), "2.0/14.0");
  EXPECT_EQ(column(*w, "期初金额"), QStringList({"14", "14", "14", "14", "14"}));
  EXPECT_EQ(w->panelTexts().value(1), "     合计期初库存金额：70");
  EXPECT_EQ(ledger(), QStringList());

  // The third row vanished meanwhile: the first two change, the run stops there.
  const qint64 gone = w->StringGrid1->cell(0, 3).toLongLong();
  books->exec("DELETE FROM storegoods WHERE id = ?", {gone});
  messages->clear();
  answer("期初库存商品", {"1", "3"});
  w->button("批量修改(&L)")->click();
  EXPECT_EQ(messages->texts(), QStringList{kFailed});
  // The changed rows show 1 x 3 = 3. The rows after the refusal keep their 14, and the two rows
  // already written are not taken back.
  EXPECT_EQ(column(*w, "期初金额"), QStringList({"3", "3", "14", "14", "14"}));
  for (int r = 1; r <= 5; ++r) {
    // This row no longer exists in the database.
    if (r == 3) continue;
    EXPECT_EQ(stockRow(w->StringGrid1->cell(0, r).toLongLong()).section('/', 0, 1), r < 3 ? "1.0/3.0" : "2.0/14.0") << r;
  }
}

TEST_F(OpeningWindowTest, BarcodeScanLoopsUntilCancelled) {
  setting("期初库存录入时直接录入库存金额", "false");
  // The scan looks goods up by number, so goods without one are passed over.
  const db::Row g = *books->queryOne(
      "SELECT s.id, g.number FROM storegoods s JOIN goods g ON g.id = s.goodsid WHERE s.storeid = ? AND g.number <> '' ORDER BY s.id LIMIT 1",
      {store});
  auto w = window(kStock);
  // Without a chosen store the scan button is refused.
  chooseStore(*w, store);
  query(*w, "商品查询");
  const int before = listed(*w);

  // Unknown goods: said so, the grid as it was, the loop over.
  messages->clear();
  // A single answer is queued: a second scan dialog would show that the loop had not ended.
  answer("期初条码扫描", {"NO-SUCH-GOODS"});
  w->button("条码扫描(&T)")->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{"对不起，此商品不存在。"});
  EXPECT_EQ(listed(*w), before);

  // A cancelled quantity goes back to the scan; a confirmed one is written; cancelling the scan ends.
  answer("期初条码扫描", {g.text("number")});
  answer("期初库存商品", {});
  answer("期初条码扫描", {g.text("number")});
  answer("期初库存商品", {"6", "2.5"});
  answer("期初条码扫描", {});
  w->button("条码扫描(&T)")->click();
  EXPECT_TRUE(script.done());
  // After a scan the grid lists the scanned goods alone, in place of the earlier query's rows.
  EXPECT_EQ(listed(*w), 1);
  EXPECT_EQ(w->StringGrid1->cell(0, 1), g.text("id"));
  EXPECT_EQ(cell(*w, "期初金额", 1), "15");
  EXPECT_EQ(stockRow(g.integer("id")).section('/', 0, 1), "6.0/15.0");
  EXPECT_TRUE(w->QueryCondition.startsWith(" and "));
  // The scan remembers its cost in the same way as a change made in the grid.
  EXPECT_EQ(w->LastCostPrice, 2.5);
}

TEST_F(OpeningWindowTest, LensOpeningWritesTheStockRowsOfTheStoreAndSkipsLensesWithout) {
  // Both lenses start with a stock row in the store, so the one difference between them is the row
  // deleted below.
  const auto lenses = books->query(
      "SELECT g.id, g.qgd, g.sgd, s.id AS stock FROM goods g JOIN storegoods s ON s.goodsid = g.id AND s.storeid = ? "
      "WHERE g.class LIKE '/镜片%' ORDER BY g.id LIMIT 2",
      {store});
  ASSERT_EQ(lenses.size(), 2u);
  // The second lens has no stock row in this store.
  books->exec("DELETE FROM storegoods WHERE id = ?", {lenses[1].integer("stock")});
  setting("期初库存录入时直接录入库存金额", "true");  // the lens grid sends unit costs all the same
  auto w = window(kStock);
  chooseStore(*w, store);
  // The lens grid is not operated by hand. Its result is filled in directly: the values by lens
  // power, the goods chosen and the confirmed flag, which are what the opening window takes over.
  script.then([&](QWidget* m) {
    auto* p = qobject_cast<TFjpchoose*>(m);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->BatchMode, "镜片期初");
    // Quantity 4 at unit cost 12 gives 4 x 12 = 48. Read as an amount, it would be stored as 12.
    for (const db::Row& l : lenses) p->CellValues << TFjpchoose::PowerKey(l.text("qgd"), l.text("sgd")) + "=4*12";
    p->ResultSet.open(connection(), 1, QString("select * from goods where id in (%1,%2)").arg(lenses[0].integer("id")).arg(lenses[1].integer("id")));
    p->Confirmed = true;
    p->accept();
  });
  messages->clear();
  w->button("镜片期初(&J)")->click();
  EXPECT_TRUE(script.done());
  // The lens without a stock row is passed over without a message.
  EXPECT_TRUE(messages->texts().isEmpty());
  EXPECT_EQ(stockRow(lenses[0].integer("stock")).section('/', 0, 1), "4.0/48.0");
  // Nor is a stock row created for it.
  EXPECT_EQ(db::valueInteger(books->scalar("SELECT COUNT(*) FROM storegoods WHERE goodsid = ? AND storeid = ?", {lenses[1].integer("id"), store})), 0);
}

TEST_F(OpeningWindowTest, PartnersConsumptionAndAccounts) {
  const db::Row supplier = *books->queryOne("SELECT id, name, class FROM customer WHERE class LIKE '/供货商%' ORDER BY id LIMIT 1");
  // The subject's opening and the partner's own are both read before the change, since the
  // expected total is worked out from them.
  const double payables = real("SELECT qcmoney FROM subject WHERE name = '应付款'");
  const double oldPayable = real("SELECT qcyfmoney FROM customer WHERE id = ?", {supplier.integer("id")});
  auto w = window(kPartners);
  // The second edit is the name.
  query(*w, "客商查询", {"", supplier.text("name")});
  const int row = rowOfKey(*w, supplier.integer("id"));
  ASSERT_GT(row, 0);
  w->StringGrid1->setCurrent(2, row);
  // The first amount counts against the payable: 50 there and 0 in the second edit is stored as
  // -50.
  answer("期初应收应付款", {"50", "0"});
  w->button("修改期初(&E)")->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(cell(*w, "期初应付款", row), "-50");
  EXPECT_EQ(real("SELECT qcyfmoney FROM customer WHERE id = ?", {supplier.integer("id")}), -50);
  // The subject gives up the partner's old amount and takes the new one: 200 in all with 30 for
  // this partner becomes 200 - 30 - 50 = 120.
  EXPECT_DOUBLE_EQ(real("SELECT qcmoney FROM subject WHERE name = '应付款'"), payables - oldPayable - 50);
  EXPECT_EQ(ledger(), QStringList());

  // A partner of neither class: the server answers nothing, the row stays.
  books->exec("UPDATE customer SET class = '/其它' WHERE id = ?", {supplier.integer("id")});
  messages->clear();
  // The change above moved the selection on, so the row is selected again.
  w->StringGrid1->setCurrent(2, row);
  answer("期初应收应付款", {"0", "80"});
  w->button("修改期初(&E)")->click();
  EXPECT_EQ(messages->texts(), QStringList{kFailed});
  EXPECT_EQ(cell(*w, "期初应付款", row), "-50");
  books->exec("UPDATE customer SET class = ? WHERE id = ?", {supplier.text("class"), supplier.integer("id")});

  // Consumption: only customers are listed.
  auto c = window(kConsumption);
  query(*c, "客商查询");
  // The condition matches retail and wholesale customers alike and leaves suppliers out.
  EXPECT_EQ(listed(*c), db::valueInteger(books->scalar("SELECT COUNT(*) FROM customer WHERE class LIKE '%客户%'")));
  c->StringGrid1->setCurrent(2, 1);
  const qint64 customer = c->StringGrid1->cell(0, 1).toLongLong();
  answer("期初客户消费金额", {"300", "30"});
  c->button("修改期初(&E)")->click();
  EXPECT_EQ(cell(*c, "期初消费金额", 1), "300");
  // Amount and points are stored side by side; the points are taken as typed, not worked out from
  // the amount.
  EXPECT_EQ(text("SELECT qcxfmoney || '/' || qcjf FROM customer WHERE id = ?", {customer}), "300.0/30.0");

  // Accounts: the cash amount and the opening capital.
  auto a = window(kCashBank);
  const qint64 cash = db::valueInteger(books->scalar("SELECT id FROM subject WHERE name = '现金'"));
  // Opening capital is the counterpart of the account: raising cash from 100 to 888 raises the
  // capital by 788, which keeps the ledger balanced.
  const double capital = real("SELECT qcmoney FROM subject WHERE name = '期初资本'");
  const double oldCash = real("SELECT qcmoney FROM subject WHERE id = ?", {cash});
  a->StringGrid1->setCurrent(2, rowOfKey(*a, cash));
  answer("其它科目期初", {"888"});
  a->button("修改期初(&E)")->click();
  // The row is looked up by id again rather than assumed to have kept its place.
  EXPECT_EQ(cell(*a, "期初金额", rowOfKey(*a, cash)), "888");
  EXPECT_DOUBLE_EQ(real("SELECT qcmoney FROM subject WHERE name = '期初资本'"), capital - oldCash + 888);
  EXPECT_EQ(ledger(), QStringList());
  EXPECT_TRUE(script.done());
}

// Adds the answer to the loan entry window, where the fields go into the record and the cost price
// into a control of its own.
class OpeningLoanTest : public OpeningWindowTest {
 protected:
  // The entry window answered: partner, goods, quantity and the cost price typed; saved with 存盘退出.
  void enter(qint64 partner, qint64 goodsId, const QString& quantity, const QString& cost, QString* proposed = nullptr) {
    script.then([=](QWidget* m) {
      auto* e = qobject_cast<TFwbaseinfo*>(m);
      ASSERT_NE(e, nullptr) << m->metaObject()->className();
      // The cost price is typed into this control and not set as a field of the record.
      auto* cbdj = qobject_cast<QLineEdit*>(e->builtControl("cbdj"));
      ASSERT_NE(cbdj, nullptr);
      // An id of 0 leaves the field as the window opened it.
      if (partner) e->Qbaseinfo.setValue("customerid", partner);
      if (goodsId) e->Qbaseinfo.setValue("goodsid", goodsId);
      // Borrowed goods use the field qcjjnumber, lent goods qcjcnumber.
      const QString side = e->WriteName == kBorrowed ? "jj" : "jc";
      e->Qbaseinfo.setText("qc" + side + "number", quantity);
      if (proposed) {
        // Emptied first, so that the text read afterwards can come from the proposal alone.
        cbdj->clear();
        e->fieldControls().proposeCostPrice();
        *proposed = cbdj->text();
      }
      cbdj->setText(cost);
      e->SpeedButton1Click();
      // A refused save leaves the window open. Closing it here lets the click that opened it
      // return, instead of waiting forever.
      if (e->isVisible()) e->reject();
    });
  }
};

// Follows one lent row from adding to deleting. At each step the running and opening values, the
// grid and the subject's opening amount are compared.
TEST_F(OpeningLoanTest, LoanRowsAreAddedChangedAndDeleted) {
  const qint64 partner = db::valueInteger(books->scalar("SELECT id FROM customer WHERE class LIKE '/批发客户%' ORDER BY id LIMIT 1"));
  // Kept so that the last lines can put the purchase price back.
  const double jhprice = real("SELECT jhprice FROM goods WHERE id = ?", {goods[0].id});
  books->exec("UPDATE goods SET jhprice = 8.5 WHERE id = ?", {goods[0].id});
  auto w = window(kLent);
  ASSERT_EQ(listed(*w), 0);

  // Added with a cost price: the entry window proposed the goods' purchase price.
  QString proposed;
  enter(partner, goods[0].id, "3", "10", &proposed);
  w->button("添加(&I)")->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(proposed, "8.5");
  ASSERT_EQ(listed(*w), 1);
  const qint64 id = w->StringGrid1->cell(0, 1).toLongLong();
  EXPECT_EQ(w->StringGrid1->row(), 1);
  EXPECT_EQ(column(*w, "借出数量"), QStringList{"3"});
  EXPECT_EQ(column(*w, "借出金额"), QStringList{"30"});
  EXPECT_EQ(column(*w, "成本单价"), QStringList{"10"});
  EXPECT_EQ(w->panelTexts(), QStringList({"     合计期初借出数量：3", "     合计期初借出金额：30"}));
  // A new row starts with its running values equal to the opening ones.
  EXPECT_EQ(text("SELECT jcnumber || '/' || jcmoney || '/' || qcjcnumber || '/' || qcjcmoney FROM goodsinout WHERE id = ?", {id}),
            "3.0/30.0/3.0/30.0");
  EXPECT_EQ(real("SELECT qcmoney FROM subject WHERE name = '借出商品'"), 30);

  // A 借出单 posted while the entry window is open raises the running quantity; the save keeps it.
  script.then([&](QWidget* m) {
    auto* e = qobject_cast<TFwbaseinfo*>(m);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->OldOpeningQty, 3);
    EXPECT_EQ(qobject_cast<QLineEdit*>(e->builtControl("cbdj"))->text(), "10");
    // The running values go from 3 and 30 to 5 and 50. The save then moves them by the change in
    // the opening, 5 - 3 = 2 and 60 - 30 = 30, which gives 7 and 80. Writing back the values
    // loaded when the window opened would lose the posted document.
    books->exec("UPDATE goodsinout SET jcnumber = jcnumber + 2, jcmoney = jcmoney + 20 WHERE id = ?", {id});
    e->Qbaseinfo.setText("qcjcnumber", "5");
    qobject_cast<QLineEdit*>(e->builtControl("cbdj"))->setText("12");
    e->SpeedButton1Click();
  });
  w->StringGrid1->setCurrent(2, 1);
  w->button("修改(&E)")->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(text("SELECT jcnumber || '/' || jcmoney || '/' || qcjcnumber || '/' || qcjcmoney FROM goodsinout WHERE id = ?", {id}),
            "7.0/80.0/5.0/60.0");
  EXPECT_EQ(column(*w, "借出金额"), QStringList{"60"});
  // The subject follows the opening amount, 60, and not the running amount of 80.
  EXPECT_EQ(real("SELECT qcmoney FROM subject WHERE name = '借出商品'"), 60);

  // 修改 selected the row below; a row with a running quantity is not deleted.
  EXPECT_EQ(w->StringGrid1->row(), 2);
  w->StringGrid1->setCurrent(2, 1);
  messages->clear();
  // Answers the question about deleting with yes; the refusal comes after it.
  messages->answer({true});
  w->button("删除(&D)")->click();
  EXPECT_EQ(messages->texts(), QStringList({kAskDelete, "此商品的借进数量或借出数量不为零，不能被删除。"}));
  EXPECT_EQ(listed(*w), 1);
  EXPECT_EQ(db::valueInteger(books->scalar("SELECT COUNT(*) FROM goodsinout WHERE id = ?", {id})), 1);

  // Cleared to zero it goes; the grid keeps its 16 empty rows.
  books->exec("UPDATE goodsinout SET jcnumber = 0, jcmoney = 0, qcjcnumber = 0, qcjcmoney = 0 WHERE id = ?", {id});
  messages->answer({true});
  w->button("删除(&D)")->click();
  EXPECT_EQ(listed(*w), 0);
  EXPECT_EQ(w->StringGrid1->rowCount(), 17);
  EXPECT_EQ(db::valueInteger(books->scalar("SELECT COUNT(*) FROM goodsinout WHERE id = ?", {id})), 0);
  books->exec("UPDATE goods SET jhprice = ? WHERE id = ?", {jhprice, goods[0].id});
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(OpeningLoanTest, AFailedEntryOrADeletedRowIsSaid) {
  const qint64 partner = db::valueInteger(books->scalar("SELECT id FROM customer WHERE class LIKE '/批发客户%' ORDER BY id LIMIT 1"));
  auto w = window(kBorrowed);
  // No cost price: the entry window asks for one and stays open.
  messages->clear();
  // The save is refused for want of a cost price, and enter() then closes the window, so no row is
  // added.
  enter(partner, goods[1].id, "2", "");
  w->button("添加(&I)")->click();
  EXPECT_EQ(messages->texts(), QStringList{"请输入成本单价。"});
  EXPECT_EQ(listed(*w), 0);
  enter(partner, goods[1].id, "2", "4");
  w->button("添加(&I)")->click();
  ASSERT_EQ(listed(*w), 1);
  // 2 x 4 = 8.
  EXPECT_EQ(column(*w, "借进金额"), QStringList{"8"});
  // Deleted by someone else meanwhile.
  books->exec("DELETE FROM goodsinout");
  messages->clear();
  // The question is still asked, because the window learns that the row is gone when it tries to
  // delete it.
  messages->answer({true});
  w->StringGrid1->setCurrent(2, 1);
  w->button("删除(&D)")->click();
  EXPECT_EQ(messages->texts(), QStringList({kAskDelete, "此数据已被删除。"}));
  EXPECT_TRUE(script.done());
}

// What one press of 打印(&P) handed to the print window.
struct Printed {
  bool shown = false;
  printing::DataSet data;
  QString text;
};

class OpeningPrintTest : public OpeningWindowTest {
 protected:
  Printed print(TFbegininfo& w) {
    Printed out;
    // An old file must not pass for the result of this print.
    QFile::remove(pdf);
    // out is captured by reference, which holds because the print window opens and closes within
    // the click below.
    script.then([&out](QWidget* m) {
      auto* p = qobject_cast<TFprintset*>(m);
      ASSERT_NE(p, nullptr) << m->metaObject()->className();
      out.shown = true;
      // The table is read while the print window is still open, before it prints and closes.
      out.data = printing::readTable(printing::store().tables(), p->DataTable);
      p->SpeedButton11Click();
      p->close();
    });
    w.button("打印(&P)")->click();
    EXPECT_EQ(script.strays(), 0);
    // The text stays empty when no print window came, no file was written or pdftotext is not
    // installed; callers check for the tool before expecting text.
    if (out.shown && QFile::exists(pdf) && !QStandardPaths::findExecutable("pdftotext").isEmpty()) {
      QProcess p;
      p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
      p.waitForFinished(60000);
      out.text = QString::fromUtf8(p.readAllStandardOutput());
    }
    return out;
  }
  db::Connection& layouts() { return printing::sessionStore().layouts(); }
  // Returns one part of the stored layout, a row to a string with the cells joined by '/'. The
  // rows come in the order they were inserted, not by ord, so kept items stand before newly added
  // ones.
  QStringList part(const QString& setname, const QString& columns = "cfname, content, ptype") {
    QStringList out;
    for (const db::Row& r : layouts().query("SELECT " + columns + " FROM printset WHERE pname = '期初库存商品打印' AND setname = ? ORDER BY rowid",
                                            {setname})) {
      QStringList cells;
      for (int i = 0; i < int(r.values().size()); ++i) cells << db::valueText(r.values().at(i));
      out << cells.join('/');
    }
    return out;
  }
};

TEST_F(OpeningPrintTest, PrintingBringsTheLayoutInLineWithTheGridAndTheTotals) {
  auto w = window(kStock);
  // An empty grid prints nothing.
  w->button("打印(&P)")->click();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(part(printing::kTable).isEmpty());

  chooseStore(*w, store);
  const db::Row g = *books->queryOne(
      "SELECT s.id, g.number FROM storegoods s JOIN goods g ON g.id = s.goodsid WHERE s.storeid = ? AND g.number <> '' ORDER BY s.id LIMIT 1",
      {store});
  // 50 / 4 gives the unit cost of 12.5 looked for in the printed text.
  books->exec("UPDATE storegoods SET qckcnumber = 4, qckcmoney = 50 WHERE id = ?", {g.integer("id")});
  query(*w, "商品查询", {g.text("number")});
  ASSERT_EQ(listed(*w), 1);
  // A stale column and a caption of the user's under the table, a stale total too.
  layouts().exec("INSERT INTO printset (pname, setname, ord, cfname, efname, ifp) VALUES ('期初库存商品打印', '表格', 9, '旧列', 'AB9', 'true')");
  // A caption without a value is the user's own and has to survive the print.
  layouts().exec("INSERT INTO printset (pname, setname, ord, cfname, ptype, ifp) VALUES ('期初库存商品打印', '下部', 5, '审核：', '名', 'true')");
  // Items that carry a value but match none of the window's totals are stale, and both of these
  // have to go.
  layouts().exec("INSERT INTO printset (pname, setname, ord, cfname, ptype, content, ifp) VALUES ('期初库存商品打印', '下部', 6, '旧合计', '名+值', '1', 'true')");
  layouts().exec("INSERT INTO printset (pname, setname, ord, cfname, ptype, content, ifp) VALUES ('期初库存商品打印', '下部', 7, '另一旧合计', '名+值', '2', 'true')");

  Printed p = print(*w);
  ASSERT_TRUE(p.shown);
  ASSERT_EQ(p.data.rows.size(), 1u);  // 16 empty rows write nothing
  EXPECT_EQ(p.data.rows[0].value(0), "1");
  // The stale column is gone and the grid's columns are numbered without a gap from AB1.
  EXPECT_EQ(part(printing::kTable, "cfname, efname"),
            QStringList({"行号/AB1", "商品编号/AB2", "商品全名/AB3", "期初数量/AB4", "期初成本价/AB5", "期初金额/AB6"}));
  // The user's caption was there first and stays ahead of the new totals.
  EXPECT_EQ(part(printing::kBottom), QStringList({"审核：//名", "合计期初库存数量/4/名+值", "合计期初库存金额/50/名+值"}));
  EXPECT_EQ(part(printing::kTail, "cfname, content"), QStringList({"操作员/超级用户", "打印日期/", "页号/"}));
  if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
    ASSERT_FALSE(p.text.isEmpty()) << messages->texts().join('|').toStdString();
    EXPECT_TRUE(p.text.contains("合计期初库存金额")) << p.text.toStdString();
    EXPECT_TRUE(p.text.contains("12.5")) << p.text.toStdString();
  }

  // The next print updates the items instead of adding them; the user's 打印日期 width stays and
  // 操作员 names whoever prints now.
  layouts().exec("UPDATE printset SET width = 44 WHERE pname = '期初库存商品打印' AND setname = '表尾' AND cfname = '打印日期'");
  // Both the name and the item's type are spoilt here, and the next print has to restore both.
  layouts().exec("UPDATE printset SET content = '别人', ptype = '名' WHERE pname = '期初库存商品打印' AND setname = '表尾' AND cfname = '操作员'");
  w->StringGrid1->setCurrent(2, 1);
  // Entered by unit cost, so the amount becomes 5 x 20 = 100.
  answer("期初库存商品", {"5", "20"});
  w->button("修改期初(&E)")->click();
  p = print(*w);
  EXPECT_EQ(part(printing::kBottom), QStringList({"审核：//名", "合计期初库存数量/5/名+值", "合计期初库存金额/100/名+值"}));
  // The width of 44 is kept, while the other two items keep the widths they were created with.
  EXPECT_EQ(part(printing::kTail, "cfname, content, ptype, width"),
            QStringList({"操作员/超级用户/名+值/50", "打印日期//打印日期/44", "页号//页号/30"}));
  // Still six columns: the second print has not added them again.
  EXPECT_EQ(part(printing::kTable).size(), 6);
  EXPECT_TRUE(script.done());
}

TEST_F(OpeningWindowTest, ColumnWidthsAreStoredOnlyWhenTheyChanged) {
  db::Connection local(QDir(dataDir).filePath("writeset.db"));
  const auto widths = [&] {
    QStringList out;
    // Entries with ord 0 or below are left out.
    for (const db::Row& r : local.query("SELECT width FROM writeset WHERE wname = ? AND setname = '主表字段' AND ord > 0 ORDER BY ord", {kCashBank}))
      out << r.text("width");
    return out;
  };
  const QStringList shipped = widths();
  // Opened and closed untouched, which must leave the stored widths as they are.
  window(kCashBank)->reject();
  EXPECT_EQ(widths(), shipped);
  auto w = window(kCashBank);
  // Grid column 3 is the second stored field, after the hidden id, the line number and the first
  // field; hence index 1 below.
  w->StringGrid1->setColWidth(3, 180);
  // The widths are written when the window closes, so the check has to come after this.
  w->reject();
  QStringList wider = shipped;
  wider[1] = "180";
  EXPECT_EQ(widths(), wider);
}

TEST_F(OpeningWindowTest, TheCommandsOpenTheWindowForTheirKind) {
  struct Case {
    const char *control, *kind;
  } commands[] = {{"N29", "期初库存商品录入"}, {"N30", "期初应收应付款录入"}, {"N3", "现金银行期初录入"},
                  {"N86", "固定资产期初录入"}, {"N87", "待摊费用期初录入"},   {"N32", "期初借进商品录入"},
                  {"N33", "期初借出商品录入"}, {"N121", "期初客户消费金额录入"}};
  masterdata::registerMasterDataCommands();
  // The main window takes up the new commands here, before their availability is checked.
  main->UpdateCommands();
  for (const Case& c : commands) {
    EXPECT_TRUE(main->commandAvailable(c.control)) << c.control;
    // The reaction gets its own copy of the kind and closes the window at once, so that
    // PerformClick returns.
    script.then([kind = QString(c.kind)](QWidget* d) {
      auto* w = qobject_cast<TFbegininfo*>(d);
      ASSERT_NE(w, nullptr) << kind.toStdString();
      EXPECT_EQ(w->BeginKind, kind);
      w->reject();
    });
    main->PerformClick(c.control);
    EXPECT_TRUE(script.done()) << c.control;
  }
  // The registrations outlast this test and are taken back for the tests that follow. The loop
  // above uses EXPECT and not ASSERT, so a failed command does not skip this.
  client::unregisterCommandWindow("TFbaseinfo");
  client::unregisterCommandWindow("TFwbaseinfo");
  client::unregisterCommandWindow("TFbegininfo");
  client::unregisterCommandFlow("刷卡");
}

// Checks nothing; it saves pictures for viewing and is skipped unless the variable names a folder.
TEST_F(OpeningWindowTest, Pictures) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (dir.isEmpty()) GTEST_SKIP() << "LUMORA_PICTURES names no folder";
  for (const QSize& screen : {QSize(1366, 768), QSize(800, 600)}) {
    TFbegininfo::ScreenSize = screen;
    auto w = window(kStock);
    chooseStore(*w, store);
    query(*w, "商品查询");
    w->StringGrid1->setCurrent(2, 3);
    w->grab().save(QDir(dir).filePath(QString("opening-stock-%1.png").arg(screen.width())));
    w->showMaximized();
    // Resized by hand to the size being simulated, since maximizing follows the real screen.
    w->resize(screen);
    w->grab().save(QDir(dir).filePath(QString("opening-stock-%1-max.png").arg(screen.width())));
  }
  // The lent goods with one row, and the entry window with its cost price.
  auto w = window(kLent);
  // The picture is taken before the fields are filled, so it shows the entry window as it opens.
  script.then([&](QWidget* m) {
    m->grab().save(QDir(dir).filePath("opening-loan-entry.png"));
    auto* e = qobject_cast<TFwbaseinfo*>(m);
    e->Qbaseinfo.setValue("customerid", supplier[0].toLongLong());
    e->Qbaseinfo.setValue("goodsid", goods[0].id);
    e->Qbaseinfo.setText("qcjcnumber", "2");
    qobject_cast<QLineEdit*>(e->builtControl("cbdj"))->setText("15");
    e->SpeedButton1Click();
  });
  w->button("添加(&I)")->click();
  w->grab().save(QDir(dir).filePath("opening-loan.png"));
}

}  // namespace
