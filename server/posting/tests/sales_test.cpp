// Posting and reversal of 零售单 and 批发单: stock at average cost, the discount floor, the rounding
// limit, the buyer's balance and receivable limit, subjects, price tracking, order progress.
#include "salefixture.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/messages.h"

using namespace posting;
using namespace postingtest;

namespace {

const QString kNegativeStockAllowed = "允许负库存";

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class SalePostingTest : public SaleTest {};

TEST_F(SalePostingTest, SaleTakesStockAtAverageCostAndMovesTheSubjects) {
  const qint64 frame = goods("镜架甲", 8);
  // 105 over 10 pieces is an average of 10.50, deliberately different from the purchase price of
  // 8. Four pieces therefore cost 42 and leave 6 worth 63.
  books.stock(shop, frame, 10, 105);
  const qint64 buyer = customer("顾客甲");
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  // 100 agreed for lines of 100, 30 paid now, 70 owed.
  const qint64 doc = sale("零售单", {{"customerid", buyer}, {"cjmoney", 100.0}, {"sfmoney", 30.0}}, {{frame, 4, 100}});
  ASSERT_EQ(post(doc), "true");

  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 6);
  EXPECT_DOUBLE_EQ(stockValue(shop, frame), 63);
  const auto line = *books.db().queryOne("SELECT cknumber, ckmoney, ml FROM detailcheck WHERE checkid = ?", {doc});
  EXPECT_DOUBLE_EQ(line.real("cknumber"), 4);
  EXPECT_DOUBLE_EQ(line.real("ckmoney"), 42);
  // The line's amount less its cost: 100 - 42.
  EXPECT_DOUBLE_EQ(line.real("ml"), 58);
  EXPECT_DOUBLE_EQ(customerField(buyer, "ysmoney"), 70);
  EXPECT_DOUBLE_EQ(subject("应收款"), 70);
  EXPECT_DOUBLE_EQ(subject("现金"), 30);
  EXPECT_DOUBLE_EQ(subject("库存商品"), -42);
  EXPECT_DOUBLE_EQ(subject("销售收入"), 100);
  EXPECT_DOUBLE_EQ(subject("销售成本"), 42);
  EXPECT_EQ(subject("销售打折亏损"), 0);
  // One row each for receivable, cash, stock, revenue and cost. Lines and agreement are both 100,
  // so the discount loss gets none.
  EXPECT_EQ(journalRows(doc), 5);
  // The outflow is a positive amount on the decrease side, although the subject's balance shows
  // -42.
  EXPECT_DOUBLE_EQ(books.real("SELECT jsmoney FROM subchange WHERE checkid = ? AND subjectid = ?",
                              {doc, books.subjectId("库存商品")}),
                   42);
  const auto head = *books.db().queryOne("SELECT * FROM maincheck WHERE id = ?", {doc});
  EXPECT_EQ(head.text("ifcheck"), "true");
  EXPECT_EQ(head.text("runner"), "超级用户");
  EXPECT_DOUBLE_EQ(head.real("skje"), 30);
  // The unpaid 70 is kept in the head as well as in the customer's balance.
  EXPECT_DOUBLE_EQ(head.real("increase"), 70);
  EXPECT_EQ(books.text("SELECT pjrq FROM customer WHERE id = ?", {buyer}), "2024-01-15");

  ASSERT_EQ(reverse(doc), "true");
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty())
      << ledger::CompareRestored(books.db(), before, doc).join("\n").toStdString();
  EXPECT_EQ(books.text("SELECT ifrollback FROM maincheck WHERE id = ?", {doc}), "true");
  // The description says 销售单 for a retail sale, so the red document is searched by that word; its
  // djtype remains 零售单.
  const auto red = books.db().query("SELECT id, djtype, ifcheck, ifrollback FROM maincheck WHERE description = ?",
                                    {"红字反冲【2024-01-15】的【销售单】"});
  ASSERT_EQ(red.size(), 1u);
  EXPECT_EQ(red[0].text("djtype"), "零售单");
  EXPECT_EQ(red[0].text("ifrollback"), "true");
  // The red document has its own copy of the line, and the original keeps its own.
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM detailcheck WHERE checkid = ?", {red[0].integer("id")}), 1);
  // What the reversal leaves: the line's recorded cost, the head's fields, the last purchase date.
  EXPECT_DOUBLE_EQ(books.real("SELECT ckmoney FROM detailcheck WHERE checkid = ?", {doc}), 42);
  EXPECT_DOUBLE_EQ(books.real("SELECT increase FROM maincheck WHERE id = ?", {doc}), 70);
  EXPECT_EQ(books.text("SELECT pjrq FROM customer WHERE id = ?", {buyer}), "2024-01-15");
  // Posted again? No: reversed documents stay reversed.
  EXPECT_EQ(reverse(doc), text::kAlreadyReversed);
}

TEST_F(SalePostingTest, SellingTheWholeStockTakesItsLastValueAndTheReversalGivesItBack) {
  const qint64 lens = goods("镜片", 1);
  // 10 / 3 has no exact value, so costing both lines at an average could leave a fraction in a row
  // that holds no pieces.
  books.stock(shop, lens, 3, 10);
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  // Two lines of one goods: the second sees what the first left.
  const qint64 doc = cashSale({{lens, 1, 20}, {lens, 2, 40}});
  ASSERT_EQ(post(doc), "true");
  // Compared exactly, because the last line takes whatever value is left. For the same reason the
  // two line costs add up to the full 10.
  EXPECT_EQ(stockNumber(shop, lens), 0.0);
  EXPECT_EQ(stockValue(shop, lens), 0.0);  // exactly
  EXPECT_DOUBLE_EQ(books.real("SELECT SUM(ckmoney) FROM detailcheck WHERE checkid = ?", {doc}), 10);
  ASSERT_EQ(reverse(doc), "true");
  EXPECT_DOUBLE_EQ(stockValue(shop, lens), 10);
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty());
}

TEST_F(SalePostingTest, StockFailuresAreGatheredOverTheLines) {
  // A stock row, the goods' purchase price, the quantity q sold and the two settings that decide
  // whether the sale may go through.
  struct Case {
    const char* name;
    double kcnumber, kcmoney, jhprice, q;
    bool allowNegativeStock, forbidNegativeCost;
    QString reply;  // "true" or the list
    double cost;
  };
  // Line failures come back as a list in which each message is preceded by a bar, even when there
  // is only one.
  const QString price = "|" + text::EnterPurchasePriceFirst("货");
  // The unit cost is value / quantity, or the purchase price when the row holds no pieces: 2 × 5 =
  // 10. A row of 4 pieces worth 0 costs 0 and does not fall back to the price. Selling 2 from 1
  // piece worth 10 costs 2 × 10 = 20. For 2 pieces worth -10 the average is -5, but the cost is
  // taken as 5 unless negative cost prices are forbidden.
  const Case cases[] = {
      {"no stock costs the last purchase price", 0, 0, 5, 2, true, false, "true", 10},
      {"no stock and no purchase price", 0, 0, 0, 2, true, false, price, 0},
      {"quantity without value sells at cost 0", 4, 0, 5, 1, false, false, "true", 0},
      {"negative stock refused", 1, 10, 5, 2, false, false, "|" + text::NegativeStock("货"), 0},
      {"negative stock allowed", 1, 10, 5, 2, true, false, "true", 20},
      {"opposite signs give a positive cost", 2, -10, 5, 1, true, false, "true", 5},
      {"negative cost price refused", 2, -10, 5, 1, true, true, "|" + text::NegativeCost("货"), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Both settings are written in each case, so none inherits them from the one before.
    books.setting("其它配置", kNegativeStockAllowed, k.allowNegativeStock ? "true" : "false");
    books.setting("其它配置", "不允许成本单价为负数", k.forbidNegativeCost ? "true" : "false");
    const qint64 g = goods("货", k.jhprice);
    // The row's id is kept so the checks at the end read this very row.
    const qint64 row = books.stock(shop, g, k.kcnumber, k.kcmoney);
    const qint64 doc = cashSale({{g, k.q, 30}});
    EXPECT_EQ(post(doc), k.reply);
    if (k.reply == "true") {
      EXPECT_DOUBLE_EQ(books.real("SELECT ckmoney FROM detailcheck WHERE checkid = ?", {doc}), k.cost);
      ASSERT_EQ(reverse(doc), "true");
    } else {
      EXPECT_EQ(ifcheck(doc), "false");
    }
    // Posted and reversed, or refused: the row is as it was.
    EXPECT_DOUBLE_EQ(books.real("SELECT kcnumber FROM storegoods WHERE id = ?", {row}), k.kcnumber);
    EXPECT_DOUBLE_EQ(books.real("SELECT kcmoney FROM storegoods WHERE id = ?", {row}), k.kcmoney);
    books.db().exec("UPDATE goods SET name = '旧货' WHERE id = ?", {g});  // the next case's goods is 货
  }
}

TEST_F(SalePostingTest, TwoFailingLinesGiveOneListAndARefusalThatStopsAtOnceReplacesIt) {
  const qint64 a = goods("甲", 0), b = goods("乙", 0), c = goods("丙", 5);
  books.stock(shop, a, 0, 0);
  books.stock(shop, b, 0, 0);
  books.stock(shop, c, 1, 5);
  // The goods that can be sold stand between the two that cannot, which shows that checking goes
  // on after the first failure.
  const qint64 doc = cashSale({{a, 1, 10}, {c, 1, 10}, {b, 1, 10}});
  // The messages follow the order of the lines, with nothing for 丙.
  EXPECT_EQ(post(doc), "|" + text::EnterPurchasePriceFirst("甲") + "|" + text::EnterPurchasePriceFirst("乙"));
  EXPECT_DOUBLE_EQ(stockNumber(shop, c), 1);  // the passing line was rolled back with the rest

  seller("营业员");
  // The first line again lacks a purchase price, but the second has a discount this user may not
  // give. That refusal ends the posting, and the reply is its text alone, without the list
  // gathered so far.
  const qint64 discounted = cashSale({{a, 1, 10}, {c, 1, 9, 0.9}});
  EXPECT_EQ(post(discounted, "", "营业员"), "对不起，您没有销售打折的权限。");
}

TEST_F(SalePostingTest, DiscountFloor) {
  // A user, the right granted to them if there is one, the discount on the line and the reply.
  struct Case {
    const char* name;
    const char* user;
    const char* ifhave;  // "" : no grant
    const char* param;
    QVariant zk;
    QString reply;
  };
  const QString noRight = "对不起，您没有销售打折的权限。";
  // The floor is inclusive: 0.85 passes and 0.8 does not. It is shown as a number, so a stored
  // 0.850 appears as 0.85, and a text that is not a number counts as 0, which allows any discount.
  const Case cases[] = {
      {"no discount needs no right", "营业员1", "", "", 1.0, "true"},
      {"an empty discount is no discount", "营业员2", "", "", QVariant(), "true"},
      {"a discount needs the right", "营业员3", "", "", 0.9, noRight},
      {"a grant that is not held", "营业员4", "false", "0.5", 0.9, noRight},
      {"below the floor", "营业员5", "true", "0.85", 0.8, "对不起，您所能打的最低折扣是：0.85。"},
      {"at the floor", "营业员6", "true", "0.85", 0.85, "true"},
      {"a floor written long", "营业员7", "true", "0.850", 0.7, "对不起，您所能打的最低折扣是：0.85。"},
      {"a floor that is no number is 0", "营业员8", "true", "八五折", 0.1, "true"},
      {"the super user gives any discount", "超级用户", "", "", 0.01, "true"},
  };
  const qint64 g = goods("镜架", 10);
  books.stock(shop, g, 1000, 10000);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case has a user of its own, so a right granted in one cannot help another.
    if (QString(k.user) != "超级用户") seller(k.user);
    // An empty ifhave stores no right at all, while "false" stores one that is not held. Both must
    // lead to the same refusal.
    if (*k.ifhave) grant(k.user, "销售打折权限", k.param, k.ifhave);
    const qint64 doc = cashSale({{g, 1, 50, k.zk}});
    const QString reply = post(doc, "", k.user);
    EXPECT_EQ(reply, k.reply);
    if (reply != "true") {
      EXPECT_EQ(ifcheck(doc), "false");
      // A refused sale must not leave journal rows behind.
      EXPECT_EQ(journalRows(doc), 0);
    }
  }
  // Five of the cases post one piece each, and none of them is reversed.
  EXPECT_DOUBLE_EQ(stockNumber(shop, g), 1000 - 5);
}

TEST_F(SalePostingTest, RoundingLimit) {
  // An agreed amount set against lines of 100, with the user's rounding limit and the loss
  // expected.
  struct Case {
    const char* name;
    const char* user;
    const char* param;  // nullptr: no grant
    double deal;
    QString reply;
    double loss;  // 销售打折亏损 moved
  };
  // The rounding is the line total less the agreed amount: 100 - 98 = 2, over a limit of 1 but
  // within 5. A limit of 0 means there is none. Agreeing 101 gives -1, which passes any limit and
  // lowers the loss subject. Here a limit that is not a number makes the posting fail, and the
  // message shows the limit as stored, 1.50; the discount floor behaves differently in both
  // respects.
  const Case cases[] = {
      {"rounding without the right", "收银1", nullptr, 98, "对不起，您没有收款去零头的权限。", 0},
      {"above the limit", "收银2", "1", 98, "对不起，您的收款去零头上限是：1元。", 0},
      {"the limit shown as stored", "收银3", "1.50", 98, "对不起，您的收款去零头上限是：1.50元。", 0},
      {"within the limit", "收银4", "5", 98, "true", 2},
      {"a limit of 0 is none", "收银5", "0", 98, "true", 2},
      {"rounding up never exceeds", "收银6", "1", 101, "true", -1},
      {"the super user", "超级用户", nullptr, 90, "true", 10},
      {"a limit that is no number fails", "收银7", "一元", 98, text::kFailed, 0},
  };
  const qint64 g = goods("镜架", 10);
  books.stock(shop, g, 100, 1000);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (QString(k.user) != "超级用户") seller(k.user);
    if (k.param) grant(k.user, "收款去零头权限", k.param);
    // The posted cases are not reversed, so the subject keeps growing and each case looks only at
    // its own change.
    const double lossBefore = subject("销售打折亏损");
    const qint64 doc = sale("零售单", {{"cjmoney", k.deal}, {"sfmoney", k.deal}}, {{g, 1, 60}, {g, 1, 40}});
    EXPECT_EQ(post(doc, "", k.user), k.reply);
    EXPECT_DOUBLE_EQ(subject("销售打折亏损") - lossBefore, k.loss);
    if (k.reply != "true") { EXPECT_EQ(ifcheck(doc), "false"); }
  }
  // Amounts equal to the cent need no right, however the doubles add up.
  seller("收银8");
  // The double sum of the two lines falls just below 30.30. This user has no rounding right, so
  // the sale would be refused if the two were not compared in cents.
  const qint64 doc = sale("零售单", {{"cjmoney", 30.30}, {"sfmoney", 30.30}}, {{g, 1, 10.10}, {g, 1, 20.20}});
  EXPECT_EQ(post(doc, "", "收银8"), "true");
  // The zero difference must not produce a journal row either.
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND subjectid = ?",
                        {doc, books.subjectId("销售打折亏损")}),
            0);
}

TEST_F(SalePostingTest, BuyerBalanceByCategory) {
  struct Case {
    const char* name;
    const char* cls;
    double deal, paid;
    double ysmoney, yfmoney, increase, decrease;  // increase/decrease: -1 = left as stored
  };
  // The unpaid part is deal - paid. It is added to a customer's ysmoney but taken off a supplier's
  // yfmoney: a supplier who buys for 100 and pays 40 ends at -60. The head records the movement as
  // a positive amount, in increase when the balance rises and in decrease when it falls, so a
  // customer paying 130 for 100 gives a decrease of 30.
  const Case cases[] = {
      {"retail customer owes", "/零售客户", 100, 30, 70, 0, 70, -1},
      {"wholesale customer in a child category", "/批发客户/华东", 100, 0, 100, 0, 100, -1},
      {"overpaid", "/零售客户", 100, 130, -30, 0, -1, 30},
      {"a supplier buying", "/供货商", 100, 40, 0, -60, -1, 60},
      {"a supplier overpaying", "/供货商", 100, 120, 0, 20, 20, -1},
      {"another class changes no balance", "/其它", 100, 10, 0, 0, -1, -1},
  };
  const qint64 g = goods("镜架", 10);
  books.stock(shop, g, 100, 1000);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const qint64 who = customer(k.name, k.cls);
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    // Both fields are stored as -1 beforehand, a value posting would not write, so the checks can
    // tell a field that was left alone from one set to 0.
    const qint64 doc = sale("批发单", {{"customerid", who}, {"cjmoney", k.deal}, {"sfmoney", k.paid}, {"increase", -1.0},
                                       {"decrease", -1.0}},
                            {{g, 1, k.deal}});
    ASSERT_EQ(post(doc), "true");
    EXPECT_DOUBLE_EQ(customerField(who, "ysmoney"), k.ysmoney);
    EXPECT_DOUBLE_EQ(customerField(who, "yfmoney"), k.yfmoney);
    EXPECT_DOUBLE_EQ(books.real("SELECT increase FROM maincheck WHERE id = ?", {doc}), k.increase);
    EXPECT_DOUBLE_EQ(books.real("SELECT decrease FROM maincheck WHERE id = ?", {doc}), k.decrease);
    // 应收款 moves by the unpaid part whatever the class.
    EXPECT_DOUBLE_EQ(books.real("SELECT zjmoney FROM subchange WHERE checkid = ? AND subjectid = ?",
                                {doc, books.subjectId("应收款")}),
                     k.deal - k.paid);
    ASSERT_EQ(reverse(doc), "true");
    EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty()) << k.name;
  }
}

TEST_F(SalePostingTest, RefusalsOfTheHeadAndThePartner) {
  const qint64 g = goods("镜架", 10);
  books.stock(shop, g, 10, 100);
  const qint64 buyer = customer("顾客");
  // Head fields that replace the defaults, the lines and the expected reply.
  struct Case {
    const char* name;
    QVariantMap head;
    std::vector<SaleLine> lines;
    QString reply;
  };
  const std::vector<SaleLine> one{{g, 1, 50}};
  // A customer is needed only when something stays unpaid, and a cash subject only when something
  // is paid. Hence the pairs: 50 of 50 paid posts without a customer while 20 of 50 does not, and
  // nothing paid posts without a cash subject while 20 does not.
  const std::vector<Case> cases = {
      {"no shipping store", {{"chstoreid", 0}, {"cjmoney", 50.0}, {"sfmoney", 50.0}}, one, "请录入发货仓库。"},
      {"no lines", {{"cjmoney", 0.0}}, {}, "请录入销售的商品。"},
      {"goods not entered", {{"cjmoney", 50.0}, {"sfmoney", 50.0}}, {{4242, 1, 50}}, text::kGoodsNotEntered},
      {"fully paid without a customer", {{"cjmoney", 50.0}, {"sfmoney", 50.0}}, one, "true"},
      {"owed without a customer", {{"cjmoney", 50.0}, {"sfmoney", 20.0}}, one, "请录入往来客商。"},
      {"owed by a customer not entered", {{"customerid", 4242}, {"cjmoney", 50.0}, {"sfmoney", 20.0}}, one,
       "此往来客商尚未录入，请先录入再审核。"},
      {"paid without a cash subject", {{"customerid", buyer}, {"cjmoney", 50.0}, {"sfmoney", 20.0}, {"subjectid", 0}},
       one, "请录入收款帐户。"},
      {"owed in full needs no cash subject", {{"customerid", buyer}, {"cjmoney", 50.0}, {"subjectid", 0}}, one, "true"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Whether the draft is reversed or refused, the books are compared with this state from before
    // it was created.
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 doc = sale("零售单", k.head, k.lines);
    EXPECT_EQ(post(doc), k.reply);
    if (k.reply == "true") {
      ASSERT_EQ(reverse(doc), "true");
      EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty());
    } else {
      EXPECT_EQ(ifcheck(doc), "false");
      EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty());
    }
  }
}

TEST_F(SalePostingTest, ReceivableLimitQuestion) {
  const qint64 g = goods("镜架", 10);
  books.stock(shop, g, 100, 1000);
  seller("批发员");
  seller("主管");
  // This right has no parameter; holding it is enough.
  grant("主管", "允许审核有超额应收款的批发单", "");
  // first is the reply to a plain attempt. confirmed is the reply to a second one with "yes" and
  // stays empty where the first already succeeds.
  struct Case {
    const char* name;
    const char* user;
    double ysmoney, limit, unpaid;
    QString first, confirmed;  // replies without and with "yes"
  };
  const QString question = "商店的应收款已经超过其应收上限，是否继续发货。";
  const QString noRight = "对不起，您不能审核有超额应收款的批发单。";
  // The limit applies to the old balance plus the unpaid part: 900 + 200 = 1100 is over 1000 and
  // raises the question, 900 + 100 = 1000 does not. A limit of 0 means no limit. The right is
  // tested only after the confirmation, so a user without it sees the question first and the
  // refusal second.
  const Case cases[] = {
      {"over the limit, confirmed by the super user", "超级用户", 900, 1000, 200, question, "true"},
      {"over the limit, confirmed with the right", "主管", 900, 1000, 200, question, "true"},
      {"over the limit, confirmed without the right", "批发员", 900, 1000, 200, question, noRight},
      {"up to the limit", "批发员", 900, 1000, 100, "true", ""},
      {"no limit", "批发员", 900, 0, 5000, "true", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const qint64 shopCustomer = customer("商店", "/批发客户", {{"ysmoney", k.ysmoney}, {"ysuplimit", k.limit}});
    const qint64 doc = sale("批发单", {{"customerid", shopCustomer}, {"cjmoney", k.unpaid}}, {{g, 1, k.unpaid}});
    QString reply = post(doc, "", k.user);
    EXPECT_EQ(reply, k.first);
    if (reply != "true") {
      EXPECT_EQ(ifcheck(doc), "false");
      // Asking the question must not have booked anything yet.
      EXPECT_DOUBLE_EQ(customerField(shopCustomer, "ysmoney"), k.ysmoney);
      reply = post(doc, "yes", k.user);
      EXPECT_EQ(reply, k.confirmed);
    }
    // reply holds the last attempt's result by now, so the balance moves only if one of the two
    // attempts posted.
    EXPECT_DOUBLE_EQ(customerField(shopCustomer, "ysmoney"), reply == "true" ? k.ysmoney + k.unpaid : k.ysmoney);
    // The next case creates its customer under the name 商店 again.
    books.db().exec("UPDATE customer SET name = '旧商店' WHERE id = ?", {shopCustomer});
  }
}

TEST_F(SalePostingTest, LensGoodsShipFromTheLensStore) {
  const qint64 lens = goods("树脂镜片", 5, "/镜片/树脂"), contact = goods("日抛", 5, "/隐形眼镜"), frame = goods("镜架", 5);
  // Both stores start with the same stock of all three goods, so a changed quantity shows which
  // store shipped.
  for (qint64 s : {shop, lensStore})
    for (qint64 g : {lens, contact, frame}) books.stock(s, g, 10, 100);
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 doc = cashSale({{lens, 2, 60}, {contact, 1, 30}, {frame, 3, 90}}, {{"jpstoreid", lensStore}});
  ASSERT_EQ(post(doc), "true");
  // Lenses, here in a child category, and contact lenses leave the lens store: 10 - 2 and 10 - 1.
  // The frames go from the shop, 10 - 3, although the draft names a lens store.
  EXPECT_DOUBLE_EQ(stockNumber(lensStore, lens), 8);
  EXPECT_DOUBLE_EQ(stockNumber(lensStore, contact), 9);
  EXPECT_DOUBLE_EQ(stockNumber(lensStore, frame), 10);
  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 7);
  EXPECT_DOUBLE_EQ(stockNumber(shop, lens), 10);
  ASSERT_EQ(reverse(doc), "true");
  // The goods have to return to the stores they came from; the totals alone would not show a
  // mix-up.
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty());
  // Without a lens store everything ships from the shop.
  const qint64 plain = cashSale({{lens, 1, 30}});
  ASSERT_EQ(post(plain), "true");
  // The reversal above had put the shop's lenses back to 10, so one sale leaves 9.
  EXPECT_DOUBLE_EQ(stockNumber(shop, lens), 9);
}

TEST_F(SalePostingTest, GoodsWithoutStockRowsSellWithoutStockMoves) {
  // These goods get no stock row. A purchase would refuse them for that, but a sale carries them
  // as lines without stock.
  const qint64 service = goods("验光", 0, "/服务项目");
  const qint64 frame = goods("镜架", 10);
  books.stock(shop, frame, 2, 20);
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 doc = cashSale({{service, 1, 30}, {frame, 1, 50}});
  ASSERT_EQ(post(doc), "true");
  const auto lines = books.db().query("SELECT ml, cknumber, ckmoney FROM detailcheck WHERE checkid = ? ORDER BY id", {doc});
  // With no cost to take off, the whole amount of 30 is margin.
  EXPECT_DOUBLE_EQ(lines[0].real("ml"), 30);
  // The shipped quantity stays null instead of 0, since nothing was shipped.
  EXPECT_TRUE(lines[0].isNull("cknumber"));
  EXPECT_DOUBLE_EQ(lines[1].real("ml"), 40);
  EXPECT_DOUBLE_EQ(subject("销售收入"), 80);
  // Only the frame has a cost, 20 / 2 = 10, while the revenue covers both lines.
  EXPECT_DOUBLE_EQ(subject("销售成本"), 10);
  ASSERT_EQ(reverse(doc), "true");
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty());
}

TEST_F(SalePostingTest, PriceTrackingForWholesaleCustomers) {
  const qint64 a = goods("镜架甲", 10), b = goods("镜架乙", 10);
  books.stock(shop, a, 100, 1000);
  books.stock(shop, b, 100, 1000);
  const qint64 dealer = customer("经销商", "/批发客户");
  // Returns all matching rows, so a second row for the same customer and goods would be noticed.
  auto tracked = [&](qint64 g) {
    return books.db().query("SELECT price, zk FROM customergoods WHERE customerid = ? AND goodsid = ?", {dealer, g});
  };
  // Agreed, paid and line amount are all price × zk, 36 for 40 at 0.9, so no rounding or debt gets
  // in the way of the price tracking.
  auto sell = [&](const QString& type, qint64 g, double price, double zk) {
    const qint64 doc = sale(type, {{"customerid", dealer}, {"cjmoney", price * zk}, {"sfmoney", price * zk}},
                            {{g, 1, price * zk, zk, 0, price}});
    EXPECT_EQ(post(doc), "true");
  };
  sell("批发单", a, 40, 0.9);  // tracking is off
  EXPECT_TRUE(tracked(a).empty());
  books.setting("其它配置", "启用客户价格跟踪", "true");
  sell("零售单", a, 40, 0.9);  // a retail sale never tracks
  EXPECT_TRUE(tracked(a).empty());
  sell("批发单", a, 40, 0.9);
  ASSERT_EQ(tracked(a).size(), 1u);
  EXPECT_DOUBLE_EQ(tracked(a)[0].real("price"), 40);
  EXPECT_DOUBLE_EQ(tracked(a)[0].real("zk"), 0.9);
  // A second sale overwrites the remembered price and discount, so there is still a single row.
  sell("批发单", a, 45, 0.8);
  ASSERT_EQ(tracked(a).size(), 1u);
  EXPECT_DOUBLE_EQ(tracked(a)[0].real("price"), 45);
  EXPECT_DOUBLE_EQ(tracked(a)[0].real("zk"), 0.8);
  // Another goods gets its own row for the same customer.
  sell("批发单", b, 30, 1);
  EXPECT_EQ(tracked(b).size(), 1u);
}

TEST_F(SalePostingTest, OrderProgressAdvancesTheFirstLineOfTheGoods) {
  const qint64 a = goods("镜架甲", 10), b = goods("镜架乙", 10);
  books.stock(shop, a, 100, 1000);
  books.stock(shop, b, 100, 1000);
  const qint64 order = books.document("销售订单", {{"number", "DD0001"}});
  const qint64 first = addLine(order, {{"goodsid", a}, {"number", 5.0}});
  const qint64 second = addLine(order, {{"goodsid", a}, {"number", 5.0}});
  // This line starts with 1 already delivered, to show that progress is added to and later taken
  // off again, not overwritten.
  const qint64 other = addLine(order, {{"goodsid", b}, {"number", 2.0}, {"sfnumberhj", 1.0}});
  auto progress = [&](qint64 line) { return books.real("SELECT sfnumberhj FROM detailcheck WHERE id = ?", {line}); };
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 doc = cashSale({{a, 3, 30}, {b, 1, 10}}, {{"ddbh", "DD0001"}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(progress(first), 3);
  EXPECT_DOUBLE_EQ(progress(second), 0);
  // 1 delivered before plus 1 now, which fills the line's 2.
  EXPECT_DOUBLE_EQ(progress(other), 2);
  // Progress is written to the order although it is not posted, and delivering on it does not post
  // it.
  EXPECT_EQ(books.text("SELECT ifcheck FROM maincheck WHERE id = ?", {order}), "false");
  ASSERT_EQ(reverse(doc), "true");
  EXPECT_DOUBLE_EQ(progress(first), 0);
  // Back to the 1 it started with, not to 0.
  EXPECT_DOUBLE_EQ(progress(other), 1);
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty());
  // An order number that names no order links nothing.
  const qint64 unlinked = cashSale({{a, 1, 10}}, {{"ddbh", "DD9999' OR '1'='1"}});
  ASSERT_EQ(post(unlinked), "true");
  // The number in that draft contains quote marks and is compared as a single value. No order
  // carries it, so the progress is unchanged and the sale still posts.
  EXPECT_DOUBLE_EQ(progress(first), 0);
}

TEST_F(SalePostingTest, LastPurchaseDateOnlyForRetailCustomers) {
  const qint64 g = goods("镜架", 10);
  books.stock(shop, g, 10, 100);
  // The retail customer is in a child category, which has to count as retail too.
  const qint64 retail = customer("散客", "/零售客户/会员"), dealer = customer("经销商", "/批发客户");
  // The document is dated 2024-01-20 while the posting request carries 2024-01-15, so the check
  // below shows which of the two dates is stored.
  for (qint64 who : {retail, dealer}) ASSERT_EQ(post(cashSale({{g, 1, 10}}, {{"customerid", who}, {"rq", "2024-01-20"}})), "true");
  EXPECT_EQ(books.text("SELECT pjrq FROM customer WHERE id = ?", {retail}), "2024-01-20");
  EXPECT_EQ(books.text("SELECT pjrq FROM customer WHERE id = ?", {dealer}), "");
}

TEST_F(SalePostingTest, ReversalRefusals) {
  const qint64 g = goods("镜架", 10);
  books.stock(shop, g, 10, 100);
  const qint64 buyer = customer("顾客");
  const qint64 paid = cashSale({{g, 1, 50}}, {{"customerid", buyer}});
  // Nothing is paid here, so reversing it has to take 50 off the customer's balance.
  const qint64 owed = sale("零售单", {{"customerid", buyer}, {"cjmoney", 50.0}}, {{g, 1, 50}});
  const qint64 early = cashSale({{g, 1, 50}}, {{"rq", "2024-01-02"}});
  for (qint64 doc : {paid, owed, early}) ASSERT_EQ(post(doc), "true");

  // The customer deleted after posting: a fully paid sale reverses, an owed one cannot.
  books.db().exec("DELETE FROM customer WHERE id = ?", {buyer});
  // The reversal needs the customer's row to take the debt back. The paid sale changed no balance
  // and does without it.
  EXPECT_EQ(reverse(owed), "此往来客商尚未录入，请先录入再反冲。");
  EXPECT_EQ(books.text("SELECT ifrollback FROM maincheck WHERE id = ?", {owed}), "false");
  EXPECT_EQ(reverse(paid), "true");

  // A month opened after the document's date.
  books.db().exec("UPDATE monthtable SET qsdate = '2024-01-03' WHERE yf = '本月'");
  // Read after the paid sale was put back, so the refused reversal alone is measured.
  const double stock = stockNumber(shop, g);
  EXPECT_EQ(reverse(early), text::kReverseBeforeMonthStart);
  EXPECT_DOUBLE_EQ(stockNumber(shop, g), stock);
  // Three reversals were tried, and only the paid sale's one left a red document.
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM maincheck WHERE description LIKE '红字反冲%'"), 1);
}

TEST_F(SalePostingTest, ReversalTestsTheStockValueAndStopsAtTheFirstLine) {
  // A row of negative value sells while negative stock is allowed; with it forbidden, the reversal
  // would leave the value negative and is refused with a message about the value, not the stock.
  books.setting("其它配置", kNegativeStockAllowed, "true");
  const qint64 a = goods("甲", 5), b = goods("乙", 5);
  // Two pieces worth -10. The cost is taken as a positive 5, so selling one lowers the value to
  // -15, and undoing the sale raises it to -10 only, which is still below 0.
  books.stock(shop, a, 2, -10);
  books.stock(shop, b, 2, -10);
  const qint64 doc = cashSale({{a, 1, 10}, {b, 1, 10}});
  ASSERT_EQ(post(doc), "true");
  books.setting("其它配置", kNegativeStockAllowed, "false");
  // 乙 is in the same state but is not mentioned: a reversal ends at its first failing line, where
  // posting gathers the failures of the lines into a list.
  EXPECT_EQ(reverse(doc), "此操作后【甲】在【总店】的库存金额将会变成-10，请先用商品调价单调高此商品在该仓库的成本后再反冲。");
  // Still the value the sale left.
  EXPECT_DOUBLE_EQ(stockValue(shop, a), -15);
  EXPECT_EQ(books.text("SELECT ifrollback FROM maincheck WHERE id = ?", {doc}), "false");
}

TEST_F(SalePostingTest, ManySalesPostedAndSomeReversedKeepTheBooks) {
  const qint64 a = goods("镜架甲", 12), lens = goods("镜片", 3, "/镜片");
  // Unit values of 10.10 and 2.35 are not exact in binary, so rounding errors get a chance to
  // build up over the run.
  books.stock(shop, a, 50, 50 * 10.10);
  books.stock(lensStore, lens, 80, 80 * 2.35);
  const qint64 buyer = customer("会员", "/零售客户");
  const qint64 dealer = customer("经销商", "/批发客户");
  books.setting("其它配置", "启用客户价格跟踪", "true");
  // Types, discounts, payments and reversals follow different remainders of i, so they meet in
  // many combinations. Since post and reverse check the ledger, a drift is reported at the
  // document where it first appears.
  for (int i = 0; i < 16; ++i) {
    const double ja = 10.10 * (i + 1), jl = 0.35 * (i + 3);
    // Every third sale is agreed 0.50 below its lines. For i = 0 they are 10.10 + 1.05 = 11.15 and
    // the deal is 10.65.
    const double deal = ja + jl - (i % 3 == 0 ? 0.5 : 0);
    // Every fourth sale is paid in full; the others pay 7.00 and owe the rest.
    const double paid = i % 4 == 0 ? deal : 7.0;
    const QString type = i % 2 ? "批发单" : "零售单";
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 doc = sale(type, {{"customerid", i % 2 ? dealer : buyer}, {"jpstoreid", lensStore}, {"cjmoney", deal},
                                   {"sfmoney", paid}},
                            {{a, 1.5 + i % 3, ja, 0.95, 3}, {lens, 2, jl, 1.0, 1}});
    // The stock lasts for the whole run: the sales that stay posted use 26.5 of the 50 frames and
    // 22 of the 80 lenses.
    ASSERT_EQ(post(doc), "true") << i;
    // Reverses the sales with i = 1, 4, 7, 10 and 13 right after posting them, so each is compared
    // with the state just before it while the earlier sales stand.
    if (i % 3 == 1) {
      ASSERT_EQ(reverse(doc), "true") << i;
      EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty())
          << i << ledger::CompareRestored(books.db(), before, doc).join("\n").toStdString();
    }
  }
}

}  // namespace
