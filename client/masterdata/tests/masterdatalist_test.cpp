// The master-data list window on the demo shop: the statement of every kind and of its searches on
// small fixture layouts, the rows it shows, add, modify and delete with their row moves, the subject
// locks, note sorting, the column settings, and the main window's list and 刷卡 commands.
#include "client/tests/masterdatafixture.h"

#include "client/dialogs/tfdialog.h"
#include "client/dialogs/tfset.h"
#include "client/masterdata/masterdatacommands.h"
#include "client/masterdata/tfbaseinfo.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/commands/commandtable.h"
#include "client/shell/navigator.h"
#include "client/widgets/stringgrid.h"
#include "common/settings.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

namespace {

// Sort clause expected of the customer, employee, bank account and prepaid lists, and of goods
// lists after a search. When a goods list opens, its statement qualifies both columns with
// "goods.", so those cases are written out in full. The leading blank lets it be appended directly
// to a where clause.
const QString kByName = QStringLiteral(" order by number,name collate PINYIN");

// Adds layout, reading and dialog helpers to the shared fixture. Windows run modally inside the
// click that opens them, so a handler has to be queued with script.then before that click, and the
// test looks at the outcome after the click returns.
class MasterDataListTest : public MasterDataTest {
 protected:

  // Replaces the shown rows of a kind: the id row, then one row per column (caption = column).
  void layout(const QString& kind, const QStringList& columns) {
    // Layouts live in writeset.db, apart from the account data in darevar.gdb. Call this before
    // list(), so that the window built there starts from the new rows.
    db::Connection c(QDir(dataDir).filePath("writeset.db"));
    // Clears the kind's old field rows first; otherwise a longer earlier layout would leave its
    // higher ord rows behind the new ones.
    c.exec("DELETE FROM writeset WHERE wname=? AND setname='主表字段'", {kind});
    // The position in the list becomes ord. For {"id", "number", "name"} the rows get ord 0, 1 and
    // 2; ord 0 has no caption, the other two are captioned "number" and "name".
    for (int ord = 0; ord < columns.size(); ++ord)
      c.exec("INSERT INTO writeset (wname, setname, ord, cfname, efname, idstring, wkind, wobject, width, ifw, readonly, "
             "ifcanw) VALUES (?, '主表字段', ?, ?, ?, ?, '手填', 'dbedit', 80, 'true', 'false', 'true')",
             {kind, ord, ord == 0 ? QString() : columns[ord], columns[ord], columns[ord]});
  }
  // The listed rows (up to the first row without id) as "number|cells..." of the shown columns.
  static QStringList rows(const TFbaseinfo& w) {
    QStringList out;
    // Row 0 holds the headings, so records start at row 1. The loop ends at the first gap, which
    // means records left behind further down are not seen here; emptyBelow covers those.
    for (int r = 1; r < w.StringGrid1->rowCount() && !w.StringGrid1->cell(0, r).isEmpty(); ++r) {
      QStringList cells;
      // Column 0, the hidden id, is left out. Section n of the joined text is therefore grid
      // column n + 1: section 0 is 行号 and section 1 is the first shown field.
      for (int c = 1; c < w.StringGrid1->colCount(); ++c) cells << w.StringGrid1->cell(c, r);
      out << cells.join('|');
    }
    return out;
  }
  // Every cell below the listed rows is empty.
  static bool emptyBelow(const TFbaseinfo& w, int listed) {
    // Column 0 is checked too, so an id left over from a longer earlier result fails the test even
    // if the visible cells were cleared.
    for (int r = listed + 1; r < w.StringGrid1->rowCount(); ++r)
      for (int c = 0; c < w.StringGrid1->colCount(); ++c)
        if (!w.StringGrid1->cell(c, r).isEmpty()) return false;
    return true;
  }
  // A search with the dialog's fields filled (by control name); an empty list confirms no condition.
  void search(TFbaseinfo& w, const QList<std::pair<QString, QString>>& fields, bool confirm = true) {
    // fields and confirm are captured by value; the handler runs later, from within
    // SpeedButton8Click. An ASSERT in it leaves only the lambda, not the test.
    script.then([fields, confirm](QWidget* d) {
      auto* dialog = qobject_cast<TFdialog*>(d);
      ASSERT_NE(dialog, nullptr);
      // Each name has to belong to a QLineEdit of the dialog, because the cast result is used
      // directly.
      for (const auto& [name, text] : fields) qobject_cast<QLineEdit*>(dialog->control(name))->setText(text);
      if (confirm) clickOk(d);
      else cancel(d);
    });
    w.SpeedButton8Click();
    // ASSERT_TRUE returns from this helper only; the calling test goes on to its own checks.
    ASSERT_TRUE(script.done());
  }
  // A query without a row counts as 0, since value(0) then yields an empty string and toInt()
  // turns that into 0.
  int count(const QString& sql) { return serverRow(sql).value(0).toInt(); }
  // Stores a note straight in the account data, without the entry window. The id is drawn on the
  // same connection and in the same transaction as the insert, and the row becomes visible to the
  // list with the commit.
  qint64 addNote(qint64 customer, const QString& date, const QString& subject, const QString& cls) {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(c);
    const qint64 id = common::NextId(c, "customerbz");
    c.exec("INSERT INTO customerbz (id, customerid, rq, zt, class, jsr) VALUES (?, ?, ?, ?, ?, '')", {id, customer, date, subject, cls});
    t.commit();
    return id;
  }
  // Returns 0 for an id that is not listed. Row 0 is the heading row, so a caller can tell a miss
  // from a record by testing for a result above 0.
  int rowOf(const TFbaseinfo& w, const QString& id) {
    for (int r = 1; r < w.StringGrid1->rowCount(); ++r)
      if (w.StringGrid1->cell(0, r) == id) return r;
    return 0;
  }
  // The entry window the list opens: checked by check, then closed unsaved.
  void expectEntry(std::function<void(TFwbaseinfo*)> check) {
    // Queue this before the click that opens the window. reject() ends the modal window after the
    // check, so that the click returns to the test.
    script.then([check](QWidget* d) {
      auto* entry = qobject_cast<TFwbaseinfo*>(d);
      ASSERT_NE(entry, nullptr) << d->windowTitle().toStdString();
      check(entry);
      entry->reject();
    });
  }
  // ord is the field's position in the layout, which the entry window uses as the tag of its
  // control. False also results when that tag has no line edit, so only a true answer proves that
  // the field is there.
  static bool readOnly(TFwbaseinfo* e, int ord) {
    auto* edit = qobject_cast<QLineEdit*>(e->controlByTag(ord));
    return edit && edit->isReadOnly();
  }
};

}  // namespace

// Runs each kind through the same steps: replace its layout with a few columns, open the list,
// then compare statement, title, buttons and grid. The short layouts keep the expected statements
// independent of the stock columns. The pay list is checked apart, since it needs a year and a
// month.
TEST_F(MasterDataListTest, EveryKindBuildsItsStatementCaptionAndButtons) {
  const QStringList numbered{"id", "number", "name"};
  // context begins with the customer id, which ends up in the statement: "7:C7:张三" gives
  // customerid=7. readAtOpen is false for retail customers and the goods kinds, which open empty
  // and get their rows from a search. A button7 text without the star means visible but disabled,
  // as for 服务项目录入.
  struct Case {
    QString kind, context;
    QStringList columns;
    QString statement, caption, button7;  // button7: caption, "" hidden; "*" enabled
    bool readAtOpen;
  } cases[] = {
      {"零售客户录入", "", numbered, "select id,number,name from customer where class like '/零售客户%'" + kByName,
       "零售客户信息", "*打印信封(&X)", false},
      {"批发客户录入", "", numbered, "select id,number,name from customer where class like '/批发客户%'" + kByName,
       "批发客户信息", "*打印信封(&X)", true},
      {"供货商录入", "", numbered, "select id,number,name from customer where class like '/供货商%'" + kByName, "供货商信息",
       "*打印信封(&X)", true},
      {"员工录入", "", numbered, "select id,number,name from employee" + kByName, "职员信息", "*短信群发(&D)", true},
      {"商品录入", "", numbered, "select id,number,name from goods order by goods.number,goods.name collate PINYIN",
       "商品信息", "*打印标签(&B)", false},
      {"镜片录入", "", numbered,
       "select id,number,name from goods where class like '/镜片%' order by goods.number,goods.name collate PINYIN", "镜片信息",
       "*打印标签(&B)", false},
      {"服务项目录入", "", numbered,
       "select id,number,name from goods where class like '/服务项目%' order by goods.number,goods.name collate PINYIN",
       "服务项目信息", "打印信封(&X)", false},
      {"其它商品录入", "", numbered,
       "select id,number,name from goods where class not like '/镜片%' and class not like '/镜架%' and class not like "
       "'/设备%' and class not like '/隐形眼镜%' and class not like '/服务项目%' order by goods.number,goods.name collate "
       "PINYIN",
       "其它商品信息", "*打印标签(&B)", false},
      {"分店仓库录入", "", numbered, "select id,number,name from store", "分店仓库信息", "", true},
      {"科目录入", "", numbered, "select id,number,name from subject order by number,class", "科目信息", "", true},
      {"银行帐户录入", "", numbered, "select id,number,name from subject where class like '%银行存款合计%'" + kByName,
       "银行帐户信息", "", true},
      {"待摊费用录入", "", numbered, "select id,number,name from subject where class like '%待摊费用合计%'" + kByName,
       "待摊费用信息", "", true},
      {"客户病历录入", "7:C7:张三", {"id", "jcrq"}, "select id,jcrq from customerbl where customerid=7 order by jcrq",
       "客户病历信息", "", true},
      {"客户备注录入", "7:张三", {"id", "rq", "zt"}, "select id,rq,zt from customerbz where customerid=7 order by rq desc",
       "客户备注信息   【张三】", "*排序(&X)", true},
      {"短信录入", "", {"id", "number", "content"}, "select id,number,content from notemb order by number", "短信模板", "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.toStdString());
    layout(c.kind, c.columns);
    auto w = list(c.kind, c.context);
    EXPECT_EQ(w->ListSql(), c.statement);
    const bool goods = TFbaseinfo::IsGoodsKind(c.kind);
    EXPECT_EQ(w->windowTitle(), c.caption + (goods ? "       【提示：可以按住SHIFT键用鼠标选择多行商品进行批量修改或删除。】" : ""));
    EXPECT_EQ(w->SpeedButton7->isVisible(), !c.button7.isEmpty());
    if (!c.button7.isEmpty()) {
      // The star is only a marker of the table: "*短信群发(&D)" expects the text "短信群发(&D)" on an
      // enabled button.
      EXPECT_EQ(w->SpeedButton7->text(), c.button7.startsWith('*') ? c.button7.mid(1) : c.button7);
      EXPECT_EQ(w->SpeedButton7->isEnabled(), c.button7.startsWith('*'));
    }
    EXPECT_EQ(w->SpeedButton17->isVisible(), goods);
    // Notes are the one kind in the table without a search button; they have the sort button
    // instead.
    EXPECT_EQ(w->SpeedButton8->isVisible(), c.kind != "客户备注录入");
    EXPECT_TRUE(w->SpeedButton5->isEnabled());
    // The grid: hidden id, 行号, the shown columns; 16 empty rows unless more records were read.
    ASSERT_EQ(w->StringGrid1->colCount(), c.columns.size() + 1);
    EXPECT_EQ(w->StringGrid1->colWidth(0), -1);
    EXPECT_EQ(w->StringGrid1->cell(1, 0), "行号");
    // Grid columns run one ahead of the layout, because 行号 is inserted after the id. columns[1],
    // the first field after the id, is therefore the heading of grid column 2.
    EXPECT_EQ(w->StringGrid1->cell(2, 0), c.columns.value(1));
    // Cuts table and filter out of the expected statement for reuse in a count. "select
    // id,number,name from subject order by number,class" first loses its order clause and then
    // everything up to " from ", which leaves "subject".
    const QString where = c.statement.section(" order by", 0, 0).section(" from ", 1);
    const int expected = c.readAtOpen ? count("select count(*) from " + where) : 0;
    EXPECT_EQ(ids(*w).size(), expected);
    // The smallest grid is the heading plus 16 rows. With 5 records it keeps 17 rows; with 20 it
    // has 21.
    EXPECT_EQ(w->StringGrid1->rowCount(), std::max(17, expected + 1));
  }
  // The wholesale list in number order; the pay list of one month.
  layout("批发客户录入", numbered);
  auto wholesale = list("批发客户录入");
  // The inner select sorts and group_concat joins the numbers in the order it receives them, which
  // gives the expected sequence to compare with the grid.
  const QStringList numbers = serverRow("select group_concat(number, '|') from (select number from customer where class like "
                                        "'/批发客户%' order by number)")
                                  .value(0)
                                  .split('|');
  QStringList shown;
  // Section 1 is the number column; section 0 is the running row number, checked separately below.
  for (const QString& row : rows(*wholesale)) shown << row.section('|', 1, 1);
  EXPECT_EQ(shown, numbers);
  EXPECT_EQ(rows(*wholesale).value(0).section('|', 0, 0), "1");

  layout("工资录入", {"id", "Employeename"});
  // Created by hand rather than through list(), because PayYear and PayMonth have to be set before
  // show(), where the statement and the title are built from them.
  auto pay = std::make_unique<TFbaseinfo>();
  pay->WriteName = "工资录入";
  pay->PayYear = "2024";
  pay->PayMonth = "3";
  pay->show();
  QApplication::processEvents();
  EXPECT_EQ(pay->ListSql(), "select id,Employeename from pay where nf='2024' and yf='3'");
  EXPECT_EQ(pay->windowTitle(), "录入【2024年3月份的工资】");
}

// Follows how a search statement is put together. BaseSql holds the select and the user's class
// scope; the search adds the kind filter and the conditions, joined by where or and depending on
// whether a scope is already there. Goods kinds put the conditions before the kind filter,
// customers and subjects after it.
TEST_F(MasterDataListTest, SearchesJoinTheKindFilterTheScopeAndTheConditions) {
  layout("零售客户录入", {"id", "number", "name", "class"});
  // The super user: the class filter after the table, the condition after " and ".
  auto retail = list("零售客户录入");
  const QString base = "select id,number,name,class from customer";
  EXPECT_EQ(retail->BaseSql, base);
  // In the customer dialog edit8 is searched as a part of hykh; further down edit2 is searched as
  // a part of name.
  search(*retail, {{"edit8", "HY10000"}});
  EXPECT_EQ(retail->ListSql(), base + " where class like '/零售客户%' and hykh like '%HY10000%'" + kByName);
  const int members = count("select count(*) from customer where class like '/零售客户%' and hykh like '%HY10000%'");
  // Without a hit the next comparison would pass as 0 = 0 and prove nothing.
  ASSERT_GT(members, 0);
  EXPECT_EQ(ids(*retail).size(), members);
  // GoodsQuerySql stays empty for a customer search; the lens search below shows it filled with
  // the searched statement.
  EXPECT_TRUE(retail->GoodsQuerySql.isEmpty());

  // A user whose scope names two classes sees the customers whose class contains one of them.
  const QStringList two = serverRow("select group_concat(id) from (select id from customer where class like '/零售客户%' "
                                    "order by id limit 2)")
                              .value(0)
                              .split(',');
  // The scope below names only /零售客户/A. Class /零售客户/AB is set to show that the scope matches as a
  // part of the class text and so lets this second customer through as well.
  accountSetExec("UPDATE customer SET class='/零售客户/A' WHERE id=?", {two[0]});
  accountSetExec("UPDATE customer SET class='/零售客户/AB' WHERE id=?", {two[1]});
  addUser("darevar", 77, "U77", "店员");
  // The bar separates the classes of the scope; each becomes one like condition, and these are
  // joined by or.
  accountSetExec("UPDATE userinfo SET customer='/零售客户/A|/批发客户/X' WHERE id=77");
  main->session().UserName = "店员";
  auto scoped = list("零售客户录入");
  // The parentheses matter once the kind filter follows with and: since and binds tighter than or,
  // without them the filter would apply to the last class of the scope only.
  const QString scopedBase = base + " where (customer.class like '%/零售客户/A%' or customer.class like '%/批发客户/X%')";
  EXPECT_EQ(scoped->BaseSql, scopedBase);
  // A confirmed search without input still adds the kind filter, here after " and " because the
  // scope has already opened the where clause.
  search(*scoped, {});
  EXPECT_EQ(scoped->ListSql(), scopedBase + " and class like '/零售客户%'" + kByName);
  QStringList scopedIds = ids(*scoped);
  // The list arrives in number order while the expected ids were read in id order, so both need a
  // common order before they are compared.
  scopedIds.sort();
  EXPECT_EQ(scopedIds, two);
  search(*scoped, {{"edit2", "无此人"}});
  EXPECT_EQ(scoped->ListSql(), scopedBase + " and class like '/零售客户%' and name like '%无此人%'" + kByName);
  EXPECT_TRUE(ids(*scoped).isEmpty());
  // Back to the super user; otherwise the lists below would be opened under the name of 店员.
  main->session().UserName = "超级用户";

  // Lenses: every lens without a condition; the class filter after two conditions.
  layout("镜片录入", {"id", "number", "name"});
  auto lenses = list("镜片录入");
  search(*lenses, {});
  const QString all = "select id,number,name from goods where class like '/镜片%'" + kByName;
  EXPECT_EQ(lenses->ListSql(), all);
  EXPECT_EQ(lenses->GoodsQuerySql, all);
  // The row count check below needs at least 16 lenses, because an opened grid already has 17 rows
  // and a smaller result would not make it grow.
  const int lensCount = count("select count(*) from goods where class like '/镜片%'");
  EXPECT_EQ(ids(*lenses).size(), lensCount);
  EXPECT_EQ(lenses->StringGrid1->rowCount(), lensCount + 1);  // the grid grew to the result
  // Search texts taken from the first listed lens guarantee at least one hit for the narrower
  // search.
  const QString firstNumber = lenses->StringGrid1->cell(2, 1), firstName = lenses->StringGrid1->cell(3, 1);
  search(*lenses, {{"edit1", firstNumber}, {"edit3", firstName}});
  EXPECT_EQ(lenses->ListSql(), "select id,number,name from goods where goods.number like '%" + firstNumber +
                                   "%' and goods.name like '%" + firstName + "%' and class like '/镜片%'" + kByName);
  const int narrowed = ids(*lenses).size();
  EXPECT_GE(narrowed, 1);
  EXPECT_LT(narrowed, lensCount);
  EXPECT_EQ(lenses->StringGrid1->rowCount(), lensCount + 1);  // a shorter result keeps the rows
  // Since the grid keeps its height, the rows past the shorter result have to be blanked, or
  // lenses of the previous result would still appear as listed.
  EXPECT_TRUE(emptyBelow(*lenses, narrowed));
  // Cancelled: list and statement stay.
  const QString kept = lenses->GoodsQuerySql;
  // The text is typed before the cancel, so the test shows that the input is dropped and not
  // merely that an empty dialog changes nothing.
  search(*lenses, {{"edit1", "X"}}, false);
  EXPECT_EQ(lenses->GoodsQuerySql, kept);
  EXPECT_EQ(ids(*lenses).size(), narrowed);

  // A bank account search: the class filter first, then the condition.
  layout("银行帐户录入", {"id", "number", "name"});
  auto banks = list("银行帐户录入");
  search(*banks, {{"edit2", "银行"}});
  EXPECT_EQ(banks->ListSql(),
            "select id,number,name from subject where class like '%银行存款合计%' and name like '%银行%'" + kByName);
  EXPECT_EQ(ids(*banks).size(), count("select count(*) from subject where class like '%银行存款合计%' and name like '%银行%'"));

  // Other goods: the not-like chain after the conditions.
  layout("其它商品录入", {"id", "number", "name"});
  auto other = list("其它商品录入");
  search(*other, {});
  // Other goods are defined by exclusion: goods belong here unless their class starts with one of
  // these five prefixes. With no condition entered the chain follows where directly.
  const QString chain = "class not like '/镜片%' and class not like '/镜架%' and class not like '/设备%' and class not like "
                        "'/隐形眼镜%' and class not like '/服务项目%'";
  EXPECT_EQ(other->ListSql(), "select id,number,name from goods where " + chain + kByName);
  EXPECT_EQ(ids(*other).size(), count("select count(*) from goods where " + chain));
  // Rules out that the two counts agree only because both are 0.
  EXPECT_GT(ids(*other).size(), 0);
}

TEST_F(MasterDataListTest, RowsShowCutNumbersAndReloadOneRecord) {
  // The second id column is on purpose: rows() skips the hidden one, so this visible copy lets
  // each row text show which record it came from.
  layout("银行帐户录入", {"id", "number", "qcmoney", "ljmoney", "id"});
  const QStringList banks =
      serverRow("select group_concat(id) from (select id from subject where class like '%银行存款合计%' order by number, name)")
          .value(0)
          .split(',');
  ASSERT_GE(banks.size(), 1);
  // 3.999 tells cutting from rounding: cut to two decimals it shows 3.99, rounded it would become
  // 4. 12.3 shows that no zero is appended.
  accountSetExec("UPDATE subject SET qcmoney=3.999, ljmoney=12.3 WHERE id=?", {banks[0]});
  auto w = list("银行帐户录入");
  const QString number = serverRow("select number from subject where id=?", {banks[0]}).value(0);
  EXPECT_EQ(rows(*w).value(0), "1|" + number + "|3.99|12.3|" + banks[0]);

  // 修改 overwrites the current row only.
  accountSetExec("UPDATE subject SET qcmoney=7, number='B-9' WHERE id=?", {banks[0]});
  // Taken after the change on the server but before the reload, so it still holds the old texts of
  // every row.
  const QStringList before = rows(*w);
  w->StringGrid1->setCurrent(2, 1);
  // Reads the one record again and writes it at the grid's current row, which is why the cursor is
  // put on row 1 first.
  w->ReloadRow(banks[0].toLongLong(), "修改");
  EXPECT_EQ(rows(*w).value(0), "1|B-9|7|12.3|" + banks[0]);
  EXPECT_EQ(rows(*w).mid(1), before.mid(1));
  EXPECT_EQ(w->StringGrid1->rowCount(), 17);

  // 添加 takes the first free row, and grows a full grid by one row.
  const int listed = ids(*w).size();
  // 添加 does not look for the id among the listed rows. Adding the same record again therefore
  // gives a second row with its own running number, and the cursor moves there.
  w->ReloadRow(banks[0].toLongLong(), "添加");
  EXPECT_EQ(ids(*w).size(), listed + 1);
  EXPECT_EQ(rows(*w).value(listed), QString::number(listed + 1) + "|B-9|7|12.3|" + banks[0]);
  EXPECT_EQ(w->StringGrid1->row(), listed + 1);
  // Fills the grid to 16 records, the last point at which heading and records fit into 17 rows.
  // The next add has no free row left, so the grid grows to 18 and the record becomes row 17.
  for (int i = ids(*w).size(); i < 16; ++i) w->ReloadRow(banks[0].toLongLong(), "添加");
  EXPECT_EQ(w->StringGrid1->rowCount(), 17);
  w->ReloadRow(banks[0].toLongLong(), "添加");
  EXPECT_EQ(w->StringGrid1->rowCount(), 18);
  EXPECT_EQ(rows(*w).value(16), "17|B-9|7|12.3|" + banks[0]);
}

// Checks the way from the list through the entry window and back: the list opens the window with
// its DoType and record, the window saves, and afterwards the list shows that one record without
// losing or changing others.
TEST_F(MasterDataListTest, AddAndModifyGoThroughTheEntryWindow) {
  // Into an empty note list: the new note is row 1.
  const qint64 customer = serverRow("select id from customer where class like '/零售客户%' order by id limit 1").value(0).toLongLong();
  auto notes = list("客户备注录入", QString::number(customer) + ":张三");
  EXPECT_TRUE(ids(*notes).isEmpty());
  // Fills the window's record directly instead of typing into its controls; SpeedButton1Click then
  // saves it and lets the list go on.
  script.then([](QWidget* d) {
    auto* entry = qobject_cast<TFwbaseinfo*>(d);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->DoType, "添加");
    entry->Qbaseinfo.setText("rq", "2024-03-05");
    entry->Qbaseinfo.setText("zt", "复查");
    entry->SpeedButton1Click();
  });
  notes->SpeedButton1Click();
  ASSERT_TRUE(script.done());
  const QStringList stored = serverRow("select id, zt from customerbz where customerid=?", {customer});
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(ids(*notes), QStringList{stored[0]});
  EXPECT_EQ(notes->StringGrid1->cell(1, 1), "1");
  EXPECT_EQ(notes->StringGrid1->cell(3, 1), "复查");

  // Enter in the grid modifies the current row's record; the saved change shows in that row.
  auto staff = list("员工录入");
  const QStringList listed = ids(*staff);
  ASSERT_GE(listed.size(), 3);
  // Grid rows count from 1 and the id list from 0, so row 2 is listed[1].
  staff->StringGrid1->setCurrent(2, 2);
  script.then([&](QWidget* d) {
    auto* entry = qobject_cast<TFwbaseinfo*>(d);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->DoType, "修改");
    EXPECT_EQ(entry->RecordId, listed[1].toLongLong());
    entry->Qbaseinfo.setText("bp", "13900000002");
    entry->SpeedButton1Click();
  });
  // Taken before the key press, while the grid still shows the old values, to prove later that the
  // neighbouring row and the number of rows did not change.
  const QStringList before = rows(*staff);
  QTest::keyClick(staff->StringGrid1, Qt::Key_Return);
  ASSERT_TRUE(script.done());
  const int mobile = 5;  // 行号, 职员编号, 姓名, 类别, 手机
  // mobile is the grid column; rows() leaves out column 0, so column 5 is section 4 of the row
  // text.
  EXPECT_EQ(rows(*staff).value(1).section('|', mobile - 1, mobile - 1), "13900000002");
  EXPECT_EQ(rows(*staff).value(0), before.value(0));
  EXPECT_EQ(rows(*staff).size(), before.size());
  // An empty row opens nothing.
  staff->StringGrid1->setCurrent(2, listed.size() + 1);
  staff->SpeedButton2Click();
  // No handler is queued for this click, so a window opened by it would be counted as a stray.
  EXPECT_EQ(script.strays(), 0);
}

// Covers deletion in the order the user meets it: right, question, server, grid. Answers are
// queued with messages->answer before the click, and texts() gives the messages shown since the
// last clear.
TEST_F(MasterDataListTest, DeleteShowsRefusalsAndMovesTheRowsUp) {
  // A system subject is refused with the server's words and stays.
  auto subjects = list("科目录入");
  const QString cash = serverRow("select id from subject where name='现金'").value(0);
  const int cashRow = rowOf(*subjects, cash);
  ASSERT_GT(cashRow, 0);
  const QStringList all = rows(*subjects);
  subjects->StringGrid1->setCurrent(2, cashRow);
  messages->answer({true});
  subjects->SpeedButton3Click();
  EXPECT_EQ(messages->texts(), QStringList({kAskDelete, "本科目为系统科目不可以删除。"}));
  EXPECT_EQ(rows(*subjects), all);

  // Staff: a middle row and then the last row.
  auto staff = list("员工录入");
  const QStringList before = ids(*staff);
  ASSERT_GE(before.size(), 4);
  // Row 2 is before[1], a middle row, so the records below it have to move up by one.
  staff->StringGrid1->setCurrent(2, 2);
  messages->clear();
  messages->answer({false});
  staff->SpeedButton3Click();  // No keeps it
  EXPECT_EQ(ids(*staff), before);
  messages->answer({true});
  staff->SpeedButton3Click();
  QStringList expected = before;
  expected.removeAt(1);
  EXPECT_EQ(ids(*staff), expected);
  // The running numbers are not carried along with the moved records; after the deletion they run
  // from 1 without a gap again.
  for (int r = 1; r <= expected.size(); ++r) EXPECT_EQ(staff->StringGrid1->cell(1, r), QString::number(r));
  EXPECT_TRUE(emptyBelow(*staff, expected.size()));
  EXPECT_EQ(count("select count(*) from employee where id=" + before[1]), 0);
  // The rows expected after the second deletion: all but the last. Nothing has to move up then,
  // only the last row has to be emptied.
  const QStringList kept = rows(*staff).mid(0, expected.size() - 1);
  staff->StringGrid1->setCurrent(2, expected.size());
  messages->answer({true});
  staff->SpeedButton3Click();
  EXPECT_EQ(rows(*staff), kept);
  EXPECT_TRUE(emptyBelow(*staff, kept.size()));

  // Three selected services, the middle one already gone: it stays, the others go.
  layout("服务项目录入", {"id", "number", "name"});
  auto services = list("服务项目录入");
  search(*services, {});
  const QStringList listed = ids(*services);
  ASSERT_GE(listed.size(), 4);
  // Removed behind the window's back, so the grid still lists a record the server no longer has.
  accountSetExec("DELETE FROM goods WHERE id=?", {listed[1]});
  selectRows(*services, 1, 3);
  messages->clear();
  messages->answer({true});
  services->SpeedButton3Click();
  // One question covers the whole selection; the message about the missing record does not stop
  // the deletion of the third.
  EXPECT_EQ(messages->texts(), QStringList({kAskDelete, "此数据已被删除。"}));
  QStringList left = listed;
  // The higher index goes first, because removing index 0 would shift the third record to index 1.
  left.removeAt(2);
  left.removeAt(0);
  EXPECT_EQ(ids(*services), left);
  for (int r = 1; r <= left.size(); ++r) EXPECT_EQ(services->StringGrid1->cell(1, r), QString::number(r));
  EXPECT_EQ(count("select count(*) from goods where id in (" + listed[0] + "," + listed[2] + ")"), 0);

  // The delete rights of retail customers and notes.
  layout("零售客户录入", {"id", "number", "name"});
  auto retail = list("零售客户录入");
  // Retail customers open empty, so a search has to supply rows before a deletion can be tried.
  search(*retail, {{"edit8", "HY1000"}});
  const QStringList members = ids(*retail);
  ASSERT_GE(members.size(), 1);
  main->session().UserName = "无权用户";
  messages->clear();
  retail->SpeedButton3Click();
  // Only the refusal appears, without the delete question: the right is checked first, and no
  // answer needs to be queued.
  EXPECT_EQ(messages->texts(), QStringList{kNoRight});
  EXPECT_EQ(ids(*retail), members);
}

// The lock on name and class depends on the record being opened, not on the previous one. The test
// goes from a system subject to add, to the system subject again, and to an ordinary one, so each
// unlocking follows a locked state.
TEST_F(MasterDataListTest, SystemSubjectsLockNameAndClassUntilTheNextAddOrModify) {
  // No layout() here: positions 2 and 3 asked for below are those of the stock layout of the kind.
  auto subjects = list("科目录入");
  const QString cash = serverRow("select id from subject where name='现金'").value(0);
  const QString bank = serverRow("select id from subject where class like '%银行存款合计%' order by id limit 1").value(0);
  subjects->StringGrid1->setCurrent(2, rowOf(*subjects, cash));
  expectEntry([](TFwbaseinfo* e) {
    EXPECT_TRUE(readOnly(e, 2));  // 科目全名
    EXPECT_TRUE(readOnly(e, 3));  // 类别
  });
  subjects->SpeedButton2Click();
  expectEntry([](TFwbaseinfo* e) {
    EXPECT_FALSE(readOnly(e, 2));
    EXPECT_FALSE(readOnly(e, 3));
  });
  // The cursor is still on the system subject, which shows that adding ignores the current row
  // when it sets the lock.
  subjects->SpeedButton1Click();
  // Modifying a subject of one's own after a system one unlocks both as well.
  expectEntry([](TFwbaseinfo* e) { EXPECT_TRUE(readOnly(e, 2) && readOnly(e, 3)); });
  // Opens the system subject again only to lock both fields, so that the ordinary subject after it
  // starts from the locked state.
  subjects->SpeedButton2Click();
  subjects->StringGrid1->setCurrent(2, rowOf(*subjects, bank));
  expectEntry([](TFwbaseinfo* e) {
    EXPECT_FALSE(readOnly(e, 2));
    EXPECT_FALSE(readOnly(e, 3));
  });
  subjects->SpeedButton2Click();
  ASSERT_TRUE(script.done());

  // 待摊费用录入 left locked by an older workstation: Add unlocks both.
  db::Connection(QDir(dataDir).filePath("writeset.db"))
      .exec("UPDATE writeset SET readonly='true' WHERE wname='待摊费用录入' AND setname='主表字段' AND efname IN ('name','class')");
  // Opened after the update, so the window starts with both columns stored as read-only.
  auto prepaid = list("待摊费用录入");
  expectEntry([](TFwbaseinfo* e) {
    EXPECT_FALSE(readOnly(e, 2));
    EXPECT_FALSE(readOnly(e, 3));
  });
  prepaid->SpeedButton1Click();
  ASSERT_TRUE(script.done());
}

TEST_F(MasterDataListTest, NotesSortByTheChoiceUntilTheNextBuild) {
  const qint64 customer = serverRow("select id from customer where class like '/零售客户%' order by id limit 1").value(0).toLongLong();
  const qint64 other = serverRow("select id from customer where class like '/零售客户%' order by id desc limit 1").value(0).toLongLong();
  addNote(customer, "2024-01-10", "甲", "/回访");
  addNote(customer, "2024-03-01", "乙", "/投诉");
  addNote(customer, "2024-02-15", "丙", "/复查");
  // Newer than the other three notes but of another customer; if the customer filter were lost, it
  // would head the list.
  addNote(other, "2024-03-04", "丁", "/回访");
  // class has to be a shown column here, because the test sorts by it and compares the complete
  // statement.
  layout("客户备注录入", {"id", "rq", "zt", "class"});
  auto notes = list("客户备注录入", QString::number(customer) + ":张三");
  const auto subjects = [&] {
    // Reads the grid anew on each call, so the same helper serves before and after sorting.
    // Section 2 is zt, after the running number and rq.
    QStringList out;
    for (const QString& r : rows(*notes)) out << r.section('|', 2, 2);
    return out;
  };
  // The opening order is newest first: March 1, February 15, January 10.
  EXPECT_EQ(subjects(), QStringList({"乙", "丙", "甲"}));
  script.then([](QWidget* d) {
    // Both choices together lead to "order by class" without desc, as compared below.
    d->findChild<QRadioButton*>("r3")->setChecked(true);
    d->findChild<QRadioButton*>("r5")->setChecked(true);
    clickOk(d);
  });
  notes->SpeedButton7Click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(notes->ListSql(), "select id,rq,zt,class from customerbz where customerid=" + QString::number(customer) + " order by class");
  EXPECT_EQ(subjects(), QStringList({"甲", "丙", "乙"}));  // /回访 < /复查 < /投诉 by code point
  script.then([](QWidget* d) { cancel(d); });
  notes->SpeedButton7Click();  // cancelled: the order stays
  EXPECT_EQ(subjects(), QStringList({"甲", "丙", "乙"}));
  // Building the list again drops the chosen order and returns to date order, newest first.
  notes->FormShow();
  EXPECT_EQ(subjects(), QStringList({"乙", "丙", "甲"}));
}

TEST_F(MasterDataListTest, ColumnSettingsNeedTheirRightAndRebuildTheList) {
  auto staff = list("员工录入");
  const QStringList captions{"行号", "职员编号", "姓名", "类别", "手机", "签到卡号"};
  QStringList shown;
  // Starts at 1 to leave out the hidden id; row 0 holds the headings.
  for (int c = 1; c < staff->StringGrid1->colCount(); ++c) shown << staff->StringGrid1->cell(c, 0);
  ASSERT_EQ(shown, captions);

  main->session().UserName = "无权用户";
  messages->clear();
  staff->SpeedButton4Click();
  EXPECT_EQ(messages->texts(), QStringList{kNoRight});
  // The right is checked before the settings window is created, so nothing opens besides the
  // refusal.
  EXPECT_EQ(script.strays(), 0);
  main->session().UserName = "超级用户";

  script.then([](QWidget* d) {
    auto* set = qobject_cast<TFset*>(d);
    ASSERT_NE(set, nullptr);
    // Finds the column by its caption, which keeps the test independent of its position in the
    // list.
    for (int i = 0; i < set->CheckListBox1->count(); ++i)
      if (set->CheckListBox1->item(i)->text() == "手机") set->CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
    set->SpeedButton19Click();
  });
  const int listed = ids(*staff).size();
  staff->SpeedButton4Click();
  ASSERT_TRUE(script.done());
  shown.clear();
  for (int c = 1; c < staff->StringGrid1->colCount(); ++c) shown << staff->StringGrid1->cell(c, 0);
  EXPECT_EQ(shown, QStringList({"行号", "职员编号", "姓名", "类别", "签到卡号"}));
  // Hiding a column must not cost records: the rebuilt list reads as many as before.
  EXPECT_EQ(ids(*staff).size(), listed);
  // bp, the field behind 手机, is gone from the select as well, not merely hidden in the grid.
  EXPECT_TRUE(staff->ListSql().startsWith("select id,number,name,class,qdkh from employee")) << staff->ListSql().toStdString();
}

// Opens the lists by every way the main window offers: menu commands, caption, navigator and keys.
// Then it follows a card number from the 刷卡 dialog to the customer's entry window.
TEST_F(MasterDataListTest, TheListCommandsAndTheCardLookup) {
  struct Case {
    const char *control, *kind, *caption;
  } commands[] = {
      {"N14", "供货商录入", "供货商信息"},     {"N8", "零售客户录入", "零售客户信息"}, {"N9", "批发客户录入", "批发客户信息"},
      {"N12", "分店仓库录入", "分店仓库信息"}, {"N13", "员工录入", "职员信息"},       {"N81", "银行帐户录入", "银行帐户信息"},
      {"N82", "费用类型录入", "费用类型信息"}, {"N83", "其它收入录入", "其它收入信息"}, {"N84", "固定资产录入", "固定资产信息"},
      {"N230", "待摊费用录入", "待摊费用信息"}, {"N15", "科目录入", "科目信息"},
  };
  // Queues the check for the next list window. While that window is open Fbaseinfo points to it;
  // reject() closes it so that the command returns.
  const auto expectList = [this](const QString& kind, const QString& caption) {
    script.then([kind, caption](QWidget* d) {
      auto* w = qobject_cast<TFbaseinfo*>(d);
      ASSERT_NE(w, nullptr) << kind.toStdString();
      EXPECT_EQ(w->WriteName, kind);
      EXPECT_EQ(w->windowTitle(), caption);
      EXPECT_EQ(Fbaseinfo, w);
      w->reject();
    });
  };
  // The commands have to be registered before UpdateCommands() and before the first availability
  // check.
  masterdata::registerMasterDataCommands();
  main->UpdateCommands();
  for (const Case& c : commands) {
    EXPECT_TRUE(main->commandAvailable(c.control)) << c.control;
    expectList(c.kind, c.caption);
    main->PerformClick(c.control);
    EXPECT_TRUE(script.done()) << c.control;
  }
  // The pointer is cleared once the list is closed, so nobody keeps a window that no longer
  // exists.
  EXPECT_EQ(Fbaseinfo, nullptr);
  // By caption, the navigator and Alt+D.
  expectList("员工录入", "职员信息");
  EXPECT_TRUE(main->RunByCaption("职员信息"));
  expectList("零售客户录入", "零售客户信息");
  main->navigator->Panel4->findChild<QToolButton*>("OutlookBtn1")->click();
  expectList("零售客户录入", "零售客户信息");
  QTest::keyClick(main.get(), Qt::Key_D, Qt::AltModifier);
  EXPECT_TRUE(script.done());

  // A goods command waits for its kind's layout.
  db::Connection(QDir(dataDir).filePath("writeset.db")).exec("DELETE FROM writeset WHERE wname='镜片录入' AND setname='主表字段'");
  EXPECT_FALSE(main->commandAvailable("N163"));
  layout("镜片录入", {"id", "number", "name"});
  // Availability follows the stored layout at the time of the call: it turns true here before
  // UpdateCommands() has run again.
  EXPECT_TRUE(main->commandAvailable("N163"));
  main->UpdateCommands();
  expectList("镜片录入", "镜片信息       【提示：可以按住SHIFT键用鼠标选择多行商品进行批量修改或删除。】");
  main->PerformClick("N163");
  EXPECT_TRUE(script.done());

  // 刷卡: the first of two customers with the card, in its own kind; a supplier's card.
  const QStringList retail = serverRow("select group_concat(id) from (select id from customer where class like '/零售客户%' "
                                       "order by id limit 2)")
                                 .value(0)
                                 .split(',');
  const QString supplier = serverRow("select id from customer where class like '/供货商%' order by id limit 1").value(0);
  accountSetExec("UPDATE customer SET hykh='CARD-1' WHERE id IN (?, ?)", {retail[0], retail[1]});
  // The doubled quote is SQL writing for a single one: the stored card is CARD'2, typed in that
  // form below to show that a quote in the input finds its customer.
  accountSetExec("UPDATE customer SET hykh='CARD''2' WHERE id=?", {supplier});
  // Queues up to two windows in the order they open: the card dialog, then the entry window. An
  // empty kind means that no entry window is expected.
  const auto swipe = [this](const QString& card, const QString& kind, const QString& id) {
    script.then([card](QWidget* d) {
      ASSERT_EQ(d->windowTitle(), "刷卡");
      qobject_cast<QLineEdit*>(qobject_cast<TFdialog*>(d)->control("edit1"))->setText(card);
      clickOk(d);
    });
    if (!kind.isEmpty())
      expectEntry([kind, id](TFwbaseinfo* e) {
        EXPECT_EQ(e->WriteName, kind);
        EXPECT_EQ(e->DoType, "修改");
        EXPECT_EQ(e->RecordId, id.toLongLong());
      });
    // Cleared on each call, so the texts checked after a swipe come from that swipe alone.
    messages->clear();
    QTest::keyClick(main.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(script.done()) << card.toStdString();
  };
  // Both customers carry this card; the one with the lower id is opened.
  swipe("CARD-1", "零售客户录入", retail[0]);
  EXPECT_TRUE(messages->texts().isEmpty());
  swipe("CARD'2", "供货商录入", supplier);
  swipe("NO-SUCH", "", "");
  EXPECT_EQ(messages->texts(), QStringList{"对不起，此客户不存在。"});
  // Cancelled: nothing opens, nothing is said.
  messages->clear();
  script.then([](QWidget* d) { cancel(d); });
  QTest::keyClick(main.get(), Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(messages->texts().isEmpty());
  // A user without the right: the refusal only.
  main->session().UserName = "无权用户";
  main->PerformClick("SpeedButton14");
  EXPECT_EQ(messages->texts(), QStringList{kNoRight});
  EXPECT_EQ(script.strays(), 0);
  // Takes back what registerMasterDataCommands() set up, so that the registrations do not outlast
  // this test.
  client::unregisterCommandWindow("TFbaseinfo");
  client::unregisterCommandWindow("TFwbaseinfo");
  client::unregisterCommandFlow("刷卡");
}

TEST_F(MasterDataListTest, RetailCustomersAfterASearchPicture) {
  auto w = list("零售客户录入");
  w->StringGrid1->setCurrent(2, 1);
  search(*w, {{"edit8", "HY1000"}});
  // Needs a listed third row, which the check for more than 3 hits below confirms.
  w->StringGrid1->setCurrent(2, 3);
  QApplication::processEvents();
  EXPECT_EQ(w->size(), QSize(780, 560));
  EXPECT_GT(ids(*w).size(), 3);
  auto subjects = list("科目录入");
  EXPECT_FALSE(subjects->SpeedButton7->isVisible());
  // Pictures are written only if the environment variable names a folder; without it the test ends
  // with the size, row and button checks.
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) {
    w->grab().save(QDir(dir).filePath("retail-customer-list.png"));
    subjects->grab().save(QDir(dir).filePath("subject-list.png"));
  }
}
