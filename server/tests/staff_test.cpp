// Staff sign-in by card and the salary copy, over the transport as the client calls them.
#include "adminfixture.h"

#include "common/settings.h"

#include <latch>
#include <thread>

using namespace admintest;

namespace {

class StaffTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    auto db = database();
    db::Transaction t(*db);
    db->exec("INSERT INTO employee (id, number, name, qdkh) VALUES (1, '01', '王芳', '1001'), (2, '02', '李强', '1002'), "
             "(3, '03', '赵六', NULL), (4, '04', '钱七', '')");
    db->exec("UPDATE systemset SET f_value = '4' WHERE mkey = '标识' AND name = 'employee'");
    t.commit();
  }
  qint64 count(const QString& sql, const QVariantList& params = {}) {
    return database()->scalar(sql, params).toLongLong();
  }
  QStringList timebook() {
    QStringList out;
    for (const db::Row& r : database()->query("SELECT id, rq, employeeid, qdtime, bsmc FROM timebook ORDER BY id"))
      out << QStringList{r.text("id"), r.text("rq"), r.text("employeeid"), r.text("qdtime"), r.text("bsmc")}.join('|');
    return out;
  }
  void setCounter(const QString& table, const QString& value) {
    auto db = database();
    db::Transaction t(*db);
    common::WriteSetting(*db, "标识", table, value);
    t.commit();
  }
  qint64 counter(const QString& table) { return common::CounterValue(*database(), table).value_or(-1); }
};

TEST_F(StaffTest, SignInRecordsOneRowPerDateStaffAndSlot) {
  auto c = session();
  struct Case {
    const char* text;
    const char* reply;
    int rows;  // timebook rows afterwards
  };
  const Case cases[] = {
      {"2024-03-05|08:01:02|1001|上午上班", "王芳上午上班【2024-03-05 08:01:02】", 1},
      {"2024-03-05|08:03:00|1001|上午上班", "王芳上午上班已刷卡。", 1},
      {"2024-03-05|12:00:10|1001|上午下班", "王芳上午下班【2024-03-05 12:00:10】", 2},
      {"2024-03-06|08:00:00|1001|上午上班", "王芳上午上班【2024-03-06 08:00:00】", 3},
      {"2024-03-05|08:02:00|1002|上午上班", "李强上午上班【2024-03-05 08:02:00】", 4},
      {"2024-03-05|08:02:00|9999|上午上班", "签到卡号不正确，请重新输入。", 4},
      // 赵六 has no card and 钱七 an empty one: an empty card signs in nobody.
      {"2024-03-05|08:02:00||上午上班", "签到卡号不正确，请重新输入。", 4},
      {"2024-03-05|08:02:00|1001", "false", 4},
      {"", "false", 4},
      {"2024-5-1|08:05:00|1002|下午上班", "false", 4},
      {"2024-02-30|08:05:00|1002|下午上班", "false", 4},
      {"2024-03-05|8:05:00|1002|下午上班", "false", 4},
      {"2024-03-05|08:65:00|1002|下午上班", "false", 4},
      // Card and slot are values: a quote cannot widen the lookup.
      {"2024-03-05|08:05:00|' OR '1'='1|下午上班", "签到卡号不正确，请重新输入。", 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(call(*c, "zyqd", {k.text}), k.reply);
    EXPECT_EQ(count("SELECT COUNT(*) FROM timebook"), k.rows);
  }
  // Ids from the counter; date and time as sent.
  EXPECT_EQ(timebook(), QStringList({"1|2024-03-05|1|08:01:02|上午上班", "2|2024-03-05|1|12:00:10|上午下班",
                                     "3|2024-03-06|1|08:00:00|上午上班", "4|2024-03-05|2|08:02:00|上午上班"}));
  EXPECT_EQ(counter("timebook"), 4);
}

// Two card readers swiping the same card at the same moment: one row, one confirmation.
TEST_F(StaffTest, TwoSwipesAtOnceGiveOneRowAndOneConfirmation) {
  const QStringList slots{"上午上班", "上午下班", "下午上班", "下午下班", "晚上上班", "晚上下班"};
  for (const QString& slot : slots) {
    const QString text = "2024-03-05|08:00:00|1002|" + slot;
    std::latch start(2);
    QString ra, rb;
    // Each reader's connection is made and used in its own thread.
    std::thread ta([&] {
      auto a = session();
      start.arrive_and_wait();
      ra = call(*a, "zyqd", {text});
    });
    std::thread tb([&] {
      auto b = session();
      start.arrive_and_wait();
      rb = call(*b, "zyqd", {text});
    });
    ta.join();
    tb.join();
    QStringList replies{ra, rb};
    replies.sort();
    EXPECT_EQ(replies, QStringList({"李强" + slot + "【2024-03-05 08:00:00】", "李强" + slot + "已刷卡。"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM timebook WHERE bsmc = ?", {slot}), 1);
  }
}

TEST_F(StaffTest, SalaryCopyReplacesTheTargetMonthUnderConsecutiveIds) {
  auto db = database();
  db->exec("ALTER TABLE pay ADD COLUMN ABCYF1 REAL");
  // 2024-1: two rows; 2024-2: one old row; the counter stands at 40.
  db->exec("INSERT INTO pay (id, nf, yf, Employeename, yfmoney, ykmoney, sfmoney, ABCYF1) VALUES "
           "(10, '2024', '1', '王芳', 3000, 100, 2900, 55), (11, '2024', '1', '李强', 2500, 0, 2500, NULL), "
           "(12, '2024', '2', '旧行', 1, 1, 1, 1)");
  setCounter("pay", "40");
  auto c = session();
  auto rows = [&](const QString& nf, const QString& yf) {
    QStringList out;
    for (const db::Row& r : database()->query(
             "SELECT id, Employeename, yfmoney, ykmoney, sfmoney, ABCYF1 FROM pay WHERE nf = ? AND yf = ? ORDER BY id", {nf, yf}))
      out << QStringList{r.text("id"), r.text("Employeename"), r.text("yfmoney"), r.text("ykmoney"), r.text("sfmoney"),
                         r.text("ABCYF1")}
                 .join('|');
    return out;
  };

  // An empty source keeps the target.
  EXPECT_EQ(call(*c, "copygz", {"2023|12|2024|2"}), "true");
  EXPECT_EQ(rows("2024", "2"), QStringList{"12|旧行|1|1|1|1"});
  EXPECT_EQ(counter("pay"), 40);

  // A target with rows is replaced; the added column goes along.
  EXPECT_EQ(call(*c, "copygz", {"2024|1|2024|2"}), "true");
  EXPECT_EQ(rows("2024", "2"), QStringList({"41|王芳|3000|100|2900|55", "42|李强|2500|0|2500|"}));
  EXPECT_EQ(rows("2024", "1"), QStringList({"10|王芳|3000|100|2900|55", "11|李强|2500|0|2500|"}));
  EXPECT_EQ(counter("pay"), 42);

  // Onto itself: the month keeps its rows, under new ids.
  EXPECT_EQ(call(*c, "copygz", {"2024|2|2024|2"}), "true");
  EXPECT_EQ(rows("2024", "2"), QStringList({"43|王芳|3000|100|2900|55", "44|李强|2500|0|2500|"}));
  EXPECT_EQ(counter("pay"), 44);

  // A short text changes nothing.
  EXPECT_EQ(call(*c, "copygz", {"2024|1|2024"}), "false");
  EXPECT_EQ(count("SELECT COUNT(*) FROM pay"), 4);
}

TEST_F(StaffTest, SalaryCopyNeedsTheSalaryRightAndSignInNone) {
  const qint64 clerk = addUser("店员", "05");
  const qint64 payroll = addUser("会计", "06");
  auto admin = session();
  ASSERT_EQ(call(*admin, "userright", {QString::number(payroll), "工资管理权限=true", "", ""}), "true");
  database()->exec("INSERT INTO pay (id, nf, yf, Employeename) VALUES (1, '2024', '1', '王芳')");
  setCounter("pay", "1");

  auto c = session("店员");
  const auto [kind, message] = failure([&] { c->call("copygz", {"2024|1|2024|2"}); });
  EXPECT_NE(kind, "answered");
  EXPECT_TRUE(message.contains(kNoRight)) << message.toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM pay"), 1);
  EXPECT_EQ(call(*c, "zyqd", {"2024-03-05|08:00:00|1001|上午上班"}), "王芳上午上班【2024-03-05 08:00:00】");

  auto p = session("会计");
  EXPECT_EQ(call(*p, "copygz", {"2024|1|2024|2"}), "true");
  EXPECT_EQ(count("SELECT COUNT(*) FROM pay WHERE nf = '2024' AND yf = '2'"), 1);
  (void)clerk;
}

}  // namespace
