#include "shcheck.h"

#include "common/replies.h"
#include "common/rights.h"
#include "common/settings.h"
#include "context.h"
#include "common/diskfull.h"
#include "platform/db/diskfull.h"
#include "dispatch.h"
#include "messages.h"
#include "platform/db/numbers.h"

namespace posting {

namespace {

const QString kOpeningGroup = QStringLiteral("期初建帐");
const QString kOpeningFlag = QStringLiteral("是否为期初建帐阶段");
const QString kOtherGroup = QStringLiteral("其它配置");

std::optional<QString> openingFlag(db::Connection& c) {
  auto row = c.queryOne("SELECT f_value FROM systemset WHERE mkey = ? AND name = ? ORDER BY id LIMIT 1",
                        {kOpeningGroup, kOpeningFlag});
  if (!row) return std::nullopt;
  return row->text("f_value");
}

std::optional<QString> otherSetting(db::Connection& c, const QString& name) {
  auto row = c.queryOne("SELECT f_value FROM systemset WHERE mkey = ? AND name = ? ORDER BY id LIMIT 1",
                        {kOtherGroup, name});
  if (!row) return std::nullopt;
  return row->text("f_value");
}

// The first month starts on the business date; after 年结存 on the day the new year began, so that
// every document of the year, whatever day its posting comes, posts in it.
void appendFirstMonth(db::Connection& c, const QString& businessDate) {
  const qint64 id = common::NextId(c, QStringLiteral("monthtable"));
  c.exec("INSERT INTO monthtable (id, yf, qsdate) VALUES (?, '本月', ?)", {id, common::YearStart(c).value_or(businessDate)});
}

// The checks before the types, the rights test and the branch. Answers the reply and whether the
// closing step follows.
QString postCheck(PostingContext& ctx, bool& closingStep, QString& why) {
  closingStep = false;
  db::Connection& c = ctx.conn;
  const QString trueText = QStringLiteral("true");
  // A refusal's reply, its cause kept for the log.
  const auto refuse = [&why](const QString& cause, const QString& reply) {
    why = cause;
    return reply;
  };

  // The opening-phase question comes before every other test.
  const std::optional<QString> flag = openingFlag(c);
  if ((!flag || *flag == trueText) && !ctx.confirmed()) return text::OpeningQuestion(ctx.businessDate);

  ctx.allowNegativeStock = otherSetting(c, QStringLiteral("允许负库存")) == trueText;
  ctx.allowNegativeCost = otherSetting(c, QStringLiteral("不允许成本单价为负数")) != trueText;

  // Nothing matches an unknown action or a type outside the table (orders, templates): such a call
  // has nothing to do and must not end the opening phase.
  if (!ctx.posting() && !ctx.reversing())
    return refuse(QStringLiteral("the action %1 is neither 审核 nor 反冲").arg(ctx.action), text::kFailed);
  const std::optional<BranchRow> row = FindBranchRow(ctx.documentType);
  if (!row) return refuse(QStringLiteral("the type %1 is not posted by the server").arg(ctx.documentType), text::kFailed);

  // A first look at the head, without the transaction: the answers the client expects before any
  // branch. The branch reads it again inside its transaction (LoadDocument).
  ctx.reloadHead();
  const db::Row& head = ctx.head;
  if (head.size() == 0 || (ctx.posting() && head.text("ifcheck") == trueText))
    return refuse(head.size() == 0 ? QStringLiteral("no such document") : QStringLiteral("the document is posted already"),
                  text::kAlreadyPosted);
  // The stored type decides, not the client's word for it.
  if (head.text("djtype") != ctx.documentType)
    return refuse(QStringLiteral("the stored type is %1, not %2").arg(head.text("djtype"), ctx.documentType), text::kFailed);
  if (ctx.posting()) {
    auto month = c.queryOne("SELECT qsdate FROM monthtable WHERE yf = '本月' ORDER BY id LIMIT 1");
    // Before the first month after 年结存 the day the year began stands for its start: a document of
    // the closed year never posts into the new one.
    const QString start = month ? month->text("qsdate") : common::YearStart(c).value_or(QString());
    if (head.text("rq").toUtf8() < start.toUtf8())
      return refuse(QStringLiteral("dated %1, before the open month's start %2").arg(head.text("rq"), start),
                    text::kBeforeMonthStart + start);
  } else {
    if (head.text("ifrollback") == trueText)
      return refuse(QStringLiteral("the document is reversed already"), text::kAlreadyReversed);
    if (head.text("ifcheck") != trueText) return refuse(QStringLiteral("the document is not posted"), text::kNotPosted);
  }

  const QStringList rights = PostingRights(ctx.documentType, ctx.action);
  bool held = false;
  for (const QString& r : rights) held = held || common::HasRight(c, ctx.operatorName, r);
  if (!held)
    return refuse(QStringLiteral("%1 holds none of the rights %2").arg(ctx.operatorName, rights.join(QLatin1Char(','))),
                  common::reply::kNoRight);

  const Branch& branch = ctx.posting() ? row->post : row->reverse;
  if (!branch)
    return refuse(QStringLiteral("no %1 branch is built for the type %2").arg(ctx.action, ctx.documentType),
                  text::BranchNotBuilt(ctx.documentType, ctx.action));
  ctx.commitFailureReply = ctx.posting() ? row->postCommitFailure : row->reverseCommitFailure;
  try {
    branch(ctx);
  } catch (const Refusal& r) {
    ctx.rollback();
    // The branch's own words are the cause: they name the goods, store or amount, nothing secret.
    return refuse(QStringLiteral("refused: ") + r.reply(), r.reply());
  }
  if (ctx.inTransaction()) {
    // A branch must end with its commit; one that did not has failed.
    ctx.rollback();
    return refuse(QStringLiteral("the branch ended without its commit"), text::kFailed);
  }
  if (!ctx.commitFailure.isEmpty()) why = QStringLiteral("the commit failed: ") + ctx.commitFailure;
  closingStep = true;
  return ctx.reply;
}

}  // namespace

QString CloseOpeningPhase(db::Connection& c, const QString& businessDate, const QString& reply, QString* why) {
  bool added = false;
  try {
    // Once closed, the phase stays closed: a plain read answers then, so that a posting does not wait
    // for the writers' turn a second time only to find nothing to do. The flag is read again under
    // the write lock before it is changed.
    if (const std::optional<QString> closed = openingFlag(c); closed && *closed != QLatin1String("true")) return reply;
    db::Transaction t(c, db::Transaction::Kind::Immediate);
    const std::optional<QString> flag = openingFlag(c);
    if (flag && *flag != QLatin1String("true")) return reply;  // normal operation: nothing to do
    added = !flag;
    if (flag) {
      c.exec("UPDATE systemset SET f_value = 'false' WHERE mkey = ? AND name = ?", {kOpeningGroup, kOpeningFlag});
    } else {
      const qint64 id = common::NextId(c, QStringLiteral("systemset"));
      c.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (?, ?, ?, 'false', '')",
             {id, kOpeningGroup, kOpeningFlag});
    }
    appendFirstMonth(c, businessDate);
    t.commit();
    return reply;
  } catch (const std::exception& e) {
    // A failure with the row present leaves the reply as it was; a missing row answers a failure.
    // Either way the log says that the first month was not opened.
    if (why)
      *why = QStringLiteral("the opening stage was not closed: ") +
             (db::isDiskFull(e) ? common::reply::kDiskFull : QString::fromUtf8(e.what()));
    return added ? text::kFailed : reply;
  }
}

QString shcheck(db::Connection& c, const PostRequest& request, QString* why) {
  QString cause;
  const auto answer = [&](const QString& reply) {
    if (why) *why = cause;
    return reply;
  };
  const std::optional<qint64> id = db::parseInteger(request.key);
  if (!id) {
    cause = QStringLiteral("the key is no document id");
    return answer(text::kFailed);
  }
  try {
    PostingContext ctx(c);
    ctx.documentId = *id;
    ctx.documentType = request.djtype;
    ctx.action = request.dotype;
    ctx.pstring = request.pstring;
    ctx.operatorName = request.operatorName;
    ctx.businessDate = request.businessDate;
    bool closingStep = false;
    QString reply = postCheck(ctx, closingStep, cause);
    if (!closingStep) return answer(reply);
    QString closing;
    reply = CloseOpeningPhase(c, ctx.businessDate, reply, &closing);
    // The branch's cause (a failed commit) comes first: it is what the reply speaks of.
    if (cause.isEmpty()) cause = closing;
    return answer(reply);
  } catch (const std::exception& e) {
    // Unforeseen: the context's transaction rolled back as it went out of scope. A set another
    // writer held goes to the caller, who answers with the transport's busy error.
    if (const auto* error = dynamic_cast<const db::Error*>(&e); error && error->isBusy()) throw;
    cause = db::isDiskFull(e) ? common::reply::kDiskFull : QString::fromUtf8(e.what());
    return answer(text::kFailed);
  }
}

}  // namespace posting
