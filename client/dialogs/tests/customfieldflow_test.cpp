// Custom fields through the layout item chooser on the demo shop with a second account set: who sees
// the two buttons, adding and deleting fields (the columns in every set, the template and a local
// table, the definition and layout rows), the synchronisation of another layout, the pay sheet's
// items, and entry windows showing a field whose column a set lacks.
#include "client/tests/masterdatafixture.h"

#include "client/dialogs/customfields.h"
#include "client/dialogs/tfdialog.h"
#include "client/dialogs/tfset.h"

#include <QListWidget>
#include <QTest>
#include <QPushButton>

namespace {

class CustomFieldFlowTest : public MasterDataTest {
 protected:
  void SetUp() override {
    MasterDataTest::SetUp();
    addBranchSet();
    // A local customer table as "创建数据库..." leaves it, with the indexes a shop keeps on it.
    db::Connection c(QDir(dataDir).filePath("customer.db"), db::OpenMode::Create);
    c.exec("CREATE TABLE customer (id INTEGER, number VARCHAR(20), name VARCHAR(40), class VARCHAR(100))");
    for (const char* column : {"number", "name", "class"}) {
      c.exec(QString("CREATE INDEX \"%1\" ON customer (\"%1\")").arg(column));
    }
    c.exec("INSERT INTO customer VALUES (1, '0001', '甲', '/零售客户')");
  }

  std::unique_ptr<TFset> chooser(const QString& layout, const QString& part = "主表", const QString& kind = "录入") {
    auto s = std::make_unique<TFset>();
    s->SetKind = kind;
    s->LayoutName = layout;
    (kind == "录入" ? s->WritesetPart : s->ReadsetPart) = part;
    s->show();
    return s;
  }
  // 添加项目 answered as a clerk would: Yes to the backup question, the name and kind in the dialog.
  void add(TFset& s, const QString& name, const QString& kind) {
    messages->clear();
    messages->answer({true});
    script.then([name, kind](QWidget* w) {
      ASSERT_NE(qobject_cast<TFdialog*>(w), nullptr);
      w->findChild<QLineEdit*>("edit1")->setText(name);
      auto* box = w->findChild<QComboBox*>("combobox1");
      ASSERT_GE(box->findText(kind), 0) << kind.toStdString();
      box->setCurrentIndex(box->findText(kind));
      clickOk(w);
    });
    s.SpeedButton3Click();
    EXPECT_TRUE(script.done());
  }
  // 删除项目 on the list item of that caption, with the answers to the three questions.
  void remove(TFset& s, const QString& caption, std::initializer_list<bool> answers = {true, true, true}) {
    messages->clear();
    messages->answer(answers);
    const auto found = s.CheckListBox1->findItems(caption, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << caption.toStdString();
    s.CheckListBox1->setCurrentItem(found.first());
    s.SpeedButton4Click();
  }
  // The declared type of a column in a file of the data folder, "-" when it has none.
  QString columnIn(const QString& file, const QString& table, const QString& column) {
    db::Connection c(QDir(dataDir).filePath(file), db::OpenMode::ReadOnly);
    for (const db::Column& col : c.tableColumns(table))
      if (col.name == column) return col.declaredType;
    return "-";
  }
  // The column's type in the two sets and the template, joined.
  QString everywhere(const QString& table, const QString& column) {
    return QStringList{columnIn("darevar.gdb", table, column), columnIn("branch.gdb", table, column),
                       columnIn("darevar_backup.gdb", table, column)}
        .join('|');
  }
  QStringList localIndexes() {
    db::Connection c(QDir(dataDir).filePath("customer.db"), db::OpenMode::ReadOnly);
    QStringList out;
    for (const db::Row& r : c.query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'customer' ORDER BY name"))
      out << r.text("name");
    return out;
  }
  // Rows of a local layout table, each as the columns asked for joined by "|".
  static QStringList rows(const QString& file, const QString& sql, const QVariantList& params = {}) {
    db::Connection c(client::localTablePath(file), db::OpenMode::ReadOnly);
    QStringList out;
    for (const db::Row& r : c.query(sql, params)) {
      QStringList cells;
      for (int i = 0; i < r.size(); ++i) cells << db::valueText(r.at(i));
      out << cells.join('|');
    }
    return out;
  }
  // The part's custom-field rows added here (the shipped prescription rows have small ords).
  static QStringList partRows(const QString& layout, const QString& part = "主表字段") {
    return rows("writeset.db",
                "SELECT efname, idstring, cfname, ifw, ifcanw, ord, wkind, etname, xzname, xzparam FROM writeset "
                "WHERE wname = ? AND setname = ? AND efname LIKE 'ABC%' AND ord >= 100 ORDER BY rowid",
                {layout, part});
  }
  static QStringList definitions(const QString& table) {
    return rows("databaseset.db", "SELECT efname, cfname, ftype, fsize, wkind FROM databaseset WHERE etname = ? ORDER BY rowid", {table});
  }
  static int rowCount(const QString& file, const QString& table, const QString& column, const QString& name) {
    return rows(file, QString("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, column), {name}).size();
  }
  static QStringList listed(const TFset& s) {
    QStringList out;
    for (int i = 0; i < s.CheckListBox1->count(); ++i) out << s.CheckListBox1->item(i)->text();
    return out;
  }
  static void setFieldNumber(int n) {
    db::Connection c(client::localTablePath("systemset.db"));
    if (c.exec("UPDATE systemset SET f_value = ? WHERE mkey = '新增字段' AND name = '字段号'", {QString::number(n)}) == 0)
      c.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (9001, '新增字段', '字段号', ?, '')", {QString::number(n)});
  }
  static QString fieldNumber() {
    return rows("systemset.db", "SELECT f_value FROM systemset WHERE mkey = '新增字段' AND name = '字段号'").value(0, "-");
  }
};

TEST_F(CustomFieldFlowTest, TheButtonsAreTheSuperUsersInEntryPartsOnly) {
  struct Case {
    const char *user, *kind, *layout, *part;
    bool shown;
  } cases[] = {
      {"超级用户", "录入", "零售客户录入", "主表", true},
      {"超级用户", "录入", "零售单录入", "细表", true},
      {"超级用户", "查询", "库存查询", "查询条件", false},
      {"店员", "录入", "零售客户录入", "主表", false},
  };
  for (const Case& c : cases) {
    client::session()->UserName = c.user;
    auto s = chooser(c.layout, c.part, c.kind);
    for (QPushButton* b : {s->SpeedButton3, s->SpeedButton4}) {
      EXPECT_EQ(b->isVisible(), c.shown) << c.user << c.kind << c.part;
      EXPECT_EQ(b->isEnabled(), c.shown) << c.user << c.kind << c.part;
    }
    EXPECT_EQ(s->SpeedButton3->text(), "添加项目(&I)");
    EXPECT_EQ(s->SpeedButton4->text(), "删除项目(&D)");
    // Reached all the same (a shortcut, a script), the operations refuse anyone else.
    if (QString(c.user) != "超级用户") {
      messages->clear();
      s->SpeedButton3Click();
      s->SpeedButton4Click();
      EXPECT_EQ(messages->texts(), QStringList({"只有超级用户才有此项操作的权限。", "只有超级用户才有此项操作的权限。"}));
      EXPECT_EQ(fieldNumber(), "-");
    }
    s->reject();
  }
  client::session()->UserName = "超级用户";
}

TEST_F(CustomFieldFlowTest, AddingFieldsWritesColumnsDefinitionsAndLayoutRows) {
  auto s = chooser("零售客户录入");
  ASSERT_EQ(s->TableName, "customer");
  const QStringList shippedItems = listed(*s);

  // The first field of the installation: ABC1, text, in both sets, the template and the local table.
  add(*s, "爱好", "手填");
  EXPECT_EQ(messages->texts(), QStringList{"进行此项操作前，请务必先做数据备份。是否继续？"});
  EXPECT_TRUE(s->Saved);
  EXPECT_EQ(everywhere("customer", "ABC1"), "TEXT|TEXT|TEXT");
  EXPECT_EQ(columnIn("customer.db", "customer", "ABC1"), "VARCHAR(70)");
  EXPECT_EQ(localIndexes(), QStringList({"class", "name", "number"}));
  EXPECT_EQ(rows("customer.db", "SELECT id, name, ABC1 FROM customer"), QStringList{"1|甲|"});
  EXPECT_EQ(definitions("customer"), QStringList{"ABC1|爱好|字符型|70|手填"});
  EXPECT_EQ(partRows("零售客户录入"), QStringList{"ABC1|ABC1|爱好|false|true|1000|手填|||"});
  EXPECT_EQ(listed(*s), shippedItems + QStringList{"爱好"});
  EXPECT_EQ(s->CheckListBox1->item(int(shippedItems.size()))->checkState(), Qt::Unchecked);

  // The same caption again is refused before a number is taken; one differing in case is a new field.
  add(*s, "爱好", "手填");
  EXPECT_EQ(messages->texts().value(1), "项目名称不能重复，请重新输入。");
  EXPECT_EQ(fieldNumber(), "1");
  add(*s, "vip", "手填");
  add(*s, "VIP", "手填");
  EXPECT_EQ(everywhere("customer", "ABC3"), "TEXT|TEXT|TEXT");
  EXPECT_EQ(listed(*s).mid(shippedItems.size()), QStringList({"爱好", "vip", "VIP"}));
  s->CheckListBox1->scrollToBottom();
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) s->grab().save(QDir(dir).filePath("layout-chooser-custom-fields.png"));

  // Cancelling the name dialog, or No to the backup question, takes nothing.
  messages->clear();
  messages->answer({true});
  script.then([](QWidget* w) { cancel(w); });
  s->SpeedButton3Click();
  messages->answer({false});
  s->SpeedButton3Click();
  EXPECT_EQ(fieldNumber(), "3");
  // A picked field named after an existing entry layout (零售客户 + 录入) would take over its rows.
  add(*s, "零售客户", "选择");
  EXPECT_EQ(messages->texts().value(1), "此项目已经添加过，请重新输入。");
  EXPECT_EQ(fieldNumber(), "3");

  // Numbers whose column the prescription data holds are passed over.
  setFieldNumber(71);
  add(*s, "籍贯", "手填");
  EXPECT_EQ(fieldNumber(), "86");
  EXPECT_EQ(everywhere("customer", "ABC86"), "TEXT|TEXT|TEXT");
  EXPECT_EQ(definitions("customer").last(), "ABC86|籍贯|字符型|70|手填");

  // A picked head field: its dictionary entry layout and picker, its list by a bound caption.
  add(*s, "客户'来源", "选择");
  EXPECT_EQ(definitions("customer").last(), "ABC87|客户'来源|字符型|70|选择");
  EXPECT_EQ(partRows("零售客户录入").last(),
            "ABC87|ABC87|客户'来源|false|true|1000|选择|pvalue|客户'来源选择|mkey='数据字典' and pname='客户''来源'");
  EXPECT_EQ(rows("writeset.db", "SELECT setname, etname, efname, cfname, ifw, ifcanw, beg, ord, width FROM writeset WHERE wname = ? ORDER BY rowid",
                 {"客户'来源录入"}),
            QStringList({"主表名|systemparam|||||||", "主表字段||pvalue|客户'来源|true|true|true|1|300"}));
  EXPECT_EQ(rows("readset.db", "SELECT setname, etname, ord, efname, cfname, width FROM readset WHERE rname = ? ORDER BY rowid",
                 {"客户'来源选择"}),
            QStringList({"查询表名|systemparam||||", "查询结果||0|id||", "查询结果||1|pvalue|客户'来源|300"}));
  // Its list is picked from systemparam by the condition stored.
  EXPECT_EQ(serverRow("select count(*) from systemparam where mkey='数据字典' and pname='客户''来源'").value(0), "0");
  s->reject();

  // Another layout of the same table gets every field when its chooser opens, without a second
  // dictionary layout or picker.
  auto other = chooser("批发客户录入");
  EXPECT_EQ(partRows("批发客户录入"),
            QStringList({"ABC1|ABC1|爱好|false||100|手填|||", "ABC2|ABC2|vip|false||100|手填|||", "ABC3|ABC3|VIP|false||100|手填|||",
                         "ABC86|ABC86|籍贯|false||100|手填|||",
                         "ABC87|ABC87|客户'来源|false||1000|选择|pvalue|客户'来源选择|mkey='数据字典' and pname='客户''来源'"}));
  EXPECT_TRUE(listed(*other).contains("客户'来源"));
  EXPECT_EQ(rowCount("writeset.db", "writeset", "wname", "客户'来源录入"), 2);
  EXPECT_EQ(rowCount("readset.db", "readset", "rname", "客户'来源选择"), 3);
  other->reject();
  // Opening it again adds nothing.
  chooser("批发客户录入")->reject();
  EXPECT_EQ(partRows("批发客户录入").size(), 5);

  // 选择 in the line part is typed: no dictionary rows. No local detailcheck: nothing local rebuilt.
  auto lines = chooser("零售单录入", "细表");
  ASSERT_EQ(lines->TableName, "detailcheck");
  add(*lines, "刻字", "选择");
  EXPECT_EQ(everywhere("detailcheck", "ABC88"), "TEXT|TEXT|TEXT");
  EXPECT_EQ(definitions("detailcheck"), QStringList{"ABC88|刻字|字符型|70|手填"});
  EXPECT_EQ(partRows("零售单录入", "细表字段"), QStringList{"ABC88|ABC88|刻字|false|true|1000|手填|||"});
  EXPECT_EQ(rowCount("writeset.db", "writeset", "wname", "刻字录入"), 0);
  EXPECT_EQ(rowCount("readset.db", "readset", "rname", "刻字选择"), 0);
  EXPECT_FALSE(QFile::exists(QDir(dataDir).filePath("detailcheck.db")));
  lines->reject();

  // A set created afterwards from the template has the columns.
  QFile::copy(QDir(dataDir).filePath("darevar_backup.gdb"), QDir(dataDir).filePath("later.gdb"));
  EXPECT_EQ(columnIn("later.gdb", "customer", "ABC87"), "TEXT");
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(CustomFieldFlowTest, DeletingAFieldKeepsOtherLayoutsAndTheTablesIndexes) {
  {
    auto s = chooser("零售客户录入");
    add(*s, "爱好", "手填");
    add(*s, "来源", "选择");
    s->reject();
  }
  chooser("批发客户录入")->reject();
  ASSERT_EQ(partRows("批发客户录入").size(), 2);
  auto s = chooser("零售客户录入");
  const QStringList before = partRows("零售客户录入");

  // The checks, each ending with its message and nothing changed.
  messages->clear();
  s->SpeedButton4Click();
  EXPECT_EQ(messages->texts(), QStringList{"请先选中需要删除的项目。"});
  remove(*s, listed(*s).first());  // a shipped item
  EXPECT_EQ(messages->texts(), QStringList{"此项目为系统项目不能删除。"});
  remove(*s, "爱好", {true, false});
  EXPECT_EQ(messages->texts(), QStringList({"进行此项操作前，请务必先做数据备份。是否继续？", "删除项目将同时删除此项目所包含的数据，是否真的删除？"}));
  EXPECT_EQ(partRows("零售客户录入"), before);
  EXPECT_EQ(everywhere("customer", "ABC1"), "TEXT|TEXT|TEXT");

  // Three Yes: the column goes everywhere, the local table keeps its rows and indexes, and only
  // this layout loses its row.
  remove(*s, "爱好");
  EXPECT_EQ(messages->texts().size(), 3);
  EXPECT_EQ(everywhere("customer", "ABC1"), "-|-|-");
  EXPECT_EQ(columnIn("customer.db", "customer", "ABC1"), "-");
  EXPECT_EQ(localIndexes(), QStringList({"class", "name", "number"}));
  EXPECT_EQ(rows("customer.db", "SELECT id, name FROM customer"), QStringList{"1|甲"});
  EXPECT_EQ(definitions("customer"), QStringList{"ABC2|来源|字符型|70|选择"});
  EXPECT_EQ(partRows("零售客户录入").size(), 1);
  EXPECT_FALSE(listed(*s).contains("爱好"));
  EXPECT_EQ(partRows("批发客户录入").first(), "ABC1|ABC1|爱好|false||100|手填|||");

  // A picked field takes its dictionary layout and picker along.
  remove(*s, "来源");
  EXPECT_EQ(everywhere("customer", "ABC2"), "-|-|-");
  EXPECT_EQ(rowCount("writeset.db", "writeset", "wname", "来源录入"), 0);
  EXPECT_EQ(rowCount("readset.db", "readset", "rname", "来源选择"), 0);
  s->reject();

  // A prescription column shipped with the template is refused by the server and stays.
  {
    db::Connection w(client::writesetPath());
    w.exec("INSERT INTO writeset (wname, setname, ord, cfname, efname, idstring, ifw) VALUES ('零售客户录入', '主表字段', 90, '旧球镜', 'ABC72', 'ABC72', 'false')");
  }
  auto again = chooser("零售客户录入");
  remove(*again, "旧球镜");
  EXPECT_EQ(messages->texts().last(), "此项目为系统项目不能删除。");
  EXPECT_EQ(everywhere("customer", "ABC72"), "TEXT|TEXT|TEXT");
  EXPECT_TRUE(listed(*again).contains("旧球镜"));
  again->reject();
}

TEST_F(CustomFieldFlowTest, PayItemsAreRealColumnsThatThePaySheetSums) {
  {
    db::Connection w(client::writesetPath());
    w.exec("INSERT INTO writeset (wname, setname, ord, cfname, efname, idstring, wkind, wobject, width, ifw, require, ifkey, ifcanw) "
           "VALUES ('工资录入', '主表字段', 1, '姓名', 'Employeename', 'Employeename', '手填', 'dbedit', 80, 'true', 'false', 'false', '')");
  }
  setFieldNumber(5);
  auto s = chooser("工资录入");
  ASSERT_EQ(s->TableName, "pay");
  add(*s, "基本工资", "应发项目");
  add(*s, "扣款", "应扣项目");
  EXPECT_EQ(everywhere("pay", "ABCYF6"), "REAL|REAL|REAL");
  EXPECT_EQ(everywhere("pay", "ABCYK7"), "REAL|REAL|REAL");
  EXPECT_EQ(definitions("pay"), QStringList({"ABCYF6|基本工资|实型|70|手填", "ABCYK7|扣款|实型|70|手填"}));
  EXPECT_EQ(partRows("工资录入"),
            QStringList({"ABCYF6|ABC6|基本工资|false|true|1000|手填|||", "ABCYK7|ABC7|扣款|false|true|1000|手填|||"}));
  // Chosen and saved by the chooser, the items appear in the pay sheet.
  s->SelectAllClick();
  s->SpeedButton19Click();
  ASSERT_TRUE(s->Saved);

  auto w = show("工资录入");
  const auto field = [&](const QString& caption) -> QLineEdit* {
    const auto& built = w->builtControls();
    for (int i = 0; i + 1 < built.size(); ++i)
      if (auto* l = qobject_cast<QLabel*>(built[i]); l && l->text() == caption) return qobject_cast<QLineEdit*>(built[i + 1]);
    return nullptr;
  };
  QLineEdit* pay = field("基本工资");
  QLineEdit* cut = field("扣款");
  ASSERT_NE(pay, nullptr);
  ASSERT_NE(cut, nullptr);
  EXPECT_FALSE(pay->isReadOnly());
  w->Qbaseinfo.setText("Employeename", "张三");
  pay->setFocus();
  QTest::keyClicks(pay, "3000");
  QTest::keyClicks(cut, "200");
  ASSERT_TRUE(w->SaveRecord()) << messages->texts().join('\n').toStdString();
  EXPECT_EQ(serverRow("select ABCYF6, ABCYK7, yfmoney, ykmoney, sfmoney from pay where id=?", {w->RecordId}),
            QStringList({"3000", "200", "3000", "200", "2800"}));
  w.reset();
  // A set created afterwards from the template has the items.
  QFile::copy(QDir(dataDir).filePath("darevar_backup.gdb"), QDir(dataDir).filePath("later.gdb"));
  EXPECT_EQ(columnIn("later.gdb", "pay", "ABCYK7"), "REAL");

  // Deleting the item drops the column everywhere.
  remove(*chooser("工资录入"), "扣款");
  EXPECT_EQ(everywhere("pay", "ABCYK7"), "-|-|-");
  EXPECT_EQ(everywhere("pay", "ABCYF6"), "REAL|REAL|REAL");
}

TEST_F(CustomFieldFlowTest, AFieldWhoseColumnTheSetLacksIsReadOnlyAndEmpty) {
  {
    db::Connection w(client::writesetPath());
    for (const char* wname : {"零售客户录入", "零售单录入"}) {
      w.exec("INSERT INTO writeset (wname, setname, ord, cfname, efname, idstring, wkind, wobject, width, site, ifw, readonly) "
             "VALUES (?, '主表字段', 1, '旧项目', 'ABC99', 'ABC99', '手填', 'dbedit', 80, '上', 'true', 'false')",
             {QString(wname)});
    }
    w.exec("INSERT INTO writeset (wname, setname, ord, cfname, efname, idstring, wkind, wobject, width, ifw, readonly) "
           "VALUES ('零售单录入', '细表字段', 99, '旧行项目', 'ABC98', 'ABC98', '手填', 'dbedit', 60, 'true', 'false')");
  }
  auto record = show("零售客户录入");
  QLineEdit* shown = nullptr;
  for (QLineEdit* e : record->findChildren<QLineEdit*>())
    if (e->property("missingColumn").toBool()) shown = e;
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isReadOnly());
  EXPECT_TRUE(shown->text().isEmpty());
  record.reset();

  auto document = open("零售单录入");
  QLineEdit* head = after(document.get(), "旧项目");
  ASSERT_NE(head, nullptr);
  EXPECT_TRUE(head->isReadOnly());
  EXPECT_TRUE(head->property("missingColumn").toBool());
  // The line grid's column of such a field takes nothing typed; the others still do.
  widgets::StringGrid* g = document->grid();
  int oldCol = -1;
  int qtyCol = -1;
  for (int c = 2; c < g->colCount(); ++c) {
    if (g->cell(c, 0) == "旧行项目") oldCol = c;
    if (g->cell(c, 0) == "数量") qtyCol = c;
  }
  ASSERT_GT(oldCol, 0);
  ASSERT_GT(qtyCol, 0);
  EXPECT_FALSE(g->columnEditable(oldCol));
  EXPECT_TRUE(g->columnEditable(qtyCol));
}

// The rebuild refuses the settings, layout and scratch tables and names outside the plain form.
TEST_F(CustomFieldFlowTest, TheLocalRebuildTouchesOnlyTablesItMay) {
  struct Case {
    const char *table, *column;
    bool add;
    dialogs::Rebuilt result;
  } cases[] = {
      {"customer", "ABC5", true, dialogs::Rebuilt::Done},    {"customer", "ABC5", false, dialogs::Rebuilt::Done},
      {"customer", "name", false, dialogs::Rebuilt::Nothing}, {"customer", "ABC1;DROP", true, dialogs::Rebuilt::Nothing},
      {"writeset", "ABC5", true, dialogs::Rebuilt::Nothing},  {"systemset_temp", "ABC5", true, dialogs::Rebuilt::Nothing},
      {"settemp", "ABC5", true, dialogs::Rebuilt::Nothing},   {"../x", "ABC5", true, dialogs::Rebuilt::Nothing},
      {"a;b", "ABC5", true, dialogs::Rebuilt::Nothing},       {"goods", "ABC5", true, dialogs::Rebuilt::Nothing},
  };
  const QStringList files = QDir(dataDir).entryList({"*.db"}, QDir::Files, QDir::Name);
  for (const Case& c : cases) EXPECT_EQ(dialogs::rebuildLocalTable(dataDir, c.table, c.column, c.add), c.result) << c.table << " " << c.column;
  EXPECT_EQ(QDir(dataDir).entryList({"*.db"}, QDir::Files, QDir::Name), files);
  EXPECT_EQ(columnIn("writeset.db", "writeset", "ABC5"), "-");
  EXPECT_EQ(columnIn("customer.db", "customer", "ABC5"), "-");
  EXPECT_EQ(localIndexes(), QStringList({"class", "name", "number"}));
}

}  // namespace
