// The pieces every row action shares: the statement's own keywords, the scope of a result and a
// list of keys reaching rows of another statement, the row key, and Fquery kept across windows.
#include "client/query/querysql.h"
#include "client/query/rowkey.h"
#include "client/query/sqlscan.h"
#include "client/query/tfquery.h"
#include "client/widgets/stringgrid.h"
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "testsupport/tempdir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The search ignores case and finds a word only where it stands alone at parenthesis depth zero,
// outside quotes, brackets, backticks and comments. Letters beyond ASCII also count as part of a
// word, so 仓库where is one name. In "select a from t where b=1" the text before the keyword is 16
// characters long, hence 16.
TEST(StatementKeywords, OnlyTheStatementsOwnWordsCount) {
  struct Case {
    const char* sql;
    const char* word;
    int at;  // -1: none
  } cases[] = {
      {"select a from t where b=1", "where", 16},
      {"SELECT a FROM t WHERE b=1", "where", 16},
      {"select a from t Where b=1", "WHERE", 16},
      {"select a from t", "where", -1},
      {"select 'where' from t", "where", -1},
      {"select a from t where name='Wright'", "right", -1},
      {"select a from t where name='it''s where'", "where", 16},
      {"select \"where\" from t", "where", -1},
      {"select [left] from t", "left", -1},
      {"select `from` from t", "from", 14},
      {"select leftnum, rightnum from t", "left", -1},
      {"select a.left_x from t", "left", -1},
      {"select 仓库where from t", "where", -1},
      {"select (select max(id) from e where e.d=1) from t", "where", -1},
      {"select (select max(id) from e where e.d=1) from t", "from", 43},
      {"select a from t where b in (select c from u where d=1)", "where", 16},
      {"select a from t left join u on u.id=t.uid where x=1", "left", 16},
      {"select a from t -- where\n where b=1", "where", 26},
      {"select a /* where */ from t", "where", -1},
      {"select a from t right outer join u on 1", "right", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // The position counts QString characters, not UTF-8 bytes, because the statement is converted
    // before the search.
    EXPECT_EQ(query::topLevelWord(QString::fromUtf8(c.sql), QString::fromUtf8(c.word)), c.at);
  }
}

// These helpers cut or rewrite at the positions of the statement's own keywords, so a name like
// leftnum or a literal like 'Wright' must not move the cut.
TEST(StatementKeywords, CutsAndTurnsAtTheOwnWords) {
  // The outer where comes first; the second one sits inside the subquery, and 'Wright' contains
  // right without being the keyword.
  const QString wage = "select e.name from employee e, pay where pay.bmid=(select id from dept where name='Wright') and e.id=pay.eid";
  EXPECT_EQ(query::conditionPart(wage), "where pay.bmid=(select id from dept where name='Wright') and e.id=pay.eid");
  EXPECT_EQ(query::cutAtWhereOrLeft(wage), "select e.name from employee e, pay ");
  // Whichever of the two words comes first ends the result: here left precedes where, so the join
  // goes as well. The space before the cut stays.
  EXPECT_EQ(query::cutAtWhereOrLeft("select leftnum from t left join u on 1 where a=1"), "select leftnum from t ");
  EXPECT_EQ(query::cutAtWhereOrLeft("select a from t"), "select a from t");
  EXPECT_EQ(query::conditionPart("select a from t"), "");
  // Only the join keyword changes, and it is written in lower case; the column rightnum and the
  // literal 'right' keep their text.
  EXPECT_EQ(query::rightToLeft("select rightnum from t RIGHT join u on 1 where n='right'"),
            "select rightnum from t left join u on 1 where n='right'");
  EXPECT_EQ(query::rightToLeft("select a from t"), "select a from t");
}

// The term is added in place, with "and" if the level where the text ends already has a where,
// otherwise with "where". An unclosed parenthesis makes the subquery that level, so the outer
// where does not count there.
TEST(StatementKeywords, AppendTermJoinsTheLevelItEndsIn) {
  struct Case {
    const char* text;
    const char* out;
  } cases[] = {
      {"select a from t", "select a from t where x=1"},
      {"select a from t where b=1", "select a from t where b=1 and x=1"},
      {"select a from t WHERE b=1", "select a from t WHERE b=1 and x=1"},
      {"select a from t where name='Wright'", "select a from t where name='Wright' and x=1"},
      {"select somewhere from t", "select somewhere from t where x=1"},
      {"select a from t where n='no where'", "select a from t where n='no where' and x=1"},
      // A subquery with its own condition is not the statement's.
      {"select a from t, (select id from u where k=2) v", "select a from t, (select id from u where k=2) v where x=1"},
      // A subquery left open for the terms takes them in its own level.
      {"select a from t where id in (select tid from u", "select a from t where id in (select tid from u where x=1"},
      {"select a from t where id in (select tid from u where k=2", "select a from t where id in (select tid from u where k=2 and x=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString text = QString::fromUtf8(c.text);
    query::appendTerm(text, "x=1");
    EXPECT_EQ(text, QString::fromUtf8(c.out));
  }
}

// Both tests work on one database file built once for the suite, so each inserts its own range of
// ids: 801 to 803 and 811 to 813.
class TemplateStatements : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    rootgen::buildTemplate(QDir(dir_->path()).filePath("template.gdb"));
  }
  static void TearDownTestSuite() { delete dir_; }
  static QString path() { return QDir(dir_->path()).filePath("template.gdb"); }
  // Static because the suite's set-up and tear-down run without a test object.
  static testsupport::TempDir* dir_;
};
testsupport::TempDir* TemplateStatements::dir_ = nullptr;

// The scope keeps the statement from its own from onwards and puts the key in place of the select
// list, so an update of one table can reach exactly the rows a joined query listed.
TEST_F(TemplateStatements, AResultScopeReachesTheResultsRowsThroughItsOwnFromListAndCondition) {
  db::Connection c(path());
  c.exec("INSERT INTO goods (id, number, name, class) VALUES (801, 'A1', 'Wright 镜架', '/镜架'), (802, 'A2', '镜布', '/其它'), "
         "(803, 'A3', '镜片', '/镜片')");
  c.exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber) VALUES (901, 1, 801, 2), (902, 1, 802, 0), (903, 2, 803, 5)");
  // Goods 802 drops out because its stock is 0. 801 and 803 have stock, and their classes belong
  // to goods numbered A1 and A3, which the subquery finds.
  const QString current =
      "select goods.id, goods.name from goods, storegoods where storegoods.goodsid=goods.id and storegoods.kcnumber>0 "
      "and goods.name<>'where' and goods.class in (select class from goods where number like 'A%')";
  const QString scope = query::resultScope("goods.id", current);
  EXPECT_EQ(scope, "goods.id in (select goods.id from goods, storegoods where storegoods.goodsid=goods.id and storegoods.kcnumber>0 "
                   "and goods.name<>'where' and goods.class in (select class from goods where number like 'A%'))");
  // The value 7 marks the rows the scope reached, to be read back below.
  const QString update = "update goods set uplimit=7 where " + scope;
  c.exec(update);
  QStringList changed;
  for (const db::Row& r : c.query("select id from goods where uplimit=7 order by id")) changed << r.text("id");
  EXPECT_EQ(changed, (QStringList{"801", "803"}));
  // Without a condition the action reaches every row: no term.
  EXPECT_EQ(query::resultScope("goods.id", "select goods.id from goods"), "");
  EXPECT_EQ(query::resultScope("goods.id", ""), "");
}

// However many keys there are, the statement has one placeholder, bound to a JSON array that
// json_each unfolds into rows.
TEST_F(TemplateStatements, ListedKeysAreOneBoundValue) {
  db::Connection c(path());
  c.exec("INSERT INTO goods (id, number, name, class) VALUES (811, 'B1', 'x', '/其它'), (812, 'B2', 'y', '/其它'), "
         "(813, 'B3', 'z', '/其它')");
  const QString sql = "select id from goods where " + query::listedKeysTerm("goods.id") + " order by id";
  EXPECT_EQ(sql, "select id from goods where goods.id in (select value from json_each(?)) order by id");
  // Numeric keys become JSON numbers, which compare equal to integer ids. Other text stays one
  // quoted string, compared as a value and not read as SQL, so it matches no row here.
  const QString keys = query::listedKeysValue({"811", "813", "0 or 1=1"});
  EXPECT_EQ(keys, "[811,813,\"0 or 1=1\"]");
  QStringList got;
  for (const db::Row& r : c.query(sql, {keys})) got << r.text("id");
  EXPECT_EQ(got, (QStringList{"811", "813"}));
  // No keys means no rows, unlike an empty result scope, which leaves the action unrestricted.
  EXPECT_EQ(query::listedKeysValue({}), "[]");
  EXPECT_TRUE(c.query(sql, {query::listedKeysValue({})}).empty());
}

// A row counts only if it lies below the header and within the grid, and both its key and its row
// number, in the last fixed column, are filled. The key is trimmed, so " 7 " gives 7; rowId also
// needs it to be numeric, so 类别/镜片 is a key without an id.
TEST(RowKey, OnlyADataRowWithAKeyCounts) {
  widgets::StringGrid g;
  g.setColCount(4);
  g.setRowCount(6);
  g.setFixedCols(2);  // the key, 行号
  auto row = [&](int r, const QString& key, const QString& number) {
    g.setCell(0, r, key);
    g.setCell(1, r, number);
  };
  row(1, "12", "1");
  row(2, "类别/镜片", "2");
  row(3, "", "3");
  row(4, "15", "");
  row(5, " 7 ", "5");
  struct Case {
    int row;
    std::optional<QString> key;
    std::optional<qint64> id;
  } cases[] = {
      {1, "12", 12}, {2, "类别/镜片", std::nullopt}, {3, std::nullopt, std::nullopt}, {4, std::nullopt, std::nullopt},
      {5, "7", 7},   {0, std::nullopt, std::nullopt}, {9, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(query::rowKey(g, c.row), c.key);
    EXPECT_EQ(query::rowId(g, c.row), c.id);
  }
  // The column comes first, as in setCell: this is row 1 with key 12. Row 2 would give no id.
  g.setCurrent(2, 1);
  EXPECT_EQ(query::currentId(g), 12);
  g.setFixedCols(0);  // no result column: nothing is a row
  EXPECT_EQ(query::rowKey(g, 1), std::nullopt);
}

// Constructing a window already points Fquery at it, without show, and destroying it brings back
// the one before. The first check relies on no window being left alive by an earlier test.
TEST(ShownQueryWindow, FqueryNamesTheWindowShownAndComesBack) {
  EXPECT_EQ(Fquery, nullptr);
  auto outer = std::make_unique<TFquery>();
  EXPECT_EQ(Fquery, outer.get());
  {
    // Declared before the inner window so that it is destroyed after it: the outer window is put
    // back last, whatever the inner one left in Fquery.
    const query::KeepFquery kept;
    auto inner = std::make_unique<TFquery>();
    EXPECT_EQ(Fquery, inner.get());
    Fquery = nullptr;  // a window that forgot to put it back
  }
  EXPECT_EQ(Fquery, outer.get());
  {
    // Without the keeper, the window's own destruction has to restore the outer one.
    auto inner = std::make_unique<TFquery>();
    EXPECT_EQ(Fquery, inner.get());
  }
  EXPECT_EQ(Fquery, outer.get());
  outer.reset();
  EXPECT_EQ(Fquery, nullptr);
}

}  // namespace
