// The present form of the movement sums, known by its columns whatever the text around them says.
#include "common/movementsums.h"
#include "common/sqltext.h"

#include <gtest/gtest.h>

namespace {

TEST(MovementSumsForm, ThePresentFormIsKnownByItsColumnsNotByItsText) {
  const QString earlier = common::MovementSumsEarlierCreateSql();
  QString present = common::MovementSumsCreateSql();
  // SQLite stores a table's create text without IF NOT EXISTS, so this gives the text as a schema
  // would hold it.
  present.replace(QStringLiteral("IF NOT EXISTS "), QString());
  struct Form {
    const char* what;
    QString sql;
    bool present;
  };
  // QString::replace edits in place, so each edited case works on a copy and leaves present and
  // earlier whole for the next. The searched texts must match the create texts down to their
  // spaces: a replace that finds nothing changes nothing.
  const std::vector<Form> forms{
      {"the present form", present, true},
      {"the present form quoted, commented, in other case",
       QString(present).replace(QStringLiteral("span "), QStringLiteral("\"SPAN\" /* the months, (a, b) */ ")).replace(QStringLiteral("period "),
                                                                                                                        QStringLiteral("-- keys\n[period] ")),
       true},
      {"the earlier form", earlier, false},
      {"the earlier form naming span in comments",
       QString(earlier).replace(QStringLiteral("yearly "), QStringLiteral("/* span */ yearly -- span\n ")), false},
      {"the earlier form naming span in a default",
       QString(earlier).replace(QStringLiteral("period    TEXT NOT NULL"), QStringLiteral("period TEXT NOT NULL DEFAULT 'span'")), false},
      {"a column more", QString(present).replace(QStringLiteral("outlines  INTEGER NOT NULL,"), QStringLiteral("outlines INTEGER NOT NULL, stock REAL,")),
       false},
      {"a column less", QString(present).replace(QStringLiteral("outlines  INTEGER NOT NULL,"), QString()), false},
      {"no table", QString(), false},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(common::IsPresentMovementSums(f.sql), f.present) << f.sql.toStdString();
  }
  // The order of the columns counts here as well as their names.
  EXPECT_EQ(common::MovementSumsColumns(),
            QStringList({"span", "period", "goodsid", "djtype", "chstoreid", "jhstoreid", "jpstoreid", "number", "rknumber", "rkmoney", "cknumber",
                         "ckmoney", "lines", "inlines", "outlines"}));
}

TEST(MovementSumsForm, ACreateTableTextGivesItsColumnsAndNoConstraint) {
  // Only commas at the outermost level part the columns: the parentheses of DEFAULT, the comma
  // within 'x,y' and the column lists of the constraints add no names, and "b c" comes back
  // without its quotes.
  EXPECT_EQ(common::CreateTableColumns("CREATE TABLE t (a INTEGER DEFAULT (1 + 2), \"b c\" TEXT CHECK (b IN ('x,y')), "
                                       "CONSTRAINT k PRIMARY KEY (a), UNIQUE (a, \"b c\"), CHECK (a > 0), FOREIGN KEY (a) REFERENCES u (id))"),
            QStringList({"a", "b c"}));
  // Lower case keywords, columns without a type and words after the closing parenthesis are all
  // accepted.
  EXPECT_EQ(common::CreateTableColumns("create table t(x, y) without rowid"), QStringList({"x", "y"}));
  EXPECT_TRUE(common::CreateTableColumns("CREATE TABLE t (a, b").isEmpty());  // never closed
  // A list in parentheses is not enough by itself: without CREATE TABLE before it, no columns are
  // given.
  EXPECT_TRUE(common::CreateTableColumns("SELECT (a, b)").isEmpty());
}

}  // namespace
