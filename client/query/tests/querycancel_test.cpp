// Esc while the query window's run waits for the server: the statement stops on the server, the
// window closes with no rows of the run, and the connection's session serves the next request at once.
#include "../../tests/demoshopfixture.h"
#include "querywindow.h"

#include "client/session/session.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

class QueryCancelTest : public DemoShopTest {
 protected:
  // 库存查询 with one more table that steps for minutes before it gives no row.
  void slowStockQuery() {
    db::Connection local(client::readsetPath());
    local.exec("INSERT INTO readset (rname, setname, ord, etname, ifr) VALUES ('库存查询', '查询表名', 3, ?, 'true')",
               {"(WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 4000000000) "
                "SELECT x FROM n WHERE x = 0) slowrows"});
  }
  void plainStockQuery() {
    db::Connection(client::readsetPath()).exec("DELETE FROM readset WHERE rname='库存查询' AND etname LIKE '%slowrows'");
  }
};

TEST_F(QueryCancelTest, EscOrCloseDuringALongRunStopsTheStatementAndClosesTheWindowEmpty) {
  struct Case {
    const char* name;
    std::function<void(TFquery*)> giveUp;
  };
  const Case cases[] = {
      {"Esc", [](TFquery* q) { QTest::keyClick(q, Qt::Key_Escape); }},
      {"close", [](TFquery* q) { q->close(); }},
  };
  slowStockQuery();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto q = querytest::openQuery(main.get(), "库存查询");
    ASSERT_TRUE(q->isVisible());
    messages->clear();
    bool duringRun = false;
    QTimer::singleShot(0, q.get(), [&] {
      duringRun = !q->isEnabled() && QApplication::overrideCursor() != nullptr;
      c.giveUp(q.get());
    });
    q->SpeedButton1->click();
    EXPECT_TRUE(duringRun);
    EXPECT_FALSE(q->isVisible());
    EXPECT_TRUE(querytest::gridRows(*q).isEmpty());
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(q->isEnabled());
    // The same session answers at once: its statement has stopped.
    EXPECT_EQ(serverRow("select 1 + 1"), QStringList{"2"});
    EXPECT_EQ(server->sessionCount(), 1);
    EXPECT_FALSE(connection().cancelled());
  }

  // The next run of the window goes through on the same connection.
  plainStockQuery();
  auto q = querytest::openQuery(main.get(), "库存查询");
  q->SpeedButton1->click();
  EXPECT_TRUE(q->isVisible());
  EXPECT_FALSE(querytest::gridRows(*q).isEmpty());
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
}

}  // namespace
