#include "methods.h"

#include "context.h"
#include "documents.h"
#include "masterdata.h"
#include "openingbalance.h"
#include "rights.h"

#include "platform/transport/errors.h"
#include "server/registry/registry.h"

namespace records {

namespace {

// The session's account set and operator; target tables from the server's own entry layouts.
WriterContext contextOf(registry::CallContext& s) {
  WriterContext ctx{s.requireDatabase(), s.UserName, {}, {}};
  ctx.layoutTable = [&s](const QString& wname, const QString& setname) {
    std::optional<QString> table;
    s.withLocalTables([&](db::Connection& c) {
      const std::optional<db::Row> row = c.queryOne(
          "SELECT etname FROM writeset WHERE wname = ? AND setname = ? ORDER BY rowid LIMIT 1", {wname, setname});
      if (row) table = row->text("etname");
    });
    return table;
  };
  ctx.noticeStored = [&s](qint64 id) { s.noticeStored(id); };
  return ctx;
}

template <typename F>
std::optional<QString> run(registry::CallContext& s, F&& writer) {
  WriterContext ctx = contextOf(s);
  try {
    return writer(ctx);
  } catch (const WriterError& e) {
    throw transport::RequestError(transport::kind::Method, e.message());
  }
}

}  // namespace

void registerMethods() {
  registry::registerMethod(QStringLiteral("writeBaseinfo"), [](registry::CallContext& s, const QStringList& a) {
    return run(s, [&](WriterContext& ctx) { return writeBaseinfo(ctx, a[0], a[1], a[2], a[3], a[4]); });
  }, [](const QStringList& a) { return MasterDataRights(a.value(0), a.value(1)); });
  registry::registerMethod(QStringLiteral("writebegininfo"), [](registry::CallContext& s, const QStringList& a) {
    return run(s, [&](WriterContext& ctx) { return writebegininfo(ctx, a[0], a[1], a[2], a[3], a[4]); });
  }, [](const QStringList& a) { return OpeningRights(a.value(0)); });
  registry::registerMethod(QStringLiteral("writecheckinfo"), [](registry::CallContext& s, const QStringList& a) {
    return run(s, [&](WriterContext& ctx) { return writecheckinfo(ctx, a[0], a[1], a[2], a[3], a[4], a[5], a[6]); });
  }, [](const QStringList& a) { return DocumentRights(a.value(0), a.value(1)); });
}

}  // namespace records
