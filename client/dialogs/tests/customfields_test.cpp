// Field numbers and column names of custom fields, on a fresh root's local systemset.
#include "client/dialogs/customfields.h"
#include "data/rootgen.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class CustomFieldsTest : public ::testing::Test {
 protected:
  testsupport::TempDir root;
  std::unique_ptr<db::Connection> local;
  void SetUp() override {
    rootgen::ensureRoot(root.path());
    local = std::make_unique<db::Connection>(QDir(root.path()).filePath("data/systemset.db"));
  }
  QString stored(const QString& mkey, const QString& name) {
    const auto r = local->queryOne("SELECT id, f_value FROM systemset WHERE mkey = ? AND name = ?", {mkey, name});
    return r ? r->text("id") + "|" + r->text("f_value") : QString("-");
  }
};

TEST_F(CustomFieldsTest, NumbersFollowTheLocalCounterAndPassOverTakenColumns) {
  local->exec("DELETE FROM systemset WHERE mkey = '新增字段' OR (mkey = '标识' AND name = 'systemset')");
  // The first field of an installation without the counter row either.
  EXPECT_EQ(dialogs::takeCustomFieldNumber(*local, {}), 1);
  EXPECT_EQ(stored("标识", "systemset"), "1|2");
  EXPECT_EQ(stored("新增字段", "字段号"), "2|1");
  EXPECT_EQ(dialogs::customFieldColumn(1, "零售客户录入", "手填"), "ABC1");

  // With a counter row the new row takes its next id.
  local->exec("DELETE FROM systemset WHERE mkey = '新增字段'");
  local->exec("UPDATE systemset SET f_value = '40' WHERE mkey = '标识' AND name = 'systemset'");
  EXPECT_EQ(dialogs::takeCustomFieldNumber(*local, {}), 1);
  EXPECT_EQ(stored("新增字段", "字段号"), "41|1");

  // The prescription columns are passed over and stay used.
  local->exec("UPDATE systemset SET f_value = '71' WHERE mkey = '新增字段'");
  const auto prescription = [](int n) { return n >= 72 && n <= 85; };
  EXPECT_EQ(dialogs::takeCustomFieldNumber(*local, prescription), 86);
  EXPECT_EQ(stored("新增字段", "字段号"), "41|86");
  EXPECT_EQ(dialogs::takeCustomFieldNumber(*local, prescription), 87);

  // Pay items are real columns named by their kind.
  EXPECT_EQ(dialogs::customFieldColumn(7, "工资录入", "应扣项目"), "ABCYK7");
  EXPECT_EQ(dialogs::customFieldColumn(8, "工资录入", "应发项目"), "ABCYF8");

  // A stored number that does not parse takes nothing and changes nothing.
  local->exec("UPDATE systemset SET f_value = 'x' WHERE mkey = '新增字段'");
  EXPECT_EQ(dialogs::takeCustomFieldNumber(*local, {}), 0);
  EXPECT_EQ(stored("新增字段", "字段号"), "41|x");
}

}  // namespace
