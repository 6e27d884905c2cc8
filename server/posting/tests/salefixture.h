// Sales on a fresh account set: a shop, a lens store, goods in stock, customers, and sale drafts with
// the line fields the sale branch reads (discount, points, price). Every call is followed by the
// ledger checker.
#pragma once

#include "fixture.h"

#include <QString>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <vector>

namespace postingtest {

struct SaleLine {
  qint64 goodsId = 0;
  double number = 0;
  double je = 0;
  QVariant zk = 1.0;
  double jf = 0;
  double price = 0;
};

class SaleTest : public ::testing::Test {
 protected:
  Books books;
  qint64 shop = books.store("总店");
  qint64 lensStore = books.store("镜片仓");
  qint64 cash = books.subjectId("现金");
  static constexpr const char* kDate = "2024-01-15";

  static void SetUpTestSuite();
  void SetUp() override { books.openMonth("2024-01-01"); }

  qint64 goods(const QString& name, double jhprice = 0, const QString& cls = "/镜架");
  qint64 customer(const QString& name, const QString& cls = "/零售客户", const QVariantMap& more = {});
  // A draft of type (零售单 or 批发单) shipping from the shop; head fields override.
  qint64 sale(const QString& type, const QVariantMap& head, const std::vector<SaleLine>& lines);
  // A 零售单 paid in full in cash.
  qint64 cashSale(const std::vector<SaleLine>& lines, const QVariantMap& head = {});
  qint64 addLine(qint64 checkId, const QVariantMap& values);

  QString post(qint64 id, const QString& pstring = "", const QString& user = "超级用户");
  QString reverse(qint64 id, const QString& user = "超级用户");
  QString type(qint64 id);

  // A user who may post sales, with a further right and its parameter.
  void seller(const QString& name);
  void grant(const QString& user, const QString& right, const QString& param, const QString& ifhave = "true");

  double stockNumber(qint64 store, qint64 goodsId);
  double stockValue(qint64 store, qint64 goodsId);
  double subject(const QString& name);  // ljmoney
  double customerField(qint64 id, const QString& field);
  QString ifcheck(qint64 id);
  qint64 journalRows(qint64 id);

  void expectBooksAgree(const QString& where = QString());
};

}  // namespace postingtest
