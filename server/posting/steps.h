// The shared steps every document type is carried out with. A step that fails throws Refusal with
// its message; the framework then rolls the branch's transaction back.
#pragma once

#include "context.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace posting {

// Takes the transaction, then reads the head and the lines inside it and repeats the tests the
// framework made before: another workstation may have posted or reversed the document meanwhile,
// or a month may have been closed.
void LoadDocument(PostingContext& ctx);

// LoadDocument, then CheckReverseDate inside the transaction (a month opened meanwhile is seen).
void LoadForReversal(PostingContext& ctx);

// One stock row of a goods in a store, as read inside the transaction.
struct StockRow {
  qint64 id = 0;
  qint64 storeId = 0;
  qint64 goodsId = 0;
  double kcnumber = 0;
  double kcmoney = 0;
};

// The stock row of (goods, store), read afresh for every line so that a later line sees what an
// earlier one wrote. storegoods keeps one row per pair. Missing: the "not entered" refusal.
StockRow FindStockRow(PostingContext& ctx, qint64 goodsId, qint64 storeId);
// The same without the refusal, for the branches that go on without a stock row.
std::optional<StockRow> FindStockRowIfAny(PostingContext& ctx, qint64 goodsId, qint64 storeId);
void WriteStockRow(PostingContext& ctx, const StockRow& row);

// The line-sign guard. q is the quantity a line moves in its type's own direction (a return's
// stored number negated). A wrong-sign line would move quantity and value apart, since the cost
// or value taken for it is made positive; it is refused before it changes anything. 0 passes.
void CheckLineQuantity(double q);

// Quantity q and amount a into the row (negative q and a lower it at the line's amount); written.
// The caller follows it with CheckStockSigns where its branch says so.
void StockIn(PostingContext& ctx, StockRow& row, double q, double a);

struct StockOutOptions {
  // Refuse a row that holds quantity without value (the gift note takes such goods out at cost 0).
  bool zeroValueTest = true;
  // Where negative stock is not allowed, a quantity the row does not hold is refused with this text
  // (goods, store, pieces held, pieces asked) instead of the negative-stock one.
  QString (*beyondStock)(const QString& goods, const QString& store, const QString& held, const QString& asked) = nullptr;
};
// Takes q out at the row's average cost (the goods' last purchase price when the row is empty);
// when the quantity reaches exactly 0 the remaining value leaves with it. Answers the cost taken.
double StockOut(PostingContext& ctx, StockRow& row, double q, StockOutOptions options = {});
// The value StockOut would take for q, made positive, with its two refusals; the row is unchanged.
double StockOutValue(PostingContext& ctx, const StockRow& row, double q, StockOutOptions options = {});

// Negative stock (and with valueTest negative value) unless allowed; quantity and value of
// opposite signs unless allowed, answered with costMessage of the goods' name (by default the one
// that sends the user to the cost price adjustment).
using GoodsMessage = QString (*)(const QString& goods);
void CheckStockSigns(PostingContext& ctx, const StockRow& row, bool valueTest, GoodsMessage costMessage = nullptr);
// The same with the value test after a purchase moved q pieces in. When q raised the pieces (or, for a
// revaluation, left them as they were), pieces below 0 are not its doing and are not refused; a value
// it would leave below 0 with the pieces not below 0 is refused with that value and the way out
// (商品调价单).
void CheckStockInSigns(PostingContext& ctx, const StockRow& row, double q, GoodsMessage costMessage = nullptr);

// When the row's quantity is exactly 0, its remaining value leaves with the amount being moved:
// answers that remainder and sets the row's value to 0 (not written).
double SweepEmptyRow(StockRow& row);
// The same in a reversal that keeps a sweep record (common/sweeprecords.h): a rest other than 0 is
// noted in ctx.swept, for FinishReversal to store; which says whose row it was.
double SweepIntoRecord(PostingContext& ctx, StockRow& row,
                       PostingContext::SweptRest::Row which = PostingContext::SweptRest::Row::Received);

// A posting's goods into a row (q and a). A row they bring to exactly 0 pieces keeps no money: the
// rest goes with them, so the line keeps what entered (a less the rest) and its reversal takes back
// exactly that. Written; answers what entered.
double PostIn(PostingContext& ctx, StockRow& row, double q, double a);

// The reversal of what a line took into a store: the row lowered by the line's rknumber and
// rkmoney, its rest swept along when that empties it (noted for the sweep record), then the value
// test every reversal that takes goods out takes (a purchase's, whatever the negative cost setting
// says), and written. Answers the amount taken out of the row: rkmoney and the rest.
double TakeBackIn(PostingContext& ctx, const db::Row& line, qint64 storeId);
// The same with the quantity and value given, for the reversals whose line names them otherwise.
double TakeBack(PostingContext& ctx, StockRow& row, double q, double a);

// The reversal of what a line took out of a store: q and a back into the row; a row that comes back
// to exactly 0 pieces keeps no money, its rest noted for the sweep record as the sending row's; with
// test, CheckStockSigns with the value test on what is left. Written.
void PutBack(PostingContext& ctx, StockRow& row, double q, double a, bool test);

// The lines of the first order of one of orderTypes whose number is the head's ddbh, in id order;
// none when the head names no order or the order is gone. Read inside the transaction.
std::vector<db::Row> LinkedOrderLines(PostingContext& ctx, const QStringList& orderTypes);
// The first order line of the goods advances (or, with a negative quantity, goes back).
void AdvanceOrder(PostingContext& ctx, const std::vector<db::Row>& order, qint64 goodsId, double quantity);

enum class PartnerKind { Supplier, Customer, Other };
// "/供货商..." is a supplier; "/零售客户..." and "/批发客户..." are customers.
PartnerKind PartnerKindOf(const QString& categoryPath);

// The partner of the head's customerid: a supplier's payable moves by dY, a customer's receivable
// by dS; with setHeadFields the head's increase or decrease records the size of that change.
// No partner row: the branch's message.
void AdjustPartnerBalance(PostingContext& ctx, double dY, double dS, bool setHeadFields,
                          const QString& missingPartnerMessage);

// A subject given by name (the first row of that name, ASCII case ignored) or by id.
struct SubjectRef {
  static SubjectRef byName(const QString& name) { return SubjectRef{name, 0, true}; }
  static SubjectRef byId(qint64 id) { return SubjectRef{QString(), id, false}; }
  QString name;
  qint64 id = 0;
  bool isName = true;
};

// Whether the document moved the difference a - b that it journals on `journalled`: posting, when
// they Differ. Reversing, what the posting moved: beyond a whole cent and within
// noise both rules agree; in between, documents posted while typed amounts were compared in whole
// cents moved nothing, and the journal says which rule posted this one.
bool MovedDifference(PostingContext& ctx, double a, double b, const SubjectRef& journalled);
inline bool MovedDifference(PostingContext& ctx, double a, double b, const QString& journalled) {
  return MovedDifference(ctx, a, b, SubjectRef::byName(journalled));
}
// The same for an amount against 0.
inline bool MovedAmount(PostingContext& ctx, double amount, const QString& journalled) {
  return MovedDifference(ctx, amount, 0, journalled);
}

// One journal row of a subject move: the side (zjmoney or jsmoney) and the amount it carries.
struct Journal {
  enum class Side { Increase, Decrease };
  Side side = Side::Increase;
  double amount = 0;
  static Journal increase(double amount) { return Journal{Side::Increase, amount}; }
  static Journal decrease(double amount) { return Journal{Side::Decrease, amount}; }
  // The size of d on the side of its sign; 0 goes to the decrease side.
  static Journal bySign(double d) { return d > 0 ? increase(d) : decrease(0.0 - d); }
};

// ljmoney and bymoney of the subject move by d; a journal entry (posting) appends one subchange
// row under the document. A subject named that no row carries moves nothing and journals nothing;
// a subject given by id journals under that id whether or not the row exists.
void MoveSubject(PostingContext& ctx, const SubjectRef& subject, double d, std::optional<Journal> journal = std::nullopt);

// runner, ifcheck "true" and the branch's further head fields; the document's lines into the movement
// sums (common/movementsums.h). The last write before the commit. Refuses (common::kNotMadeSweepRecord)
// a document that posting would make a sweep record.
void MarkPosted(PostingContext& ctx, const QVariantMap& furtherFields = {});

// A head dated before the open month's first day cannot be reversed: the branch's message.
void CheckReverseDate(PostingContext& ctx, const QString& message = QString());

// Removes the journal rows the posting wrote.
void DeleteJournal(PostingContext& ctx);

// ifrollback "true", the lines taken off the movement sums; before AppendRedCopy, so that the copy
// carries the mark too.
void MarkReversed(PostingContext& ctx);

// The red-letter copy: the head and (withLines) every line under new ids, amounts unchanged,
// description "红字反冲【rq】的【type text】". Answers the copy's head id.
qint64 AppendRedCopy(PostingContext& ctx, const QString& typeText, bool withLines = true);

// How a type's sweep record moves its subjects: its total T (minus the rests swept) moved as the
// type's posting moves its own total (借进单: against 成本调价收入, the lender is owed none of it),
// journalled under the record. Null: no subject moves (同价调拨单).
using SweepSubjects = void (*)(PostingContext& ctx, double total);
struct SweepRecordRules {
  SweepSubjects moveSubjects = nullptr;
  bool sendingStoreTakesRest = false;  // 同价调拨单: ckmoney -r as well, the sending row took the rest
  bool margin = false;                 // ml := -r (变价调拨单, 销售退货单: their margin is rkmoney - ckmoney)
  // The loan reversals: the rest went onto the partner's loan row, which the record keeps (customerid)
  // and records in this column of its line as -r (借出还回单 "jsmoney").
  const char* loanMoney = nullptr;
  // A sending row's rest (goods put back that empty it) leaves 库存商品 against this subject, moved by
  // sentSign * r: 成本调价收入, a change of the store's valuation; a sale's own cost for the sales.
  const char* sentCounter = "成本调价收入";
  double sentSign = -1;
};

// The sweep record's rules of a type whose taken-in rests are a change of valuation (成本调价收入): the
// purchases, the cost price adjustment and the types whose reversal sweeps only rows goods come back to.
const SweepRecordRules& CostAdjustmentSweep();

// The end every reversal shares: DeleteJournal, MarkReversed, AppendRedCopy with the type text, the
// sweep record of the rests in ctx.swept when there are any (sweep given), commit.
void FinishReversal(PostingContext& ctx, const QString& typeText, const SweepRecordRules* sweep = nullptr);

}  // namespace posting
