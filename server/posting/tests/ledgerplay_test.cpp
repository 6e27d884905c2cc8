// A ledger played from seeds: purchases, borrowings, give-backs and conversions to purchases,
// lendings, take-backs and conversions to sales, sales and sales returns, transfers, revaluations,
// losses, reversals of any posted document (half of them of a type whose reversal can empty a row:
// 进货单, 商品调价单, 借进单, 借出单) and now and then a year-end, drawn at random on a shop of two
// stores and three goods, on three shops: where negative stock is allowed; where neither negative
// stock nor a negative cost price is (strict); and where negative stock is not allowed but a negative
// cost is (the demo's settings). The last two open with a row an earlier version left at -2 / -130.
// After every step:
// - the ledger checker is clean, and a call answered "操作失败。" (an unforeseen error) is a finding;
// - every document's journal balances, and assets equal liabilities, equity and the year's result;
// - no stock row, and no partner's loan rows of one goods taken together, hold money without pieces;
// - a refused call changed nothing, and no give-back, take-back or conversion drawn within what the
//   partner's rows of the goods hold together is refused for the quantity; a reversal moved every stock
//   row, loan pair, partner and subject
//   back by what its posting moved, up to what its sweep record moved (read from its lines and journal);
// - where negative stock is not allowed no purchase is refused for negative stock, no row goes below
//   0 pieces (the opening row may only rise), and a reversal that takes goods out leaves no row it
//   lowered worth less than nothing;
// - on the strict shop no stock row, and on every shop no loan pair, holds money of the other sign
//   than its pieces.
//
// CI plays a few fixed seeds per shop (1 to 4 and kRuleSeeds) in seconds. LUMORA_LEDGER_SEED=N starts at seed N and
// LUMORA_LEDGER_SEEDS=N plays N seeds from there; each seed stops at its first finding, which names
// its shop, seed and step, and the run goes on with the next seed and ends with the list of failing
// seeds.
#include "fixture.h"
#include "common/sweeprecords.h"
#include "server/admin/closing.h"
#include "server/posting/goodsbranches.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/messages.h"
#include "server/posting/money.h"
#include "server/posting/sales.h"
#include "server/posting/shcheck.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>
#include <iostream>
#include <map>
#include <random>
#include <set>

using namespace posting;
using namespace postingtest;

namespace {

constexpr int kSteps = 90;
constexpr quint32 kFirstSeed = 1;
constexpr int kSeeds = 4;
// Seeds CI plays beside the first ones, each found by undoing a rule (server/posting/README.md lists
// which seed fails without which rule): 7, the sweep of a 商品调价单 reversal on the shops that refuse
// negative stock; 22 and 36, the sweep of a loan pair emptied by a reversal; 33, the put-back sweep and
// the value test of a reversal that takes goods out; 34, the rest a posting keeps on its line on the
// shops that refuse negative stock; 65, the loan pairs' value test on every shop.
constexpr int kRuleSeeds[] = {7, 22, 33, 34, 36, 65};
constexpr const char* kDate = "2024-01-15";
// The documents that take goods off a partner's loan rows.
const QStringList kTakings{"借进还出单", "借出还回单", "借进转进货单", "借转销售单"};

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

enum class Shop { NegativeStockAllowed, Strict, Demo };

class Play {
 public:
  Play(quint32 seed, Shop shop) : seed_(seed), shop_(shop), random_(seed) {
    books_.openMonth("2024-01-01");
    books_.setting("其它配置", "允许负库存", shop == Shop::NegativeStockAllowed ? "true" : "false");
    books_.setting("其它配置", "不允许成本单价为负数", shop == Shop::Strict ? "true" : "false");
    stores_ = {books_.store("总店"), books_.store("西街分店")};
    const double prices[] = {100, 60, 25};
    for (double p : prices) goods_.push_back(books_.goods(QStringLiteral("镜架%1").arg(goods_.size() + 1), p));
    for (qint64 s : stores_)
      for (qint64 g : goods_) {
        // Where negative stock is not allowed, a give-back of an earlier version left one row below 0.
        const bool legacy = shop != Shop::NegativeStockAllowed && s == stores_[1] && g == goods_[0];
        books_.stock(s, g, legacy ? -2 : 0, legacy ? -130 : 0);
      }
    suppliers_ = {books_.partner("供货商甲", "/供货商"), books_.partner("供货商乙", "/供货商")};
    borrower_ = books_.partner("批发甲", "/批发客户");
    buyer_ = books_.partner("顾客甲", "/零售客户");
    books_.db().exec("UPDATE customer SET jf = 0, xfmoney = 0, gmcs = 0, ysuplimit = 0");
    bank_ = books_.bankSubject();
    cash_ = books_.subjectId("现金");
  }

  // Plays up to steps steps; stops at the first finding and answers it (empty when there is none).
  QString run(int steps) {
    check();
    for (step_ = 1; step_ <= steps && finding_.isEmpty(); ++step_) {
      const int kind = pick(100);
      if (kind < 2)
        yearEnd();
      else if (kind < 5)
        openingLoan();
      else if (kind < 25 && !live_.empty())
        reverse(reversalPick());
      else
        post(draft());
      if (finding_.isEmpty()) check();
    }
    std::cout << shopName().toStdString() << ", " << step_ - 1 << " steps: " << tally_.posted << " posted (" << tally_.givenBack
              << " give-backs, " << tally_.fromSecondRows << " from a pair of more rows), " << tally_.refused << " refused, "
              << tally_.reversed << " reversed (" << tally_.swept << " swept), " << tally_.openings << " opening loan rows, "
              << tally_.yearEnds << " year-ends" << std::endl;
    return finding_;
  }

 private:
  struct Posted {
    qint64 id = 0;
    Figures moved;
  };

  bool strict() const { return shop_ == Shop::Strict; }
  bool negativeStock() const { return shop_ == Shop::NegativeStockAllowed; }
  QString shopName() const {
    const char* names[] = {"loose", "strict", "demo"};
    return QStringLiteral("%1 shop, seed %2").arg(QLatin1String(names[int(shop_)])).arg(seed_);
  }
  QString where() const { return shopName() + QStringLiteral(", step %1: %2").arg(step_).arg(what_); }
  // The first finding of the seed ends it.
  void fail(const QString& text) {
    if (finding_.isEmpty()) finding_ = where() + QLatin1Char('\n') + text;
  }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  double cents(int lo, int hi) { return between(lo * 100, hi * 100) / 100.0; }
  qint64 store() { return stores_[pick(2)]; }
  qint64 goods() { return goods_[pick(static_cast<int>(goods_.size()))]; }
  qint64 supplier() { return suppliers_[pick(2)]; }
  double pieces(qint64 s, qint64 g) {
    return books_.real("SELECT kcnumber FROM storegoods WHERE storeid = ? AND goodsid = ?", {s, g});
  }
  QString typeOf(qint64 id) { return books_.text("SELECT djtype FROM maincheck WHERE id = ?", {id}); }

  QString call(qint64 id, const QString& action) {
    return shcheck(books_.db(), PostRequest{typeOf(id), QString::number(id), action, "", "超级用户", kDate});
  }

  // Half the reversals take a document of a type whose reversal can leave a row emptied by later
  // documents: a purchase, a revaluation, a borrowing or a lending.
  Posted reversalPick() {
    static const QStringList emptying{"进货单", "商品调价单", "借进单", "借出单"};
    std::vector<Posted> some;
    if (pick(2) == 0)
      for (const Posted& p : live_)
        if (emptying.contains(typeOf(p.id))) some.push_back(p);
    const std::vector<Posted>& from = some.empty() ? live_ : some;
    return from[pick(static_cast<int>(from.size()))];
  }

  // A draft of a type drawn with its weight; quantities of 1 to 4, amounts in cents.
  qint64 draft() {
    const int kind = pick(19);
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
      const auto rows = books_.db().query(
          "SELECT customerid, goodsid, SUM(jjnumber) AS jjnumber FROM goodsinout GROUP BY customerid, goodsid HAVING SUM(jjnumber) > 0");
      if (rows.empty()) return goodsDoc("借进单", {{"customerid", supplier()}}, {g, q, 0});
      const db::Row& r = rows[pick(static_cast<int>(rows.size()))];
      const double n = between(1, static_cast<int>(r.real("jjnumber")));
      return goodsDoc("借进还出单", {{"customerid", r.integer("customerid")}}, {r.integer("goodsid"), n, 0});
    }
    if (kind < 10) return goodsDoc("借出单", {{"customerid", borrower_}}, {g, q, 0});
    if (kind < 11) {
      const auto rows = books_.db().query(
          "SELECT goodsid, SUM(jcnumber) AS jcnumber FROM goodsinout WHERE customerid = ? GROUP BY goodsid HAVING SUM(jcnumber) > 0", {borrower_});
      if (rows.empty()) return goodsDoc("借出单", {{"customerid", borrower_}}, {g, q, 0});
      const db::Row& r = rows[pick(static_cast<int>(rows.size()))];
      return goodsDoc("借出还回单", {{"customerid", borrower_}}, {r.integer("goodsid"), double(between(1, int(r.real("jcnumber")))), 0});
    }
    if (kind < 12) {
      // A conversion: lent goods sold to the borrower, or borrowed goods bought from the lender.
      const bool sale = pick(2) == 0;
      const auto rows = sale ? books_.db().query("SELECT customerid, goodsid, SUM(jcnumber) AS n FROM goodsinout WHERE customerid = ? "
                                                 "GROUP BY customerid, goodsid HAVING SUM(jcnumber) > 0",
                                                 {borrower_})
                             : books_.db().query("SELECT customerid, goodsid, SUM(jjnumber) AS n FROM goodsinout GROUP BY customerid, goodsid "
                                                 "HAVING SUM(jjnumber) > 0");
      if (rows.empty()) return goodsDoc("借出单", {{"customerid", borrower_}}, {g, q, 0});
      const db::Row& r = rows[pick(static_cast<int>(rows.size()))];
      const double n = between(1, static_cast<int>(r.real("n")));
      const double je = n * cents(20, 300);
      return goodsDoc(sale ? "借转销售单" : "借进转进货单",
                      {{"customerid", r.integer("customerid")}, {"cjmoney", je}, {"sfmoney", je}, {"subjectid", sale ? cash_ : bank_}},
                      {r.integer("goodsid"), n, je, je / n});
    }
    if (kind < 14) {
      const double je = q * cents(50, 400);
      const qint64 id = goodsDoc("零售单", {{"customerid", 0}, {"cjmoney", je}, {"sfmoney", je}, {"subjectid", cash_}}, {g, q, je, je / q});
      books_.db().exec("UPDATE detailcheck SET zk = 1, jf = 0 WHERE checkid = ?", {id});
      return id;
    }
    if (kind < 15) {
      const double je = q * cents(50, 400);
      return goodsDoc("销售退货单",
                      {{"customerid", buyer_}, {"cjmoney", je}, {"sfmoney", je}, {"subjectid", cash_}, {"jfchange", 0.0}},
                      {g, -q, -je, je / q});
    }
    if (kind < 16) {
      const bool repriced = pick(2) == 1;
      const double je = repriced ? q * cents(20, 200) : 0;
      const QString type = repriced ? "变价调拨单" : "同价调拨单";
      what_ = QStringLiteral("%1 %2 of goods %3 from store %4").arg(type).arg(q).arg(g).arg(s);
      return books_.transferDocument(type, s, s == stores_[0] ? stores_[1] : stores_[0], {{g, q, je, je / q}});
    }
    if (kind < 18) {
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
    if (reply == text::kFailed) fail(QStringLiteral("an unforeseen error"));
    if (reply == QStringLiteral("true")) {
      ++tally_.posted;
      if (typeOf(id) == QStringLiteral("借进还出单")) ++tally_.givenBack;
      if (kTakings.contains(typeOf(id)) &&
          books_.count("SELECT COUNT(*) FROM goodsinout WHERE customerid = (SELECT customerid FROM maincheck WHERE id = ?) AND goodsid = "
                       "(SELECT goodsid FROM detailcheck WHERE checkid = ?)",
                       {id, id}) > 1)
        ++tally_.fromSecondRows;
      live_.push_back({id, moved(figuresOf(before), figuresOf(ledger::TakeSnapshot(books_.db())))});
      return;
    }
    ++tally_.refused;
    expectUnchanged(before);
    // A taking is drawn within what the partner's rows of the goods hold together.
    if (kTakings.contains(typeOf(id)) && (reply.endsWith(QStringLiteral("数量大于借进数量。")) || reply.endsWith(QStringLiteral("数量大于借出数量。"))))
      fail(QStringLiteral("a taking within what the partner's rows hold together is refused"));
    if (!negativeStock() && typeOf(id) == QStringLiteral("进货单") && reply.contains(QStringLiteral("将会出现负库存")))
      fail(QStringLiteral("a purchase raises the pieces: it is refused for negative stock"));
  }

  // What the sweep records made after lastId moved: stock rows by their lines (rkmoney into the
  // receiving store, ckmoney out of the sending one), loan rows by their loan columns, subjects by
  // their journal.
  Figures sweptSince(qint64 lastId) {
    Figures f;
    const auto records = books_.db().query(
        "SELECT id, djtype, jhstoreid, chstoreid, customerid FROM maincheck m WHERE m.id > ? AND " + common::SweepRecordTerm("m"), {lastId});
    for (const db::Row& head : records) {
      const QString type = head.text("djtype");
      const qint64 out = type == QStringLiteral("商品调价单") ? head.integer("jhstoreid") : head.integer("chstoreid");
      for (const db::Row& line : books_.db().query("SELECT * FROM detailcheck WHERE checkid = ?", {head.integer("id")})) {
        const qint64 g = line.integer("goodsid");
        auto stockRow = [&](qint64 store) {
          return books_.db().scalar("SELECT id FROM storegoods WHERE storeid = ? AND goodsid = ?", {store, g}).toLongLong();
        };
        if (line.real("rkmoney") != 0) f[QStringLiteral("库存行 %1 kcmoney").arg(stockRow(head.integer("jhstoreid")))] += line.real("rkmoney");
        if (line.real("ckmoney") != 0) f[QStringLiteral("库存行 %1 kcmoney").arg(stockRow(out))] -= line.real("ckmoney");
        const QString loan = QStringLiteral("%1/%2").arg(head.integer("customerid")).arg(g);  // the snapshot's pair key
        const bool borrowed = type == QStringLiteral("借进单");
        if (line.real("zjmoney") != 0) f[QStringLiteral("借进借出 %1 %2").arg(loan).arg(borrowed ? "jjmoney" : "jcmoney")] += line.real("zjmoney");
        if (line.real("jsmoney") != 0) f[QStringLiteral("借进借出 %1 %2").arg(loan).arg(borrowed ? "jjmoney" : "jcmoney")] -= line.real("jsmoney");
      }
      for (const db::Row& j : books_.db().query(
               "SELECT subjectid, SUM(COALESCE(zjmoney, 0) - COALESCE(jsmoney, 0)) AS d FROM subchange WHERE checkid = ? GROUP BY subjectid",
               {head.integer("id")})) {
        f[QStringLiteral("科目 %1 ljmoney").arg(j.integer("subjectid"))] += j.real("d");
        f[QStringLiteral("科目 %1 bymoney").arg(j.integer("subjectid"))] += j.real("d");
      }
    }
    return f;
  }

  void reverse(Posted doc) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books_.db());
    const QString reply = call(doc.id, text::kReverse);
    const QString type = typeOf(doc.id);
    what_ = QStringLiteral("reversal of %1 %2: %3").arg(type).arg(doc.id).arg(reply);
    if (reply == text::kFailed) fail(QStringLiteral("an unforeseen error"));
    if (reply != QStringLiteral("true")) {
      expectUnchanged(before);
      return;
    }
    ++tally_.reversed;
    std::erase_if(live_, [&](const Posted& p) { return p.id == doc.id; });
    // Every figure moves back by what the posting moved, but for what the sweep record took.
    const Figures swept = sweptSince(before.lastDocumentId);
    if (!swept.empty()) ++tally_.swept;
    const Figures back = moved(figuresOf(before), figuresOf(ledger::TakeSnapshot(books_.db())));
    QStringList findings;
    auto value = [](const Figures& f, const QString& key) { return f.count(key) ? f.at(key) : 0.0; };
    std::set<QString> keys;
    for (const Figures* f : {&back, static_cast<const Figures*>(&doc.moved), &swept})
      for (const auto& [key, v] : *f) keys.insert(key);
    for (const QString& key : keys) {
      const double posted = value(doc.moved, key), reversed = value(back, key), sweep = value(swept, key);
      if (!ledger::Agree(posted + reversed - sweep, 0, std::fabs(posted) + std::fabs(reversed) + std::fabs(sweep)))
        findings << QStringLiteral("%1: posting moved %2, reversal %3, its sweep record %4").arg(key).arg(posted).arg(reversed).arg(sweep);
    }
    if (!findings.isEmpty()) fail(findings.join("\n"));
    // The value test of every reversal that takes goods out: a row it lowered is not left worth less
    // than nothing where negative stock is not allowed, whatever the negative cost setting says.
    if (negativeStock()) return;
    for (const db::Row& r : books_.db().query("SELECT id, kcnumber, kcmoney FROM storegoods")) {
      const auto was = before.stock.value(r.integer("id"));
      if (r.real("kcnumber") < was.kcnumber && r.real("kcmoney") < -kAmountNoise * std::max(1.0, std::fabs(r.real("kcmoney"))))
        fail(QStringLiteral("the reversal left stock row %1 at %2 pieces worth %3").arg(r.integer("id")).arg(r.real("kcnumber")).arg(r.real("kcmoney")));
    }
  }

  // A loan row added as the opening window's 添加 adds it, beside any the pair has: lent to the
  // borrower or borrowed from a supplier, 1 to 3 pieces at a price in cents.
  void openingLoan() {
    const bool borrowed = pick(2) == 0;
    const qint64 partner = borrowed ? supplier() : borrower_, g = goods();
    const double n = between(1, 3), money = n * cents(20, 150);
    what_ = QStringLiteral("opening %1 row of %2 pieces worth %3 of goods %4, partner %5")
                .arg(QLatin1String(borrowed ? "borrowed" : "lent"))
                .arg(n)
                .arg(money)
                .arg(g)
                .arg(partner);
    const QString id = books_.openingLoan(borrowed, partner, g, n, money);
    if (id == QStringLiteral("false")) return fail(QStringLiteral("the opening window's row was not added"));
    ++tally_.openings;
  }

  void yearEnd() {
    what_ = QStringLiteral("year-end");
    if (admin::njc(books_.db()) != admin::kYearClosed) return fail(QStringLiteral("the year-end did not close"));
    books_.openMonth("2024-01-01");
    live_.clear();
    ++tally_.yearEnds;
  }

  void expectUnchanged(const ledger::Snapshot& before) {
    const QStringList changed = ledger::CompareRestored(books_.db(), before, 0);
    if (!changed.isEmpty()) fail(QStringLiteral("a refused call changed\n") + changed.join("\n"));
  }

  void check() {
    const QStringList findings = ledger::CheckLedger(books_.db());
    if (!findings.isEmpty()) fail(findings.join("\n"));
    // Debits equal credits in every document's journal: assets and costs on one side.
    const QString side = QStringLiteral("(CASE WHEN s.class LIKE '/资产类%' OR s.class LIKE '/费用成本类%' THEN 1 ELSE -1 END)");
    for (const db::Row& r : books_.db().query(
             QStringLiteral("SELECT j.checkid, SUM(%1 * (COALESCE(j.zjmoney, 0) - COALESCE(j.jsmoney, 0))) AS net, "
                            "SUM(abs(COALESCE(j.zjmoney, 0)) + abs(COALESCE(j.jsmoney, 0))) AS scale "
                            "FROM subchange j JOIN subject s ON s.id = j.subjectid GROUP BY j.checkid")
                 .arg(side)))
      if (!ledger::Agree(r.real("net"), 0, r.real("scale")))
        fail(QStringLiteral("the journal of %1 is off by %2").arg(r.integer("checkid")).arg(r.real("net")));
    const auto sheet = books_.db().queryOne(
        QStringLiteral("SELECT SUM(%1 * ljmoney) AS net, SUM(abs(ljmoney)) AS scale FROM subject s").arg(side));
    if (!ledger::Agree(sheet->real("net"), 0, sheet->real("scale")))
      fail(QStringLiteral("assets less liabilities, equity and the result: %1").arg(sheet->real("net")));
    // No row of no pieces holds money, on any shop; where negative cost is not allowed no stock row
    // holds money of the other sign, and no loan pair does on any shop; where negative stock is not
    // allowed none goes below 0 pieces (the row an earlier version left there may only rise).
    for (const db::Row& r : books_.db().query("SELECT storeid, goodsid, kcnumber, kcmoney, qckcnumber FROM storegoods")) {
      const double n = r.real("kcnumber"), m = r.real("kcmoney");
      const QString row = QStringLiteral("store %1 goods %2: %3 pieces worth %4").arg(r.integer("storeid")).arg(r.integer("goodsid")).arg(n).arg(m);
      if (n == 0 && !Negligible(m)) fail(row);
      if (strict() && n != 0 && signsDisagree(n, m)) fail(row);
      if (!negativeStock() && n < std::min(0.0, r.real("qckcnumber"))) fail(row);
    }
    for (const db::Row& r : books_.db().query("SELECT customerid, goodsid, SUM(jcnumber) AS jcnumber, SUM(jcmoney) AS jcmoney, SUM(jjnumber) AS jjnumber, "
                                              "SUM(jjmoney) AS jjmoney FROM goodsinout GROUP BY customerid, goodsid")) {
      for (const char* side : {"jc", "jj"}) {
        const double n = r.real(QString::fromLatin1(side) + "number"), m = r.real(QString::fromLatin1(side) + "money");
        if (signsDisagree(n, m))
          fail(QStringLiteral("%1 %2 goods %3: %4 pieces worth %5")
                   .arg(QLatin1String(side[1] == 'c' ? "lent to" : "borrowed from"))
                   .arg(r.integer("customerid"))
                   .arg(r.integer("goodsid"))
                   .arg(n)
                   .arg(m));
      }
    }
  }

  quint32 seed_;
  Shop shop_;
  std::mt19937 random_;
  Books books_;
  std::vector<qint64> stores_, goods_, suppliers_;
  qint64 borrower_ = 0, buyer_ = 0, bank_ = 0, cash_ = 0;
  std::vector<Posted> live_;  // posted and not reversed, in posting order
  int step_ = 0;
  QString what_, finding_;
  struct {
    int posted = 0, givenBack = 0, fromSecondRows = 0, refused = 0, reversed = 0, swept = 0, openings = 0, yearEnds = 0;
  } tally_;
};

class LedgerPlay : public ::testing::TestWithParam<Shop> {
 protected:
  static void SetUpTestSuite() {
    InstallSaleBranches();
    InstallGoodsBranches();
  }
};

// Every seed is played to its end or its first finding; each failing seed is a failure of its own,
// and the run ends with their list and the time it took.
TEST_P(LedgerPlay, EveryStepKeepsTheBooks) {
  const int first = envInt("LUMORA_LEDGER_SEED", kFirstSeed);
  const int count = envInt("LUMORA_LEDGER_SEEDS", kSeeds);
  std::vector<int> seeds;
  for (int seed = first; seed < first + count; ++seed) seeds.push_back(seed);
  if (qEnvironmentVariableIsEmpty("LUMORA_LEDGER_SEED") && qEnvironmentVariableIsEmpty("LUMORA_LEDGER_SEEDS"))
    seeds.insert(seeds.end(), std::begin(kRuleSeeds), std::end(kRuleSeeds));
  QElapsedTimer clock;
  clock.start();
  QStringList failing;
  for (int seed : seeds) {
    const QString finding = Play(static_cast<quint32>(seed), GetParam()).run(kSteps);
    if (finding.isEmpty()) continue;
    ADD_FAILURE() << finding.toStdString();
    failing << finding.section(QLatin1Char('\n'), 0, 0);
  }
  std::cout << seeds.size() << " seeds from " << seeds.front() << ": " << static_cast<qsizetype>(seeds.size()) - failing.size() << " passed, " << failing.size()
            << " failed, " << clock.elapsed() << " ms" << std::endl;
  for (const QString& f : failing) std::cout << "  " << f.toStdString() << std::endl;
}

std::string shopTestName(const ::testing::TestParamInfo<Shop>& p) {
  switch (p.param) {
    case Shop::NegativeStockAllowed: return "NegativeStockAllowed";
    case Shop::Strict: return "Strict";
    case Shop::Demo: return "Demo";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Shops, LedgerPlay, ::testing::Values(Shop::NegativeStockAllowed, Shop::Strict, Shop::Demo), shopTestName);

}  // namespace
