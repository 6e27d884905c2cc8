// The customer account actions against the books of the posted demo set: due dates and limits of
// partners, due dates and the settled mark of documents, the members' points cleared; and the server
// refusing the same writes to users without the rights.
#include "querysmoke.h"

#include "client/dialogs/tfdialog.h"

#include <QCborMap>
#include <QCheckBox>
#include <QToolButton>

namespace {

class AccountActions : public querysmoke::QueryDemoSet {
 protected:
  // The next input dialog: its kind checked, its inputs kept, edits and the box set, then OK.
  void answerDialog(const QString& kind, const QStringList& edits, bool wholeList, QStringList* inputs = nullptr) {
    script.then([kind, edits, wholeList, inputs](QWidget* w) {
      auto* d = qobject_cast<TFdialog*>(w);
      ASSERT_NE(d, nullptr) << w->metaObject()->className();
      EXPECT_EQ(d->DialogKind, kind);
      if (inputs) *inputs = d->Inputs;
      for (int i = 0; i < edits.size(); ++i) qobject_cast<QLineEdit*>(d->control(QString("edit%1").arg(i + 1)))->setText(edits.at(i));
      qobject_cast<QCheckBox*>(d->control("checkbox1"))->setChecked(wholeList);
      d->OkClick();
    });
  }
  // Column values of every row of a table, by id.
  QMap<QString, QString> column(const QString& table, const QString& expr) {
    QMap<QString, QString> out;
    for (const QVariantList& r : connection().open(1, QString("select id, %1 from %2").arg(expr, table)).rows)
      out.insert(db::valueText(r.value(0)), db::valueText(r.value(1)));
    return out;
  }
  static QToolButton* barButton(TFquery& q, const QString& caption) {
    for (auto* b : q.Panel2->findChildren<QToolButton*>())
      if (b->text() == caption) return b;
    return nullptr;
  }
  std::unique_ptr<TFquery> receivables() {
    auto q = open("应收单据查询");
    run(*q);
    EXPECT_EQ(messages->texts(), QStringList());
    return q;
  }
};

// 标记为已收款 settles exactly the selected document; the re-run no longer lists it as open, and a
// settled document marked again takes its deal amount again.
TEST_F(AccountActions, MarkReceivedSettlesTheSelectedDocumentAlone) {
  ASSERT_FALSE(wholesaleSale.isEmpty());
  auto q = receivables();
  ASSERT_TRUE(select(*q, wholesaleSale));
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "应收金额"), rowOf(*q, wholesaleSale)), "80");
  const QMap<QString, QString> before = column("maincheck", "coalesce(skje,'')");
  const QMap<QString, QString> balances = column("customer", "coalesce(ysmoney,0)||'|'||coalesce(yfmoney,0)");

  // No: nothing written. The bar's button reaches the action.
  QToolButton* mark = barButton(*q, "标记为已收款(&B)");
  ASSERT_NE(mark, nullptr);
  ASSERT_TRUE(mark->isEnabled());
  messages->answer({false});
  mark->click();
  EXPECT_EQ(messages->texts(), QStringList{"请确认是否真的把当前选中的应收单据标记为已收款？"});
  EXPECT_EQ(column("maincheck", "coalesce(skje,'')"), before);

  messages->clear();
  messages->answer({true});
  q->RunAction("MarkReceivedClick", nullptr);
  QMap<QString, QString> expected = before;
  expected[wholesaleSale] = "80";
  EXPECT_EQ(column("maincheck", "coalesce(skje,'')"), expected);
  EXPECT_EQ(column("customer", "coalesce(ysmoney,0)||'|'||coalesce(yfmoney,0)"), balances);  // the mark moves no balance
  EXPECT_EQ(q->QueryMode, "常用一般查询");
  EXPECT_TRUE(q->isEnabled());
  const int settled = rowOf(*q, wholesaleSale);
  if (settled > 0) { EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "应收金额"), settled), "0"); }

  // The deal amount raised afterwards opens it again; marked again, skje follows.
  accountSetExec("UPDATE maincheck SET cjmoney=90 WHERE id=?", {wholesaleSale});
  run(*q);
  ASSERT_TRUE(select(*q, wholesaleSale));
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "应收金额"), rowOf(*q, wholesaleSale)), "10");
  messages->answer({true});
  q->RunAction("MarkReceivedClick", nullptr);
  EXPECT_EQ(serverText("select skje from maincheck where id=?", {wholesaleSale}).toDouble(), 90);
  EXPECT_EQ(rowOf(*q, wholesaleSale), -1);
}

// 修改应收期限 presets the cell, writes the selected document and updates its cells; with the box
// ticked it writes exactly the listed documents, though the list's condition names customer too.
TEST_F(AccountActions, ReceivableDueDatesFollowTheRowOrTheList) {
  ASSERT_FALSE(wholesaleSale.isEmpty());
  accountSetExec("UPDATE maincheck SET ysrq='2024-04-01' WHERE id=?", {wholesaleSale});
  auto q = receivables();
  ASSERT_TRUE(select(*q, wholesaleSale));
  const int row = rowOf(*q, wholesaleSale);
  const int due = columnOf(*q, "应收期限"), overdue = columnOf(*q, "超期天数");
  ASSERT_GT(due, 0);
  ASSERT_GT(overdue, 0);
  EXPECT_EQ(q->StringGrid1->cell(overdue, row), "-60");  // the business date is 2024-02-01
  q->resize(1366, 768);
  picture(q.get(), "receivables.png");
  const QMap<QString, QString> before = column("maincheck", "coalesce(ysrq,'')");

  QStringList inputs;
  answerDialog("单据应收期限", {"2024-01-20"}, false, &inputs);
  q->RunAction("SetReceivableDueClick", nullptr);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(inputs, QStringList{"2024-04-01"});
  QMap<QString, QString> expected = before;
  expected[wholesaleSale] = "2024-01-20";
  EXPECT_EQ(column("maincheck", "coalesce(ysrq,'')"), expected);
  EXPECT_EQ(q->StringGrid1->cell(due, row), "2024-01-20");
  EXPECT_EQ(q->StringGrid1->cell(overdue, row), "12");

  // The whole list: every listed document and no other.
  answerDialog("单据应收期限", {"2024-05-05"}, true);
  q->RunAction("SetReceivableDueClick", nullptr);
  const QList<int> listed = filledRows(*q);
  ASSERT_FALSE(listed.isEmpty());
  expected = before;
  for (int r : listed) {
    expected[q->StringGrid1->cell(0, r)] = "2024-05-05";
    EXPECT_EQ(q->StringGrid1->cell(due, r), "2024-05-05");
    EXPECT_EQ(q->StringGrid1->cell(overdue, r), "-94");
  }
  EXPECT_EQ(column("maincheck", "coalesce(ysrq,'')"), expected);
  EXPECT_LT(listed.size(), expected.size());  // documents outside the list kept theirs
  // What the grid shows is what is stored: the re-run reads the same cells.
  const QStringList shown = querytest::gridRows(*q);
  run(*q);
  EXPECT_EQ(querytest::gridRows(*q), shown);
}

// 往来期限 over the list after a run without conditions writes every listed partner; a result
// without 应付期限 offers an empty payable date and still writes it; 往来限额 0 and 0 are numbers.
TEST_F(AccountActions, PartnerTermsAndLimits) {
  accountSetExec("UPDATE customer SET ystime='2023-01-01', yftime='2023-02-02', ysuplimit=500, yfuplimit=600");
  auto q = open("应收应付查询");
  q->Memo1->clear();
  run(*q);
  const QList<int> listed = filledRows(*q);
  ASSERT_FALSE(listed.isEmpty());
  const int ys = columnOf(*q, "应收期限"), yf = columnOf(*q, "应付期限");
  ASSERT_TRUE(select(*q, q->StringGrid1->cell(0, listed.first())));
  QStringList inputs;
  answerDialog("往来期限", {"2024-06-30", "2024-07-31"}, true, &inputs);
  q->RunAction("SetCreditTermClick", nullptr);
  EXPECT_EQ(inputs, QStringList({"2023-01-01", "2023-02-02"}));
  QStringList keys;
  for (int r : listed) {
    keys << q->StringGrid1->cell(0, r);
    EXPECT_EQ(q->StringGrid1->cell(ys, r), "2024-06-30");
    EXPECT_EQ(q->StringGrid1->cell(yf, r), "2024-07-31");
  }
  for (const auto& [id, terms] : column("customer", "ystime||'|'||yftime").asKeyValueRange())
    EXPECT_EQ(terms, keys.contains(id) ? "2024-06-30|2024-07-31" : "2023-01-01|2023-02-02") << id.toStdString();

  // Without the 应付期限 column: the dialog starts empty there, the date is still written, no column changes.
  {
    db::Connection local(TFquery::readsetPath());
    local.exec("UPDATE readset SET ifr='false' WHERE rname='应收应付自定义查询' AND setname='查询结果' AND cfname='应付期限'");
  }
  run(*q);
  ASSERT_LT(columnOf(*q, "应付期限"), 0);
  const QString one = q->StringGrid1->cell(0, filledRows(*q).first());
  ASSERT_TRUE(select(*q, one));
  const QStringList before = querytest::gridRows(*q);
  answerDialog("往来期限", {"2024-08-01", ""}, false, &inputs);
  q->RunAction("SetCreditTermClick", nullptr);
  EXPECT_EQ(inputs, QStringList({"2024-06-30", ""}));
  EXPECT_EQ(serverText("select ystime||'|'||yftime from customer where id=?", {one}), "2024-08-01|");
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "应收期限"), rowOf(*q, one)), "2024-08-01");
  EXPECT_EQ(querytest::gridRows(*q).size(), before.size());

  // Limits 0 and 0 are stored as the number 0 (no limit), for the selected partner alone.
  answerDialog("往来限额", {"0", "0"}, false);
  q->RunAction("SetCreditLimitClick", nullptr);
  EXPECT_EQ(serverText("select typeof(ysuplimit)||'|'||ysuplimit||'|'||typeof(yfuplimit)||'|'||yfuplimit from customer where id=?", {one}),
            "real|0.0|real|0.0");
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "应收上限"), rowOf(*q, one)), "0");
  EXPECT_EQ(serverText("select count(*) from customer where ysuplimit=500 and yfuplimit=600"),
            serverText("select count(*)-1 from customer"));

  // Cancelled: nothing written.
  script.then([](QWidget* w) { qobject_cast<TFdialog*>(w)->reject(); });
  q->RunAction("SetCreditLimitClick", nullptr);
  EXPECT_EQ(serverText("select ysuplimit from customer where id=?", {one}).toDouble(), 0);
}

// 积分清零: refused to users other than 超级用户, nothing before a run or on an empty result, and then
// exactly the listed customers.
TEST_F(AccountActions, ClearingPointsReachesTheListedCustomersOnly) {
  accountSetExec("UPDATE customer SET jf=40, qcjf=15");
  const QString all = serverText("select count(*) from customer");
  const auto clearedCount = [this] { return serverText("select count(*) from customer where jf=0 and qcjf=0"); };
  auto q = open("往来客商查询");

  // Before any run: nothing asked, nothing written.
  q->RunAction("ClearPointsClick", nullptr);
  EXPECT_EQ(messages->texts(), QStringList());
  EXPECT_EQ(clearedCount(), "0");

  // An empty result: the same.
  q->Memo1->setPlainText("全名 [等于] '没有这个客户'");
  run(*q);
  ASSERT_TRUE(filledRows(*q).isEmpty());
  q->RunAction("ClearPointsClick", nullptr);
  EXPECT_EQ(messages->texts(), QStringList());
  EXPECT_EQ(clearedCount(), "0");

  q->Memo1->setPlainText("类别 [包含] '/零售客户'");
  run(*q);
  const QList<int> listed = filledRows(*q);
  ASSERT_FALSE(listed.isEmpty());
  QStringList keys;
  for (int r : listed) keys << q->StringGrid1->cell(0, r);
  ASSERT_LT(keys.size(), all.toInt());
  q->resize(1366, 768);
  picture(q.get(), "partners.png");

  // A user other than 超级用户 is refused, whatever rights.
  setUser("店长");
  q->RunAction("ClearPointsClick", nullptr);
  EXPECT_EQ(messages->texts(), QStringList{"只有超级用户才有此项操作的权限。"});
  EXPECT_EQ(clearedCount(), "0");
  setUser("超级用户");

  messages->clear();
  messages->answer({false});
  q->RunAction("ClearPointsClick", nullptr);
  EXPECT_EQ(messages->texts(), QStringList{"请再次确认，是否真的将所查询出客户的积分清零？"});
  EXPECT_EQ(clearedCount(), "0");

  messages->clear();
  messages->answer({true});
  q->RunAction("ClearPointsClick", nullptr);
  EXPECT_EQ(messages->texts(), QStringList({"请再次确认，是否真的将所查询出客户的积分清零？", "所查询出客户的积分已经清零。"}));
  for (const auto& [id, points] : column("customer", "jf||'|'||qcjf").asKeyValueRange())
    EXPECT_EQ(points, keys.contains(id) ? "0.0|0.0" : "40.0|15.0") << id.toStdString();
  EXPECT_EQ(filledRows(*q).size(), listed.size());  // the custom query ran again
  EXPECT_TRUE(q->isEnabled());
}

// Over the transport the server holds the account columns to the account rights and the points to
// 超级用户, whatever rights a user holds.
TEST_F(AccountActions, TheServerRefusesTheWritesWithoutTheRights) {
  QStringList everyRight;
  for (const QVariantList& r : connection().open(1, "select name from rightinfo").rows) everyRight << db::valueText(r.value(0));
  ensureUserWithRights(71, "收款员", {"应收查询权限"});
  ensureUserWithRights(72, "无权员", {});
  ensureUserWithRights(73, "全权员", everyRight);
  accountSetExec("UPDATE customer SET jf=40, qcjf=15, ystime=''");
  const std::vector<WriteCase> cases = {
      {"收款员", "update customer set ystime=? where id=?", true},
      {"收款员", "update maincheck set skje=cjmoney where id=?", true},
      {"无权员", "update customer set ystime=? where id=?", false},
      {"无权员", "update maincheck set ysrq=? where id=?", false},
      {"收款员", "update customer set jf=?, qcjf=0 where id=?", false},
      {"全权员", "update customer set jf=?, qcjf=0 where id=?", false},
  };
  expectWritesAdmitted(cases, [&](const QString& sql) {
    return sql.contains("skje") ? QVariantList{wholesaleSale}
                                : QVariantList{sql.contains("jf") ? QVariant(0) : QVariant("2024-09-09"), retail};
  });
  EXPECT_EQ(serverText("select jf||'|'||qcjf||'|'||ystime from customer where id=?", {retail}), "40.0|15.0|2024-09-09");
  EXPECT_EQ(serverText("select coalesce(ysrq,'') from maincheck where id=?", {wholesaleSale}), "");
}

}  // namespace
