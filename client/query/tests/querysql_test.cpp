// The composition of the common query, as exact texts, on small definitions.
#include "client/query/categorysql.h"
#include "client/query/customtab.h"
#include "client/query/querysql.h"
#include "common/sweeprecords.h"
#include "platform/db/database.h"
#include "testsupport/qtprint.h"
#include "testsupport/tempdir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using query::ComposeInput;
using query::ConditionDef;
using query::ControlValue;

// Builds an edit row whose typed text comes from the control with the same ordinal. The caption
// matters to the composer: two rows on one field, captioned 起始日期 and 终止日期, differ only there and
// yield ">=" and "<=".
ConditionDef edit(int ord, const QString& efname, const QString& caption = "名称") { return {ord, efname, "", caption, "edit", "", "", ""}; }
// Builds a tick row. The content is the literal the field is compared with when the box is ticked,
// as in goods.ifc='是'; the boxes for zero stock and overdue receivables leave it empty, since
// their terms compare with no such literal.
ConditionDef box(int ord, const QString& efname, const QString& caption, const QString& content, const QString& kind = "checkbox") {
  return {ord, efname, "", caption, kind, content, "", ""};
}
// Builds a row that carries ready SQL and no field or control type. Its text goes into the
// statement as written, so the row itself must bring "where" or the join words.
ConditionDef fixed(int ord, const QString& q) { return {ord, "", "", "", "", "", q, ""}; }

// Supplies the input the tests then vary. The user 超级用户 gets no scope terms even when a scope is
// set, and the fixed work date makes the today and overdue terms predictable. The results include
// a "truth-x" row on purpose, to show that it never reaches the select list.
ComposeInput base(const QString& kind) {
  ComposeInput in;
  in.kind = kind;
  in.results = {{0, "goods.id", "", 0}, {1, "goods.name", "商品全名", 100}, {2, "truth-x", "成本均价", 60}, {3, "kcje", "库存金额", 60}};
  in.tables = {"goods", "storegoods"};
  in.userName = "超级用户";
  in.workDate = "2024-03-05";
  return in;
}

// The select text that base() leads to, line breaks included. It has three columns for four result
// rows because "truth-x" is left out. Changing the results or tables in base() means changing this
// text too.
const QString kSelect = "select \ngoods.id\n,goods.name\n,kcje from goods,storegoods";

// Each case gives the rows, the control values by row ordinal and the text expected after the FROM
// list. The hour case shows how captions choose the operator: 9 and 18 become ">=9" and "<18", so
// hours 9 to 17 match, while a closing date uses "<=" and includes its day.
TEST(ComposeQuery, ConditionsJoinQuoteAndGroupAsTheRulesSay) {
  struct Case {
    const char* name;
    QString kind;
    QList<ConditionDef> conditions;
    // Keyed by the ordinal of the condition row. The first member is the text of an edit, the
    // second the ticked state of a box; a row whose ordinal is missing here adds no term.
    QMap<int, ControlValue> controls;
    QString expected;  // after the select list and FROM
  } cases[] = {
      {"fixed clause then a contains term", "库存查询", {fixed(0, "where goods.id=storegoods.goodsid"), edit(1, "goods.name")},
       {{1, {"镜"}}}, " where goods.id=storegoods.goodsid and goods.name like '%镜%'"},
      {"first term without a where", "库存查询", {edit(1, "goods.name")}, {{1, {"镜"}}}, " where goods.name like '%镜%'"},
      {"a quote is doubled", "库存查询", {edit(1, "goods.name")}, {{1, {"ab'c"}}}, " where goods.name like '%ab''c%'"},
      {"lens kinds match exactly", "镜片库存查询", {edit(1, "goods.pm")}, {{1, {"A"}}}, " where goods.pm='A'"},
      {"empty edit and a row without control add nothing", "库存查询", {edit(1, "goods.name"), edit(2, "goods.number")}, {{1, {""}}}, ""},
      {"dates compare as text", "销售日报查询", {edit(1, "maincheck.rq", "起始日期"), edit(2, "maincheck.rq", "终止日期")},
       {{1, {"2024-03-01"}}, {2, {"2024-03-31"}}}, " where maincheck.rq>='2024-03-01' and maincheck.rq<='2024-03-31'"},
      {"hours in the SQLite form", "销售日报查询", {edit(1, "maincheck.ldsj", "起始时间"), edit(2, "maincheck.ldsj", "终止时间")},
       {{1, {"9"}}, {2, {"18"}}},
       " where  CAST(strftime('%H', maincheck.ldsj) AS INTEGER)>=9 and  CAST(strftime('%H', maincheck.ldsj) AS INTEGER)<18"},
      {"placeholder group, later boxes first", "进货查询",
       {fixed(0, "where a=b"), box(1, "maincheck.djtype", "进货单", "进货单"), box(2, "maincheck.djtype", "进货退货单", "进货退货单")},
       {{1, {"", true}}, {2, {"", true}}},
       " where a=b and (maincheck.djtype='truth' or maincheck.djtype='进货退货单' or maincheck.djtype='进货单')"},
      {"placeholder alone when nothing is ticked", "进货查询", {box(1, "maincheck.djtype", "进货单", "进货单")}, {{1, {"", false}}},
       " where (maincheck.djtype='truth')"},
      {"a box outside a group joins the last parenthesis", "库存查询", {fixed(0, "where (a=b)"), box(1, "goods.ifc", "停用", "是")},
       {{1, {"", true}}}, " where (a=b or goods.ifc='是')"},
      {"a box with no parenthesis before it opens its own", "库存查询", {fixed(0, "where a=b"), box(1, "goods.ifc", "停用", "是")},
       {{1, {"", true}}}, " where a=b and (goods.ifc='是')"},
      {"a where in a join's literal is not the statement's", "库存查询",
       {fixed(0, "left join u on u.id=goods.id and u.n='where'"), box(1, "goods.ifc", "停用", "是")}, {{1, {"", true}}},
       " left join u on u.id=goods.id and u.n='where' where (goods.ifc='是')"},
      {"a subquery's where is not the statement's", "库存查询",
       {fixed(0, ", (select id from u where k=2) v"), box(1, "goods.ifc", "停用", "是")}, {{1, {"", true}}},
       " , (select id from u where k=2) v where (goods.ifc='是')"},
      {"an upper-case WHERE is the statement's", "库存查询", {fixed(0, "WHERE (a=b)"), box(1, "goods.ifc", "停用", "是")},
       {{1, {"", true}}}, " WHERE (a=b or goods.ifc='是')"},
      {"zero stock hidden", "库存查询", {box(1, "storegoods.kcnumber", "不显示库存为零的商品", "")}, {{1, {"", true}}},
       " and (storegoods.kcnumber<>0 or storegoods.kcmoney<>0)"},
      {"overdue receivables", "应收单据查询", {fixed(0, "where x=1"), box(1, "maincheck.ysrq", "只显示超期应收单据", "")}, {{1, {"", true}}},
       " where x=1 and maincheck.ysrq<>'' and maincheck.ysrq<'2024-03-05'"},
      {"a selected radio button", "镜片库存查询", {box(1, "goods.jplx", "+/+", "+/+", "radiobutton"), box(2, "goods.jplx", "-/-", "-/-", "radiobutton")},
       {{1, {"", false}}, {2, {"", true}}}, " where goods.jplx='-/-'"},
  };
  // The box cases depend on where the last parenthesis stands. A ticked box goes inside an
  // existing group with "or", otherwise it opens a group of its own. With maincheck.djtype the
  // group starts from the 'truth' placeholder and each box is placed right behind it, so ticking 1
  // and then 2 lists 2 before 1.
  for (const Case& c : cases) {
    ComposeInput in = base(c.kind);
    in.conditions = c.conditions;
    in.controls = c.controls;
    const auto out = query::composeCommonQuery(in);
    EXPECT_TRUE(out.message.isEmpty()) << c.name;
    // Compares the whole statement, so spacing counts as well: the double space before CAST in the
    // hour terms is part of the expected text. A "where" inside a literal or a subquery must not
    // stop the composer from writing the statement's own.
    EXPECT_EQ(out.sql, kSelect + c.expected) << c.name;
  }
}

// Besides the SQL, the composer hands back what each control held, keyed by row ordinal: texts in
// contents, ticks in states.
TEST(ComposeQuery, WriteBacksCarryTheValuesJustUsed) {
  ComposeInput in = base("进货查询");
  in.conditions = {edit(1, "goods.name"), edit(2, "goods.number"), box(3, "maincheck.djtype", "进货单", "进货单")};
  in.controls = {{1, {"镜"}}, {2, {""}}, {3, {"", false}}};
  const auto out = query::composeCommonQuery(in);
  EXPECT_EQ(out.contents.value(1), "镜");
  // Needed beside the value check: value() answers a default for an absent key, and a null QString
  // equals an empty one. Only contains() proves that the emptied edit was written back.
  EXPECT_TRUE(out.contents.contains(2));
  EXPECT_EQ(out.contents.value(2), "");
  // States are stored as the words "true" or "false", not as a bool, and an unticked box is
  // written back too.
  EXPECT_EQ(out.states.value(3), "false");
}

// The store list is split at "|" into an or-group of exact names, with quotes doubled. The sales
// side excludes the opposite document type: 零售 removes 批发单, and 批发 removes 零售单. No condition rows
// are set, so the first scope term has to open the where itself.
TEST(ComposeQuery, ScopeTermsApplyToOtherUsersOfTheScopedKinds) {
  struct Case {
    QString kind, user, store, sell, expected;
  } cases[] = {
      {"商品销售查询", "张三", "一店|二店", "零售", " where  (store.name='一店' or store.name='二店') and  maincheck.djtype<>'批发单'"},
      {"商品销售查询", "张三", "", "批发", " where  maincheck.djtype<>'零售单'"},
      {"库存查询", "张三", "一店", "零售", " where  (store.name='一店')"},  // no sales scope on stock
      {"库存查询", "超级用户", "一店", "零售", ""},
      {"应收单据查询", "张三", "一店", "零售", ""},
      {"库存查询", "张三", "o'k", "", " where  (store.name='o''k')"},
  };
  for (const Case& c : cases) {
    ComposeInput in = base(c.kind);
    in.userName = c.user;
    in.scope = query::UserScope{c.store, c.sell};
    const auto out = query::composeCommonQuery(in);
    // The expected texts keep the double spaces the scope terms bring. The kind and store are
    // streamed because several cases share a kind and would look alike in a failure.
    EXPECT_EQ(out.sql, kSelect + c.expected) << c.kind.toStdString() << " " << c.store.toStdString();
  }
}

// The steps share one input object, so a value set earlier stays in force until base() replaces
// it. The grouping and sorting set first are still there when the kind changes to 商品销售查询.
TEST(ComposeQuery, RestrictionsLookupsGroupingAndSorting) {
  ComposeInput in = base("销售流水帐查询");
  in.todayOnly = true;
  in.grouping = "group by goods.name";
  in.sorting = "order by goods.name";
  auto out = query::composeCommonQuery(in);
  // currentSql ends before the grouping and sorting, while sql is the same text with both
  // appended. The date comes from workDate, not from the clock.
  EXPECT_EQ(out.currentSql, kSelect + " where maincheck.rq='2024-03-05'");
  EXPECT_EQ(out.sql, out.currentSql + " group by goods.name order by goods.name");

  // The sales kinds sort the grouped result as a whole.
  in.kind = "商品销售查询";
  in.todayOnly = false;
  out = query::composeCommonQuery(in);
  // The grouped select becomes a subquery and the order by stays outside it, so the sorting sees
  // the finished result columns.
  EXPECT_EQ(out.sql, "select * from (" + kSelect + " group by goods.name) order by goods.name");

  in = base("客户销售查询");
  in.singleCustomerOnly = true;
  // With no customer condition the restricted user gets a message in place of a listing; naming a
  // customer in the next step clears it.
  EXPECT_EQ(query::composeCommonQuery(in).message, "对不起，您只能查询单个客户的消费情况。");
  in.conditions = {edit(1, "customer.name")};
  in.controls = {{1, {"张"}}};
  EXPECT_TRUE(query::composeCommonQuery(in).message.isEmpty());

  in = base("库存查询");
  // A row with a table of its own is resolved by lookup. The three names are the column shown to
  // the user, the column to filter on and the column to read: the name is searched in store, its
  // id is fetched, and storeid is compared with it.
  in.conditions = {{1, "name,storeid,id", "store", "仓库", "edit", "", "", ""}};
  in.controls = {{1, {"一'店"}}};
  QString asked;
  // Records the arguments so the test can check them, and answers 7 whatever is asked. It holds
  // asked by reference, so that variable must live as long as the lookup is in use.
  in.lookup = [&asked](const QString& table, const QString& shown, const QString& lit, const QString& source) -> std::optional<QString> {
    asked = table + "|" + shown + "|" + lit + "|" + source;
    return QString("7");
  };
  EXPECT_EQ(query::composeCommonQuery(in).sql, kSelect + " where storeid=7");
  // The lookup receives a finished SQL literal: 一'店 arrives as '一''店', already quoted and doubled,
  // and must not be quoted again. The answer 7 goes into the statement without quotes.
  EXPECT_EQ(asked, "store|name|'一''店'|id");

  in = base("销售日报查询");
  in.conditions = {edit(1, "maincheck.ldsj", "起始时间")};
  in.controls = {{1, {"9点"}}};
  // The message is built from the row's caption, so the user sees which field holds the wrong
  // value.
  EXPECT_EQ(query::composeCommonQuery(in).message, "起始时间请输入整数。");
  in.results = {{0, "goods.id", "", 0}};
  // A lone goods.id row does not count as a chosen result. The unusable hour is still in the
  // controls, so this also fixes the order of the checks: missing results are reported first.
  EXPECT_EQ(query::composeCommonQuery(in).message, "请选择查询结果。");
}

// A user restricted to single customers names one: "%", "_" and "\" in the value match themselves and
// the value is the whole number or name, so one condition lists at most one customer. Run on a real
// connection, with its case-sensitive like.
TEST(ComposeQuery, ARestrictedUserNamesOneCustomerWhateverTheValueHolds) {
  // Declared before the connection so that it is destroyed after it: the database is closed before
  // its directory goes away.
  testsupport::TempDir dir;
  db::Connection c(QDir(dir.path()).filePath("c.gdb"), db::OpenMode::Create);
  c.exec("CREATE TABLE customer (id INTEGER PRIMARY KEY, number TEXT, name TEXT)");
  // The numbers are chosen so that an unescaped wildcard would show. As a pattern, K%1 fits ids 1
  // to 5 and 7; id 6 differs only in the case of its first letter. The C++ text K\\1 is stored as
  // K\1.
  c.exec("INSERT INTO customer (id, number, name) VALUES (1, 'K%1', '张三'), (2, 'KX1', '张三丰'), (3, 'K_1', '李四'),"
         "(4, 'KA1', '王五'), (5, 'K\\1', '赵六'), (6, 'k%1', '钱七'), (7, 'K01', 'o''k')");
  // The last case is the counterpart to the first: the same value K%1 finds only id 1 for a
  // restricted user, but ids 1, 2, 3, 4, 5 and 7 for an unrestricted one, where "%" keeps its
  // wildcard meaning.
  struct Case {
    const char* name;
    QString kind;
    bool restricted;
    QString column, value;
    QList<qint64> ids;
  } cases[] = {
      {"percent matches itself", "客户销售查询", true, "customer.number", "K%1", {1}},
      {"underscore matches itself", "配镜记录查询", true, "customer.number", "K_1", {3}},
      {"a lone percent matches no customer", "客户销售查询", true, "customer.number", "%", {}},
      {"backslash matches itself", "客户销售查询", true, "customer.number", "K\\1", {5}},
      {"a part of a number is not a customer", "客户销售查询", true, "customer.number", "K", {}},
      {"a name is the whole name", "客户销售查询", true, "customer.name", "张三", {1}},
      {"a quote stays inside the literal", "客户销售查询", true, "customer.name", "o'k", {7}},
      {"unrestricted users search by a part", "客户销售查询", false, "customer.number", "K%1", {1, 2, 3, 4, 5, 7}},
  };
  for (const Case& k : cases) {
    ComposeInput in = base(k.kind);
    in.userName = "营业员";
    in.singleCustomerOnly = k.restricted;
    in.results = {{0, "customer.id", "", 0}, {1, "customer.name", "全名", 100}};
    in.tables = {"customer"};
    in.conditions = {edit(1, k.column)};
    in.controls = {{1, {k.value}}};
    const auto out = query::composeCommonQuery(in);
    // An assertion that ends the test, because without a composed statement the query below has
    // nothing meaningful to run.
    ASSERT_TRUE(out.message.isEmpty()) << k.name;
    QList<qint64> ids;
    // The order by can simply be appended because this input has no grouping or sorting, so the
    // text ends with its conditions. It makes the ids comparable as a list.
    for (const db::Row& r : c.query(out.sql + " order by customer.id")) ids << r.integer("id");
    EXPECT_EQ(ids, k.ids) << k.name << ": " << out.sql.toStdString();
  }
}

// By category: the blocks of a level, their class terms with the path as a literal, the one-run
// filter and the column 下一层 reads.
TEST(CategoryListing, BlocksTermsFilterAndColumn) {
  // Flattens blocks to "label|path", with "|exact" added for a block that takes only goods filed
  // directly under the path, so that a whole level compares as one string list.
  auto blocks = [](const QList<query::CategoryBlock>& list) {
    QStringList out;
    for (const auto& b : list) out << b.label + "|" + b.path + (b.exact ? "|exact" : "");
    return out;
  };
  // The top level has one block per child and no exact block. Below it, the children come first
  // and the level itself follows as an exact block labelled with its path; a leaf has only that
  // block.
  EXPECT_EQ(blocks(query::categoryBlocks("", {"镜片", "镜架", "未分类"})), (QStringList{"镜片|/镜片", "镜架|/镜架", "未分类|/未分类"}));
  EXPECT_EQ(blocks(query::categoryBlocks("/镜片", {"树脂片", "玻璃片"})),
            (QStringList{"树脂片|/镜片/树脂片", "玻璃片|/镜片/玻璃片", "/镜片|/镜片|exact"}));
  EXPECT_EQ(blocks(query::categoryBlocks("/镜片/树脂片", {})), QStringList{"/镜片/树脂片|/镜片/树脂片|exact"});
  EXPECT_TRUE(query::categoryBlocks("", {}).isEmpty());

  // A block that is not exact covers its own class and everything beneath it: the term pairs
  // equality with like '/镜片/%'. The slash before "%" keeps out a sibling whose name merely begins
  // with the same characters.
  const query::CategoryBlock below{"镜片", "/镜片", false}, exact{"/镜片", "/镜片", true}, quoted{"o'k", "/o'k", false};
  struct Case {
    const char* name;
    QString kind, currentSql;
    query::CategoryBlock block;
    QString having, common, custom;
  } cases[] = {
      {"goods, after a where", "商品销售查询", "select x from goods where a=b", below, "",
       "select x from goods where a=b and (goods.class='/镜片' or goods.class like '/镜片/%')",
       "select x from goods where a=b and (goods.class='/镜片' or goods.class like '/镜片/%') group by maincheck.ifrollback"},
      {"goods filed directly, without a where", "进货查询", "select x from goods", exact, "",
       "select x from goods where goods.class='/镜片'", "select x from goods where goods.class='/镜片' group by maincheck.ifrollback"},
      {"stock groups by the store class", "库存查询", "select x from goods where a=b", exact, "sum(kcje)>0",
       "select x from goods where a=b and goods.class='/镜片'",
       "select x from goods where a=b and goods.class='/镜片' group by store.class having sum(kcje)>0"},
      {"customers", "客户销售查询", "select x from customer where a=b", below, "",
       "select x from customer where a=b and (customer.class='/镜片' or customer.class like '/镜片/%')",
       "select x from customer where a=b and (customer.class='/镜片' or customer.class like '/镜片/%') group by maincheck.ifrollback"},
      {"a quote in a tree name is doubled", "库存查询", "select x from goods", quoted, "",
       "select x from goods where (goods.class='/o''k' or goods.class like '/o''k/%')",
       "select x from goods where (goods.class='/o''k' or goods.class like '/o''k/%') group by store.class"},
      {"a kind without a class column adds nothing", "仓库销售查询", "select x from store", below, "sum(a)>1", "select x from store",
       "select x from store having sum(a)>1"},
  };
  // The class term joins with "and" or opens a "where", depending on the text given. The custom
  // form adds a grouping, store.class for stock and maincheck.ifrollback for the goods and
  // customer sales kinds here, then any having. 仓库销售查询 gets neither term nor grouping but keeps
  // its having.
  for (const Case& c : cases) {
    EXPECT_EQ(query::commonBlockSql(c.currentSql, c.kind, c.block), c.common) << c.name;
    EXPECT_EQ(query::customBlockSql(c.currentSql, c.kind, c.block, c.having), c.custom) << c.name;
  }

  // The filter is an exact class comparison without "where" or "and", which the caller's statement
  // has to supply. The kind decides between goods.class and customer.class.
  EXPECT_EQ(query::categoryFilter("库存查询", "/镜片"), " goods.class='/镜片'");
  EXPECT_EQ(query::categoryFilter("客户销售查询", "/零售客户/o'k"), " customer.class='/零售客户/o''k'");
  EXPECT_EQ(query::categoryFilter("商品销售查询", ""), " goods.class=''");

  // Positions count from 0. With both category headings present the answer is 客户类别 at 3, not 商品类别
  // at 1; with neither, it is column 1.
  EXPECT_EQ(query::categoryColumn({"行号", "商品类别", "销售数量", "客户类别", "金额"}), 3);
  EXPECT_EQ(query::categoryColumn({"行号", "商品全名", "金额"}), 1);
}

// Both composers answer one text per block in by-category mode, without the grouping and sorting of
// a plain run.
TEST(CategoryListing, ComposersAnswerOneTextPerBlock) {
  // Grouping and sorting are set so that their absence from the block texts means something.
  // Filling categories is what switches the composer to one text per block.
  ComposeInput in = base("库存查询");
  in.conditions = {fixed(0, "where goods.id=storegoods.goodsid"), edit(1, "goods.name")};
  in.controls = {{1, {"镜"}}};
  in.grouping = "group by goods.id";
  in.sorting = "order by goods.number";
  in.categories = query::categoryBlocks("", {"镜片", "镜架"});
  auto out = query::composeCommonQuery(in);
  const QString current = kSelect + " where goods.id=storegoods.goodsid and goods.name like '%镜%'";
  EXPECT_EQ(out.currentSql, current);
  // In this mode the single statement stays empty and the caller has to run the blocks. currentSql
  // still holds the common part that each block extends.
  EXPECT_TRUE(out.sql.isEmpty());
  // Stops the test on a wrong count, since the indexing below would otherwise reach past the end
  // of the list.
  ASSERT_EQ(out.blocks.size(), 2);
  EXPECT_EQ(out.blocks[0].label, "镜片");
  EXPECT_EQ(out.blocks[0].sql, current + " and (goods.class='/镜片' or goods.class like '/镜片/%')");
  EXPECT_EQ(out.blocks[1].label, "镜架");

  query::CustomInput c;
  c.kind = "商品销售查询";
  c.results = in.results;
  c.tables = {"goods"};
  // Unlike a fixed clause, the typed condition comes without "where"; the composer adds the word
  // and the parentheses.
  c.where = "goods.name like '%镜%'";
  c.having = "sum(je)>0";
  c.grouping = "group by goods.id";
  c.sorting = "order by xsje";
  c.userName = "超级用户";
  c.categories = query::categoryBlocks("/镜片", {"树脂片"});
  const auto custom = query::composeCustomQuery(c);
  EXPECT_TRUE(custom.sql.isEmpty());
  ASSERT_EQ(custom.blocks.size(), 2);
  EXPECT_EQ(custom.blocks[1].label, "/镜片");
  // Index 1 is the exact block for /镜片, after its one child. The grouping by goods.id is replaced
  // by the block's own and the sorting is dropped, but the having remains.
  EXPECT_EQ(custom.blocks[1].sql, "select \ngoods.id\n,goods.name\n,kcje from goods where (goods.name like '%镜%') and goods.class='/镜片' "
                                  "group by maincheck.ifrollback having sum(je)>0");
}

// The typed condition is closed before the window's own terms: "A or B" keeps neither reversed
// documents nor other categories in through B.
TEST(CategoryListing, TheTypedConditionIsClosedBeforeTheFilterAndTheReversalTerm) {
  query::CustomInput c;
  c.kind = "经营历程查询";
  c.results = {{1, "maincheck.number", "单据编号", 80}};
  c.tables = {"maincheck"};
  c.fixedClauses = {"where maincheck.ifcheck='true'"};
  c.where = "maincheck.djtype='零售单' or maincheck.djtype='批发单'";
  c.showReversed = false;
  c.categoryFilter = " goods.class='/镜片'";  // as the window sets it; this kind has no class column of its own
  c.userName = "超级用户";
  // The terms follow a fixed order: fixed clauses, typed condition, category filter, reversal
  // term, sweep term. The last is taken from the shared helper, so this test follows changes to
  // its wording.
  EXPECT_EQ(query::composeCustomQuery(c).sql,
            "select \nmaincheck.number from maincheck where maincheck.ifcheck='true' and (maincheck.djtype='零售单' or "
            "maincheck.djtype='批发单') and  goods.class='/镜片' and maincheck.ifrollback='false' and " +
                common::NoSweepRecordTerm("maincheck"));
  // Without fixed clauses the typed condition has to open the where itself, and it keeps its
  // parentheses.
  c.fixedClauses.clear();
  c.categoryFilter.clear();
  EXPECT_EQ(query::composeCustomQuery(c).sql,
            "select \nmaincheck.number from maincheck where (maincheck.djtype='零售单' or maincheck.djtype='批发单') and "
            "maincheck.ifrollback='false' and " +
                common::NoSweepRecordTerm("maincheck"));
}

// For this kind the store condition is mandatory. A missing name gives a message built from the
// row's caption and no SQL.
TEST(ComposeQuery, TheStocktakeNeedsTheStoreItNames) {
  ComposeInput in = base("库存盘点");
  in.conditions = {fixed(0, "where goods.id=storegoods.goodsid"), edit(1, "store.name", "分店仓库")};
  in.controls = {{1, {""}}};
  auto out = query::composeCommonQuery(in);
  EXPECT_EQ(out.message, "请选择分店仓库。");
  EXPECT_TRUE(out.sql.isEmpty());
  EXPECT_EQ(out.contents.value(1), "");  // the cleared value stays stored

  in.controls = {{1, {"一店"}}};
  out = query::composeCommonQuery(in);
  EXPECT_TRUE(out.message.isEmpty());
  // The store name is returned as typed, apart from the SQL, where the same value is only a
  // contains pattern.
  EXPECT_EQ(out.stocktakeStore, "一店");
  EXPECT_EQ(out.sql, kSelect + " where goods.id=storegoods.goodsid and store.name like '%一店%'");

  // Without a control the row's stored value stands.
  in.controls.clear();
  // The list index happens to equal the row's ordinal here, because the fixed clause takes place
  // 0. With the controls cleared, this content is the only source of the name.
  in.conditions[1].content = "二店";
  EXPECT_EQ(query::composeCommonQuery(in).stocktakeStore, "二店");
}

// The alarms drop the select list of base() and write their own, but keep tables and conditions.
// Without a store, stock is summed over the joined rows and compared with the limit in goods; with
// one, each storegoods row is compared with its own limit and nothing is grouped.
TEST(ComposeQuery, TheAlarmsRebuildTheSelectAroundTheKeptFromList) {
  // The join repeats the goods limit on every storegoods row, which is why the expected having
  // divides by count(*): three rows with limit 10 sum to 30, and 30/3 gives 10 again. In the lower
  // alarm tznumber is measured to the upper limit: stock 3, limits 5 and 20, gives 17.
  const QString from = " from goods,storegoods where goods.id=storegoods.goodsid";
  struct Case {
    const char* kind;
    const char* store;
    QString expected;
  } cases[] = {
      {"库存上限报警", "",
       "select goods.id,goods.number,goods.name,sum(storegoods.kcnumber) as kcnumber,goods.uplimit,(sum(storegoods.kcnumber)-goods.uplimit) as "
       "tznumber" + from +
           " and goods.uplimit is not null and goods.uplimit<>0 group by goods.id,goods.number,goods.name,goods.uplimit having "
           "sum(storegoods.kcnumber)>sum(goods.uplimit)/count(*) order by goods.name"},
      {"库存上限报警", "一店",
       "select goods.id,goods.number,goods.name,storegoods.kcnumber as kcnumber,storegoods.uplimit,(storegoods.kcnumber-storegoods.uplimit) as "
       "tznumber" + from + " and store.name like '%一店%' and storegoods.uplimit is not null and storegoods.uplimit<>0 and "
                           "storegoods.kcnumber>storegoods.uplimit order by goods.name"},
      {"库存下限报警", "",
       "select goods.id,goods.number,goods.name,sum(storegoods.kcnumber) as kcnumber,goods.downlimit,goods.uplimit,(goods.uplimit-sum(storegoods."
       "kcnumber)) as tznumber" + from +
           " and goods.downlimit is not null group by goods.id,goods.number,goods.name,goods.downlimit,goods.uplimit having "
           "sum(storegoods.kcnumber)<sum(goods.downlimit)/count(*) order by goods.name"},
      {"库存下限报警", "一店",
       "select goods.id,goods.number,goods.name,storegoods.kcnumber as kcnumber,storegoods.downlimit,storegoods.uplimit,(storegoods.uplimit-"
       "storegoods.kcnumber) as tznumber" + from + " and store.name like '%一店%' and storegoods.downlimit is not null  and "
                                                   "storegoods.kcnumber<storegoods.downlimit order by goods.name"},
  };
  for (const Case& c : cases) {
    ComposeInput in = base(c.kind);
    in.conditions = {fixed(0, "where goods.id=storegoods.goodsid"), edit(1, "store.name", "分店仓库")};
    // The store value alone selects the form: an empty one adds no name term and leads to the
    // summed statement, while 一店 adds the like term and leads to the per-store one.
    in.controls = {{1, {QString::fromUtf8(c.store)}}};
    const auto out = query::composeCommonQuery(in);
    EXPECT_TRUE(out.message.isEmpty()) << c.kind;
    EXPECT_EQ(out.sql, c.expected) << c.kind << " " << c.store;
    // Naming a store here does not make it a stocktake store; that value stays empty for the
    // alarms even when the condition row is the same.
    EXPECT_TRUE(out.stocktakeStore.isEmpty());
  }
}

}  // namespace
