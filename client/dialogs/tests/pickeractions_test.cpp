// The picker's record actions against a real server with the demo shop: adding records of the kind,
// changing and deleting customers and dictionary values, moving dictionary values, searching, the
// record behind a row and the stock of a goods row in every store.
#include "client/tests/demoshopfixture.h"

#include "client/dialogs/stockspread.h"
#include "client/dialogs/tfdialog.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "common/replies.h"
#include "common/textformats.h"

namespace {

// Test bodies share main, messages and script from the fixture. A window opened by a click runs
// inside that click, so a test queues its handler with script.then first, then clicks, then checks
// script.done(), the messages, the grid and the server's rows.
class PickerActionsTest : public DemoShopTest {
 protected:
  QString add(const QString& wname, const common::TextItems& record) { return addRecord(wname, record); }
  // Only updates, so the named tree must already have a row in t_blob. The text holds one node per
  // line, a leading tab making it a child: "批发客户\r\n\t外地" gives the node selected as /批发客户/外地.
  void setTree(const QString& name, const QString& text) {
    accountSetExec("update t_blob set f_value=? where f_name=?", {text, name});
  }
  // A user holding exactly the rights named; the client tests rights for the user it names.
  void actAs(const QString& name, const QStringList& rights) {
    // Gives ids from 900 to 989, the same for the same name within a run, so a second call for a
    // name reuses its row through INSERT OR IGNORE.
    const qint64 id = 900 + qHash(name) % 90;
    accountSetExec("INSERT OR IGNORE INTO userinfo (id, number, name, f_password) VALUES (?, ?, ?, '')",
                   {id, QString::number(id), name});
    // Rights left from an earlier call are removed first; without this a user named twice, like 店长
    // in the deletion cases, would gather rights from case to case.
    accountSetExec("DELETE FROM userright WHERE userid = ?", {id});
    // The right's id is looked up by name in rightinfo, so a name that is not there inserts no row
    // and raises no error.
    for (const QString& r : rights)
      accountSetExec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT ?, id, 'true', '' FROM rightinfo WHERE name = ?",
                     {id, r});
    // Changes only the name the client holds. A test that needs the server to judge by this user
    // must also log in again, as relogin does further down.
    main->UserName = name;
  }
  // The ids the grid lists, in order.
  static QStringList ids(TFchoose* p) {
    // Column 0 holds the record id and row 0 the headings. Rows with a blank id are skipped, so a
    // grid without records gives an empty list.
    QStringList out;
    for (int r = 1; r < p->StringGrid1->rowCount(); ++r)
      if (!p->StringGrid1->cell(0, r).isEmpty()) out << p->StringGrid1->cell(0, r);
    return out;
  }
  // Takes a grid row, counted with the heading as row 0, so the first record is row 1. The first
  // unfixed column is made current along with it.
  static void currentRow(TFchoose* p, int row) { p->StringGrid1->setCurrent(p->StringGrid1->fixedCols(), row); }
  static int rowOf(TFchoose* p, const QString& id) {
    for (int r = 1; r < p->StringGrid1->rowCount(); ++r)
      if (p->StringGrid1->cell(0, r) == id) return r;
    return -1;
  }
  // The next master-data entry window: its kind and mode are noted; saved, it reports the record
  // that saveAs writes as the one it stored.
  void expectEntry(QString* opened, std::function<QString(const QString&)> saveAs = nullptr) {
    // The handler runs later, while the window is open, and writes through the pointer, so the
    // caller's string must outlive the click. A failed ASSERT inside it leaves only the handler,
    // not the test.
    script.then([this, opened, saveAs](QWidget* m) {
      auto* e = qobject_cast<TFwbaseinfo*>(m);
      ASSERT_NE(e, nullptr) << m->windowTitle().toStdString();
      *opened = e->WriteName + "|" + e->DoType + (e->DoType == "添加" ? QString() : "|" + QString::number(e->RecordId));
      // Nothing is typed or saved in the window itself. RecordId and Saved are set by hand and the
      // window is closed by reject() either way, so those two fields carry the outcome back.
      // Without saveAs it counts as closed unsaved.
      if (saveAs) {
        e->RecordId = saveAs(e->WriteName).toLongLong();
        e->Saved = true;
      }
      e->reject();
    });
  }
  // The class prefix picks the layout the record is written through, and a class that is neither
  // retail nor wholesale is stored as a supplier. The name serves as the number too. balances is
  // the SET part of an UPDATE, such as "ysmoney = 0.01", applied after the record is stored.
  QString customer(const QString& cls, const QString& name, const QString& balances = {}) {
    common::TextItems r{{"number", name}, {"name", name}, {"class", cls}};
    const QString id = add(cls.startsWith("/零售客户") ? "零售客户录入" : cls.startsWith("/批发客户") ? "批发客户录入" : "供货商录入", r);
    if (!balances.isEmpty()) accountSetExec("UPDATE customer SET " + balances + " WHERE id = ?", {id});
    return id;
  }
};

TEST_F(PickerActionsTest, AddOpensTheEntryKindOfTheNodeAndListsTheNewRecordAlone) {
  setTree("客商类别", "零售客户\r\n\t会员\r\n批发客户\r\n\t外地\r\n供货商\r\n");
  setTree("商品类别", "镜片\r\n\t单光\r\n镜架\r\n其它\r\n");
  struct Case {
    QString kind, node, user;
    QStringList rights;
    QString opened;  // empty: refused before the entry window
    // Each row gives either the window expected or the message expected, never both. The 镜片 rows
    // show that the node chooses the layout, while the right tested is 商品录入权限 for goods of either
    // node: holding 镜片录入权限 alone is refused.
    QString message;
  } cases[] = {
      {"零售客户选择", "", "", {}, "", "请先选中'零售客户','批发客户','供货商'中的一种,再进行添加。"},
      {"批发客户选择", "/批发客户/外地", "", {}, "批发客户录入|添加", ""},
      {"商品选择", "/镜片", "录入员", {"商品录入权限"}, "镜片录入|添加", ""},
      {"商品选择", "/其它", "录入员", {"商品录入权限"}, "商品录入|添加", ""},
      {"商品选择", "/镜片", "录入员", {"镜片录入权限"}, "", common::reply::kNoRight},
      {"员工选择", "", "人事员", {"职员录入权限"}, "员工录入|添加", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.toStdString() + " " + c.node.toStdString());
    if (c.user.isEmpty())
      main->UserName = "超级用户";
    else
      actAs(c.user, c.rights);
    messages->clear();
    TFchoose picker;
    picker.ChooseKind = c.kind;
    picker.FormShow();
    // The button is enabled even in the rows that end in a refusal, since the node and the rights
    // are tested on the click.
    ASSERT_TRUE(picker.SpeedButton2->isEnabled());
    if (!c.node.isEmpty()) selectNode(&picker, c.node);
    QString opened, saved;
    const QString number = QString("新%1").arg(++n);
    // A handler is queued only where a window is due. Queued for a refused case it would stay
    // unused, and script.done() would fail.
    if (!c.opened.isEmpty())
      expectEntry(&opened, [&](const QString& kind) {
        common::TextItems r{{"number", number}, {"name", number}};
        // Places the wholesale customer under the node selected in the picker.
        if (kind == "批发客户录入") r.append(common::TextItem{"class", "/批发客户/外地"});
        return saved = add(kind, r);
      });
    picker.SpeedButton2->click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(messages->texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    if (!c.opened.isEmpty()) { EXPECT_EQ(ids(&picker), QStringList{saved}); }
  }
}

TEST_F(PickerActionsTest, AddAndDetailsStayOffWhereTheEntryKindHasNoLayout) {
  TFchoose picker;
  picker.ChooseKind = "用户选择";  // users are kept in the users window
  picker.FormShow();
  EXPECT_FALSE(picker.SpeedButton2->isEnabled());
  EXPECT_FALSE(picker.SpeedButton6->isEnabled());
  TFchoose notedit;
  notedit.ChooseKind = "零售客户选择";
  // This argument opens the picker for choosing only: change and delete are both off.
  notedit.ChooseArg = "notedit";
  notedit.FormShow();
  EXPECT_FALSE(notedit.SpeedButton1->isEnabled());
  EXPECT_FALSE(notedit.SpeedButton5->isEnabled());
  EXPECT_FALSE(notedit.SpeedButton7->isEnabled());  // 库存分布 is for goods alone
}

// The store picker adds and shows stores in 仓库录入, the nation and occupation pickers add and change
// their values in 民族录入 and 职业录入. Each saves through the server's writer: a store under the
// right of the stores' command (分店仓库录入权限), a dictionary value under none.
TEST_F(PickerActionsTest, StoresNationsAndOccupationsAreKeptInTheirOwnLayouts) {
  // The next entry window: its kind and mode noted, the values typed, then 存盘退出; a refused save
  // leaves it open, and it is closed.
  auto saveIn = [this](QString* opened, const QList<std::pair<QString, QString>>& values) {
    script.then([opened, values](QWidget* m) {
      auto* e = qobject_cast<TFwbaseinfo*>(m);
      ASSERT_NE(e, nullptr) << m->windowTitle().toStdString();
      *opened = e->WriteName + "|" + e->DoType;
      for (const auto& [column, value] : values) e->Qbaseinfo.setText(column, value);
      e->SpeedButton1->click();
      // A successful save closes the window by itself. After a refusal it is still visible and
      // must be closed here, or the picker's click would not return.
      if (e->isVisible()) e->reject();
    });
  };
  // The order matters: the rights are written first, login(name) prepares the answer to the login
  // window, and only then does the command open it.
  auto relogin = [this](const QString& name, const QStringList& rights) {
    actAs(name, rights);
    login(name);
    main->N153Click();  // 重新登录: the server tests this user's rights from now on
    ASSERT_TRUE(script.done());
  };
  auto stores = [this] { return serverRow("select count(*) from store").value(0).toInt(); };
  // The count before the refused save; comparing with it shows that the refusal left no store
  // behind.
  const int storesBefore = stores();

  // A clerk without the stores' right: the picker offers 添加, the server refuses the store.
  relogin("店员", {});
  {
    TFchoose picker;
    picker.ChooseKind = "仓库选择";
    picker.FormShow();
    ASSERT_TRUE(picker.SpeedButton2->isEnabled());
    ASSERT_TRUE(picker.SpeedButton6->isEnabled());
    QString opened;
    messages->clear();
    saveIn(&opened, {{"number", "91"}, {"name", "无权仓库"}});
    picker.SpeedButton2->click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(opened, "仓库录入|添加");
    // The refused save is reported with the general failure text, whereas 详细资料 below is refused
    // with kNoRight and opens no window, so no handler is queued for it.
    EXPECT_EQ(messages->texts(), QStringList{"操作失败。"});
    EXPECT_EQ(stores(), storesBefore);
    // Nor may the clerk look at a store: 详细资料 asks for the same right.
    currentRow(&picker, 1);
    messages->clear();
    picker.SpeedButton6->click();
    EXPECT_EQ(messages->texts(), QStringList{common::reply::kNoRight});
  }
  // The dictionaries ask for no right: added, listed alone, changed in place.
  for (const QString base : {"民族", "职业"}) {
    SCOPED_TRACE(base.toStdString());
    TFchoose picker;
    picker.ChooseKind = base + "选择";
    // ChooseParam is an SQL condition on the listed table. For 民族 it reads mkey='数据字典' and
    // pname='民族', and the saved row must carry the same mkey and pname although only pvalue is
    // typed.
    picker.ChooseParam = "mkey='数据字典' and pname='" + base + "'";
    picker.FormShow();
    ASSERT_TRUE(picker.SpeedButton2->isEnabled());
    ASSERT_TRUE(picker.SpeedButton1->isEnabled());
    QString opened;
    messages->clear();
    saveIn(&opened, {{"pvalue", base + "甲"}});
    picker.SpeedButton2->click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(opened, base + "录入|添加");
    const QStringList listed = ids(&picker);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(serverRow("select mkey, pname, pvalue from systemparam where id=?", {listed[0]}),
              (QStringList{"数据字典", base, base + "甲"}));
    // After the addition the grid holds the new value alone, so row 1 is that record and the
    // change goes to the id in listed[0].
    currentRow(&picker, 1);
    saveIn(&opened, {{"pvalue", base + "乙"}});
    picker.SpeedButton1->click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(opened, base + "录入|修改");
    EXPECT_EQ(serverRow("select pvalue from systemparam where id=?", {listed[0]}), QStringList{base + "乙"});
    EXPECT_EQ(picker.StringGrid1->cell(picker.StringGrid1->fixedCols(), 1), base + "乙");
    // The messages were last cleared before the addition, so this covers both the addition and the
    // change.
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" ").toStdString();
  }
  // With the stores' right the store is saved with its stock rows, listed alone and shown.
  relogin("仓管员", {"分店仓库录入权限"});
  TFchoose picker;
  picker.ChooseKind = "仓库选择";
  picker.FormShow();
  QString opened;
  messages->clear();
  saveIn(&opened, {{"number", "92"}, {"name", "新仓库"}});
  picker.SpeedButton2->click();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" ").toStdString();
  const QStringList listed = ids(&picker);
  ASSERT_EQ(listed.size(), 1);
  // Only number and name were typed; the class "1" is filled in on the way to the table.
  EXPECT_EQ(serverRow("select number, name, class from store where id=?", {listed[0]}), (QStringList{"92", "新仓库", "1"}));
  // A new store gets one stock row for each goods record outside /服务项目, so the two counts must
  // agree.
  EXPECT_EQ(serverRow("select count(*) from storegoods where storeid=?", {listed[0]}),
            serverRow("select count(*) from goods where class not like '/服务项目%'"));
  currentRow(&picker, 1);
  expectEntry(&opened);
  picker.SpeedButton6->click();
  EXPECT_EQ(opened, "仓库录入|查看|" + listed[0]);
}

TEST_F(PickerActionsTest, ChangingACustomerOpensItsClassKindAndListsItAlone) {
  const QString a = customer("/供货商", "甲供货商");
  // A second supplier that also matches the condition, so the picker starts with two rows and the
  // single row at the end proves the narrowing.
  customer("/供货商", "乙供货商");
  TFchoose picker;
  picker.ChooseKind = "零售客户选择";  // the class, not the picker kind, names the entry kind
  picker.ChooseParam = "name like '%供货商'";
  picker.FormShow();
  currentRow(&picker, rowOf(&picker, a));
  QString opened;
  // Returns the existing id and writes nothing: the window merely reports this customer as saved.
  expectEntry(&opened, [&](const QString&) { return a; });
  picker.SpeedButton1->click();
  EXPECT_EQ(opened, "供货商录入|修改|" + a);
  EXPECT_EQ(ids(&picker), QStringList{a});
}

// Both the entry right and the delete right are needed, then zero balances, then no goods lent or
// borrowed. The cases run in order on shared records, so the one that really deletes the plain
// customer must come last.
TEST_F(PickerActionsTest, DeletingACustomerNeedsItsRightsZeroBalancesAndNoLentGoods) {
  setTree("客商类别", "零售客户\r\n批发客户\r\n供货商\r\n");
  const QString plain = customer("/零售客户", "甲客户");
  // A balance of 0.01 is enough to block the deletion.
  const QString owing = customer("/零售客户", "乙客户", "ysmoney = 0.01");
  const QString borrowing = customer("/零售客户", "丙客户");
  accountSetExec("INSERT INTO goodsinout (id, customerid, goodsid, jjnumber, jcnumber) VALUES (99001, ?, 1, 2, 0)", {borrowing});
  // A dependent row for the customer that will be deleted; the last check of the test expects it
  // to be gone too.
  accountSetExec("INSERT INTO customerbl (id, customerid, number, name) VALUES (99001, ?, 'B1', '病历')", {plain});
  struct Case {
    QString id;
    QStringList rights;
    QString message;
    bool deleted;
  } cases[] = {
      {plain, {"零售客户录入权限"}, common::reply::kNoRight, false},
      {plain, {"零售客户删除权限"}, common::reply::kNoRight, false},
      {owing, {"零售客户录入权限", "零售客户删除权限"}, "此往来客商的应收应付款不为零，不允许删除。", false},
      {borrowing, {"零售客户录入权限", "零售客户删除权限"}, "此客商的借进借出商品数量不为零，不允许删除。", false},
      {plain, {"零售客户录入权限", "零售客户删除权限"}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.toStdString() + " " + c.rights.join(',').toStdString());
    actAs("店长", c.rights);
    messages->clear();
    // The answer is queued before the click. The question comes ahead of the tests of rights and
    // balances, so the refused cases also consume it and show their message second.
    messages->answer({true});
    TFchoose picker;
    picker.ChooseKind = "零售客户选择";
    picker.ChooseParam = "class='/零售客户'";
    picker.FormShow();
    currentRow(&picker, rowOf(&picker, c.id));
    picker.SpeedButton5->click();
    QStringList expected{"数据删除后，将不可恢复，是否真的删除？"};
    if (!c.message.isEmpty()) expected << c.message;
    EXPECT_EQ(messages->texts(), expected);
    EXPECT_EQ(serverRow("select count(*) from customer where id=?", {c.id}), QStringList{c.deleted ? "0" : "1"});
    EXPECT_EQ(ids(&picker).contains(c.id), !c.deleted);
  }
  EXPECT_EQ(serverRow("select count(*) from customerbl where customerid=?", {plain}), QStringList{"0"});
}

// Moving leaves the ids where they are and exchanges pvalue between neighbouring rows, so a
// reference by id afterwards shows the other value. For dictionary kinds SpeedButton6 and
// SpeedButton8 move down and up; in the customer and goods pickers the same buttons show details
// and search.
TEST_F(PickerActionsTest, MovingDictionaryValuesSwapsTheValuesInPlace) {
  for (int i = 1; i <= 4; ++i)
    accountSetExec("INSERT INTO systemparam (id, mkey, pname, pvalue) VALUES (?, '测试', '颜色', ?)", {98000 + i * 10, QString("色%1").arg(i)});
  TFchoose picker;
  picker.ChooseKind = "颜色选择";
  picker.ChooseParam = "mkey='测试'";
  picker.FormShow();
  ASSERT_EQ(ids(&picker), (QStringList{"98010", "98020", "98030", "98040"}));
  auto values = [&] {
    QStringList out;
    for (const QVariantList& r : connection().open(1, "select id, pvalue from systemparam where mkey='测试' order by id").rows)
      out << db::valueText(r[0]) + "=" + db::valueText(r[1]);
    return out;
  };
  // Moves past either end must leave the table as it is, and the same snapshot serves for both.
  const QStringList before = values();
  currentRow(&picker, 1);
  picker.SpeedButton8->click();  // 上移 on row 1
  currentRow(&picker, 4);
  picker.SpeedButton6->click();  // 下移 on the last row
  EXPECT_EQ(values(), before);

  // Row 3 is 98030 with 色2's neighbour below it: moving up puts 色3 into 98020 and 色2 into 98030.
  // The current row follows the value to row 2, while the id and the row number in the fixed
  // column stay with the row.
  currentRow(&picker, 3);
  picker.SpeedButton8->click();
  EXPECT_EQ(values(), (QStringList{"98010=色1", "98020=色3", "98030=色2", "98040=色4"}));
  EXPECT_EQ(picker.StringGrid1->row(), 2);
  EXPECT_EQ(picker.StringGrid1->cell(0, 2), "98020");
  EXPECT_EQ(picker.StringGrid1->cell(picker.StringGrid1->fixedCols(), 2), "色3");
  EXPECT_EQ(picker.StringGrid1->cell(picker.StringGrid1->fixedCols() - 1, 2), "2");
  EXPECT_EQ(picker.StringGrid1->cell(0, 3), "98030");
  EXPECT_EQ(picker.StringGrid1->cell(picker.StringGrid1->fixedCols(), 3), "色2");

  // A row left with the id -1 by an older version is refused until it is deleted.
  accountSetExec("UPDATE systemparam SET id = -1 WHERE id = 98040");
  TFchoose again;
  again.ChooseKind = "颜色选择";
  again.ChooseParam = "mkey='测试'";
  again.FormShow();
  currentRow(&again, 1);
  messages->clear();
  again.SpeedButton6->click();
  EXPECT_EQ(messages->texts(), QStringList{"请先删除第一行后，再进行此项操作。"});
  EXPECT_EQ(serverRow("select pvalue from systemparam where id=-1"), QStringList{"色4"});

  // A value is deleted after the question; the grid keeps its row.
  messages->answer({true});
  // The rows are now -1, 98010, 98020 and 98030, so row 2 is 98010. Once it is gone row 2 stays
  // current and holds 98020.
  currentRow(&again, 2);
  again.SpeedButton5->click();
  EXPECT_EQ(ids(&again), (QStringList{"-1", "98020", "98030"}));
  EXPECT_EQ(again.StringGrid1->row(), 2);
}

TEST_F(PickerActionsTest, SearchingGoodsStartsFromTheStockQueryAndKeepsTicks) {
  const QString store = serverRow("select id from store order by id")[0];
  const QString a = add("镜架录入", {{"number", "SJ01"}, {"name", "搜索甲镜架"}, {"class", "/镜架"}});
  const QString b = add("镜架录入", {{"number", "SJ02"}, {"name", "搜索乙镜架"}, {"class", "/镜架"}});
  // Gives only the first goods a stock in the picker's store, so the 7 checked below can come only
  // from this row.
  accountSetExec("UPDATE storegoods SET kcnumber = 7, kcmoney = 70 WHERE storeid = ? AND goodsid = ?", {store, a});
  TFchoose picker;
  picker.ChooseKind = "商品选择";
  picker.StoreId = store;
  picker.ChooseParam = "goods.id=" + b;
  picker.FormShow();
  ASSERT_EQ(ids(&picker), QStringList{b});
  currentRow(&picker, 1);
  // In the goods picker SpeedButton1 ticks the current row rather than changing the record.
  picker.SpeedButton1->click();  // tick b
  script.then([](QWidget* m) {
    auto* d = qobject_cast<TFdialog*>(m);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DialogKind, "商品查询");
    // Stands in for the search form by handing back its condition directly. It matches both
    // frames, so the list grows from b alone to a and b.
    d->Results = QStringList{"goods.name like '%搜索%'"};
    d->Confirmed = true;
    d->accept();
  });
  picker.SpeedButton8->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(ids(&picker), (QStringList{a, b}));  // the opener's condition is not kept
  const int stock = picker.StringGrid1->columnHeaded("库存余量");
  ASSERT_GE(stock, 0);
  EXPECT_EQ(picker.StringGrid1->cell(stock, rowOf(&picker, a)), "7");
  // The search rebuilds the list, yet b must still carry its tick in column 2.
  EXPECT_EQ(picker.StringGrid1->cell(2, rowOf(&picker, b)).trimmed(), "√");
}

// The window depends on what the row stands for: a document row opens TFwcheck with the layout of
// its type, 批发单录入 here, and a customer row opens the layout of its class.
TEST_F(PickerActionsTest, DetailsOpenTheDocumentTypeOrTheRecordInView) {
  const QString buyer = customer("/批发客户", "欠款客户");
  accountSetExec("INSERT INTO maincheck (id, djtype, number, rq, customerid, ifcheck, ifrollback, cjmoney, skje) "
                 "VALUES (99301, '批发单', 'PF-99301', '2024-03-01', ?, 'true', 'false', 100, 0)",
                 {buyer});
  const QStringList doc{"99301", buyer, "批发单"};
  {
    TFchoose picker;
    picker.ChooseKind = "应收单据选择";
    // For this kind the argument carries the customer's id, and the buyer's document is looked up
    // in the list by its own id.
    picker.ChooseArg = doc[1];
    picker.FormShow();
    currentRow(&picker, rowOf(&picker, doc[0]));
    QString opened;
    // expectEntry accepts only TFwbaseinfo, so the document window needs its own handler.
    script.then([&](QWidget* m) {
      auto* e = qobject_cast<TFwcheck*>(m);
      ASSERT_NE(e, nullptr);
      opened = QString("%1|%2|%3").arg(e->WriteName, e->DoType).arg(e->DocId);
      e->reject();
    });
    picker.SpeedButton6->click();
    EXPECT_EQ(opened, doc[2] + "录入|查看|" + doc[0]);
  }
  {
    const QString a = customer("/批发客户", "看客");
    TFchoose picker;
    picker.ChooseKind = "相同客户选择";
    picker.ChooseParam = "id=" + a;
    picker.FormShow();
    currentRow(&picker, 1);
    QString opened;
    expectEntry(&opened);
    picker.SpeedButton6->click();
    EXPECT_EQ(opened, "批发客户录入|查看|" + a);
  }
}

TEST_F(PickerActionsTest, StockSpreadListsEveryStoreAndTheTotal) {
  // The first and the last store by id; the check below makes sure that the shop has at least two.
  const QStringList stores = {serverRow("select id from store order by id")[0],
                              serverRow("select id from store order by id desc")[0]};
  ASSERT_NE(stores[0], stores[1]);
  const QString g = add("镜架录入", {{"number", "FB01"}, {"name", "分布镜架"}, {"class", "/镜架"}});
  // Two stores hold rows of the goods: 3 pieces worth 100, and none.
  accountSetExec("DELETE FROM storegoods WHERE goodsid = ? AND storeid NOT IN (?, ?)", {g, stores[0], stores[1]});
  accountSetExec("UPDATE storegoods SET kcnumber = 3, kcmoney = 100 WHERE storeid = ? AND goodsid = ?", {stores[0], g});
  accountSetExec("UPDATE storegoods SET kcnumber = 0, kcmoney = 0 WHERE storeid = ? AND goodsid = ?", {stores[1], g});
  testsupport::TempDir dir;
  // Declared after dir, so the connection is destroyed, and its file closed, before the directory
  // object goes.
  db::Connection temp(QDir(dir.path()).filePath("readtemp.db"), db::OpenMode::Create);
  dialogs::FillStockSpread(connection(), temp, g.toLongLong());
  QStringList rows;
  // Reading by rowid keeps the order of insertion, with the total last. Store names are reduced to
  // a mark, since the demo shop decides them.
  for (const db::Row& r : temp.query("SELECT id, storename, kcnumber, cbjj, kcmoney FROM readtemp ORDER BY rowid"))
    rows << QString("%1|%2|%3|%4|%5").arg(r.text("id"), r.text("storename").isEmpty() ? "-" : "store", r.text("kcnumber"),
                                           r.value("cbjj").isNull() ? "null" : r.text("cbjj"), r.text("kcmoney"));
  // The unit cost is 100 / 3 = 33.33. With no pieces it is null, not a division by zero, and the
  // total row computes its cost from the summed 3 pieces and 100.
  EXPECT_EQ(rows, (QStringList{g + "|store|3|33.33|100", g + "|store|0|null|0", g + "|store|3|33.33|100"}));
  EXPECT_EQ(temp.scalar("SELECT storename FROM readtemp ORDER BY rowid DESC LIMIT 1").toString(), "全部仓库合计：");

  // No stock row: the total alone, with id 0.
  dialogs::FillStockSpread(connection(), temp, 987654);
  EXPECT_EQ(temp.scalar("SELECT count(*) FROM readtemp").toLongLong(), 1);
  EXPECT_EQ(temp.scalar("SELECT id FROM readtemp").toLongLong(), 0);
}

TEST_F(PickerActionsTest, CustomerPickerWithItsMaintenanceButtons) {
  TFchoose picker;
  picker.ChooseKind = "零售客户选择";
  picker.ChooseParam = "1=1";
  picker.resize(1366, 768);
  // exec() blocks until the picker closes, so the checks run from this handler and its reject() is
  // what lets the test end. A picture is saved only when the environment variable names a
  // directory.
  script.then([&](QWidget* m) {
    EXPECT_TRUE(picker.SpeedButton1->isEnabled());
    EXPECT_EQ(picker.SpeedButton5->text(), "删除(&D)");
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
      m->grab().save(QDir(dir).filePath("picker-customer-actions.png"));
    picker.reject();
  });
  picker.exec();
}

}  // namespace
