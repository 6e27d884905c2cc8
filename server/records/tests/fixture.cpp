/*
 * Starts the server's state in a temporary root and binds one session to it, on which the tests
 * call methods and then check the account set. The root has to be filled before startServer opens
 * it, and the session needs the state and local tables that the start leaves behind. The drafts'
 * set-up builds on this with a fixed date and number counter.
 */
#include "fixture.h"

#include "data/rootgen.h"
#include "server/records/wire/methods.h"

#include "common/textformats.h"

namespace recordstest {

void RecordsTest::SetUp() {
  rootgen::ensureRoot(root.path());
  started = host::startServer(root.path(), state, {"127.0.0.1", "SYSDBA", ""});
  ASSERT_EQ(started.outcome, host::StartupResult::Outcome::Ready) << started.message.toStdString();
  records::registerMethods();
  session = std::make_unique<host::Tglasses>(state, *started.localTables, transport::SessionInfo{1, "127.0.0.1", 0});
  session->bindUser("超级用户");
}

QString RecordsTest::call(const QString& method, const QStringList& args) {
  // The marker keeps a call without a reply apart from one that replies with an empty string.
  return session->call(method, args).value_or("<no reply>");
}

records::WriterContext RecordsTest::contextFor(const QString& user) {
  host::LocalTables* local = started.localTables.get();
  // The lookup holds a plain pointer to tables that started owns, so the context must not outlive
  // the fixture. A layout without a row gives no value instead of an empty name.
  return records::WriterContext{
      db(), user,
      [local](const QString& wname, const QString& setname) {
        return local->with([&](db::Connection& c) -> std::optional<QString> {
          auto row = c.queryOne("SELECT etname FROM writeset WHERE wname = ? AND setname = ?", {wname, setname});
          return row ? std::optional<QString>(row->text("etname")) : std::nullopt;
        });
      },
      {}};
}

void RecordsTest::exec(const QString& sql, const QVariantList& params) {
  db::Transaction t(db());
  db().exec(sql, params);
  t.commit();
}

void DraftsFixture::SetUp() {
  RecordsTest::SetUp();
  session->WorkDate = "2024-05-20";
  exec("DELETE FROM systemset WHERE mkey = '自动编号配置' AND name IN ('单据自动编号当前号码', '单据自动编号前缀')");
  exec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (900, '自动编号配置', '单据自动编号当前号码', '6'), "
       "(901, '自动编号配置', '单据自动编号前缀', 'JH')");
}

QString Record(std::initializer_list<std::pair<QString, QString>> items) {
  common::TextItems list;
  for (const auto& [name, value] : items) list.append({name, value});
  return common::BuildRecordText(list);
}

}  // namespace recordstest
