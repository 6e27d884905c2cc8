// writeinfo: lines of the text-message log and the single settings rows the clients keep.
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
  ASSERT_EQ(setting("短信管理|短信签名|新签名|多余"), "true");  // the value is all after the second "|"
  EXPECT_EQ(value("短信管理", "短信签名").toString(), "新签名|多余");
  EXPECT_EQ(database()->scalar("SELECT id FROM systemset WHERE name = '短信签名'").toLongLong(), id);
  // Any other pair would let an operator change settings that have their own right; the gateway
  // account is stored by the op "sms" alone, after the gateway accepted it.
  for (const QString other : {"其它配置|允许负库存|true", "短信配置|短信签名|x", "标识|systemset|1", "短信管理|用户名",
                              "短信管理|用户名|someone", "短信管理|密码|gw-secret", "短信管理|机构标识|03046"}) {
    EXPECT_EQ(setting(other), "false") << other.toStdString();
  }
  EXPECT_FALSE(value("其它配置", "允许负库存").isValid());
  EXPECT_FALSE(value("短信配置", "短信签名").isValid());
  for (const QString key : {"用户名", "密码", "机构标识"}) EXPECT_FALSE(value("短信管理", key).isValid()) << key.toStdString();
}

TEST_F(MessageLogTest, TemplatesKeepTheirBarsAndTheDateDialogKeepsItsDates) {
  const auto value = [&](const QString& group, const QString& key) {
    return database()->scalar("SELECT f_value FROM systemset WHERE mkey = ? AND name = ?", {group, key});
  };
  // The message templates, the empty name being the template of the other kinds.
  struct Pair {
    QString key, value;
  };
  const Pair templates[] = {{"回访短信", "尊敬的|name|，请回店复查|谢谢"},
                            {"生日短信", "生日快乐"},
                            {"复查短信", "||"},
                            {"", "您的眼镜|已到店"}};
  for (const Pair& p : templates) {
    ASSERT_EQ(setting("短信管理|" + p.key + "|" + p.value), "true") << p.key.toStdString();
    EXPECT_EQ(value("短信管理", p.key).toString(), p.value) << p.key.toStdString();
  }

  // The date dialog's three rows, each with the next id of the settings counter.
  const auto counter = [&] {
    return database()->scalar("SELECT f_value FROM systemset WHERE mkey = '标识' AND name = 'systemset'").toLongLong();
  };
  const qint64 before = counter();
  for (const QString pair : {"日期录入|是否自动保存|true", "日期录入|起始日期|2024-01-01", "日期录入|终止日期|2024-03-05"})
    ASSERT_EQ(setting(pair), "true") << pair.toStdString();
  const auto rows = database()->query("SELECT id, name, f_value FROM systemset WHERE mkey = '日期录入' ORDER BY id");
  ASSERT_EQ(rows.size(), 3u);
  QStringList written;
  for (qsizetype i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i].integer("id"), before + 1 + i);
    written << rows[i].text("name") + "=" + rows[i].text("f_value");
  }
  EXPECT_EQ(written, QStringList({"是否自动保存=true", "起始日期=2024-01-01", "终止日期=2024-03-05"}));
  EXPECT_EQ(counter(), before + 3);
  ASSERT_EQ(setting("日期录入|是否自动保存|false"), "true");  // an existing row keeps its id
  EXPECT_EQ(value("日期录入", "是否自动保存").toString(), "false");
  EXPECT_EQ(counter(), before + 3);

  // Other keys of the same groups stay closed.
  for (const QString other : {"日期录入|其它|x", "日期录入||x", "短信管理|短信发送间隔|5"})
    EXPECT_EQ(setting(other), "false") << other.toStdString();
  EXPECT_FALSE(value("日期录入", "其它").isValid());
  EXPECT_FALSE(value("短信管理", "短信发送间隔").isValid());
}

// The exchange windows' rows are written under the window's right; their last-id rows by
// nobody, the super user included: only exportdone moves them.
TEST_F(MessageLogTest, ExportChoicesNeedTheExportRightAndLastIdsAreNeverWritten) {
  const qint64 branchClerk = addUser("分店员");
  {
    auto s = session();
    ASSERT_EQ(call(*s, "userright", {QString::number(branchClerk), "导出数据给总部=true", "", ""}), "true");
  }
  auto branch = session("分店员");
  auto super = session();
  const auto write = [](transport::ClientConnection& who, const QString& text) -> QString {
    try {
      return call(who, "writeinfo", {"系统配置信息录入", "", text});
    } catch (const transport::ServerError& e) {
      return e.message();
    }
  };
  struct Case {
    transport::ClientConnection* who;
    QString text;
    QString reply;
  };
  const QList<Case> cases{
      {branch.get(), "分店导出数据到总部|导出目录|/mnt/u盘/", "true"},
      {branch.get(), "分店导出数据到总部|本分店标识|3", "true"},
      {c.get(), "分店导出数据到总部|导出目录|/tmp/", kNoRight},
      {branch.get(), "导出公司数据|导出目录|/tmp/", kNoRight},
      {super.get(), "导出公司数据|是否导出用户权限及密码|true", "true"},
      {super.get(), "分店导出数据到总部|最后一个客商的标识|99", "false"},
      {branch.get(), "分店导出数据到总部|最后一张业务单据的标识|99", "false"},
      {super.get(), "导出公司数据|最后一个商品的标识|99", "false"},
      {c.get(), "日期录入|起始日期|2024-01-01", "true"},  // the other pairs need no right
      // The import windows' folders, under their import rights.
      {branch.get(), "导入公司数据|导入目录|/tmp/", kNoRight},
      {super.get(), "导入分店数据|导入目录|/mnt/u盘/", "true"},
      {super.get(), "导入分店数据|导出目录|/tmp/", "false"},
  };
  for (const Case& k : cases) EXPECT_EQ(write(*k.who, k.text), k.reply) << k.text.toStdString();
  QStringList rows;
  for (const db::Row& r : database()->query("SELECT mkey, name, f_value FROM systemset WHERE mkey IN "
                                            "('分店导出数据到总部', '导出公司数据', '导入分店数据', '导入公司数据') ORDER BY id"))
    rows << r.text("mkey") + "|" + r.text("name") + "|" + r.text("f_value");
  EXPECT_EQ(rows, QStringList({"分店导出数据到总部|导出目录|/mnt/u盘/", "分店导出数据到总部|本分店标识|3",
                               "导出公司数据|是否导出用户权限及密码|true", "导入分店数据|导入目录|/mnt/u盘/"}));
}

}  // namespace
