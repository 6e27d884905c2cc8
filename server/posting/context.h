// The working state of one shcheck call, and the two ways a call ends early: a refusal (a message
// for the user, everything rolled back) and a guarded commit that failed.
#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace posting {

// A message that ends the call. Thrown by steps and branches; the framework rolls the transaction
// back, answers the message and skips the closing step.
class Refusal : public std::exception {
 public:
  explicit Refusal(QString reply) : reply_(std::move(reply)), what_(reply_.toStdString()) {}
  const QString& reply() const { return reply_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  QString reply_;
  std::string what_;
};

class PostingContext {
 public:
  explicit PostingContext(db::Connection& c) : conn(c) {}
  ~PostingContext();
  PostingContext(const PostingContext&) = delete;
  PostingContext& operator=(const PostingContext&) = delete;

  db::Connection& conn;
  qint64 documentId = 0;
  QString documentType;  // the djtype argument (equal to the stored type once dispatched)
  QString action;        // "审核" or "反冲"
  QString pstring;       // "yes" when the user confirmed a question
  QString operatorName;
  QString businessDate;
  QString reply = QStringLiteral("true");
  bool allowNegativeStock = false;
  bool allowNegativeCost = true;
  // What a failed commit of the running branch answers (set by the framework from its table).
  QString commitFailureReply = QStringLiteral("操作失败。");
  // Why that commit failed, for the server's log (the reply cannot say it).
  QString commitFailure;

  // The document as last read inside the transaction; lines in id order.
  db::Row head;
  std::vector<db::Row> lines;

  // The rests a reversal swept out of emptied rows (goods, amount, which row), for its sweep record.
  struct SweptRest {
    // The store that takes goods back out (the receiving row), the store they come back into (the
    // sending row), or the partner's loan row of goods lent or borrowed.
    enum class Row { Received, Sending, Lent, Borrowed };
    qint64 goodsId = 0;
    double amount = 0;
    Row row = Row::Received;
  };
  std::vector<SweptRest> swept;
  // The document the journal rows of MoveSubject are written under: 0 for the document itself.
  qint64 journalDocumentId = 0;

  bool posting() const;
  bool reversing() const;
  bool confirmed() const;  // pstring is "yes"

  // The branch's IMMEDIATE transaction: taken before the document is read, so that what decides
  // the writes cannot change under them.
  void begin();
  bool inTransaction() const { return transaction_ && transaction_->active(); }
  void rollback();
  // Commits; when that fails, rolls back and answers commitFailureReply. Either way the branch is
  // complete and the closing step follows.
  void commit();
  bool committed() const { return committed_; }

  // Head and line fields are written at once; the head is read again so that later steps see it.
  void setHead(const QVariantMap& values);
  void reloadHead();
  void setLine(qint64 lineId, const QVariantMap& values);
  void reloadLines();

  // The goods' name for a message ("" when the goods row is missing).
  QString goodsName(qint64 goodsId);

 private:
  std::unique_ptr<db::Transaction> transaction_;
  bool committed_ = false;
};

// UPDATE of one row by id with columns named by the engine's own code; a name the table lacks is
// an error of the program, not of the data.
void UpdateRow(db::Connection& c, const QString& table, qint64 id, const QVariantMap& values);

}  // namespace posting
