/*
 * Replaces opening figures and keeps the running figures in step: a running total becomes its old
 * value minus the old opening figure plus the new one, so later postings stay counted.
 * writebegininfo picks a helper by kind; the helper parses its input, opens a transaction, reads
 * the stored row and writes the new values. Changes of stock, partner balances and loans also go
 * to a subject through MoveOpeningSubject, after which RecomputeOpeningCapital runs before the
 * commit. A helper that returns early leaves its transaction uncommitted, so nothing it did is
 * kept.
 */
#include "openingbalance.h"

#include "subjects.h"
#include "targets.h"

#include "common/record.h"
#include "common/settings.h"
#include "common/textformats.h"
#include "platform/db/numbers.h"

#include <vector>

namespace records {

namespace {

const QString kStockKind = QStringLiteral("期初库存商品录入");
const QString kBalanceKind = QStringLiteral("期初应收应付款录入");
const QString kConsumptionKind = QStringLiteral("期初客户消费金额录入");
// These three kinds share openingSubject, since each sets the opening amount of one subject row.
const QStringList kSubjectKinds{"现金银行期初录入", "固定资产期初录入", "待摊费用期初录入"};
const QString kBorrowedKind = QStringLiteral("期初借进商品录入");
const QString kLentKind = QStringLiteral("期初借出商品录入");

// The amounts of a pstring; nothing when the count differs or one is not a number.
std::optional<std::vector<double>> amounts(const QString& pstring, int count) {
  // The count is compared before parsing, so with a count of 2 a text of one or three parts gives
  // nothing, and callers can index the result without a further check.
  const QStringList parts = common::ReadPipeText(pstring);
  if (parts.size() != count) return std::nullopt;
  std::vector<double> out;
  for (const QString& p : parts) {
    const std::optional<double> v = db::parseNumber(p);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// Takes three parts: quantity, value and a flag that says how to read the value. With 10, 5 and
// "false" the opening value is 10 * 5 = 50; with another flag it is 5 as sent.
QString openingStock(db::Connection& c, const QString& key, const QString& pstring) {
  const QStringList parts = common::ReadPipeText(pstring);
  if (parts.size() != 3) return kFalseText;
  const std::optional<double> quantity = db::parseNumber(parts[0]);
  const std::optional<double> value = db::parseNumber(parts[1]);
  const std::optional<qint64> id = db::parseInteger(key);
  if (!quantity || !value || !id) return kFalseText;
  // "false" means the second value is a unit cost.
  const double money = parts[2] == kFalseText ? *quantity * *value : *value;
  db::Transaction t(c);
  // The old figures are read after the transaction begins, so that they and the update computed
  // from them belong together.
  const std::optional<db::Row> row =
      c.queryOne("SELECT kcnumber, kcmoney, qckcnumber, qckcmoney FROM storegoods WHERE id = ?", {*id});
  if (!row) return kFalseText;
  // The subject moves by the change alone: an opening value going from 200 to 350 gives 150.
  // Passing the full 350 would count the first 200 twice.
  const double d = money - row->real("qckcmoney");
  // With a running quantity of 30 and an opening of 10, a new opening of 25 stores 30 - 10 + 25 =
  // 45; the 20 posted since then survive.
  c.exec("UPDATE storegoods SET kcnumber = ?, kcmoney = ?, qckcnumber = ?, qckcmoney = ? WHERE id = ?",
         {row->real("kcnumber") - row->real("qckcnumber") + *quantity, row->real("kcmoney") - row->real("qckcmoney") + money,
          *quantity, money, *id});
  MoveOpeningSubject(c, QStringLiteral("库存商品"), d);
  RecomputeOpeningCapital(c);
  t.commit();
  return kTrueText;
}

// Takes the receivable first and the payable second, and nets them into one signed figure from the
// side of the partner's class.
QString openingBalance(db::Connection& c, const QString& key, const QString& pstring) {
  const std::optional<std::vector<double>> a = amounts(pstring, 2);
  const std::optional<qint64> id = db::parseInteger(key);
  if (!a || !id) return kFalseText;
  const double receivable = (*a)[0];
  const double payable = (*a)[1];
  // One transaction even for a partner that is both supplier and customer: both sides or neither.
  db::Transaction t(c);
  const std::optional<db::Row> row =
      c.queryOne("SELECT class, ysmoney, yfmoney, qcysmoney, qcyfmoney FROM customer WHERE id = ?", {*id});
  if (!row) return kFalseText;
  const QString cls = row->text("class");
  // The class is searched for the word and not compared whole, so a value such as "/零售客户" counts
  // as a customer.
  const bool supplier = cls.contains(QStringLiteral("供货商"));
  const bool customer = cls.contains(QStringLiteral("客户"));
  // A partner of neither class answers the empty text and not "false"; nothing has been written by
  // then.
  if (!supplier && !customer) return QString();
  if (supplier) {
    // A supplier with a payable of 300 and a receivable of 100 opens at 200; with the amounts
    // swapped it opens at -200.
    const double opening = payable - receivable;
    const double d = opening - row->real("qcyfmoney");
    c.exec("UPDATE customer SET yfmoney = ?, qcyfmoney = ? WHERE id = ?",
           {row->real("yfmoney") - row->real("qcyfmoney") + opening, opening, *id});
    MoveOpeningSubject(c, QStringLiteral("应付款"), d);
    RecomputeOpeningCapital(c);
  }
  if (customer) {
    // The mirror image of the supplier side: a receivable of 300 and a payable of 100 open at 200.
    const double opening = receivable - payable;
    const double d = opening - row->real("qcysmoney");
    c.exec("UPDATE customer SET ysmoney = ?, qcysmoney = ? WHERE id = ?",
           {row->real("ysmoney") - row->real("qcysmoney") + opening, opening, *id});
    MoveOpeningSubject(c, QStringLiteral("应收款"), d);
    RecomputeOpeningCapital(c);
  }
  t.commit();
  return kTrueText;
}

// Sets the opening consumption and points, in that order in pstring. Neither figure is money owed
// or owned, so no subject moves and the opening capital is not recomputed.
QString openingConsumption(db::Connection& c, const QString& key, const QString& pstring) {
  const std::optional<std::vector<double>> a = amounts(pstring, 2);
  const std::optional<qint64> id = db::parseInteger(key);
  if (!a || !id) return kFalseText;
  db::Transaction t(c);
  const std::optional<db::Row> row = c.queryOne("SELECT xfmoney, qcxfmoney, jf, qcjf FROM customer WHERE id = ?", {*id});
  if (!row) return kFalseText;
  const double amount = (*a)[0];
  const double points = (*a)[1];
  c.exec("UPDATE customer SET xfmoney = ?, qcxfmoney = ?, jf = ?, qcjf = ? WHERE id = ?",
         {row->real("xfmoney") - row->real("qcxfmoney") + amount, amount, row->real("jf") - row->real("qcjf") + points,
          points, *id});
  t.commit();
  return kTrueText;
}

// Here pstring is a single number. The subject is itself the row being changed, so its amounts are
// written directly without MoveOpeningSubject, and the capital is recomputed from the updated row.
QString openingSubject(db::Connection& c, const QString& key, const QString& pstring) {
  const std::optional<double> amount = db::parseNumber(pstring);
  const std::optional<qint64> id = db::parseInteger(key);
  if (!amount || !id) return kFalseText;
  db::Transaction t(c);
  const std::optional<db::Row> row = c.queryOne("SELECT qcmoney, ljmoney FROM subject WHERE id = ?", {*id});
  if (!row) return kFalseText;
  c.exec("UPDATE subject SET ljmoney = ?, qcmoney = ? WHERE id = ?",
         {row->real("ljmoney") - row->real("qcmoney") + *amount, *amount, *id});
  RecomputeOpeningCapital(c);
  t.commit();
  return kTrueText;
}

// Column names for one loan direction and for its opposite, so that addLoan and modifyLoan share
// their arithmetic between borrowed and lent goods. Both directions live in the same goodsinout
// row.
struct LoanColumns {
  QString subject;
  QString number;  // opening quantity and value of the kind's direction
  QString money;
  QString runningNumber;  // running quantity and value of that direction
  QString runningMoney;
  QString otherNumber, otherMoney, otherRunningNumber, otherRunningMoney;  // the other direction
  QString negativeMessage;
};

// The values are matched to the fields by position and all are QString, so a swapped pair would
// compile and write to the wrong column. A kind other than borrowed gets the lent columns;
// writebegininfo passes just these two kinds.
LoanColumns loanColumns(const QString& wname) {
  if (wname == kBorrowedKind)
    return {QStringLiteral("借进商品"), QStringLiteral("qcjjnumber"), QStringLiteral("qcjjmoney"), QStringLiteral("jjnumber"),
            QStringLiteral("jjmoney"), QStringLiteral("qcjcnumber"), QStringLiteral("qcjcmoney"), QStringLiteral("jcnumber"),
            QStringLiteral("jcmoney"), QStringLiteral("借进数量不能小于零。")};
  return {QStringLiteral("借出商品"), QStringLiteral("qcjcnumber"), QStringLiteral("qcjcmoney"), QStringLiteral("jcnumber"),
          QStringLiteral("jcmoney"), QStringLiteral("qcjjnumber"), QStringLiteral("qcjjmoney"), QStringLiteral("jjnumber"),
          QStringLiteral("jjmoney"), QStringLiteral("借出数量不能小于零。")};
}

const QString kLoanTable = QStringLiteral("goodsinout");

QString addLoan(WriterContext& ctx, const QString& wname, const QString& data1) {
  if (!IsLoanKind(ctx, wname)) return kFalseText;
  db::Connection& c = ctx.db;
  const LoanColumns cols = loanColumns(wname);
  db::Transaction t(c);
  common::RecordRow row = common::RecordRow::newRow(c, kLoanTable);
  const qint64 id = common::NextId(c, kLoanTable);
  common::ApplyRecordText(row, data1);
  // Set after the client's text is applied, so that an id contained in data1 cannot replace the
  // one just allotted.
  row.set(QStringLiteral("id"), id);
  // The running totals sent are the client's arithmetic: a new row runs from its opening values.
  row.set(cols.runningNumber, row.real(cols.number));
  row.set(cols.runningMoney, row.real(cols.money));
  row.set(cols.otherRunningNumber, row.real(cols.otherNumber));
  row.set(cols.otherRunningMoney, row.real(cols.otherMoney));
  // A new row has no earlier opening value, so the whole amount moves into the subject.
  MoveOpeningSubject(c, cols.subject, row.real(cols.money));
  RecomputeOpeningCapital(c);
  row.insert(c, kLoanTable);
  t.commit();
  return QString::number(id);
}

// Applies the client's text to the stored row, then corrects the columns the client may not
// decide. Answers the key, "false" for a bad key, kind or missing row, or a message for a negative
// quantity.
QString modifyLoan(WriterContext& ctx, const QString& wname, const QString& key, const QString& data1) {
  const std::optional<qint64> id = db::parseInteger(key);
  if (!id || !IsLoanKind(ctx, wname)) return kFalseText;
  db::Connection& c = ctx.db;
  const LoanColumns cols = loanColumns(wname);
  db::Transaction t(c);
  std::optional<common::RecordRow> row = common::RecordRow::load(c, kLoanTable, *id);
  if (!row) return kFalseText;
  // Copied before data1 overwrites the row, because the running totals and the other direction are
  // rebuilt from the stored values below.
  const common::RecordRow stored = *row;
  const double oldMoney = row->real(cols.money);
  common::ApplyRecordText(*row, data1);
  row->set(QStringLiteral("id"), *id);
  // Zero is accepted. The return leaves the transaction uncommitted and comes before the subject
  // is touched.
  if (row->real(cols.number) < 0) return cols.negativeMessage;
  // The running totals move by the change of the opening values as stored now, whatever the client
  // computed from what it read: a loan posted meanwhile stays counted. The other direction is not
  // this kind's to change.
  row->set(cols.runningNumber, stored.real(cols.runningNumber) - stored.real(cols.number) + row->real(cols.number));
  row->set(cols.runningMoney, stored.real(cols.runningMoney) - stored.real(cols.money) + row->real(cols.money));
  for (const QString& column : {cols.otherNumber, cols.otherMoney, cols.otherRunningNumber, cols.otherRunningMoney})
    row->set(column, stored.value(column));
  MoveOpeningSubject(c, cols.subject, row->real(cols.money) - oldMoney);
  RecomputeOpeningCapital(c);
  row->update(c, kLoanTable);
  t.commit();
  return key;
}

}  // namespace

// Loans arrive as record text in data1 and can be added or modified; the other kinds arrive as
// amounts in pstring and can only be modified, since their row already exists.
QString writebegininfo(WriterContext& ctx, const QString& wname, const QString& dotype, const QString& key,
                       const QString& data1, const QString& pstring) {
  // Every failure after the transaction began rolls it back (the transaction's destructor) and
  // answers "false", a full disk and a held set as the other writers answer them.
  try {
    if (wname == kBorrowedKind || wname == kLentKind) {
      if (dotype == kAdd) return addLoan(ctx, wname, data1);
      if (dotype == kModify) return modifyLoan(ctx, wname, key, data1);
      return QString();
    }
    if (dotype != kModify) return QString();
    if (wname == kStockKind) return openingStock(ctx.db, key, pstring);
    if (wname == kBalanceKind) return openingBalance(ctx.db, key, pstring);
    if (wname == kConsumptionKind) return openingConsumption(ctx.db, key, pstring);
    if (kSubjectKinds.contains(wname)) return openingSubject(ctx.db, key, pstring);
    return QString();
  } catch (const std::exception& e) {
    // The helper's transaction has been destroyed while the exception left it, so the reply is
    // made after the rollback.
    return failedWriteReply(ctx, e);
  }
}

}  // namespace records
