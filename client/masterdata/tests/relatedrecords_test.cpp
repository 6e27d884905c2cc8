// The entry window's actions around its record on the demo shop: documents, queries and lists of the
// record, the message-template helpers, printing one record, and the notices with their poll.
#include "client/tests/masterdatafixture.h"

#include "client/masterdata/masterdatacommands.h"
#include "client/masterdata/recordprint.h"
#include "client/masterdata/tfbaseinfo.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/session/notices.h"
#include "common/settings.h"
#include "data/rootgen.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

namespace {

// One recorded call of the OpenQuery hook, without its widget. Both parts stay raw text, so a test
// sees the exact argument string, colons included.
struct QueryCall {
  QString kind, arg;
};

// Replaces the two static hooks of TFwbaseinfo with recorders, so a click leaves an entry in
// queries or popups instead of opening a query window or a menu. Dialogs that do open are handled
// by steps queued with script.then, which have to be in place before the click or trigger that
// opens the window.
class RelatedRecordsTest : public MasterDataTest {
 protected:
  void SetUp() override {
    MasterDataTest::SetUp();
    // Both lambdas capture this fixture while the hooks are static and outlive it, which is why
    // TearDown has to clear them.
    TFwbaseinfo::OpenQuery = [this](QWidget*, const QString& kind, const QString& arg) { queries.push_back({kind, arg}); };
    TFwbaseinfo::PopupAt = [this](QMenu* menu, const QPoint&) { popups << menu; };
  }
  void TearDown() override {
    TFwbaseinfo::OpenQuery = nullptr;
    TFwbaseinfo::PopupAt = nullptr;
    printing::setStore(nullptr);
    DemoShopTest::TearDown();
  }
  // Query definitions of the workstation for the kinds (one shown column each).
  void addQueryDefinitions(const QStringList& kinds) {
    db::Connection c(QDir(dataDir).filePath("readset.db"));
    for (const QString& k : kinds) {
      // Each kind takes two rows under the same rname: ord 0 names the table to read and ord 1
      // describes the one result column.
      c.exec("INSERT INTO readset (rname, setname, ord, etname) VALUES (?, '查询表名', 0, 'customer')", {k});
      c.exec("INSERT INTO readset (rname, setname, ord, efname, cfname, width, ifr) VALUES (?, '查询结果', 1, 'name', '名称', 80, 'true')",
             {k});
    }
  }
  // Filled by position from the first four columns of a select, so a query passed to first() has
  // to keep the order id, number, name, bp.
  struct Record {
    QString id, number, name, bp;
  };
  Record first(const QString& sql) {
    // value(i) yields an empty string past the end of the list, so a query without a row gives a
    // Record of empty fields rather than a crash. Tests that depend on a field assert that it is
    // filled.
    const QStringList r = serverRow(sql);
    return {r.value(0), r.value(1), r.value(2), r.value(3)};
  }
  // A retail customer without or with mobile numbers (two of them).
  Record retail(bool withMobile) {
    // The offset gives the two variants different customers: false takes the first retail customer
    // by id, true the second. A test can therefore hold both at once without one UPDATE undoing
    // the other.
    const QString id = serverRow(QString("select id from customer where class like '/零售客户%' order by id limit 1 offset %1")
                                     .arg(withMobile ? 1 : 0))
                           .value(0);
    accountSetExec("UPDATE customer SET bp = ? WHERE id = ?", {withMobile ? "13900000001,13900000002" : "", id});
    // Read again after the UPDATE, so that the returned bp is the stored value and not the demo
    // shop's earlier one.
    return first("select id, number, name, bp from customer where id = " + QString::number(id.toLongLong()));
  }
  static QPlainTextEdit* memo(TFwbaseinfo* w) { return qobject_cast<QPlainTextEdit*>(w->builtControl("dxnr")); }
  static QString countText(TFwbaseinfo* w) {
    auto* l = qobject_cast<QLabel*>(w->builtControl("dxzs"));
    return l ? l->text() : "<none>";
  }

  // Kept in call order; the query test compares it entry by entry with its expected list.
  std::vector<QueryCall> queries;
  QList<QMenu*> popups;
};

// Only the items that open a query depend on readset. N5 and N6 open record lists and SpeedButton6
// a menu for documents, so they stay enabled when the three definitions are gone.
TEST_F(RelatedRecordsTest, WithoutQueryDefinitionsTheQueryItemsAreDisabled) {
  // The workstation's readset lacks the customer kinds' definitions.
  db::Connection(QDir(dataDir).filePath("readset.db"))
      .exec("DELETE FROM readset WHERE rname IN ('积分变化查询', '短信收发记录查询', '配镜记录查询')");
  const Record c = retail(false);
  auto w = show("零售客户录入", "修改", c.id.toLongLong());
  EXPECT_TRUE(w->SpeedButton6->isEnabled());  // 业务开单
  EXPECT_TRUE(w->SpeedButton7->isEnabled());  // 其它记录
  EXPECT_EQ(w->SpeedButton5->text(), "配镜记录(&J)");
  EXPECT_FALSE(w->SpeedButton5->isEnabled());
  EXPECT_FALSE(w->N3->isEnabled());
  EXPECT_FALSE(w->N4->isEnabled());
  EXPECT_TRUE(w->N5->isEnabled());
  EXPECT_TRUE(w->N6->isEnabled());
  EXPECT_TRUE(w->SpeedButton9->isEnabled());  // 发送短信
  EXPECT_TRUE(w->SpeedButton3->isEnabled());
  // The hook only notes the menu's pointer. Nothing is shown, so the click returns at once and the
  // pointer can be compared with the window's own menu.
  w->SpeedButton7->click();
  ASSERT_EQ(popups.size(), 1);
  EXPECT_EQ(popups[0], w->PopupMenu2);
}

// Covers the argument formats: number:name for a customer's queries, number:name:mobile for the
// message query with one side left empty, and name:first day:last day for the pay line's queries.
// The windows are used one after another, and the order of the clicks is the order of the expected
// list.
TEST_F(RelatedRecordsTest, QueriesGetTheRecordsArgumentsAsTexts) {
  addQueryDefinitions({"积分变化查询", "短信收发记录查询", "配镜记录查询", "职员提成查询", "职员验光次数查询", "职员制镜数量查询"});
  const Record bare = retail(false), mobile = retail(true);
  ASSERT_FALSE(bare.id.isEmpty());
  ASSERT_FALSE(mobile.bp.isEmpty());
  {
    auto w = show("零售客户录入", "修改", bare.id.toLongLong());
    // Asserted because click() on a disabled button does nothing in Qt; the call would just be
    // missing and the entries after it would shift.
    ASSERT_TRUE(w->SpeedButton5->isEnabled());
    w->SpeedButton5->click();
    w->N3->trigger();
    w->N4->trigger();
  }
  {
    auto w = show("零售客户录入", "查看", mobile.id.toLongLong());
    // This customer has mobile numbers, so the number and name parts stay empty and both mobiles
    // go into the third part as stored: "::13900000001,13900000002".
    w->N4->trigger();
  }
  const Record staff = first("select id, number, name, bp from employee order by id limit 1");
  {
    auto w = show("员工录入", "修改", staff.id.toLongLong());
    w->N4->trigger();
  }
  // A pay line of a one-digit month.
  {
    db::Connection c(QDir(dataDir).filePath("writeset.db"));
    // Defines the main fields from which the pay window is built: id with width 0, the employee's
    // name and the amount.
    c.exec("INSERT INTO writeset (wname, setname, ord, cfname, efname, wkind, wobject, width, ifw, beg) VALUES "
           "('工资录入', '主表字段', 0, '', 'id', '手填', 'dbedit', 0, 'true', 'false'), "
           "('工资录入', '主表字段', 1, '职员', 'Employeename', '手填', 'dbedit', 100, 'true', 'false'), "
           "('工资录入', '主表字段', 2, '应发', 'yfmoney', '手填', 'dbedit', 80, 'true', 'false')");
  }
  // Year and month are stored as '2009' and '1'. The expected period 2009-01-01 to 2009-01-31
  // shows that the month is padded to two digits and that the end is the month's last day.
  accountSetExec("INSERT INTO pay (id, nf, yf, Employeename, yfmoney) VALUES (9001, '2009', '1', '王五', 100)");
  {
    auto w = show("工资录入", "修改", 9001);
    // The order 5, 7, 6 is deliberate: it matches the last three expected entries, commission, eye
    // tests and lens making.
    for (QPushButton* b : {w->SpeedButton5, w->SpeedButton7, w->SpeedButton6}) {
      EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
      b->click();
    }
  }
  const std::vector<std::pair<QString, QString>> expected = {
      {"配镜记录查询", bare.number + ":" + bare.name},
      {"积分变化查询", bare.number + ":" + bare.name},
      {"短信收发记录查询", bare.number + ":" + bare.name + ":"},
      {"短信收发记录查询", "::" + mobile.bp},
      {"短信收发记录查询", "::" + staff.bp},  // staff always by mobile, even without one
      {"职员提成查询", "王五:2009-01-01:2009-01-31"},
      {"职员验光次数查询", "王五:2009-01-01:2009-01-31"},
      {"职员制镜数量查询", "王五:2009-01-01:2009-01-31"},
  };
  // Has to be an ASSERT: with fewer calls than expected, the loop below would index past the end
  // of queries.
  ASSERT_EQ(queries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(queries[i].kind, expected[i].first) << i;
    EXPECT_EQ(queries[i].arg, expected[i].second) << i;
  }
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
}

TEST_F(RelatedRecordsTest, RetailSaleOpensWithTheCustomerAndLocksSaveAndClose) {
  const Record c = retail(false);
  auto w = show("零售客户录入", "修改", c.id.toLongLong());
  ASSERT_TRUE(w->SpeedButton1->isEnabled());
  w->SpeedButton6->click();
  ASSERT_EQ(popups.size(), 1);
  EXPECT_EQ(popups[0], w->PopupMenu1);
  // An ASSERT inside a step leaves only the lambda, and a step that never runs fails nothing by
  // itself. The flag, set once the window has proved to be a TFwcheck, tells the test that the
  // sale really opened.
  bool seen = false;
  script.then([&](QWidget* d) {
    auto* sale = qobject_cast<TFwcheck*>(d);
    ASSERT_NE(sale, nullptr);
    seen = true;
    EXPECT_EQ(sale->WriteName, "零售单录入");
    EXPECT_EQ(sale->DoType, "添加");
    EXPECT_EQ(sale->Qmcheck.text("customerid"), c.id);
    ASSERT_NE(after(sale, "客户全名"), nullptr);
    EXPECT_EQ(after(sale, "客户全名")->text(), c.name);
    sale->reject();
  });
  w->N1->trigger();
  EXPECT_TRUE(seen);
  // The sale was cancelled in the step, yet the button is locked: opening the sale is enough,
  // saving it is not required.
  EXPECT_FALSE(w->SpeedButton1->isEnabled());

  // Refused: no window, the refusal shown, 存盘退出 locked all the same, also after a rebuild.
  addUser("darevar", 77, "U77", "店员");
  // The user is swapped only around the second window, and user 77 is given no rights here. The
  // message list further down has to hold exactly one text, so opening the customer itself must
  // not be refused.
  main->session().UserName = "店员";
  auto refused = show("零售客户录入", "修改", c.id.toLongLong());
  refused->N1->trigger();
  main->session().UserName = "超级用户";
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您没有此项操作的权限。"});
  EXPECT_FALSE(refused->SpeedButton1->isEnabled());
  refused->Rebuild();
  EXPECT_FALSE(refused->SpeedButton1->isEnabled());
}

// Follows a chain of windows: N5 opens the list of case records, the list's SpeedButton1 opens a
// new entry, and the entry takes its presets from the customer. N6 then opens the notes list,
// whose context has only id and name, without the number.
TEST_F(RelatedRecordsTest, TheCaseRecordListShowsTheCustomersRecordsAndPresetsANewOne) {
  const Record c = retail(false);
  accountSetExec("INSERT INTO customerbl (id, customerid, number, name, jcrq) VALUES (9101, ?, ?, ?, '2024-01-02')", {c.id, c.number, c.name});
  // A record of a different customerid, 100000 above the real one. It must stay out of the list,
  // which shows that the list filters by customer and does not simply show the table.
  accountSetExec("INSERT INTO customerbl (id, customerid, number, name, jcrq) VALUES (9102, ?, 'X', 'other', '2024-01-03')",
                 {c.id.toLongLong() + 100000});
  auto w = show("零售客户录入", "修改", c.id.toLongLong());
  script.then([&](QWidget* d) {
    auto* list = qobject_cast<TFbaseinfo*>(d);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->WriteName, "客户病历录入");
    EXPECT_EQ(list->ContextArg, c.id + ":" + c.number + ":" + c.name);
    QStringList ids;
    // Row 0 is skipped as the heading, and the first empty cell in column 0 ends the loop, so
    // blank rows at the bottom add no ids. cell() takes the column first, then the row.
    for (int r = 1; r < list->StringGrid1->rowCount() && !list->StringGrid1->cell(0, r).isEmpty(); ++r) ids << list->StringGrid1->cell(0, r);
    EXPECT_TRUE(ids.contains("9101"));
    EXPECT_FALSE(ids.contains("9102"));
    // Deferred to the event loop so that this step returns before the click opens the next window.
    // With the list as context object, Qt drops the call if the list is destroyed first.
    QTimer::singleShot(0, list, [list] { list->SpeedButton1->click(); });
  });
  script.then([&](QWidget* d) {
    auto* entry = qobject_cast<TFwbaseinfo*>(d);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->WriteName, "客户病历录入");
    EXPECT_EQ(entry->Qbaseinfo.text("customerid"), c.id);
    EXPECT_EQ(entry->Qbaseinfo.text("number"), c.number);
    EXPECT_EQ(entry->Qbaseinfo.text("name"), c.name);
    entry->reject();
  });
  // Closes the dialog that reaches the script after the entry was rejected. It checks nothing
  // itself, but N5's trigger has to come to an end before the test can go on.
  script.then([](QWidget* d) { qobject_cast<QDialog*>(d)->reject(); });
  w->N5->trigger();
  EXPECT_TRUE(script.done());
  script.then([&](QWidget* d) {
    auto* list = qobject_cast<TFbaseinfo*>(d);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->WriteName, "客户备注录入");
    EXPECT_EQ(list->ContextArg, c.id + ":" + c.name);
    list->reject();
  });
  w->N6->trigger();
  EXPECT_TRUE(script.done());
}

TEST_F(RelatedRecordsTest, TemplateNameMarksSignatureCountAndCommands) {
  // The signature is stored before the window is shown, so SpeedButton9 already has a text to
  // insert when its state is checked.
  accountSetExec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (9201, '短信配置', '短信签名', '【明亮眼镜】')");
  auto w = show("短信录入");
  EXPECT_TRUE(w->windowTitle().endsWith("【提示：每条短信最多能发送62个字，如果超过将分成多条发送。】"));
  ASSERT_NE(memo(w.get()), nullptr);
  EXPECT_EQ(w->SpeedButton5->text(), "插入姓名标记(&B)");
  EXPECT_EQ(w->SpeedButton9->text(), "插入签名(&I)");
  ASSERT_TRUE(w->SpeedButton5->isEnabled());
  ASSERT_TRUE(w->SpeedButton9->isEnabled());
  memo(w.get())->setPlainText("您好");
  w->SpeedButton5->click();
  w->SpeedButton5->click();
  // Each insertion goes on a line of its own at the end, so two clicks give two marks.
  EXPECT_EQ(memo(w.get())->toPlainText(), "您好\n<xm>\n<xm>");
  // Two characters of 您好 plus twice the four of <xm> make 10; the two line breaks would make it
  // 12.
  EXPECT_EQ(countText(w.get()), "当前短信的字数是：10");  // line breaks do not count
  w->SpeedButton9->click();
  EXPECT_EQ(memo(w.get())->toPlainText(), "您好\n<xm>\n<xm>\n【明亮眼镜】");
  // The inserted text has to reach the record as well as the control, otherwise saving would lose
  // it.
  EXPECT_EQ(w->Qbaseinfo.text("content"), "您好\n<xm>\n<xm>\n【明亮眼镜】");
  // Screenshots are written only when the variable names a directory; no check depends on them.
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w->grab().save(QDir(dir).filePath("template.png"));

  // 短信模板 lists the templates; 发布消息 opens the notice window in 添加.
  masterdata::registerMasterDataCommands();
  // Called after the registration, so that the availability checked next takes the newly
  // registered commands into account.
  main->UpdateCommands();
  ASSERT_TRUE(main->commandAvailable("N222"));
  ASSERT_TRUE(main->commandAvailable("N239"));
  script.then([](QWidget* d) {
    auto* list = qobject_cast<TFbaseinfo*>(d);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->WriteName, "短信录入");
    EXPECT_EQ(list->windowTitle(), "短信模板");
    EXPECT_TRUE(list->ListSql().endsWith(" order by number")) << list->ListSql().toStdString();
    list->reject();
  });
  main->PerformClick("N222");
  script.then([](QWidget* d) {
    auto* entry = qobject_cast<TFwbaseinfo*>(d);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->windowTitle(), "消息发布");
    EXPECT_EQ(entry->SpeedButton1->text(), "发布消息(&F)");
    EXPECT_EQ(entry->SpeedButton2->text(), "继续发布(&C)");
    EXPECT_EQ(entry->SpeedButton4->text(), "退出(&Q)");
    // The sender is preset from the session's user, not typed in.
    EXPECT_EQ(entry->Qbaseinfo.text("fsr"), "超级用户");
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
      entry->grab().save(QDir(dir).filePath("notice-add.png"));
    entry->reject();
  });
  main->PerformClick("N239");
  EXPECT_TRUE(script.done());
}

// Prints the same record three times and looks at the stored layout in between: the first run
// creates the rows, the second must not duplicate them, the third must drop a stale one. The PDF's
// text is then checked for the record's values.
TEST_F(RelatedRecordsTest, PrintingARecordKeepsOneItemPerCaptionAndPrintsTheValues) {
  const QString pdf = QDir(root.path()).filePath("record.pdf");
  {
    // Sends the output to a PDF file in the temporary root. The inner scope closes the local
    // database again before the window is opened.
    db::Connection local(QDir(dataDir).filePath("systemset.db"));
    db::Transaction t(local);
    common::WriteSetting(local, "打印设置", "打印到PDF文件", pdf);
    t.commit();
  }
  const Record c = retail(true);
  auto w = show("零售客户录入", "修改", c.id.toLongLong());
  const auto print = [&] {
    // The old file is removed before each run, so the file found at the end can only come from the
    // last one.
    QFile::remove(pdf);
    script.then([](QWidget* d) {
      auto* p = qobject_cast<TFprintset*>(d);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->LayoutName, "零售客户资料打印");
      EXPECT_TRUE(p->DataTable.isEmpty());
      p->SpeedButton11Click();
      p->reject();
    });
    w->SpeedButton3->click();
    EXPECT_TRUE(script.done());
  };
  db::Connection& printset = printing::sessionStore().layouts();
  const auto topRows = [&](const QString& where = "1") {
    // The condition is pasted into the SQL as it stands; the default "1" is true for each row and
    // so counts the whole upper section.
    return printset.scalar("SELECT count(*) FROM printset WHERE pname = '零售客户资料打印' AND setname = '上部' AND " + where).toInt();
  };
  print();
  int captions = 0;
  for (const forms::LayoutItem& f : w->Fields)
    if (!f.cfname.isEmpty()) ++captions;
  // Guards the comparison below: with no captions at all, 0 rows would equal 0 captions and prove
  // nothing.
  EXPECT_GT(captions, 3);
  EXPECT_EQ(topRows(), captions);
  EXPECT_EQ(printset.scalar("SELECT content FROM printset WHERE pname = '零售客户资料打印' AND cfname = '全名'").toString(), c.name);
  print();
  EXPECT_EQ(topRows(), captions);
  EXPECT_EQ(topRows("cfname = '全名'"), 1);

  // A caption no field has any more goes; a plain name row stays.
  printset.exec("INSERT INTO printset (pname, setname, ord, cfname, ptype, ifp) VALUES ('零售客户资料打印', '上部', 90, '旧项目', '名+值', 'true')");
  printset.exec("INSERT INTO printset (pname, setname, ord, cfname, ptype, ifp) VALUES ('零售客户资料打印', '上部', 91, '签字', '名', 'true')");
  print();
  EXPECT_EQ(topRows("cfname = '旧项目'"), 0);
  EXPECT_EQ(topRows("cfname = '签字'"), 1);
  ASSERT_TRUE(QFile::exists(pdf));
  // GTEST_SKIP leaves the test here. The layout checks above have already run by then; only the
  // check of the printed text is dropped.
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
  QProcess p;
  p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString printed = QString::fromUtf8(p.readAllStandardOutput());
  for (const QString& value : {QString("零售客户资料"), c.name, c.number, c.bp, QString("签字")})
    EXPECT_TRUE(printed.contains(value)) << value.toStdString() << "\n" << printed.toStdString();
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
    QProcess::execute("pdftoppm", {"-png", "-r", "80", "-f", "1", "-l", "1", pdf, QDir(dir).filePath("record-sheet")});
}

// Calls BringRecordLayout directly, without a window. Of the three fields, one has a row already,
// one is new and multi-line, and one has a row but no value to bring. The two stored rows start
// with contents that show whether they were overwritten.
TEST(RecordLayout, MemoLinesAndFieldsWithoutControls) {
  testsupport::TempDir dir;
  rootgen::ensureRoot(dir.path());
  printing::PrintStore store(QDir(dir.path()).filePath("data/printset.db"));
  db::Connection& c = store.layouts();
  c.exec("INSERT INTO printset (pname, setname, ord, cfname, ptype, content, ifp) VALUES ('员工资料打印', '上部', 1, '姓名', '名+值', 'old', 'false')");
  c.exec("INSERT INTO printset (pname, setname, ord, cfname, ptype, content, ifp) VALUES ('员工资料打印', '上部', 5, '照片', '名+值', 'x', 'true')");
  const auto lines = masterdata::BringRecordLayout(
      c, masterdata::RecordLayoutName("员工录入"),
      {{1, "姓名", QString("王五"), false, true}, {2, "备注", QString("a\nb"), true, true}, {5, "照片", std::nullopt, false, false}});
  ASSERT_TRUE(lines.has_value());
  // The multi-line value comes back split at its line break, "a\nb" as two lines, while its row
  // keeps the text whole.
  EXPECT_EQ(*lines, QStringList({"a", "b"}));
  const auto row = [&](const QString& caption) {
    const auto r = c.queryOne("SELECT ptype, content, ifp FROM printset WHERE pname = '员工资料打印' AND cfname = ?", {caption});
    // A missing row gives an empty list, so the comparison fails readably instead of reading an
    // empty optional.
    return r ? QStringList{r->text("ptype"), r->text("content"), r->text("ifp")} : QStringList{};
  };
  EXPECT_EQ(row("姓名"), QStringList({"名+值", "王五", "false"}));  // the user's choice not to print it stays
  EXPECT_EQ(row("备注"), QStringList({"名+多行", "a\nb", "true"}));
  EXPECT_EQ(row("照片"), QStringList({"名+值", "x", "true"}));  // a caption of the kind without a control is left alone
}

// --- notices ---

TEST(NoticeRecipients, ItemsMatchWholeNames) {
  struct Case {
    const char *jsr, *user;
    bool reaches;
  } cases[] = {
      {"", "张三", true},           {"  ", "张三", true},          {"张三丰", "张三", false},        {"张三,李四", "张三", true},
      {"张三,李四", "李四", true},  {"张三，李四", "李四", true},  {"张三 , 李四 ", "李四", true},  {"张三丰,李四", "张三", false},
      {"王五", "张三", false},
  };
  for (const Case& c : cases) EXPECT_EQ(client::NoticeReaches(c.jsr, c.user), c.reaches) << c.jsr << " / " << c.user;
}

// A session of 张三 alone (no main window) on the demo shop, with 张三丰 and 李四 as users too.
class NoticeTest : public MasterDataTest {
 protected:
  // The three users are added before the session is made, since it belongs to one of them.
  // ShowNotice only notes the id, so a poll opens no window unless a test arranges for the real
  // one.
  void startClient() override {
    addUser("darevar", 81, "Z81", "张三");
    addUser("darevar", 82, "Z82", "张三丰");
    addUser("darevar", 83, "Z83", "李四");
    makeSession("张三", "2024-03-05");
    session->CanReadNews = true;
    Tdata::ShowNotice = [this](qint64 id) { shown << id; };
  }
  void TearDown() override {
    Tdata::ShowNotice = nullptr;
    MasterDataTest::TearDown();
  }
  // A notice stored as the server stores one, the server told of its id.
  qint64 notice(const QString& from, const QString& to, const QString& text = "通知") {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(c);
    const qint64 id = common::NextId(c, "news");
    c.exec("INSERT INTO news (id, fsr, jsr, rq, sj, content) VALUES (?, ?, ?, '2024-03-05', '10:00:00', ?)", {id, from, to, text});
    t.commit();
    // Done after the commit, so the server is never told of an id that a reader could not find
    // yet.
    state.setNewsId(session->AccountSetName, QString::number(id));
    return id;
  }
  void grant(int user, const QString& right) {
    // The right is looked up by name inside the INSERT. A name that rightinfo lacks inserts no row
    // and raises no error, so the right would just stay missing.
    accountSetExec("INSERT INTO userright (userid, rightid, ifhave) SELECT ?, id, 'true' FROM rightinfo WHERE name = ?", {user, right});
  }
  QList<qint64> shown;
};

TEST_F(NoticeTest, WithoutTheReadRightThePollMakesNoCall) {
  // CanReadNews off: no call at all, so even a lost connection goes unnoticed.
  session->CanReadNews = false;
  notice("李四", "");
  module->SocketConnection1.close();
  EXPECT_NO_THROW(module->Timer4Timer());
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(NoticeTest, RecipientsSenderAndOneNoticePerPoll) {
  // A notice the server was not told of: ifgetnews answers "false" and nothing is read.
  qint64 untold = 0;
  {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(c);
    untold = common::NextId(c, "news");
    c.exec("INSERT INTO news (id, fsr, jsr, content) VALUES (?, '李四', '', 'x')", {untold});
    t.commit();
  }
  module->Timer4Timer();
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_TRUE(module->Timer4.isActive());
  // Marks the untold notice as read. It is from 李四 to everyone, so once the server is told of the
  // newer ones it would otherwise turn up first in the list below.
  module->SocketConnection1.call("updatenewsid", {QString::number(untold)});

  const qint64 own = notice("张三", "");
  const qint64 forOther = notice("李四", "张三丰");
  const qint64 both = notice("李四", "张三，李四");
  const qint64 everyone = notice("李四", "");
  ASSERT_LT(own, forOther);
  // One per poll, the next once the window has recorded the last as read: never his own, never
  // the one for 张三丰.
  QList<qint64> seen;
  // Two notices are due, so the third round finds nothing and breaks; the fourth is only slack
  // that a surplus notice would use up.
  for (int i = 0; i < 4; ++i) {
    module->Timer4Timer();
    EXPECT_TRUE(module->Timer4.isActive());
    if (shown.isEmpty()) break;
    ASSERT_EQ(shown.size(), 1);
    seen << shown.takeFirst();
    // The hook opens no window, so the test records the notice as read in its place. Without this
    // the next poll would start from the same position.
    module->SocketConnection1.call("updatenewsid", {QString::number(seen.last())});
  }
  EXPECT_EQ(seen, (QList<qint64>{both, everyone}));
  // The read mark is a single id per user and ends at the newest notice shown.
  EXPECT_EQ(serverRow("select newsid from userinfo where name='张三'").value(0), QString::number(everyone));
}

TEST_F(NoticeTest, ThePollOpensTheNoticeWindowWithItsTimerOff) {
  // From here on the poll is expected to open real notice windows, so this test queues steps and
  // does not look at shown.
  masterdata::registerMasterDataCommands();
  const qint64 a = notice("李四", "张三", "第一条");
  const qint64 b = notice("张三丰", "", "第二条");
  // Started explicitly, so that finding it inactive inside the step means the poll stopped it and
  // not that it never ran.
  module->Timer4.start();
  for (const qint64 id : {a, b}) {
    bool seen = false;
    // id is copied, the rest is captured by reference. That works because the step runs during the
    // Timer4Timer call below, while the loop's variables still exist.
    script.then([&, id](QWidget* d) {
      auto* w = qobject_cast<TFwbaseinfo*>(d);
      ASSERT_NE(w, nullptr);
      seen = true;
      EXPECT_EQ(w->WriteName, "消息录入");
      EXPECT_EQ(w->DoType, "查看");
      EXPECT_EQ(w->RecordId, id);
      // With the timer off, no further poll can open a second notice over the one being read.
      EXPECT_FALSE(module->Timer4.isActive());
      w->reject();
    });
    module->Timer4Timer();
    EXPECT_TRUE(seen) << id;
    EXPECT_TRUE(module->Timer4.isActive());
    EXPECT_EQ(serverRow("select newsid from userinfo where name='张三'").value(0), QString::number(id));
  }
  module->Timer4Timer();  // nothing new: no window
  EXPECT_TRUE(script.done());
  // No window may have appeared without a step waiting for it, which covers the last poll above.
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(NoticeTest, APollFailureEndsThePollForTheRun) {
  notice("李四", "");
  // Here the timer fires by itself instead of the handler being called directly, so the failure
  // goes the way it does in the running client. The short interval brings the poll at once, and
  // the wait below runs the event loop until the timer has stopped or five seconds are over.
  module->Timer4.setInterval(1);
  module->Timer4.start();
  module->SocketConnection1.close();
  QTRY_VERIFY_WITH_TIMEOUT(!module->Timer4.isActive(), 5000);
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_FALSE(messages->texts().isEmpty());  // the failure handler spoke
}

// The four notices lie around the opened one: n1 before it and n3 after it are for others, n4 is
// the user's own. Stepping therefore moves only between n2 and n4, and each notice shown moves the
// user's read mark forward.
TEST_F(NoticeTest, ViewingStepsOverNoticesForOthersAndRepliesToTheSender) {
  const qint64 n1 = notice("李四", "张三丰", "一");
  const qint64 n2 = notice("李四", "张三", "二");
  const qint64 n3 = notice("张三丰", "李四", "三");
  const qint64 n4 = notice("张三", "", "四");  // his own: stepping shows it
  auto w = show("消息录入", "查看", n2);
  EXPECT_EQ(w->SpeedButton1->text(), "上一条(&U)");
  EXPECT_EQ(w->SpeedButton2->text(), "下一条(&D)");
  EXPECT_EQ(w->SpeedButton3->text(), "回复(&H)");
  EXPECT_EQ(w->SpeedButton4->text(), "退出(&Q)");
  // Both step buttons start enabled although no earlier notice can be reached; that is found out
  // only when the step is tried.
  for (QPushButton* b : {w->SpeedButton1, w->SpeedButton2, w->SpeedButton3}) EXPECT_TRUE(b->isEnabled());
  EXPECT_EQ(serverRow("select newsid from userinfo where name='张三'").value(0), QString::number(n2));
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w->grab().save(QDir(dir).filePath("notice-view.png"));

  // Notice 1 is for 张三丰: 上一条 finds nothing, stays on 2 and switches itself off.
  w->SpeedButton1->click();
  EXPECT_EQ(w->RecordId, n2);
  EXPECT_FALSE(w->SpeedButton1->isEnabled());
  EXPECT_EQ(w->Qbaseinfo.text("content"), "二");
  // 下一条 skips 3 (for 李四) and lands on the last, his own.
  w->SpeedButton2->click();
  EXPECT_EQ(w->RecordId, n4);
  EXPECT_EQ(w->Qbaseinfo.text("content"), "四");
  // A successful step down switches 上一条 on again, and 下一条 goes off at once because n4 is the last
  // notice.
  EXPECT_TRUE(w->SpeedButton1->isEnabled());
  EXPECT_FALSE(w->SpeedButton2->isEnabled());
  EXPECT_EQ(serverRow("select newsid from userinfo where name='张三'").value(0), QString::number(n4));
  w->SpeedButton1->click();
  EXPECT_EQ(w->RecordId, n2);
  EXPECT_TRUE(w->SpeedButton2->isEnabled());
  (void)n1;
  (void)n3;

  // 回复 needs its right; with it the new notice goes to the sender.
  w->SpeedButton3->click();
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您没有此项操作的权限。"});
  // The window stays open and is not rebuilt, so the second click succeeds only because the right
  // is looked up when the button is pressed.
  grant(81, "消息发布权限");
  script.then([](QWidget* d) {
    auto* reply = qobject_cast<TFwbaseinfo*>(d);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->DoType, "添加");
    EXPECT_EQ(reply->windowTitle(), "消息发布");
    // The window is back on n2, so the recipient is that notice's sender, and the sender is the
    // session's user.
    EXPECT_EQ(reply->Qbaseinfo.text("jsr"), "李四");
    EXPECT_EQ(reply->Qbaseinfo.text("fsr"), "张三");
    reply->reject();
  });
  w->SpeedButton3->click();
  EXPECT_TRUE(script.done());
}

}  // namespace
