#include "steps.h"

#include "common/movementsums.h"
#include "common/rowkey.h"
#include "common/settings.h"
#include "common/sweeprecords.h"
#include "messages.h"
#include "money.h"
#include "platform/db/numbers.h"

#include <QSet>
#include <QStringList>

#include <stdexcept>

namespace posting {

namespace {

const QString kTrue = QStringLiteral("true");

QString openMonthStart(db::Connection& c) {
  // Without an open month every date passes: the empty text is smaller than any date.
  auto row = c.queryOne("SELECT qsdate FROM monthtable WHERE yf = '本月' ORDER BY id LIMIT 1");
  return row ? row->text("qsdate") : QString();
}

// Dates are compared as texts, byte by byte (UTF-8 keeps the byte order of the original's code
// page for the digits and "-" a date is made of).
bool textBefore(const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); }

QString storeName(PostingContext& ctx, qint64 storeId) {
  return db::valueText(ctx.conn.scalar("SELECT name FROM store WHERE id = ?", {storeId}));
}

StockRow stockRowFrom(const db::Row& r) {
  return StockRow{r.integer("id"), r.integer("storeid"), r.integer("goodsid"), r.real("kcnumber"), r.real("kcmoney")};
}

}  // namespace

void LoadDocument(PostingContext& ctx) {
  ctx.begin();
  ctx.reloadHead();
  const db::Row& head = ctx.head;
  if (head.size() == 0) throw Refusal(text::kAlreadyPosted);
  // The framework's tests again, now that nobody else can write: a document posted, reversed or
  // retyped by another workstation since is answered as the framework would have answered it.
  if (head.text("djtype") != ctx.documentType) throw Refusal(text::kFailed);
  if (ctx.posting()) {
    if (head.text("ifcheck") == kTrue) throw Refusal(text::kAlreadyPosted);
    const QString start = openMonthStart(ctx.conn);
    if (textBefore(head.text("rq"), start)) throw Refusal(text::kBeforeMonthStart + start);
  } else if (ctx.reversing()) {
    if (head.text("ifrollback") == kTrue) throw Refusal(text::kAlreadyReversed);
    if (head.text("ifcheck") != kTrue) throw Refusal(text::kNotPosted);
    // A sweep record's value went with the reversal it records; taking it back would leave value in a
    // row without goods again. A clerk's remark of that text makes no document a sweep record.
    if (common::IsSweepRecord(ctx.conn, head.integer("id"))) throw Refusal(text::kSweepRecordNotReversible);
  }
  ctx.reloadLines();
}

void LoadForReversal(PostingContext& ctx) {
  LoadDocument(ctx);
  CheckReverseDate(ctx);
}

std::optional<StockRow> FindStockRowIfAny(PostingContext& ctx, qint64 goodsId, qint64 storeId) {
  auto rows = ctx.conn.query("SELECT * FROM storegoods WHERE goodsid = ? AND storeid = ?", {goodsId, storeId});
  if (rows.size() != 1) return std::nullopt;
  return stockRowFrom(rows.front());
}

StockRow FindStockRow(PostingContext& ctx, qint64 goodsId, qint64 storeId) {
  auto row = FindStockRowIfAny(ctx, goodsId, storeId);
  if (!row) throw Refusal(text::kGoodsNotEntered);
  return *row;
}

void WriteStockRow(PostingContext& ctx, const StockRow& row) {
  ctx.conn.exec("UPDATE storegoods SET kcnumber = ?, kcmoney = ? WHERE id = ?", {row.kcnumber, row.kcmoney, row.id});
}

void CheckLineQuantity(double q) {
  if (q < 0) throw Refusal(text::kNegativeQuantity);
}

void StockIn(PostingContext& ctx, StockRow& row, double q, double a) {
  row.kcnumber += q;
  row.kcmoney += a;
  WriteStockRow(ctx, row);
}

double StockOutValue(PostingContext& ctx, const StockRow& row, double q, StockOutOptions options) {
  if (options.zeroValueTest && row.kcmoney == 0 && row.kcnumber != 0)
    throw Refusal(text::AdjustCostFirst(ctx.goodsName(row.goodsId)));
  double jhprice = 0;
  if (row.kcnumber == 0) {
    auto goods = ctx.conn.queryOne("SELECT name, jhprice FROM goods WHERE id = ?", {row.goodsId});
    jhprice = goods ? goods->real("jhprice") : 0;
    if (!(jhprice > 0)) throw Refusal(text::EnterPurchasePriceFirst(goods ? goods->text("name") : QString()));
  }
  double cost = row.kcnumber != 0 ? q * row.kcmoney / row.kcnumber : q * jhprice;
  return cost < 0 ? -cost : cost;
}

double StockOut(PostingContext& ctx, StockRow& row, double q, StockOutOptions options) {
  double cost = StockOutValue(ctx, row, q, options);
  row.kcnumber -= q;
  row.kcmoney -= cost;
  if (options.beyondStock && !ctx.allowNegativeStock && row.kcnumber < 0)
    throw Refusal(options.beyondStock(ctx.goodsName(row.goodsId), storeName(ctx, row.storeId),
                                      db::formatReadable(row.kcnumber + q), db::formatReadable(q)));
  CheckStockSigns(ctx, row, false);
  cost += SweepEmptyRow(row);
  WriteStockRow(ctx, row);
  return cost;
}

namespace {

[[noreturn]] void refuseNegativeValue(PostingContext& ctx, const StockRow& row) {
  throw Refusal(text::NegativeValue(ctx.goodsName(row.goodsId), storeName(ctx, row.storeId), row.kcmoney, ctx.action));
}

void checkCostSign(PostingContext& ctx, const StockRow& row, GoodsMessage costMessage) {
  if (!ctx.allowNegativeCost && row.kcnumber * row.kcmoney < 0)
    throw Refusal((costMessage ? costMessage : text::NegativeCost)(ctx.goodsName(row.goodsId)));
}

}  // namespace

void CheckStockSigns(PostingContext& ctx, const StockRow& row, bool valueTest, GoodsMessage costMessage) {
  if (!ctx.allowNegativeStock && (row.kcnumber < 0 || (valueTest && row.kcmoney < 0))) {
    if (row.kcnumber >= 0 && ctx.reversing()) refuseNegativeValue(ctx, row);
    throw Refusal(text::NegativeStock(ctx.goodsName(row.goodsId)));
  }
  checkCostSign(ctx, row, costMessage);
}

void CheckStockInSigns(PostingContext& ctx, const StockRow& row, double q, GoodsMessage costMessage) {
  if (q < 0) return CheckStockSigns(ctx, row, true, costMessage);
  if (!ctx.allowNegativeStock && row.kcnumber >= 0 && row.kcmoney < 0) refuseNegativeValue(ctx, row);
  checkCostSign(ctx, row, costMessage);
}

double SweepEmptyRow(StockRow& row) {
  if (row.kcnumber != 0) return 0;
  const double rest = row.kcmoney;
  row.kcmoney = 0;
  return rest;
}

double SweepIntoRecord(PostingContext& ctx, StockRow& row, PostingContext::SweptRest::Row which) {
  const double rest = SweepEmptyRow(row);
  if (rest != 0) ctx.swept.push_back({row.goodsId, rest, which});
  return rest;
}

double PostIn(PostingContext& ctx, StockRow& row, double q, double a) {
  row.kcnumber += q;
  row.kcmoney += a;
  const double entered = a - SweepEmptyRow(row);
  WriteStockRow(ctx, row);
  return entered;
}

double TakeBack(PostingContext& ctx, StockRow& row, double q, double a) {
  row.kcnumber -= q;
  row.kcmoney -= a;
  // Pieces of none are worth nothing: the rest leaves before the test, which holds what stays.
  const double amount = a + SweepIntoRecord(ctx, row);
  CheckStockSigns(ctx, row, true);
  WriteStockRow(ctx, row);
  return amount;
}

double TakeBackIn(PostingContext& ctx, const db::Row& line, qint64 storeId) {
  StockRow row = FindStockRow(ctx, line.integer("goodsid"), storeId);
  return TakeBack(ctx, row, line.real("rknumber"), line.real("rkmoney"));
}

void PutBack(PostingContext& ctx, StockRow& row, double q, double a, bool test) {
  row.kcnumber += q;
  row.kcmoney += a;
  SweepIntoRecord(ctx, row, PostingContext::SweptRest::Row::Sending);
  if (test) CheckStockSigns(ctx, row, true);
  WriteStockRow(ctx, row);
}

std::vector<db::Row> LinkedOrderLines(PostingContext& ctx, const QStringList& orderTypes) {
  const QString number = ctx.head.text("ddbh");
  if (number.isEmpty() || orderTypes.isEmpty()) return {};
  QStringList marks;
  QVariantList params;
  for (const QString& t : orderTypes) {
    marks << QStringLiteral("?");
    params << t;
  }
  params << number;
  auto order = ctx.conn.queryOne(
      QStringLiteral("SELECT id FROM maincheck WHERE djtype IN (%1) AND number = ? ORDER BY id LIMIT 1").arg(marks.join(", ")),
      params);
  if (!order) return {};
  return ctx.conn.query("SELECT id, goodsid FROM detailcheck WHERE checkid = ? ORDER BY id", {order->integer("id")});
}

void AdvanceOrder(PostingContext& ctx, const std::vector<db::Row>& order, qint64 goodsId, double quantity) {
  for (const db::Row& line : order) {
    if (line.integer("goodsid") != goodsId) continue;
    ctx.conn.exec("UPDATE detailcheck SET sfnumberhj = COALESCE(sfnumberhj, 0) + ? WHERE id = ?", {quantity, line.integer("id")});
    return;
  }
}

bool MovedDifference(PostingContext& ctx, double a, double b, const SubjectRef& journalled) {
  if (!Differ(a, b)) return false;
  if (ctx.posting() || !SameInCents(a, b)) return true;
  if (!journalled.isName)
    return ctx.conn.queryOne("SELECT 1 FROM subchange WHERE checkid = ? AND subjectid = ? LIMIT 1", {ctx.documentId, journalled.id}).has_value();
  return ctx.conn
      .queryOne("SELECT 1 FROM subchange j JOIN subject s ON s.id = j.subjectid WHERE j.checkid = ? AND s.name = ? COLLATE NOCASE LIMIT 1",
                {ctx.documentId, journalled.name})
      .has_value();
}

PartnerKind PartnerKindOf(const QString& categoryPath) {
  if (categoryPath.startsWith(QStringLiteral("/供货商"))) return PartnerKind::Supplier;
  if (categoryPath.startsWith(QStringLiteral("/零售客户")) || categoryPath.startsWith(QStringLiteral("/批发客户")))
    return PartnerKind::Customer;
  return PartnerKind::Other;
}

void AdjustPartnerBalance(PostingContext& ctx, double dY, double dS, bool setHeadFields,
                          const QString& missingPartnerMessage) {
  auto partner = ctx.conn.queryOne("SELECT id, class, ysmoney, yfmoney FROM customer WHERE id = ?",
                                   {ctx.head.integer("customerid")});
  if (!partner) throw Refusal(missingPartnerMessage);
  // The sign rule: the size of the change of the partner's own balance, on the side of its sign.
  auto signRule = [&](double d) {
    if (!setHeadFields) return;
    if (d > 0)
      ctx.setHead({{QStringLiteral("increase"), d}});
    else
      ctx.setHead({{QStringLiteral("decrease"), 0.0 - d}});
  };
  // A balance the documents have cleared up to float noise is 0: a paid-up partner owes nothing.
  auto cleared = [](double balance) { return Negligible(balance) ? 0.0 : balance; };
  switch (PartnerKindOf(partner->text("class"))) {
    case PartnerKind::Supplier:
      ctx.conn.exec("UPDATE customer SET yfmoney = ? WHERE id = ?", {cleared(partner->real("yfmoney") + dY), partner->integer("id")});
      signRule(dY);
      break;
    case PartnerKind::Customer:
      ctx.conn.exec("UPDATE customer SET ysmoney = ? WHERE id = ?", {cleared(partner->real("ysmoney") + dS), partner->integer("id")});
      signRule(dS);
      break;
    case PartnerKind::Other:
      break;
  }
}

void MoveSubject(PostingContext& ctx, const SubjectRef& subject, double d, std::optional<Journal> journal) {
  std::optional<db::Row> row =
      subject.isName
          ? ctx.conn.queryOne("SELECT id, ljmoney, bymoney FROM subject WHERE name = ? COLLATE NOCASE ORDER BY id LIMIT 1",
                              {subject.name})
          : ctx.conn.queryOne("SELECT id, ljmoney, bymoney FROM subject WHERE id = ?", {subject.id});
  if (row)
    ctx.conn.exec("UPDATE subject SET ljmoney = ?, bymoney = ? WHERE id = ?",
                  {row->real("ljmoney") + d, row->real("bymoney") + d, row->integer("id")});
  if (!journal) return;
  if (subject.isName && !row) return;  // a missing system subject is neither moved nor journalled
  const qint64 subjectId = subject.isName ? row->integer("id") : subject.id;
  const qint64 id = common::NextId(ctx.conn, QStringLiteral("subchange"));
  const char* side = journal->side == Journal::Side::Increase ? "zjmoney" : "jsmoney";
  ctx.conn.exec(QStringLiteral("INSERT INTO subchange (id, subjectid, checkid, %1) VALUES (?, ?, ?, ?)").arg(side),
                {id, subjectId, ctx.journalDocumentId != 0 ? ctx.journalDocumentId : ctx.documentId, journal->amount});
}

void MarkPosted(PostingContext& ctx, const QVariantMap& furtherFields) {
  QVariantMap values = furtherFields;
  values.insert(QStringLiteral("runner"), ctx.operatorName);
  values.insert(QStringLiteral("ifcheck"), kTrue);
  ctx.setHead(values);
  // A draft stored with a sweep record's text and a reversed number, its lines moving nothing, would
  // become one here (the writer refuses such a draft; one stored before it did stays a draft).
  if (common::IsSweepRecord(ctx.conn, ctx.documentId)) throw Refusal(common::kNotMadeSweepRecord);
  // The lines are final now: what the branch wrote on them goes into the month's and year's sums.
  common::AddMovementSums(ctx.conn, ctx.documentId, 1);
}

void CheckReverseDate(PostingContext& ctx, const QString& message) {
  if (ctx.head.size() == 0) ctx.reloadHead();
  if (textBefore(ctx.head.text("rq"), openMonthStart(ctx.conn)))
    throw Refusal(message.isEmpty() ? text::kReverseBeforeMonthStart : message);
}

void DeleteJournal(PostingContext& ctx) { ctx.conn.exec("DELETE FROM subchange WHERE checkid = ?", {ctx.documentId}); }

void MarkReversed(PostingContext& ctx) {
  // Taken off the sums while the document still counts as posted.
  common::AddMovementSums(ctx.conn, ctx.documentId, -1);
  ctx.setHead({{QStringLiteral("ifrollback"), kTrue}});
}

namespace {

// INSERT ... SELECT of one row under a new id, every other column copied as it is now; some
// columns take given values instead.
void copyRow(db::Connection& c, const QString& table, qint64 fromId, const QVariantMap& replaced) {
  QStringList names, sources;
  QVariantList params;
  // A head copied (the red copy, a sweep record) is a document of its own, with its own key.
  const bool head = table == QLatin1String("maincheck");
  for (const db::Column& col : c.tableColumns(table)) {
    names << col.name;
    auto it = replaced.constFind(col.name.toLower());
    if (head && col.name.compare(QLatin1String("djkey"), Qt::CaseInsensitive) == 0) {
      sources << QStringLiteral("?");
      params << common::newRowKey();
    } else if (it != replaced.cend()) {
      sources << QStringLiteral("?");
      params << it.value();
    } else {
      sources << col.name;
    }
  }
  params << fromId;
  c.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE id = ?").arg(table, names.join(", "), sources.join(", ")),
         params);
}

}  // namespace

qint64 AppendRedCopy(PostingContext& ctx, const QString& typeText, bool withLines) {
  const qint64 redId = common::NextId(ctx.conn, QStringLiteral("maincheck"));
  copyRow(ctx.conn, QStringLiteral("maincheck"), ctx.documentId,
          {{QStringLiteral("id"), redId},
           {QStringLiteral("hcdjid"), ctx.documentId},
           {QStringLiteral("description"),
            QString(QStringLiteral("红字反冲【") + ctx.head.text("rq") + QStringLiteral("】的【") + typeText +
                    QStringLiteral("】"))}});
  if (withLines) {
    for (const db::Row& line : ctx.lines) {
      const qint64 lineId = common::NextId(ctx.conn, QStringLiteral("detailcheck"));
      copyRow(ctx.conn, QStringLiteral("detailcheck"), line.integer("id"),
              {{QStringLiteral("id"), lineId}, {QStringLiteral("checkid"), redId}});
    }
  }
  return redId;
}

namespace {

// The posted record of the rests a reversal swept (common/sweeprecords.h): the head copied from the
// reversed one without partner, staff and amounts, one line per rest, its subjects journalled under
// it, its lines in the movement sums. A taken-in row's rest is rkmoney -r and moves the subjects by
// the type's rules; a sending row's is ckmoney r, a loan row's zjmoney -r (the column its posting
// added on), each against 成本调价收入 (or the rules' counter) as a change of valuation.
void appendSweepRecord(PostingContext& ctx, const QString& typeText, const SweepRecordRules& rules) {
  using Row = PostingContext::SweptRest::Row;
  const qint64 recordId = common::NextId(ctx.conn, QStringLiteral("maincheck"));
  QVariantMap head{{QStringLiteral("id"), recordId},
                   {QStringLiteral("hcdjid"), ctx.documentId},
                   {QStringLiteral("description"), common::SweepRecordDescription(ctx.head.text("rq"), typeText)},
                   {QStringLiteral("ifcheck"), kTrue},
                   {QStringLiteral("ifrollback"), QStringLiteral("false")},
                   {QStringLiteral("runner"), ctx.operatorName}};
  for (const char* zero : {"customerid", "jsrid", "agentid", "jgsid", "jyyid", "subjectid", "ysdjid"}) head.insert(QLatin1String(zero), 0);
  bool loanRest = false;
  for (const PostingContext::SweptRest& rest : ctx.swept) loanRest = loanRest || rest.row == Row::Lent || rest.row == Row::Borrowed;
  if (rules.loanMoney || loanRest) head.remove(QStringLiteral("customerid"));
  for (const char* zero : {"cjmoney", "sfmoney", "skmoney", "zbmoney", "yfye", "skje", "increase", "decrease", "jfchange", "jsrjfchange"})
    head.insert(QLatin1String(zero), 0.0);
  copyRow(ctx.conn, QStringLiteral("maincheck"), ctx.documentId, head);
  double received = 0, sent = 0, lent = 0, borrowed = 0;
  for (const PostingContext::SweptRest& rest : ctx.swept) {
    const double r = rest.amount;
    const qint64 lineId = common::NextId(ctx.conn, QStringLiteral("detailcheck"));
    ctx.conn.exec("INSERT INTO detailcheck (id, checkid, goodsid, number, price, je, rknumber, rkmoney, cknumber, ckmoney) "
                  "VALUES (?, ?, ?, 0, 0, 0, 0, 0, 0, 0)",
                  {lineId, recordId, rest.goodsId});
    QVariantMap values;
    switch (rest.row) {
      case Row::Received:
        values.insert(QStringLiteral("rkmoney"), 0.0 - r);
        if (rules.sendingStoreTakesRest) values.insert(QStringLiteral("ckmoney"), 0.0 - r);
        if (rules.margin) values.insert(QStringLiteral("ml"), 0.0 - r);
        if (rules.loanMoney) {
          values.insert(QString::fromLatin1(rules.loanMoney), 0.0 - r);
          values.insert(QString::fromLatin1(rules.loanMoney).replace(QStringLiteral("money"), QStringLiteral("number")), 0.0);
        }
        received -= r;
        break;
      case Row::Sending:
        values.insert(QStringLiteral("ckmoney"), r);
        sent += r;
        break;
      case Row::Lent:
      case Row::Borrowed:
        values.insert(QStringLiteral("zjnumber"), 0.0);
        values.insert(QStringLiteral("zjmoney"), 0.0 - r);
        (rest.row == Row::Lent ? lent : borrowed) += r;
        break;
    }
    UpdateRow(ctx.conn, QStringLiteral("detailcheck"), lineId, values);
  }
  ctx.journalDocumentId = recordId;
  if (rules.moveSubjects && received != 0) rules.moveSubjects(ctx, received);
  const QString costAdjustment = QStringLiteral("成本调价收入");
  auto moveBoth = [&](const QString& goods, double d, const QString& counter, double c) {
    if (Negligible(d)) return;
    MoveSubject(ctx, SubjectRef::byName(goods), d, Journal::bySign(d));
    MoveSubject(ctx, SubjectRef::byName(counter), c, Journal::bySign(c));
  };
  moveBoth(QStringLiteral("库存商品"), -sent, QString::fromUtf8(rules.sentCounter), rules.sentSign * sent);
  moveBoth(QStringLiteral("借出商品"), -lent, costAdjustment, -lent);
  // 借进商品 is owed: less of it is a gain.
  moveBoth(QStringLiteral("借进商品"), -borrowed, costAdjustment, borrowed);
  ctx.journalDocumentId = 0;
  common::AddMovementSums(ctx.conn, recordId, 1);
}

// The heads of the document's number and type that are sweep records now.
QSet<qint64> sweepRecordsOfNumber(PostingContext& ctx) {
  QSet<qint64> out;
  for (const db::Row& r : ctx.conn.query(QStringLiteral("SELECT id FROM maincheck m WHERE m.number = ? AND m.djtype = ? AND ") +
                                             common::SweepRecordTerm(QStringLiteral("m")),
                                         {ctx.head.text("number"), ctx.head.text("djtype")}))
    out.insert(r.integer("id"));
  return out;
}

}  // namespace

const SweepRecordRules& CostAdjustmentSweep() {
  static const SweepRecordRules rules{[](PostingContext& c, double t) {
    if (Negligible(t)) return;
    MoveSubject(c, SubjectRef::byName(QStringLiteral("库存商品")), t, Journal::bySign(t));
    MoveSubject(c, SubjectRef::byName(QStringLiteral("成本调价收入")), t, Journal::bySign(t));
  }};
  return rules;
}

void FinishReversal(PostingContext& ctx, const QString& typeText, const SweepRecordRules* sweep) {
  DeleteJournal(ctx);
  // Once reversed, the number pairs its sweep records with it: a document of its number and type
  // stored with a sweep record's text before the writers refused it, moving no quantity, would be
  // read as one. The reversal waits until its text is changed.
  const bool sweeps = common::ReversalSweeps(ctx.head.text("djtype"));
  const QSet<qint64> were = sweeps ? sweepRecordsOfNumber(ctx) : QSet<qint64>();
  MarkReversed(ctx);
  if (sweeps && !sweepRecordsOfNumber(ctx).subtract(were).isEmpty())
    throw Refusal(text::SweepTextOnOtherDocument(ctx.head.text("number")));
  AppendRedCopy(ctx, typeText);
  if (!ctx.swept.empty()) {
    // Only a type the records are known by may write one, or its rests would be read as a document.
    if (!sweeps) throw std::logic_error("a sweep record of a type whose reversal does not sweep");
    appendSweepRecord(ctx, typeText, sweep ? *sweep : CostAdjustmentSweep());
  }
  ctx.commit();
}

}  // namespace posting
