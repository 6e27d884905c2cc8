#include "methods.h"

#include "context.h"
#include "documents.h"
#include "drafts.h"
#include "masterdata.h"
#include "openingbalance.h"
#include "rights.h"

#include "common/replies.h"
#include "platform/transport/errors.h"
#include "server/host/tglasses.h"

namespace records {

namespace {

// The session's account set and operator; target tables from the server's own entry layouts.
WriterContext contextOf(host::Tglasses& s) {
  WriterContext ctx{s.requireDatabase(), s.UserName, {}, {}};
  ctx.layoutTable = [&s](const QString& wname, const QString& setname) {
    return s.local().with([&](db::Connection& c) -> std::optional<QString> {
      const std::optional<db::Row> row = c.queryOne(
          "SELECT etname FROM writeset WHERE wname = ? AND setname = ? ORDER BY rowid LIMIT 1", {wname, setname});
      if (!row) return std::nullopt;
      return row->text("etname");
    });
  };
  ctx.noticeStored = [&s](qint64 id) { s.server().setNewsId(s.AccountSetName, QString::number(id)); };
  return ctx;
}

template <typename F>
std::optional<QString> run(host::Tglasses& s, F&& writer) {
  WriterContext ctx = contextOf(s);
  try {
    return writer(ctx);
  } catch (const WriterError& e) {
    throw transport::RequestError(transport::kind::Method, e.message());
  }
}

using Draft = QString (*)(DraftContext&, const QString&);

// A draft maker on the session: a right refused on the stored source answers as the host refuses
// one; a failure before the maker's transaction is an error carrying the database's message.
std::optional<QString> runDraft(host::Tglasses& s, const QStringList& a, Draft maker) {
  DraftContext ctx{s.requireDatabase(), s.UserName, s.WorkDate, [&s](const QString& r) { return s.HasRight(r); }};
  try {
    return maker(ctx, a.value(0));
  } catch (const DraftRefused&) {
    throw transport::RequestError(transport::kind::Refused, common::reply::kNoRight);
  } catch (const db::Error& e) {
    throw transport::RequestError(transport::kind::Method, QString::fromUtf8(e.what()));
  }
}

void registerDraft(const char* name, Draft maker, const char* right) {
  host::Tglasses::registerMethod(QLatin1String(name), [maker](host::Tglasses& s, const QStringList& a) {
    return runDraft(s, a, maker);
  }, [right](const QStringList&) { return QStringList{QString::fromUtf8(right)}; });
}

}  // namespace

void registerMethods() {
  registerDraft("makemb_query", makemb_query, "业务模板管理权限");
  registerDraft("makeywdj_checkinfo", makeywdj_checkinfo, "业务模板管理权限");
  registerDraft("makejhd_checkinfo", makejhd_checkinfo, "进货订货收货权限");
  registerDraft("makexsd_checkinfo", makexsd_checkinfo, "销售订货发货权限");
  host::Tglasses::registerMethod(QStringLiteral("writeBaseinfo"), [](host::Tglasses& s, const QStringList& a) {
    return run(s, [&](WriterContext& ctx) { return writeBaseinfo(ctx, a[0], a[1], a[2], a[3], a[4]); });
  }, [](const QStringList& a) { return MasterDataRights(a.value(0), a.value(1)); });
  host::Tglasses::registerMethod(QStringLiteral("writebegininfo"), [](host::Tglasses& s, const QStringList& a) {
    return run(s, [&](WriterContext& ctx) { return writebegininfo(ctx, a[0], a[1], a[2], a[3], a[4]); });
  }, [](const QStringList& a) { return OpeningRights(a.value(0)); });
  host::Tglasses::registerMethod(QStringLiteral("writecheckinfo"), [](host::Tglasses& s, const QStringList& a) {
    return run(s, [&](WriterContext& ctx) { return writecheckinfo(ctx, a[0], a[1], a[2], a[3], a[4], a[5], a[6]); });
  }, [](const QStringList& a) { return DocumentRights(a.value(0), a.value(1)); });
}

}  // namespace records
