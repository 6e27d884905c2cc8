// The pickers of the entry window on a real server with the demo shop: goods ticked in the record
// picker fill consecutive lines, and a head field's picker fills its target column and its text.
#include "client/tests/demoshopfixture.h"

#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/forms/entrylayout.h"
#include "client/documents/tfwcheck.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/widgets/categorytree.h"
#include "client/widgets/stringgrid.h"
#include "common/textformats.h"
#include "platform/db/numbers.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

class EntryPickerTest : public DemoShopTest {
 protected:
  QString localXzparam(const QString& wname, const QString& setname, const QString& caption) {
    db::Connection c(QDir(dataDir).filePath("writeset.db"));
    return c.scalar("SELECT xzparam FROM writeset WHERE wname=? AND setname=? AND cfname=?", {wname, setname, caption}).toString();
  }
  // Ticks the picker's rows by their ids and confirms.
  static void tickAndChoose(TFchoose* p, const QStringList& ids) {
    for (const QString& id : ids) {
      int row = 0;
      for (int r = 1; r < p->StringGrid1->rowCount() && !row; ++r)
        if (p->StringGrid1->cell(0, r) == id) row = r;
      ASSERT_GT(row, 0) << "goods " << id.toStdString() << " not listed";
      p->StringGrid1->setCurrent(3, row);
      p->SpeedButton1->click();
    }
    EXPECT_EQ(p->SelectedIds, ids);
    p->SpeedButton4->click();
  }
};

TEST_F(EntryPickerTest, TickedGoodsFillConsecutiveLinesWithTheirPrices) {
  accountSetExec("update goods set lszk=0, lszk1=0, ifdz='是', jfl=1");
  // Two goods of one category whose numbers share a part that is no goods' whole number.
  const QStringList first = serverRow("select id, number, name, lsprice, class from goods where lsprice>0 order by id limit 1");
  ASSERT_EQ(first.size(), 5);
  const QStringList second = serverRow("select id, number, name, lsprice from goods where lsprice>0 and class=? and id>? order by id limit 1",
                                       {first[4], first[0]});
  ASSERT_EQ(second.size(), 4);
  // Points rates that differ, so that each line must keep its own.
  accountSetExec("update goods set jfl=2 where id=?", {second[0]});

  const struct {
    const char* how;
    bool typed;  // a partial code typed into the cell, else the row button beside the line
  } ways[] = {{"typed part of a code", true}, {"row button", false}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    auto w = open("零售单录入");
    widgets::StringGrid* g = w->grid();
    ASSERT_NE(g, nullptr);
    g->setFocus();
    g->setCurrent(2, 1);
    QString part;
    if (way.typed) {
      part = first[1].left(first[1].size() - 1);
      ASSERT_TRUE(serverRow("select id from goods where number=?", {part}).isEmpty());
      g->setCell(2, 1, part);
    }
    bool shown = false;
    script.then([&](QWidget* m) {
      auto* p = qobject_cast<TFchoose*>(m);
      ASSERT_NE(p, nullptr) << m->metaObject()->className();
      shown = true;
      EXPECT_EQ(p->ChooseKind, "商品选择");
      if (way.typed) {
        EXPECT_EQ(p->ChooseParam, "number like '%" + part + "%'");
        for (int r = 1; r < p->StringGrid1->rowCount(); ++r)
          if (!p->StringGrid1->cell(0, r).isEmpty()) { EXPECT_TRUE(p->StringGrid1->cell(3, r).contains(part)); }
      } else {
        selectNode(p, first[4]);
      }
      tickAndChoose(p, {second[0], first[0]});
    });
    if (way.typed)
      QTest::keyClick(g, Qt::Key_Return);
    else
      qobject_cast<QToolButton*>(w->builtControl("mySpeedButton1"))->click();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(script.done());

    // Lines in the order of the ticks, priced at their retail prices; the selection is back on line 1.
    for (const auto& [line, goods] : {std::pair{1, second}, std::pair{2, first}}) {
      SCOPED_TRACE(line);
      EXPECT_EQ(g->cell(0, line), goods[0]);
      EXPECT_EQ(g->cell(1, line), QString::number(line));
      EXPECT_EQ(g->cell(2, line), goods[1]);
      EXPECT_EQ(g->cell(3, line), goods[2]);
      EXPECT_EQ(num(g->cell(w->PriceCol, line)), num(goods[3]));
    }
    EXPECT_EQ(g->cell(0, 3), "");
    EXPECT_EQ(g->row(), 1);
    EXPECT_EQ(w->LinePointRates, (QStringList{"1=2", "2=1"}));
    // Leaving the lines recalculates them: quantity 1, amount = price.
    g->setCurrent(4, 1);
    g->setCurrent(4, 2);
    g->setCurrent(4, 3);
    EXPECT_EQ(g->cell(w->QtyCol, 2), "1");
    EXPECT_EQ(num(g->cell(w->AmountCol, 2)), num(first[3]));
  }
  // A choice made on a category node is kept for the goods columns, so the picker opens there next time.
  EXPECT_TRUE(localXzparam("零售单录入", "细表字段", "商品编号").startsWith("itemindex="));
}

TEST_F(EntryPickerTest, HeadButtonOpensThePickerOfItsKindAndFillsTheTargetAndTheTexts) {
  const QStringList employee = serverRow("select id, name from employee order by id desc limit 1");
  const QStringList retail = serverRow("select id, name, class, number from customer where class like '/零售客户%' order by id limit 1");
  const QStringList wholesale = serverRow("select id, name, class, ysmoney from customer where class like '/批发客户%' order by id limit 1");
  ASSERT_EQ(employee.size(), 2);
  ASSERT_EQ(retail.size(), 4);
  ASSERT_EQ(wholesale.size(), 4);
  const struct Case {
    const char *kind, *caption, *pickerKind;
    QStringList record;  // id, shown name, category node ("" for a list shown at once), sibling value
    const char *target, *sibling;  // the head column the choice fills; the caption of a sibling field
  } cases[] = {
      {"零售单录入", "经手人", "员工选择", {employee[0], employee[1], ""}, "agentid", nullptr},
      {"零售单录入", "客户全名", "零售客户选择", retail, "customerid", "客户编号"},
      {"收款单录入", "往来客商", "批发客户选择", wholesale, "customerid", "应收款"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    auto w = open(c.kind);
    QToolButton* button = buttonOf(w.get(), c.caption);
    ASSERT_NE(button, nullptr);
    const QString node = c.record.value(2);
    script.then([&](QWidget* m) {
      auto* p = qobject_cast<TFchoose*>(m);
      ASSERT_NE(p, nullptr) << m->metaObject()->className();
      EXPECT_EQ(p->ChooseKind, c.pickerKind);
      if (!node.isEmpty()) selectNode(p, node);
      chooseRow(p, c.record[0]);
    });
    button->click();
    ASSERT_TRUE(script.done());
    EXPECT_EQ(w->Qmcheck.text(c.target), c.record[0]);
    EXPECT_EQ(after(w.get(), c.caption)->text(), c.record[1]);
    if (c.sibling) { EXPECT_EQ(after(w.get(), c.sibling)->text(), c.record[3]); }
    // The category node the choice was made on is kept for the next opening.
    const QString kept = localXzparam(c.kind, "主表字段", c.caption);
    if (node.isEmpty())
      EXPECT_EQ(kept, "");
    else
      EXPECT_TRUE(kept.startsWith("itemindex=")) << kept.toStdString();
  }
}

TEST_F(EntryPickerTest, HeadFieldCases) {
  const QStringList employee = serverRow("select id, name, number from employee where length(name)>1 order by id limit 1");
  ASSERT_EQ(employee.size(), 3);
  {  // A typed part of a name that is no staff number: Enter opens the picker filtered by it.
    auto w = open("零售单录入");
    QLineEdit* agent = after(w.get(), "经手人");
    w->Qmcheck.setValue("agentid", QVariant());
    agent->setFocus();
    const QString part = employee[1].left(employee[1].size() - 1);
    agent->setText(part);
    script.then([&](QWidget* m) {
      auto* p = qobject_cast<TFchoose*>(m);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->ChooseParam, "(name like '%" + part + "%' or number='" + part + "')");
      chooseRow(p, employee[0]);
    });
    QTest::keyClick(agent, Qt::Key_Return);
    ASSERT_TRUE(script.done());
    EXPECT_EQ(w->Qmcheck.text("agentid"), employee[0]);
    EXPECT_EQ(agent->text(), employee[1]);
  }
  {  // A receivable document cannot be picked before the customer: a message, no picker.
    auto w = open("收款单录入");
    QToolButton* button = buttonOf(w.get(), "结算单据");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(messages->texts(), QStringList{"请先选择付款单位。"});
    EXPECT_EQ(script.strays(), 0);
  }
  {  // The date button writes the picked date into its editor and the head.
    auto w = open("零售单录入");
    auto* date = qobject_cast<client::DateButton*>(buttonOf(w.get(), "日期"));
    ASSERT_NE(date, nullptr);
    date->setDate(QDate(2024, 2, 29));
    EXPECT_EQ(after(w.get(), "日期")->text(), "2024-02-29");
    EXPECT_EQ(w->Qmcheck.text("rq"), "2024-02-29");
  }
}

// A wholesale customer taken into the head warns when the deal, the customer's receivable and what is
// paid pass the customer's limit, by spelling, by the picker and by number; never without a limit, never
// in a retail sale, and the customer is taken in every case.
TEST_F(EntryPickerTest, ACustomerOverTheReceivableLimitIsTakenWithAWarning) {
  {
    db::Connection set(QDir(dataDir).filePath("darevar.gdb"));
    set.exec("INSERT INTO customer (id, number, name, class, spelling, ysmoney, ysuplimit) VALUES "
             "(9801, 'XE1', '限额甲', '/批发客户', 'XEJQZZ', 800, 1000), (9802, 'XE2', '限额乙', '/批发客户', 'XEYQZZ', 800, 0)");
  }
  const QString warning = "请注意，此客户的应收款已经超过其应收上限了。";
  struct Case {
    const char* what;
    const char* kind;
    const char* customer;  // id
    const char *deal, *paid;
    char way;  // 's' spelling typed, 'p' picker, 'n' number typed
    bool warns;
  } cases[] = {
      {"over by spelling", "批发单录入", "9801", "500", "0", 's', true},         // 1300 > 1000
      {"paid brings it under", "批发单录入", "9801", "500", "400", 's', false},  // 900
      {"exactly the limit", "批发单录入", "9801", "300", "100", 's', false},     // 1000
      {"no limit set", "批发单录入", "9802", "5000", "0", 's', false},
      {"over through the picker", "批发单录入", "9801", "500", "0", 'p', true},
      {"a retail sale never warns", "零售单录入", "9801", "500", "0", 'n', false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    messages->clear();
    auto w = open(k.kind);
    w->Qmcheck.setText("cjmoney", k.deal);
    w->Qmcheck.setText("sfmoney", k.paid);
    const bool first = QString(k.customer) == "9801";
    if (k.way == 'p') {
      script.then([&](QWidget* m) {
        auto* p = qobject_cast<TFchoose*>(m);
        ASSERT_NE(p, nullptr);
        selectNode(p, "/批发客户");
        chooseRow(p, k.customer);
      });
      buttonOf(w.get(), "客户全名")->click();
      ASSERT_TRUE(script.done());
    } else {
      QLineEdit* field = after(w.get(), k.way == 's' ? "客户全名" : "客户编号");
      ASSERT_NE(field, nullptr);
      field->setFocus();
      field->setText(k.way == 's' ? (first ? "XEJQZZ" : "XEYQZZ") : (first ? "XE1" : "XE2"));
      QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_EQ(w->Qmcheck.text("customerid"), k.customer);
    EXPECT_EQ(messages->texts(), k.warns ? QStringList{warning} : QStringList{});
  }
}

// A partner's code typed into a document's partner field takes that partner as a customer number
// does in a retail sale; only a code of no partner opens the picker, with the code in its search.
TEST_F(EntryPickerTest, APartnersCodeTakesThePartnerAndAnUnknownCodeOpensThePickerOnIt) {
  const QStringList supplier = serverRow("select id, name, number from customer where number='GYS000001'");
  ASSERT_EQ(supplier.size(), 3);
  const QStringList wholesale = serverRow("select id, name, number from customer where class like '/批发客户%' order by id limit 1");
  ASSERT_EQ(wholesale.size(), 3);
  struct Case {
    const char* kind;
    const char* caption;
    QStringList partner;
  } cases[] = {{"进货单录入", "供货商", supplier}, {"批发单录入", "客户全名", wholesale}, {"付款单录入", "往来客商", supplier}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto w = open(c.kind);
    QLineEdit* field = after(w.get(), c.caption);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->setText(c.partner[2]);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(script.strays(), 0);
    EXPECT_EQ(w->Qmcheck.text("customerid"), c.partner[0]);
    EXPECT_EQ(field->text(), c.partner[1]);
  }
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join("|").toStdString();
  // A code no partner has: the clerk is told so, and the picker's 查询 starts from the code.
  auto w = open("进货单录入");
  QLineEdit* field = after(w.get(), "供货商");
  field->setFocus();
  field->setText("GYS999999");
  QString search, searched;
  script.then([&](QWidget* m) {
    auto* p = qobject_cast<TFchoose*>(m);
    ASSERT_NE(p, nullptr);
    search = p->ChooseParam;
    QTimer::singleShot(0, p, [p] { p->SpeedButton8Click(); });
  });
  script.then([&](QWidget* m) {
    auto* d = qobject_cast<TFdialog*>(m);
    ASSERT_NE(d, nullptr);
    auto* number = qobject_cast<QLineEdit*>(d->control("edit1"));
    ASSERT_NE(number, nullptr);
    searched = number->text();
    d->reject();
  });
  script.then([&](QWidget* m) {
    auto* p = qobject_cast<TFchoose*>(m);
    ASSERT_NE(p, nullptr);
    p->reject();
  });
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(),
            QStringList{"没有编号为【GYS999999】的往来客商：请在列表中选择，或按“查询”按其它编号、名称查找。"});
  EXPECT_TRUE(search.contains("number like '%GYS999999%'")) << search.toStdString();
  EXPECT_EQ(searched, "GYS999999");
  EXPECT_EQ(w->Qmcheck.text("customerid"), "");
}

TEST_F(EntryPickerTest, ATypedNameKeepsThePickerInsideTheUsersCustomerScope) {
  // A clerk who sees wholesale customers only; two customers share a spelling code, one outside the scope.
  const QStringList inside = serverRow("select id from customer where class like '/批发客户%' order by id limit 1");
  const QStringList outside = serverRow("select id from customer where class like '/零售客户%' order by id limit 1");
  ASSERT_FALSE(inside.isEmpty());
  ASSERT_FALSE(outside.isEmpty());
  accountSetExec("update customer set spelling='ZZQ' where id in (?, ?)", {inside[0], outside[0]});
  {
    db::Connection set(QDir(dataDir).filePath("darevar.gdb"));
    set.exec("INSERT INTO userinfo (id, number, name, f_password, customer) VALUES (9001, '9001', '店员', '', '批发客户')");
  }
  main->UserName = "店员";
  auto w = open("收款单录入");
  QLineEdit* partner = after(w.get(), "往来客商");
  ASSERT_NE(partner, nullptr);
  partner->setFocus();
  partner->setText("ZZQ");
  QStringList listed;
  script.then([&](QWidget* m) {
    auto* p = qobject_cast<TFchoose*>(m);
    ASSERT_NE(p, nullptr);
    for (int r = 1; r < p->StringGrid1->rowCount(); ++r)
      if (!p->StringGrid1->cell(0, r).isEmpty()) listed << p->StringGrid1->cell(0, r);
    p->reject();
  });
  QTest::keyClick(partner, Qt::Key_Return);
  ASSERT_TRUE(script.done());
  EXPECT_EQ(listed, QStringList{inside[0]});
}

TEST_F(EntryPickerTest, AViewedDocumentTakesNoEntryAndOpensNoPicker) {
  const QString store = serverRow("select min(id) from store").value(0);
  const QString goods = serverRow("select min(id) from goods").value(0);
  const QString head = common::BuildRecordText({{"djtype", "零售单"}, {"number", "LS-9"}, {"rq", "2024-03-04"},
                                                {"chstoreid", store}, {"cjmoney", "30"}, {"ifcheck", "false"}});
  const QString lines = common::BuildRecordListText({common::BuildRecordText({{"goodsid", goods}, {"number", "2"}, {"price", "15"}, {"je", "30"}})});
  const QString id = connection().call("writecheckinfo", {"零售单录入", "添加", "0", head, lines, "false", "false"}).value_or("false");
  ASSERT_NE(id, "false");
  auto w = std::make_unique<TFwcheck>();
  w->WriteName = "零售单录入";
  w->DoType = "查看";
  w->DocId = id.toLongLong();
  w->FormShow();
  widgets::StringGrid* g = w->grid();
  ASSERT_EQ(g->cell(0, 1), goods);
  // Enter on a line neither walks the grid nor looks the code up again.
  for (int col : {2, 4}) {
    g->setFocus();
    g->setCurrent(col, 1);
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_EQ(g->col(), col);
    EXPECT_EQ(g->row(), 1);
  }
  EXPECT_EQ(g->cell(w->QtyCol, 1), "2");
  // The row button shows the line's goods; a head button of a staff field opens nothing.
  script.then([goods](QWidget* d) {
    auto* entry = qobject_cast<TFwbaseinfo*>(d);
    ASSERT_NE(entry, nullptr) << d->metaObject()->className();
    EXPECT_EQ(entry->WriteName, "商品录入");
    EXPECT_EQ(entry->DoType, "查看");
    EXPECT_EQ(entry->RecordId, goods.toLongLong());
    EXPECT_FALSE(entry->SpeedButton1->isEnabled());
    entry->reject();
  });
  qobject_cast<QToolButton*>(w->builtControl("mySpeedButton1"))->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(g->row(), 1);
  buttonOf(w.get(), "经手人")->click();
  EXPECT_EQ(script.strays(), 0);
}

}  // namespace

namespace {

// The longest lens name of the demo shop shows whole in the goods picker and in the entry layouts'
// goods-name column, at the font the grids draw with.
TEST_F(EntryPickerTest, TheGoodsNameColumnsHoldTheLongestLensName) {
  const QStringList longest = serverRow("select name from goods where class like '/镜片%' order by length(name) desc limit 1");
  ASSERT_EQ(longest.size(), 1);
  widgets::StringGrid probe;
  const int needed = probe.fontMetrics().horizontalAdvance(longest[0]) + 8;  // the cell's margins
  db::Connection readset(QDir(dataDir).filePath("readset.db"), db::OpenMode::ReadOnly);
  EXPECT_GE(db::valueInteger(readset.scalar(
                "SELECT width FROM readset WHERE rname = '商品选择' AND setname = '查询结果' AND cfname = '商品全名'")),
            needed)
      << longest[0].toStdString();
  db::Connection writeset(QDir(dataDir).filePath("writeset.db"), db::OpenMode::ReadOnly);
  for (const char* kind : {"零售单录入", "批发单录入", "进货单录入", "销售退货单录入"}) {
    SCOPED_TRACE(kind);
    EXPECT_GE(db::valueInteger(writeset.scalar(
                  "SELECT width FROM writeset WHERE wname = ? AND setname = '细表字段' AND cfname = '商品全名'", {kind})),
              needed);
  }
}

// The goods code column of a document and of the goods picker opens wide enough for a 13-digit
// code, which shows whole.
TEST_F(EntryPickerTest, ThirteenDigitCodesShowWholeInTheLinesAndThePicker) {
  auto w = open("零售单录入");
  w->resize(1366, 768);
  w->show();
  widgets::StringGrid* g = w->grid();
  const int code = g->columnHeaded("商品编号");
  ASSERT_GE(code, 0);
  g->setCell(code, 1, "4006381333931");
  QApplication::processEvents();
  EXPECT_EQ(g->shownText(code, 1), "4006381333931");
  if (const QString keep = qEnvironmentVariable("LUMORA_PICTURES"); !keep.isEmpty())
    w->grab().save(QDir(keep).filePath("retail-code-1366.png"));
}

// Two lenses of long names that differ only in their index, at 1366 x 768: the retail sale's lines and
// the goods picker shorten the series and keep the index and the powers whole, with no second "…".
TEST_F(EntryPickerTest, LongLensNamesKeepTheirIndexAndPowersInTheLinesAndThePicker) {
  const QString name = "明视超薄非球面树脂（定制片）：%1：防蓝光加硬加膜：-10.00/-2.00";
  const QStringList ids = serverRow("select group_concat(id) from (select id from goods where class like '/镜片%' order by id limit 2)")
                              .value(0)
                              .split(',');
  ASSERT_EQ(ids.size(), 2);
  const QStringList indices{"1.67", "1.74"};
  for (int i = 0; i < 2; ++i) accountSetExec("update goods set name=? where id=?", {name.arg(indices[i]), ids[i]});
  auto expectApart = [&](widgets::StringGrid* g, int col, const QList<int>& rows) {
    QStringList shown;
    for (int i = 0; i < 2; ++i) {
      const QString text = g->shownText(col, rows[i]);
      shown << text;
      EXPECT_NE(text, name.arg(indices[i])) << "the cell is wide enough: no cut to look at";
      EXPECT_TRUE(text.contains("：" + indices[i]) || text.contains("…" + indices[i])) << text.toStdString();
      EXPECT_TRUE(text.endsWith("-10.00/-2.00")) << text.toStdString();
      EXPECT_TRUE(text.startsWith("明")) << text.toStdString();
    }
    EXPECT_NE(shown[0], shown[1]);
  };
  auto w = open("零售单录入");
  w->resize(1366, 768);
  w->show();
  widgets::StringGrid* g = w->grid();
  const int col = g->columnHeaded("商品全名");
  ASSERT_GE(col, 0);
  for (int i = 0; i < 2; ++i) g->setCell(col, i + 1, name.arg(indices[i]));
  QApplication::processEvents();
  expectApart(g, col, {1, 2});
  const QString keep = qEnvironmentVariable("LUMORA_PICTURES");
  if (!keep.isEmpty()) w->grab().save(QDir(keep).filePath("retail-lens-names-1366.png"));

  TFchoose picker;
  picker.ChooseKind = "商品选择";
  picker.ChooseParam = QString("goods.id in (%1)").arg(ids.join(','));
  picker.resize(1366, 768);
  script.then([&](QWidget* m) {
    auto* p = qobject_cast<TFchoose*>(m);
    ASSERT_NE(p, nullptr);
    widgets::StringGrid* pg = p->StringGrid1;
    const int shownCol = pg->columnHeaded("商品全名");
    ASSERT_GE(shownCol, 0);
    pg->setColWidth(shownCol, g->colWidth(col));  // as narrow as the lines' column
    QApplication::processEvents();
    QList<int> rows;
    for (const QString& index : indices)
      for (int r = 1; r < pg->rowCount(); ++r)
        if (pg->cell(shownCol, r) == name.arg(index)) rows << r;
    ASSERT_EQ(rows.size(), 2);
    expectApart(pg, shownCol, rows);
    if (!keep.isEmpty()) p->grab().save(QDir(keep).filePath("picker-lens-names-1366.png"));
    p->reject();
  });
  picker.exec();
  EXPECT_TRUE(script.done());
}

}  // namespace
