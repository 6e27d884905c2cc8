// Drafts made from the rows of a client's query, from a stocktake, for settlements and for negative
// stock, called through the session as the client calls them: how the rows split into drafts, the
// numbers they use, the columns of heads and lines, the client text the reader refuses, and rights.
#include "fixture.h"

#include "platform/transport/errors.h"
#include "server/records/drafts.h"

namespace recordstest {
namespace {

// Sends SQL texts to the draft generators, as a client would, and checks the drafts that come out.
// Rows() builds a query with literal values, call() runs a generator on it, and drafts(), heads()
// and lines() read the result from maincheck and detailcheck. The number counter is checked as
// well, since it shows whether a failed run gave its numbers back. All tests share the database of
// their fixture between cases, so reset() has to run before a case that expects numbering to begin
// at JH000007.
const QString kPurchaseReply = "系统自动生成的进货单已放入业务草稿中。";
const QString kTransferReply = "系统自动生成的同价调拨单已放入业务草稿中。";
const QString kRevalueReply = "系统自动生成的商品调价单已放入业务草稿中。";
const QString kStocktakeReply = "自动盘盈盘亏已完成，所生成的盘盈，盘亏单已放入业务草稿。";

// A client result as literal rows: "SELECT column1 AS a, column2 AS b FROM (VALUES (...), (...))".
QString Rows(const QStringList& names, const QList<QStringList>& rows) {
  // SQLite names the columns of a VALUES list column1, column2 and so on, and the aliases give
  // them the names a generator reads. Cells are pasted in as SQL, so a text needs its own quotes,
  // as in "'x'". Names id and tznumber with the row 12, 2 give SELECT column1 AS id, column2 AS
  // tznumber FROM (VALUES (12, 2)).
  QStringList select, values;
  for (int i = 0; i < names.size(); ++i) select << QString("column%1 AS %2").arg(i + 1).arg(names[i]);
  for (const QStringList& r : rows) values << "(" + r.join(", ") + ")";
  // SQLite accepts no empty VALUES list, so one row of NULLs is supplied and WHERE 0 filters it
  // out.
  if (rows.isEmpty()) {  // the same columns, no row
    QStringList nulls;
    for (int i = 0; i < names.size(); ++i) nulls << "NULL";
    values << "(" + nulls.join(", ") + ")";
    return "SELECT " + select.join(", ") + " FROM (VALUES " + values.join(", ") + ") WHERE 0";
  }
  return "SELECT " + select.join(", ") + " FROM (VALUES " + values.join(", ") + ")";
}

// n copies of a row.
QList<QStringList> Times(int n, const QStringList& row) {
  QList<QStringList> out;
  for (int i = 0; i < n; ++i) out << row;
  return out;
}

// Adds goods 11 to 15 to the drafts fixture. Their class picks the draft group and their jhprice
// is the price the purchase lines are expected to carry.
class QueryDraftsTest : public DraftsFixture {
 protected:
  void SetUp() override {
    DraftsFixture::SetUp();
    // One goods of each group, one without class.
    exec("INSERT INTO goods (id, name, class, jhprice) VALUES (11, '镜架', '/镜架/金属', 40), (12, '镜片', '/镜片/树脂', 5), "
         "(13, '隐形', '/隐形眼镜/日抛', 8), (14, '护理液', '/护理用品', 3), (15, '无类', NULL, 9)");
  }
  // Each draft of the type, in id order: "number:lines".
  QStringList drafts(const QString& djtype) {
    // The count is a subquery, not a join, so a draft without lines is still listed, with ":0".
    QStringList out;
    for (const db::Row& r : db().query("SELECT number, (SELECT count(*) FROM detailcheck d WHERE d.checkid = m.id) AS n "
                                       "FROM maincheck m WHERE djtype = ? ORDER BY id", {djtype}))
      out << r.text("number") + ":" + r.text("n");
    return out;
  }
  // The columns of each line of the type's drafts, "|" between columns, ";" between lines.
  QString lines(const QString& djtype, const QString& columns) {
    // The column list is pasted into the SELECT and may hold expressions. Lines of several drafts
    // run on in one sequence by line id, with nothing to mark where a draft ends.
    QStringList out;
    for (const db::Row& r : db().query("SELECT " + columns + " FROM detailcheck WHERE checkid IN "
                                       "(SELECT id FROM maincheck WHERE djtype = ?) ORDER BY id", {djtype})) {
      QStringList values;
      for (const QString& c : r.columnNames()) values << r.text(c);
      out << values.join('|');
    }
    return out.join(';');
  }
  // Works like lines() but on the heads. A text with no ";" in it therefore also shows that there
  // is a single draft, or a single distinct value when DISTINCT is passed.
  QString heads(const QString& djtype, const QString& columns) {
    QStringList out;
    for (const db::Row& r : db().query("SELECT " + columns + " FROM maincheck WHERE djtype = ? ORDER BY id", {djtype})) {
      QStringList values;
      for (const QString& c : r.columnNames()) values << r.text(c);
      out << values.join('|');
    }
    return out.join(';');
  }
  // Clears the drafts and sets the last used number to 6, so the next draft is JH000007 and a
  // counter still at "6" means no number was used.
  void reset() {
    exec("DELETE FROM detailcheck");
    exec("DELETE FROM maincheck");
    exec("UPDATE systemset SET f_value = '6' WHERE mkey = '自动编号配置' AND name = '单据自动编号当前号码'");
  }
  // The reply, or the error's message prefixed with "error: ".
  QString attempt(const QString& method, const QStringList& args) {
    // Turns a refusal raised as RequestError into text so it can be compared like a reply. Other
    // exceptions pass through and fail the test.
    try {
      return call(method, args);
    } catch (const transport::RequestError& e) {
      return "error: " + e.message();
    }
  }
};

TEST_F(QueryDraftsTest, PurchaseAndTransferDraftsPerGoodsGroup) {
  const QStringList alarm{"id", "tznumber"};
  // An empty lineColumns skips the check of the lines; the cases with hundreds of rows check just
  // the split and the counter.
  struct Case {
    const char* what;
    const char* method;
    QString cxname;
    QString sql;
    QString reply;
    QString type;
    QStringList drafts;  // number:lines
    QString counter;
    QString lineColumns, lines;
  };
  // A draft takes at most 170 lines, so 350 rows make 170 + 170 + 10 and use numbers 7 to 9. Goods
  // are grouped by class into frames, lenses, contact lenses and care products, with a draft for a
  // group that has rows. Price is the goods' jhprice and je is number * price: 4 * 40 = 160 for
  // goods 11, and -2 * 5 = -10 for goods 12. Transfers get neither price nor amount.
  const Case cases[] = {
      {"350 lens rows", "makejhd_query", "库存下限报警", Rows(alarm, Times(350, {"12", "2"})), kPurchaseReply, "进货单",
       {"JH000007:170", "JH000008:170", "JH000009:10"}, "9", "", ""},
      {"exactly 170 rows", "makejhd_query", "库存下限报警", Rows(alarm, Times(170, {"12", "2"})), kPurchaseReply, "进货单",
       {"JH000007:170"}, "7", "", ""},
      {"no rows", "makejhd_query", "库存下限报警", Rows(alarm, {}), kPurchaseReply, "进货单", {}, "6", "", ""},
      // Groups in their order whatever the rows' order; no class and no such goods give no line.
      {"one of each group", "makejhd_query", "库存下限报警",
       Rows(alarm, {{"14", "1"}, {"15", "1"}, {"13", "3"}, {"99", "1"}, {"12", "-2"}, {"11", "4"}, {"11", "5"}}),
       kPurchaseReply, "进货单", {"JH000007:2", "JH000008:1", "JH000009:1", "JH000010:1"}, "10",
       "goodsid, number, price, je", "11|4|40|160;11|5|40|200;12|-2|5|-10;13|3|8|24;14|1|3|3"},
      {"sales query", "makejhd_query", "商品销售查询", Rows({"id", "xssl"}, {{"11", "3"}}), kPurchaseReply, "进货单",
       {"JH000007:1"}, "7", "goodsid, number, price, je", "11|3|40|120"},
      {"another query", "makejhd_query", "库存上限报警", Rows({"id"}, {{"11"}}), kPurchaseReply, "进货单", {"JH000007:1"},
       "7", "goodsid, ifnull(number, 'none'), price, je", "11|none|40|0"},
      {"transfer", "makedbd_query", "", Rows(alarm, {{"12", "-1.5"}, {"11", "2"}}), kTransferReply, "同价调拨单",
       {"JH000007:1", "JH000008:1"}, "8", "goodsid, number, ifnull(price, 'none'), ifnull(je, 'none')",
       "11|2|none|none;12|-1.5|none|none"},
      // The quantity column missing: the first group fails, nothing stays.
      {"no quantity column", "makejhd_query", "库存下限报警", Rows({"id"}, {{"11"}}), "false", "进货单", {}, "6", "", ""},
      // A failure in the third group takes the drafts of the first two with it, and their numbers.
      {"third group fails", "makejhd_query", "库存下限报警",
       Rows(alarm, {{"11", "1"}, {"12", "1"}, {"13", "'x'"}, {"14", "1"}}), "false", "进货单", {}, "6", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    reset();
    QStringList args{k.sql};
    // The transfer generator takes the SQL alone, so the query name is added just for purchases.
    if (QString(k.method) == "makejhd_query") args << k.cxname;
    EXPECT_EQ(call(k.method, args), k.reply);
    EXPECT_EQ(drafts(k.type), k.drafts);
    EXPECT_EQ(numberCounter(), k.counter);
    // DISTINCT folds the drafts into one text, which proves that they share date and flags and
    // have no customer or store. ifnull is needed because one NULL would make the whole
    // concatenation NULL.
    EXPECT_EQ(heads(k.type, "DISTINCT rq || ifcheck || ifrollback || ifnull(customerid, '') || ifnull(chstoreid, '')"),
              k.drafts.isEmpty() ? "" : "2024-05-20falsefalse");
    if (!k.lineColumns.isEmpty()) { EXPECT_EQ(lines(k.type, k.lineColumns), k.lines); }
  }
}

// Rows are taken in the order given, and a new draft begins when the store differs from the row
// before or the current draft has 170 lines.
TEST_F(QueryDraftsTest, PriceAdjustmentsSplitAtTheLimitAndAtEachChangeOfStore) {
  const QStringList cols{"storeid", "goodsid", "kcnumber", "jhprice"};
  struct Case {
    const char* what;
    QList<QStringList> rows;
    // Lists store and line count of the drafts in order. Stores 1, 2, 1 give three drafts, as the
    // third row doesn't return to the first draft.
    QString heads;  // jhstoreid:lines
    QString reply = kRevalueReply;
  };
  // The 200 rows of store 1 split into 170 and 30, and store 2 then starts its own draft with 5.
  // Exactly 170 rows must not leave an empty draft behind.
  const Case cases[] = {
      {"200 of store 1, 5 of store 2", Times(200, {"1", "11", "2", "3.5"}) + Times(5, {"2", "12", "1", "4"}),
       "1:170;1:30;2:5"},
      {"stores 1, 2, 1", {{"1", "11", "2", "3.5"}, {"2", "12", "1", "4"}, {"1", "13", "1", "4"}}, "1:1;2:1;1:1"},
      {"exactly 170 of one store", Times(170, {"1", "11", "2", "3.5"}), "1:170"},
      {"no rows: the first head stays", {}, "0:0"},
      // A value that is not a number in the second store's draft: the first store's goes too.
      {"second store fails", {{"1", "11", "2", "3.5"}, {"2", "12", "'x'", "4"}}, "", "false"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    reset();
    EXPECT_EQ(call("maketjd_query", {Rows(cols, k.rows)}), k.reply);
    EXPECT_EQ(heads("商品调价单", "jhstoreid || ':' || (SELECT count(*) FROM detailcheck WHERE checkid = maincheck.id)"),
              k.heads);
  }
  // The last case failed, so its rollback also put the counter back to 6.
  EXPECT_EQ(numberCounter(), "6");
  reset();
  call("maketjd_query", {Rows(cols, {})});
  // Unlike the purchase generator, an empty result still makes a head here, with store 0, and it
  // uses a number.
  EXPECT_EQ(drafts("商品调价单"), QStringList{"JH000007:0"});
  reset();
  call("maketjd_query", {Rows(cols, {{"1", "11", "2", "3.5"}})});
  // The amount is kcnumber * jhprice = 2 * 3.5 = 7, and the discount column stays NULL.
  EXPECT_EQ(lines("商品调价单", "goodsid, number, price, je, ifnull(zk, 'none')"), "11|2|3.5|7|none");
}

TEST_F(QueryDraftsTest, OrdersTakeTheFirstPartnersRowsUntilAnotherPartner) {
  struct Case {
    const char* method;
    const char* type;
    const char* quantity;
  };
  // Both generators follow the same rules and differ in the document type and in the name of the
  // quantity column they read.
  const Case cases[] = {{"makexsdd_query", "销售订单", "wghsl"}, {"makejhdd_query", "进货订单", "wdhsl"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method);
    const QStringList cols{"customerid", "goodsid", k.quantity, "price2"};
    reset();
    // The second row of partner 7 ends the order, so goods 14 is left out although its row names
    // partner 5 again.
    const QString id = call(k.method, {Rows(cols, {{"5", "11", "2", "45"}, {"5", "12", "3", "6"}, {"7", "13", "1", "9"},
                                                   {"5", "14", "1", "4"}})});
    EXPECT_EQ(id, text("SELECT id FROM maincheck"));
    EXPECT_EQ(heads(k.type, "number, customerid, sfmoney, rq, ifcheck, ifrollback"), "JH000007|5|0|2024-05-20|false|false");
    // The query's quantity goes into sfnumber while number and je stay 0, and the price comes from
    // price2 instead of the goods table.
    EXPECT_EQ(lines(k.type, "goodsid, number, sfnumber, price, zk, je"), "11|0|2|45|1|0;12|0|3|6|1|0");
    // No rows: an order for nobody, kept.
    reset();
    // The reply is still the id of a stored order, whose customer is 0.
    const QString empty = call(k.method, {Rows(cols, {})});
    EXPECT_EQ(empty, text("SELECT id FROM maincheck"));
    EXPECT_EQ(heads(k.type, "customerid"), "0");
    EXPECT_EQ(lines(k.type, "goodsid"), "");
    // A column missing: nothing stays, the number is not used.
    reset();
    // Without its quantity column the call fails after the order was begun, so head and number
    // must both be undone.
    EXPECT_EQ(call(k.method, {Rows({"customerid", "goodsid", "price2"}, {{"5", "11", "1"}})}), "false");
    EXPECT_EQ(count("maincheck"), 0);
    EXPECT_EQ(numberCounter(), "6");
  }
}

TEST_F(QueryDraftsTest, StocktakePricesAreCutToTwoDecimals) {
  struct Case {
    double value, quantity, price;
  };
  // Digits past the second decimal are cut towards zero: 99.99 / 10 = 9.999 gives 9.99 and -10 / 3
  // gives -3.33. The small exact prices guard against binary rounding, as 0.29 * 100 is slightly
  // below 29 in a double and a bare cut would give 0.28. A tiny price becomes 0, and 2.5e16 must
  // come back unchanged.
  const Case cases[] = {{99.99, 10, 9.99}, {10, 3, 3.33}, {-10, 3, -3.33}, {0.29, 1, 0.29},
                        {0.21, 3, 0.07},   {0.03, 1, 0.03}, {1, 3e7, 0},    {2.5e16, 1, 2.5e16}};
  for (const Case& k : cases)
    EXPECT_EQ(records::StocktakePrice(k.value, k.quantity), k.price) << k.value << " / " << k.quantity;
}

TEST_F(QueryDraftsTest, StocktakeSurplusAndLossDrafts) {
  // pdnumber is the book quantity, reallynumber the counted one and pdmoney the book value that
  // the unit price is taken from.
  const QStringList cols{"storeid", "goodsid", "pdnumber", "reallynumber", "pdmoney"};
  struct Case {
    const char* what;
    QList<QStringList> rows;
    QString surplus, loss;  // store:lines of each draft
    QString counter;
    QString lines;  // goodsid|number|price|je of every line, surplus first
    QString reply = kStocktakeReply;
  };
  // Counted 12 against 10 is a surplus of 2 at 99.99 / 10, cut to 9.99, so 19.98. Counted 2
  // against 3 is a loss of 1 at 3.33. With a book quantity of 0 there is nothing to divide by, so
  // goods 13 uses its jhprice: 5 * 8 = 40. These drafts are full at 30 lines, so 65 rows make 30 +
  // 30 + 5 and the loss takes the fourth number, 10.
  const Case cases[] = {
      {"one of each and an equal count", {{"3", "11", "10", "12", "99.99"}, {"3", "12", "3", "2", "10"}, {"3", "13", "4", "4", "8"}},
       "3:1", "3:1", "8", "11|2|9.99|19.98;12|1|3.33|3.33"},
      {"book quantity 0 takes the purchase price", {{"3", "13", "0", "5", "0"}}, "3:1", "", "7", "13|5|8|40"},
      // Heads take the row a draft begins at: the first, the 30th line's, and for the loss the last row.
      {"65 surplus rows and one loss", Times(29, {"1", "11", "1", "2", "40"}) + Times(1, {"2", "11", "1", "2", "40"}) +
                                           Times(35, {"3", "11", "1", "2", "40"}) + Times(1, {"4", "12", "2", "1", "10"}),
       "1:30;2:30;3:5", "4:1", "10", ""},
      // The draft begun after the 30th line is dropped; its number, drawn before, stays used.
      {"exactly 30 surplus rows", Times(30, {"1", "11", "1", "2", "40"}), "1:30", "", "8", ""},
      {"no differences", Times(3, {"1", "11", "2", "2", "40"}), "", "", "7", ""},
      // A loss row whose value is not a number: the surplus draft made before goes too; the first
      // number, drawn before the drafts, stays used.
      {"the loss fails", {{"3", "11", "10", "12", "99.99"}, {"3", "12", "3", "2", "'x'"}}, "", "", "7", "", "false"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    reset();
    // Rows without a difference give no draft, yet the success reply is the same and one number is
    // used.
    EXPECT_EQ(call("pypk_qdetail", {Rows(cols, k.rows)}), k.reply);
    const QString perDraft = "(SELECT count(*) FROM detailcheck WHERE checkid = maincheck.id)";
    // A surplus comes into a store and uses jhstoreid; a loss goes out of one and uses chstoreid.
    EXPECT_EQ(heads("报溢单", "jhstoreid || ':' || " + perDraft), k.surplus);
    EXPECT_EQ(heads("报损单", "chstoreid || ':' || " + perDraft), k.loss);
    EXPECT_EQ(numberCounter(), k.counter);
    if (!k.lines.isEmpty()) {
      QStringList both;
      // Empty results are left out so that a case with one kind of draft has no stray ";" in its
      // text.
      for (const char* type : {"报溢单", "报损单"})
        if (const QString l = lines(type, "goodsid, number, price, je"); !l.isEmpty()) both << l;
      EXPECT_EQ(both.join(';'), k.lines);
    }
  }
}

TEST_F(QueryDraftsTest, SettlementHeadsAndTheOrderForNegativeStock) {
  const QString id = call("makeskd_query", {"12"});
  // The argument ends up in ysdjid, and typeof shows it is stored as an integer rather than text.
  // Customer, amount and runner are left NULL.
  EXPECT_EQ(heads("收款单", "id, number, rq, ifcheck, ifrollback, ysdjid, typeof(ysdjid), ifnull(customerid, ''), "
                            "ifnull(sfmoney, ''), ifnull(runner, '')"),
            id + "|JH000007|2024-05-20|false|false|12|integer|||");
  const QString payment = call("makefkd_query", {"13"});
  EXPECT_EQ(payment, text("SELECT max(id) FROM maincheck"));
  EXPECT_EQ(heads("付款单", "number, ysdjid"), "JH000008|13");
  EXPECT_EQ(count("detailcheck"), 0);
  // The argument has to be a whole number from end to end. A refused one takes no number, so the
  // counter stays at 8 after the two good calls.
  for (const QString bad : {"12a", "", "1.5"}) {
    EXPECT_EQ(call("makeskd_query", {bad}), "false") << bad.toStdString();
    EXPECT_EQ(call("makefkd_query", {bad}), "false") << bad.toStdString();
  }
  EXPECT_EQ(numberCounter(), "8");
  EXPECT_EQ(count("maincheck"), 2);

  reset();
  EXPECT_EQ(call("makejhdd_main", {}), "false");  // nothing negative
  EXPECT_EQ(numberCounter(), "6");
  EXPECT_EQ(count("maincheck"), 0);
  // Goods 11 is short in two stores, and goods 12 has stock and must not be ordered.
  exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber) VALUES (1, 1, 11, -2), (2, 2, 11, -3), (3, 1, 12, 4)");
  const QString order = call("makejhdd_main", {});
  EXPECT_EQ(heads("进货订单", "id, number, ifnull(customerid, ''), ifnull(jhstoreid, '')"), order + "|JH000007||");
  // The stock rows aren't added together: -2 and -3 become two lines, with the missing quantity as
  // a positive figure in both number and sfnumber.
  EXPECT_EQ(lines("进货订单", "goodsid, number, sfnumber"), "11|2|2;11|3|3");
}

// Client text that is not one read-only query: refused in the generator's reply form, nothing written.
TEST_F(QueryDraftsTest, HostileTextThroughEveryGenerator) {
  // Gives the password a value that isn't empty, so the last check can tell a blanked column from
  // one that had nothing in it.
  exec("UPDATE userinfo SET f_password = '4242' WHERE name = '超级用户'");
  const QString before = text("SELECT group_concat(id || name || jhprice) FROM goods");
  const QStringList texts{
      "UPDATE goods SET jhprice = 0",
      "DELETE FROM goods RETURNING id, 1 AS tznumber",
      "BEGIN",
      "COMMIT",
      "ROLLBACK",
      "SELECT 11 AS id; DELETE FROM goods",
      "ATTACH DATABASE 'other.db' AS other",
      "WITH x AS (SELECT 1) DELETE FROM goods",
      "select f_password from userinfo",
  };
  // Records where a generator runs the client's query, because that decides how a refusal reaches
  // the caller.
  struct Generator {
    const char* method;
    bool errorBefore;  // refused before the first transaction: an error; inside it: "false"
  };
  // The two order generators run the query inside their transaction, where a failure turns into
  // "false"; in the others the refusal reaches the caller as an error.
  const Generator generators[] = {{"makejhd_query", true}, {"makedbd_query", true},   {"maketjd_query", true},
                                  {"makexsdd_query", false}, {"makejhdd_query", false}, {"pypk_qdetail", true}};
  for (const Generator& g : generators) {
    for (const QString& sql : texts) {
      SCOPED_TRACE(std::string(g.method) + ": " + sql.toStdString());
      reset();
      QStringList args{sql};
      if (QString(g.method) == "makejhd_query") args << "库存下限报警";
      const QString reply = attempt(g.method, args);
      // Reading passwords is a valid read-only query, so it gets past the reader and fails later
      // for want of columns. Its counter isn't compared, because the stocktake generator draws a
      // number before it makes its drafts.
      const bool harmless = sql.startsWith("select f_password");
      if (harmless) {
        EXPECT_EQ(reply, "false");  // the result lacks the generator's columns
      } else {
        if (g.errorBefore)
          EXPECT_TRUE(reply.startsWith("error: ")) << reply.toStdString();
        else
          EXPECT_EQ(reply, "false");
        EXPECT_EQ(numberCounter(), "6");
      }
      EXPECT_EQ(count("maincheck"), 0);
      EXPECT_EQ(text("SELECT group_concat(id || name || jhprice) FROM goods"), before);
    }
  }
  // A password read by a client's text comes back empty.
  reset();
  // The password column is passed off as the price, so its value would appear on the order line if
  // it weren't blanked. An empty text becomes 0.
  call("makexsdd_query", {"SELECT 5 AS customerid, 11 AS goodsid, 1 AS wghsl, f_password AS price2 FROM userinfo"});
  EXPECT_EQ(lines("销售订单", "price"), "0");
  // Some of the texts above were BEGIN and COMMIT, so this makes sure no transaction was left open
  // on the session's database.
  EXPECT_FALSE(db().inTransaction());
}

TEST_F(QueryDraftsTest, RightsOnTheServer) {
  // The new user starts without rights, so a call that gets through owes it to the one right
  // granted for that trial.
  exec("INSERT INTO userinfo (id, number, name, f_password) VALUES (30, '030', '甲', '')");
  const QString refused = "对不起，您没有此项操作的权限。";
  const QString lowRows = Rows({"id", "tznumber"}, {{"11", "1"}});
  struct Case {
    const char* method;
    QStringList args;
    QStringList rights;  // each alone lets the call through
    QStringList others;  // rights that do not
    // True where a refusal comes back as the reply itself, false where it is raised as an error.
    bool messageReply;
  };
  // The query name picks the right for purchases: the stock alarm and the sales query have their
  // own, and another name accepts either. A second entry in rights is an alternative, not an extra
  // demand.
  const Case cases[] = {
      {"makejhd_query", {lowRows, "库存下限报警"}, {"库存下限报警权限"}, {"商品销售查询权限"}, true},
      {"makejhd_query", {Rows({"id", "xssl"}, {{"11", "1"}}), "商品销售查询"}, {"商品销售查询权限"}, {"库存下限报警权限"}, true},
      {"makejhd_query", {lowRows, "其它"}, {"库存下限报警权限", "商品销售查询权限"}, {"库存上限报警权限"}, true},
      {"makedbd_query", {lowRows}, {"库存上限报警权限", "库存下限报警权限"}, {"商品销售查询权限"}, true},
      {"maketjd_query", {Rows({"storeid", "goodsid", "kcnumber", "jhprice"}, {{"1", "11", "1", "1"}})}, {"查看成本及毛利权限"},
       {"库存盘点权限"}, true},
      {"makexsdd_query", {Rows({"customerid", "goodsid", "wghsl", "price2"}, {})}, {"销售订单查询统计权限"},
       {"进货订单查询统计权限"}, false},
      {"makejhdd_query", {Rows({"customerid", "goodsid", "wdhsl", "price2"}, {})}, {"进货订单查询统计权限"},
       {"销售订单查询统计权限"}, false},
      {"pypk_qdetail", {Rows({"storeid", "goodsid", "pdnumber", "reallynumber", "pdmoney"}, {{"1", "11", "1", "2", "1"}})},
       {"库存盘点权限"}, {"查看成本及毛利权限"}, true},
      {"makeskd_query", {"5"}, {"应收查询权限", "应收应付查询权限"}, {"应付查询权限"}, false},
      {"makefkd_query", {"5"}, {"应付查询权限"}, {"应收查询权限"}, false},
      {"makejhdd_main", {}, {"进货订货权限"}, {"进货订货收货权限"}, false},
  };
  // Without a negative stock row makejhdd_main would answer "false" even to a user who holds the
  // right.
  exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber) VALUES (1, 1, 11, -2)");
  session->bindUser("甲");
  for (const Case& k : cases) {
    QList<std::pair<QString, bool>> trials;
    // The first trial has no right at all; after it come the rights that suffice and then those
    // that don't.
    trials << std::pair<QString, bool>{QString(), false};
    for (const QString& r : k.rights) trials << std::pair<QString, bool>{r, true};
    for (const QString& r : k.others) trials << std::pair<QString, bool>{r, false};
    for (const auto& [right, allowed] : trials) {
      SCOPED_TRACE(std::string(k.method) + " with " + right.toStdString() + " " + k.args.value(1).toStdString());
      reset();
      // Removing the earlier grant keeps the trials apart. The user was bound before the loop, so
      // the calls must notice rights that change afterwards.
      exec("DELETE FROM userright WHERE userid = 30");
      if (!right.isEmpty())
        exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT 30, id, 'true', '' FROM rightinfo WHERE name = ?",
             {right});
      const QString reply = attempt(k.method, k.args);
      if (allowed) {
        EXPECT_NE(reply, "false");
        EXPECT_FALSE(reply.startsWith("error") || reply == refused) << reply.toStdString();
        // The order cases with empty queries pass this too, since they leave an order without
        // lines.
        EXPECT_GT(count("maincheck"), 0);
      } else {
        // A refusal has to come before any number is drawn or head written, whichever form it
        // takes.
        EXPECT_EQ(reply, k.messageReply ? refused : "error: " + refused);
        EXPECT_EQ(count("maincheck"), 0);
        EXPECT_EQ(numberCounter(), "6");
      }
    }
  }
}

}  // namespace
}  // namespace recordstest
