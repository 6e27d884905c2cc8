// The maintenance window 系统设置 on a fresh root: the four pages walked by keys and clicks.
#include "client/shell/tfsystemset.h"
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "platform/ui/messages.h"
#include "testsupport/tempdir.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs the settings window TFsystemset on a temporary root and checks what its open, copy, paste,
// clear and create actions leave in the SQLite files. A test first writes rows with exec, then
// builds the window on the data folder, fills the boxes, calls a click handler and reads the
// tables back with rows. The window's questions are answered from messages, so an answer has to be
// given before the click that asks. A new root is built for each test, so no rows pass from one to
// the next.
class SystemsetTest : public ::testing::Test {
 protected:
  testsupport::TempDir root;
  QString data;
  ui::ScriptedMessages messages;

  void SetUp() override {
    rootgen::ensureRoot(root.path());
    data = QDir(root.path()).filePath("data");
  }
  // The table name is also the file name, so "writeset" opens writeset.db. The connection lives
  // for one call and is closed before the window or the next helper opens the file.
  void exec(const QString& table, const QString& sql, const QVariantList& params = {}) {
    db::Connection c(QDir(data).filePath(table + ".db"));
    c.exec(sql, params);
  }
  // Answers one string per row with the cells joined by '|'. A NULL cell comes out as empty text,
  // so a row without etname reads "细表字段||keep".
  QStringList rows(const QString& table, const QString& sql, const QVariantList& params = {}) {
    db::Connection c(QDir(data).filePath(table + ".db"));
    QStringList out;
    for (const db::Row& r : c.query(sql, params)) {
      QStringList cells;
      for (int i = 0; i < r.size(); ++i) cells << r.at(i).toString();
      out << cells.join('|');
    }
    return out;
  }
  // Five definition rows of pay and an entry layout whose head table is pay.
  void definePay() {
    // Numbers the captions 项目1 to 项目5 in insertion order, which the pre-fill test later compares
    // with ord.
    int n = 0;
    for (const char* column : {"nf", "yf", "Employeename", "yfmoney", "ykmoney"})
      exec("databaseset", "INSERT INTO databaseset (etname, cfname, efname, ftype, fsize) VALUES ('pay', ?, ?, '字符型', 20)",
           {QStringLiteral("项目%1").arg(++n), QString::fromLatin1(column)});
    exec("writeset", "INSERT INTO writeset (wname, setname, etname) VALUES ('测试录入', '主表名', 'pay')");
  }
  static void type(QComboBox* box, const QString& text) {
    box->setFocus();
    box->setEditText(text);
  }
  // The tables of the data folder: each file's schema and row counts.
  QStringList files() {
    QStringList out;
    for (const QFileInfo& f : QDir(data).entryInfoList({"*.db", "*.gdb"}, QDir::Files, QDir::Name)) {
      db::Connection c(f.filePath());
      QString line = f.fileName();
      for (const db::Row& t : c.query("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name"))
        line += "|" + t.text("sql") + "=" + c.scalar("SELECT COUNT(*) FROM \"" + t.text("name") + "\"").toString();
      out << line;
    }
    return out;
  }
};

TEST_F(SystemsetTest, OpeningPrefillsFromTheDefinitionAndEnterAppendsRows) {
  definePay();
  // One query name with two 查询表名 rows, pay and goods, sets up the case further down where no
  // single definition can fill the part.
  exec("readset", "INSERT INTO readset (rname, setname, etname) VALUES ('两表查询', '查询表名', 'pay'), ('两表查询', '查询表名', 'goods')");
  TFsystemset w(nullptr, data);
  w.resize(1366, 768);
  w.show();
  auto& write = w.page(TFsystemset::WritePage);

  // Names are required.
  w.OpenClick(TFsystemset::WritePage);
  EXPECT_EQ(messages.texts().value(0), "请选择或输入录入名称。");
  type(write.nameBox, "测试录入");
  // The name is now given but the part is not, so the second check answers instead of the first.
  w.OpenClick(TFsystemset::WritePage);
  EXPECT_EQ(messages.texts().value(1), "请选择或输入设置名称。");

  // The head part is filled from pay's definition: ord 1 to 5, stored with name and part.
  type(write.partBox, "主表字段");
  // Enter in the part box opens the rows just as OpenClick does. The layout's 主表名 row leads to
  // pay, and pay's five databaseset rows become five stored writeset rows.
  QTest::keyClick(write.partBox, Qt::Key_Return);
  EXPECT_EQ(rows("writeset", "SELECT ord, efname, cfname FROM writeset WHERE wname = '测试录入' AND setname = '主表字段' ORDER BY rowid"),
            QStringList({"1|nf|项目1", "2|yf|项目2", "3|Employeename|项目3", "4|yfmoney|项目4", "5|ykmoney|项目5"}));
  EXPECT_EQ(w.gridRows(TFsystemset::WritePage).size(), 5);

  // Typed in the grid and Enter through the last cell of the last row: a new row with name and part.
  write.grid->setCurrentCell(4, 2);
  QTest::keyClicks(write.grid->viewport(), "");
  // Column 2 is 中文字段名, stored as cfname, so this replaces 项目5 in the fifth row.
  write.grid->item(4, 2)->setText("扣款合计");
  write.grid->setCurrentCell(4, write.grid->columnCount() - 1);
  QTest::keyClick(write.grid, Qt::Key_Return);
  EXPECT_EQ(write.grid->rowCount(), 6);
  EXPECT_EQ(write.grid->currentRow(), 5);
  EXPECT_EQ(write.grid->currentColumn(), 0);
  // mid(4) skips the four untouched rows. What remains is the edited fifth row and the appended
  // sixth, which already carries name and part but has an empty cfname.
  EXPECT_EQ(rows("writeset", "SELECT wname, setname, cfname FROM writeset WHERE wname = '测试录入' AND setname = '主表字段' ORDER BY rowid").mid(4),
            QStringList({"测试录入|主表字段|扣款合计", "测试录入|主表字段|"}));

  // Changing the name closes the rows.
  type(write.nameBox, "别的录入");
  EXPECT_EQ(write.grid->rowCount(), 0);

  // A query over two tables is not pre-filled.
  auto& read = w.page(TFsystemset::ReadPage);
  type(read.nameBox, "两表查询");
  type(read.partBox, "查询结果");
  w.OpenClick(TFsystemset::ReadPage);
  EXPECT_EQ(read.grid->rowCount(), 0);
  // The count is still the two rows inserted above, so opening an unfilled part wrote nothing to
  // the table either.
  EXPECT_EQ(rows("readset", "SELECT COUNT(*) FROM readset WHERE rname = '两表查询'"), QStringList({"2"}));

  w.PageControl1->setCurrentIndex(TFsystemset::WritePage);
  // The name was changed above and the grid emptied, so both boxes are set and the rows opened
  // again before the picture is taken. The picture is not compared with anything.
  type(write.nameBox, "测试录入");
  type(write.partBox, "主表字段");
  w.OpenClick(TFsystemset::WritePage);
  w.grab().save("/tmp/systemset_write.png");
}

TEST_F(SystemsetTest, CopyPasteAndClear) {
  definePay();
  // The source now has two parts, 主表名 from definePay and 细表字段 with x. The target has one row in
  // the part to be replaced and one, keep, in a part that must survive.
  exec("writeset", "INSERT INTO writeset (wname, setname, efname) VALUES ('测试录入', '细表字段', 'x'), ('目标录入', '主表字段', 'old'),"
                   "('目标录入', '细表字段', 'keep')");
  exec("printset", "INSERT INTO printset (pname, setname, cfname) VALUES ('测试员工打印', '表格', '姓名'), ('测试员工打印', '大标题', '员工')");
  TFsystemset w(nullptr, data);
  auto& write = w.page(TFsystemset::WritePage);
  EXPECT_FALSE(write.pasteButton->isEnabled());
  type(write.nameBox, "测试录入");
  w.CopyClick(TFsystemset::WritePage);
  EXPECT_TRUE(write.pasteButton->isEnabled());

  // Pasting into one part deletes only that part of the target, and brings the rows of all parts.
  type(write.nameBox, "目标录入");
  type(write.partBox, "主表字段");
  messages.answer({true});
  w.PasteClick(TFsystemset::WritePage);
  // Row "old" is gone, keep stays first, and the two copied rows follow under the target's name
  // with their own part names.
  EXPECT_EQ(rows("writeset", "SELECT setname, etname, efname FROM writeset WHERE wname = '目标录入' ORDER BY rowid"),
            QStringList({"细表字段||keep", "主表名|pay|", "细表字段||x"}));
  // Answered No: nothing changes.
  messages.answer({false});
  w.PasteClick(TFsystemset::WritePage);
  // A second paste would have found no 主表字段 row to delete and appended the two copied rows again,
  // giving 5 instead of 3.
  EXPECT_EQ(rows("writeset", "SELECT COUNT(*) FROM writeset WHERE wname = '目标录入'"), QStringList({"3"}));

  // Clearing a print part keeps the boxes' texts and the other parts.
  auto& print = w.page(TFsystemset::PrintPage);
  type(print.nameBox, "测试员工打印");
  type(print.partBox, "表格");
  messages.answer({true});
  w.ClearClick(TFsystemset::PrintPage);
  EXPECT_EQ(rows("printset", "SELECT setname, cfname FROM printset WHERE pname = '测试员工打印'"), QStringList({"大标题|员工"}));
  EXPECT_EQ(print.nameBox->currentText(), "测试员工打印");
  EXPECT_EQ(print.partBox->currentText(), "表格");
  // On the entry page both boxes are cleared.
  type(write.nameBox, "目标录入");
  type(write.partBox, "");
  messages.answer({true});
  w.ClearClick(TFsystemset::WritePage);
  // The three rows lay in two parts, 主表名 and 细表字段, so a count of 0 shows that one clear reached
  // both.
  EXPECT_EQ(rows("writeset", "SELECT COUNT(*) FROM writeset WHERE wname = '目标录入'"), QStringList({"0"}));
  EXPECT_EQ(write.nameBox->currentText(), "");
}

TEST_F(SystemsetTest, CreatingTablesTakesTheDefinedColumnsAndRefusesOtherNames) {
  // One row per field type, with a last type that yields no column: the expected list below ends
  // at used, and the creation is still reported as done.
  exec("databaseset", "INSERT INTO databaseset (etname, efname, ftype, fsize) VALUES ('lensbox', 'id', '自动加一型', 0),"
                      "('lensbox', 'name', '字符型', 30), ('lensbox', 'qty', '整型', 0), ('lensbox', 'price', '实型', 0),"
                      "('lensbox', 'used', '逻辑型', 0), ('lensbox', 'other', '数字型', 0)");
  {
    TFsystemset w(nullptr, data);
    messages.answer({true});
    w.CreateClick();
    EXPECT_EQ(messages.texts().last(), "数据库创建完成。");
    // The new table sits in a file of its own name, lensbox.db, like the other tables of the
    // folder.
    db::Connection c(QDir(data).filePath("lensbox.db"));
    QStringList columns;
    for (const db::Column& col : c.tableColumns("lensbox")) columns << col.name + " " + col.declaredType;
    EXPECT_EQ(columns, QStringList({"id INTEGER", "name VARCHAR(30)", "qty INTEGER", "price REAL", "used BOOLEAN"}));
  }
  // The names cover a table the program already uses, a path step and an SQL separator. The field
  // type is 整型, which was accepted for lensbox, so only the name can be the reason for the
  // refusal.
  for (const char* name : {"writeset", "systemset_temp", "../x", "a;b", "settemp1"}) {
    SCOPED_TRACE(name);
    // The old definitions are removed so that the refused name is the only table CreateClick
    // finds.
    exec("databaseset", "DELETE FROM databaseset");
    exec("databaseset", "INSERT INTO databaseset (etname, efname, ftype, fsize) VALUES (?, 'id', '整型', 0)", {QString::fromUtf8(name)});
    // Taken after the test's own insert, so that the new databaseset row does not count as a
    // difference.
    const QStringList before = files();
    TFsystemset w(nullptr, data);
    messages.answer({true});
    w.CreateClick();
    EXPECT_EQ(messages.texts().last(), "创建数据库失败，请检查数据库设置，确认正确后，再创建一次.");
    EXPECT_EQ(files(), before);
  }
}

}  // namespace

namespace {

// Each page opened on shipped rows shows the titles of its table's columns, in order; the pages are
// saved as pictures when LUMORA_PICTURES names a folder.
TEST_F(SystemsetTest, EveryPageShowsItsColumnTitles) {
  definePay();
  TFsystemset w(nullptr, data);
  w.resize(1000, 600);
  w.show();
  // The page number serves both as tab index and as argument to page and OpenClick, so the tabs
  // must stand in the order of the page constants.
  struct Case {
    int page;
    const char *name, *part, *file;
    QStringList titles;
  } cases[] = {
      {TFsystemset::DatabasePage, "pay", "", "systemset-database.png",
       {"字段含义", "字段名称", "字段类型", "字段大小", "录入方式", "是否为主键"}},
      {TFsystemset::WritePage, "零售客户录入", "主表字段", "systemset-write.png",
       {"顺序", "表名", "中文字段名", "字段名", "录入方式", "宽度", "录入控件", "选择名", "位置", "左间距", "上间距", "高度", "是否为关键字",
        "是否录入", "只读", "必填", "是否可改", "是否值唯一", "默认值", "起始", "字符串列表", "选择参数", "标识"}},
      {TFsystemset::ReadPage, "库存查询", "查询结果", "systemset-read.png",
       {"顺序", "表名", "字段名", "字段含义", "字段类型", "选择名", "选择参数", "录入控件", "内容", "宽度", "左间距", "上间距", "是否查询",
        "是否必查", "是否可改", "默认值", "查询字符串", "标识"}},
      {TFsystemset::PrintPage, "零售单打印", "表格", "systemset-print.png",
       {"顺序", "项目名称", "字段名", "打印类型", "项目内容", "左间距", "上间距", "宽度", "高度", "是否打印", "字体名称", "字体大小", "页面大小",
        "打印方向", "标识字符串"}},
  };
  for (const Case& c : cases) {
    w.PageControl1->setCurrentIndex(c.page);
    auto& p = w.page(c.page);
    p.nameBox->setFocus();
    p.nameBox->setEditText(QString::fromUtf8(c.name));
    // A page can lack a part box, so the pointer is tested before use.
    if (p.partBox) p.partBox->setEditText(QString::fromUtf8(c.part));
    w.OpenClick(c.page);
    QStringList titles;
    for (int col = 0; col < p.grid->columnCount(); ++col) titles << p.grid->horizontalHeaderItem(col)->text();
    EXPECT_EQ(titles, c.titles) << c.name;
    // Matching titles alone would not show that the name was found; at least one row does.
    EXPECT_GT(p.grid->rowCount(), 0) << c.name;
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w.grab().save(QDir(dir).filePath(c.file));
  }
  // A refused open would have left a message here, so the list must be empty after the four pages.
  EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
}

}  // namespace
