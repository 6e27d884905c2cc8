#include "documents.h"

#include "kinds.h"
#include "rights.h"
#include "retailcustomer.h"
#include "subjects.h"
#include "targets.h"

#include "common/autonumbers.h"
#include "common/record.h"
#include "common/replies.h"
#include "common/settings.h"
#include "common/sweeprecords.h"
#include "common/textformats.h"
#include "platform/db/numbers.h"

#include <QDateTime>

#include <vector>

namespace records {

namespace {

const QString kHead = QStringLiteral("maincheck");
const QString kLines = QStringLiteral("detailcheck");

// The names of a new retail customer, read from the head text whether or not the table has them.
struct NewCustomerNames {
  QString khnumber;
  QString khname;
};

NewCustomerNames readHead(common::RecordRow& head, const QString& data1) {
  NewCustomerNames names;
  common::ApplyRecordText(head, data1, [&names](const QString& name, const QString& value) {
    if (name == QLatin1String("khnumber")) names.khnumber = value;
    if (name == QLatin1String("khname")) names.khname = value;
    // The key is the server's: 修改 keeps the stored one, a new head takes a fresh one. The link to a
    // reversed head is the reversal's alone.
    return name.compare(QLatin1String("djkey"), Qt::CaseInsensitive) != 0 && name.compare(QLatin1String("hcdjid"), Qt::CaseInsensitive) != 0;
  });
  return names;
}

void setIfPresent(common::RecordRow& row, const char* column, const QVariant& value) {
  if (row.has(QLatin1String(column))) row.set(QLatin1String(column), value);
}

// An order or template is known by its type alone: the kind it is stored under says nothing.
bool isOrderOrTemplate(const QString&, const common::RecordRow& head) {
  return IsOrderOrTemplate(head.text(QStringLiteral("djtype")));
}

// The type a kind stores: its name without "录入".
QString typeOfKind(const QString& wname) {
  QString type = wname;
  if (type.endsWith(QStringLiteral("录入"))) type.chop(2);
  return type;
}

// A kind stores heads of its own type, or templates of it (edited under their document's kind);
// otherwise a right to one kind would store, and later post or reverse, a document of another.
bool typeFitsKind(const QString& wname, const QString& djtype) {
  const QString type = typeOfKind(wname);
  return !type.isEmpty() && (djtype == type || djtype == type + QStringLiteral("模板"));
}

bool isSale(const QString& wname, const common::RecordRow& head) {
  const QString type = head.text(QStringLiteral("djtype"));
  return wname == kRetailSaleKind || wname == kWholesaleKind || type == QStringLiteral("零售单") ||
         type == QStringLiteral("批发单");
}

// A stored document is a draft: posting alone marks it posted and computes the balance movements,
// whatever the client sent.
void setHeadOwnFields(WriterContext& ctx, const QString& wname, common::RecordRow& head) {
  if (isOrderOrTemplate(wname, head)) return;
  ClearPostedHeadColumns(head, isSale(wname, head));
  setIfPresent(head, "runner", ctx.userName);
}

void setLineOwnFields(common::RecordRow& line) { ClearPostedLineColumns(line); }

// The lines as they will be stored; firstId is the id of the first line, the others follow it.
std::vector<common::RecordRow> readLines(db::Connection& c, const QStringList& pieces, qint64 headId, qint64 firstId,
                                         bool postable) {
  std::vector<common::RecordRow> lines;
  for (int i = 0; i < pieces.size(); ++i) {
    common::RecordRow line = common::RecordRow::newRow(c, kLines);
    common::ApplyRecordText(line, pieces[i]);
    line.set(QStringLiteral("id"), firstId + i);
    line.set(QStringLiteral("checkid"), headId);
    if (postable) setLineOwnFields(line);
    lines.push_back(std::move(line));
  }
  return lines;
}

void writeLines(db::Connection& c, const std::vector<common::RecordRow>& lines) {
  for (const common::RecordRow& line : lines) line.insert(c, kLines);
}

// A head is not given the sweep record's text, which only a reversal writes (a text it carries is
// kept); a draft that posting would turn into a sweep record, or reversal into a red copy, is not
// stored: windows cannot give a head that mark afterwards, so the writer does not give it one either.
void refuseMarkedHead(db::Connection& c, const QString& storedDescription, const common::RecordRow& head,
                      const std::vector<common::RecordRow>& lines, bool postable) {
  const QString description = head.text(QStringLiteral("description"));
  QString refusal = common::SweepTextRefusal(storedDescription, description);
  if (refusal.isEmpty() && postable) {
    bool movesQuantity = false;
    for (const common::RecordRow& line : lines)
      movesQuantity = movesQuantity || common::LineMovesQuantity([&line](QLatin1String q) { return line.real(q); });
    refusal = common::DraftMarkRefusal(c, common::DraftHeadFacts{description, head.text(QStringLiteral("rq")),
                                                                 head.text(QStringLiteral("number")),
                                                                 head.text(QStringLiteral("djtype")), movesQuantity});
  }
  if (!refusal.isEmpty()) throw WriterError(refusal);
}

// The retail sale's customer: the existing one takes the prescription, or a new one is made from
// the typed names. False when the sale names a customer that does not exist.
bool customerStep(db::Connection& c, common::RecordRow& head, const NewCustomerNames& names, bool adding,
                  bool autoNumber) {
  const qint64 customerId = head.integer(QStringLiteral("customerid"));
  // A name is stored without the spaces typed around it, on the sale and on the new customer.
  const QString khname = names.khname.trimmed();
  if (head.has(QStringLiteral("khname"))) head.set(QStringLiteral("khname"), head.text(QStringLiteral("khname")).trimmed());
  if (customerId > 0 && !UpdateSaleCustomer(c, head, customerId, adding)) return false;
  if (customerId == 0 && !khname.isEmpty())
    head.set(QStringLiteral("customerid"), AddRetailCustomer(c, head, names.khnumber, khname, autoNumber));
  // The head's 客户编号 is the number of the customer the sale posts on, not a number the window
  // previewed for a new customer; a sale without a customer holds none.
  if (head.has(QStringLiteral("khnumber")))
    head.set(QStringLiteral("khnumber"), head.integer(QStringLiteral("customerid")) > 0
                                             ? db::valueText(c.scalar("SELECT number FROM customer WHERE id = ?",
                                                                      {head.integer(QStringLiteral("customerid"))}))
                                             : QString());
  return true;
}

QString storedAt() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")); }

QString addDocument(WriterContext& ctx, const QString& wname, const QString& data1, const QString& data2,
                    bool autoNumber, bool customerAutoNumber) {
  if (!IsDocumentKind(ctx, wname)) return kFalseText;
  db::Connection& c = ctx.db;
  db::Transaction t(c);
  common::RecordRow head = common::RecordRow::newRow(c, kHead);
  QString number;
  if (autoNumber) number = common::NextAutoNumber(c, QStringLiteral("单据"), common::MissingPrefix::Add);
  const qint64 headId = common::NextId(c, kHead);
  const NewCustomerNames names = readHead(head, data1);
  if (head.text(QStringLiteral("djtype")).isEmpty()) head.set(QStringLiteral("djtype"), typeOfKind(wname));
  if (!typeFitsKind(wname, head.text(QStringLiteral("djtype")))) return kFalseText;
  if (autoNumber) head.set(QStringLiteral("number"), number);
  head.set(QStringLiteral("id"), headId);
  setHeadOwnFields(ctx, wname, head);

  // A sale paid at once without a subject is paid in cash.
  if ((wname == kRetailSaleKind || wname == kWholesaleKind) && head.integer(QStringLiteral("subjectid")) == 0 &&
      head.real(QStringLiteral("sfmoney")) != 0) {
    if (const std::optional<qint64> cash = SubjectIdByName(c, QStringLiteral("现金")))
      head.set(QStringLiteral("subjectid"), *cash);
  }

  // The first line id is drawn even for a document without lines.
  const qint64 firstLineId = common::NextId(c, kLines);
  const QStringList pieces = common::ReadRecordListText(data2);
  const bool postable = !isOrderOrTemplate(wname, head);
  const std::vector<common::RecordRow> lines = readLines(c, pieces, headId, firstLineId, postable);
  refuseMarkedHead(c, QString(), head, lines, postable);
  writeLines(c, lines);
  if (pieces.size() > 1) common::SetCounter(c, kLines, firstLineId + pieces.size() - 1);

  if (wname == kRetailSaleKind && !customerStep(c, head, names, true, customerAutoNumber)) return kFalseText;
  head.set(QStringLiteral("ldsj"), storedAt());
  head.insert(c, kHead);
  common::RaiseAutoNumberPast(c, QStringLiteral("单据"), head.text(QStringLiteral("number")));
  t.commit();
  return QString::number(headId);
}

QString modifyDocument(WriterContext& ctx, const QString& wname, const QString& key, const QString& data1,
                       const QString& data2, bool customerAutoNumber) {
  const std::optional<qint64> id = db::parseInteger(key);
  if (!id || !IsDocumentKind(ctx, wname)) return kFalseText;
  db::Connection& c = ctx.db;
  db::Transaction t(c);
  std::optional<common::RecordRow> head = common::RecordRow::load(c, kHead, *id);
  // A posted document is never rewritten.
  if (!head || head->text(QStringLiteral("ifcheck")) == kTrueText) return kFalseText;
  const QString storedType = head->text(QStringLiteral("djtype"));
  const QString storedDescription = head->text(QStringLiteral("description"));
  if (!typeFitsKind(wname, storedType)) return kFalseText;
  const NewCustomerNames names = readHead(*head, data1);
  if (head->text(QStringLiteral("djtype")) != storedType) return kFalseText;
  head->set(QStringLiteral("id"), *id);
  setHeadOwnFields(ctx, wname, *head);

  // A sale first stored without payment and now paid is paid in cash as on adding; otherwise it
  // could never be posted from a window without an account field. A chosen account stays.
  if ((wname == kRetailSaleKind || wname == kWholesaleKind) && head->integer(QStringLiteral("subjectid")) == 0 &&
      head->real(QStringLiteral("sfmoney")) != 0) {
    if (const std::optional<qint64> cash = SubjectIdByName(c, QStringLiteral("现金")))
      head->set(QStringLiteral("subjectid"), *cash);
  }

  // The lines sent replace the stored ones (none sent: the document keeps none).
  const QStringList pieces = common::ReadRecordListText(data2);
  const bool postable = !isOrderOrTemplate(wname, *head);
  const qint64 firstLineId = pieces.isEmpty() ? 0 : common::NextId(c, kLines);
  const std::vector<common::RecordRow> lines = readLines(c, pieces, *id, firstLineId, postable);
  refuseMarkedHead(c, storedDescription, *head, lines, postable);
  c.exec("DELETE FROM detailcheck WHERE checkid = ?", {*id});
  writeLines(c, lines);
  if (!pieces.isEmpty()) common::SetCounter(c, kLines, firstLineId + pieces.size() - 1);

  if (wname == kRetailSaleKind && !customerStep(c, *head, names, false, customerAutoNumber)) return kFalseText;
  head->set(QStringLiteral("ldsj"), storedAt());
  head->update(c, kHead);
  common::RaiseAutoNumberPast(c, QStringLiteral("单据"), head->text(QStringLiteral("number")));
  t.commit();
  return key;
}

QString deleteDocument(WriterContext& ctx, const QString& key) {
  const std::optional<qint64> id = db::parseInteger(key);
  if (!id) return kFalseText;
  db::Connection& c = ctx.db;
  db::Transaction t(c);
  // A posted document's stock, balance and subject effects would stay behind for good; it is
  // reversed, never deleted. Orders and templates are never posted and always go.
  if (const std::optional<db::Row> head = c.queryOne("SELECT ifcheck, djtype FROM maincheck WHERE id = ?", {*id});
      head && head->text("ifcheck") == kTrueText && IsPostingType(head->text("djtype")))
    return kFalseText;
  c.exec("DELETE FROM detailcheck WHERE checkid = ?", {*id});
  c.exec("DELETE FROM maincheck WHERE id = ?", {*id});
  t.commit();
  return kTrueText;
}

}  // namespace

void ClearPostedHeadColumns(common::RecordRow& head, bool sale) {
  setIfPresent(head, "ifcheck", kFalseText);
  setIfPresent(head, "ifrollback", kFalseText);
  setIfPresent(head, "increase", 0.0);
  setIfPresent(head, "decrease", 0.0);
  setIfPresent(head, "skje", 0.0);
  if (sale) {
    // The sale's posting works out the points itself.
    setIfPresent(head, "jfchange", 0.0);
    setIfPresent(head, "jsrjfchange", 0.0);
  }
}

void ClearPostedLineColumns(common::RecordRow& line) {
  for (const char* column :
       {"rknumber", "rkmoney", "cknumber", "ckmoney", "ml", "zjnumber", "zjmoney", "jsnumber", "jsmoney"})
    setIfPresent(line, column, 0.0);
}

QString writecheckinfo(WriterContext& ctx, const QString& wname, const QString& dotype, const QString& key,
                       const QString& data1, const QString& data2, const QString& ifautonumber,
                       const QString& ifkhautonumber) {
  if (dotype == kDelete)
    if (const std::optional<QString> refusal = DocumentDeleteRefusal(ctx.db, ctx.userName, key)) throw WriterError(*refusal);
  // The refusals the entry window gives first hold for any client.
  if (const std::optional<QString> refusal = DocumentScopeRefusal(ctx.db, ctx.userName, wname, dotype, key, data1))
    throw WriterError(*refusal);
  // Any failure rolls the transaction back with every counter it raised.
  try {
    if (dotype == kAdd)
      return addDocument(ctx, wname, data1, data2, ifautonumber == kTrueText, ifkhautonumber == kTrueText);
    if (dotype == kModify) return modifyDocument(ctx, wname, key, data1, data2, ifkhautonumber == kTrueText);
    if (dotype == kDelete) return deleteDocument(ctx, key);
    return QString();
  } catch (const WriterError&) {
    throw;  // a refusal the client shows as it is
  } catch (const std::exception& e) {
    // A full disk and a held set are said as such: the client shows them instead of "操作失败。".
    return failedWriteReply(ctx, e);
  }
}

}  // namespace records
