// Ready conditions on the demo shop: the start-up reminders open their queries one after the other
// with the rows they are meant to find, and the main window's preset commands do the same.
#include "../../tests/clientfixture.h"

#include "client/query/querycommands.h"
#include "client/query/querypresets.h"
#include "client/query/tfquery.h"
#include "client/widgets/stringgrid.h"
#include "common/calendar.h"
#include "server/demo/demodata.h"
#include "server/demo/tests/demoshopcache.h"
#include "server/records/wire/methods.h"
#include "testsupport/qtprint.h"

#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>

#include <ostream>

namespace {

// What a query window showed when the script found it.
struct Seen {
  QString kind, arg, condition;
  QStringList names;  // the partners listed, sorted
  bool connectorsEnabled = false;
};

class PresetTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    demotest::makeSmallShop(root.path(), 7);
    records::registerMethods();
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    c.exec("INSERT INTO customer (id, number, name, class, Birthday, nlsr, hyjb, iffc, fcrq, txrq, ysmoney, yfmoney, ysuplimit, yfuplimit, ystime, yftime) VALUES "
           "(901, 'T901', '生日甲', '/零售客户', '1990-03-01', '', '3', '', '', '', 0, 0, NULL, NULL, '', ''),"
           "(902, 'T902', '农历乙', '/零售客户', '1985-07-07', '01-21', '1', '', '', '', 0, 0, NULL, NULL, '', ''),"
           "(903, 'T903', '年份丙', '/零售客户', '2003-01-15', '', '5', '', '', '', 0, 0, NULL, NULL, '', ''),"
           "(904, 'T904', '复查丁', '/零售客户', '', '', '', '是', '2024-02-27', '', 0, 0, NULL, NULL, '', ''),"
           "(905, 'T905', '复查戊', '/零售客户', '', '', '', '否', '2024-02-27', '', 0, 0, NULL, NULL, '', ''),"
           "(906, 'T906', '超额己', '/批发客户', '', '', '', '', '', '2024-02-27', 500, 0, 100, NULL, '2024-02-20', ''),"
           "(907, 'T907', '限内庚', '/批发客户', '', '', '', '', '', '2024-02-27', 50, 0, 100, NULL, '', ''),"
           "(908, 'T908', '提醒辛', '/供货商', '', '', '', '', '', '2024-02-27', 0, 80, NULL, NULL, '', '2024-03-10'),"
           "(909, 'T909', '无年壬', '/零售客户', '03-01', '', '4', '', '', '', 0, 0, NULL, NULL, '', ''),"
           "(910, 'T910', '农历癸', '/零售客户', '', '1979-01-21', '2', '', '', '', 0, 0, NULL, NULL, '', '')");
    startServer();
    // Registered before the main window is built, as the program does: the window enables its
    // commands from what is registered when it is made.
    query::registerQueryWindow();
    query::registerQueryPresets();
    makeClient();
  }
  void TearDown() override {
    query::unregisterQueryPresets();
    client::unregisterCommandWindow("TFquery");
    ClientTest::TearDown();
  }

  void setting(const QString& name, const QString& value) {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    c.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES ((SELECT coalesce(max(id), 0) + 1 FROM systemset), '启动配置', ?, ?, '')",
           {name, value});
  }

  // The next query window: what it shows, then it is closed.
  void expectQuery(std::vector<Seen>& seen) {
    script.then([&seen](QWidget* w) {
      auto* q = qobject_cast<TFquery*>(w);
      ASSERT_NE(q, nullptr) << w->windowTitle().toStdString();
      Seen s{q->QueryKind, q->QueryArg, q->Memo1->toPlainText(), names(*q), q->RadioButton1->isEnabled()};
      seen.push_back(s);
      q->findChild<QToolButton*>("CloseButton")->click();
    });
  }

  // The cells under the name column of the filled rows.
  static QStringList names(TFquery& q) {
    widgets::StringGrid* g = q.StringGrid1;
    int column = -1;
    for (int c = 0; c < g->colCount(); ++c)
      if (g->cell(c, 0) == "全名" || g->cell(c, 0) == "客商全名" || g->cell(c, 0) == "商品全名") column = c;
    QStringList out;
    if (column < 0) return out;
    for (int r = 1; r < g->rowCount(); ++r)
      if (!g->cell(g->fixedCols() - 1, r).isEmpty()) out << g->cell(column, r);
    out.sort();
    return out;
  }

  // A birthday, kept with or without its year, falls on the day mm-dd.
  static bool fallsOn(const QString& birthday, const QString& mmdd) {
    return birthday == mmdd || birthday.endsWith("-" + mmdd);
  }

  // The names of the customers a predicate picks, read straight from the account set.
  QStringList customersWhere(const std::function<bool(const db::Row&)>& pick) {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
    QStringList out;
    for (const db::Row& r : c.query("SELECT * FROM customer")) {
      if (pick(r)) out << r.text("name");
    }
    out.sort();
    return out;
  }
};

// A preset fills the edits of its kind by their labels; parts it leaves out name no edit.
TEST(PresetEdits, SplitByKind) {
  using Edits = QList<QPair<QString, QString>>;
  EXPECT_EQ(query::presetEdits("配镜记录查询", "K01:测试客户"), (Edits{{"客户编号", "K01"}, {"客户全名", "测试客户"}}));
  EXPECT_EQ(query::presetEdits("短信收发记录查询", "K01:王五:13800000000"),
            (Edits{{"客户编号", "K01"}, {"客户全名", "王五"}, {"手机号码", "13800000000"}}));
  EXPECT_EQ(query::presetEdits("职员验光次数查询", "张三:2024-01-01:2024-01-31"),
            (Edits{{"职员姓名", "张三"}, {"起始日期", "2024-01-01"}, {"终止日期", "2024-01-31"}}));
  EXPECT_TRUE(query::presetEdits("库存查询", "张三:2024-01-01").isEmpty());
  EXPECT_TRUE(query::presetEdits("配镜记录查询", "").isEmpty());
}

TEST_F(PresetTest, StartupRemindersOpenTheirQueriesInTheirOrderWithTheRowsTheyLookFor) {
  // Three days ahead of 2024-02-27 is 03-01, the 21st of the first lunar month.
  ASSERT_EQ(common::LunarDateText(QDate(2024, 3, 1)), "01-21");
  setting("是否显示需复查的客户", "true");
  setting("是否显示今天过生日的客户", "true");
  setting("客户生日提前提醒天数", "3");
  setting("是否显示超额应收应付款", "true");
  setting("是否显示超期应收应付款", "true");
  setting("是否显示需提醒的供货商", "false");  // present but off
  setting("是否显示需提醒的批发客户", "TRUE");  // a flag is exactly "true"

  std::vector<Seen> seen;
  confirmAddress();
  login("超级用户");
  confirmDate("2024-02-27");
  for (int i = 0; i < 4; ++i) expectQuery(seen);
  main->start();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);
  ASSERT_EQ(seen.size(), 4u);

  // Overdue: a deadline on or before the date; an empty deadline is none.
  EXPECT_EQ(seen[0].kind, "应收应付查询");
  EXPECT_EQ(seen[0].names, customersWhere([](const db::Row& r) {
              const bool balance = r.real("ysmoney") != 0 || r.real("yfmoney") != 0;
              const auto due = [&](const char* column) { return !r.text(column).isEmpty() && r.text(column) <= "2024-02-27"; };
              return balance && (due("ystime") || due("yftime"));
            }));
  EXPECT_TRUE(seen[0].names.contains("超额己"));
  EXPECT_FALSE(seen[0].names.contains("限内庚"));

  // Over the limit: a balance above a limit that is set.
  EXPECT_EQ(seen[1].kind, "应收应付查询");
  EXPECT_EQ(seen[1].condition, "应收款 [大于] 应收上限 [或者] 应付款 [大于] 应付上限");
  EXPECT_EQ(seen[1].names, customersWhere([](const db::Row& r) {
              const bool balance = r.real("ysmoney") != 0 || r.real("yfmoney") != 0;
              return balance && ((!r.isNull("ysuplimit") && r.real("ysmoney") > r.real("ysuplimit")) ||
                                 (!r.isNull("yfuplimit") && r.real("yfmoney") > r.real("yfuplimit")));
            }));
  EXPECT_TRUE(seen[1].names.contains("超额己"));

  // Birthdays on 03-01 by the calendar or on 01-21 by the lunar calendar, kept with or without the
  // year; a customer born in January 2003 ("2003-01-15" holds "03-01") is not one of them.
  EXPECT_EQ(seen[2].kind, "往来客商查询");
  EXPECT_EQ(seen[2].arg, "查询今天生日的客户");
  EXPECT_EQ(seen[2].condition,
            "(生日 [等于] '03-01' [或者] 生日 [包含] '-03-01'\n [或者] 农历生日 [等于] '01-21' [或者] 农历生日 [包含] '-01-21')");
  EXPECT_TRUE(seen[2].connectorsEnabled);
  EXPECT_EQ(seen[2].names, customersWhere([](const db::Row& r) {
              return fallsOn(r.text("Birthday"), "03-01") || fallsOn(r.text("nlsr"), "01-21");
            }));
  for (const char* name : {"生日甲", "农历乙", "无年壬", "农历癸"}) EXPECT_TRUE(seen[2].names.contains(name)) << name;
  EXPECT_FALSE(seen[2].names.contains("年份丙"));

  EXPECT_EQ(seen[3].arg, "查询今天需复查的客户");
  EXPECT_EQ(seen[3].names, QStringList{"复查丁"});
  EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(PresetTest, PresetCommandsOpenTheirConditionsAndStaySilentWithoutTheRight) {
  setting("会员级别", "3");
  setting("客户生日提前提醒天数", "3");
  confirmAddress();
  login("超级用户");
  confirmDate("2024-02-27");
  main->start();
  ASSERT_TRUE(script.done());
  main->UpdateCommands();
  for (const char* control : {"N48", "N183", "N184", "N157", "N204", "N120"}) EXPECT_TRUE(main->commandAvailable(control)) << control;

  std::vector<Seen> seen;
  for (int i = 0; i < 4; ++i) expectQuery(seen);
  main->PerformClick("N184");  // 过生日的客户: level 3 and above
  main->PerformClick("N157");  // 需提醒的供货商
  main->PerformClick("N204");  // 需提醒的批发客户
  main->PerformClick("N48");   // 应收应付
  ASSERT_TRUE(script.done());
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].condition,
            "(生日 [等于] '03-01' [或者] 生日 [包含] '-03-01'\n [或者] 农历生日 [等于] '01-21' [或者] 农历生日 [包含] '-01-21')"
            "\n [并且] 会员级别 [大于等于] '3'");
  EXPECT_EQ(seen[0].names, customersWhere([](const db::Row& r) {
              return (fallsOn(r.text("Birthday"), "03-01") || fallsOn(r.text("nlsr"), "01-21")) && r.text("hyjb") >= "3";
            }));
  EXPECT_TRUE(seen[0].names.contains("生日甲"));
  EXPECT_TRUE(seen[0].names.contains("无年壬"));
  EXPECT_FALSE(seen[0].names.contains("农历乙"));
  EXPECT_EQ(seen[1].arg, "查询需提醒的供货商");
  EXPECT_EQ(seen[1].names, QStringList{"提醒辛"});
  EXPECT_EQ(seen[2].arg, "查询需提醒的批发客户");
  EXPECT_EQ(seen[2].names, (QStringList{"超额己", "限内庚"}));
  EXPECT_EQ(seen[3].kind, "应收应付查询");
  EXPECT_EQ(seen[3].condition, "(应收款 [不等于] 0 [或者] 应付款 [不等于] 0)");
  EXPECT_EQ(seen[3].names, customersWhere([](const db::Row& r) { return r.real("ysmoney") != 0 || r.real("yfmoney") != 0; }));

  // An operator without 往来客商查询权限: the preset commands show nothing at all, 客商查询 refuses.
  {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    c.exec("INSERT INTO userinfo (id, number, name, f_password) VALUES (60, '60', '收银员', '')");
  }
  main->UserName = "收银员";
  for (const char* control : {"N183", "N184", "N157", "N204"}) main->PerformClick(control);
  EXPECT_TRUE(messages->texts().isEmpty());
  main->PerformClick("N120");
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您没有此项操作的权限。"});
  EXPECT_EQ(script.strays(), 0);
}

// The alarm the reminder opens runs at show and lists the goods whose stock over all stores is under
// the lower limit.
TEST_F(PresetTest, TheLowerLimitReminderOpensItsAlarm) {
  setting("是否显示库存下限报警", "true");
  setting("是否显示库存上限报警", "false");
  QStringList low;
  {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    c.exec("UPDATE goods SET downlimit = NULL, uplimit = NULL");
    for (const db::Row& r : c.query("SELECT goods.id, goods.name, sum(storegoods.kcnumber) AS kc FROM goods, storegoods "
                                    "WHERE storegoods.goodsid = goods.id GROUP BY goods.id, goods.name ORDER BY goods.id LIMIT 2")) {
      c.exec("UPDATE goods SET downlimit = ?, uplimit = ? WHERE id = ?", {r.real("kc") + 1, r.real("kc") + 10, r.integer("id")});
      low << r.text("name");
    }
  }
  ASSERT_EQ(low.size(), 2);
  low.sort();
  std::vector<Seen> seen;
  confirmAddress();
  login("超级用户");  // holds 库存下限报警权限
  confirmDate("2024-02-27");
  expectQuery(seen);
  main->start();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, "库存下限报警");
  EXPECT_EQ(seen[0].names, low);
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
}

TEST_F(PresetTest, ALeadDaysSettingThatIsNoNumberOpensNothing) {
  setting("是否显示今天过生日的客户", "true");
  setting("客户生日提前提醒天数", "三");
  confirmAddress();
  login("超级用户");
  confirmDate("2024-02-27");
  main->start();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);
  ASSERT_EQ(messages->texts().size(), 1);
  EXPECT_TRUE(messages->texts().first().contains("三")) << messages->texts().first().toStdString();
}

}  // namespace
