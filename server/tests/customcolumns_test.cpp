// The op customcolumn: one custom column added to or dropped from every account set and the template.
#include "adminfixture.h"

using namespace admintest;

namespace {

// Adds and drops custom columns through the request customcolumn and then looks into the database
// files themselves. change() sends one request and returns the sets that failed, so an empty list
// means that all of them took it; a request refused outright is caught by failure() instead.
// columnIn() and schemas() read the three files in the order of the list, two account sets and the
// template, so expected lists have one entry per file in that order. The first test follows
// columns through adding, use and dropping, the second checks that refused requests leave the
// schemas alone.
class CustomColumnTest : public AdminTest {
 protected:
  const QStringList files{"darevar", "branch", "darevar_backup"};

  static QCborMap request(const QString& action, const QString& table, const QString& column) {
    QCborMap f;
    f.insert(QStringLiteral("action"), action);
    f.insert(QStringLiteral("table"), table);
    f.insert(QStringLiteral("column"), column);
    return f;
  }
  // The names of the sets that failed.
  static QStringList change(transport::ClientConnection& c, const QString& action, const QString& table,
                            const QString& column) {
    QStringList out;
    for (const QCborValue& v : c.request("customcolumn", request(action, table, column)).value("failed").toArray())
      out << v.toString();
    return out;
  }
  // Declared type of the column in each file, "-" when absent.
  QStringList columnIn(const QString& table, const QString& column) {
    QStringList out;
    for (const QString& f : files) {
      QString type = QStringLiteral("-");
      // The name is compared exactly, case included, though SQLite itself would take abc3 and ABC3
      // for the same column.
      for (const db::Column& col : database(f)->tableColumns(table))
        if (col.name == column) type = col.declaredType;
      out << type;
    }
    return out;
  }
  // SQLite keeps the text of each CREATE statement in sqlite_master and rewrites it when a column
  // is added or dropped, so comparing these texts shows a change in any table, not just the one
  // named in the request.
  QString schemas() {
    QString out;
    for (const QString& f : files)
      out += database(f)->scalar("SELECT group_concat(sql, ';') FROM sqlite_master").toString();
    return out;
  }
};

TEST_F(CustomColumnTest, PayItemsReachEverySetAndTheTemplate) {
  auto c = session();
  EXPECT_EQ(change(*c, "add", "pay", "ABCYF1"), QStringList());
  EXPECT_EQ(change(*c, "add", "pay", "ABCYK2"), QStringList());
  EXPECT_EQ(change(*c, "add", "customer", "ABC3"), QStringList());
  // The type follows the name: the pay items ABCYF1 and ABCYK2 become REAL, a plain ABC3 becomes
  // TEXT.
  EXPECT_EQ(columnIn("pay", "ABCYF1"), QStringList({"REAL", "REAL", "REAL"}));
  EXPECT_EQ(columnIn("pay", "ABCYK2"), QStringList({"REAL", "REAL", "REAL"}));
  EXPECT_EQ(columnIn("customer", "ABC3"), QStringList({"TEXT", "TEXT", "TEXT"}));

  // Values typed into the column stay until it is dropped; a second add or drop changes nothing.
  database()->exec("INSERT INTO pay (id, nf, yf, Employeename, ABCYF1) VALUES (1, '2024', '03', '王芳', 3000)");
  EXPECT_EQ(change(*c, "add", "pay", "ABCYF1"), QStringList());
  // The 3000 is still there, so the second add left the column alone and didn't create it anew.
  EXPECT_EQ(database()->scalar("SELECT ABCYF1 FROM pay WHERE id = 1").toDouble(), 3000.0);
  EXPECT_EQ(change(*c, "drop", "pay", "ABCYF1"), QStringList());
  EXPECT_EQ(change(*c, "drop", "pay", "ABCYF1"), QStringList());
  EXPECT_EQ(columnIn("pay", "ABCYF1"), QStringList({"-", "-", "-"}));
  // Dropping takes only the one column: the pay row and its other values stay, and so does ABCYK2.
  EXPECT_EQ(database()->scalar("SELECT Employeename FROM pay WHERE id = 1").toString(), "王芳");
  EXPECT_EQ(columnIn("pay", "ABCYK2"), QStringList({"REAL", "REAL", "REAL"}));

  // A set whose file is gone is named; the others change all the same.
  ASSERT_TRUE(QFile::remove(QDir(data).filePath("branch.gdb")));
  // The failed set is reported by its display name 分店, not by its file name branch.
  EXPECT_EQ(change(*c, "add", "detailcheck", "ABC4"), QStringList({"分店"}));
  // SQLite puts an added column at the end of the table, so last() is the new one. The two
  // remaining files are checked one by one because columnIn() would also ask for the removed file.
  EXPECT_EQ(database()->tableColumns("detailcheck").last().name, "ABC4");
  EXPECT_EQ(database("darevar_backup")->tableColumns("detailcheck").last().name, "ABC4");
}

TEST_F(CustomColumnTest, HostileRequestsChangeNoSet) {
  const qint64 clerk = addUser("店员");
  (void)clerk;
  auto super = session();
  // ABC9 has to exist before the snapshot: it gives the clerk's drop a real column to aim at, and
  // the snapshot then contains it.
  ASSERT_EQ(change(*super, "add", "customer", "ABC9"), QStringList());
  const QString before = schemas();
  auto other = session("店员");
  struct Case {
    transport::ClientConnection* c;
    const char* action;
    const char* table;
    const char* column;
    // The kind of error expected; an empty message below means that only the kind is compared.
    const char* kind;
    const char* message;
  };
  // Each row is wrong in one respect. The clerk's requests are valid apart from the missing right;
  // the next rows break the form of the column name, then come tables that take no custom columns.
  // ABC72 and ABC145 are well-formed names on permitted tables, refused only because they belong
  // to the system, and the last row has an unknown action.
  const Case cases[] = {
      {other.get(), "add", "pay", "ABCYF1", "refused", "对不起，您没有此项操作的权限。"},
      {other.get(), "drop", "customer", "ABC9", "refused", "对不起，您没有此项操作的权限。"},
      {super.get(), "add", "customer", "ABC1;DROP", "method", "项目字段名不正确。"},
      {super.get(), "add", "customer", "ABC1\" TEXT; DROP TABLE pay; --", "method", "项目字段名不正确。"},
      {super.get(), "add", "customer", "ABCX1", "method", "项目字段名不正确。"},
      {super.get(), "add", "customer", "abc1", "method", "项目字段名不正确。"},
      {super.get(), "add", "customer", "ABC0", "method", "项目字段名不正确。"},
      {super.get(), "add", "customer", "name", "method", "项目字段名不正确。"},
      // The whole name must match: "$" alone lets a final line break through.
      {super.get(), "add", "customer", "ABC9\n", "method", "项目字段名不正确。"},
      {super.get(), "add", "customer", "ABCYF1\n", "method", "项目字段名不正确。"},
      {super.get(), "add", "pay\n", "ABC1", "method", "此表不能添加或删除项目。"},
      {super.get(), "add", "userinfo", "ABC1", "method", "此表不能添加或删除项目。"},
      {super.get(), "add", "systemset", "ABC1", "method", "此表不能添加或删除项目。"},
      {super.get(), "add", "smsaccount", "ABC1", "method", "此表不能添加或删除项目。"},
      {super.get(), "add", "timebook", "ABC1", "method", "此表不能添加或删除项目。"},
      {super.get(), "add", "pay;x", "ABC1", "method", "此表不能添加或删除项目。"},
      {super.get(), "add", "../pay", "ABC1", "method", "此表不能添加或删除项目。"},
      {super.get(), "drop", "customer", "ABC72", "method", "此项目为系统项目不能删除。"},
      {super.get(), "drop", "maincheck", "ABC145", "method", "此项目为系统项目不能删除。"},
      {super.get(), "rename", "customer", "ABC9", "invalid", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.table) + " " + k.column);
    const auto [kind, message] = failure([&] { change(*k.c, k.action, k.table, k.column); });
    EXPECT_EQ(kind, k.kind);
    // Tests the first character, which is the terminating zero when the message is empty.
    if (*k.message) {
      EXPECT_EQ(message, QString::fromUtf8(k.message));
    }
    // Compared after each case and not once at the end, so the trace names the request that
    // changed something.
    EXPECT_EQ(schemas(), before);
  }
  // Both columns that a case tried to drop from customer are still in all three files, the custom
  // one and the system one.
  EXPECT_EQ(columnIn("customer", "ABC9"), QStringList({"TEXT", "TEXT", "TEXT"}));
  EXPECT_EQ(columnIn("customer", "ABC72"), QStringList({"TEXT", "TEXT", "TEXT"}));
}

}  // namespace
