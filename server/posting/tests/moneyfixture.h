// The books of the documents whose lines are subjects: partners of each class, expense, income and
// bank subjects, and the checks their tests share (balances, head fields, journal sides, the clean
// reversal with its red copy).
#pragma once

#include "goodsfixture.h"
#include "server/posting/moneydocs.h"

namespace postingtest {

class MoneyTest : public GoodsTest {
 protected:
  static void SetUpTestSuite() {
    GoodsTest::SetUpTestSuite();
    posting::InstallMoneyBranches();
  }
  qint64 supplier = customer("眼镜厂", "/供货商/华东");
  qint64 retail = customer("张三", "/零售客户/会员");
  qint64 wholesale = customer("李记眼镜", "/批发客户");
  qint64 other = customer("房东", "/其它往来");
  qint64 rent = books.addSubject("房租", "/费用成本类/费用合计/房租");
  qint64 power = books.addSubject("电费", "/费用成本类/费用合计/电费");
  qint64 rebate = books.addSubject("返利", "/收入成果类/其它收入合计/返利");
  qint64 bank2 = books.bankSubject("建设银行");

  qint64 doc(const QString& type, const QVariantMap& head, const std::vector<SubjectLine>& lines) {
    QVariantMap h = head;
    h.insert("rq", kDate);
    return books.subjectDocument(type, h, lines);
  }
  double ljmoney(qint64 subjectId) { return books.real("SELECT ljmoney FROM subject WHERE id = ?", {subjectId}); }
  double bymoney(qint64 subjectId) { return books.real("SELECT bymoney FROM subject WHERE id = ?", {subjectId}); }
  double head(qint64 id, const char* field) {
    return books.real(QString("SELECT %1 FROM maincheck WHERE id = ?").arg(field), {id});
  }
  // The journal of the document on one subject and side.
  double journal(qint64 id, qint64 subjectId, const char* side) {
    return books.real(QString("SELECT SUM(%1) FROM subchange WHERE checkid = ? AND subjectid = ?").arg(side), {id, subjectId});
  }
  qint64 payable() { return books.subjectId("应付款"); }
  qint64 receivable() { return books.subjectId("应收款"); }
  double balance(qint64 partner, const char* field) { return customerField(partner, field); }
  // A partner's payable and receivable as they stand (none for no partner).
  struct Balances {
    double yf = 0, ys = 0;
  };
  Balances balancesOf(qint64 partner) {
    return partner ? Balances{balance(partner, "yfmoney"), balance(partner, "ysmoney")} : Balances{};
  }
  // The partner's balances moved by yf and ys since before; the head's increase and decrease.
  void expectPartnerMoved(qint64 id, qint64 partner, const Balances& before, double yf, double ys, double increase,
                          double decrease) {
    const Balances now = balancesOf(partner);
    EXPECT_DOUBLE_EQ(now.yf - before.yf, yf);
    EXPECT_DOUBLE_EQ(now.ys - before.ys, ys);
    EXPECT_DOUBLE_EQ(head(id, "increase"), increase);
    EXPECT_DOUBLE_EQ(head(id, "decrease"), decrease);
  }
  // One line on the subject for each amount; total takes their sum.
  static std::vector<SubjectLine> linesOn(qint64 subject, const std::vector<double>& amounts, double& total) {
    std::vector<SubjectLine> lines;
    total = 0;
    for (double je : amounts) {
      lines.push_back({subject, je});
      total += je;
    }
    return lines;
  }

  // Reverse and find the books as before, no journal left and the red copy with the same amounts.
  void expectReversedClean(qint64 id, const posting::ledger::Snapshot& before) {
    const QString rq = books.text("SELECT rq FROM maincheck WHERE id = ?", {id});
    const QString typeText = type(id);
    ASSERT_EQ(reverse(id), "true");
    expectRestored(before, id);
    EXPECT_EQ(journalRows(id), 0);
    const QString description = "红字反冲【" + rq + "】的【" + typeText + "】";
    const qint64 red = books.count("SELECT MAX(id) FROM maincheck WHERE description = ?", {description});
    ASSERT_GT(red, id) << description.toStdString();
    EXPECT_DOUBLE_EQ(books.real("SELECT SUM(je) FROM detailcheck WHERE checkid = ?", {red}),
                     books.real("SELECT SUM(je) FROM detailcheck WHERE checkid = ?", {id}));
  }
};

}  // namespace postingtest
