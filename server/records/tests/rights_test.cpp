// The rights the server tests before a writer runs, and that they reach the catalogue and the session.
#include "fixture.h"

#include "common/replies.h"
#include "common/rights.h"
#include "platform/db/numbers.h"
#include "server/records/rights.h"

#include <functional>
#include <optional>

namespace recordstest {
namespace {

// Checks the rights of the writers at three levels. The first test compares the rights named for
// an entry kind and action with fixed lists, the second looks the writers' rights up in rightinfo,
// and the rest write through a session as a user whose rights change between calls.
// MasterDataWriterRights then takes the kinds from the shipped layouts instead of a list in the
// test, so a new layout kind is covered without an edit here.
TEST(WriterRights, EachEntryKindAsksForTheRightItsCommandTests) {
  struct Case {
    QStringList got;
    QStringList expected;
  } cases[] = {
      {records::MasterDataRights("镜片录入", "添加"), {"商品录入权限"}},
      {records::MasterDataRights("员工录入", "修改"), {"职员录入权限"}},
      {records::MasterDataRights("零售客户录入", "添加"), {"零售客户录入权限"}},
      {records::MasterDataRights("零售客户录入", "修改"), {"零售客户修改权限"}},
      {records::MasterDataRights("零售客户录入", "删除"), {"零售客户删除权限"}},
      {records::MasterDataRights("型号录入", "添加"), {}},  // dictionary kinds: picker actions, no own right
      {records::MasterDataRights("民族录入", "修改"), {}},
      {records::MasterDataRights("仓库录入", "添加"), {"分店仓库录入权限"}},  // the store picker's layout
      {records::MasterDataRights("消息录入", "添加"), {"消息发布权限"}},
      {records::MasterDataRights("消息录入", "删除"), {"消息删除权限"}},
      {records::OpeningRights("期初应收应付款录入"), {"期初应收应付录入权限"}},
      {records::OpeningRights("不是期初"), {}},
      {records::DocumentRights("零售单录入", "添加"), {"销售单录入权限"}},
      {records::DocumentRights("批发单录入", "修改"), {"销售单录入权限"}},
      {records::DocumentRights("进货单录入", "添加"), {"进货单录入权限"}},
      {records::DocumentRights("拆装/生产单录入", "添加"), {"拆装/生产单录入权限"}},
      {records::DocumentRights("进货订单录入", "添加"), {"进货订货权限"}},
      {records::DocumentRights("零售订单录入", "添加"), {"销售订货权限"}},
      {records::DocumentRights("进货单模板录入", "添加"), {"业务模板管理权限"}},
      {records::DocumentRights("", "删除"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.expected.join(',').toStdString();
}

TEST_F(RecordsTest, EveryWriterRightIsInTheCatalogue) {
  QStringList missing;
  // The name is pasted into the SQL text, so a quote in it is doubled. Missing rights are
  // collected first, so one run reports them all.
  for (const QString& r : records::AllWriterRights())
    if (count("rightinfo WHERE name = '" + QString(r).replace("'", "''") + "'") == 0) missing << r;
  EXPECT_TRUE(missing.isEmpty()) << missing.join(',').toStdString();
}

TEST_F(RecordsTest, AUserWithoutTheEntryRightIsRefusedAndNothingIsWritten) {
  exec("INSERT INTO userinfo (id, name) VALUES (2, '张三')");
  session->bindUser("张三");
  const QString goods = Record({{"name", "钛架"}, {"class", "/镜架"}});
  // The goods record is complete, so the refusal can't come from its contents; the same call
  // succeeds once the right is there.
  EXPECT_EQ(writeBaseinfo("镜架录入", "添加", "", goods, "true"), common::reply::kNoRight);
  EXPECT_EQ(count("goods"), 0);

  // The right is inserted for the user already bound, and the next call must see it without a new
  // bindUser.
  exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT 2, id, 'true', '' FROM rightinfo "
       "WHERE name = '商品录入权限'");
  EXPECT_NE(writeBaseinfo("镜架录入", "添加", "", goods, "true"), common::reply::kNoRight);
  EXPECT_EQ(count("goods"), 1);
}

// Publishing notices does not delete them; the notice goes only under the delete right.
TEST_F(RecordsTest, ANoticeIsDeletedOnlyUnderTheNoticeDeleteRight) {
  exec("INSERT INTO userinfo (id, name) VALUES (2, '张三')");
  exec("INSERT INTO news (id, rq, fsr, content) VALUES (4, '2024-03-05', '超级用户', '盘点')");
  exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT 2, id, 'true', '' FROM rightinfo "
       "WHERE name = '消息发布权限'");
  session->bindUser("张三");
  // The user holds the publishing right at this point, which must not be enough to delete.
  EXPECT_EQ(writeBaseinfo("消息录入", "删除", "4", "", "false"), common::reply::kNoRight);
  EXPECT_EQ(count("news"), 1);
  exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT 2, id, 'true', '' FROM rightinfo "
       "WHERE name = '消息删除权限'");
  EXPECT_NE(writeBaseinfo("消息录入", "删除", "4", "", "false"), common::reply::kNoRight);
  EXPECT_EQ(count("news"), 0);
}

// Every record kind of the shipped layouts through writeBaseinfo, for each of 添加, 修改 and 删除: a clerk
// without the operation's right is refused and the set is unchanged, with it (or where the operation
// asks none) the write lands; kinds with writers of their own are refused for the super user too.
class MasterDataWriterRights : public RecordsTest {
 protected:
  // Has to match the name SetUp inserts with id 2; grant() and revokeAll() work by that id.
  const QString clerk = "张三";
  void SetUp() override {
    RecordsTest::SetUp();
    exec("INSERT INTO userinfo (id, name) VALUES (2, '张三')");
    // Rows for the kinds that are refused to aim at: a customer, a store with a goods item.
    ASSERT_NE(writeBaseinfo("零售客户录入", "添加", "0", Record({{"name", "李四"}, {"class", "/零售客户"}})), "false");
    // The store is created before the goods item, and both are written before a test binds the
    // clerk.
    ASSERT_NE(writeBaseinfo("分店仓库录入", "添加", "0", Record({{"name", "总店"}})), "false");
    ASSERT_NE(writeBaseinfo("镜架录入", "添加", "0", Record({{"name", "钛架"}, {"class", "/镜架"}})), "false");
  }
  // Reads pairs of entry kind and main table from the session's local layout tables, in a fixed
  // order so that failures are easy to compare.
  QList<std::pair<QString, QString>> layoutKinds() {
    QList<std::pair<QString, QString>> out;
    session->withLocalTables([&](db::Connection& c) {
      for (const db::Row& r : c.query("SELECT wname, etname FROM writeset WHERE setname = '主表名' ORDER BY wname"))
        out.append({r.text("wname"), r.text("etname")});
    });
    return out;
  }
  QStringList columns(const QString& table) {
    QStringList out;
    for (const db::Row& r : db().query("SELECT name FROM pragma_table_info(?)", {table})) out << r.text("name");
    return out;
  }
  // Every value of every row: what "unchanged" means for a table.
  QString digest(const QString& table) {
    // quote() writes NULL as a word and puts quotes round texts, so a NULL can't wipe out its row
    // in the concatenation and '1' differs from 1. The inner ORDER BY rowid keeps the row order
    // stable between two calls.
    QStringList quoted;
    for (const QString& c : columns(table)) quoted << "quote(\"" + c + "\")";
    return text("SELECT group_concat(" + quoted.join("||','||") + ", ';') FROM (SELECT * FROM " + table + " ORDER BY rowid)");
  }
  // A text column the test changes.
  QString field(const QString& table) {
    // Takes the first candidate the table has, ignoring case, and returns an empty text when it
    // has none.
    const QStringList cols = columns(table);
    for (const char* c : {"name", "content", "pvalue", "Employeename"})
      if (cols.contains(c, Qt::CaseInsensitive)) return c;
    return {};
  }
  void grant(const QString& right) {
    // The insert below selects from rightinfo and would quietly add nothing for an unknown name,
    // so the name is checked first.
    ASSERT_EQ(count("rightinfo WHERE name = '" + right + "'"), 1) << right.toStdString();
    exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT 2, id, 'true', '' FROM rightinfo WHERE name = ?", {right});
  }
  void revokeAll() { exec("DELETE FROM userright WHERE userid = 2"); }
};

TEST_F(MasterDataWriterRights, EachKindAndOperationUnderItsRight) {
  const auto kinds = layoutKinds();
  // Guards against a layout list that comes back empty or short, which would let the loop pass
  // without testing much.
  ASSERT_GT(kinds.size(), 40);
  qsizetype written = 0;
  int refused = 0;
  for (const auto& [kind, table] : kinds) {
    SCOPED_TRACE(kind.toStdString());
    const common::MasterDataWriteRow* row = common::MasterDataWriteRowOf(kind);
    const QString f = field(table);
    // No row means that this writer must not handle the kind. The super user makes the attempt, so
    // the refusal can't be put down to a missing right.
    if (!row) {
      session->bindUser(common::kSuperUser);
      const QString before = digest(table);
      // Aims at a row that exists where the table has one, so that an update or delete which got
      // through would change the digest.
      const QString key = text("SELECT coalesce(min(id), 1) FROM " + table);
      const QString data = Record({{f, "改"}, {"jf", "99999"}, {"xfmoney", "88888"}, {"ifcheck", "false"}});
      for (const char* op : {"添加", "修改", "删除"}) EXPECT_EQ(writeBaseinfo(kind, op, key, data), common::reply::kNoRight) << op;
      EXPECT_EQ(digest(table), before);
      ++refused;
      continue;
    }
    ASSERT_FALSE(f.isEmpty()) << table.toStdString();
    const auto valueOf = [&](const QString& id) { return text("SELECT " + f + " FROM " + table + " WHERE id = ?", {id}); };
    // Runs a write as the clerk with no rights, expects a refusal and an unchanged table, then
    // grants the first listed right and runs it again. An empty list means a single run that must
    // succeed without rights. The rights are removed at the end so they can't help the next
    // operation.
    const auto asClerkWith = [&](const QStringList& rights, const std::function<QString()>& write) {
      revokeAll();
      session->bindUser(clerk);
      if (!rights.isEmpty()) {
        const QString before = digest(table);
        EXPECT_EQ(write(), common::reply::kNoRight);
        EXPECT_EQ(digest(table), before);
        grant(rights.first());
      }
      const QString reply = write();
      revokeAll();
      return reply;
    };

    // Counted before both attempts, so rows + 1 below also proves that the refused add left
    // nothing behind.
    const qint64 rows = count(table);
    const QString id = asClerkWith(row->add, [&] { return writeBaseinfo(kind, "添加", "0", Record({{f, "新"}})); });
    ASSERT_TRUE(db::parseInteger(id)) << id.toStdString();
    EXPECT_EQ(count(table), rows + 1);
    EXPECT_EQ(valueOf(id), "新");

    // Modify and delete work on the row just added, so the three operations have to stay in this
    // order. A modify answers the same id again.
    EXPECT_EQ(asClerkWith(row->modify, [&] { return writeBaseinfo(kind, "修改", id, Record({{f, "改"}})); }), id);
    EXPECT_EQ(valueOf(id), "改");

    // A delete answers "true" rather than an id.
    EXPECT_EQ(asClerkWith(row->remove, [&] { return writeBaseinfo(kind, "删除", id, ""); }), "true");
    EXPECT_EQ(count(table + " WHERE id = " + id), 0);
    ++written;
  }
  // If a kind in the write table had no layout, the loop would miss it and the two counts would
  // differ.
  EXPECT_EQ(written, common::MasterDataWriteRows().size());
  EXPECT_GE(refused, 10);  // the opening kinds, users, settings and the documents
}

// The doors a client without rights found open: each is shut now.
TEST_F(MasterDataWriterRights, TheKindsOnceLeftOpenAskTheirRights) {
  struct Case {
    const char* kind;
    const char* dotype;
    // An empty list isn't the same as none: the operation is open to any user and still has a row
    // in the write table.
    std::optional<QStringList> rights;  // none: refused for everyone
  } cases[] = {
      {"期初客户消费金额录入", "修改", std::nullopt},
      {"期初应收应付款录入", "修改", std::nullopt},
      {"期初应收应付款录入", "删除", std::nullopt},
      {"现金银行期初录入", "修改", std::nullopt},
      {"日常往来录入", "修改", QStringList{"客户备注修改权限"}},
      {"日常往来录入", "删除", QStringList{"客户备注删除权限"}},
      {"短信收发记录录入", "删除", QStringList{"短信管理权限"}},
      {"客户病历录入", "删除", QStringList{}},  // the case records ask no right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const common::MasterDataWriteRow* row = common::MasterDataWriteRowOf(c.kind);
    if (!c.rights) {
      EXPECT_EQ(row, nullptr);
      // The write table and the check on the server are asked separately, so the two can't drift
      // apart on a refused kind.
      EXPECT_FALSE(records::MasterDataWriterAccepts(c.kind));
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(records::MasterDataRights(c.kind, c.dotype), *c.rights);
  }
}

}  // namespace
}  // namespace recordstest
