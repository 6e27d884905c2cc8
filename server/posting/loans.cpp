#include "loans.h"

#include "common/settings.h"
#include "dispatch.h"
#include "messages.h"
#include "money.h"
#include "steps.h"

#include <QHash>
#include <QChar>

namespace posting {

namespace {

const QString kLend = QStringLiteral("借出单");
const QString kLendReturn = QStringLiteral("借出还回单");
const QString kLendToSale = QStringLiteral("借转销售单");
const QString kBorrow = QStringLiteral("借进单");
const QString kBorrowReturn = QStringLiteral("借进还出单");
const QString kBorrowToPurchase = QStringLiteral("借进转进货单");

const QString kLent = QStringLiteral("借出商品");
const QString kBorrowed = QStringLiteral("借进商品");
const QString kStock = QStringLiteral("库存商品");
const QString kReceivable = QStringLiteral("应收款");
const QString kPayable = QStringLiteral("应付款");
const QString kCostAdjustmentIncome = QStringLiteral("成本调价收入");

const QString kReturnedTooMany = QStringLiteral("还回数量大于借出数量。");
const QString kSoldTooMany = QStringLiteral("结算数量大于借出数量。");
const QString kGivenBackTooMany = QStringLiteral("还出数量大于借进数量。");
const QString kBoughtTooMany = QStringLiteral("结算数量大于借进数量。");

void move(PostingContext& ctx, const QString& subject, double d, std::optional<Journal> journal = std::nullopt) {
  MoveSubject(ctx, SubjectRef::byName(subject), d, journal);
}

// One partner's loan rows, read once inside the transaction. A partner's goods are one holding however
// many rows hold them (the opening window may add a second row beside the first): the ledger keeps
// each pair as one pool, the sum of its rows, and writes the pool back on the pair's first row by id,
// the others at 0 / 0. Every posting and reversal thus takes from and adds to all of them alike, at
// the pool's average; the pair's sums, which the checker, the queries and the year-end read, do not
// change by the merge. A row a line creates is found by the later lines.
class LoanLedger {
 public:
  // Goods lent out (jcnumber, jcmoney) or borrowed (jjnumber, jjmoney).
  struct Side {
    double number = 0, money = 0;
  };
  struct Row {
    qint64 id = 0;
    Side lent{}, borrowed{};
    std::vector<qint64> merged;  // the pair's further rows, still holding what the pool counts
  };
  using SideOf = Side Row::*;

  explicit LoanLedger(PostingContext& ctx) : ctx_(ctx), partner_(ctx.head.integer("customerid")) {
    for (const db::Row& r : ctx.conn.query("SELECT * FROM goodsinout WHERE customerid = ? ORDER BY id", {partner_})) {
      const qint64 goods = r.integer("goodsid");
      const Row row{r.integer("id"), {r.real("jcnumber"), r.real("jcmoney")}, {r.real("jjnumber"), r.real("jjmoney")}, {}};
      if (!rows_.contains(goods)) {
        rows_.insert(goods, row);
        continue;
      }
      Row& pool = rows_[goods];
      for (SideOf side : {&Row::lent, &Row::borrowed}) {
        (pool.*side).number += (row.*side).number;
        (pool.*side).money += (row.*side).money;
      }
      pool.merged.push_back(row.id);
    }
  }

  Row* find(qint64 goodsId) {
    auto it = rows_.find(goodsId);
    return it == rows_.end() ? nullptr : &it.value();
  }

  // The row of the goods, created with only the pair of columns the caller moves when missing.
  Row& findOrCreate(qint64 goodsId, SideOf side) {
    if (Row* row = find(goodsId)) return *row;
    const qint64 id = common::NextId(ctx_.conn, QStringLiteral("goodsinout"));
    const char* sql = side == &Row::lent ? "INSERT INTO goodsinout (id, customerid, goodsid, jcnumber, jcmoney) VALUES (?, ?, ?, 0, 0)"
                           : "INSERT INTO goodsinout (id, customerid, goodsid, jjnumber, jjmoney) VALUES (?, ?, ?, 0, 0)";
    ctx_.conn.exec(sql, {id, partner_, goodsId});
    return rows_.insert(goodsId, Row{id, {}, {}, {}}).value();
  }

  // The pool goes on the first row; the rows merged into it are left at 0 / 0 (the opening columns
  // stay: the checker sums a pair's rows, openings included).
  void write(Row& row) {
    UpdateRow(ctx_.conn, QStringLiteral("goodsinout"), row.id,
              {{QStringLiteral("jcnumber"), row.lent.number}, {QStringLiteral("jcmoney"), row.lent.money},
               {QStringLiteral("jjnumber"), row.borrowed.number}, {QStringLiteral("jjmoney"), row.borrowed.money}});
    for (const qint64 id : row.merged)
      UpdateRow(ctx_.conn, QStringLiteral("goodsinout"), id,
                {{QStringLiteral("jcnumber"), 0.0}, {QStringLiteral("jcmoney"), 0.0}, {QStringLiteral("jjnumber"), 0.0},
                 {QStringLiteral("jjmoney"), 0.0}});
    row.merged.clear();
  }

  // The side of a row moves by q and a, and is written.
  void add(Row& row, SideOf side, double q, double a) {
    (row.*side).number += q;
    (row.*side).money += a;
    write(row);
  }

  // After a reversal: the pair left with no pieces on the side keeps no money. The rest leaves the
  // pool for the sweep record (which); then the value test.
  void settleReversed(qint64 goodsId, SideOf side, PostingContext::SweptRest::Row which) {
    Row* row = find(goodsId);
    if (!row) return;
    Side& pool = (*row).*side;
    if (pool.number == 0 && pool.money != 0) {
      ctx_.swept.push_back({goodsId, pool.money, which});
      pool.money = 0;
      write(*row);
    }
    testValue(goodsId, side);
  }

  // The value test of a loan pair, on every shop whatever its negative stock and negative cost
  // settings say: a pair is never left with money of the other sign than its pieces. Of the postings
  // only a lending can leave one (the last pieces of a stock row worth less than nothing carry its
  // rest); a borrowing enters at a cost made positive and the takings take the pool's average.
  void testValue(qint64 goodsId, SideOf side, bool reversal = true) {
    const Row* row = find(goodsId);
    if (!row) return;
    const Side& pool = (*row).*side;
    if (pool.number * pool.money < 0 && !Negligible(pool.money))
      throw Refusal(text::LoanPairBelowNothing(partnerName(), ctx_.goodsName(goodsId), side == &Row::borrowed, pool.number,
                                               pool.money, reversal));
  }

  QString partnerName() { return db::valueText(ctx_.conn.scalar("SELECT name FROM customer WHERE id = ?", {partner_})); }

  // The refusal naming the partner, the goods and what the partner's rows hold of them, on four lines.
  [[noreturn]] void refuse(qint64 goodsId, SideOf side, const QString& ending) {
    const QString name = partnerName();
    const Row* row = find(goodsId);
    const double held = row ? (row->*side).number : 0;
    const QChar cr(13);
    throw Refusal(QStringLiteral("往来客商：【") + name + QStringLiteral("】。") + cr + QStringLiteral("商品全名：【") +
                  ctx_.goodsName(goodsId) + QStringLiteral("】。") + cr +
                  (side == &Row::lent ? QStringLiteral("借出数量：【") : QStringLiteral("借进数量：【")) +
                  QString::number(held) + QStringLiteral("】。") + cr + ending);
  }

  // The pool a return or a settlement takes number from: the partner's rows together must hold at
  // least that much.
  Row& holding(qint64 goodsId, SideOf side, double number, const QString& ending) {
    Row* row = find(goodsId);
    const double held = row ? (row->*side).number : 0;
    if (!row || held == 0 || held < number) refuse(goodsId, side, ending);
    return *row;
  }

 private:
  PostingContext& ctx_;
  qint64 partner_;
  QHash<qint64, Row> rows_;
};

// The head tests of the four goods documents: the store, then the partner.
qint64 requireStoreAndPartner(PostingContext& ctx, const char* storeField, const QString& noStore) {
  const qint64 store = ctx.head.integer(QString::fromLatin1(storeField));
  if (store == 0) throw Refusal(noStore);
  if (ctx.head.integer("customerid") == 0) throw Refusal(text::kEnterPartner);
  return store;
}

using Side = LoanLedger::Side;
constexpr LoanLedger::SideOf kLentSide = &LoanLedger::Row::lent;
constexpr LoanLedger::SideOf kBorrowedSide = &LoanLedger::Row::borrowed;

void requireLines(PostingContext& ctx, const QString& message) {
  if (ctx.lines.empty()) throw Refusal(message);
}

// A settlement takes q off a side at its average cost (made positive where asked); the quantity
// reaching exactly 0 takes the side's rest with it.
double takeWithSweep(Side& side, double q, bool positive) {
  double c = q * (side.money / side.number);
  if (positive && c < 0) c = -c;
  side.number -= q;
  side.money -= c;
  if (side.number == 0) {
    c += side.money;
    side.money = 0;
  }
  return c;
}

// The posting results of a goods line: quantity and cost on the stock side (ck or rk) and on the
// loan side (zj or js).
void setLoanLine(PostingContext& ctx, const db::Row& line, const char* stock, const char* loan, double q, double a) {
  const QString s = QString::fromLatin1(stock), l = QString::fromLatin1(loan);
  ctx.setLine(line.integer("id"), {{s + QStringLiteral("number"), q}, {s + QStringLiteral("money"), a},
                                   {l + QStringLiteral("number"), q}, {l + QStringLiteral("money"), a}});
}

// The loan moves the two goods subjects by t: "借出商品" against "库存商品", "借进商品" along with it.
void moveGoodsSubjects(PostingContext& ctx, const QString& loanSubject, double loanSign, double stockSign, double t,
                       bool journal) {
  if (Negligible(t)) return;
  auto side = [&](double sign) -> std::optional<Journal> {
    if (!journal) return std::nullopt;
    return sign > 0 ? Journal::increase(t) : Journal::decrease(t);
  };
  move(ctx, loanSubject, loanSign * t, side(loanSign));
  move(ctx, kStock, stockSign * t, side(stockSign));
}

// A loan document whose goods enter a store: the loan subject by loanSign * loan, 库存商品 by what
// entered the stock rows, and the difference (a stock row's rest it kept on its line) on 成本调价收入.
// Posting journals each on the side of its sign; the reversal passes the amounts negated.
void moveLoanAgainstStock(PostingContext& ctx, const QString& loanSubject, double loanSign, double loan, double entered,
                          bool journal) {
  auto moveBy = [&](const QString& subject, double d) {
    if (Negligible(d)) return;
    move(ctx, subject, d, journal ? std::optional<Journal>(Journal::bySign(d)) : std::nullopt);
  };
  moveBy(loanSubject, loanSign * loan);
  moveBy(kStock, entered);
  moveBy(kCostAdjustmentIncome, entered - loan);
}

// The settlements' partner and payment: U = cjmoney - sfmoney moves the partner by receivable (sale)
// or payable (purchase) and the subject named; the payment goes to or from the head's account.
struct Settlement {
  QString partnerSubject;
  double sign;  // +1 sale (receivable rises), -1 purchase (payable rises)
  QString noAccount;
};

void settlePartnerAndPayment(PostingContext& ctx, const Settlement& s, bool posting) {
  const double cj = ctx.head.real("cjmoney"), sf = ctx.head.real("sfmoney"), u = cj - sf;
  const double dir = posting ? 1 : -1;
  if (MovedDifference(ctx, cj, sf, s.partnerSubject)) {
    // dY is the payable change, dS the receivable change.
    const double dY = s.sign > 0 ? -u : u;
    const double dS = -dY;
    const QString missing = posting || s.sign > 0 ? text::kPartnerMissing : QStringLiteral("此往来客商尚未录入，请先录入再反冲。");
    AdjustPartnerBalance(ctx, dir * dY, dir * dS, posting, missing);
    move(ctx, s.partnerSubject, dir * u, posting ? std::optional<Journal>(Journal::increase(u)) : std::nullopt);
  }
  if (sf != 0) {
    const qint64 account = ctx.head.integer("subjectid");
    if (posting && account == 0) throw Refusal(s.noAccount);
    const double d = dir * s.sign * sf;
    std::optional<Journal> j;
    if (posting) j = s.sign > 0 ? Journal::increase(sf) : Journal::decrease(sf);
    MoveSubject(ctx, SubjectRef::byId(account), d, j);
  }
}

}  // namespace

// ---- 借出单 and 借出还回单

void PostLend(PostingContext& ctx) {
  LoadDocument(ctx);
  const qint64 store = requireStoreAndPartner(ctx, "chstoreid", text::kEnterShippingStore);
  LoanLedger ledger(ctx);
  requireLines(ctx, QStringLiteral("请录入借出的商品。"));
  double total = 0;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    const qint64 goodsId = line.integer("goodsid");
    const double q = line.real("number");
    CheckLineQuantity(q);
    StockRow row = FindStockRow(ctx, goodsId, store);
    const double c = StockOut(ctx, row, q);
    setLoanLine(ctx, line, "ck", "zj", q, c);
    total += c;
    ledger.add(ledger.findOrCreate(goodsId, kLentSide), kLentSide, q, c);
    ledger.testValue(goodsId, kLentSide, false);
  }
  moveGoodsSubjects(ctx, kLent, 1, -1, total, true);
  MarkPosted(ctx);
  ctx.commit();
}

void ReverseLend(PostingContext& ctx) {
  LoadForReversal(ctx);
  const qint64 store = ctx.head.integer("chstoreid");
  LoanLedger ledger(ctx);
  double total = 0;
  for (const db::Row& line : ctx.lines) {
    const qint64 goodsId = line.integer("goodsid");
    const double q = line.real("cknumber"), c = line.real("ckmoney");
    StockRow row = FindStockRow(ctx, goodsId, store);
    LoanLedger::Row* loan = ledger.find(goodsId);
    // Goods already returned or sold would come back into stock a second time.
    if (loan && loan->lent.number < q) ledger.refuse(goodsId, kLentSide, kReturnedTooMany);
    PutBack(ctx, row, q, c, true);
    total += c;
    if (loan) {
      // A row the returns and sales took at its average may be left with money and no pieces.
      ledger.add(*loan, kLentSide, -q, -c);
      ledger.settleReversed(goodsId, kLentSide, PostingContext::SweptRest::Row::Lent);
    }
  }
  moveGoodsSubjects(ctx, kLent, -1, 1, total, false);
  FinishReversal(ctx, kLend);
}

void PostLendReturn(PostingContext& ctx) {
  LoadDocument(ctx);
  const qint64 store = requireStoreAndPartner(ctx, "jhstoreid", text::kEnterReceivingStore);
  LoanLedger ledger(ctx);
  requireLines(ctx, QStringLiteral("请录入借出还回的商品。"));
  double total = 0, entered = 0;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    const qint64 goodsId = line.integer("goodsid");
    const double q = line.real("number");
    StockRow row = FindStockRow(ctx, goodsId, store);
    LoanLedger::Row& loan = ledger.holding(goodsId, kLentSide, q, kReturnedTooMany);
    // The loan row's average, its whole amount when all of it comes back; a stock row the goods
    // bring to 0 pieces keeps no money, so rkmoney may differ from jsmoney by its rest.
    const double a = takeWithSweep(loan.lent, q, false);
    ledger.write(loan);
    const double in = PostIn(ctx, row, q, a);
    ctx.setLine(line.integer("id"), {{QStringLiteral("rknumber"), q}, {QStringLiteral("rkmoney"), in},
                                     {QStringLiteral("jsnumber"), q}, {QStringLiteral("jsmoney"), a}});
    total += a;
    entered += in;
  }
  moveLoanAgainstStock(ctx, kLent, -1, total, entered, true);
  MarkPosted(ctx);
  ctx.commit();
}

void ReverseLendReturn(PostingContext& ctx) {
  LoadForReversal(ctx);
  const qint64 store = ctx.head.integer("jhstoreid");
  LoanLedger ledger(ctx);
  double total = 0, entered = 0;
  for (const db::Row& line : ctx.lines) {
    const qint64 goodsId = line.integer("goodsid");
    StockRow row = FindStockRow(ctx, goodsId, store);
    LoanLedger::Row* loan = ledger.find(goodsId);
    if (!loan) continue;
    // An emptied stock row's rest goes back on loan with the goods; the sweep record moves it
    // through the subjects.
    const double rest = TakeBack(ctx, row, line.real("rknumber"), line.real("rkmoney")) - line.real("rkmoney");
    const double back = line.isNull("jsmoney") ? line.real("rkmoney") : line.real("jsmoney");
    total += back;
    entered += line.real("rkmoney");
    ledger.add(*loan, kLentSide, line.real("rknumber"), back + rest);
    ledger.testValue(goodsId, kLentSide);
  }
  moveLoanAgainstStock(ctx, kLent, -1, -total, -entered, false);
  static const SweepRecordRules sweep{[](PostingContext& c, double t) { moveGoodsSubjects(c, kLent, 1, -1, -t, true); }, false, false,
                                      "jsmoney"};
  FinishReversal(ctx, kLendReturn, &sweep);
}

// ---- 借转销售单

namespace {

const Settlement kSaleSettlement{kReceivable, 1, text::kEnterReceiptSubject};
const Settlement kPurchaseSettlement{kPayable, -1, text::kEnterPaymentSubject};

// The sale's own subjects after the partner and the payment (posting journals them).
void moveSaleSubjects(PostingContext& ctx, double cost, double amount, bool posting) {
  const double cj = ctx.head.real("cjmoney"), dir = posting ? 1 : -1;
  auto journal = [&](Journal j) { return posting ? std::optional<Journal>(j) : std::nullopt; };
  if (MovedDifference(ctx, amount, cj, QStringLiteral("销售打折亏损")))
    move(ctx, QStringLiteral("销售打折亏损"), dir * (amount - cj), journal(Journal::increase(amount - cj)));
  if (!Negligible(cost)) move(ctx, kLent, -dir * cost, journal(Journal::decrease(cost)));
  // Revenue and cost of sales hang on the sale total alone.
  if (MovedAmount(ctx, amount, QStringLiteral("销售收入"))) {
    move(ctx, QStringLiteral("销售收入"), dir * amount, journal(Journal::increase(amount)));
    move(ctx, QStringLiteral("销售成本"), dir * cost, journal(Journal::increase(cost)));
  }
}

// The purchase's own subjects after the partner and the payment.
void movePurchaseSubjects(PostingContext& ctx, double cost, double amount, double difference, bool posting) {
  const double cj = ctx.head.real("cjmoney"), dir = posting ? 1 : -1;
  auto journal = [&](Journal j) { return posting ? std::optional<Journal>(j) : std::nullopt; };
  if (MovedDifference(ctx, amount, cj, QStringLiteral("进货打折收入")))
    move(ctx, QStringLiteral("进货打折收入"), dir * (amount - cj), journal(Journal::increase(amount - cj)));
  if (!Negligible(cost)) move(ctx, kBorrowed, -dir * cost, journal(Journal::decrease(cost)));
  if (!Negligible(difference))
    move(ctx, QStringLiteral("借转进货结算与成本差"), dir * difference, journal(Journal::bySign(difference)));
}

}  // namespace

void PostLendToSale(PostingContext& ctx) {
  LoadDocument(ctx);
  if (ctx.head.integer("customerid") == 0) throw Refusal(text::kEnterPartner);
  LoanLedger ledger(ctx);
  requireLines(ctx, QStringLiteral("请录入借转销售的商品。"));
  double cost = 0, amount = 0;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    const qint64 goodsId = line.integer("goodsid");
    const double q = line.real("number"), je = line.real("je");
    LoanLedger::Row& loan = ledger.holding(goodsId, kLentSide, q, kSoldTooMany);
    const double c = takeWithSweep(loan.lent, q, false);
    ledger.write(loan);
    ctx.setLine(line.integer("id"),
                {{QStringLiteral("jsnumber"), q}, {QStringLiteral("jsmoney"), c}, {QStringLiteral("ml"), je - c}});
    cost += c;
    amount += je;
  }
  settlePartnerAndPayment(ctx, kSaleSettlement, true);
  moveSaleSubjects(ctx, cost, amount, true);
  MarkPosted(ctx, {{QStringLiteral("skje"), ctx.head.real("sfmoney")}});
  ctx.commit();
}

void ReverseLendToSale(PostingContext& ctx) {
  LoadForReversal(ctx);
  LoanLedger ledger(ctx);
  double cost = 0, amount = 0;
  for (const db::Row& line : ctx.lines) {
    if (LoanLedger::Row* loan = ledger.find(line.integer("goodsid"))) {
      ledger.add(*loan, kLentSide, line.real("jsnumber"), line.real("jsmoney"));
      ledger.testValue(line.integer("goodsid"), kLentSide);
      cost += line.real("jsmoney");
    }
    amount += line.real("je");
  }
  settlePartnerAndPayment(ctx, kSaleSettlement, false);
  moveSaleSubjects(ctx, cost, amount, false);
  FinishReversal(ctx, kLendToSale);
}

// ---- 借进单 and 借进还出单

void PostBorrow(PostingContext& ctx) {
  LoadDocument(ctx);
  const qint64 store = requireStoreAndPartner(ctx, "jhstoreid", text::kEnterReceivingStore);
  LoanLedger ledger(ctx);
  requireLines(ctx, QStringLiteral("请录入借进商品。"));
  double total = 0, entered = 0;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    const qint64 goodsId = line.integer("goodsid");
    const double q = line.real("number");
    CheckLineQuantity(q);
    StockRow row = FindStockRow(ctx, goodsId, store);
    // Borrowed goods enter at the store's own average cost, not at a price of the document.
    const double a = StockOutValue(ctx, row, q);
    // A row the goods bring to 0 pieces (from below) keeps no money: rkmoney is what entered, zjmoney
    // what is owed.
    const double in = PostIn(ctx, row, q, a);
    CheckStockSigns(ctx, row, true);
    ctx.setLine(line.integer("id"), {{QStringLiteral("rknumber"), q}, {QStringLiteral("rkmoney"), in},
                                     {QStringLiteral("zjnumber"), q}, {QStringLiteral("zjmoney"), a}});
    total += a;
    entered += in;
    ledger.add(ledger.findOrCreate(goodsId, kBorrowedSide), kBorrowedSide, q, a);
  }
  moveLoanAgainstStock(ctx, kBorrowed, 1, total, entered, true);
  MarkPosted(ctx);
  ctx.commit();
}

void ReverseBorrow(PostingContext& ctx) {
  LoadForReversal(ctx);
  const qint64 store = ctx.head.integer("jhstoreid");
  LoanLedger ledger(ctx);
  double total = 0, entered = 0;
  for (const db::Row& line : ctx.lines) {
    const qint64 goodsId = line.integer("goodsid");
    const double q = line.real("rknumber");
    StockRow row = FindStockRow(ctx, goodsId, store);
    LoanLedger::Row* loan = ledger.find(goodsId);
    // Goods already given back or bought would leave the stock a second time.
    if (loan && loan->borrowed.number < q) ledger.refuse(goodsId, kBorrowedSide, kGivenBackTooMany);
    // An emptied row's rest is the store's own valuation, owed to no lender: the loan row takes back
    // only what was borrowed, and the sweep record books the rest as a cost adjustment. Pieces left
    // take a purchase reversal's value test.
    TakeBack(ctx, row, q, line.real("rkmoney"));
    const double owed = line.isNull("zjmoney") ? line.real("rkmoney") : line.real("zjmoney");
    total += owed;
    entered += line.real("rkmoney");
    if (loan) {
      ledger.add(*loan, kBorrowedSide, -q, -owed);
      ledger.settleReversed(goodsId, kBorrowedSide, PostingContext::SweptRest::Row::Borrowed);
    }
  }
  moveLoanAgainstStock(ctx, kBorrowed, 1, -total, -entered, false);
  static const SweepRecordRules sweep{[](PostingContext& c, double t) {
    if (Negligible(t)) return;
    move(c, kStock, t, Journal::bySign(t));
    move(c, kCostAdjustmentIncome, t, Journal::bySign(t));
  }};
  FinishReversal(ctx, kBorrow, &sweep);
}

namespace {

// A give-back moves 借进商品 by what left the loan rows (borrowed) and 库存商品 by what left stock
// (stock); the difference is a change of the store's valuation that no lender is owed, booked on
// 成本调价收入 as 商品调价单 books one. Posting journals each on the side of its sign (dir 1); the
// reversal (dir -1) moves them back.
void moveGiveBackSubjects(PostingContext& ctx, double borrowed, double stock, double dir) {
  const double rest = stock - borrowed;
  auto moveBy = [&](const QString& subject, double d) {
    if (Negligible(d)) return;
    move(ctx, subject, dir * d, dir > 0 ? std::optional<Journal>(Journal::bySign(d)) : std::nullopt);
  };
  moveBy(kBorrowed, -borrowed);
  moveBy(kStock, -stock);
  moveBy(kCostAdjustmentIncome, -rest);
}

}  // namespace

void PostBorrowReturn(PostingContext& ctx) {
  LoadDocument(ctx);
  const qint64 store = requireStoreAndPartner(ctx, "chstoreid", text::kEnterShippingStore);
  LoanLedger ledger(ctx);
  requireLines(ctx, QStringLiteral("请录入借进还出的商品。"));
  double borrowed = 0, stock = 0;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    const qint64 goodsId = line.integer("goodsid");
    const double q = line.real("number");
    CheckLineQuantity(q);
    StockRow row = FindStockRow(ctx, goodsId, store);
    LoanLedger::Row& loan = ledger.holding(goodsId, kBorrowedSide, q, kGivenBackTooMany);
    // Each row gives at its own cost: the store what a sale's line would take from it (its rest when
    // it empties), so the pieces it keeps are worth what they were; the lender what was borrowed for
    // q, the row's own average (the whole row when all of it goes back).
    const double c = StockOut(ctx, row, q, {.beyondStock = text::GiveBackBeyondStock});
    const double b = takeWithSweep(loan.borrowed, q, false);
    ledger.write(loan);
    ctx.setLine(line.integer("id"), {{QStringLiteral("cknumber"), q}, {QStringLiteral("ckmoney"), c},
                                     {QStringLiteral("jsnumber"), q}, {QStringLiteral("jsmoney"), b}});
    borrowed += b;
    stock += c;
  }
  moveGiveBackSubjects(ctx, borrowed, stock, 1);
  MarkPosted(ctx);
  ctx.commit();
}

// ckmoney goes back on the stock row and jsmoney on the loan row; a give-back posted when the loan row
// took the stock row's rest as well has the two equal.
void ReverseBorrowReturn(PostingContext& ctx) {
  LoadForReversal(ctx);
  const qint64 store = ctx.head.integer("chstoreid");
  LoanLedger ledger(ctx);
  double borrowed = 0, stock = 0;
  for (const db::Row& line : ctx.lines) {
    const qint64 goodsId = line.integer("goodsid");
    StockRow row = FindStockRow(ctx, goodsId, store);
    LoanLedger::Row* loan = ledger.find(goodsId);
    if (!loan) continue;
    PutBack(ctx, row, line.real("cknumber"), line.real("ckmoney"), false);
    ledger.add(*loan, kBorrowedSide, line.real("cknumber"), line.real("jsmoney"));
    ledger.testValue(goodsId, kBorrowedSide);
    borrowed += line.real("jsmoney");
    stock += line.real("ckmoney");
  }
  moveGiveBackSubjects(ctx, borrowed, stock, -1);
  FinishReversal(ctx, kBorrowReturn);
}

// ---- 借进转进货单

void PostBorrowToPurchase(PostingContext& ctx) {
  LoadDocument(ctx);
  if (ctx.head.integer("customerid") == 0) throw Refusal(text::kEnterPartner);
  LoanLedger ledger(ctx);
  requireLines(ctx, QStringLiteral("请录入借进转进货的商品。"));
  double cost = 0, amount = 0, difference = 0;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    const qint64 goodsId = line.integer("goodsid");
    const double q = line.real("number"), je = line.real("je");
    CheckLineQuantity(q);
    LoanLedger::Row& loan = ledger.holding(goodsId, kBorrowedSide, q, kBoughtTooMany);
    const double c = takeWithSweep(loan.borrowed, q, true);
    ledger.write(loan);
    ctx.setLine(line.integer("id"), {{QStringLiteral("jsnumber"), q}, {QStringLiteral("jsmoney"), c}});
    cost += c;
    difference += c - je;
    amount += je;
  }
  settlePartnerAndPayment(ctx, kPurchaseSettlement, true);
  movePurchaseSubjects(ctx, cost, amount, difference, true);
  // What was paid is settled, as on a purchase: the rest stays open for payment.
  MarkPosted(ctx, {{QStringLiteral("skje"), ctx.head.real("sfmoney")}});
  ctx.commit();
}

void ReverseBorrowToPurchase(PostingContext& ctx) {
  LoadForReversal(ctx);
  LoanLedger ledger(ctx);
  double cost = 0, amount = 0, difference = 0;
  for (const db::Row& line : ctx.lines) {
    const double c = line.real("jsmoney");
    if (LoanLedger::Row* loan = ledger.find(line.integer("goodsid"))) {
      ledger.add(*loan, kBorrowedSide, line.real("number"), c);
      ledger.testValue(line.integer("goodsid"), kBorrowedSide);
      cost += c;
    }
    difference += c - line.real("je");
    amount += line.real("je");
  }
  settlePartnerAndPayment(ctx, kPurchaseSettlement, false);
  movePurchaseSubjects(ctx, cost, amount, difference, false);
  FinishReversal(ctx, QStringLiteral("借转进货单"));
}

void InstallLoanBranches() {
  InstallBranches(kLend, PostLend, ReverseLend);
  InstallBranches(kLendReturn, PostLendReturn, ReverseLendReturn);
  InstallBranches(kLendToSale, PostLendToSale, ReverseLendToSale);
  InstallBranches(kBorrow, PostBorrow, ReverseBorrow);
  InstallBranches(kBorrowReturn, PostBorrowReturn, ReverseBorrowReturn);
  InstallBranches(kBorrowToPurchase, PostBorrowToPurchase, ReverseBorrowToPurchase);
}

}  // namespace posting
