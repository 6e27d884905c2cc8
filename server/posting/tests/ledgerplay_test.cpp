// A ledger played from seeds: purchases, borrowings and give-backs, lendings and returns, sales and
// sales returns, transfers, revaluations, losses, reversals of any posted document and now and then a
// year-end, drawn at random on a shop of two stores and three goods, once where negative stock is
// allowed and once where neither negative stock nor a negative cost price is. After every step:
// - the ledger checker is clean, and a call answered "操作失败。" (an unforeseen error) is a finding;
// - every document's journal balances, and assets equal liabilities, equity and the year's result;
// - a refused call changed nothing; a reversal moved every stock row, loan row, partner and subject
//   back by what its posting moved (a reversal that swept a rest into a sweep record is held by the
//   checker instead);
// - on the strict shop no stock row is below 0 pieces, no stock or loan row holds money of the other
//   sign than its pieces or money without pieces, and no purchase is refused for negative stock.
//
// CI plays a few fixed seeds per shop in seconds. LUMORA_LEDGER_SEED=N starts at seed N and
// LUMORA_LEDGER_SEEDS=N plays N seeds from there; a finding names its shop, seed and step.
#include "fixture.h"
#include "server/admin/closing.h"
#include "server/posting/goodsbranches.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/messages.h"
#include "server/posting/money.h"
#include "server/posting/sales.h"
#include "server/posting/shcheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <random>

using namespace posting;
using namespace postingtest;

namespace {

constexpr int kSteps = 90;
constexpr quint32 kFirstSeed = 1;
constexpr int kSeeds = 4;
constexpr const char* kDate = "2024-01-15";

int envInt(const char* name, int fallback) {
  bool ok = false;
  const int n = qgetenv(name).toInt(&ok);
  return ok ? n : fallback;
}

// The figures a reversal must move back, by a readable key.
using Figures = std::map<QString, double>;

Figures figuresOf(const ledger::Snapshot& s) {
  Figures f;
  for (auto it = s.stock.cbegin(); it != s.stock.cend(); ++it) {
    f[QStringLiteral("库存行 %1 kcnumber").arg(it.key())] = it->kcnumber;
    f[QStringLiteral("库存行 %1 kcmoney").arg(it.key())] = it->kcmoney;
  }
  for (auto it = s.loans.cbegin(); it != s.loans.cend(); ++it) {
    f[QStringLiteral("借进借出 %1 jcnumber").arg(it.key())] = it->jcnumber;
    f[QStringLiteral("借进借出 %1 jcmoney").arg(it.key())] = it->jcmoney;
    f[QStringLiteral("借进借出 %1 jjnumber").arg(it.key())] = it->jjnumber;
    f[QStringLiteral("借进借出 %1 jjmoney").arg(it.key())] = it->jjmoney;
  }
  for (auto it = s.customers.cbegin(); it != s.customers.cend(); ++it) {
    f[QStringLiteral("客商 %1 ysmoney").arg(it.key())] = it->ysmoney;
    f[QStringLiteral("客商 %1 yfmoney").arg(it.key())] = it->yfmoney;
    f[QStringLiteral("客商 %1 jf").arg(it.key())] = it->jf;
  }
  for (auto it = s.subjects.cbegin(); it != s.subjects.cend(); ++it) {
    f[QStringLiteral("科目 %1 ljmoney").arg(it.key())] = it->ljmoney;
    f[QStringLiteral("科目 %1 bymoney").arg(it.key())] = it->bymoney;
  }
  return f;
}

// after - before, figure by figure (a figure missing on one side counts 0).
Figures moved(const Figures& before, const Figures& after) {
  Figures d;
  for (const auto& [key, value] : after) d[key] = value - (before.count(key) ? before.at(key) : 0.0);
  for (const auto& [key, value] : before)
    if (!after.count(key)) d[key] = -value;
  return d;
}

// Money and pieces of one row: money of the other sign than the pieces, or money without pieces.
bool signsDisagree(double pieces, double money) {
  if (pieces == 0) return !Negligible(money);
  return (pieces > 0 ? money : -money) < -kAmountNoise * std::max(1.0, std::fabs(money));
}

class Play {
 public:
  Play(quint32 seed, bool strict) : seed_(seed), strict_(strict), random_(seed) {
    books_.openMonth("2024-01-01");
    books_.setting("其它配置", "允许负库存", strict ? "false" : "true");
    books_.setting("其它配置", "不允许成本单价为负数", strict ? "true" : "false");
    stores_ = {books_.store("总店"), books_.store("西街分店")};
    const double prices[] = {100, 60, 25};
    for (double p : prices) goods_.push_back(books_.goods(QStringLiteral("镜架%1").arg(goods_.size() + 1), p));
    for (qint64 s : stores_)
      for (qint64 g : goods_) books_.stock(s, g, 0, 0);
    suppliers_ = {books_.partner("供货商甲", "/供货商"), books_.partner("供货商乙", "/供货商")};
    borrower_ = books_.partner("批发甲", "/批发客户");
    buyer_ = books_.partner("顾客甲", "/零售客户");
    books_.db().exec("UPDATE customer SET jf = 0, xfmoney = 0, gmcs = 0, ysuplimit = 0");
    bank_ = books_.bankSubject();
    cash_ = books_.subjectId("现金");
  }

  void run(int steps) {
    check();
    for (step_ = 1; step_ <= steps && !::testing::Test::HasFailure(); ++step_) {
      const int kind = pick(100);
      if (kind < 2)
        yearEnd();
      else if (kind < 22 && !live_.empty())
        reverse(live_[pick(static_cast<int>(live_.size()))]);
      else
        post(draft());
      check();
    }
    std::cout << shop().toStdString() << ", " << step_ - 1 << " steps: " << tally_.posted << " posted (" << tally_.givenBack
              << " give-backs), " << tally_.refused << " refused, " << tally_.reversed << " reversed, " << tally_.yearEnds
              << " year-ends" << std::endl;
  }

 private:
  struct Posted {
    qint64 id = 0;
    Figures moved;
  };

  QString shop() const { return QStringLiteral("%1 shop, seed %2").arg(QLatin1String(strict_ ? "strict" : "loose")).arg(seed_); }
  QString where() const { return shop() + QStringLiteral(", step %1: %2").arg(step_).arg(what_); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  double cents(int lo, int hi) { return between(lo * 100, hi * 100) / 100.0; }
  qint64 store() { return stores_[pick(2)]; }
  qint64 goods() { return goods_[pick(static_cast<int>(goods_.size()))]; }
  qint64 supplier() { return suppliers_[pick(2)]; }
  double pieces(qint64 s, qint64 g) {
    return books_.real("SELECT kcnumber FROM storegoods WHERE storeid = ? AND goodsid = ?", {s, g});
  }

  QString call(qint64 id, const QString& action) {
    return shcheck(books_.db(), PostRequest{books_.text("SELECT djtype FROM maincheck WHERE id = ?", {id}), QString::number(id),
                                            action, "", "超级用户", kDate});
  }

  // A draft of a type drawn with its weight; quantities of 1 to 4, amounts in cents.
  qint64 draft() {
    const int kind = pick(17);
    const qint64 s = store(), g = goods();
    const double q = between(1, 4);
    auto goodsDoc = [&](const QString& type, const QVariantMap& head, const Line& line) {
      what_ = QStringLiteral("%1 %2 of goods %3 in store %4").arg(type).arg(line.number).arg(line.goodsId).arg(s);
      return books_.goodsDocument(type, s, head, {line});
    };
    if (kind < 4) {
      const double je = q * cents(20, 200);
      return goodsDoc("进货单", {{"customerid", supplier()}, {"cjmoney", je}, {"sfmoney", je}, {"subjectid", bank_}},
                      {g, q, je, je / q});
    }
    if (kind < 6) return goodsDoc("借进单", {{"customerid", supplier()}}, {g, q, 0});
    if (kind < 9) {
      // Mostly what is borrowed, now and then from a store that holds fewer pieces.
      const auto rows = books_.db().query("SELECT customerid, goodsid, jjnumber FROM goodsinout WHERE jjnumber > 0");
      if (rows.empty()) return goodsDoc("借进单", {{"customerid", supplier()}}, {g, q, 0});
      const db::Row& r = rows[pick(static_cast<int>(rows.size()))];
      const double n = between(1, static_cast<int>(r.real("jjnumber")));
      return goodsDoc("借进还出单", {{"customerid", r.integer("customerid")}}, {r.integer("goodsid"), n, 0});
    }
    if (kind < 10) return goodsDoc("借出单", {{"customerid", borrower_}}, {g, q, 0});
    if (kind < 11) {
      const auto rows = books_.db().query("SELECT goodsid, jcnumber FROM goodsinout WHERE customerid = ? AND jcnumber > 0", {borrower_});
      if (rows.empty()) return goodsDoc("借出单", {{"customerid", borrower_}}, {g, q, 0});
      const db::Row& r = rows[pick(static_cast<int>(rows.size()))];
      return goodsDoc("借出还回单", {{"customerid", borrower_}}, {r.integer("goodsid"), double(between(1, int(r.real("jcnumber")))), 0});
    }
    if (kind < 13) {
      const double je = q * cents(50, 400);
      const qint64 id = goodsDoc("零售单", {{"customerid", 0}, {"cjmoney", je}, {"sfmoney", je}, {"subjectid", cash_}}, {g, q, je, je / q});
      books_.db().exec("UPDATE detailcheck SET zk = 1, jf = 0 WHERE checkid = ?", {id});
      return id;
    }
    if (kind < 14) {
      const double je = q * cents(50, 400);
      return goodsDoc("销售退货单",
                      {{"customerid", buyer_}, {"cjmoney", je}, {"sfmoney", je}, {"subjectid", cash_}, {"jfchange", 0.0}},
                      {g, -q, -je, je / q});
    }
    if (kind < 15) {
      const bool repriced = pick(2) == 1;
      const double je = repriced ? q * cents(20, 200) : 0;
      const QString type = repriced ? "变价调拨单" : "同价调拨单";
      what_ = QStringLiteral("%1 %2 of goods %3 from store %4").arg(type).arg(q).arg(g).arg(s);
      return books_.transferDocument(type, s, s == stores_[0] ? stores_[1] : stores_[0], {{g, q, je, je / q}});
    }
    if (kind < 16) {
      // A revaluation of some of the pieces held, at a value that may be anything down to 0.
      const double held = pieces(s, g);
      const double n = held >= 1 ? between(1, static_cast<int>(held)) : 0;
      return goodsDoc("商品调价单", {}, {g, n, n * cents(0, 150)});
    }
    return goodsDoc("报损单", {}, {g, q, 0});
  }

  void post(qint64 id) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books_.db());
    const QString reply = call(id, text::kPost);
    what_ += QStringLiteral(" (%1): %2").arg(id).arg(reply);
    if (reply == text::kFailed) ADD_FAILURE() << where().toStdString();
    if (reply == QStringLiteral("true")) {
      ++tally_.posted;
      if (books_.text("SELECT djtype FROM maincheck WHERE id = ?", {id}) == QStringLiteral("借进还出单")) ++tally_.givenBack;
      live_.push_back({id, moved(figuresOf(before), figuresOf(ledger::TakeSnapshot(books_.db())))});
      return;
    }
    ++tally_.refused;
    expectUnchanged(before);
    if (strict_ && books_.text("SELECT djtype FROM maincheck WHERE id = ?", {id}) == QStringLiteral("进货单") &&
        reply.contains(QStringLiteral("将会出现负库存")))
      ADD_FAILURE() << where().toStdString() << "\na purchase raises the pieces: it is refused for negative stock";
  }

  void reverse(Posted doc) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books_.db());
    const qint64 heads = books_.count("SELECT COUNT(*) FROM maincheck");
    const QString reply = call(doc.id, text::kReverse);
    what_ = QStringLiteral("reversal of %1 %2: %3").arg(books_.text("SELECT djtype FROM maincheck WHERE id = ?", {doc.id})).arg(doc.id).arg(reply);
    if (reply == text::kFailed) ADD_FAILURE() << where().toStdString();
    if (reply != QStringLiteral("true")) {
      expectUnchanged(before);
      return;
    }
    ++tally_.reversed;
    std::erase_if(live_, [&](const Posted& p) { return p.id == doc.id; });
    // A red copy only: no rest was swept, so every figure moved back by exactly what the posting moved.
    if (books_.count("SELECT COUNT(*) FROM maincheck") != heads + 1) return;
    const Figures back = moved(figuresOf(before), figuresOf(ledger::TakeSnapshot(books_.db())));
    QStringList findings;
    for (const auto& [key, value] : back) {
      const double posted = doc.moved.count(key) ? doc.moved.at(key) : 0.0;
      if (!ledger::Agree(posted + value, 0, std::fabs(posted) + std::fabs(value)))
        findings << QStringLiteral("%1: posting moved %2, reversal %3").arg(key).arg(posted).arg(value);
    }
    for (const auto& [key, value] : doc.moved)
      if (!back.count(key) && !Negligible(value)) findings << QStringLiteral("%1: posting moved %2, reversal nothing").arg(key).arg(value);
    EXPECT_TRUE(findings.isEmpty()) << where().toStdString() << "\n" << findings.join("\n").toStdString();
  }

  void yearEnd() {
    what_ = QStringLiteral("year-end");
    ASSERT_EQ(admin::njc(books_.db()), admin::kYearClosed) << where().toStdString();
    books_.openMonth("2024-01-01");
    live_.clear();
    ++tally_.yearEnds;
  }

  void expectUnchanged(const ledger::Snapshot& before) {
    const QStringList changed = ledger::CompareRestored(books_.db(), before, 0);
    EXPECT_TRUE(changed.isEmpty()) << where().toStdString() << "\na refused call changed\n" << changed.join("\n").toStdString();
  }

  void check() {
    const QStringList findings = ledger::CheckLedger(books_.db());
    EXPECT_TRUE(findings.isEmpty()) << where().toStdString() << "\n" << findings.join("\n").toStdString();
    // Debits equal credits in every document's journal: assets and costs on one side.
    const QString side = QStringLiteral("(CASE WHEN s.class LIKE '/资产类%' OR s.class LIKE '/费用成本类%' THEN 1 ELSE -1 END)");
    for (const db::Row& r : books_.db().query(
             QStringLiteral("SELECT j.checkid, SUM(%1 * (COALESCE(j.zjmoney, 0) - COALESCE(j.jsmoney, 0))) AS net, "
                            "SUM(abs(COALESCE(j.zjmoney, 0)) + abs(COALESCE(j.jsmoney, 0))) AS scale "
                            "FROM subchange j JOIN subject s ON s.id = j.subjectid GROUP BY j.checkid")
                 .arg(side)))
      EXPECT_TRUE(ledger::Agree(r.real("net"), 0, r.real("scale")))
          << where().toStdString() << "\nthe journal of " << r.integer("checkid") << " is off by " << r.real("net");
    const auto sheet = books_.db().queryOne(
        QStringLiteral("SELECT SUM(%1 * ljmoney) AS net, SUM(abs(ljmoney)) AS scale FROM subject s").arg(side));
    EXPECT_TRUE(ledger::Agree(sheet->real("net"), 0, sheet->real("scale")))
        << where().toStdString() << "\nassets less liabilities, equity and the result: " << sheet->real("net");
    if (!strict_) return;
    for (const db::Row& r : books_.db().query("SELECT storeid, goodsid, kcnumber, kcmoney FROM storegoods"))
      EXPECT_TRUE(r.real("kcnumber") >= 0 && !signsDisagree(r.real("kcnumber"), r.real("kcmoney")))
          << where().toStdString() << "\nstore " << r.integer("storeid") << " goods " << r.integer("goodsid") << ": "
          << r.real("kcnumber") << " pieces worth " << r.real("kcmoney");
    for (const db::Row& r : books_.db().query("SELECT customerid, goodsid, jcnumber, jcmoney, jjnumber, jjmoney FROM goodsinout")) {
      EXPECT_FALSE(signsDisagree(r.real("jcnumber"), r.real("jcmoney")))
          << where().toStdString() << "\nlent to " << r.integer("customerid") << " goods " << r.integer("goodsid") << ": "
          << r.real("jcnumber") << " pieces worth " << r.real("jcmoney");
      EXPECT_FALSE(signsDisagree(r.real("jjnumber"), r.real("jjmoney")))
          << where().toStdString() << "\nborrowed from " << r.integer("customerid") << " goods " << r.integer("goodsid") << ": "
          << r.real("jjnumber") << " pieces worth " << r.real("jjmoney");
    }
  }

  quint32 seed_;
  bool strict_;
  std::mt19937 random_;
  Books books_;
  std::vector<qint64> stores_, goods_, suppliers_;
  qint64 borrower_ = 0, buyer_ = 0, bank_ = 0, cash_ = 0;
  std::vector<Posted> live_;  // posted and not reversed, in posting order
  int step_ = 0;
  QString what_;
  struct {
    int posted = 0, givenBack = 0, refused = 0, reversed = 0, yearEnds = 0;
  } tally_;
};

class LedgerPlay : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    InstallSaleBranches();
    InstallGoodsBranches();
  }
};

TEST_P(LedgerPlay, EveryStepKeepsTheBooks) {
  const int first = envInt("LUMORA_LEDGER_SEED", kFirstSeed);
  const int seeds = envInt("LUMORA_LEDGER_SEEDS", kSeeds);
  for (int seed = first; seed < first + seeds && !HasFailure(); ++seed) Play(static_cast<quint32>(seed), GetParam()).run(kSteps);
}

INSTANTIATE_TEST_SUITE_P(Shops, LedgerPlay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Strict" : "NegativeStockAllowed"; });

}  // namespace
