// The opening-balance writer through the session: each opening value replaces the previous one, the
// current value and the subject move by the difference, and the opening capital follows.
#include "fixture.h"

namespace recordstest {
namespace {

// Enters opening figures through a session and reads the tables back with SQL. SetUp creates a
// store and a goods item and looks up the stock row for that item. The tests then send either a
// pstring with fields split by | or a Record, and compare the stored row, the subject totals and
// the opening capital. Between two entries they change current figures with direct updates that
// leave the subjects alone, so business movement and opening difference can be told apart. Refused
// calls are checked by comparing snapshot() before and after.
class OpeningBalanceTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    // The reply to an add is the new id as text. toLongLong turns any other reply into 0, so a
    // failed write shows up later as a stock row that isn't found.
    store = writeBaseinfo("分店仓库录入", "添加", "0", Record({{"name", "总店"}})).toLongLong();
    goods = writeBaseinfo("镜架录入", "添加", "0", Record({{"name", "钛架"}})).toLongLong();
    stock = value("SELECT id FROM storegoods WHERE goodsid = ?", {goods}).toLongLong();
  }
  QString stockRow() {
    // Order is current quantity, current value, opening quantity, opening value. The columns hold
    // reals, so SQLite prints 10 as "10.0" and the expected texts carry the decimals.
    return text("SELECT kcnumber || '/' || kcmoney || '/' || qckcnumber || '/' || qckcmoney FROM storegoods WHERE id = ?",
                {stock});
  }
  // Everything the opening writers can touch, to show that a refused call touched nothing.
  QString snapshot() {
    // Ids are part of the goodsinout entries, so an added or removed loan changes the text as well
    // as a changed amount.
    return text("SELECT group_concat(x, ';') FROM ("
                "SELECT name || qcmoney || ljmoney AS x FROM subject UNION ALL "
                "SELECT kcnumber || kcmoney || qckcnumber || qckcmoney FROM storegoods UNION ALL "
                "SELECT ysmoney || yfmoney || qcysmoney || qcyfmoney || xfmoney || jf FROM customer UNION ALL "
                "SELECT id || qcjjnumber || qcjjmoney || qcjcnumber || qcjcmoney FROM goodsinout UNION ALL "
                "SELECT name || f_value FROM systemset)");
  }
  qint64 store = 0;
  qint64 goods = 0;
  qint64 stock = 0;
};

TEST_F(OpeningBalanceTest, OpeningStockReplacesTheOpeningAndMovesTheCurrentByTheDifference) {
  const QString key = QString::number(stock);
  // With false in the third field the value is worked out as 10 * 5 = 50; with true, as in the
  // later entry, the second field is the whole value and isn't multiplied.
  ASSERT_EQ(writebegininfo("期初库存商品录入", "修改", key, "", "10|5|false"), "true");  // 5 is a unit cost
  EXPECT_EQ(stockRow(), "10.0/50.0/10.0/50.0");
  EXPECT_EQ(qcmoney("库存商品"), 50);
  EXPECT_EQ(qcmoney("期初资本"), 50);

  // Business moves the current stock; a second opening entry keeps that movement.
  exec("UPDATE storegoods SET kcnumber = kcnumber + 3, kcmoney = kcmoney + 15 WHERE id = ?", {stock});
  ASSERT_EQ(writebegininfo("期初库存商品录入", "修改", key, "", "4|100|true"), "true");  // 100 is the value
  // Business left the current stock at 13 worth 65. The opening moves from 10 to 4 and from 50 to
  // 100, so the current figures move by -6 and +50: 13 - 6 = 7 and 65 + 50 = 115.
  EXPECT_EQ(stockRow(), "7.0/115.0/4.0/100.0");
  EXPECT_EQ(qcmoney("库存商品"), 100);
  // The running total is 50 + 50 = 100, not 115, because the direct update of the stock row didn't
  // touch the subject.
  EXPECT_EQ(ljmoney("库存商品"), 100);
  EXPECT_EQ(qcmoney("期初资本"), 100);
  EXPECT_EQ(ljmoney("期初资本"), 100);

  // The same entry again changes nothing.
  const QString before = snapshot();
  // Both differences are 0 here, so repeating an entry must not add its amounts a second time.
  ASSERT_EQ(writebegininfo("期初库存商品录入", "修改", key, "", "4|100|true"), "true");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(OpeningBalanceTest, RefusedEntriesAnswerFalseAndWriteNothing) {
  const QString key = QString::number(stock);
  const QString customer = writeBaseinfo("零售客户录入", "添加", "0", Record({{"name", "甲"}, {"class", "/零售客户"}}));
  // Taken after the customer is created, so that row belongs to the expected state.
  const QString before = snapshot();
  struct Case {
    QString kind;
    QString key;
    QString pstring;
  };
  // Covers too few fields, too many fields, an empty text, a field that isn't a number, a key that
  // isn't a number and a key with no row.
  const std::vector<Case> cases{
      {"期初库存商品录入", key, "10|5"},        {"期初库存商品录入", key, "10|abc|false"},
      {"期初库存商品录入", key, ""},            {"期初库存商品录入", "999", "10|5|false"},
      {"期初库存商品录入", "x", "10|5|false"},  {"期初应收应付款录入", customer, "100"},
      {"期初应收应付款录入", "999", "100|0"},   {"期初客户消费金额录入", customer, "1|2|3"},
      {"期初客户消费金额录入", "999", "100|5"}, {"现金银行期初录入", "1", ""},
      {"现金银行期初录入", "999", "100"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(writebegininfo(c.kind, "修改", c.key, "", c.pstring), "false")
        << c.kind.toStdString() << " " << c.key.toStdString() << " " << c.pstring.toStdString();
  // Kinds and actions outside the eight answer the empty text.
  EXPECT_EQ(writebegininfo("期初库存商品录入", "添加", "0", Record({{"goodsid", "1"}}), ""), "");
  // An empty reply means that the combination isn't handled at all, which differs from "false" for
  // a handled entry that was refused.
  EXPECT_EQ(writebegininfo("期初库存商品录入", "删除", key, "", ""), "");
  EXPECT_EQ(writebegininfo("零售客户录入", "修改", customer, "", "1|2"), "");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(OpeningBalanceTest, ReceivablesPayablesAndConsumption) {
  // The class decides the side: a supplier's opening goes to payables, a wholesale customer's to
  // receivables, and "/其它" belongs to neither.
  const QString supplier = writeBaseinfo("供货商录入", "添加", "0", Record({{"name", "厂家"}, {"class", "/供货商"}}));
  const QString customer = writeBaseinfo("批发客户录入", "添加", "0", Record({{"name", "眼镜店"}, {"class", "/批发客户"}}));
  const QString other = writeBaseinfo("零售客户录入", "添加", "0", Record({{"name", "无类"}, {"class", "/其它"}}));

  ASSERT_EQ(writebegininfo("期初应收应付款录入", "修改", supplier, "", "0|100"), "true");
  exec("UPDATE customer SET yfmoney = yfmoney + 30 WHERE id = ?", {supplier.toLongLong()});
  ASSERT_EQ(writebegininfo("期初应收应付款录入", "修改", supplier, "", "0|80"), "true");
  EXPECT_EQ(real("SELECT qcyfmoney FROM customer WHERE id = ?", {supplier.toLongLong()}), 80);
  // The payable stood at 100 + 30 = 130 and the opening dropped from 100 to 80, so 130 - 20 = 110
  // remains.
  EXPECT_EQ(real("SELECT yfmoney FROM customer WHERE id = ?", {supplier.toLongLong()}), 110);
  EXPECT_EQ(qcmoney("应付款"), 80);
  EXPECT_EQ(qcmoney("期初资本"), -80);  // payables are liabilities

  ASSERT_EQ(writebegininfo("期初应收应付款录入", "修改", customer, "", "100|30"), "true");
  // Both fields count for one partner: 100 receivable less 30 payable leaves a net opening
  // receivable of 70.
  EXPECT_EQ(real("SELECT qcysmoney FROM customer WHERE id = ?", {customer.toLongLong()}), 70);
  EXPECT_EQ(qcmoney("应收款"), 70);
  // The supplier's -80 and the customer's +70 add up to -10.
  EXPECT_EQ(qcmoney("期初资本"), -10);
  // The customer exists and the text is well formed, but with no side to post to the reply is
  // empty instead of "false".
  EXPECT_EQ(writebegininfo("期初应收应付款录入", "修改", other, "", "5|0"), "");

  ASSERT_EQ(writebegininfo("期初客户消费金额录入", "修改", customer, "", "200|30"), "true");
  exec("UPDATE customer SET jf = jf + 5 WHERE id = ?", {customer.toLongLong()});
  ASSERT_EQ(writebegininfo("期初客户消费金额录入", "修改", customer, "", "150|10"), "true");
  // Points stood at 30 + 5 = 35 and their opening fell from 30 to 10, leaving 15. Consumption had
  // no movement of its own, so it equals the new opening of 150.
  EXPECT_EQ(text("SELECT xfmoney || '/' || qcxfmoney || '/' || jf || '/' || qcjf FROM customer WHERE id = ?",
                 {customer.toLongLong()}),
            "150.0/150.0/15.0/10.0");
  EXPECT_EQ(qcmoney("期初资本"), -10);  // consumption touches no subject
}

TEST_F(OpeningBalanceTest, AccountsAndLentOrBorrowedGoods) {
  // For this kind the key is the id of a subject row, and the pstring is the amount alone.
  ASSERT_EQ(writebegininfo("现金银行期初录入", "修改", "1", "", "500"), "true");  // 现金
  EXPECT_EQ(qcmoney("现金"), 500);
  EXPECT_EQ(qcmoney("期初资本"), 500);

  const QString record = Record({{"customerid", "1"}, {"goodsid", QString::number(goods)}, {"qcjjnumber", "2"},
                                 {"qcjjmoney", "40"}, {"jjnumber", "2"}, {"jjmoney", "40"}});
  const QString id = writebegininfo("期初借进商品录入", "添加", "0", record, "");
  ASSERT_NE(id, "false");
  EXPECT_EQ(qcmoney("借进商品"), 40);
  // Borrowed goods are owed back, so they lower the capital: 500 - 40 = 460.
  EXPECT_EQ(qcmoney("期初资本"), 460);

  const QString before = snapshot();
  // A negative quantity gets a message for the user, while an unknown id or an empty amount gets
  // plain "false". None of the three may write.
  EXPECT_EQ(writebegininfo("期初借进商品录入", "修改", id, Record({{"qcjjnumber", "-1"}}), ""), "借进数量不能小于零。");
  EXPECT_EQ(writebegininfo("期初借进商品录入", "修改", "999", Record({{"qcjjnumber", "1"}}), ""), "false");
  EXPECT_EQ(writebegininfo("期初借进商品录入", "修改", id, Record({{"qcjjmoney", ""}}), ""), "false");
  EXPECT_EQ(snapshot(), before);

  // The record names just one amount and a foreign id. The row must keep its own id, and the
  // subject moves by 60 - 40 = 20, taking the capital from 460 to 440.
  ASSERT_EQ(writebegininfo("期初借进商品录入", "修改", id, Record({{"qcjjmoney", "60"}, {"id", "77"}}), ""), id);
  EXPECT_EQ(qcmoney("借进商品"), 60);
  EXPECT_EQ(ljmoney("借进商品"), 60);
  EXPECT_EQ(qcmoney("期初资本"), 440);
  EXPECT_EQ(value("SELECT count(*) FROM goodsinout WHERE id = ?", {id.toLongLong()}).toLongLong(), 1);

  const QString lent = writebegininfo("期初借出商品录入", "添加", "0", Record({{"qcjcnumber", "1"}, {"qcjcmoney", "25"}}), "");
  ASSERT_NE(lent, "false");
  EXPECT_EQ(qcmoney("借出商品"), 25);
  // Lent goods still belong to the business, so they raise the capital: 440 + 25 = 465.
  EXPECT_EQ(qcmoney("期初资本"), 465);
  EXPECT_EQ(writebegininfo("期初借出商品录入", "修改", lent, Record({{"qcjcnumber", "-2"}}), ""), "借出数量不能小于零。");
}

TEST_F(OpeningBalanceTest, LoanRunningTotalsFollowTheStoredRowNotTheClientsFigures) {
  // Shows the lent side, a space, then the borrowed side, with running quantity and value before
  // opening quantity and value on both.
  const auto loan = [this](const QString& id) {
    return text("SELECT jcnumber || '/' || jcmoney || '/' || qcjcnumber || '/' || qcjcmoney || ' ' || jjnumber || '/' || "
                "jjmoney || '/' || qcjjnumber || '/' || qcjjmoney FROM goodsinout WHERE id = ?",
                {id.toLongLong()});
  };
  // A new row runs from its opening values, whatever totals came with it.
  const QString id = writebegininfo("期初借出商品录入", "添加", "0",
                                    Record({{"customerid", "1"}, {"goodsid", QString::number(goods)}, {"qcjcnumber", "3"},
                                            {"qcjcmoney", "30"}, {"jcnumber", "99"}, {"jcmoney", "999"}, {"qcjjnumber", "0"},
                                            {"qcjjmoney", "0"}, {"jjnumber", "4"}, {"jjmoney", "40"}}),
                                    "");
  ASSERT_NE(id, "false");
  // The lent side starts at its opening 3 and 30 instead of the 99 and 999 sent, and the borrowed
  // side at 0 instead of 4 and 40.
  EXPECT_EQ(loan(id), "3.0/30.0/3.0/30.0 0.0/0.0/0.0/0.0");

  // A 借出单 posted while the entry window was open raises the running figures; the window then
  // saves the opening 5 with the totals it computed from what it had read (3 - 3 + 5), and figures
  // of the other direction it has no business changing.
  exec("UPDATE goodsinout SET jcnumber = jcnumber + 2, jcmoney = jcmoney + 20 WHERE id = ?", {id.toLongLong()});
  // Gives the borrowed side figures that the stale record below sends as zeros, so an overwrite
  // would show.
  exec("UPDATE goodsinout SET jjnumber = 1, jjmoney = 12, qcjjnumber = 1, qcjjmoney = 12 WHERE id = ?", {id.toLongLong()});
  const QString stale = Record({{"customerid", "1"}, {"goodsid", QString::number(goods)}, {"qcjcnumber", "5"}, {"qcjcmoney", "50"},
                                {"jcnumber", "5"}, {"jcmoney", "50"}, {"qcjjnumber", "0"}, {"qcjjmoney", "0"}, {"jjnumber", "0"},
                                {"jjmoney", "0"}});
  ASSERT_EQ(writebegininfo("期初借出商品录入", "修改", id, stale, ""), id);
  // The stored running figures were 5 and 50. The opening rises by 2 and 20, which gives 7 and 70,
  // not the 5 and 50 the client sent. The borrowed side stays as stored.
  EXPECT_EQ(loan(id), "7.0/70.0/5.0/50.0 1.0/12.0/1.0/12.0");
  EXPECT_EQ(qcmoney("借出商品"), 50);
  // The loan's direct update of 20 isn't in the subject, so its running total is the opening value
  // of 50.
  EXPECT_EQ(ljmoney("借出商品"), 50);
}

}  // namespace
}  // namespace recordstest
