// The demo shop for the query window's document actions and generated drafts: drafts and posted
// documents of the business date only, bar buttons clicked by caption, clerks with chosen rights.
#pragma once

#include "../../tests/goodsdocumentsfixture.h"
#include "querywindow.h"

#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/query/tfquery.h"
#include "platform/transport/errors.h"
#include "testsupport/qtprint.h"

#include <QCborMap>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace documentrows {

using goodsdocs::GoodsDocumentsTest;

inline const QString kNoRight = "对不起，您没有此项操作的权限。";
inline const QString kAll = "全部审核将一次审核所有单据，是否真的审核？";
inline const QString kAllAgain = "请再次确认是否真的全部审核？";

class DocumentRowsTest : public GoodsDocumentsTest {
 protected:
  void SetUp() override {
    GoodsDocumentsTest::SetUp();
    keepPostedBooksOnly();
  }

  // A draft of type with one line of goods[item]: quantity × 50, nothing paid.
  qint64 draft(const QString& type, qint64 customer, double quantity = 1, const QString& runner = "超级用户", int item = 0) {
    db::Transaction t(*books);
    const qint64 id = common::NextId(*books, "maincheck");
    books->exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, runner, customerid, agentid, chstoreid, "
                "jhstoreid, cjmoney, sfmoney, subjectid, zy, description) VALUES (?, ?, ?, '2024-03-05', 'false', 'false', ?, ?, 0, "
                "?, 0, ?, ?, ?, '', '')",
                {id, type, QString("N%1").arg(id), runner, customer, from, quantity * 50, customer == 0 ? quantity * 50 : 0, cash});
    books->exec("INSERT INTO detailcheck (id, checkid, goodsid, number, price, zk, je) VALUES (?, ?, ?, ?, 50, 1, ?)",
                {common::NextId(*books, "detailcheck"), id, goods[item].id, quantity, quantity * 50});
    t.commit();
    return id;
  }
  qint64 posted(const QString& type, qint64 customer, double quantity = 1, int item = 0) {
    const qint64 id = draft(type, customer, quantity, "超级用户", item);
    EXPECT_EQ(connection().call("shcheck", {type, QString::number(id), "审核", ""}).value_or(""), "true");
    return id;
  }
  // Opened as the navigator opens it, then 查询(&Q) clicked.
  std::unique_ptr<TFquery> open(const QString& kind) {
    auto q = querytest::openQuery(main.get(), kind);
    q->SpeedButton1->click();
    return q;
  }
  static int rowOf(TFquery& q, qint64 id) {
    for (int r = 1; r < q.StringGrid1->rowCount(); ++r)
      if (q.StringGrid1->cell(0, r) == QString::number(id)) return r;
    return -1;
  }
  static void select(TFquery& q, qint64 id) {
    const int r = rowOf(q, id);
    ASSERT_GT(r, 0) << id << " not listed in " << listed(q).join(",").toStdString() << " by " << q.ResultSql.toStdString()
                    << " " << q.StringGrid1->rowCount();
    q.StringGrid1->setCurrent(q.StringGrid1->fixedCols(), r);
  }
  static QStringList listed(TFquery& q) {
    QStringList out;
    for (int r = 1; r < q.StringGrid1->rowCount(); ++r)
      if (!q.StringGrid1->cell(q.StringGrid1->fixedCols() - 1, r).isEmpty()) out << q.StringGrid1->cell(0, r);
    return out;
  }
  static void click(TFquery& q, const QString& caption) {
    for (auto* b : q.Panel2->findChildren<QToolButton*>())
      if (b->text() == caption) {
        ASSERT_TRUE(b->isEnabled()) << caption.toStdString();
        return b->click();
      }
    FAIL() << "no button " << caption.toStdString();
  }
  // A user without a password holding the rights; ids from the counters, as the books keep them.
  qint64 addClerk(const QString& name, const QStringList& rights) {
    db::Transaction t(*books);
    const qint64 id = common::NextId(*books, "userinfo");
    books->exec("INSERT INTO userinfo (id, number, name, f_password, store, sell) VALUES (?, ?, ?, '', '', '')",
                {id, QString::number(id), name});
    t.commit();
    for (const QString& r : rights) grant(id, r);
    return id;
  }
  void grant(qint64 user, const QString& right) {
    db::Transaction t(*books);
    books->exec("INSERT INTO userright (id, userid, rightid, ifhave, f_param) SELECT ?, ?, id, 'true', '' FROM rightinfo WHERE name = ?",
                {common::NextId(*books, "userright"), user, right});
    t.commit();
  }
  // The clerk logged in on the client's own connection, so that the server tests the clerk's rights too.
  void signInAs(const QString& name) {
    QCborMap login;
    login.insert(QStringLiteral("name"), name);
    login.insert(QStringLiteral("password"), QString());
    connection().request("login", login);
    connection().call("setparam", {name + "|2024-03-05"});
    main->UserName = name;
  }
  QString field(qint64 id, const char* column = "ifcheck") { return text(QString("SELECT %1 FROM maincheck WHERE id = ?").arg(column), {id}); }
  QString heads() { return text("SELECT COUNT(*) FROM maincheck"); }
};

}  // namespace documentrows
