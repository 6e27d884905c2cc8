// The master-data entry window on a real server with the demo shop: the field flow, the defaults of
// a new record, the stored record, the view lock, sizing to the screen, the Enter rules and pickers.
#include "client/tests/masterdatafixture.h"

#include "client/dialogs/tfchoose.h"
#include "client/masterdata/masterdatacommands.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/widgets/categorytree.h"
#include "client/widgets/stringgrid.h"
#include "common/textformats.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTest>

namespace {

// One 主表字段 row of a fixture layout; the columns left out take the shipped defaults.
struct Row {
  int ord;
  QString cfname, efname, wkind = "手填", wobject = "dbedit";
  int width = 100, height = 0, lft = 0;
  QString xzname{}, etname{}, def{}, readonly = "false";
};

class MasterDataEntryTest : public MasterDataTest {
 protected:
  // A layout of the workstation: its 主表名 row on table and the field rows (with the id row first).
  void addLayout(const QString& wname, const QString& table, const QList<Row>& rows) {
    db::Connection c(QDir(dataDir).filePath("writeset.db"));
    c.exec("INSERT INTO writeset (wname, setname, etname) VALUES (?, '主表名', ?)", {wname, table});
    const QString insert =
        "INSERT INTO writeset (wname, setname, ord, cfname, efname, wkind, wobject, width, height, lft, tp, xzname, etname, "
        "def, readonly, ifw, beg) VALUES (?, '主表字段', ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, 'true', 'false')";
    c.exec(insert, {wname, 0, "", "id", "手填", "dbedit", 0, 0, 0, "", "", "", "false"});
    for (const Row& r : rows)
      c.exec(insert, {wname, r.ord, r.cfname, r.efname, r.wkind, r.wobject, r.width, r.height, r.lft, r.xzname, r.etname, r.def,
                      r.readonly});
  }
  void setSetting(const QString& group, const QString& name, const QString& value) {
    accountSetExec("DELETE FROM systemset WHERE mkey=? AND name=?", {group, name});
    accountSetExec("INSERT INTO systemset (id, mkey, name, f_value) VALUES ((SELECT max(id) + 1 FROM systemset), ?, ?, ?)",
                   {group, name, value});
  }
  // The window shown (not modal) on a kind and mode, as the opener shows it.
  static QLabel* label(TFwbaseinfo* w, const QString& caption) {
    for (QWidget* c : w->builtControls())
      if (auto* l = qobject_cast<QLabel*>(c); l && l->text() == caption) return l;
    return nullptr;
  }
  // The input control of the field captioned caption.
  static QWidget* field(TFwbaseinfo* w, const QString& caption) {
    const auto& built = w->builtControls();
    for (int i = 0; i + 1 < built.size(); ++i)
      if (auto* l = qobject_cast<QLabel*>(built[i]); l && l->text() == caption) return built[i + 1];
    return nullptr;
  }
  static QLineEdit* edit(TFwbaseinfo* w, const QString& caption) { return qobject_cast<QLineEdit*>(field(w, caption)); }
  static void enter(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  }
  static void picture(QWidget* w, const QString& name) {
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w->grab().save(QDir(dir).filePath(name));
  }
};

}  // namespace

TEST_F(MasterDataEntryTest, FieldsFlowIntoRowsWithTheirWrapsMemosAndPictures) {
  addLayout("测试客户录入", "customer",
            {{1, "编号", "number"},
             {2, "全名", "name", "手填", "dbedit", 560},                    // wider than the room left
             {3, "手机", "bp", "手填", "dbedit", 60, 0, 50},                // fits, but lft lies left of the running position
             {4, "说明", "bj", "手填", "dbmemo", 200},                      // a memo of height 0
             {5, "地址", "txaddress", "手填", "dbedit", 100},                // fits beside the memo, at the lowered top
             {6, "照片", "yt", "手填", "dbimage", 90, 0, 7},                 // a picture of height 0
             {7, "年龄", "nl", "手填", "dbedit", 40, 0, 7},
             {8, "无效", "nlsr", "手填", "edit", 40}});                     // a pair that builds nothing
  auto w = show("测试客户录入");
  const QFontMetrics fm(w->content()->font());
  const auto at = [&](const char* caption) {
    QLabel* l = label(w.get(), QString::fromUtf8(caption));
    return l ? l->pos() : QPoint(-1, -1);
  };
  EXPECT_EQ(w->ScrollBox1->width(), 764);
  EXPECT_EQ(at("编号"), QPoint(7, 12));
  EXPECT_EQ(field(w.get(), "编号")->geometry(), QRect(7 + fm.horizontalAdvance("编号") + 3, 8, 100, 20));
  EXPECT_EQ(at("全名"), QPoint(7, 42));
  ASSERT_LE(60 + field(w.get(), "全名")->geometry().right() + 1 + 35 + fm.horizontalAdvance("手机") + 30, 764);
  EXPECT_EQ(at("手机"), QPoint(50, 72));
  QWidget* memo = field(w.get(), "说明");
  ASSERT_TRUE(qobject_cast<QPlainTextEdit*>(memo));
  EXPECT_EQ(memo->geometry().top(), 68);
  EXPECT_EQ(memo->height(), 70);
  EXPECT_EQ(at("地址"), QPoint(memo->geometry().right() + 1 + 35, 72 + 50));
  QWidget* photo = field(w.get(), "照片");
  ASSERT_TRUE(qobject_cast<QLabel*>(photo));
  EXPECT_EQ(photo->height(), 120);
  EXPECT_EQ(at("照片"), QPoint(7, 152));
  EXPECT_EQ(photo->geometry().top(), 152 - 4);
  const int afterPicture = 152 + 100;
  EXPECT_EQ(at("年龄"), QPoint(7, afterPicture + 30));
  EXPECT_EQ(label(w.get(), "无效"), nullptr);
  // The picture's buttons beside it, the field area as high as its rows, the buttons below it.
  QList<QPushButton*> pictureButtons;
  for (QWidget* c : w->builtControls())
    if (auto* b = qobject_cast<QPushButton*>(c)) pictureButtons << b;
  ASSERT_EQ(pictureButtons.size(), 2);
  EXPECT_EQ(pictureButtons[0]->text(), "装入图片");
  EXPECT_EQ(pictureButtons[0]->geometry(), QRect(photo->geometry().right() + 1 + 5, afterPicture - 26, 67, 20));
  EXPECT_EQ(pictureButtons[1]->geometry().top(), afterPicture - 4);
  EXPECT_EQ(w->ScrollBox1->height(), afterPicture + 30 + 25);
  EXPECT_EQ(w->SpeedButton1->y(), 5 + afterPicture + 30 + 25 + 7);
  // No beg row: the first field takes the focus.
  EXPECT_EQ(w->focusWidget(), field(w.get(), "编号"));
}

TEST_F(MasterDataEntryTest, ANewRecordTakesItsDefaultsAndPresets) {
  const QStringList customer = serverRow("select id, name from customer where class like '/零售客户%' order by id limit 1");
  ASSERT_EQ(customer.size(), 2);
  addLayout("测试备注录入", "customerbz",
            {{1, "日期", "rq", "选择", "dbedit", 76, 0, 0, "日期选择", "", "当前日期"},
             {2, "主题", "zt", "手填", "dbedit", 100, 0, 0, "", "", "上一次的值"},
             {3, "客户", "name,customerid,id", "选择", "edit", 100, 0, 0, "零售客户选择", "customer", customer[1]},
             {4, "经手人", "jsr", "手填", "dbedit", 100, 0, 0, "", "", "王五"}});
  addLayout("测试丢失录入", "customerbz", {{1, "客户", "name,customerid,id", "选择", "edit", 100, 0, 0, "零售客户选择", "customer", "没有这个客户"}});
  {  // The notes table is empty: 上一次的值 finds nothing.
    ASSERT_EQ(serverRow("select count(*) from customerbz"), QStringList{"0"});
    auto w = show("测试备注录入");
    EXPECT_EQ(w->windowTitle(), "测试备注添加");
    EXPECT_EQ(w->Qbaseinfo.text("rq"), "2024-03-05");
    EXPECT_EQ(edit(w.get(), "日期")->text(), "2024-03-05");
    EXPECT_EQ(w->Qbaseinfo.text("zt"), "");
    EXPECT_EQ(w->Qbaseinfo.text("customerid"), customer[0]);
    EXPECT_EQ(edit(w.get(), "客户")->text(), customer[1]);
    EXPECT_EQ(w->Qbaseinfo.text("jsr"), "王五");
    EXPECT_FALSE(w->AutoNumber);
  }
  {  // 上一次的值 reads the row the table's id counter names; a lookup default that finds no row sets nothing.
    accountSetExec("INSERT INTO customerbz (id, customerid, rq, zt) VALUES (7, 1, '2024-01-01', '复查')");
    accountSetExec("INSERT INTO customerbz (id, customerid, rq, zt) VALUES (8, 1, '2024-01-02', '取镜')");
    accountSetExec("UPDATE systemset SET f_value='7' WHERE mkey='标识' AND name='customerbz'");
    auto w = show("测试备注录入");
    EXPECT_EQ(w->Qbaseinfo.text("zt"), "复查");
    auto lost = show("测试丢失录入");
    EXPECT_EQ(lost->Qbaseinfo.text("customerid"), "");
    EXPECT_EQ(edit(lost.get(), "客户")->text(), "");
  }
  // The automatic number of a numbered kind: prefix and the next counter value, six digits at least.
  struct Case {
    const char *counter, *prefix, *number;
  } cases[] = {{"41", "XS", "XS000042"}, {"999999", "", "1000000"}};
  for (const Case& c : cases) {
    setSetting("自动编号配置", "零售客户自动编号当前号码", c.counter);
    setSetting("自动编号配置", "零售客户自动编号前缀", c.prefix);
    auto w = show("零售客户录入");
    EXPECT_TRUE(w->AutoNumber);
    EXPECT_EQ(w->NumberPrefix, c.prefix);
    EXPECT_EQ(edit(w.get(), "客户编号")->text(), c.number);
    EXPECT_EQ(w->Qbaseinfo.text("number"), c.number);
  }
  {  // The note's customer preset from the opener, its name in the caption.
    auto w = std::make_unique<TFwbaseinfo>();
    w->WriteName = "客户备注录入";
    w->DoType = "添加";
    w->ContextArg = customer[0] + ":" + customer[1];
    w->show();
    EXPECT_EQ(w->Qbaseinfo.text("customerid"), customer[0]);
    EXPECT_EQ(w->windowTitle(), "客户备注添加   【" + customer[1] + "】");
    EXPECT_EQ(w->Qbaseinfo.text("rq"), "2024-03-05");
  }
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
}

TEST_F(MasterDataEntryTest, AStoredRecordIsCopiedAViewIsLockedAndADeletedOneShowsNoFields) {
  const QStringList customer =
      serverRow("select id, name, class, number from customer where class like '/零售客户%' order by id limit 1");
  ASSERT_EQ(customer.size(), 4);
  accountSetExec("UPDATE customer SET ABC75='-1.25', Birthday='1990-05-01' WHERE id=?", {customer[0]});
  {
    auto w = show("零售客户录入", "修改", customer[0].toLongLong());
    EXPECT_EQ(w->windowTitle(), "零售客户修改       【提示：为提高录单速度和方便管理，建议将零售客户按其所属的年月进行分类。】");
    EXPECT_EQ(edit(w.get(), "全名")->text(), customer[1]);
    EXPECT_EQ(edit(w.get(), "类别")->text(), customer[2]);
    EXPECT_EQ(edit(w.get(), "生日")->text(), "1990-05-01");
    auto* sphere = qobject_cast<QComboBox*>(field(w.get(), "球镜(右)"));
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->currentText(), "-1.25");
    ASSERT_EQ(sphere->count(), 73);
    EXPECT_EQ(sphere->itemText(0), "-0.00");
    EXPECT_EQ(sphere->itemText(40), "-10.00");
    EXPECT_EQ(sphere->itemText(72), "+8.00");
    // The shown buttons of a retail customer being changed; only 放弃退出 acts yet.
    EXPECT_TRUE(w->SpeedButton6->isVisibleTo(w.get()));
    EXPECT_TRUE(w->SpeedButton7->isVisibleTo(w.get()));
    EXPECT_EQ(w->SpeedButton5->text(), "配镜记录(&J)");
    EXPECT_FALSE(w->SpeedButton2->isEnabled());
    EXPECT_TRUE(w->SpeedButton4->isEnabled());
    // The full name sits on the beg row.
    EXPECT_EQ(w->focusWidget(), field(w.get(), "全名"));
  }
  {  // 查看: no mouse in the field area, edits, boxes and date buttons disabled, memos not.
    addLayout("测试查看录入", "customer",
              {{1, "全名", "name"}, {2, "级别", "hyjb", "手填", "dbcombobox"}, {3, "生日", "Birthday", "选择", "dbedit", 76, 0, 0, "日期选择"},
               {4, "说明", "bj", "手填", "dbmemo", 200}});
    auto w = show("测试查看录入", "查看", customer[0].toLongLong());
    EXPECT_EQ(w->windowTitle(), "测试查看查看");
    int dateButtons = 0;
    for (QWidget* c : w->builtControls()) {
      EXPECT_TRUE(c->testAttribute(Qt::WA_TransparentForMouseEvents)) << c->metaObject()->className();
      if (qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<client::DateButton*>(c)) {
        EXPECT_FALSE(c->isEnabled()) << c->metaObject()->className(); }
      dateButtons += qobject_cast<client::DateButton*>(c) != nullptr;
    }
    EXPECT_EQ(dateButtons, 1);
    EXPECT_TRUE(field(w.get(), "说明")->isEnabled());
    EXPECT_FALSE(w->SpeedButton1->isEnabled());
    EXPECT_FALSE(w->SpeedButton2->isEnabled());
    // Esc closes.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &esc);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->Saved);
  }
  {  // Another user deleted the record.
    auto w = show("零售客户录入", "修改", 999999);
    EXPECT_EQ(messages->texts(), QStringList{"本条数据已被别的用户删除。"});
    EXPECT_TRUE(w->builtControls().isEmpty());
    for (QPushButton* b : {w->SpeedButton1, w->SpeedButton2, w->SpeedButton3, w->SpeedButton5, w->SpeedButton6, w->SpeedButton7})
      EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(w->SpeedButton4->isEnabled());
  }
}

TEST_F(MasterDataEntryTest, TheWindowFitsTheScreenAndALongLayoutScrolls) {
  QList<Row> rows;
  for (int i = 1; i <= 30; ++i) rows.append({i, QString("第%1项").arg(i), "bj", "手填", "dbedit", 100, 0, 7});
  addLayout("测试长表录入", "customer", rows);
  TFwbaseinfo::ScreenSize = QSize(800, 600);
  auto w = show("测试长表录入");
  EXPECT_EQ(w->width(), 780 - 6);
  EXPECT_EQ(w->height(), 600 - 30 - 26);
  EXPECT_EQ(w->SpeedButton1->y(), 600 - 30 - 22 - 30);  // four pixels above the client area's bottom
  EXPECT_EQ(w->SpeedButton8->y(), w->SpeedButton1->y());
  EXPECT_EQ(w->ScrollBox1->geometry().bottom() + 1, w->SpeedButton1->y() - 7);
  EXPECT_GT(w->ScrollBox1->verticalScrollBar()->maximum(), 0);
  // A narrower screen: ten pixels less than its width.
  TFwbaseinfo::ScreenSize = QSize(640, 480);
  w = show("员工录入");
  EXPECT_EQ(w->width(), 630 - 6);
}

TEST_F(MasterDataEntryTest, EnterOpensThePickerOfAnEmptyFieldAndMovesOnFromAFilledOne) {
  const QStringList staff = serverRow("select id, name from employee order by id limit 1");
  const QStringList suppliers = serverRow("select group_concat(id), group_concat(name) from "
                                          "(select id, name from customer where class like '/供货商%' order by id limit 2)");
  ASSERT_EQ(staff.size(), 2);
  ASSERT_EQ(suppliers[0].split(',').size(), 2);
  auto w = show("客户备注录入");
  QLineEdit* date = edit(w.get(), "日期");
  QLineEdit* subject = edit(w.get(), "主题");
  QLineEdit* runner = edit(w.get(), "经手人");
  ASSERT_TRUE(date && subject && runner);
  EXPECT_EQ(w->focusWidget(), subject);  // the beg row
  // A date field's Enter skips its date button.
  date->setFocus();
  enter(date);
  EXPECT_EQ(w->focusWidget(), subject);
  // An empty picked field opens its picker; the staff name comes back into the field.
  runner->setFocus();
  script.then([&](QWidget* m) {
    auto* p = qobject_cast<TFchoose*>(m);
    ASSERT_NE(p, nullptr) << m->metaObject()->className();
    EXPECT_EQ(p->ChooseKind, "员工选择");
    EXPECT_EQ(p->ChooseMode, "查询选择");
    chooseRow(p, staff[0]);
  });
  enter(runner);
  ASSERT_TRUE(script.done());
  EXPECT_EQ(runner->text(), staff[1]);
  EXPECT_EQ(w->Qbaseinfo.text("jsr"), staff[1]);
  EXPECT_EQ(w->focusWidget(), field(w.get(), "内容"));
  // A filled one moves on without a picker.
  runner->setFocus();
  enter(runner);
  EXPECT_EQ(w->focusWidget(), field(w.get(), "内容"));
  EXPECT_EQ(script.strays(), 0);

  // Two supplier picks into ghs join with ","; the category node is kept for the next opening.
  addLayout("测试商品录入", "goods", {{1, "供货商", "ghs", "选择", "dbedit", 200, 0, 0, "供货商选择", "name"}});
  auto goods = show("测试商品录入");
  QLineEdit* ghs = edit(goods.get(), "供货商");
  for (const QString& id : suppliers[0].split(',')) {
    script.then([&, id](QWidget* m) {
      auto* p = qobject_cast<TFchoose*>(m);
      ASSERT_NE(p, nullptr);
      selectNode(p, "/供货商");
      chooseRow(p, id);
    });
    goods->PickButtonClick(goods->controlByTag(1));
  }
  ASSERT_TRUE(script.done());
  EXPECT_EQ(goods->Qbaseinfo.text("ghs"), suppliers[1]);
  EXPECT_EQ(ghs->text(), suppliers[1]);
  db::Connection c(QDir(dataDir).filePath("writeset.db"));
  EXPECT_TRUE(c.scalar("SELECT xzparam FROM writeset WHERE wname='测试商品录入' AND ord=1").toString().startsWith("itemindex="));
}

TEST_F(MasterDataEntryTest, LeavingAnEmptiedLookupClearsItsTargetOnlyWhenNotReadOnly) {
  const QStringList customer = serverRow("select id, name from customer where class like '/零售客户%' order by id limit 1");
  accountSetExec("INSERT INTO customerbz (id, customerid, zt) VALUES (5, ?, '复查')", {customer[0]});
  for (const char* readOnly : {"false", "true"}) {
    const QString kind = QString("测试%1录入").arg(readOnly);
    addLayout(kind, "customerbz",
              {{1, "客户", "name,customerid,id", "选择", "edit", 100, 0, 0, "零售客户选择", "customer", "", readOnly},
               {2, "主题", "zt"}});
    auto w = show(kind, "修改", 5);
    QLineEdit* e = edit(w.get(), "客户");
    EXPECT_EQ(e->text(), customer[1]);
    e->setFocus();
    e->clear();
    edit(w.get(), "主题")->setFocus();
    EXPECT_EQ(w->Qbaseinfo.text("customerid"), QString(readOnly) == "false" ? "" : customer[0]) << readOnly;
  }
}

TEST(GoodsFullName, PartsAreJoinedWithoutEmptyOnes) {
  transport::ResultColumn text;
  QList<transport::ResultColumn> columns;
  for (const char* c : {"pm", "zsl", "mcqk", "xjg", "hsl", "hd", "xh", "gg", "color", "tc", "blkd", "jplx", "qgd", "sgd"}) {
    text.name = c;
    text.type = "TEXT";
    columns << text;
  }
  struct Case {
    const char* kind;
    QList<std::pair<const char*, const char*>> values;
    const char* name;
  } cases[] = {
      {"镜片录入", {{"pm", "A"}, {"zsl", "B"}, {"jplx", "-/-"}, {"qgd", "2.00"}, {"sgd", "0.50"}}, "A：B：-2.00/-0.50"},
      {"镜片录入", {{"pm", "A"}, {"xjg", "非球"}, {"jplx", "+/-"}, {"qgd", "1.25"}}, "A：非球：+1.25"},
      {"镜片录入", {{"jplx", "-/-"}, {"sgd", "0.75"}}, "-0.75"},
      {"隐形眼镜录入", {{"pm", "C"}, {"hd", "8.6"}, {"jplx", "-/-"}, {"qgd", "3.00"}}, "C：8.6：-3.00"},
      {"镜架录入", {{"pm", "D"}, {"xh", "X1"}, {"color", "黑"}, {"blkd", "52"}}, "D：X1：黑：52"},
      {"设备录入", {{"gg", "大"}}, "大"},
      {"镜片录入", {}, ""},
  };
  for (const Case& c : cases) {
    forms::RecordBuffer record;
    record.setColumns(columns);
    for (const auto& [column, value] : c.values) record.setText(column, QString::fromUtf8(value));
    EXPECT_EQ(TFwbaseinfo::GoodsFullName(QString::fromUtf8(c.kind), record), QString::fromUtf8(c.name)) << c.name;
  }
}

TEST_F(MasterDataEntryTest, TheViewTargetOfARetailSalesCustomerOpensTheCustomerInView) {
  const QString customer = serverRow("select min(id) from customer where class like '/零售客户%'").value(0);
  const QString store = serverRow("select min(id) from store").value(0);
  const QString goods = serverRow("select min(id) from goods").value(0);
  const QString head = common::BuildRecordText({{"djtype", "零售单"}, {"number", "LS-9"}, {"rq", "2024-03-04"}, {"chstoreid", store},
                                                {"customerid", customer}, {"cjmoney", "30"}, {"ifcheck", "false"}});
  const QString lines =
      common::BuildRecordListText({common::BuildRecordText({{"goodsid", goods}, {"number", "2"}, {"price", "15"}, {"je", "30"}})});
  const QString id = connection().call("writecheckinfo", {"零售单录入", "添加", "0", head, lines, "false", "false"}).value_or("false");
  ASSERT_NE(id, "false");
  const QStringList sale = {id, customer};
  auto doc = std::make_unique<TFwcheck>();
  doc->WriteName = "零售单录入";
  doc->DoType = "查看";
  doc->DocId = sale[0].toLongLong();
  doc->FormShow();
  QWidget* name = after(doc.get(), "客户全名");
  ASSERT_NE(name, nullptr);
  QToolButton* button = nullptr;
  for (QWidget* c : doc->builtControls())
    if (auto* b = qobject_cast<QToolButton*>(c); b && TFwcheck::tagOf(b) == TFwcheck::tagOf(name)) button = b;
  ASSERT_NE(button, nullptr);
  script.then([&](QWidget* m) {
    auto* w = qobject_cast<TFwbaseinfo*>(m);
    ASSERT_NE(w, nullptr) << m->metaObject()->className();
    EXPECT_EQ(Fwbaseinfo, w);
    EXPECT_EQ(w->WriteName, "零售客户录入");
    EXPECT_EQ(w->DoType, "查看");
    EXPECT_EQ(w->RecordId, sale[1].toLongLong());
    EXPECT_EQ(w->windowTitle(), "零售客户查看");
    EXPECT_EQ(w->SpeedButton5->text(), "配镜记录(&J)");
    w->SpeedButton4->click();
  });
  doc->HeadButtonClick(button);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(Fwbaseinfo, nullptr);
}

TEST_F(MasterDataEntryTest, TheCommandsOpenOnlyTheKindsWhoseFieldsShip) {
  EXPECT_TRUE(masterdata::isOpenableKind("零售客户录入"));
  EXPECT_TRUE(masterdata::isOpenableKind("客户备注录入"));
  EXPECT_TRUE(masterdata::isOpenableKind(""));  // the card flow picks the kind itself
  EXPECT_FALSE(masterdata::isOpenableKind("日常往来录入"));  // no field rows ship
  EXPECT_TRUE(masterdata::isOpenableKind("工资录入"));
  masterdata::registerMasterDataCommands();
  main->UpdateCommands();
  EXPECT_TRUE(main->commandAvailable("N239"));  // 发布消息: the notice layout ships
  EXPECT_TRUE(main->commandAvailable("N141"));  // 工资录入: its layout and its flow
}

TEST_F(MasterDataEntryTest, ANewRetailCustomerOnSmallScreens) {
  for (const QSize screen : {QSize(1366, 768), QSize(1024, 768), QSize(800, 600)}) {
    TFwbaseinfo::ScreenSize = screen;
    auto w = show("零售客户录入");
    EXPECT_LE(w->height() + 26, screen.height() - 30);
    // Every field stays inside the field area's width.
    for (QWidget* c : w->builtControls()) EXPECT_LE(c->geometry().right(), w->ScrollBox1->width()) << c->metaObject()->className();
    picture(w.get(), QString("masterdata-retail-%1.png").arg(screen.width()));
  }
}

// 会员级别 offers the seven level names and none. A clerk without 会员级别修改权限 and
// 客户积分及消费金额修改权限 finds the level, the points and the spending read-only (the server would
// keep them as they are), so the customer is stored as the screen shows it.
TEST_F(MasterDataEntryTest, TheLevelIsPickedAndWhatTheUserMayNotChangeIsReadOnly) {
  {
    auto w = show("零售客户录入");
    auto* level = qobject_cast<QComboBox*>(field(w.get(), "会员级别"));
    ASSERT_NE(level, nullptr);
    QStringList items;
    for (int i = 0; i < level->count(); ++i) items << level->itemText(i);
    EXPECT_EQ(items, QStringList({"", "一级会员", "二级会员", "三级会员", "四级会员", "五级会员", "六级会员", "七级会员"}));
    EXPECT_TRUE(level->isEnabled());
    EXPECT_TRUE(level->isEditable());  // the field stays text
    level->setCurrentIndex(7);
    EXPECT_GE(level->lineEdit()->width(), level->fontMetrics().horizontalAdvance("七级会员")) << "the level shows whole";
    picture(w.get(), "masterdata-retail-level.png");
    EXPECT_FALSE(edit(w.get(), "积分")->isReadOnly());
    EXPECT_FALSE(edit(w.get(), "消费金额")->isReadOnly());
  }
  accountSetExec("INSERT INTO userinfo (id, number, name, f_password) VALUES ((SELECT max(id) + 1 FROM userinfo), '77', '李四', '')");
  accountSetExec("INSERT INTO userright (userid, rightid, ifhave) SELECT (SELECT id FROM userinfo WHERE name = '李四'), id, 'true' "
                 "FROM rightinfo WHERE name = '零售客户录入权限'");
  login("李四");
  main->N153Click();  // 重新登录
  ASSERT_TRUE(script.done());

  auto w = show("零售客户录入");
  QLineEdit* name = edit(w.get(), "全名");
  ASSERT_NE(name, nullptr);
  name->setFocus();
  name->insert("无权改积分");
  for (const char* caption : {"积分", "消费金额"}) {
    QLineEdit* e = edit(w.get(), caption);
    ASSERT_NE(e, nullptr) << caption;
    EXPECT_TRUE(e->isReadOnly()) << caption;
    // Drawn as read-only, and saying which right changes it.
    EXPECT_EQ(e->palette().color(QPalette::Base), e->palette().color(QPalette::Window)) << caption;
    EXPECT_TRUE(e->toolTip().contains("客户积分及消费金额修改权限")) << e->toolTip().toStdString();
    const QString before = e->text();
    e->setFocus();
    QTest::keyClicks(e, "99");
    EXPECT_EQ(e->text(), before) << caption;
  }
  auto* level = qobject_cast<QComboBox*>(field(w.get(), "会员级别"));
  ASSERT_NE(level, nullptr);
  EXPECT_FALSE(level->isEnabled());
  EXPECT_TRUE(level->toolTip().contains("会员级别修改权限")) << level->toolTip().toStdString();
  EXPECT_EQ(level->palette().color(QPalette::Disabled, QPalette::Base), level->palette().color(QPalette::Active, QPalette::Window));
  picture(w.get(), "masterdata-retail-no-points-right.png");
  ASSERT_TRUE(w->SaveRecord()) << messages->texts().join(" / ").toStdString();
  EXPECT_EQ(serverRow("select jf, xfmoney, ifnull(hyjb, '') from customer where id=?", {w->RecordId}), QStringList({"0", "0", ""}));
}

// 镜架添加 walked by keys: the clerk types over the automatic number a code that a lens already has
// and presses 存盘退出; the frame is refused with the kind's own message and the code stays on screen,
// where the server would have stored its next number in its place.
TEST_F(MasterDataEntryTest, ACodeTypedOverTheAutomaticNumberIsRefusedWhenTaken) {
  const QString taken = serverRow("select number from goods where class like '/镜片%' order by id limit 1").value(0);
  ASSERT_FALSE(taken.isEmpty());
  const QString goods = serverRow("select count(*) from goods").value(0);
  auto w = show("镜架录入");
  QLineEdit* number = edit(w.get(), "商品编号");
  ASSERT_NE(number, nullptr);
  ASSERT_NE(number->text(), taken);  // the automatic number's preview
  number->setFocus();
  number->selectAll();
  QTest::keyClicks(number, taken);
  QLineEdit* name = edit(w.get(), "商品全名");
  ASSERT_NE(name, nullptr);
  name->setFocus();
  name->insert("试戴镜架");
  messages->clear();
  w->SpeedButton1->click();  // 存盘退出
  EXPECT_EQ(messages->texts(), QStringList{"此镜架已经录入。"});
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(number->text(), taken);
  EXPECT_EQ(serverRow("select count(*) from goods").value(0), goods);
}
