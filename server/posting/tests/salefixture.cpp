/*
 * Creates goods, customers and sale drafts straight in a test's database, sends the drafts through
 * shcheck and reads back what posting or reversal left behind. A draft is built head first and
 * then line by line, and its type is looked up again from its id when a request is sent. After
 * every posting or reversal, refused ones included, the whole ledger is checked, so a test also
 * fails over an imbalance it does not ask about. The sale branches have to be installed before the
 * first request, which happens once per suite.
 */
#include "salefixture.h"

#include "common/settings.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/sales.h"
#include "server/posting/shcheck.h"

namespace postingtest {

void SaleTest::SetUpTestSuite() { posting::InstallSaleBranches(); }

// The class path is set in a second statement. It matters to posting: goods under /镜片, for
// example, ship from the lens store when the draft names one.
qint64 SaleTest::goods(const QString& name, double jhprice, const QString& cls) {
  const qint64 id = books.goods(name, jhprice);
  books.db().exec("UPDATE goods SET class = ? WHERE id = ?", {cls, id});
  return id;
}

qint64 SaleTest::customer(const QString& name, const QString& cls, const QVariantMap& more) {
  const qint64 id = books.partner(name, cls);
  // The counters and limits start at 0, and an entry in more replaces the default of the same name
  // or adds a further column.
  QVariantMap values{{"jf", 0.0}, {"xfmoney", 0.0}, {"gmcs", 0.0}, {"ysuplimit", 0.0}};
  for (auto it = more.cbegin(); it != more.cend(); ++it) values.insert(it.key(), it.value());
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    books.db().exec("UPDATE customer SET " + it.key() + " = ? WHERE id = ?", {it.value(), id});
  return id;
}

qint64 SaleTest::addLine(qint64 checkId, const QVariantMap& values) {
  // Drawing the id and inserting the row are committed together.
  db::Transaction t(books.db());
  const qint64 id = common::NextId(books.db(), "detailcheck");
  // Names, marks and params grow in step, since the values are bound by position.
  QStringList names{"id", "checkid"}, marks{"?", "?"};
  QVariantList params{id, checkId};
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    names << it.key();
    marks << "?";
    params << it.value();
  }
  books.db().exec("INSERT INTO detailcheck (" + names.join(",") + ") VALUES (" + marks.join(",") + ")", params);
  t.commit();
  return id;
}

qint64 SaleTest::sale(const QString& type, const QVariantMap& head, const std::vector<SaleLine>& lines) {
  // By default nobody buys, nothing is agreed or paid, and a payment would go to cash. The
  // caller's fields replace these, so a test states only what it is about.
  QVariantMap h{{"chstoreid", shop}, {"customerid", 0}, {"cjmoney", 0.0}, {"sfmoney", 0.0}, {"subjectid", cash}};
  for (auto it = head.cbegin(); it != head.cend(); ++it) h.insert(it.key(), it.value());
  const qint64 id = books.document(type, h);
  for (const SaleLine& l : lines)
    addLine(id, {{"goodsid", l.goodsId}, {"number", l.number}, {"je", l.je}, {"zk", l.zk}, {"jf", l.jf}, {"price", l.price}});
  return id;
}

// The line amounts serve as both the agreed and the paid total, so lines of 20 and 40 give 60 for
// each and nothing is owed. A head field passed in still wins over them.
qint64 SaleTest::cashSale(const std::vector<SaleLine>& lines, const QVariantMap& head) {
  double total = 0;
  for (const SaleLine& l : lines) total += l.je;
  QVariantMap h{{"cjmoney", total}, {"sfmoney", total}};
  for (auto it = head.cbegin(); it != head.cend(); ++it) h.insert(it.key(), it.value());
  return sale("零售单", h, lines);
}

QString SaleTest::type(qint64 id) { return books.text("SELECT djtype FROM maincheck WHERE id = ?", {id}); }

// An empty pstring is the first attempt; "yes" answers the question about the receivable limit.
QString SaleTest::post(qint64 id, const QString& pstring, const QString& user) {
  const QString reply =
      posting::shcheck(books.db(), posting::PostRequest{type(id), QString::number(id), "审核", pstring, user, kDate});
  expectBooksAgree("after posting " + QString::number(id) + ": " + reply);
  return reply;
}

QString SaleTest::reverse(qint64 id, const QString& user) {
  const QString reply =
      posting::shcheck(books.db(), posting::PostRequest{type(id), QString::number(id), "反冲", "", user, kDate});
  expectBooksAgree("after reversing " + QString::number(id) + ": " + reply);
  return reply;
}

void SaleTest::seller(const QString& name) {
  books.user(name);
  books.grant(name, "销售单审核权限");
}

void SaleTest::grant(const QString& user, const QString& right, const QString& param, const QString& ifhave) {
  books.grant(user, right, ifhave);
  // Finds the right just granted by its highest id, so no other right may be inserted between the
  // two statements.
  books.db().exec("UPDATE userright SET f_param = ? WHERE id = (SELECT MAX(id) FROM userright)", {param});
}

double SaleTest::stockNumber(qint64 store, qint64 goodsId) {
  return books.real("SELECT kcnumber FROM storegoods WHERE storeid = ? AND goodsid = ?", {store, goodsId});
}
double SaleTest::stockValue(qint64 store, qint64 goodsId) {
  return books.real("SELECT kcmoney FROM storegoods WHERE storeid = ? AND goodsid = ?", {store, goodsId});
}
double SaleTest::subject(const QString& name) { return books.real("SELECT ljmoney FROM subject WHERE name = ?", {name}); }
double SaleTest::customerField(qint64 id, const QString& field) {
  return books.real("SELECT " + field + " FROM customer WHERE id = ?", {id});
}
QString SaleTest::ifcheck(qint64 id) { return books.text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}); }
qint64 SaleTest::journalRows(qint64 id) { return books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ?", {id}); }

void SaleTest::expectBooksAgree(const QString& where) {
  const QStringList findings = posting::ledger::CheckLedger(books.db());
  // Reports without ending the test; where says which request left the books in this state.
  EXPECT_TRUE(findings.isEmpty()) << where.toStdString() << "\n" << findings.join("\n").toStdString();
}

}  // namespace postingtest
