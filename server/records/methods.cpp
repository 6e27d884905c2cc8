/*
 * Connects the record writers and draft makers to the registry, so that a client's call runs with
 * the session's database, user and rights behind it. registerMethods hands over a handler for each
 * name and, for methods, a callback that works out the rights from the arguments sent. The
 * handlers build a context from the session, call the writer and turn its known exceptions into
 * RequestError, which pairs a kind of failure with a message. The op setgoodsnumber is registered
 * without such a callback and checks its rights itself.
 */
#include "methods.h"

#include "context.h"
#include "documents.h"
#include "drafts.h"
#include "goodsnumber.h"
#include "masterdata.h"
#include "openingbalance.h"
#include "rights.h"

#include "common/ean.h"
#include "common/replies.h"
#include "platform/transport/errors.h"
#include "server/registry/registry.h"

namespace records {

namespace {

// The session's account set and operator; target tables from the server's own entry layouts.
WriterContext contextOf(registry::CallContext& s) {
  // The callbacks set below hold the session by reference, so the context must not outlive the
  // call; run keeps it as a local variable.
  WriterContext ctx{s.requireDatabase(), s.UserName, {}, {}};
  ctx.layoutTable = [&s](const QString& wname, const QString& setname) {
    std::optional<QString> table;
    s.withLocalTables([&](db::Connection& c) {
      // Without a matching layout row the table stays nullopt, which tells the writer that the
      // kind has no target. If several rows match, the lowest rowid wins.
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
    // WriterError is the one exception translated here; anything else a writer throws passes
    // through to the registry's caller.
    throw transport::RequestError(transport::kind::Method, e.message());
  }
}

using Draft = QString (*)(DraftContext&, const QString&);

// A draft maker on the session: a right refused on the stored source answers as the host refuses
// one; a failure before the maker's transaction is an error carrying the database's message.
std::optional<QString> runDraft(registry::CallContext& s, const QStringList& a, Draft maker) {
  DraftContext ctx{s.requireDatabase(), s.UserName, s.WorkDate, [&s](const QString& r) { return s.HasRight(r); }};
  try {
    return maker(ctx, a.value(0));
  } catch (const DraftRefused&) {
    throw transport::RequestError(transport::kind::Refused, common::reply::kNoRight);
  } catch (const db::Error& e) {
    throw transport::RequestError(transport::kind::Method, QString::fromUtf8(e.what()));
  }
}

// The lambda keeps the pointer to the right and not its text, so the pointer must stay valid as
// long as the registration; string literals do.
void registerDraft(const char* name, Draft maker, const char* right) {
  registry::registerMethod(QLatin1String(name), [maker](registry::CallContext& s, const QStringList& a) {
    return runDraft(s, a, maker);
  }, [right](const QStringList&) { return QStringList{QString::fromUtf8(right)}; });
}

// The label printing's EAN number of one goods: {goodsid, number} in, {reply: "true"} out.
QCborMap setgoodsnumber(registry::CallContext& s, const QCborMap& request) {
  using transport::RequestError;
  namespace kind = transport::kind;
  // Either right is enough. The test comes before the fields are read, so a user with neither is
  // refused even when the request is malformed.
  if (!s.HasRight(QStringLiteral("进货单录入权限")) && !s.HasRight(QStringLiteral("商品录入权限")))
    throw RequestError(kind::Refused, common::reply::kNoRight);
  const QCborValue id = request.value(QStringLiteral("goodsid"));
  const QCborValue number = request.value(QStringLiteral("number"));
  // A missing field reads as an undefined value and fails here too. A number sent as a CBOR
  // integer is also refused, since the digits must arrive as text.
  if (!id.isInteger() || !number.isString())
    throw RequestError(kind::Invalid, QStringLiteral("setgoodsnumber needs goodsid (an integer) and number (a text)"));
  switch (setGoodsNumber(s.requireDatabase(), id.toInteger(), number.toString())) {
    case GoodsNumberOutcome::Stored:
      break;
    case GoodsNumberOutcome::NoGoods:
      throw RequestError(kind::Method, QStringLiteral("没有这个商品。"));
    case GoodsNumberOutcome::NotEan:
    case GoodsNumberOutcome::Taken:
      // The message asks the user to keep the first 7 or 12 digits unique.
      throw RequestError(kind::Refused, common::kEanSevenOrTwelve);
  }
  QCborMap reply;
  reply.insert(QStringLiteral("reply"), QStringLiteral("true"));
  return reply;
}

}  // namespace

void registerMethods() {
  registry::registerOp(QStringLiteral("setgoodsnumber"), setgoodsnumber);
  registerDraft("makemb_query", makemb_query, "业务模板管理权限");
  registerDraft("makeywdj_checkinfo", makeywdj_checkinfo, "业务模板管理权限");
  registerDraft("makejhd_checkinfo", makejhd_checkinfo, "进货订货收货权限");
  registerDraft("makexsd_checkinfo", makexsd_checkinfo, "销售订货发货权限");
  registry::registerMethod(QStringLiteral("writeBaseinfo"), [](registry::CallContext& s, const QStringList& a) {
    return run(s, [&](WriterContext& ctx) { return writeBaseinfo(ctx, a[0], a[1], a[2], a[3], a[4]); });
  }, [](const QStringList& a) { return MasterDataRights(a.value(0), a.value(1)); });
  registry::registerMethod(QStringLiteral("writebegininfo"), [](registry::CallContext& s, const QStringList& a) {
    return run(s, [&](WriterContext& ctx) { return writebegininfo(ctx, a[0], a[1], a[2], a[3], a[4]); });
  }, [](const QStringList& a) { return OpeningRights(a.value(0)); });
  // For a deletion DocumentRights names no right, because the right then depends on the type of
  // the stored document, which DocumentDeleteRefusal looks up.
  registry::registerMethod(QStringLiteral("writecheckinfo"), [](registry::CallContext& s, const QStringList& a) {
    return run(s, [&](WriterContext& ctx) { return writecheckinfo(ctx, a[0], a[1], a[2], a[3], a[4], a[5], a[6]); });
  }, [](const QStringList& a) { return DocumentRights(a.value(0), a.value(1)); });
}

}  // namespace records
