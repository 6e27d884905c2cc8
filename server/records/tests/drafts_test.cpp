// Drafts made from stored documents, orders and templates through the session: the numbers, the
// columns of the new head and lines against their source, what the source keeps, and the refusals.
#include "fixture.h"

#include "common/settings.h"
#include "platform/transport/errors.h"
#include "server/records/drafts.h"

namespace recordstest {
namespace {

class DraftsTest : public DraftsFixture {
 protected:
  // A source head of the type, as posting or the order window leaves it, with two lines: the first
  // received or delivered 3 at 10 with 0.9 off, the second not at all.
  qint64 source(const QString& type, const QString& ifcheck, double sfmoney = 200) {
    // Ids start at 500, and the two lines of a head get ten times its id and one more, 5000 and
    // 5001 for 500, so no two sources collide.
    const qint64 id = nextSource++;
    // The balance and cost columns hold values other than zero, so a draft that keeps one it
    // should have cleared shows it. Each source carries the number SRC1.
    exec("INSERT INTO maincheck (id, number, djtype, rq, ifcheck, ifrollback, runner, description, cjmoney, sfmoney, "
         "ddbh, increase, decrease, skje, jfchange, jsrjfchange, customerid) VALUES "
         "(?, 'SRC1', ?, '2024-01-02', ?, 'true', '录入人', '原备注', 500, ?, '', 40, 60, 70, 5, 6, 3)",
         {id, type, ifcheck, sfmoney});
    exec("INSERT INTO detailcheck (id, checkid, goodsid, number, sfnumber, sfnumberhj, price, zk, je, rknumber, rkmoney, "
         "ckmoney, ml) VALUES (?, ?, 1, 10, 3, 1, 10, 0.9, 90, 4, 40, 50, 9), (?, ?, 2, 5, 0, 0, 20, 1, 100, 4, 40, 50, 9)",
         {id * 10, id, id * 10 + 1, id});
    return id;
  }
  // The columns of each row in the C locale's shortest form, "|" between columns, ";" between rows.
  QString rows(const QString& table, const QString& key, qint64 id, const QString& columns) {
    QStringList out;
    for (const db::Row& r : db().query("SELECT " + columns + " FROM " + table + " WHERE " + key + " = ? ORDER BY id", {id})) {
      QStringList values;
      for (const QString& c : r.columnNames()) values << r.text(c);
      out << values.join('|');
    }
    return out.join(';');
  }
  QString head(qint64 id, const QString& columns) { return rows("maincheck", "id", id, columns); }
  QString lines(qint64 id, const QString& columns) { return rows("detailcheck", "checkid", id, columns); }
  qint64 nextSource = 500;
};

// The expected heads in NewRowsFromTheirSource list their values in this order, and the expected
// lines in the order of kLineCols; moving a column here means moving it in each expected string.
const char* kHeadCols =
    "djtype, number, rq, ifcheck, ifrollback, runner, description, cjmoney, sfmoney, ddbh, increase, decrease, skje, "
    "jfchange, customerid";
const char* kLineCols = "goodsid, number, sfnumber, price, zk, je, rknumber, rkmoney, ckmoney, ml";

// Two ways of drawing a number run against the same settings. They agree while the counter row
// exists; with both rows missing, NextAutoNumber adds them and starts at 000001, while
// PlainDocumentNumber gives 000000 and adds nothing.
TEST_F(DraftsTest, NumbersFromTheCounterRows) {
  struct Case {
    const char* what;
    // No value means that the row is absent, which is not the same as an empty one.
    std::optional<QString> counter, prefix;
    QString autoNumber, plainNumber;
    qint64 rowsAddedByAuto;
    const char* held = nullptr;  // a number another document holds
  };
  const Case cases[] = {
      {"counter 6, prefix JH", "6", "JH", "JH000007", "JH000007", 0},
      {"seven digits used whole", "1234566", "JH", "JH1234567", "JH1234567", 0},
      {"both rows missing", std::nullopt, std::nullopt, "000001", "000000", 2},
      {"a number held is passed over", "6", "JH", "JH000008", "JH000008", 0, "JH000007"},
  };
  for (const Case& k : cases) {
    for (const bool plain : {false, true}) {
      // The held document and both settings are set afresh for each draw, since the draw before
      // may have moved the counter on.
      exec("DELETE FROM maincheck WHERE id = 990");
      if (k.held) exec("INSERT INTO maincheck (id, number, djtype) VALUES (990, ?, '进货单')", {QString::fromUtf8(k.held)});
      exec("DELETE FROM systemset WHERE mkey = '自动编号配置' AND name IN ('单据自动编号当前号码', '单据自动编号前缀')");
      if (k.counter) exec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (900, '自动编号配置', '单据自动编号当前号码', ?)", {*k.counter});
      if (k.prefix) exec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (901, '自动编号配置', '单据自动编号前缀', ?)", {*k.prefix});
      const qint64 rowsBefore = count("systemset");
      db::Transaction t(db());
      const QString n = plain ? records::PlainDocumentNumber(db())
                              : common::NextAutoNumber(db(), "单据", common::MissingPrefix::Add);
      t.commit();
      EXPECT_EQ(n, plain ? k.plainNumber : k.autoNumber) << k.what << (plain ? " plain" : " auto");
      EXPECT_EQ(count("systemset") - rowsBefore, plain ? 0 : k.rowsAddedByAuto) << k.what;
      // A number that is passed over still moves the counter: with JH000007 held, 6 goes to 8, two
      // steps, and JH000008 is given.
      if (k.counter) { EXPECT_EQ(numberCounter().toLongLong(), k.counter->toLongLong() + (k.held ? 2 : 1)) << k.what; }
    }
  }
  // A counter the numbering cannot count on gives no number either way, names the setting, and stays;
  // so does one at the largest counter the numbering takes, rather than give a longer number.
  for (const char* bad : {"abc", "-3", "9223372036854775807", "999999999"}) {
    for (const bool plain : {false, true}) {
      // The update needs the counter row, and the message the prefix JH, that the last case above
      // left in systemset.
      exec("UPDATE systemset SET f_value = ? WHERE mkey = '自动编号配置' AND name = '单据自动编号当前号码'", {QString::fromUtf8(bad)});
      db::Transaction t(db());
      try {
        const QString n = plain ? records::PlainDocumentNumber(db()) : common::NextAutoNumber(db(), "单据", common::MissingPrefix::Add);
        ADD_FAILURE() << bad << (plain ? " plain" : " auto") << " gave " << n.toStdString();
      } catch (const common::CounterError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(bad) == "999999999"
                                                   ? common::usedUpAutoNumberCounter("单据")
                                                   : common::badAutoNumberCounter("单据", QString::fromUtf8(bad), "JH"));
      }
      // Read while t is still open on the same connection, so a counter changed but not committed
      // would show here too.
      EXPECT_EQ(numberCounter(), QString::fromUtf8(bad));
    }
  }
}

TEST_F(DraftsTest, NewRowsFromTheirSource) {
  // The 200 is the sfmoney that source() writes; the delivery drafts state it in the note and
  // start with sfmoney 0.
  const QString note = "订货时已预付200元。";
  struct Case {
    const char* what;
    const char* method;
    QString sourceType, sourceIfcheck;
    QString head;   // djtype|number|rq|ifcheck|ifrollback|runner|description|cjmoney|sfmoney|ddbh|increase|decrease|skje|jfchange|customerid
    QString lines;  // goodsid,number,sfnumber,price,zk,je,rknumber,rkmoney,ckmoney,ml
    // The source lines' sfnumber afterwards: "3;0" where the source is only copied, "0;0" where
    // the received or delivered quantity moved to the draft.
    QString sourceSfnumbers;
    // 6 where no number was drawn, as a template keeps its source's; 7 otherwise.
    QString counterAfter;
  };
  const QString both = "1|10|3|10|0.9|90|4|40|50|9;2|5|0|20|1|100|4|40|50|9";
  // Amounts are counted anew from the quantity moved: a purchase takes 3 × 10 = 30 without the
  // discount, a delivery 3 × 10 × 0.9 = 27. The second line, with nothing to move, is left out. A
  // document from a template copies both lines with their amounts but sets rknumber, rkmoney,
  // ckmoney and ml to 0.
  const Case cases[] = {
      // A template keeps its source's number, date and money; it is unposted.
      {"template of a posted sale", "makemb_query", "批发单", "true",
       "批发单模板|SRC1|2024-01-02|false||录入人||500|200||40|60|70|5|3", both, "3;0", "6"},
      // A document from a template: new number, the business date, no balance movement, nothing posted.
      {"document from a template", "makeywdj_checkinfo", "批发单模板", "true",
       "批发单|JH000007|2024-05-20|false|false|录入人|原备注|500|200||0|0|0|0|3",
       "1|10|3|10|0.9|90|0|0|0|0;2|5|0|20|1|100|0|0|0|0", "3;0", "7"},
      {"purchase from an order", "makejhd_checkinfo", "进货订单", "false",
       "进货单|JH000007|2024-05-20|false|false|录入人|原备注||200|SRC1|0|0|0|5|3", "1|3|3|10|0.9|30|0|0|0|0", "0;0", "7"},
      // A processed order makes an unposted document all the same.
      {"purchase from a processed order", "makejhd_checkinfo", "进货订单", "true",
       "进货单|JH000007|2024-05-20|false|false|录入人|原备注||200|SRC1|0|0|0|5|3", "1|3|3|10|0.9|30|0|0|0|0", "0;0", "7"},
      {"wholesale from a sales order", "makexsd_checkinfo", "销售订单", "false",
       "批发单|JH000007|2024-05-20|false|false|录入人|" + note + "||0|SRC1|0|0|0|0|3", "1|3|3|10|0.9|27|0|0|0|0", "0;0", "7"},
      {"retail from a retail order", "makexsd_checkinfo", "零售订单", "false",
       "零售单|JH000007|2024-05-20|false|false|录入人|" + note + "||0|SRC1|0|0|0|0|3", "1|3|3|10|0.9|27|0|0|0|0", "0;0", "7"},
      // Another type keeps its type and, posted, loses what posting wrote.
      {"from a posted wholesale", "makexsd_checkinfo", "批发单", "true",
       "批发单|JH000007|2024-05-20|false|false|录入人|" + note + "||0|SRC1|0|0|0|0|3", "1|3|3|10|0.9|27|0|0|0|0", "0;0", "7"},
  };
  for (const Case& k : cases) {
    // A number held is never given again: each case starts without the document the last one made.
    exec("DELETE FROM detailcheck WHERE checkid IN (SELECT id FROM maincheck WHERE number LIKE 'JH%')");
    // The heads go after the lines, because the statement above finds the lines through them.
    exec("DELETE FROM maincheck WHERE number LIKE 'JH%'");
    exec("UPDATE systemset SET f_value = '6' WHERE mkey = '自动编号配置' AND name = '单据自动编号当前号码'");
    const qint64 src = source(k.sourceType, k.sourceIfcheck);
    const QString reply = call(k.method, {QString::number(src)});
    qint64 made = reply.toLongLong();
    // This reply is a message, so the template is found by its type. One row matches because the
    // case comes first: the next one stores a 批发单模板 as its source.
    if (QString(k.method) == "makemb_query") {
      EXPECT_EQ(reply, "当前单据的业务模板已经生成，您可以到业务模板里查看。");
      made = value("SELECT id FROM maincheck WHERE djtype = '批发单模板'").toLongLong();
    }
    ASSERT_TRUE(made > 0 && made != src) << k.what << " " << reply.toStdString();
    EXPECT_EQ(head(made, kHeadCols), k.head) << k.what;
    EXPECT_EQ(lines(made, kLineCols), k.lines) << k.what;
    EXPECT_EQ(lines(src, "sfnumber"), k.sourceSfnumbers) << k.what;
    EXPECT_EQ(numberCounter(), k.counterAfter) << k.what;
    // The source head stays as it was.
    EXPECT_EQ(head(src, "number, ifcheck, sfmoney"), "SRC1|" + k.sourceIfcheck + "|200") << k.what;
  }
}

TEST_F(DraftsTest, ASecondCallWithoutNewQuantitiesMakesADocumentWithoutLines) {
  const qint64 order = source("销售订单", "false", 0);
  // The first call moves the 3 off the order's first line and leaves 0 there; the second finds
  // both lines at 0, yet still makes a head.
  const qint64 first = call("makexsd_checkinfo", {QString::number(order)}).toLongLong();
  const qint64 second = call("makexsd_checkinfo", {QString::number(order)}).toLongLong();
  ASSERT_GT(second, first);
  EXPECT_EQ(count("detailcheck WHERE checkid = " + QString::number(first)), 1);
  EXPECT_EQ(count("detailcheck WHERE checkid = " + QString::number(second)), 0);
  EXPECT_EQ(head(first, "ifnull(description, '')"), "原备注");  // nothing prepaid: the note stays
}

TEST_F(DraftsTest, SourcesThatCannotMakeADraftWriteNothing) {
  const qint64 sale = source("批发单", "true");
  struct Case {
    const char* method;
    QString pstring;
  };
  // 99999 is an id no document has; the malformed arguments are not whole numbers. "1 OR 1" would
  // match each row if it reached a condition as text.
  const Case cases[] = {
      {"makemb_query", "99999"},        {"makeywdj_checkinfo", "99999"}, {"makejhd_checkinfo", "99999"},
      {"makexsd_checkinfo", "99999"},   {"makemb_query", "5x"},           {"makeywdj_checkinfo", ""},
      {"makejhd_checkinfo", "1 OR 1"},  {"makexsd_checkinfo", "1.5"},
      // Not a template: "零售单" would otherwise lose its last characters.
      {"makeywdj_checkinfo", QString::number(sale)},
  };
  for (const Case& k : cases) {
    const qint64 heads = count("maincheck"), lineRows = count("detailcheck");
    // The id counters are compared as one string, so an id drawn and then not used would show even
    // though no row was added.
    const QString ids = text("SELECT group_concat(f_value) FROM systemset WHERE mkey = '标识'");
    EXPECT_EQ(call(k.method, {k.pstring}), "false") << k.method << " " << k.pstring.toStdString();
    EXPECT_EQ(count("maincheck"), heads) << k.method;
    EXPECT_EQ(count("detailcheck"), lineRows) << k.method;
    EXPECT_EQ(numberCounter(), "6") << k.method;
    EXPECT_EQ(text("SELECT group_concat(f_value) FROM systemset WHERE mkey = '标识'"), ids) << k.method;
  }
}

TEST_F(DraftsTest, RightsOnTheServer) {
  exec("INSERT INTO userinfo (id, number, name, f_password, sell) VALUES (30, '030', '甲', '', ?)", {QString()});
  // One source of each type serves all cases. An allowed purchase or delivery takes the quantities
  // off its order, which does not matter here: the number of heads is checked, not their lines.
  const qint64 tmpl = source("进货单模板", "false");
  const qint64 purchaseOrder = source("进货订单", "false");
  const qint64 salesOrder = source("销售订单", "false");
  const qint64 retailOrder = source("零售订单", "false");
  const qint64 posted = source("批发单", "true");
  const QString refused = "对不起，您没有此项操作的权限。";
  struct Case {
    const char* what;
    // A refused case may hold a right with a similar name: 进货订货权限 does not allow the purchase,
    // 进货订货收货权限 does. A document from a template needs two at once, the template right and the
    // entry right of the type made.
    QStringList rights;
    // With the delivery right held, 零售 still refuses a sales order and 批发 a retail order.
    QString sell;
    const char* method;
    qint64 src;
    bool allowed;
    // makemb_query gives its refusal as an ordinary reply; the other methods raise an error, which
    // the catch below turns into "error: " and the message.
    bool messageReply;
  };
  const Case cases[] = {
      {"template without right", {}, "", "makemb_query", posted, false, true},
      {"template", {"业务模板管理权限"}, "", "makemb_query", posted, true, true},
      {"from template without the type's right", {"业务模板管理权限"}, "", "makeywdj_checkinfo", tmpl, false, false},
      {"from template without template right", {"进货单录入权限"}, "", "makeywdj_checkinfo", tmpl, false, false},
      {"from template", {"业务模板管理权限", "进货单录入权限"}, "", "makeywdj_checkinfo", tmpl, true, false},
      {"purchase without right", {"进货订货权限"}, "", "makejhd_checkinfo", purchaseOrder, false, false},
      {"purchase", {"进货订货收货权限"}, "", "makejhd_checkinfo", purchaseOrder, true, false},
      {"delivery without right", {"销售订货权限"}, "", "makexsd_checkinfo", salesOrder, false, false},
      {"sales order under 零售", {"销售订货发货权限"}, "零售", "makexsd_checkinfo", salesOrder, false, false},
      {"retail order under 批发", {"销售订货发货权限"}, "批发", "makexsd_checkinfo", retailOrder, false, false},
      {"sales order under 批发", {"销售订货发货权限"}, "批发", "makexsd_checkinfo", salesOrder, true, false},
      {"retail order under 零售", {"销售订货发货权限"}, "零售", "makexsd_checkinfo", retailOrder, true, false},
  };
  for (const Case& k : cases) {
    exec("DELETE FROM userright WHERE userid = 30");
    exec("UPDATE userinfo SET sell = ? WHERE id = 30", {k.sell});
    for (const QString& r : k.rights)
      exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT 30, id, 'true', '' FROM rightinfo WHERE name = ?", {r});
    // Allowed cases draw numbers, so the counter returns to 6 for the check on refused ones.
    // Numbers given earlier are still held and get passed over.
    exec("UPDATE systemset SET f_value = '6' WHERE mkey = '自动编号配置' AND name = '单据自动编号当前号码'");
    // Bound again once the rows are in place, so what the session reads about the user at this
    // point belongs to this case.
    session->bindUser("甲");
    const qint64 heads = count("maincheck");
    QString reply;
    try {
      reply = call(k.method, {QString::number(k.src)});
    } catch (const transport::RequestError& e) {
      reply = "error: " + e.message();
    }
    if (k.allowed) {
      EXPECT_FALSE(reply.startsWith("error") || reply == refused || reply == "false") << k.what << reply.toStdString();
      EXPECT_EQ(count("maincheck"), heads + 1) << k.what;
    } else {
      EXPECT_EQ(reply, k.messageReply ? refused : "error: " + refused) << k.what;
      EXPECT_EQ(count("maincheck"), heads) << k.what;
      EXPECT_EQ(numberCounter(), "6") << k.what;  // refused before any number is drawn
    }
  }
}

}  // namespace
}  // namespace recordstest
