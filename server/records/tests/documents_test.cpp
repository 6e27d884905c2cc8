// The document writer through the session: head and lines, numbers, the sale's cash subject and
// customer, what the writer sets itself, and which documents may be changed or deleted.
#include "fixture.h"

#include "common/strings.h"
#include "common/sweeprecords.h"
#include "common/textformats.h"
#include "platform/transport/errors.h"

#include <QRegularExpression>

namespace recordstest {
namespace {

class DocumentsTest : public RecordsTest {
 protected:
  QString counter(const QString& table) {
    return text("SELECT f_value FROM systemset WHERE mkey = '标识' AND name = ?", {table});
  }
  QString head(qint64 id, const QString& column) {
    return text("SELECT " + column + " FROM maincheck WHERE id = ?", {id});
  }
  QString customer(qint64 id, const QString& column) {
    return text("SELECT ifnull(" + column + ", '') FROM customer WHERE id = ?", {id});
  }
  static QString lines(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
      out << Record({{"goodsid", "1"}, {"number", "1"}, {"price", "100"}, {"je", "100"}, {"rknumber", "5"}, {"ml", "9"}});
    return common::BuildRecordListText(out);
  }
  // A retail sale's head; customerid 0 asks for a new customer when khname is given.
  static QString sale(const QString& customerId, std::initializer_list<std::pair<QString, QString>> more = {}) {
    common::TextItems items{{"djtype", "零售单"}, {"rq", "2024-03-15"}, {"customerid", customerId}, {"sfmoney", "200"},
                            {"subjectid", "0"}};
    for (const auto& [n, v] : more) items.append({n, v});
    return common::BuildRecordText(items);
  }
};

TEST_F(DocumentsTest, RetailSaleWithANewCustomerAndPrescription) {
  const QString id = writecheckinfo(
      "零售单录入", "添加", "0",
      sale("0", {{"khname", "顾客甲"}, {"khnumber", ""}, {"ABC72", "-1.25"}, {"khdh", "13800000000"}, {"bj", "备注"},
                 {"khsj", ""}, {"ifcheck", "true"}, {"runner", "别人"}, {"jfchange", "9"}, {"skje", "50"}}),
      lines(3), "true", "false");
  ASSERT_NE(id, "false");
  const qint64 h = id.toLongLong();
  EXPECT_EQ(head(h, "number"), "000001");
  EXPECT_EQ(value("SELECT count(*) FROM systemset WHERE name = '单据自动编号前缀' AND f_value = ''").toLongLong(), 1);
  EXPECT_EQ(head(h, "subjectid"), "1");  // paid at once: 现金
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$").match(head(h, "ldsj")).hasMatch()) << head(h, "ldsj").toStdString();
  // What the writer sets whatever the client sent.
  EXPECT_EQ(head(h, "ifcheck") + head(h, "ifrollback") + head(h, "runner"), "falsefalse超级用户");
  EXPECT_EQ(real("SELECT jfchange + skje + increase + decrease FROM maincheck WHERE id = ?", {h}), 0);
  EXPECT_EQ(real("SELECT total(rknumber) + total(ml) FROM detailcheck WHERE checkid = ?", {h}), 0);
  EXPECT_EQ(real("SELECT total(je) FROM detailcheck WHERE checkid = ?", {h}), 300);

  const qint64 c = head(h, "customerid").toLongLong();
  ASSERT_GT(c, 0);
  EXPECT_EQ(customer(c, "name") + "|" + customer(c, "number") + "|" + customer(c, "class"), "顾客甲|000001|/零售客户");
  EXPECT_EQ(customer(c, "spelling"), common::GetPinyinInitials("顾客甲"));
  EXPECT_EQ(customer(c, "iffc") + customer(c, "ifhf"), "是是");
  EXPECT_EQ(customer(c, "ABC72") + "|" + customer(c, "lxphone") + "|" + customer(c, "bj"), "-1.25|13800000000|");
  EXPECT_EQ(text("SELECT typeof(ysmoney) || typeof(jf) FROM customer WHERE id = ?", {c}), "realreal");

  // Three lines take three consecutive ids, and the counter holds the last.
  const auto ids = db().query("SELECT id FROM detailcheck WHERE checkid = ? ORDER BY id", {h});
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[2].integer("id") - ids[0].integer("id"), 2);
  EXPECT_EQ(counter("detailcheck").toLongLong(), ids[2].integer("id"));
}

// The customers a retail sale makes or fills in are persons: 单 and 翟 read as surnames.
TEST_F(DocumentsTest, SaleCustomersSpelledAsPersons) {
  const QString id = writecheckinfo("零售单录入", "添加", "0", sale("0", {{"khname", "单丽"}}), "");
  ASSERT_NE(id, "false");
  EXPECT_EQ(customer(head(id.toLongLong(), "customerid").toLongLong(), "spelling"), "SL");

  const QString c = writeBaseinfo("零售客户录入", "添加", "0", Record({{"name", "翟亮"}, {"class", "/零售客户"}}));
  exec("UPDATE customer SET spelling = '' WHERE id = ?", {c.toLongLong()});
  ASSERT_NE(writecheckinfo("零售单录入", "添加", "0", sale(c, {}), ""), "false");
  EXPECT_EQ(customer(c.toLongLong(), "spelling"), "ZL");
}

TEST_F(DocumentsTest, NewCustomerNumberFollowsTheAutoNumberFlag) {
  struct Case {
    QString khnumber;
    QString ifkhautonumber;
    QString number;
  };
  const std::vector<Case> cases{{"K01", "false", "K01"}, {"K02", "true", "000001"}, {"", "false", "000002"}};
  for (const Case& k : cases) {
    const QString id = writecheckinfo("零售单录入", "添加", "0", sale("0", {{"khname", "乙"}, {"khnumber", k.khnumber}}), "",
                                      "false", k.ifkhautonumber);
    ASSERT_NE(id, "false");
    EXPECT_EQ(customer(head(id.toLongLong(), "customerid").toLongLong(), "number"), k.number) << k.khnumber.toStdString();
    EXPECT_EQ(head(id.toLongLong(), "khnumber"), k.number);  // the head names the customer it was stored with
  }
}

TEST_F(DocumentsTest, ExistingCustomerTakesTheNonEmptyFields) {
  const QString c = writeBaseinfo("零售客户录入", "添加", "0",
                                  Record({{"name", "老顾客"}, {"bp", "139"}, {"lxphone", "010"}, {"class", "/零售客户"}}));
  exec("UPDATE customer SET spelling = '' WHERE id = ?", {c.toLongLong()});
  // A walk-in's previewed number sent beside her: the head keeps hers.
  const QString id = writecheckinfo("零售单录入", "添加", "0",
                                    sale(c, {{"khsj", ""}, {"khdh", "020"}, {"bj", "初配"}, {"khnumber", "LS000061"}}), "");
  ASSERT_NE(id, "false");
  const qint64 k = c.toLongLong();
  EXPECT_EQ(head(id.toLongLong(), "khnumber"), customer(k, "number"));
  EXPECT_EQ(customer(k, "bp") + "|" + customer(k, "lxphone") + "|" + customer(k, "bj"), "139|020|初配");
  EXPECT_EQ(customer(k, "spelling"), common::GetPinyinInitials("老顾客"));
  EXPECT_EQ(count("customer"), 1);
  // A modified sale does not carry the remark.
  ASSERT_EQ(writecheckinfo("零售单录入", "修改", id, sale(c, {{"bj", "复配"}, {"khdh", "021"}}), ""), id);
  EXPECT_EQ(customer(k, "bj") + "|" + customer(k, "lxphone"), "初配|021");
}

// A card names one customer: a sale that would write a card another holds into its customer's
// record, the taken one or a new one, is refused as the window refuses it, and stores nothing.
TEST_F(DocumentsTest, ACardAnotherCustomerHoldsIsNeverWritten) {
  const QString holder = writeBaseinfo("零售客户录入", "添加", "0", Record({{"name", "持卡人"}, {"hykh", "HY1"}, {"class", "/零售客户"}}));
  const QString other = writeBaseinfo("零售客户录入", "添加", "0", Record({{"name", "另一位"}, {"hykh", "HY2"}, {"class", "/零售客户"}}));
  const auto write = [&](const QString& customerId, const QString& card, const QString& name) -> QString {
    try {
      return writecheckinfo("零售单录入", "添加", "0", sale(customerId, {{"hykh", card}, {"khname", name}}), lines(1));
    } catch (const transport::RequestError& e) {
      return "error: " + e.message();
    }
  };
  const QString refused = "error: 已存在会员卡号为【HY1】的客户。";
  struct Case {
    const char* what;
    QString customerId, card, name;
    bool stored;
  };
  const Case cases[] = {{"the holder's card over another customer", other, "HY1", "", false},
                        {"the holder's card for a new customer", "0", "HY1", "新顾客", false},
                        {"her own card", holder, "HY1", "", true},
                        {"a card nobody holds", other, "HY3", "", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const qint64 heads = count("maincheck"), lineRows = count("detailcheck"), customers = count("customer");
    const QString reply = write(k.customerId, k.card, k.name);
    EXPECT_EQ(reply == refused, !k.stored) << reply.toStdString();
    EXPECT_EQ(count("maincheck"), heads + (k.stored ? 1 : 0));
    EXPECT_EQ(count("detailcheck"), lineRows + (k.stored ? 1 : 0));
    EXPECT_EQ(count("customer"), customers);
    EXPECT_EQ(customer(holder.toLongLong(), "hykh"), "HY1");
    EXPECT_EQ(customer(other.toLongLong(), "hykh"), k.stored && k.customerId == other ? k.card : QString("HY2"));
    if (k.stored) exec("UPDATE customer SET hykh = 'HY2' WHERE id = ?", {other.toLongLong()});
  }
}

// A name typed between spaces is stored without them, on the sale and on the customer it makes.
TEST_F(DocumentsTest, ASaleNameIsStoredTrimmed) {
  const QString id = writecheckinfo("零售单录入", "添加", "0", sale("0", {{"khname", " 邱轩峰 "}}), lines(1));
  ASSERT_NE(id, "false");
  const qint64 h = id.toLongLong();
  EXPECT_EQ(head(h, "khname"), "邱轩峰");
  EXPECT_EQ(customer(head(h, "customerid").toLongLong(), "name"), "邱轩峰");
}

// Drafts without a name make no customer and hold no customer number, whatever number the window
// previewed for a new customer: two of them never share one.
TEST_F(DocumentsTest, ASaleWithoutACustomerHoldsNoCustomerNumber) {
  const qint64 customers = count("customer");
  for (int i = 0; i < 2; ++i) {
    const QString id = writecheckinfo("零售单录入", "添加", "0", sale("0", {{"khname", ""}, {"khnumber", "LS000064"}}), lines(1));
    ASSERT_NE(id, "false");
    EXPECT_EQ(head(id.toLongLong(), "khnumber"), "");
    EXPECT_EQ(head(id.toLongLong(), "customerid"), "0");
  }
  EXPECT_EQ(count("customer"), customers);
}

TEST_F(DocumentsTest, SaleNamingAMissingCustomerWritesNothing) {
  const QString before = text("SELECT group_concat(name || f_value) FROM systemset");
  EXPECT_EQ(writecheckinfo("零售单录入", "添加", "0", sale("999", {{"khname", "丙"}}), lines(2), "true"), "false");
  EXPECT_EQ(count("maincheck") + count("detailcheck") + count("customer"), 0);
  EXPECT_EQ(text("SELECT group_concat(name || f_value) FROM systemset"), before);
}

TEST_F(DocumentsTest, CashSubjectLinesAndCounters) {
  const QString base = Record({{"djtype", "批发单"}, {"customerid", "0"}, {"subjectid", "0"}});
  const QString paid = writecheckinfo("批发单录入", "添加", "0", base + "|^|sfmoney=^=200", "");
  const QString unpaid = writecheckinfo("批发单录入", "添加", "0", base + "|^|sfmoney=^=0", "");
  EXPECT_EQ(head(paid.toLongLong(), "subjectid"), "1");
  EXPECT_EQ(head(unpaid.toLongLong(), "subjectid"), "0");

  // No lines still uses one line id; a trailing separator adds an empty line.
  EXPECT_EQ(counter("detailcheck"), "2");
  const QString id = writecheckinfo("进货单录入", "添加", "0", Record({{"djtype", "进货单"}}), lines(3) + "&^&");
  EXPECT_EQ(value("SELECT count(*) FROM detailcheck WHERE checkid = ? AND goodsid IS NULL", {id.toLongLong()}).toLongLong(), 1);
  EXPECT_EQ(counter("detailcheck"), "6");

  // Modifying replaces the lines; the counter ends at the last id used, or stays without lines.
  ASSERT_EQ(writecheckinfo("进货单录入", "修改", id, Record({{"zy", "改"}}), lines(2)), id);
  EXPECT_EQ(value("SELECT group_concat(id) FROM detailcheck WHERE checkid = ?", {id.toLongLong()}).toString(), "7,8");
  EXPECT_EQ(counter("detailcheck"), "8");
  ASSERT_EQ(writecheckinfo("进货单录入", "修改", id, Record({{"zy", "空"}}), ""), id);
  EXPECT_EQ(count("detailcheck"), 0);
  EXPECT_EQ(counter("detailcheck"), "8");
  EXPECT_EQ(head(id.toLongLong(), "zy"), "空");

  EXPECT_EQ(writecheckinfo("进货单录入", "修改", id, Record({{"cjmoney", "abc"}}), ""), "false");
  EXPECT_EQ(writecheckinfo("进货单录入", "修改", "x", "", ""), "false");
  EXPECT_EQ(writecheckinfo("进货单录入", "作废", id, "", ""), "");
}

// A sale stored unpaid and then changed to paid takes the cash subject as on adding, so that it can be
// posted; a chosen subject stays, and neither an unpaid sale nor another kind gets one.
TEST_F(DocumentsTest, ASaleChangedToPaidTakesTheCashSubject) {
  struct Case {
    const char* kind;
    const char* type;
    const char* subject;  // sent with the change
    const char* paid;
    const char* stored;   // subjectid afterwards
  };
  const Case cases[] = {{"零售单录入", "零售单", "0", "260", "1"}, {"批发单录入", "批发单", "0", "200", "1"},
                        {"零售单录入", "零售单", "7", "260", "7"}, {"零售单录入", "零售单", "0", "0", "0"},
                        {"进货单录入", "进货单", "0", "300", "0"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.kind) + " " + k.subject + " " + k.paid);
    const QString unpaid = Record({{"djtype", k.type}, {"customerid", "0"}, {"subjectid", "0"}, {"sfmoney", "0"}});
    const QString id = writecheckinfo(k.kind, "添加", "0", unpaid, lines(1));
    ASSERT_NE(id, "false");
    ASSERT_EQ(head(id.toLongLong(), "subjectid"), "0");
    const QString changed =
        Record({{"djtype", k.type}, {"customerid", "0"}, {"subjectid", k.subject}, {"sfmoney", k.paid}, {"skmoney", k.paid}});
    ASSERT_EQ(writecheckinfo(k.kind, "修改", id, changed, lines(1)), id);
    EXPECT_EQ(head(id.toLongLong(), "subjectid"), k.stored);
  }
}

TEST_F(DocumentsTest, PostedDocumentsAreNeitherModifiedNorDeleted) {
  auto add = [&](const QString& kind, const QString& type) {
    return writecheckinfo(kind, "添加", "0", Record({{"djtype", type}}), lines(1)).toLongLong();
  };
  const qint64 posted = add("进货单录入", "进货单");
  const qint64 reversed = add("零售单录入", "零售单");
  const qint64 draft = add("报损单录入", "报损单");
  const qint64 order = add("销售订单录入", "销售订单");
  const qint64 tmpl = add("进货单录入", "进货单模板");
  exec("UPDATE maincheck SET ifcheck = 'true' WHERE id IN (?, ?, ?)", {posted, reversed, order});
  exec("UPDATE maincheck SET ifrollback = 'true' WHERE id = ?", {reversed});

  EXPECT_EQ(writecheckinfo("进货单录入", "修改", QString::number(posted), Record({{"zy", "改"}}), ""), "false");
  EXPECT_EQ(writecheckinfo("销售订单录入", "修改", QString::number(order), Record({{"zy", "改"}}), ""), "false");
  struct Case {
    qint64 id;
    QString reply;
    qint64 remaining;  // heads with that id after the call
  };
  // The clients delete with an empty entry kind.
  for (const Case& c : std::vector<Case>{{posted, "false", 1}, {reversed, "false", 1}, {draft, "true", 0},
                                         {order, "true", 0}, {tmpl, "true", 0}, {12345, "true", 0}}) {
    EXPECT_EQ(writecheckinfo("", "删除", QString::number(c.id), "", "", "", ""), c.reply) << c.id;
    EXPECT_EQ(value("SELECT count(*) FROM maincheck WHERE id = ?", {c.id}).toLongLong(), c.remaining) << c.id;
  }
  EXPECT_EQ(head(posted, "zy"), "");
  EXPECT_EQ(count("detailcheck"), 2);  // the posted and the reversed document keep their lines
}

TEST_F(DocumentsTest, OrdersAndTemplatesKeepWhatTheClientSent) {
  const QString lineText = Record({{"goodsid", "1"}, {"sfnumber", "3"}, {"rknumber", "2"}});
  const QString order = writecheckinfo("进货订单录入", "添加", "0",
                                       Record({{"djtype", "进货订单"}, {"runner", "采购员"}, {"skje", "5"}}), lineText);
  EXPECT_EQ(head(order.toLongLong(), "runner") + head(order.toLongLong(), "skje"), "采购员5");
  EXPECT_EQ(real("SELECT rknumber FROM detailcheck WHERE checkid = ?", {order.toLongLong()}), 2);
}

// A kind stores its own type or a template of it; a posted-looking head of another type under an
// order kind would otherwise be reversed into stock that never left.
TEST_F(DocumentsTest, KindStoresOnlyItsOwnType) {
  const QString forged = Record({{"djtype", "进货退货单"}, {"ifcheck", "true"}});
  struct Case {
    const char* what;
    QString kind;
    QString head;
    QString storedType;  // empty: refused
  };
  const Case cases[] = {
      {"sale under an order kind", "进货订单录入", Record({{"djtype", "零售单"}}), ""},
      {"posted-looking return under an order kind", "进货订单录入", forged, ""},
      {"purchase under its kind", "进货单录入", Record({{"djtype", "进货单"}}), "进货单"},
      {"template under its document's kind", "进货单录入", Record({{"djtype", "进货单模板"}}), "进货单模板"},
      {"no type takes the kind's", "进货退货单录入", Record({{"zy", "空"}}), "进货退货单"},
      {"another kind's template", "进货单录入", Record({{"djtype", "批发单模板"}}), ""},
  };
  for (const Case& k : cases) {
    const qint64 heads = count("maincheck"), lines = count("detailcheck");
    const QString reply = writecheckinfo(k.kind, "添加", "0", k.head, this->lines(1));
    if (k.storedType.isEmpty()) {
      EXPECT_EQ(reply, "false") << k.what;
      EXPECT_EQ(count("maincheck"), heads) << k.what;
      EXPECT_EQ(count("detailcheck"), lines) << k.what;
    } else {
      ASSERT_NE(reply, "false") << k.what;
      EXPECT_EQ(head(reply.toLongLong(), "djtype"), k.storedType) << k.what;
      if (!k.storedType.contains("模板")) { EXPECT_EQ(head(reply.toLongLong(), "ifcheck"), "false") << k.what; }
    }
  }
  // 修改 keeps the stored type and its kind.
  const QString id = writecheckinfo("进货单录入", "添加", "0", Record({{"djtype", "进货单"}, {"zy", "原"}}), lines(2));
  EXPECT_EQ(writecheckinfo("进货单录入", "修改", id, Record({{"djtype", "零售单"}, {"zy", "改"}}), lines(1)), "false");
  EXPECT_EQ(writecheckinfo("进货订单录入", "修改", id, Record({{"zy", "改"}}), lines(1)), "false");
  EXPECT_EQ(head(id.toLongLong(), "djtype") + head(id.toLongLong(), "zy"), "进货单原");
  EXPECT_EQ(real("SELECT COUNT(*) FROM detailcheck WHERE checkid = ?", {id.toLongLong()}), 2);
  EXPECT_EQ(writecheckinfo("进货单录入", "修改", id, Record({{"zy", "改"}}), lines(1)), id);
}

// A reversal's sweep record is its type, its text, no quantity and a reversed head of its number and
// type, once posted; its red copy the text 红字反冲【its date】的【type】, once reversed. Only a reversal
// writes the sweep text: the writer refuses to give it to any head, of any type, added or changed. A
// draft that reversal would make a red copy is not stored; other texts of that shape are a remark.
TEST_F(DocumentsTest, NoDraftIsStoredThatPostingOrReversalWouldMakeAReversalsOwnRecord) {
  const QString kind = "同价调拨单录入", type = "同价调拨单", rq = "2024-03-15";
  exec("INSERT INTO maincheck (id, number, djtype, rq, ifcheck, ifrollback) VALUES "
       "(901, 'DB0001', '同价调拨单', '2024-03-01', 'true', 'true'), (902, 'DB0002', '报损单', '2024-03-01', 'true', 'true')");
  const QString sweep = common::SweepRecordDescription("2024-03-01", type);
  const QString red = "红字反冲【" + rq + "】的【" + type + "】";
  const QString zeroLines = common::BuildRecordListText({Record({{"goodsid", "1"}, {"number", "0"}, {"je", "0"}}),
                                                         Record({{"goodsid", "2"}, {"number", "0"}, {"je", "0"}})});
  const QString oneMoved = common::BuildRecordListText({Record({{"goodsid", "1"}, {"number", "0"}}), Record({{"goodsid", "2"}, {"number", "1"}})});
  const auto write = [&](const QString& dotype, const QString& key, const QString& number, const QString& description,
                         const QString& lineText, const QString& writeKind = QString()) -> QString {
    try {
      return writecheckinfo(writeKind.isEmpty() ? kind : writeKind, dotype, key,
                            Record({{"djtype", writeKind.isEmpty() ? type : writeKind.chopped(2)}, {"rq", rq}, {"number", number},
                                    {"description", description}}),
                            lineText);
    } catch (const transport::RequestError& e) {
      return "error: " + e.message();
    }
  };
  const QString refusedText = "error: " + common::kSweepTextReserved, refusedSweep = "error: " + common::kNotMadeSweepRecord,
                refusedRed = "error: " + common::kRedCopyTextReserved;
  struct Case {
    const char* what;
    QString number, description, lines;
    QString refusal;  // empty: stored
    QString kind{};   // the entry kind, the transfer's when empty
  };
  const Case cases[] = {
      {"sweep text, reversed number, zero lines", "DB0001", sweep, zeroLines, refusedText},
      {"sweep text, reversed number, no lines", "DB0001", sweep, "", refusedText},
      {"sweep text, reversed number, a line with a quantity", "DB0001", sweep, oneMoved, refusedText},
      {"sweep text on an unreversed number", "DB0003", sweep, zeroLines, refusedText},
      {"sweep text on a receipt, a type whose reversal never sweeps", "SK0001", common::SweepRecordDescription(rq, "收款单"), "",
       refusedText, "收款单录入"},
      {"sweep text on an order", "DD0001", sweep, oneMoved, refusedText, "进货订单录入"},
      {"red copy's text of its date, reversed number", "DB0001", red, zeroLines, refusedRed},
      {"red copy's text of its date, unreversed number", "DB0003", red, oneMoved, refusedRed},
      {"red copy's text of another date", "DB0001", "红字反冲【2024-03-01】的【同价调拨单】", zeroLines, ""},
      {"ordinary remark, reversed number", "DB0001", "调给分店", zeroLines, ""},
  };
  const auto stored = [&] {
    return QStringList{QString::number(count("maincheck")), QString::number(count("detailcheck")), counter("maincheck"),
                       counter("detailcheck")};
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const QStringList before = stored();
    const QString reply = write("添加", "0", k.number, k.description, k.lines, k.kind);
    if (!k.refusal.isEmpty()) {
      EXPECT_EQ(reply, k.refusal);
      EXPECT_EQ(stored(), before);
    } else {
      ASSERT_GT(reply.toLongLong(), 0) << reply.toStdString();
      EXPECT_EQ(head(reply.toLongLong(), "number") + head(reply.toLongLong(), "description"), k.number + k.description);
      EXPECT_EQ(head(reply.toLongLong(), "ifcheck"), "false");
    }
  }

  // A draft changed into one keeps what it had: its text, its number and its lines.
  const QString draft = write("添加", "0", "DB0001", "调给分店", oneMoved);
  ASSERT_GT(draft.toLongLong(), 0) << draft.toStdString();
  const QStringList before = stored();
  EXPECT_EQ(write("修改", draft, "DB0003", sweep, oneMoved), refusedText);
  EXPECT_EQ(write("修改", draft, "DB0003", red, oneMoved), refusedRed);
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(head(draft.toLongLong(), "number") + head(draft.toLongLong(), "description"), "DB0001调给分店");
  EXPECT_EQ(real("SELECT SUM(number) FROM detailcheck WHERE checkid = ?", {draft.toLongLong()}), 1);

  // A draft that carries the text from before the writer refused it keeps it through a change, or
  // drops it; kept, it still may not take a reversed number without quantities.
  exec("UPDATE maincheck SET number = 'DB0003', description = ? WHERE id = ?", {sweep, draft.toLongLong()});
  EXPECT_EQ(write("修改", draft, "DB0003", sweep, zeroLines), draft);
  EXPECT_EQ(write("修改", draft, "DB0001", sweep, zeroLines), refusedSweep);
  EXPECT_EQ(head(draft.toLongLong(), "number") + head(draft.toLongLong(), "description"), "DB0003" + sweep);
  EXPECT_EQ(write("修改", draft, "DB0001", "调给分店", zeroLines), draft);
  EXPECT_EQ(head(draft.toLongLong(), "number") + head(draft.toLongLong(), "description"), "DB0001调给分店");
}

TEST_F(DocumentsTest, OnlyDocumentKindsWriteTheDocumentTables) {
  for (const QString& kind : QStringList{"零售客户录入", "期初库存商品录入", "没有这种录入"}) {
    EXPECT_EQ(writecheckinfo(kind, "添加", "0", Record({{"name", "x"}}), ""), "false") << kind.toStdString();
  }
  EXPECT_EQ(count("maincheck") + count("customer") + count("storegoods"), 0);
}

}  // namespace
}  // namespace recordstest
