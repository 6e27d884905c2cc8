// The client's request for a custom field's column, against a real server with two account sets.
#include "client/tests/clientfixture.h"

#include "client/session/customcolumns.h"
#include "platform/transport/errors.h"

namespace {

class CustomColumnClientTest : public ClientTest {
 protected:
  // Opens the set's file directly instead of asking the server, so the check does not rest on the
  // answer under test. A column the table lacks gives "-".
  QString typeIn(const QString& file, const QString& table, const QString& column) {
    db::Connection c(QDir(dataDir).filePath(file));
    for (const db::Column& col : c.tableColumns(table))
      if (col.name == column) return col.declaredType;
    return "-";
  }
};

TEST_F(CustomColumnClientTest, TheSuperUserChangesEverySetAndOthersAreRefused) {
  addBranchSet();
  startServer();
  addUser("darevar", 2, "02", "店员");
  makeSession("超级用户", "2024-03-05");
  EXPECT_EQ(client::ChangeCustomColumn(true, "pay", "ABCYF1"), QStringList());
  for (const char* file : {"darevar.gdb", "branch.gdb", "darevar_backup.gdb"}) {
    EXPECT_EQ(typeIn(file, "pay", "ABCYF1"), "REAL") << file;
  }
  EXPECT_EQ(client::ChangeCustomColumn(false, "pay", "ABCYF1"), QStringList());
  EXPECT_EQ(typeIn("branch.gdb", "pay", "ABCYF1"), "-");

  // The first user's session and module go before makeSession builds those of 店员, whose rights the
  // next call is judged by.
  session.reset();
  module.reset();
  makeSession("店员", "2024-03-05");
  try {
    client::ChangeCustomColumn(true, "pay", "ABCYF2");
    // Without this line a call that answered and changed nothing would pass, since the catch block
    // would simply be skipped.
    ADD_FAILURE() << "answered";
  } catch (const transport::ServerError& e) {
    EXPECT_EQ(e.message(), "对不起，您没有此项操作的权限。");
  }
  EXPECT_EQ(typeIn("darevar.gdb", "pay", "ABCYF2"), "-");
}

}  // namespace
