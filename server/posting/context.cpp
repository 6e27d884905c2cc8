/*
 * Carries one document through a posting or reversal inside a single transaction. Head and lines
 * are held as copies of their table rows; setHead and setLine write the table first and then read
 * the row back, so later steps work on stored values. A COMMIT that fails becomes a reply instead
 * of an exception, and committed() tells the two outcomes apart.
 */
#include "context.h"

#include "messages.h"

#include "common/diskfull.h"
#include "platform/db/diskfull.h"

#include <QSet>
#include <stdexcept>

namespace posting {

PostingContext::~PostingContext() = default;

bool PostingContext::posting() const { return action == text::kPost; }
bool PostingContext::reversing() const { return action == text::kReverse; }
bool PostingContext::confirmed() const { return pstring == QLatin1String("yes"); }

void PostingContext::begin() {
  if (inTransaction()) return;
  transaction_ = std::make_unique<db::Transaction>(conn, db::Transaction::Kind::Immediate);
}

void PostingContext::rollback() {
  if (transaction_) transaction_->rollback();
  transaction_.reset();
}

void PostingContext::commit() {
  if (!transaction_) throw std::logic_error("commit without a transaction");
  try {
    transaction_->commit();
    committed_ = true;
  } catch (const std::exception& e) {
    commitFailure = db::isDiskFull(e) ? common::reply::kDiskFull : QString::fromUtf8(e.what());
    // A COMMIT that SQLite refused has rolled the transaction back itself; the ROLLBACK then finds
    // nothing to undo and fails, which must not turn the type's reply into the framework's.
    try {
      rollback();
    } catch (const std::exception&) {
    }
    reply = commitFailureReply;
  }
  // A rollback that throws leaves before its own reset, so the transaction is dropped here as
  // well.
  transaction_.reset();
}

void UpdateRow(db::Connection& c, const QString& table, qint64 id, const QVariantMap& values) {
  if (values.isEmpty()) return;
  QSet<QString> known;
  for (const db::Column& col : c.tableColumns(table)) known.insert(col.name.toLower());
  QStringList sets;
  QVariantList params;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    // Column names are joined into the SQL text, since placeholders bind only values, so each is
    // first checked against the table's columns, ignoring case.
    if (!known.contains(it.key().toLower()))
      throw std::logic_error(QString("no column " + it.key() + " in " + table).toStdString());
    sets << it.key() + QStringLiteral(" = ?");
    params << it.value();
  }
  // The id fills the last placeholder: rkmoney 45 and rknumber 3 for row 7 give the parameters 45,
  // 3, 7.
  params << id;
  c.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(", ") + QStringLiteral(" WHERE id = ?"),
         params);
}

void PostingContext::setHead(const QVariantMap& values) {
  UpdateRow(conn, QStringLiteral("maincheck"), documentId, values);
  reloadHead();
}

void PostingContext::reloadHead() {
  auto row = conn.queryOne("SELECT * FROM maincheck WHERE id = ?", {documentId});
  head = row ? *row : db::Row();
}

// The matching element is overwritten in place, so a reference into lines changes with it; the
// posting loops that call this walk a copy.
void PostingContext::setLine(qint64 lineId, const QVariantMap& values) {
  UpdateRow(conn, QStringLiteral("detailcheck"), lineId, values);
  for (db::Row& line : lines)
    if (line.integer("id") == lineId) {
      if (auto row = conn.queryOne("SELECT * FROM detailcheck WHERE id = ?", {lineId})) line = *row;
    }
}

void PostingContext::reloadLines() {
  lines = conn.query("SELECT * FROM detailcheck WHERE checkid = ? ORDER BY id", {documentId});
}

QString PostingContext::goodsName(qint64 goodsId) {
  return db::valueText(conn.scalar("SELECT name FROM goods WHERE id = ?", {goodsId}));
}

}  // namespace posting
