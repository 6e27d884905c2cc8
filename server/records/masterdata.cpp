#include "masterdata.h"

#include "kinds.h"
#include "stockrows.h"
#include "subjects.h"
#include "targets.h"

#include "common/autonumbers.h"
#include "common/diskfull.h"
#include "common/exchangemarks.h"
#include "common/record.h"
#include "common/rights.h"
#include "common/rowkey.h"
#include "common/settings.h"
#include "common/strings.h"
#include "platform/db/numbers.h"

namespace records {

namespace {

const QString kRecordGone = QStringLiteral("此数据已被删除。");
const QString kDeleteFailed = QStringLiteral("删除数据失败，请重新再试一次。");

bool isTable(const QString& table, const char* name) { return table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

// Balances that only posting and the opening-balance writer move: a new record starts at 0 and a
// modified one keeps what is stored, whatever the client sent.
bool isBalanceColumn(const QString& table, const QString& column) {
  static const QStringList customer{"ysmoney", "yfmoney", "qcysmoney", "qcyfmoney", "qcxfmoney", "qcjf"};
  static const QStringList subject{"qcmoney", "ljmoney", "bymoney"};
  if (table.compare(QLatin1String("customer"), Qt::CaseInsensitive) == 0) return customer.contains(column, Qt::CaseInsensitive);
  if (table.compare(QLatin1String("subject"), Qt::CaseInsensitive) == 0) return subject.contains(column, Qt::CaseInsensitive);
  return false;
}

// The items a record text may set: the member level and the points only with their rights.
common::RecordItemFilter itemFilter(WriterContext& ctx, const QString& wname, const QString& table) {
  bool levelRight = true;
  bool pointsRight = true;
  if (wname == kRetailCustomerKind && ctx.userName != common::kSuperUser) {
    levelRight = common::HasRight(ctx.db, ctx.userName, QStringLiteral("会员级别修改权限"));
    pointsRight = common::HasRight(ctx.db, ctx.userName, QStringLiteral("客户积分及消费金额修改权限"));
  }
  return [=](const QString& name, const QString&) {
    const QString lower = name.toLower();
    if (lower == QLatin1String("hyjb") && !levelRight) return false;
    if ((lower == QLatin1String("xfmoney") || lower == QLatin1String("jf") || lower == QLatin1String("gmcs")) &&
        !pointsRight)
      return false;
    // A customer's key and the stamp of her change are the server's: never sent by a window.
    if (lower == QLatin1String("khkey") || lower == QLatin1String("khstamp")) return false;
    return !isBalanceColumn(table, name);
  };
}

void setIfPresent(common::RecordRow& row, const QString& column, const QVariant& value) {
  if (row.has(column)) row.set(column, value);
}

// Partners are found by the pinyin initials of their name; a retail customer's name is a person's.
void fillSpelling(common::RecordRow& row, const QString& wname) {
  const pinyin::Text kind = wname == kRetailCustomerKind ? pinyin::Text::PersonName : pinyin::Text::Words;
  if (row.has(QStringLiteral("spelling")) && row.text(QStringLiteral("spelling")).isEmpty())
    row.set(QStringLiteral("spelling"), common::GetPinyinInitials(row.text(QStringLiteral("name")), kind));
}

QString addRecord(WriterContext& ctx, const QString& wname, const QString& data1, const QString& ifautonumber) {
  db::Connection& c = ctx.db;
  qint64 id = 0;
  try {
    const std::optional<QString> table = MasterDataTable(ctx, wname);
    if (!table) return kFalseText;
    db::Transaction t(c);
    common::RecordRow row = common::RecordRow::newRow(c, *table);
    const bool autoNumber = ifautonumber == kTrueText;
    const QString numberKind = NumberKindOf(wname);
    QString number;
    if (autoNumber && !numberKind.isEmpty()) number = common::NextAutoNumber(c, numberKind, common::MissingPrefix::Skip);
    id = common::NextId(c, *table);
    // A new store gets all its stock rows in this one transaction, so a failure leaves none behind,
    // whichever layout it was entered in (分店仓库录入, or 仓库录入 from the store picker).
    if (IsStockedGoodsKind(wname)) AddStockRowsForGoods(c, id);
    if (isTable(*table, "store")) AddStockRowsForStore(c, id);

    common::ApplyRecordText(row, data1, itemFilter(ctx, wname, *table));
    if (autoNumber) setIfPresent(row, QStringLiteral("number"), number);
    row.set(QStringLiteral("id"), id);
    for (int i = 0; i < row.columns().size(); ++i)
      if (isBalanceColumn(*table, row.columns()[i].name)) row.setAt(i, 0.0);
    row.zeroEmptyFloats();
    if (wname == kCustomerNoteKind) setIfPresent(row, QStringLiteral("runner"), ctx.userName);
    if (IsCustomerKind(wname)) fillSpelling(row, wname);
    row.insert(c, *table);
    common::RaiseAutoNumberPast(c, numberKind, row.text(QStringLiteral("number")));
    t.commit();
  } catch (const std::exception& e) {
    return failedWriteReply(ctx, e);
  }
  if (wname == kNoticeKind && ctx.noticeStored) {
    try {
      ctx.noticeStored(id);
    } catch (const std::exception&) {
      // The notice is stored; the poll only learns of it at the next one.
    }
  }
  return QString::number(id);
}

QString modifyRecord(WriterContext& ctx, const QString& wname, const QString& key, const QString& data1) {
  db::Connection& c = ctx.db;
  try {
    const std::optional<QString> table = MasterDataTable(ctx, wname);
    const std::optional<qint64> id = db::parseInteger(key);
    if (!table || !id) return kFalseText;
    db::Transaction t(c);
    std::optional<common::RecordRow> row = common::RecordRow::load(c, *table, *id);
    if (!row) return kFalseText;
    // Posting finds the system subjects by name: they keep their name and class whatever is sent.
    const bool systemSubject = isTable(*table, "subject") && IsSystemSubject(row->text(QStringLiteral("name")));
    const QVariant storedName = row->value(QStringLiteral("name")), storedClass = row->value(QStringLiteral("class"));
    const QString storedNumber = row->text(QStringLiteral("number"));
    const common::RecordRow before = *row;
    common::ApplyRecordText(*row, data1, itemFilter(ctx, wname, *table));
    if (systemSubject) {
      row->set(QStringLiteral("name"), storedName);
      row->set(QStringLiteral("class"), storedClass);
    }
    row->set(QStringLiteral("id"), *id);
    if (wname == kRetailCustomerKind)
      c.exec("UPDATE customerbl SET number = ?, name = ? WHERE customerid = ?",
             {row->value(QStringLiteral("number")), row->value(QStringLiteral("name")), *id});
    if (wname == kCustomerNoteKind) setIfPresent(*row, QStringLiteral("runner"), ctx.userName);
    if (IsCustomerKind(wname)) fillSpelling(*row, wname);
    // A customer changed here is stamped, so that her values travel as set after any held elsewhere
    // before, and an older package's never take them back.
    if (isTable(*table, "customer") && row->has(QStringLiteral("khstamp")) && row->values() != before.values())
      row->set(QStringLiteral("khstamp"), common::NewChangeStamp(row->text(QStringLiteral("khstamp"))));
    row->update(c, *table);
    // After a change of her code or name, her latest document and her own row travel again with the
    // next 新增 export: the other site knows her by her key, or (a row from before keys) by that sale.
    if (isTable(*table, "customer") &&
        (row->text(QStringLiteral("number")) != storedNumber || row->text(QStringLiteral("name")).trimmed() != storedName.toString().trimmed())) {
      common::SendLatestDocumentAgain(c, *id);
      common::SendCustomerAgain(c, *id);
    }
    // A code changed by hand to one the numbering would give later (the number on a customer's card)
    // is never given to a second record.
    common::RaiseAutoNumberPast(c, NumberKindOf(wname), row->text(QStringLiteral("number")));
    t.commit();
    return key;
  } catch (const std::exception& e) {
    return failedWriteReply(ctx, e);
  }
}

// Sums over no rows count as 0.
std::pair<double, double> sums(db::Connection& c, const QString& sql, qint64 id) {
  const std::optional<db::Row> r = c.queryOne(sql, {id});
  return {r->real(QStringLiteral("a")), r->real(QStringLiteral("b"))};
}

bool nonZero(const std::pair<double, double>& s) { return s.first != 0 || s.second != 0; }


// The first guard that refuses gives its message; the record's dependent rows go when all pass.
// The guards follow the table, not the kind sent, so that no other kind of the same table (an
// opening-balance kind, 服务项目录入 for a stocked item) deletes a record that still carries
// balances or stock.
std::optional<QString> guardAndClear(db::Connection& c, const QString& table, const common::RecordRow& row, qint64 id) {
  if (isTable(table, "subject")) {
    if (IsSystemSubject(row.text(QStringLiteral("name")))) return QStringLiteral("本科目为系统科目不可以删除。");
    if (row.real(QStringLiteral("qcmoney")) != 0 || row.real(QStringLiteral("ljmoney")) != 0)
      return QStringLiteral("本科目的金额不为零，不允许删除。");
  }
  if (isTable(table, "customer")) {
    // Only the current balances refuse; the opening ones are history.
    if (row.real(QStringLiteral("ysmoney")) != 0 || row.real(QStringLiteral("yfmoney")) != 0)
      return QStringLiteral("此往来客商的应收应付款不为零，不允许删除。");
    if (nonZero(sums(c, "SELECT total(jjnumber) AS a, total(jcnumber) AS b FROM goodsinout WHERE customerid = ?", id)))
      return QStringLiteral("此客商的借进借出商品数量不为零，不允许删除。");
    c.exec("DELETE FROM customerbl WHERE customerid = ?", {id});
    c.exec("DELETE FROM customergoods WHERE customerid = ?", {id});
  }
  if (isTable(table, "goods")) {
    // A service keeps no stock and lends nothing, so it passes and has nothing to clear.
    if (nonZero(sums(c, "SELECT total(kcnumber) AS a, total(kcmoney) AS b FROM storegoods WHERE goodsid = ?", id)))
      return QStringLiteral("此商品的库存不为零，不允许删除。");
    if (nonZero(sums(c, "SELECT total(jjnumber) AS a, total(jcnumber) AS b FROM goodsinout WHERE goodsid = ?", id)))
      return QStringLiteral("此商品借进借出数量不为零，不允许删除。");
    c.exec("DELETE FROM storegoods WHERE goodsid = ?", {id});
    c.exec("DELETE FROM goodsinout WHERE goodsid = ?", {id});
    c.exec("DELETE FROM customergoods WHERE goodsid = ?", {id});
  }
  if (isTable(table, "store")) {
    if (nonZero(sums(c, "SELECT total(kcnumber) AS a, total(kcmoney) AS b FROM storegoods WHERE storeid = ?", id)))
      return QStringLiteral("此分店仓库的库存不为零，不允许删除。");
    c.exec("DELETE FROM storegoods WHERE storeid = ?", {id});
  }
  return std::nullopt;
}

QString deleteRecord(WriterContext& ctx, const QString& wname, const QString& key) {
  db::Connection& c = ctx.db;
  const std::optional<QString> table = MasterDataTable(ctx, wname);
  if (!table) throw WriterError(QStringLiteral("录入种类“%1”没有可删除记录的表。").arg(wname));
  const std::optional<qint64> id = db::parseInteger(key);
  if (!id) throw WriterError(QStringLiteral("记录号不是整数：%1").arg(key));
  if (!common::RecordRow::load(c, *table, *id)) return kRecordGone;
  try {
    db::Transaction t(c);
    // Read again under the write lock: the guards judge what is stored now.
    const std::optional<common::RecordRow> row = common::RecordRow::load(c, *table, *id);
    if (!row) return kRecordGone;
    if (std::optional<QString> refusal = guardAndClear(c, *table, *row, *id)) return *refusal;
    c.exec("DELETE FROM " + common::QuoteIdentifier(*table) + " WHERE id = ?", {*id});
    t.commit();
    return kTrueText;
  } catch (const std::exception& e) {
    // A delete answers messages: a full disk is answered with its own.
    return noteWriteFailure(ctx, e) ? common::reply::kDiskFull : kDeleteFailed;
  }
}

}  // namespace

QString writeBaseinfo(WriterContext& ctx, const QString& wname, const QString& dotype, const QString& key,
                      const QString& data1, const QString& ifautonumber) {
  if (dotype == kAdd) return addRecord(ctx, wname, data1, ifautonumber);
  if (dotype == kModify) return modifyRecord(ctx, wname, key, data1);
  if (dotype == kDelete) return deleteRecord(ctx, wname, key);
  return QString();
}

}  // namespace records
