// The rights the server tests before a writer runs, and that they reach the catalogue and the session.
#include "fixture.h"

#include "common/replies.h"
#include "server/records/rights.h"

namespace recordstest {
namespace {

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
  for (const QString& r : records::AllWriterRights())
    if (count("rightinfo WHERE name = '" + QString(r).replace("'", "''") + "'") == 0) missing << r;
  EXPECT_TRUE(missing.isEmpty()) << missing.join(',').toStdString();
}

TEST_F(RecordsTest, AUserWithoutTheEntryRightIsRefusedAndNothingIsWritten) {
  exec("INSERT INTO userinfo (id, name) VALUES (2, '张三')");
  session->bindUser("张三");
  const QString goods = Record({{"name", "钛架"}, {"class", "/镜架"}});
  EXPECT_EQ(writeBaseinfo("镜架录入", "添加", "", goods, "true"), common::reply::kNoRight);
  EXPECT_EQ(count("goods"), 0);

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
  EXPECT_EQ(writeBaseinfo("消息录入", "删除", "4", "", "false"), common::reply::kNoRight);
  EXPECT_EQ(count("news"), 1);
  exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT 2, id, 'true', '' FROM rightinfo "
       "WHERE name = '消息删除权限'");
  EXPECT_NE(writeBaseinfo("消息录入", "删除", "4", "", "false"), common::reply::kNoRight);
  EXPECT_EQ(count("news"), 0);
}

}  // namespace
}  // namespace recordstest
