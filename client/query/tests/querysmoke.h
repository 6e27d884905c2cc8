// The smoke run of the query window over a small shop with posted documents: the demo shop, and over
// the connection documents of the purchase, sales and money types stored with writecheckinfo and
// posted with shcheck over February and March 2024, one of them reversed. Each area's test file keeps
// a table of its kinds (KindCheck) and runs smoke() over it; the README beside tells how to extend it.
#pragma once

#include "../../tests/clientfixture.h"
#include "querywindow.h"

#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfdialog.h"
#include "client/query/customtab.h"
#include "client/query/querysql.h"
#include "client/query/tfquery.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"
#include "common/settings.h"
#include "common/textformats.h"
#include "platform/db/numbers.h"
#include "platform/transport/providersql.h"
#include "server/demo/demodata.h"
#include "server/demo/tests/demoshopcache.h"
#include "server/posting/methods.h"
#include "server/records/wire/methods.h"
#include "testsupport/qtprint.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <vector>

namespace querysmoke {

// What the smoke run expects of one kind.
struct KindCheck {
  const char* kind;
  const char* keyTable;  // the table whose id column 0 holds; empty: not checked
  bool rows = true;      // the demo set holds data for the kind
};

// Captions that show "..." without 查看成本及毛利权限.
inline const QStringList& costCaptions() {
  static const QStringList c{"成本均价", "库存金额", "销售毛利", "毛利比重", "销售成本", "本期创利", "调拨毛利", "借进金额",
                             "借出金额", "还出金额", "还回金额", "平均进价", "进货金额", "毛利率(%)"};
  return c;
}

// Two readings of a work table hold the same rows: nulls where nulls, numbers equal to rounding.
inline void expectSameTableRows(const QList<QVariantList>& a, const QList<QVariantList>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (qsizetype r = 0; r < a.size(); ++r) {
    ASSERT_EQ(a.at(r).size(), b.at(r).size()) << "row " << r;
    for (qsizetype k = 0; k < a.at(r).size(); ++k) {
      const QVariant& x = a.at(r).at(k);
      const QVariant& y = b.at(r).at(k);
      EXPECT_EQ(x.isNull(), y.isNull()) << "row " << r << " field " << k;
      if (x.typeId() == QMetaType::Double) {
        EXPECT_NEAR(x.toDouble(), y.toDouble(), 1e-9) << "row " << r << " field " << k;
      } else {
        EXPECT_EQ(x, y) << "row " << r << " field " << k;
      }
    }
  }
}

class QueryDemoSet : public ClientTest {
 protected:
  static constexpr const char* kFrom = "2024-02-01";
  static constexpr const char* kTo = "2024-03-31";

  void SetUp() override {
    ClientTest::SetUp();
    demotest::makeSmallShop(root.path(), 7);
    // Stock may go negative, so that sales at any store post whatever the opening stock.
    {
      db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
      db::Transaction t(books);
      books.exec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (?, '其它配置', '允许负库存', 'true')",
                 {common::NextId(books, "systemset")});
      t.commit();
    }
    records::registerMethods();
    posting::registerMethods();
    startServer();
    makeClient();
    startUpAsSuperUser(kFrom);
    ASSERT_TRUE(script.done());
    readShop();
    postDocuments();
  }

  transport::ClientConnection& connection() { return module->SocketConnection1; }
  QString serverText(const QString& sql, const QVariantList& params = {}) {
    const auto r = connection().open(1, sql, params);
    return r.rows.isEmpty() ? QString() : db::valueText(r.rows.at(0).value(0));
  }

  // The shop's records the documents use.
  QString store1, store2, store1Name, store2Name, supplier, wholesale, retail, agent, optician, cash;
  QStringList goods;  // three sundries
  QStringList skipped;  // types the server does not post yet

  void readShop() {
    store1 = serverText("select min(id) from store");
    store2 = serverText("select min(id) from store where id>?", {store1});
    store1Name = serverText("select name from store where id=?", {store1});
    store2Name = serverText("select name from store where id=?", {store2});
    supplier = serverText("select min(id) from customer where class like '/供货商%'");
    wholesale = serverText("select min(id) from customer where class like '/批发客户%'");
    retail = serverText("select min(id) from customer where class like '/零售客户%'");
    agent = serverText("select min(id) from employee");
    optician = serverText("select max(id) from employee");
    cash = serverText("select id from subject where name='现金'");
    const auto g = connection().open(1, "select id from goods where class not like '/镜片%' and class not like '/隐形眼镜%' "
                                        "and class not like '/镜架%' order by id limit 3");
    for (const QVariantList& row : g.rows) goods << db::valueText(row.value(0));
    ASSERT_EQ(goods.size(), 3);
    ASSERT_FALSE(store2.isEmpty());
  }

  struct Line {
    int goods;  // index into goods; -1: an account line for price, of the cash subject unless subject names one
    double number, price;
    QString sptype = {};   // 拆装/生产单: "原材料" or "成品"
    QString subject = {};  // an account line's subject id
  };
  // Stores a document as its entry window sends it and posts it (or only stores it: orders are never
  // posted); answers its id, or empty when the server refused (the type is then listed in skipped).
  QString post(const QString& type, const QString& rq, std::map<QString, QString> head, const QList<Line>& lines,
               double paid = 0, bool posting = true) {
    double total = 0;
    QStringList texts;
    for (const Line& l : lines) {
      if (l.goods < 0) {  // a money document's account line
        total += l.price;
        texts << common::BuildRecordText({{"subjectid", l.subject.isEmpty() ? cash : l.subject}, {"je", db::formatNumber(l.price)}});
        continue;
      }
      const double je = l.number * l.price;
      total += je;
      common::TextItems line{{"goodsid", goods.at(l.goods)}, {"number", db::formatNumber(l.number)},
                             {"price", db::formatNumber(l.price)}, {"zk", "1"}, {"je", db::formatNumber(je)}};
      if (!l.sptype.isEmpty()) line.append({"sptype", l.sptype});
      texts << common::BuildRecordText(line);
    }
    head.emplace("djtype", type);
    head.emplace("rq", rq);
    head.emplace("number", type.left(2) + QString::number(++numbered_));
    head.emplace("ifcheck", "false");
    head.emplace("ifrollback", "false");
    head.emplace("runner", "超级用户");
    head.emplace("cjmoney", db::formatNumber(lines.isEmpty() ? paid : std::abs(total)));
    head.emplace("sfmoney", db::formatNumber(paid));
    common::TextItems fields;
    for (const auto& [k, v] : head) fields.append({k, v});
    const QString id = connection()
                           .call("writecheckinfo", {type + "录入", "添加", "0", common::BuildRecordText(fields),
                                                    common::BuildRecordListText(texts), "false", "false"})
                           .value_or("false");
    if (db::parseInteger(id).value_or(0) <= 0) {
      skipped << type + ": " + id;
      return {};
    }
    if (!posting) return id;
    const QString reply = connection().call("shcheck", {type, id, "审核", "yes"}).value_or("");
    if (reply != "true") {
      skipped << type + ": " + reply;
      return {};
    }
    return id;
  }
  // The same with the agent as 经手人, expected to be stored and posted.
  void postByAgent(const QString& type, const QString& rq, std::map<QString, QString> head, const QList<Line>& lines, double paid = 0) {
    head.emplace("agentid", agent);
    EXPECT_FALSE(post(type, rq, head, lines, paid).isEmpty()) << type.toStdString() << ": " << skipped.join("; ").toStdString();
  }
  void reverse(const QString& type, const QString& id) {
    ASSERT_EQ(connection().call("shcheck", {type, id, "反冲", "yes"}).value_or(""), "true") << type.toStdString();
  }

  // The documents of the two months: store 1 buys and sells, store 2 takes a sales return and sells
  // retail; one retail sale of store 2 is reversed.
  QString purchase, retailSale, wholesaleSale, salesReturn, purchaseReturn, reversedSale, store2Sale;
  void postDocuments() {
    purchase = post("进货单", "2024-02-03", {{"jhstoreid", store1}, {"customerid", supplier}, {"agentid", agent}},
                    {{0, 5, 10}, {1, 3, 20}});
    retailSale = post("零售单", "2024-02-10",
                      {{"chstoreid", store1}, {"customerid", retail}, {"agentid", agent}, {"jyyid", optician}, {"subjectid", cash}},
                      {{0, 2, 30}, {2, 1, 50}}, 110);
    wholesaleSale = post("批发单", "2024-03-05", {{"chstoreid", store1}, {"customerid", wholesale}, {"agentid", optician}},
                         {{1, 2, 40}});
    salesReturn = post("销售退货单", "2024-03-08", {{"jhstoreid", store2}, {"customerid", retail}, {"agentid", agent}},
                       {{0, -1, 30}});
    purchaseReturn = post("进货退货单", "2024-03-09", {{"chstoreid", store1}, {"customerid", supplier}, {"agentid", agent}},
                          {{1, -1, 20}});
    reversedSale = post("零售单", "2024-03-12",
                        {{"chstoreid", store2}, {"customerid", retail}, {"agentid", optician}, {"subjectid", cash}},
                        {{2, 1, 50}}, 50);
    store2Sale = post("零售单", "2024-03-15",
                      {{"chstoreid", store2}, {"customerid", retail}, {"agentid", optician}, {"jyyid", agent}, {"subjectid", cash}},
                      {{0, 1, 30}}, 30);
    post("付款单", "2024-03-20", {{"customerid", supplier}, {"agentid", agent}}, {{-1, 1, 50}}, 50);
    post("收款单", "2024-03-21", {{"customerid", wholesale}, {"agentid", agent}}, {{-1, 1, 80}}, 80);
    if (!reversedSale.isEmpty()) reverse("零售单", reversedSale);
    if (!skipped.isEmpty()) std::cout << "not posted: " << skipped.join("; ").toStdString() << std::endl;
  }

  // A window on the kind for the current session user, the period over the two months.
  std::unique_ptr<TFquery> open(const QString& kind, const QString& from = kFrom, const QString& to = kTo) {
    auto q = querytest::openQuery(main.get(), kind);
    for (const auto& [caption, value] : {std::pair{QStringLiteral("起始日期"), from}, std::pair{QStringLiteral("终止日期"), to}})
      if (auto* e = qobject_cast<QLineEdit*>(q->editLabelled(caption))) e->setText(value);
    return q;
  }
  void setUser(const QString& name) { client::session()->UserName = name; }
  // Answers the 日期录入 a 明细帐 asks for with the period, picked on the date buttons.
  static void answerPeriod(QWidget* m, const QDate& from, const QDate& to) {
    auto* d = qobject_cast<TFdialog*>(m);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->DialogKind, "日期录入");
    d->findChild<client::DateButton*>("DateTimePicker2")->setDate(from);
    d->findChild<client::DateButton*>("DateTimePicker3")->setDate(to);
    clickOk(d);
  }
  // 查询 of the common tab, or of the custom tab for a kind that has that tab alone (往来客商查询,
  // 应收应付查询).
  static void run(TFquery& q) {
    if (q.PageControl1->indexOf(q.TabSheet1) >= 0) q.SpeedButton1Click();
    else q.SpeedButton6Click();
  }
  // A picture of the window, when LUMORA_PICTURES names a folder.
  static void picture(QWidget* w, const QString& name) {
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w->grab().save(QDir(dir).filePath(name));
  }

  // The shown captions of a definition, in order.
  static QStringList captionsOf(const QString& definition) {
    db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
    QStringList out;
    for (const db::Row& r : local.query("select cfname from readset where rname=? and setname='查询结果' and ifr='true' and cfname<>'' order by ord",
                                        {definition}))
      out << r.text("cfname");
    return out;
  }
  static bool hasDefinition(const QString& definition) { return !captionsOf(definition).isEmpty(); }
  static QStringList header(TFquery& q) {
    QStringList out;
    for (int c = q.StringGrid1->fixedCols(); c < q.StringGrid1->colCount(); ++c) out << q.StringGrid1->cell(c, 0);
    return out;
  }
  static QList<int> filledRows(TFquery& q) {
    QList<int> out;
    widgets::StringGrid* g = q.StringGrid1;
    for (int r = 1; r < g->rowCount(); ++r)
      if (!g->cell(g->fixedCols() - 1, r).isEmpty()) out << r;
    return out;
  }
  static int columnOf(TFquery& q, const QString& caption) {
    int found = -1;
    for (int c = 0; c < q.StringGrid1->colCount(); ++c)
      if (q.StringGrid1->cell(c, 0) == caption) found = c;
    return found;
  }
  // The sums of the columns that add up (quantities and amounts), by caption.
  static QMap<QString, double> sums(TFquery& q) {
    QMap<QString, double> out;
    const QStringList h = header(q);
    for (const QString& caption : h) {
      if (caption.contains("均价") || caption.contains("平均") || caption.contains("比重") || caption.contains("率") || caption.contains("类别")) continue;
      const int c = columnOf(q, caption);
      double s = 0;
      bool numeric = false;
      for (int r : filledRows(q))
        if (auto v = db::parseNumber(q.StringGrid1->cell(c, r))) {
          s += *v;
          numeric = true;
        }
      if (numeric && !caption.contains("日期") && !caption.contains("编号")) out.insert(caption, std::round(s * 100) / 100);
    }
    return out;
  }

  // The statement of the last run, with its select list replaced: the rows it reads.
  QList<QVariantList> readRows(TFquery& q, const QString& columns) {
    // The statement's own FROM: a select column may be a subselect with a FROM of its own.
    const QRegularExpression from(QStringLiteral("\\sfrom\\s"));
    qsizetype at = -1;
    for (auto it = from.globalMatch(q.CurrentSql); it.hasNext() && at < 0;) {
      const qsizetype start = it.next().capturedStart();
      const QStringView before = QStringView(q.CurrentSql).left(start);
      if (before.count(QLatin1Char('(')) == before.count(QLatin1Char(')'))) at = start;
    }
    if (at < 0) return {};
    return connection().open(1, "select distinct " + columns + q.CurrentSql.mid(at)).rows;
  }

  // The whole smoke run of one kind as 超级用户; answers the plain listing's sums.
  QMap<QString, double> smoke(const KindCheck& k) {
    const QString kind = QString::fromUtf8(k.kind);
    SCOPED_TRACE(kind.toStdString());
    setUser("超级用户");
    auto q = open(kind);
    messages->clear();
    const bool commonTab = q->PageControl1->indexOf(q->TabSheet1) >= 0;
    run(*q);
    EXPECT_EQ(messages->texts(), QStringList());
    // A matrix's header is its powers or colours, not the definition's captions.
    if (!TFquery::isMatrixKind(kind)) { EXPECT_EQ(header(*q), captionsOf(commonTab ? kind : query::customDefinitionName(kind))); }
    // A kind that does not test the cost right would show "..." to everyone in a cost caption.
    if (!q->CanSeeCost) {
      for (const QString& caption : costCaptions()) EXPECT_LT(columnOf(*q, caption), 0) << caption.toStdString(); }
    const QList<int> listed = filledRows(*q);
    if (k.rows) { EXPECT_FALSE(listed.isEmpty()) << "no rows"; }
    if (*k.keyTable) {
      for (int r : listed)
        EXPECT_EQ(serverText(QString("select count(*) from %1 where id=?").arg(k.keyTable), {q->StringGrid1->cell(0, r)}), "1")
            << "key " << q->StringGrid1->cell(0, r).toStdString() << " in row " << r; }
    // The statement before grouping runs as the server's reader runs a client's SELECT.
    {
      db::Connection books(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
      transport::GuardedReader reader(books);
      EXPECT_NO_THROW(reader.read(q->CurrentSql)) << q->CurrentSql.toStdString();
    }
    const QMap<QString, double> plain = sums(*q);
    // By category: the top-level rows add up to the plain listing.
    if (commonTab && q->SpeedButton7->isEnabled()) {
      q->SpeedButton7Click(q->SpeedButton7);
      EXPECT_EQ(messages->texts(), QStringList());
      const QMap<QString, double> byCategory = sums(*q);
      for (auto it = byCategory.cbegin(); it != byCategory.cend(); ++it)
        if (plain.contains(it.key())) { EXPECT_DOUBLE_EQ(it.value(), plain.value(it.key())) << it.key().toStdString(); }
      q->SpeedButton7Click(q->SpeedButton7);  // back to the plain listing
    }
    // The custom tab with an empty condition.
    if (commonTab && q->PageControl1->indexOf(q->TabSheet2) >= 0 && hasDefinition(query::customDefinitionName(kind))) {
      q->Memo1->clear();
      q->SpeedButton6Click();
      EXPECT_EQ(messages->texts(), QStringList());
      EXPECT_EQ(header(*q), captionsOf(query::customDefinitionName(kind)));
      if (k.rows) { EXPECT_FALSE(filledRows(*q).isEmpty()) << "no rows on the custom tab"; }
    }
    return plain;
  }

  // A user scoped to store 1 and to retail sees store 1 alone and no 批发单.
  void smokeScoped(const KindCheck& k) {
    const QString kind = QString::fromUtf8(k.kind);
    if (!query::scopeApplies(kind)) return;
    SCOPED_TRACE(kind.toStdString() + " scoped");
    ensureUser(61, "一店店员", store1Name, "零售");
    setUser("一店店员");
    auto q = open(kind);
    run(*q);
    setUser("超级用户");
    const bool documents = q->CurrentSql.contains("maincheck");
    for (const QVariantList& row : readRows(*q, documents ? "store.name, maincheck.djtype" : "store.name, ''")) {
      EXPECT_EQ(db::valueText(row.value(0)), store1Name);
      EXPECT_NE(db::valueText(row.value(1)), "批发单");
    }
  }

  // Without 查看成本及毛利权限 every cost caption reads "..." in every row.
  void smokeCost(const KindCheck& k) {
    const QString kind = QString::fromUtf8(k.kind);
    SCOPED_TRACE(kind.toStdString() + " without the cost right");
    ensureUser(62, "无成本员", "", "");
    setUser("无成本员");
    auto q = open(kind);
    run(*q);
    setUser("超级用户");
    if (!q->CanSeeCost)
      for (const QString& caption : costCaptions()) {
        const int c = columnOf(*q, caption);
        if (c < 0) continue;
        for (int r : filledRows(*q)) EXPECT_EQ(q->StringGrid1->cell(c, r), "...") << caption.toStdString();
      }
  }

  void ensureUser(int id, const QString& name, const QString& store, const QString& sell) {
    accountSetExec("INSERT OR IGNORE INTO userinfo (id, number, name, f_password, store, sell) VALUES (?, ?, ?, '', ?, ?)",
                   {id, QString::number(id), name, store, sell});
  }

  // The row listing `key` in its first column, or -1.
  static int rowOf(TFquery& q, const QString& key) {
    for (int r : filledRows(q))
      if (q.StringGrid1->cell(0, r) == key) return r;
    return -1;
  }
  // That row made current; false when the result does not list the key.
  static bool select(TFquery& q, const QString& key) {
    const int r = rowOf(q, key);
    if (r > 0) q.StringGrid1->setCurrent(q.StringGrid1->fixedCols(), r);
    return r > 0;
  }

  // By category: the row of the category label made current, and 下一层 clicked.
  static void chooseCategory(TFquery& q, const QString& label) {
    widgets::StringGrid* g = q.StringGrid1;
    const int c = columnOf(q, "商品类别");
    for (int r = 1; r < g->rowCount(); ++r)
      if (g->cell(c, r) == label) g->setCurrent(c, r);
  }
  static void oneLevelDown(TFquery& q) {
    for (auto* b : q.Panel2->findChildren<QToolButton*>())
      if (b->text() == "下一层(&N)") b->click();
  }

  // 镜片 with 树脂片 and 玻璃片 below it; the demo's first two lenses join `goods` (3 and 4), 3 filed
  // under 树脂片 and 4 left in 镜片 itself.
  void fileLensesUnderSubcategories() {
    accountSetExec("update t_blob set f_value=? where f_name='商品类别'",
                   {"镜架\r\n镜片\r\n\t树脂片\r\n\t玻璃片\r\n隐形眼镜\r\n设备\r\n服务项目\r\n其它\r\n"});
    const auto lenses = connection().open(1, "select id from goods where class='/镜片' order by id limit 2").rows;
    ASSERT_EQ(lenses.size(), 2);
    for (const QVariantList& r : lenses) goods << db::valueText(r.value(0));
    accountSetExec("update goods set class='/镜片/树脂片' where id=?", {goods.at(3)});
  }

  // A clerk holding exactly these rights.
  void ensureUserWithRights(int id, const QString& name, const QStringList& rights) {
    ensureUser(id, name, "", "");
    for (const QString& r : rights)
      accountSetExec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT ?, id, 'true', '' FROM rightinfo WHERE name = ?",
                     {id, r});
  }

  // Direct writes sent over a connection of the clerk's own: the server admits or refuses each as
  // its case says. `refused` runs after each refusal, to see that nothing changed.
  struct WriteCase {
    const char* user{};
    const char* sql{};
    bool allowed{};
  };
  void expectWritesAdmitted(const std::vector<WriteCase>& cases, const std::function<QVariantList(const QString& sql)>& params,
                            const std::function<void()>& refused = {}) {
    for (const WriteCase& c : cases) {
      SCOPED_TRACE(std::string(c.user) + ": " + c.sql);
      transport::ClientConnection other;
      other.connectTo("127.0.0.1", server->port());
      QCborMap login;
      login.insert(QStringLiteral("name"), QString::fromUtf8(c.user));
      login.insert(QStringLiteral("password"), QString());
      other.request("login", login);
      const QString sql = QString::fromUtf8(c.sql);
      if (c.allowed) {
        EXPECT_NO_THROW(other.execute(2, sql, params(sql)));
      } else {
        EXPECT_THROW(other.execute(2, sql, params(sql)), transport::ServerError);
        if (refused) refused();
      }
    }
  }

 private:
  int numbered_ = 0;
};

}  // namespace querysmoke
