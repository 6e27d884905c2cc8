/*
 * Builds a database from the template in a temporary directory and fills it with the rows that
 * posting tests start from. Nearly all the helpers end in insert, which takes the table's next id
 * and commits its own transaction, so the row is stored by the time the helper returns. The
 * document builders sit on one another: the outer ones choose the store columns, document stores
 * the head as an unposted draft, and the lines follow because they carry its id. Posting is left
 * to the test.
 */
#include "fixture.h"

#include "common/settings.h"
#include "server/posting/adjustments.h"
#include "data/rootgen.h"
#include "server/posting/purchases.h"
#include "common/textformats.h"
#include "server/records/openingbalance.h"

namespace postingtest {

using namespace posting;

// dir_ is declared before path_ and db_, so it exists when the path is formed, and the connection
// is destroyed before the directory object. The template has to be built before the connection
// opens the file.
Books::Books() : path_(dir_.file("darevar.gdb")) {
  rootgen::buildTemplate(path_);
  db_ = std::make_unique<db::Connection>(path_);
}

// Takes the map by value because the id is added to it, replacing one the caller passed. Names,
// marks and parameters grow in one loop, so they stay aligned: a store gives "INSERT INTO store
// (id,name) VALUES (?,?)". Table and column names are joined into the SQL unescaped and must be
// plain identifiers; the values are bound.
qint64 Books::insert(const QString& table, QVariantMap values) {
  db::Transaction t(*db_);
  const qint64 id = common::NextId(*db_, table);
  values.insert("id", id);
  QStringList names, marks;
  QVariantList params;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    names << it.key();
    marks << "?";
    params << it.value();
  }
  db_->exec("INSERT INTO " + table + " (" + names.join(",") + ") VALUES (" + marks.join(",") + ")", params);
  t.commit();
  return id;
}

void Books::setting(const QString& group, const QString& key, const QString& value) {
  db::Transaction t(*db_);
  common::WriteSetting(*db_, group, key, value);
  t.commit();
}

// Inserts the month row rather than updating one, so a second call does not move the start date.
void Books::openMonth(const QString& qsdate) {
  setting("期初建帐", "是否为期初建帐阶段", "false");
  insert("monthtable", {{"yf", "本月"}, {"qsdate", qsdate}});
}

qint64 Books::store(const QString& name) { return insert("store", {{"name", name}}); }
qint64 Books::goods(const QString& name, double jhprice) {
  return insert("goods", {{"name", name}, {"jhprice", jhprice}, {"class", "/镜架"}});
}
// The same amounts go into the current and the qc columns, so the row reads as opening stock with
// no movement since. kcmoney is the value of the whole quantity: 10 and 1000 mean 100 apiece.
qint64 Books::stock(qint64 storeId, qint64 goodsId, double kcnumber, double kcmoney) {
  return insert("storegoods", {{"storeid", storeId},
                               {"goodsid", goodsId},
                               {"kcnumber", kcnumber},
                               {"kcmoney", kcmoney},
                               {"qckcnumber", kcnumber},
                               {"qckcmoney", kcmoney}});
}
// Writes the goodsinout row alone and leaves the subjects as they are; openingLoan goes through
// the writer instead.
qint64 Books::loan(qint64 partnerId, qint64 goodsId, double jcnumber, double jcmoney, double jjnumber, double jjmoney) {
  return insert("goodsinout", {{"customerid", partnerId}, {"goodsid", goodsId}, {"jcnumber", jcnumber}, {"jcmoney", jcmoney},
                               {"jjnumber", jjnumber}, {"jjmoney", jjmoney}, {"qcjcnumber", jcnumber}, {"qcjcmoney", jcmoney},
                               {"qcjjnumber", jjnumber}, {"qcjjmoney", jjmoney}});
}
QString Books::openingLoan(bool borrowed, qint64 partnerId, qint64 goodsId, double number, double money) {
  records::WriterContext writer{db(), "超级用户",
                                [](const QString&, const QString&) -> std::optional<QString> { return QString("goodsinout"); },
                                {}};
  // The side picks the columns: borrowed goods fill qcjjnumber and qcjjmoney, lent goods
  // qcjcnumber and qcjcmoney.
  const QString side = borrowed ? "jj" : "jc";
  // Money is written with two decimals, 12.5 as 12.50. The quantity uses Qt's default format,
  // which keeps six significant digits.
  const QString record = common::BuildRecordText({{"customerid", QString::number(partnerId)},
                                                  {"goodsid", QString::number(goodsId)},
                                                  {"qc" + side + "number", QString::number(number)},
                                                  {"qc" + side + "money", QString::number(money, 'f', 2)}});
  return records::writebegininfo(writer, borrowed ? "期初借进商品录入" : "期初借出商品录入", "添加", "0", record, "");
}
qint64 Books::partner(const QString& name, const QString& cls) {
  return insert("customer", {{"name", name}, {"class", cls}, {"ysmoney", 0.0}, {"yfmoney", 0.0}});
}
qint64 Books::subjectId(const QString& name) { return db::valueInteger(db_->scalar("SELECT id FROM subject WHERE name = ?", {name})); }

qint64 Books::document(const QString& type, const QVariantMap& head, const std::vector<Line>& lines) {
  QVariantMap h = head;
  // Type, ifcheck and ifrollback replace whatever head holds, so the result is a draft in every
  // case. The date is only a default, and falls in the month openMonth opens by default.
  h.insert("djtype", type);
  if (!h.contains("rq")) h.insert("rq", "2024-01-15");
  h.insert("ifcheck", "false");
  h.insert("ifrollback", "false");
  // The default number is made from the id, so it can only be set after this insert: id 7 gives
  // CS000007. A number in head is kept.
  const qint64 id = insert("maincheck", h);
  // Every stored document has a number; a reversal's records are known by it.
  if (!h.contains("number")) db_->exec("UPDATE maincheck SET number = printf('CS%06d', id) WHERE id = ?", {id});
  for (const Line& l : lines)
    insert("detailcheck", {{"checkid", id}, {"goodsid", l.goodsId}, {"number", l.number}, {"je", l.je}, {"price", l.price},
                           {"lsj", l.lsj}});
  return id;
}

QString Books::StoreFieldOf(const QString& type) {
  static const QStringList in{"进货单", "销售退货单", "获赠单", "报溢单", "借进单", "借出还回单", "商品调价单"};
  // A type not in the list, even a misspelt one, falls to chstoreid.
  return in.contains(type) ? "jhstoreid" : "chstoreid";
}

qint64 Books::goodsDocument(const QString& type, qint64 storeId, const QVariantMap& head, const std::vector<Line>& lines) {
  QVariantMap h;
  h.insert(StoreFieldOf(type), storeId);
  // Copied after the store column, so a jhstoreid in head replaces storeId on a 进货单. The type
  // cannot be changed this way, since document sets it later.
  for (auto it = head.cbegin(); it != head.cend(); ++it) h.insert(it.key(), it.value());
  return document(type, h, lines);
}

qint64 Books::transferDocument(const QString& type, qint64 fromStore, qint64 toStore, const std::vector<Line>& lines,
                               const QVariantMap& head) {
  // Store ids are stored unchecked, so a test can pass 0 to provoke the refusal for a store not
  // entered.
  QVariantMap h{{"chstoreid", fromStore}, {"jhstoreid", toStore}};
  for (auto it = head.cbegin(); it != head.cend(); ++it) h.insert(it.key(), it.value());
  return document(type, h, lines);
}

qint64 Books::subjectDocument(const QString& type, const QVariantMap& head, const std::vector<SubjectLine>& lines) {
  // Stores the head with no goods lines; the subject lines are added below with subjectid in place
  // of goodsid.
  const qint64 id = document(type, head);
  for (const SubjectLine& l : lines)
    insert("detailcheck",
           {{"checkid", id}, {"subjectid", l.subjectId}, {"je", l.je}, {"debit", l.debit}, {"lender", l.lender}});
  return id;
}

qint64 Books::bankSubject(const QString& name) { return addSubject(name, "/资产类/银行存款合计/" + name); }

qint64 Books::addSubject(const QString& name, const QString& cls) {
  return insert("subject", {{"name", name}, {"class", cls}, {"qcmoney", 0.0}, {"ljmoney", 0.0}, {"bymoney", 0.0}});
}

qint64 Books::user(const QString& name) { return insert("userinfo", {{"name", name}}); }

void Books::grant(const QString& user, const QString& right, const QString& ifhave) {
  const qint64 uid = db::valueInteger(db_->scalar("SELECT id FROM userinfo WHERE name = ?", {user}));
  const qint64 rid = db::valueInteger(db_->scalar("SELECT id FROM rightinfo WHERE name = ?", {right}));
  // Stops a misspelt right here, before a userright row that points at nothing is stored.
  if (rid == 0) throw std::runtime_error("no such right in the catalogue: " + right.toStdString());
  insert("userright", {{"userid", uid}, {"rightid", rid}, {"ifhave", ifhave}, {"f_param", ""}});
}

double Books::real(const QString& sql, const QVariantList& params) { return db::valueReal(db_->scalar(sql, params)); }
QString Books::text(const QString& sql, const QVariantList& params) { return db::valueText(db_->scalar(sql, params)); }
qint64 Books::count(const QString& sql, const QVariantList& params) { return db::valueInteger(db_->scalar(sql, params)); }

// A document type outside these two groups needs its branch installed by the test itself.
void InstallTestBranches() {
  InstallPurchaseBranches();
  InstallAdjustmentBranches();
}

}  // namespace postingtest
