// The record, chart and subject-filter actions of the query window over the posted demo set: the
// record behind a row in the real entry window, the three charts against their grids, and the subject
// lists narrowed by the subject search.
#include "querysmoke.h"

#include "client/dialogs/tfdialog.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/query/celltext.h"
#include "client/query/tfchart.h"
#include "client/query/worktables.h"

#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

class RecordActions : public querysmoke::QueryDemoSet {
 protected:
  // What the entry window was opened with, and the texts its editors show.
  struct Opened {
    QString kind, mode, context;
    qint64 id = 0;
    QStringList texts;
  };
  // Enter on the grid: the kind's drill-down; otherwise the action by its name.
  Opened showRecord(TFquery& q, const char* pictureName, bool enter = false) {
    auto opened = std::make_shared<Opened>();
    script.then([opened, pictureName](QWidget* w) {
      auto* r = qobject_cast<TFwbaseinfo*>(w);
      ASSERT_NE(r, nullptr) << w->metaObject()->className();
      *opened = {r->WriteName, r->DoType, r->ContextArg, r->RecordId, {}};
      for (auto* e : r->findChildren<QLineEdit*>()) opened->texts << e->text();
      for (auto* e : r->findChildren<QPlainTextEdit*>()) opened->texts << e->toPlainText();
      picture(r, pictureName);
      r->reject();
    });
    TFquery* before = Fquery;
    if (enter) QTest::keyClick(q.StringGrid1, Qt::Key_Return);
    else q.RunAction("ShowRecordClick", nullptr);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(Fquery, before);
    return *opened;
  }
  // The chart shown for the window's result: its data rows as "label value", the drawn values.
  struct Charted {
    QStringList rows, values, titles;
  };
  Charted showChart(TFquery& q, const char* pictureName) {
    auto c = std::make_shared<Charted>();
    script.then([c, pictureName](QWidget* w) {
      auto* chart = qobject_cast<TFchart*>(w);
      ASSERT_NE(chart, nullptr) << w->metaObject()->className();
      for (const QVariantList& row : chart->DataSet.rows) {
        int label = -1, value = -1;
        for (int i = 0; i < chart->DataSet.columns.size(); ++i) {
          if (chart->DataSet.columns.at(i).name.compare(chart->LabelField, Qt::CaseInsensitive) == 0) label = i;
          if (chart->DataSet.columns.at(i).name.compare(chart->ValueFields.value(0), Qt::CaseInsensitive) == 0) value = i;
        }
        c->rows << db::valueText(row.value(label)) + " " + query::general(row.value(value).toDouble());
      }
      c->values = chart->pointLabels(0);
      c->titles = chart->Titles;
      chart->resize(1366, 768);
      picture(chart, pictureName);
      chart->SpeedButton1->click();
    });
    q.RunAction("ChartClick", nullptr);
    EXPECT_TRUE(script.done());
    return *c;
  }
  // The grid's rows as "label value" over two columns, and the values alone.
  static std::pair<QStringList, QStringList> gridPairs(TFquery& q, const QString& label, const QString& value) {
    QStringList rows, values;
    const int l = columnOf(q, label), v = columnOf(q, value);
    for (int r : filledRows(q)) {
      rows << q.StringGrid1->cell(l, r) + " " + q.StringGrid1->cell(v, r);
      values << q.StringGrid1->cell(v, r);
    }
    return {rows, values};
  }
};

// The entry kind comes from a 类别 cell, else from the customer row; the customer kinds open for
// editing, the text-message log in 查看 whatever its row holds, the pay query the pay record.
TEST_F(RecordActions, TheRecordOpensInTheKindAndModeOfTheRow) {
  auto q = open("往来客商查询");
  q->Memo1->clear();
  run(*q);
  ASSERT_TRUE(select(*q, wholesale));
  ASSERT_GT(columnOf(*q, "类别"), 0);
  Opened o = showRecord(*q, "record-wholesale.png", true);
  EXPECT_EQ(o.kind, "批发客户录入");
  EXPECT_EQ(o.mode, "修改");
  EXPECT_EQ(o.id, wholesale.toLongLong());
  EXPECT_TRUE(o.texts.contains(serverText("select name from customer where id=?", {wholesale})));

  // A 类别 cell under /批发客户 decides, even for a customer filed elsewhere.
  q->StringGrid1->setCell(columnOf(*q, "类别"), rowOf(*q, wholesale), "/批发客户/华北");
  ASSERT_TRUE(select(*q, retail));
  q->StringGrid1->setCell(columnOf(*q, "类别"), rowOf(*q, retail), "/批发客户/华北");
  EXPECT_EQ(showRecord(*q, "record-category.png").kind, "批发客户录入");

  // Without a 类别 column the customer row of the key decides.
  {
    db::Connection local(TFquery::readsetPath());
    local.exec("UPDATE readset SET ifr='false' WHERE rname='往来客商自定义查询' AND setname='查询结果' AND cfname='类别'");
  }
  run(*q);
  ASSERT_LT(columnOf(*q, "类别"), 0);
  ASSERT_TRUE(select(*q, retail));
  EXPECT_EQ(showRecord(*q, "record-retail.png").kind, "零售客户录入");
  ASSERT_TRUE(select(*q, supplier));
  EXPECT_EQ(showRecord(*q, "record-supplier.png").kind, "供货商录入");

  // The text-message log: its own layout, read-only, with the customer's name looked up.
  ASSERT_EQ(connection().call("writeinfo", {"短信收发记录录入", "", "13912345678|手动发送|您的眼镜已配好，请来店取镜。|" + wholesale}).value_or(""),
            "true");
  const QString logged = serverText("select max(id) from noteinout");
  auto sms = open("短信收发记录查询", "2024-01-01", "2024-12-31");
  run(*sms);
  ASSERT_TRUE(select(*sms, logged));
  o = showRecord(*sms, "record-sms.png", true);
  EXPECT_EQ(o.kind, "短信收发记录录入");
  EXPECT_EQ(o.mode, "查看");
  EXPECT_EQ(o.id, logged.toLongLong());
  for (const QString& shown : {QString("13912345678"), QString("手动发送"), QString("您的眼镜已配好，请来店取镜。"),
                               serverText("select name from customer where id=?", {wholesale}), QString(kFrom)})
    EXPECT_TRUE(o.texts.contains(shown)) << shown.toStdString() << " in " << o.texts.join('|').toStdString();

  // 职员工资查询 opens the pay record.
  const QString pay = addRecord("工资录入", {{"nf", "2024"}, {"yf", "2"}, {"Employeename", serverText("select name from employee where id=?", {agent})},
                                            {"yfmoney", "3000"}, {"ykmoney", "100"}, {"sfmoney", "2900"}});
  auto wages = open("职员工资查询", "2024-01-01", "2024-12-31");
  run(*wages);
  ASSERT_TRUE(select(*wages, pay));
  o = showRecord(*wages, "record-pay.png");
  EXPECT_EQ(o.kind, "工资录入");
  EXPECT_EQ(o.mode, "查看");
  EXPECT_EQ(o.id, pay.toLongLong());
  EXPECT_EQ(script.strays(), 0);
}

// 客户职业统计 and 客户来店原因统计 chart what their grids list; 商品销售查询 charts its categories
// only by category, and says so otherwise.
TEST_F(RecordActions, TheChartsDrawTheGridsFigures) {
  const QStringList customers = [this] {
    QStringList ids;
    for (const QVariantList& r : connection().open(1, "select id from customer where class like '/零售客户%' order by id").rows)
      ids << db::valueText(r.value(0));
    return ids;
  }();
  ASSERT_FALSE(customers.isEmpty());
  const char* jobs[] = {"教师", "学生", "学生", "医生"};
  const char* whys[] = {"路过", "朋友介绍", "广告", "朋友介绍"};
  for (int i = 0; i < customers.size(); ++i)
    accountSetExec("UPDATE customer SET Business=?, Whycome=? WHERE id=?", {jobs[i % 4], whys[i % 4], customers.at(i)});
  struct Case {
    const char* kind;
    const char* label;
    const char* title;
  } cases[] = {{"客户职业统计", "职业", "客户职业统计图"}, {"客户来店原因统计", "来店原因", "客户来店原因统计图"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto q = open(c.kind);
    run(*q);
    const auto [rows, values] = gridPairs(*q, c.label, "人数");
    ASSERT_FALSE(rows.isEmpty());
    const Charted chart = showChart(*q, c.kind == QString("客户职业统计") ? "chart-business.png" : "chart-whycome.png");
    EXPECT_EQ(chart.rows, rows);
    EXPECT_EQ(chart.values, values);
    EXPECT_EQ(chart.titles, QStringList({c.title, "人数"}));
  }

  auto sales = open("商品销售查询");
  run(*sales);
  messages->clear();
  sales->RunAction("ChartClick", nullptr);
  EXPECT_EQ(messages->texts(), QStringList{"请先按类查询。"});
  EXPECT_EQ(script.strays(), 0);

  sales->SpeedButton7Click(sales->SpeedButton7);
  ASSERT_TRUE(sales->QueryMode.contains("按类"));
  const auto [rows, values] = gridPairs(*sales, "商品类别", "销售金额");
  ASSERT_FALSE(rows.isEmpty());
  const Charted chart = showChart(*sales, "chart-sales.png");
  EXPECT_EQ(chart.rows, rows);
  EXPECT_EQ(chart.values, values);
  EXPECT_EQ(chart.titles, QStringList({"商品销售情况比较", "销售额"}));
  // The work table is gone with the chart.
  EXPECT_FALSE(query::workTables().queryOne("select 1 from sqlite_master where name='readtemp'").has_value());
}

// 科目查询 narrows the subject list to the subjects matching the texts, ordered by number and name; a
// second search starts again from the whole list; empty texts list it whole.
TEST_F(RecordActions, TheSubjectSearchNarrowsTheListAndASecondReplacesTheFirst) {
  addRecord("银行帐户录入", {{"number", "B01"}, {"name", "甲乙银行"}, {"class", "/资产类/银行存款合计"}});
  addRecord("银行帐户录入", {{"number", "B02"}, {"name", "丙丁银行"}, {"class", "/资产类/银行存款合计/外币"}});
  addRecord("银行帐户录入", {{"number", "A09"}, {"name", "O'Neil 信用社"}, {"class", "/资产类/银行存款合计"}});
  auto q = open("现金银行查询");
  run(*q);
  const QString currentSql = q->CurrentSql;
  const int number = columnOf(*q, "科目编号"), name = columnOf(*q, "科目全名"), cls = columnOf(*q, "科目类别");
  struct Row {
    QString key, number, name, cls;
  };
  QList<Row> whole;
  for (int r : filledRows(*q))
    whole.append({q->StringGrid1->cell(0, r), q->StringGrid1->cell(number, r), q->StringGrid1->cell(name, r), q->StringGrid1->cell(cls, r)});
  ASSERT_GE(whole.size(), 4);

  const auto search = [this, &q](const QStringList& texts) {
    script.then([texts](QWidget* w) {
      auto* d = qobject_cast<TFdialog*>(w);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->DialogKind, "科目查询");
      for (int i = 0; i < 3; ++i) qobject_cast<QLineEdit*>(d->control(QString("edit%1").arg(i + 1)))->setText(texts.value(i));
      d->OkClick();
    });
    q->RunAction("SubjectQueryClick", nullptr);
    EXPECT_TRUE(script.done());
  };
  // The keys the whole list holds for the texts, ordered by number and name.
  const auto expected = [&whole](const QString& n, const QString& nm, const QString& c) {
    QList<Row> rows;
    for (const Row& r : whole)
      if (r.number.contains(n) && r.name.contains(nm) && r.cls.contains(c)) rows << r;
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return std::pair(a.number, a.name) < std::pair(b.number, b.name); });
    QStringList keys;
    for (const Row& r : rows) keys << r.key;
    return keys;
  };
  const auto keys = [&q] {
    QStringList out;
    for (int r : filledRows(*q)) out << q->StringGrid1->cell(0, r);
    return out;
  };
  struct Case {
    QStringList texts;
  } cases[] = {{{"", "银行", ""}}, {{"B0", "", "外币"}}, {{"", "O'Neil", ""}}, {{"", "", ""}}, {{"Z", "", ""}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.join('|').toStdString());
    search(c.texts);
    EXPECT_EQ(keys(), expected(c.texts.at(0), c.texts.at(1), c.texts.at(2)));
    EXPECT_EQ(q->CurrentSql, currentSql);
    EXPECT_TRUE(q->ResultSql.endsWith(" order by number,name")) << q->ResultSql.toStdString();
    EXPECT_EQ(messages->texts(), QStringList());
  }
  // Cancelled: the list stays.
  const QStringList before = keys();
  script.then([](QWidget* w) { qobject_cast<TFdialog*>(w)->reject(); });
  q->RunAction("SubjectQueryClick", nullptr);
  EXPECT_EQ(keys(), before);
}

}  // namespace
