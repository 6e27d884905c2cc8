/*
 * Turns edits made to rows already read into apply rows and checks what is sent back. Two tests
 * work on rows built in memory, where an edit is compared with the value first read. The third
 * runs a server and client in this process over a temporary shop database: rows are opened, edited
 * and appended in the dataset, seen through the table model, written with applyTo and read again.
 */
#include "fixture.h"

#include "platform/transport/dataset.h"
#include "platform/transport/server.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

using namespace transport;

namespace {

// The second row's price is null on purpose, so edits from and to null can be tested.
OpenResult goods() {
  OpenResult r;
  r.columns = {{"id", "INTEGER"}, {"name", "VARCHAR(40)"}, {"price", "DOUBLE PRECISION"}};
  r.rows = {{qint64(1), "钛架", 12.5}, {qint64(2), "镜片", QVariant()}};
  return r;
}

// Writes must be allowed here, because the last test both applies rows and executes an UPDATE
// through this session.
class Handler : public SessionHandler {
 public:
  explicit Handler(const QString& path) : c_(path) {}
  db::Connection* database() override { return &c_; }
  WriteDecision writeDecision() override { return WriteDecision::allowAll(); }
  std::optional<QString> call(const QString&, const QStringList&) override { return std::nullopt; }

 private:
  db::Connection c_;
};

}  // namespace

TEST(ClientDataset, EditsBecomeApplyRowsWithReadValuesAsOriginals) {
  ClientDataset ds(goods());
  ds.setValue(0, "PRICE", 13.0);
  ds.setValue(0, "price", 14.0);  // the original stays the value as read
  ds.setValue(1, "id", qint64(20));  // a changed key still finds the row by what was read
  ds.setValue(1, "name", "树脂片");
  ds.setValue(1, "name", "镜片");  // back to what was read: nothing to write for it
  const QList<ApplyRow> rows = ds.changes({"id"});
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].key, (QVariantMap{{"id", qint64(1)}}));
  EXPECT_EQ(rows[0].changed, (QVariantMap{{"price", 14.0}}));
  EXPECT_EQ(rows[0].original, (QVariantMap{{"price", 12.5}}));
  EXPECT_EQ(rows[1].key, (QVariantMap{{"id", qint64(2)}}));
  EXPECT_EQ(rows[1].changed, (QVariantMap{{"id", qint64(20)}}));

  // The key edit is undone too: row 1 reads 2 again, not 20.
  ds.cancelChanges();
  EXPECT_FALSE(ds.hasChanges());
  EXPECT_EQ(ds.value(0, "price").toDouble(), 12.5);
  EXPECT_EQ(ds.value(1, 0).toLongLong(), 2);
}

TEST(ClientDataset, NullAndEmptyTextAreDifferentValues) {
  ClientDataset ds(goods());
  // Null over a price read as null is no edit, so nothing is pending yet.
  ds.setValue(1, "price", QVariant());
  EXPECT_FALSE(ds.hasChanges());
  ds.setValue(1, "name", QString(""));
  EXPECT_TRUE(ds.hasChanges());
  ds.setValue(1, "price", 0.0);
  // Index 0 is the first changed row, not dataset row 0, which has no edits here.
  EXPECT_EQ(ds.changes({"id"})[0].original.value("price"), QVariant());
}

TEST(ClientDataset, WritesBackThroughApplyAndShowsThroughTheModel) {
  testsupport::TempDir dir;
  fixture::makeShopDatabase(dir.file("shop.gdb"));
  ServerOptions o;
  o.listen = "127.0.0.1";
  o.port = 0;
  const QString path = dir.file("shop.gdb");
  Server server(o, [path](const SessionInfo&) { return std::make_unique<Handler>(path); });
  server.start();
  ClientConnection c;
  c.connectTo("127.0.0.1", server.port());

  ClientDataset ds;
  ds.open(c, 1, "SELECT id, name, qty FROM goods WHERE id < ? ORDER BY id", {3});
  DatasetModel model(&ds);
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("钛架"));

  ds.setValue(0, "qty", 7);
  const int added = ds.appendRow({9, "眼镜布", 1});
  // The row went into the dataset directly, so the model is reset before it is asked for the new
  // index.
  model.reset();
  EXPECT_EQ(model.data(model.index(added, 1)).toString(), QStringLiteral("眼镜布"));
  ds.applyTo(c, "goods", {"id"});
  EXPECT_FALSE(ds.hasChanges());

  // Without the limit the three goods and the appended id 9 come back; 9 sorts last, at row 3.
  ds.open(c, 1, "SELECT id, name, qty FROM goods ORDER BY id");
  model.reset();
  ASSERT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("7"));
  EXPECT_EQ(model.data(model.index(3, 1)).toString(), QStringLiteral("眼镜布"));

  // Another writer changes the row: the edit stays for the user to see, nothing is written.
  c.execute(1, "UPDATE goods SET qty = 8 WHERE id = 1");
  // The row was read with qty 7 and the database now holds 8, so the original no longer matches.
  ds.setValue(0, "qty", 6);
  EXPECT_THROW(ds.applyTo(c, "goods", {"id"}), ConflictError);
  EXPECT_TRUE(ds.hasChanges());
  EXPECT_EQ(c.open(1, "SELECT qty FROM goods WHERE id = 1").rows[0][0].toInt(), 8);
}
