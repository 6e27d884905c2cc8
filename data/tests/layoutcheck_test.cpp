/*
 * Runs the layout checks over the shipped tables, which must give no finding, and over tables with
 * a planted fault, which must give a message naming it. The fixture builds an install tree whose
 * local tables are separate database files under data, beside the template account set that
 * supplies the tables, columns and rights a layout may name. A test usually changes one table
 * through exec and then reads the findings through problems(). The later tests also compare the
 * layouts with lists kept outside them: the command table, the record kinds of the master-data
 * writer and the rights catalogue.
 */
#include "data/layoutcheck.h"
#include "data/rootgen.h"
#include "common/rights.h"
#include "platform/db/database.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Holds one install tree per test. The three paths are built on each other in declaration order,
// root first, so reordering them would use a member before it is constructed.
class LayoutCheck : public ::testing::Test {
 protected:
  testsupport::TempDir root;
  QString data = QDir(root.path()).filePath("data");
  // Given to the checker for looking up tables and columns, and to missingRights for the rights
  // catalogue; the tests never write to it.
  QString tpl = QDir(data).filePath(rootgen::kTemplateFile);
  void SetUp() override { rootgen::ensureRoot(root.path()); }
  QString local(const QString& t) const { return QDir(data).filePath(t + ".db"); }
  // The table argument picks the file and must match the table the statements change, since each
  // file holds one table only. A script may hold several statements separated by semicolons. The
  // connection ends with the call, so the next check sees finished changes.
  void exec(const QString& table, const QString& sql) { db::Connection(local(table)).execScript(sql); }
  // Joins the findings line by line, so that a test can search for one message, or compare with an
  // empty text when nothing may be found. Each call runs the whole check again.
  QString problems() { return layoutcheck::checkLayouts(data, tpl).join('\n'); }
};

// The layout data that ships must hold every rule; this is the check CI runs over data/.
TEST_F(LayoutCheck, ShippedLayoutsHoldEveryRule) {
  const QStringList found = layoutcheck::checkLayouts(data, tpl);
  EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

// Server and client each read a writeset of their own and must agree on the table an entry kind is
// written to. Two copies built from the same sources agree; after one target table is changed in
// the client's copy, exactly that kind is reported.
TEST_F(LayoutCheck, ServerAndClientCopiesAgreeOnTargetTables) {
  testsupport::TempDir client;
  rootgen::buildLocalTables(client.path());
  const QString clientCopy = QDir(client.path()).filePath("writeset.db");
  EXPECT_TRUE(layoutcheck::compareWriterTables(local("writeset"), clientCopy).isEmpty());
  db::Connection(clientCopy).exec("UPDATE writeset SET etname = 'customer' WHERE wname = '零售单录入' AND setname = '主表名'");
  const QStringList diff = layoutcheck::compareWriterTables(local("writeset"), clientCopy);
  // Stops here when the list is empty, because diff[0] would then be out of range.
  ASSERT_EQ(diff.size(), 1);
  EXPECT_TRUE(diff[0].contains("零售单录入/主表名"));
}

// Each faulty row must be caught with a message that names what is wrong.
TEST_F(LayoutCheck, FaultyRowsAreReported) {
  // Each script plants one fault, by inserting rows or by updating or deleting shipped ones, and
  // expected is a fragment of the finding it must cause. A case may change only one of the two
  // tables, because the whole script is sent to a single file. Rules about a particular kind, such
  // as 业务草稿查询, are tried on the shipped rows of that kind.
  struct Case {
    const char* rows;  // inserted into writeset or readset
    const char* expected;
  } cases[] = {
      {"INSERT INTO writeset (wname, setname, etname) VALUES ('甲录入', '主表名', 'nosuch')", "missing table nosuch"},
      {"INSERT INTO writeset (wname, setname, etname) VALUES ('乙录入', '细表名', 'detailcheck')", "0 主表名 rows"},
      {"INSERT INTO writeset (wname, setname, ord, efname, wkind, wobject, ifw) VALUES "
       "('测试单录入', '主表字段', 1, 'nosuchcol', '手填', 'dbedit', 'true')",
       "maincheck has no column nosuchcol"},
      {"INSERT INTO writeset (wname, setname, ord, efname, etname, wkind, wobject, ifw) VALUES "
       "('测试单录入', '主表字段', 1, 'name,customerid,id', 'customer', '选择', 'edit', 'true'),"
       "('测试单录入', '主表字段', 1, 'rq', '', '选择', 'dbedit', 'true')",
       "ord used twice"},
      {"INSERT INTO writeset (wname, setname, ord, efname, etname, wkind, wobject) VALUES "
       "('测试单录入', '主表字段', 1, 'nick,customerid,id', 'customer', '选择', 'edit')",
       "customer has no column nick"},
      {"INSERT INTO writeset (wname, setname, ord, efname, wkind, ifw) VALUES "
       "('测试单录入', '细表字段', 1, 'number', '手填', 'true'), ('测试单录入', '细表字段', 3, 'price', '手填', 'true')",
       "numbered 1..2 without gaps"},
      {"INSERT INTO writeset (wname, setname, ord, efname, wkind, ifw) VALUES "
       "('测试单录入', '细表字段', 1, 'goodsid', '选择', 'true')",
       "chosen line item needs a lookup"},
      {"INSERT INTO writeset (wname, setname, ord, efname, wkind, wobject, xzname) VALUES "
       "('测试单录入', '主表字段', 1, 'rq', '选择', 'dbedit', '没有定义的选择')",
       "picker 没有定义的选择 has no query definition"},
      {"INSERT INTO writeset (wname, setname, ord, efname, wkind, wobject, ifw) VALUES "
       "('测试单录入', '主表字段', 1, 'rq', '手填', 'dbedit', 'yes')",
       "ifw must be true or false"},
      {"INSERT INTO writeset (wname, setname, ord, efname, wkind, wobject, ifw) VALUES "
       "('测试客户录入', '主表字段', 1, 'name', '手填', 'dbedit', 'true')",
       "id item must be the one shown"},
      // Outside the numbered kinds the server would store the preview's 000001 on every record.
      {"INSERT INTO writeset (wname, setname, ord, efname, wkind, wobject, ifw, def) VALUES "
       "('测试客户录入', '主表字段', 0, 'id', '手填', 'dbedit', 'true', ''),"
       "('测试客户录入', '主表字段', 1, 'number', '手填', 'dbedit', 'true', '自动编号')",
       "[测试客户录入 / 主表字段 / ord 1 / number]: 自动编号 outside the numbered kinds"},
      {"INSERT INTO readset (rname, setname, etname) VALUES ('甲查询', '查询表名', 'goods');"
       "INSERT INTO readset (rname, setname, ord, efname, ifr) VALUES ('甲查询', '查询结果', 1, 'goods.nosuch', 'true')",
       "result columns do not compile"},
      {"INSERT INTO readset (rname, setname, ord, efname, cfname) VALUES ('甲选择', '查询结果', 1, 'name', '名称'),"
       "('甲选择', '查询结果', 2, 'id', '')",
       "a row without caption must come before"},
      {"INSERT INTO readset (rname, setname, ord, efname, cfname) VALUES ('乙选择', '查询结果', 0, 'number', ''),"
       "('乙选择', '查询结果', 1, 'name', '名称')",
       "the first row without caption must be the id"},
      {"INSERT INTO readset (rname, setname, ord, efname, cfname) VALUES ('丙选择', '查询结果', 0, 'id', ''),"
       "('丙选择', '查询结果', 1, 'xzcs', '选择次数'), ('丙选择', '查询结果', 2, 'name', '名称')",
       "选择次数 must come after every shown row"},
      {"INSERT INTO readset (rname, setname, ord, efname, cfname) VALUES ('丁选择', '查询结果', 0, 'id', ''),"
       "('丁选择', '查询结果', 1, 'number', '编号'), ('丁选择', '查询结果', 2, 'ifc', '选否')",
       "选否 must be the first captioned row"},
      {"INSERT INTO readset (rname, setname, ord, efname, cfname, ifr) VALUES ('乙查询', '查询结果', 1, 'name', '名称', 'true'),"
       "('乙查询', '查询结果', 2, 'id', '', 'true')",
       "a row without caption must come before"},
      {"INSERT INTO readset (rname, setname, ord, efname, cfname, wobject, ifr) VALUES "
       "('丙查询', '查询条件', 1, 'goods.name', '品名', 'edit', 'true'), ('丙查询', '查询条件', 1, 'goods.number', '编号', 'edit', 'true')",
       "condition ord 1 used twice"},
      {"INSERT INTO readset (rname, setname, ord, efname, cfname, wobject, ifr) VALUES "
       "('丁查询', '查询条件', 1, 'goods.name', '品名', 'combobox', 'true')",
       "condition 品名 must be an edit, checkbox or radiobutton"},
      // The layout chooser renames rows whose ifcanw is "true" and writes back by idstring.
      {"INSERT INTO writeset (wname, setname, ord, cfname, efname, idstring, wkind, wobject, ifw, ifcanw) VALUES "
       "('测试单录入', '主表字段', 1, '客户编号', 'number', 'number', '手填', 'dbedit', 'true', 'false')",
       "the windows find 客户编号 by its caption, so ifcanw must stay empty"},
      {"INSERT INTO writeset (wname, setname, ord, cfname, efname, idstring, wkind, ifw) VALUES "
       "('测试单录入', '细表字段', 1, '甲', 'number', 'x', '手填', 'true'), ('测试单录入', '细表字段', 2, '乙', 'price', 'X', '手填', 'true')",
       "idstring x used twice in its group"},
      {"INSERT INTO readset (rname, setname, ord, efname, cfname, wobject, ifr) VALUES "
       "('戊查询', '查询条件', 1, 'goods.name', '品名', 'edit', 'false')",
       "readset [戊查询 / 查询条件 / ord 1 / goods.name]: a captioned item needs an idstring"},
      {"INSERT INTO readset (rname, setname, ord, efname, cfname, idstring, ifr) VALUES ('己查询', '查询结果', 1, 'goods.id', '', '', 'true'),"
       "('己查询', '查询结果', 2, 'goods.name', '名称', 'name', 'true')",
       "readset [己查询]: the hidden result row goods.id must have ord 0 or less"},
      // The document lists' row actions take the document's id from the last hidden column too.
      {"UPDATE readset SET efname = 'maincheck.customerid' WHERE rname = '应收单据查询' AND setname = '查询结果' AND ord = 0",
       "readset [应收单据查询]: the first and the last hidden result columns must be maincheck.id"},
      {"UPDATE readset SET efname = 'maincheck.customerid' WHERE rname = '配送查询' AND setname = '查询结果' AND ord = 0",
       "readset [配送查询]: the first and the last hidden result columns must be maincheck.id"},
      // Outer joins come first so that a detail taking the text from its first "left" carries them.
      {"INSERT INTO readset (rname, setname, ord, qstring, ifr) VALUES ('庚查询', '查询条件', 0, 'where a=1', 'true'),"
       "('庚查询', '查询条件', 0, 'left join goods on goods.id=maincheck.id', 'true')",
       "readset [庚查询]: outer joins must come before every condition"},
      {"INSERT INTO readset (rname, setname, ord, etname, ifr) VALUES ('辛查询', '查询表名', 0, 'maincheck left join goods on goods.id=1', 'true')",
       "readset [辛查询]: joins belong in the first 查询条件 rows"},
      {"INSERT INTO readset (rname, setname, ord, qstring, ifr) VALUES ('壬查询', '查询条件', 0, 'right join goods on goods.id=1', 'true')",
       "readset [壬查询]: no RIGHT joins"},
      {"INSERT INTO readset (rname, setname, ord, etname, ifr) VALUES ('进货自定义查询', '查询表名', 9, 'customer', 'true')",
       "readset [进货自定义查询]: 查询表名 must be those of 进货查询"},
      {"INSERT INTO readset (rname, setname, ord, qstring, ifr) VALUES ('进货按类查询', '查询条件', 0, 'where 1=1', 'true')",
       "a by-category definition has result rows only"},
      {"INSERT INTO readset (rname, setname, ord, efname, cfname, ifr) VALUES ('进货按类查询', '查询结果', 0, 'count(*)', '', 'true')",
       "a by-category definition has no hidden rows"},
      {"INSERT INTO readset (rname, setname, ord, etname, efname, cfname, ifr) VALUES "
       "('应付单据查询', '查询表名', 0, 'maincheck', '', '', 'true'), ('应付单据查询', '查询结果', 0, '', 'maincheck.id', '', 'true'),"
       "('应付单据查询', '查询结果', 1, '', 'maincheck.customerid', '', 'true'),"
       "('应付单据查询', '查询结果', 2, '', 'maincheck.number', '单据编号', 'true')",
       "readset [应付单据查询]: the first and the last hidden result columns must be maincheck.id"},
      // The document list window: the id first, the history's reversed flag second, the type found by
      // its heading, the agent joined onto the last table, the orders' partner table.
      {"UPDATE readset SET ord = 5 WHERE rname = '业务草稿查询' AND setname = '查询结果' AND efname = 'maincheck.id'",
       "readset [业务草稿查询]: selected column 1 must be maincheck.id without caption, ord 0 or less"},
      {"UPDATE readset SET cfname = '标志', idstring = 'ifrollback' WHERE rname = '经营历程查询' AND efname = 'maincheck.ifrollback'",
       "readset [经营历程查询]: selected column 2 must be maincheck.ifrollback without caption, ord 0 or less"},
      {"UPDATE readset SET cfname = '类型' WHERE rname = '业务草稿查询' AND cfname = '单据名称' AND setname = '查询结果'",
       "readset [业务草稿查询]: 单据名称 must select maincheck.djtype"},
      {"UPDATE readset SET cfname = '名称' WHERE rname = '业务模板' AND cfname = '模板名称'",
       "readset [业务模板]: 模板名称 must select maincheck.djtype"},
      {"INSERT INTO readset (rname, setname, ord, etname, ifr) VALUES ('经营历程查询', '查询表名', 1, 'store', 'true')",
       "readset [经营历程查询]: the table list must end with maincheck"},
      // The custom twins of the drafts and the history serve the same row actions.
      {"UPDATE readset SET cfname = '标志', idstring = 'ifrollback' WHERE rname = '经营历程自定义查询' AND efname = 'maincheck.ifrollback'",
       "readset [经营历程自定义查询]: selected column 2 must be maincheck.ifrollback without caption, ord 0 or less"},
      {"UPDATE readset SET efname = 'maincheck.djtype as lx' WHERE rname = '业务草稿自定义查询' AND cfname = '单据名称' AND setname = '查询结果'",
       "readset [业务草稿自定义查询]: 单据名称 must select maincheck.djtype"},
      {"INSERT INTO readset (rname, setname, ord, etname, ifr) VALUES ('业务草稿自定义查询', '查询表名', 1, 'customer', 'true')",
       "readset [业务草稿自定义查询]: 查询表名 must be those of 业务草稿查询"},
      {"DELETE FROM readset WHERE rname = '销售订单' AND setname = '查询表名' AND etname = 'customer'",
       "readset [销售订单]: the table list must hold maincheck and customer"},
      {"UPDATE readset SET ord = 0 WHERE rname = '进货订单' AND setname = '查询结果' AND cfname = '订单编号'",
       "readset [进货订单]: every column after the id needs an ord above 0"},
      // A lens name ends with its powers: a narrow goods-name column cuts them off.
      {"UPDATE readset SET width = 150 WHERE rname = '库存查询' AND setname = '查询结果' AND efname = 'goods.name'",
       "readset [库存查询]: the goods-name column 商品全名 must be at least 340 wide"},
      {"UPDATE readset SET width = NULL WHERE rname = '销售流水帐查询' AND setname = '查询结果' AND efname = 'goods.name as spmc'",
       "readset [销售流水帐查询]: the goods-name column 商品全名 must be at least 340 wide"},
      // A detail read from the work table selects only what its ledger writes into it.
      {"UPDATE readset SET efname = 'kcsl' WHERE rname = '库存明细查询' AND setname = '查询结果' AND efname = 'kcnumber'",
       "readset [库存明细查询]: result columns are no fields of its readtemp layout"},
      {"UPDATE readset SET efname = 'swsb2' WHERE rname = '职员签到明细查询' AND efname = 'swsb'",
       "readset [职员签到明细查询]: result columns are no fields of its readtemp layout"},
      {"INSERT INTO readset (rname, setname, ord, etname, ifr) VALUES ('癸明细查询', '查询表名', 0, 'readtemp', 'true'),"
       "('癸明细查询', '查询结果', 1, 'rq', 'true')",
       "readset [癸明细查询]: readtemp is filled for no such kind"},
      {"INSERT INTO readset (rname, setname, ord, etname, ifr) VALUES ('应收明细查询', '查询表名', 1, 'goods', 'true')",
       "readset [应收明细查询]: readtemp is read alone"},
      {"DELETE FROM writeset WHERE wname = '颜色录入'", "writeset [颜色录入]: the picker 颜色选择 adds and shows"},
      {"DELETE FROM writeset WHERE wname = '镜片录入' AND setname = '主表字段'", "writeset [镜片录入]: the picker 镜片选择 adds"},
  };
  // Traced for the line items with ord 1 and 3: the script goes to writeset.db, where 测试单录入 has
  // just been given its tables. Two shown items must carry 1 and 2, so the finding says numbered
  // 1..2 without gaps.
  for (const Case& c : cases) {
    SetUp();  // fresh local tables for each case
    // This step undoes the previous case: ensureRoot leaves existing files in place, while
    // buildLocalTable replaces them.
    for (const QString& t : rootgen::localTableNames()) rootgen::buildLocalTable(data, t);
    // Cases add items to layouts of their own, so the shipped layouts never meet them.
    exec("writeset",
         "INSERT INTO writeset (wname, setname, etname) VALUES ('测试单录入', '主表名', 'maincheck'),"
         "('测试单录入', '细表名', 'detailcheck'), ('测试客户录入', '主表名', 'customer')");
    // The test layouts have their target tables maincheck, detailcheck and customer by now, so a
    // case adds only the item rows it is about.
    const QString sql = QString::fromUtf8(c.rows);
    // The script's own text decides the file: one that mentions readset anywhere runs on
    // readset.db, any other on writeset.db. A new writeset case must therefore not contain that
    // word.
    exec(sql.contains("readset") ? "readset" : "writeset", sql);
    // Searches in all findings, because a fault may break further rules beside the one under test.
    EXPECT_TRUE(problems().contains(QString::fromUtf8(c.expected))) << c.expected << "\n" << problems().toStdString();
  }
}

// The counterpart to the faulty case of a record layout whose first shown item is name: with an id
// row at ord 0 before it, the same layout passes.
TEST_F(LayoutCheck, RecordLayoutWithIdFirstPasses) {
  exec("writeset",
       "INSERT INTO writeset (wname, setname, etname) VALUES ('测试客户录入', '主表名', 'customer');"
       "INSERT INTO writeset (wname, setname, ord, efname, wkind, wobject, ifw) VALUES "
       "('测试客户录入', '主表字段', 0, 'id', '手填', 'dbedit', 'true'),"
       "('测试客户录入', '主表字段', 1, 'name', '手填', 'dbedit', 'true')");
  EXPECT_EQ(problems(), "");
  // A numbered kind may preview its number.
  exec("writeset", "UPDATE writeset SET def = '自动编号' WHERE wname = '批发客户录入' AND efname = 'number'");
  // 自动编号 is refused on 测试客户录入 in the faulty cases but accepted here, so the rule turns on the kind
  // and not on the column number.
  EXPECT_EQ(problems(), "");
}

// Every kind a picker or a command opens ships its entry rows: the store picker's 仓库录入 and the
// dictionaries 民族录入 and 职业录入 among them; a picker or command of a kind without rows is named.
TEST_F(LayoutCheck, KindsThatPickersAndCommandsOpenHaveTheirRows) {
  db::Connection writeset(local("writeset"), db::OpenMode::ReadOnly);
  // Counts the item rows and not the 主表名 row, since a target table alone gives the entry window no
  // items.
  for (const QString entry : {"仓库录入", "民族录入", "职业录入"})
    EXPECT_GT(writeset.scalar("SELECT count(*) FROM writeset WHERE wname = ? AND setname = '主表字段'", {entry}).toInt(), 0)
        << entry.toStdString();
  EXPECT_EQ(writeset.scalar("SELECT etname FROM writeset WHERE wname = '仓库录入' AND setname = '主表名'").toString(), "store");

  QFile f(QDir(testsupport::sourceDir()).filePath("data/client/commands.tsv"));
  // Without this stop an unreadable file would give an empty table, and a check over no commands
  // would prove nothing.
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList commands = layoutcheck::checkCommandKinds(data, QString::fromUtf8(f.readAll()));
  EXPECT_TRUE(commands.isEmpty()) << commands.join('\n').toStdString();
  // Four commands, two of them faulty. 没有的录入 in a list window and 没有的单录入 in a document window have
  // no entry rows; 没有的查询 belongs to a query window, which this check passes over, and 零售单录入 ships.
  const QString table =
      "menu\tcaption\tcontrol\tright\tsilent\ttest\twindow\tkind\n"
      "甲\t新列表\tN1\t\t\t\tTFbaseinfo\t没有的录入\n甲\t新单据\tN2\t\t\t\tTFwcheck\t没有的单录入\n"
      "甲\t查询\tN3\t\t\t\tTFquery\t没有的查询\n甲\t零售单\tN4\t\t\t\tTFwcheck\t零售单录入\n";
  const QStringList found = layoutcheck::checkCommandKinds(data, table);
  // Findings follow the order of the commands, which the indexed checks below rely on.
  ASSERT_EQ(found.size(), 2) << found.join('\n').toStdString();
  // The message must carry the caption as well as the kind, so that the command can be found in
  // the table.
  EXPECT_TRUE(found[0].contains("没有的录入") && found[0].contains("新列表"));
  EXPECT_TRUE(found[1].contains("没有的单录入"));

  // A picker leads to its entry kind by name: the ending 选择 becomes 录入, so 测试选择 needs item rows
  // for 测试录入, and there are none.
  exec("readset", "INSERT INTO readset (rname, setname, ord, etname, ifr) VALUES ('测试选择', '查询表名', 0, 'store', 'true')");
  // Removes only the item rows; whatever else the kind has must not satisfy its picker.
  exec("writeset", "DELETE FROM writeset WHERE wname = '民族录入' AND setname = '主表字段'");
  const QString pickers = problems();
  EXPECT_TRUE(pickers.contains("writeset [测试录入]: the picker 测试选择")) << pickers.toStdString();
  EXPECT_TRUE(pickers.contains("writeset [民族录入]: the picker 民族选择")) << pickers.toStdString();
  EXPECT_FALSE(pickers.contains("用户录入"));  // users are kept in the users window
}

// Every record kind that ships is either written by writeBaseinfo under the rights of its row, or by
// another request; a new layout without a row would otherwise be refused for everyone.
TEST_F(LayoutCheck, EveryShippedRecordKindHasAWriterRow) {
  // writer and elsewhere must together cover the record kinds of the writeset, each kind in just
  // one of them.
  QStringList writer, elsewhere = common::KindsWrittenElsewhere().keys(), rights;
  for (const common::MasterDataWriteRow& r : common::MasterDataWriteRows()) {
    writer << r.kind;
    rights << r.add << r.modify << r.remove;
  }
  const QStringList found = layoutcheck::unwrittenRecordKinds(local("writeset"), writer, elsewhere);
  EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
  rights.removeDuplicates();
  EXPECT_EQ(layoutcheck::missingRights(tpl, rights), QStringList{});

  // 新录入 writes to customer and is a record kind, so it needs a writer. 新单录入 writes to maincheck,
  // which makes it a document, and it must not appear in the result.
  exec("writeset", "INSERT INTO writeset (wname, setname, etname) VALUES ('新录入', '主表名', 'customer'), "
                   "('新单录入', '主表名', 'maincheck')");
  // The two appended kinds supply the other faults: 旧录入 has a writer's row but no layout, and 员工录入
  // is in the writer's table already and now stands in both lists. The operator changes the lists
  // themselves, so writer and elsewhere keep the extra kinds afterwards.
  const QStringList stale = layoutcheck::unwrittenRecordKinds(local("writeset"), writer << "旧录入", elsewhere << "员工录入");
  // Compares the complete list, so the order of the findings is fixed too and an additional one
  // fails the test.
  EXPECT_EQ(stale, (QStringList{"writeset [员工录入]: in the writer's table and written elsewhere",
                                "writeset [新录入]: a record kind in no row of the master-data writer's table",
                                "writer's table [旧录入]: no 主表名 row in the writeset"}));
}

// The answer holds only the names not found: the first right is in the template's catalogue and
// drops out, the second is invented and remains.
TEST_F(LayoutCheck, RightsOutsideTheCatalogueAreNamed) {
  EXPECT_EQ(layoutcheck::missingRights(tpl, {"销售单审核权限", "没有这个权限"}), QStringList{"没有这个权限"});
}

// Every right the main window's commands test is in the catalogue the rights window offers.
TEST_F(LayoutCheck, ShippedCommandsTestOnlyCataloguedRights) {
  QFile f(QDir(testsupport::sourceDir()).filePath("data/client/commands.tsv"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList rights = layoutcheck::commandRights(QString::fromUtf8(f.readAll()));
  // Guards the check below, which a parser that found few rights or none would pass too easily.
  EXPECT_GT(rights.size(), 100);
  EXPECT_TRUE(rights.contains("应收查询权限") && rights.contains("应付查询权限"));  // the row that takes either
  const QStringList missing = layoutcheck::missingRights(tpl, rights);
  EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
  // Shows what counts as a right. The comment line and the heading yield none, the short separator
  // row has no right column, and the entry with the bar is split in two; 月结存权限 is in the
  // catalogue, so only the second name is left.
  const QString table = "# a comment\nmenu\tcaption\tcontrol\tright\n甲\t乙\tN1\t月结存权限|没有这个权限\n甲\t-\n";
  EXPECT_EQ(layoutcheck::missingRights(tpl, layoutcheck::commandRights(table)), QStringList{"没有这个权限"});
}

}  // namespace
