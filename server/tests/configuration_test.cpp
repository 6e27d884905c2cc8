// The system configuration store: xtpz and the settings catalogue.
#include "adminfixture.h"

#include "common/catalogue.h"
#include "server/admin/configuration.h"

using namespace admintest;

namespace {

// Checks how a window's text of the form "name=value|name=value" becomes rows of systemset. The
// tests hand the text to admin::StoreConfiguration on the fixture's connection and read the rows
// back with value(); the last one sends it through a session as xtpz instead.
// common::SettingsCatalogue() ties a control name to a group, a key and a form, which decides how
// the value is stored. Discount tiers share the table, with the threshold as name and the rate as
// f_value, and new ids follow the counter kept under 标识/systemset.
class ConfigurationTest : public AdminTest {
 protected:
  std::unique_ptr<db::Connection> c;
  void SetUp() override {
    AdminTest::SetUp();
    c = database();
  }

  // "group/key=value" of every row of the catalogue's groups, by id.
  QStringList stored(const QString& group) {
    QStringList out;
    for (const db::Row& r : c->query("SELECT name, f_value FROM systemset WHERE mkey = ? ORDER BY id", {group}))
      out << r.text("name") + "=" + r.text("f_value");
    return out;
  }
  QString value(const QString& group, const QString& key) {
    return c->scalar("SELECT f_value FROM systemset WHERE mkey = ? AND name = ?", {group, key}).toString();
  }
};

TEST(SettingsCatalogue, HoldsTheSeventySevenSettingsOnceEachInGroupOrder) {
  const auto& all = common::SettingsCatalogue();
  ASSERT_EQ(all.size(), 77);
  QStringList controls, groupsSeen;
  for (const auto& s : all) {
    // Item names are matched in any case, so two controls differing only in case would claim the
    // same item.
    EXPECT_FALSE(controls.contains(s.control, Qt::CaseInsensitive)) << s.control.toStdString();
    controls << s.control;
    // A group is noted when it changes, not when it is new: one that came back after another group
    // would be listed twice and fail the comparison with SettingsGroups().
    if (groupsSeen.isEmpty() || groupsSeen.last() != s.group) groupsSeen << s.group;
  }
  EXPECT_EQ(groupsSeen, common::SettingsGroups());
  EXPECT_EQ(common::DiscountNamedKeys().size(), 7);
  // Tier rows lie in the same group as the named discount settings, so only the key tells them
  // apart: 打折依据 is a setting, 500 a threshold.
  EXPECT_FALSE(common::IsDiscountTierKey("打折依据"));
  EXPECT_TRUE(common::IsDiscountTierKey("500"));
}

TEST_F(ConfigurationTest, FirstSaveOnAnEmptyTableNumbersRowsInCatalogueOrder) {
  // With the counter row gone too, the save has to create it itself and start numbering from 1.
  c->exec("DELETE FROM systemset");
  ASSERT_TRUE(admin::StoreConfiguration(*c, "je1=100|zk1=0.95|je2=500|zk2=0.9"));
  // One counter row, 77 settings and two tiers make 80 rows, and the counter holds the last id
  // given out.
  EXPECT_EQ(value("标识", "systemset"), "80");
  EXPECT_EQ(c->scalar("SELECT id FROM systemset WHERE mkey = '标识'").toInt(), 1);
  const auto& all = common::SettingsCatalogue();
  // Id 1 is the counter's, so the setting at index 0 gets 2 and the one at index 76 gets 78; the
  // tiers follow with 79 and 80.
  for (int i = 0; i < all.size(); ++i)
    EXPECT_EQ(c->scalar("SELECT id FROM systemset WHERE mkey = ? AND name = ?", {all[i].group, all[i].key}).toInt(), i + 2)
        << all[i].key.toStdString();
  EXPECT_EQ(c->scalar("SELECT id FROM systemset WHERE name = '100'").toInt(), 79);
  EXPECT_EQ(c->scalar("SELECT id FROM systemset WHERE name = '500'").toInt(), 80);
  // A text without items: flags off, the level basis, counters created at 0, empty texts.
  EXPECT_EQ(value("其它配置", "允许负库存"), "false");
  EXPECT_EQ(value("打折配置", "打折依据"), "按会员级别打折");
  EXPECT_EQ(value("自动编号配置", "单据自动编号当前号码"), "0");
  // The loop above has already found this row by its id, so the empty text is a stored value.
  EXPECT_EQ(value("本单位信息", "单位全名"), "");
}

TEST_F(ConfigurationTest, StoredValuesFollowTheirForm) {
  const QString text =
      "Edit1=眼镜店|CheckBox19=true|checkbox22=TRUE|CheckBox23=yes|RadioButton1=true|SpinEdit1=37|SpinEdit6=3|"
      "ComboBox1=二级会员|DateTimePicker1=08:30:00|Memo1=生日快乐\r\n<xm>\r\n|CheckBox41=true|Edit19=0.05|"
      "Edit1=second-ignored|edit2=0571-1234";
  ASSERT_TRUE(admin::StoreConfiguration(*c, text));
  // Edit1 occurs twice in the text and the first one counts; "second-ignored" is dropped.
  EXPECT_EQ(value("本单位信息", "单位全名"), "眼镜店");
  EXPECT_EQ(value("本单位信息", "单位电话"), "0571-1234");  // item names in any case
  EXPECT_EQ(value("其它配置", "允许负库存"), "true");
  EXPECT_EQ(value("其它配置", "启用客户价格跟踪"), "false");  // only exactly "true" is on
  EXPECT_EQ(value("其它配置", "录入进货单时不自动弹出商品的最近进价"), "false");
  EXPECT_EQ(value("打折配置", "打折依据"), "按消费积分打折");
  EXPECT_EQ(value("启动配置", "客户生日提前提醒天数"), "3");
  EXPECT_EQ(value("启动配置", "会员级别"), "二级会员");
  EXPECT_EQ(value("短信配置", "客户生日定时发送时间"), "08:30:00");
  // The value keeps its line breaks and angle brackets, the final break included; only the bar
  // ends an item.
  EXPECT_EQ(value("短信配置", "客户生日定时发送内容"), "生日快乐\r\n<xm>\r\n");
  EXPECT_EQ(value("打折配置", "销售时按成交金额积分"), "true");
  // Edit19 has no row of its own here: its 0.05 goes into f_param of the setting whose f_value is
  // the flag from CheckBox41.
  EXPECT_EQ(c->scalar("SELECT f_param FROM systemset WHERE name = '销售时按成交金额积分'").toString(), "0.05");
  // A counter row is created with the window's number, as every later save stores it; one created
  // without a number starts at 0.
  EXPECT_EQ(value("自动编号配置", "零售客户自动编号当前号码"), "37");
  EXPECT_EQ(value("自动编号配置", "批发客户自动编号当前号码"), "0");
  // The same text again, now with the rows in place: the wholesale counter, which the text doesn't
  // mention, goes from the 0 it was created with to an empty text.
  ASSERT_TRUE(admin::StoreConfiguration(*c, text));
  EXPECT_EQ(value("自动编号配置", "零售客户自动编号当前号码"), "37");
  EXPECT_EQ(value("自动编号配置", "批发客户自动编号当前号码"), "");
}

TEST_F(ConfigurationTest, RowsAreUpdatedInPlaceAndTiersRewrittenInOrder) {
  {
    db::Transaction t(*c);
    // One row of each kind the save treats differently: a tier, which is replaced, and a setting,
    // which keeps its row.
    c->exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (5000, '打折配置', '老档', '0.5', ''),"
            "(5001, '自动编号配置', '商品自动编号当前号码', '41', '')");
    t.commit();
  }
  const qint64 rowsBefore = c->scalar("SELECT count(*) FROM systemset").toLongLong();
  // The pair for n = 4 is missing, so the one for n = 5 is never reached; n = 3 has no rate.
  ASSERT_TRUE(admin::StoreConfiguration(*c, "SpinEdit4=42|je1=0|zk1=1|je2=200|zk2=0.9|je3=800|je5=9000|zk5=0.5"));
  EXPECT_EQ(value("自动编号配置", "商品自动编号当前号码"), "42");
  // The value went from 41 to 42 under the old id, so the row was updated and not deleted and
  // inserted again.
  EXPECT_EQ(c->scalar("SELECT id FROM systemset WHERE name = '商品自动编号当前号码'").toInt(), 5001);
  QStringList tiers;
  for (const auto& t : common::ReadDiscountTiers(*c)) tiers << t.threshold + ":" + t.rate;
  // A threshold of 0 is a tier like the others, and 800 is kept with an empty rate; a missing rate
  // does not end the list, a missing pair does.
  EXPECT_EQ(tiers, QStringList({"0:1", "200:0.9", "800:"}));
  // 76 new settings, three tiers, the old tier gone.
  EXPECT_EQ(c->scalar("SELECT count(*) FROM systemset").toLongLong(), rowsBefore + 76 + 3 - 1);
  // Saving again rewrites the tiers and adds no setting twice.
  ASSERT_TRUE(admin::StoreConfiguration(*c, "je1=50|zk1=0.8"));
  tiers.clear();
  for (const auto& t : common::ReadDiscountTiers(*c)) tiers << t.threshold + ":" + t.rate;
  EXPECT_EQ(tiers, QStringList({"50:0.8"}));
  // The settings now all exist, so only the tiers change the count: three go and one comes, two
  // rows fewer than after the first save.
  EXPECT_EQ(c->scalar("SELECT count(*) FROM systemset").toLongLong(), rowsBefore + 76 + 1 - 1);
}

TEST_F(ConfigurationTest, ASettingStoredWithAnotherCaseIsFoundNotDuplicated) {
  {
    db::Transaction t(*c);
    c->exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (6000, '本单位信息', '单位全名', 'old', '')");
    t.commit();
  }
  // EDIT1 stands for the control written Edit1 elsewhere; it has to lead to row 6000 and not to a
  // second row for the same key.
  ASSERT_TRUE(admin::StoreConfiguration(*c, "EDIT1=new"));
  EXPECT_EQ(c->scalar("SELECT count(*) FROM systemset WHERE name = '单位全名'").toInt(), 1);
  EXPECT_EQ(value("本单位信息", "单位全名"), "new");
}

TEST_F(ConfigurationTest, AFailedSaveLeavesEveryRowAsItWas) {
  // This save creates the setting rows, so the next one needs new ids only for its tiers.
  ASSERT_TRUE(admin::StoreConfiguration(*c, "Edit1=first|je1=10|zk1=0.9"));
  // A counter that is no number makes the tier's id fail halfway through.
  c->exec("UPDATE systemset SET f_value = 'x' WHERE mkey = '标识' AND name = 'systemset'");
  EXPECT_FALSE(admin::StoreConfiguration(*c, "Edit1=second|je1=20|zk1=0.8"));
  // Both checks depend on the whole save being undone: the name must not have become "second", and
  // the old tier must be back although a save replaces the tiers.
  EXPECT_EQ(value("本单位信息", "单位全名"), "first");
  EXPECT_EQ(common::ReadDiscountTiers(*c).size(), 1);
}

TEST_F(ConfigurationTest, XtpzRoundTripOverTheConnection) {
  auto s = session();
  QStringList items;
  // Flags are sent as "true" and the rest as a text made from the control's own name, so a value
  // stored under the wrong key shows up in the comparison.
  for (const auto& setting : common::SettingsCatalogue())
    items << setting.control + "=" + (setting.form == common::SettingForm::Flag ? QString("true") : "v-" + setting.control);
  items << "Edit19=0.1" << "je1=100" << "zk1=0.95" << "je2=300" << "zk2=0.85";
  ASSERT_EQ(call(*s, "xtpz", {items.join("|")}), "true");
  ASSERT_EQ(call(*s, "xtpz", {items.join("|")}), "true");  // counters take the window's value on the second save
  // Ordered by id, the rows come out as the template's row, the catalogue's settings and then the
  // tiers, which is how expected is built. The counter row is left out, as its value depends on
  // the ids used so far.
  const auto rows = s->open(1, "SELECT mkey, name, f_value FROM systemset WHERE mkey <> '标识' ORDER BY id").rows;
  QStringList read;
  for (const auto& r : rows) read << r.at(0).toString() + "/" + r.at(1).toString() + "=" + r.at(2).toString();
  QStringList expected{"启动显示/操作流程=false"};  // the template's row, which the window leaves alone
  for (const auto& setting : common::SettingsCatalogue()) {
    QString v = setting.form == common::SettingForm::Flag ? QString("true") : "v-" + setting.control;
    // The basis setting doesn't store the text it was sent: anything but "true" gives the level
    // basis, as a text without items does.
    if (setting.form == common::SettingForm::DiscountBasis) v = "按会员级别打折";
    expected << setting.group + "/" + setting.key + "=" + v;
  }
  expected << "打折配置/100=0.95" << "打折配置/300=0.85";
  EXPECT_EQ(read, expected);
}

}  // namespace
