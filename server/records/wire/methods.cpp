#include "methods.h"

#include "common/diskfull.h"
#include "common/ean.h"
#include "common/replies.h"
#include "platform/db/diskfull.h"
#include "platform/transport/errors.h"
#include "platform/transport/providersql.h"
#include "server/records/context.h"
#include "server/records/documents.h"
#include "server/records/drafts.h"
#include "server/records/goodsnumber.h"
#include "server/records/markorder.h"
#include "server/records/masterdata.h"
#include "server/records/openingbalance.h"
#include "server/records/rights.h"
#include "server/registry/registry.h"

namespace records {

namespace {

// The session's account set and operator; target tables from the server's own entry layouts.
WriterContext contextOf(registry::CallContext& s, const QString& method, bool& logged) {
  WriterContext ctx{s.requireDatabase(), s.UserName, {}, {}, {}};
  ctx.failed = [method, &logged](const QString& cause) {
    registry::logFailure(method, QString(), cause);
    logged = true;
  };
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

// Every refusal and failure leaves one line in the server's log: the writer's own cause when it gave
// one, else what the client is answered.
template <typename F>
std::optional<QString> run(registry::CallContext& s, const QString& method, F&& writer) {
  bool logged = false;
  WriterContext ctx = contextOf(s, method, logged);
  try {
    std::optional<QString> reply = writer(ctx);
    if (!logged && reply == kFalseText) registry::logFailure(method, QString(), QStringLiteral("answered \"false\""));
    return reply;
  } catch (const WriterError& e) {
    if (!logged) registry::logFailure(method, QString(), e.message());
    throw transport::RequestError(transport::kind::Method, e.message());
  } catch (const db::Error& e) {
    // A set another writer held past the busy timeout: the busy error, which the windows show in
    // their own words.
    if (e.isBusy()) registry::failBusy(method, QString());
    throw;
  }
}

using Draft = std::function<QString(DraftContext&, const QStringList& args)>;

// A draft maker on the session. Client text is read through the transport's guarded reader only.
// A right refused on the stored source answers as the host refuses one; a full disk and a held set as
// the writers answer them, wherever they meet the maker; any other failure before the maker's
// transaction is an error carrying the database's (or the reader's, or the numbering's) message. Every
// refusal and failure leaves one line in the server's log, as the writers' do.
std::optional<QString> runDraft(registry::CallContext& s, const QString& method, const QStringList& a, const Draft& maker) {
  db::Connection& c = s.requireDatabase();
  const QueryReader reader = [&c](const QString& sql) {
    // The client sends its result's statement, empty while its query has not run.
    if (sql.trimmed().isEmpty()) throw QueryFailed(QStringLiteral("查询尚未执行").toStdString());
    try {
      return transport::GuardedReader(c).rows(sql);
    } catch (const transport::RequestError& e) {
      throw QueryFailed(e.message().toStdString());
    }
  };
  bool logged = false;
  DraftContext ctx{c, s.UserName, s.WorkDate, [&s](const QString& r) { return s.HasRight(r); }, reader,
                   [&method, &logged](const QString& cause) {
                     registry::logFailure(method, QString(), cause);
                     logged = true;
                   },
                   s.draftKept()};
  const auto fail = [&](const QString& message) -> std::optional<QString> {
    if (!logged) registry::logFailure(method, QString(), message);
    throw transport::RequestError(transport::kind::Method, message);
  };
  try {
    std::optional<QString> reply = maker(ctx, a);
    if (!logged && reply == kFalseText) registry::logFailure(method, QString(), QStringLiteral("answered \"false\""));
    return reply;
  } catch (const DraftRefused&) {
    throw transport::RequestError(transport::kind::Refused, common::reply::kNoRight);
  } catch (const WriterError& e) {
    return fail(e.message());
  } catch (const db::Error& e) {
    if (e.isBusy()) registry::failBusy(method, QString());
    return fail(db::isDiskFull(e) ? common::reply::kDiskFull : QString::fromUtf8(e.what()));
  } catch (const std::runtime_error& e) {  // QueryFailed, a counter the numbering refuses
    return fail(QString::fromUtf8(e.what()));
  }
}

void registerDraft(const char* name, Draft maker, registry::MethodRights rights) {
  const QString method = QLatin1String(name);
  registry::registerMethod(method, [method, maker](registry::CallContext& s, const QStringList& a) {
    return runDraft(s, method, a, maker);
  }, std::move(rights));
}

// Any one of the rights suffices.
registry::MethodRights anyOf(QStringList rights) {
  return [rights](const QStringList&) { return rights; };
}

// The maker of one text argument.
Draft onText(QString (*maker)(DraftContext&, const QString&)) {
  return [maker](DraftContext& ctx, const QStringList& a) { return maker(ctx, a.value(0)); };
}

// The purchase from a query: the right of the query it was made from.
QStringList purchaseQueryRights(const QStringList& a) {
  const QString alarm = QStringLiteral("库存下限报警权限"), sales = QStringLiteral("商品销售查询权限");
  if (a.value(1) == QStringLiteral("库存下限报警")) return {alarm};
  if (a.value(1) == QStringLiteral("商品销售查询")) return {sales};
  return {alarm, sales};
}

// The label printing's EAN number of one goods: {goodsid, number} in, {reply: "true"} out.
QCborMap setgoodsnumber(registry::CallContext& s, const QCborMap& request) {
  using transport::RequestError;
  namespace kind = transport::kind;
  if (!s.HasRight(QStringLiteral("进货单录入权限")) && !s.HasRight(QStringLiteral("商品录入权限")))
    throw RequestError(kind::Refused, common::reply::kNoRight);
  const QCborValue id = request.value(QStringLiteral("goodsid"));
  const QCborValue number = request.value(QStringLiteral("number"));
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

// The order lists' 标记为已执行: {orderid} in, {reply: "true"} for an order (executed now or before),
// {reply: "false"} for any other id, which changes nothing.
QCborMap markorder(registry::CallContext& s, const QCborMap& request) {
  using transport::RequestError;
  namespace kind = transport::kind;
  if (!s.HasRight(QStringLiteral("进货订货收货权限")) && !s.HasRight(QStringLiteral("销售订货发货权限")))
    throw RequestError(kind::Refused, common::reply::kNoRight);
  const QCborValue id = request.value(QStringLiteral("orderid"));
  if (!id.isInteger()) throw RequestError(kind::Invalid, QStringLiteral("markorder needs orderid (an integer)"));
  db::Connection& c = s.requireDatabase();
  if (const std::optional<QString> refusal = MarkOrderRefusal(c, s.UserName, id.toInteger()))
    throw RequestError(kind::Refused, *refusal);
  QCborMap reply;
  reply.insert(QStringLiteral("reply"),
               markOrderExecuted(c, id.toInteger()) == MarkOrderOutcome::Marked ? QStringLiteral("true") : QStringLiteral("false"));
  return reply;
}

}  // namespace

void registerMethods() {
  registerDraft("makemb_query", onText(makemb_query), anyOf({QStringLiteral("业务模板管理权限")}));
  registerDraft("makeywdj_checkinfo", onText(makeywdj_checkinfo), anyOf({QStringLiteral("业务模板管理权限")}));
  registerDraft("makejhd_checkinfo", onText(makejhd_checkinfo), anyOf({QStringLiteral("进货订货收货权限")}));
  registerDraft("makexsd_checkinfo", onText(makexsd_checkinfo), anyOf({QStringLiteral("销售订货发货权限")}));
  registerDraft("makejhd_query", [](DraftContext& ctx, const QStringList& a) {
    return makejhd_query(ctx, a.value(0), a.value(1));
  }, purchaseQueryRights);
  registerDraft("makedbd_query", onText(makedbd_query),
                anyOf({QStringLiteral("库存上限报警权限"), QStringLiteral("库存下限报警权限")}));
  registerDraft("maketjd_query", onText(maketjd_query), anyOf({QStringLiteral("查看成本及毛利权限")}));
  registerDraft("makexsdd_query", onText(makexsdd_query), anyOf({QStringLiteral("销售订单查询统计权限")}));
  registerDraft("makejhdd_query", onText(makejhdd_query), anyOf({QStringLiteral("进货订单查询统计权限")}));
  registerDraft("pypk_qdetail", onText(pypk_qdetail), anyOf({QStringLiteral("库存盘点权限")}));
  registerDraft("makeskd_query", onText(makeskd_query), anyOf({QStringLiteral("应收查询权限"), QStringLiteral("应收应付查询权限")}));
  registerDraft("makefkd_query", onText(makefkd_query), anyOf({QStringLiteral("应付查询权限")}));
  registerDraft("makejhdd_main", onText(makejhdd_main), anyOf({QStringLiteral("进货订货权限")}));
  registry::registerOp(QStringLiteral("setgoodsnumber"), setgoodsnumber);
  registry::registerOp(QStringLiteral("markorder"), markorder);
  registry::registerMethod(QStringLiteral("writeBaseinfo"), [](registry::CallContext& s, const QStringList& a) -> std::optional<QString> {
    // Opening balances, users, settings and documents have writers of their own that test their rights.
    if (!MasterDataWriterAccepts(a[0])) return common::reply::kNoRight;
    return run(s, QStringLiteral("writeBaseinfo"), [&](WriterContext& ctx) { return writeBaseinfo(ctx, a[0], a[1], a[2], a[3], a[4]); });
  }, [](const QStringList& a) { return MasterDataRights(a.value(0), a.value(1)); });
  registry::registerMethod(QStringLiteral("writebegininfo"), [](registry::CallContext& s, const QStringList& a) {
    return run(s, QStringLiteral("writebegininfo"), [&](WriterContext& ctx) { return writebegininfo(ctx, a[0], a[1], a[2], a[3], a[4]); });
  }, [](const QStringList& a) { return OpeningRights(a.value(0)); });
  registry::registerMethod(QStringLiteral("writecheckinfo"), [](registry::CallContext& s, const QStringList& a) {
    return run(s, QStringLiteral("writecheckinfo"), [&](WriterContext& ctx) { return writecheckinfo(ctx, a[0], a[1], a[2], a[3], a[4], a[5], a[6]); });
  }, [](const QStringList& a) { return DocumentRights(a.value(0), a.value(1)); });
}

}  // namespace records
