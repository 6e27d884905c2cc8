// A fresh account set for posting tests, rows inserted as the writers would store them, and two
// small branches built from the shared steps so that the framework can be driven end to end.
#pragma once

#include "platform/db/database.h"
#include "server/posting/context.h"
#include "testsupport/tempdir.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace postingtest {

struct Line {
  qint64 goodsId = 0;
  double number = 0;
  double je = 0;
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
  qint64 partner(const QString& name, const QString& cls);
  qint64 subjectId(const QString& name);
  // A draft: head columns and lines; answers its id.
  qint64 document(const QString& type, const QVariantMap& head, const std::vector<Line>& lines = {});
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

// A stock-in branch (at the line amount, into jhstoreid, partner and subjects as a purchase) and a
// stock-out branch (at average cost, from chstoreid), each with its reversal. Installed on 进货单
// and 报损单 for the tests; the real branches of those types are not part of the framework.
void InstallTestBranches();

}  // namespace postingtest
