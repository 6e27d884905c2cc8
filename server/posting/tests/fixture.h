// A fresh account set for posting tests, rows inserted as the writers would store them, and the
// branches the framework tests drive end to end.
#pragma once

#include "platform/db/database.h"
#include "server/posting/context.h"
#include "testsupport/tempdir.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace postingtest {

// A goods line as the entry window stores it; returns hold negative number and je.
struct Line {
  qint64 goodsId = 0;
  double number = 0;
  double je = 0;
  double price = 0;
  double lsj = 0;  // retail price a purchase sets, 0 for none
};

// A subject line of the money documents and the voucher.
struct SubjectLine {
  qint64 subjectId = 0;
  double je = 0;
  double debit = 0;
  double lender = 0;
};

class Books {
 public:
  Books();
  QString path() const { return path_; }
  db::Connection& db() { return *db_; }
  std::unique_ptr<db::Connection> open() const { return std::make_unique<db::Connection>(path_); }

  // The opening phase over, the month open from qsdate.
  void openMonth(const QString& qsdate = QStringLiteral("2024-01-01"));
  void setting(const QString& group, const QString& key, const QString& value);

  qint64 store(const QString& name);
  qint64 goods(const QString& name, double jhprice = 0);
  qint64 stock(qint64 storeId, qint64 goodsId, double kcnumber, double kcmoney);  // as opening stock
  // An opening loan row of a partner and goods: lent out (jc) and borrowed (jj), as the opening window stores it.
  qint64 loan(qint64 partnerId, qint64 goodsId, double jcnumber, double jcmoney, double jjnumber = 0, double jjmoney = 0);
  // An opening loan row of lent (借出) or borrowed (借进) goods added through the opening writer, as the
  // opening window's 添加 adds it (a new row beside any the pair has; the loan subject's opening moves
  // with it). Answers the writer's reply: the new row's id, or its refusal.
  QString openingLoan(bool borrowed, qint64 partnerId, qint64 goodsId, double number, double money);
  qint64 partner(const QString& name, const QString& cls);
  qint64 subjectId(const QString& name);
  // A bank account under the cash-and-bank subjects, as the shop adds one.
  qint64 bankSubject(const QString& name = QStringLiteral("工商银行"));
  // Any other subject the shop adds, under its class path (expense and income items).
  qint64 addSubject(const QString& name, const QString& cls);
  // A draft: head columns and lines; answers its id.
  qint64 document(const QString& type, const QVariantMap& head, const std::vector<Line>& lines = {});
  // One builder per document shape; head fields override. Goods lines in one store: the store is
  // jhstoreid for the types whose goods come in (StoreFieldOf), chstoreid for the others.
  qint64 goodsDocument(const QString& type, qint64 storeId, const QVariantMap& head, const std::vector<Line>& lines);
  // Goods lines between two stores: chstoreid sends, jhstoreid receives.
  qint64 transferDocument(const QString& type, qint64 fromStore, qint64 toStore, const std::vector<Line>& lines,
                          const QVariantMap& head = {});
  qint64 subjectDocument(const QString& type, const QVariantMap& head, const std::vector<SubjectLine>& lines);
  static QString StoreFieldOf(const QString& type);
  qint64 user(const QString& name);
  void grant(const QString& user, const QString& right, const QString& ifhave = QStringLiteral("true"));

  double real(const QString& sql, const QVariantList& params = {});
  QString text(const QString& sql, const QVariantList& params = {});
  qint64 count(const QString& sql, const QVariantList& params = {});

 private:
  qint64 insert(const QString& table, QVariantMap values);
  testsupport::TempDir dir_;
  QString path_;
  std::unique_ptr<db::Connection> db_;
};

// The shipped purchase branches on 进货单 and the stock adjustment branches (报损单 takes goods out
// of chstoreid at average cost).
void InstallTestBranches();

}  // namespace postingtest
