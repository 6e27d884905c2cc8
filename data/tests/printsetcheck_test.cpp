#include "data/printsetcheck.h"
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(PrintsetCheck, ShippedLayoutsHoldAndFaultyRowsAreNamed) {
  testsupport::TempDir data;
  rootgen::buildLocalTable(data.path(), "printset");
  const QStringList shipped = layoutcheck::checkPrintset(data.path());
  EXPECT_TRUE(shipped.isEmpty()) << shipped.join('\n').toStdString();

  struct Case {
    const char* values;  // pname, setname, cfname, efname, ptype, ifp, pagesize, way, fontstyle
    const char* expected;
  } cases[] = {
      {"'甲', '中部', '', '', '', '', '', '', ''", "unknown row kind"},
      {"'甲', '上部', '备注', '', '名+值', '是', '', '', ''", "ifp must be true or false"},
      {"'甲', '上部', '光度', '', '名+行', 'true', '', '', ''", "kind 名+行 does not print in 上部"},
      {"'甲', '表格', '金额', '', '', 'true', '', '', ''", "needs its data column"},
      {"'甲', '不打印表头', '', 'false', '', '', '', '', ''", "exists only while on"},
      {"'甲', '打印纸', '', '', '', '', 'Letter', '纵向', ''", "unknown paper Letter"},
      {"'甲', '打印纸', '', '', '', '', 'A4', '竖', ''", "way must be"},
      {"'甲', '大标题', '', '', '', '', '', '', 'fsitalicfsbold'", "unknown font style"},
  };
  for (const Case& c : cases) {
    {
      db::Connection printset(QDir(data.path()).filePath("printset.db"));
      printset.exec("DELETE FROM printset");
      printset.exec(QString("INSERT INTO printset (pname, setname, cfname, efname, ptype, ifp, pagesize, way, fontstyle) "
                            "VALUES (%1)").arg(QString::fromUtf8(c.values)));
    }
    const QString found = layoutcheck::checkPrintset(data.path()).join('\n');
    EXPECT_TRUE(found.contains(QString::fromUtf8(c.expected))) << c.expected << "\n" << found.toStdString();
  }
}

}  // namespace
