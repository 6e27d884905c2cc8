// writeinfo: lines of the text-message log and the gateway's single settings rows.
#include "adminfixture.h"

#include <QRegularExpression>

using namespace admintest;

namespace {

class MessageLogTest : public AdminTest {
 protected:
  std::unique_ptr<transport::ClientConnection> c;
  void SetUp() override {
    AdminTest::SetUp();
    addUser("张三");
    c = session("张三");
  }
  QString log(const QString& data1) { return call(*c, "writeinfo", {"短信收发记录录入", "", data1}); }
  QString setting(const QString& data1) { return call(*c, "writeinfo", {"系统配置信息录入", "", data1}); }
  std::optional<db::Row> lastLine() {
    return database()->queryOne("SELECT * FROM noteinout ORDER BY id DESC LIMIT 1");
  }
  qint64 lines() { return database()->scalar("SELECT count(*) FROM noteinout").toLongLong(); }
};

TEST_F(MessageLogTest, LogLinesTakeTheFormTheirItemsGive) {
  ASSERT_EQ(log("13800000000|手动发送|你好"), "true");
  auto row = lastLine();
  EXPECT_EQ(row->text("sjnumber") + ";" + row->text("way") + ";" + row->text("content"), "13800000000;手动发送;你好");
  EXPECT_EQ(row->text("rq"), "2024-03-05");  // the business date of setparam
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(row->text("sj")).hasMatch()) << row->text("sj").toStdString();
  EXPECT_TRUE(row->isNull("customerid"));
  EXPECT_EQ(row->text("runner"), "张三");
  EXPECT_EQ(row->integer("id"),
            database()->scalar("SELECT f_value FROM systemset WHERE mkey='标识' AND name='noteinout'").toLongLong());

  ASSERT_EQ(log("139|自动发送|生日快乐|42"), "true");
  EXPECT_EQ(lastLine()->integer("customerid"), 42);
  ASSERT_EQ(log("139|自动发送|生日快乐|"), "true");
  EXPECT_TRUE(lastLine()->isNull("customerid"));
  ASSERT_EQ(log("137|自动接收|收到|2024-01-02|10:11:12"), "true");
  row = lastLine();
  EXPECT_EQ(row->text("rq") + " " + row->text("sj"), "2024-01-02 10:11:12");
  EXPECT_TRUE(row->isNull("customerid"));

  // Failures leave no row.
  const qint64 before = lines();
  EXPECT_EQ(log("139|自动发送|x|not-a-number"), "false");
  EXPECT_EQ(log("139|自动发送"), "false");
  EXPECT_EQ(lines(), before);
  EXPECT_EQ(call(*c, "writeinfo", {"别的", "", "a|b|c"}), "true");
  EXPECT_EQ(lines(), before);
}

TEST_F(MessageLogTest, OnlyTheGatewaySettingsCanBeWrittenThroughIt) {
  const auto value = [&](const QString& group, const QString& key) {
    return database()->scalar("SELECT f_value FROM systemset WHERE mkey = ? AND name = ?", {group, key});
  };
  ASSERT_EQ(setting("短信管理|短信签名|【明亮眼镜】"), "true");
  EXPECT_EQ(value("短信管理", "短信签名").toString(), "【明亮眼镜】");
  const qint64 id = database()->scalar("SELECT id FROM systemset WHERE name = '短信签名'").toLongLong();
  ASSERT_EQ(setting("短信管理|短信签名|新签名|多余"), "true");  // only the first three fields count
  EXPECT_EQ(value("短信管理", "短信签名").toString(), "新签名");
  EXPECT_EQ(database()->scalar("SELECT id FROM systemset WHERE name = '短信签名'").toLongLong(), id);
  ASSERT_EQ(setting("短信管理|密码|gw-secret"), "true");
  EXPECT_EQ(value("短信管理", "密码").toString(), "gw-secret");

  // Any other pair would let an operator change settings that have their own right.
  for (const QString other : {"其它配置|允许负库存|true", "短信配置|短信签名|x", "标识|systemset|1", "短信管理|用户名"}) {
    EXPECT_EQ(setting(other), "false") << other.toStdString();
  }
  EXPECT_FALSE(value("其它配置", "允许负库存").isValid());
  EXPECT_FALSE(value("短信配置", "短信签名").isValid());
}

}  // namespace
