#include "drafts.h"

#include "documents.h"
#include "kinds.h"

#include "common/settings.h"
#include "platform/db/numbers.h"

#include <optional>

namespace records {

namespace {

const QString kHead = QStringLiteral("maincheck");
const QString kLines = QStringLiteral("detailcheck");
const QString kTemplate = QStringLiteral("模板");
const QString kFalse = QStringLiteral("false");

std::optional<common::RecordRow> sourceHead(db::Connection& c, const QString& pstring) {
  const std::optional<qint64> id = db::parseInteger(pstring);
  if (!id) return std::nullopt;
  return common::RecordRow::load(c, kHead, *id);
}

QList<common::RecordRow> sourceLines(db::Connection& c, qint64 headId) {
  QList<common::RecordRow> lines;
  for (const db::Row& r : c.query("SELECT id FROM detailcheck WHERE checkid = ? ORDER BY id", {headId}))
    if (auto line = common::RecordRow::load(c, kLines, r.integer("id"))) lines << *line;
  return lines;
}

bool isSaleType(const QString& djtype) { return djtype == QStringLiteral("零售单") || djtype == QStringLiteral("批发单"); }

// A generated document of a posting type starts unposted whatever its source held.
void clearPosted(common::RecordRow& head) {
  const QString type = head.text(QStringLiteral("djtype"));
  if (IsPostingType(type)) ClearPostedHeadColumns(head, isSaleType(type));
}

// How one generator turns the source into the new document.
struct CopyRules {
  std::function<void(const common::RecordRow& source, common::RecordRow& head)> head;
  bool ordered = false;  // takes only lines with a quantity received or delivered, then clears it
  bool discounted = false;  // the order line's amount counts the discount
};

// The common course: new head from the source head, then the lines; one transaction.
QString copyDocument(DraftContext& ctx, const QString& pstring, const std::optional<QString>& numberBefore,
                     bool numberInside, const CopyRules& rules) {
  db::Connection& c = ctx.db;
  try {
    db::Transaction t(c);
    const std::optional<common::RecordRow> source = sourceHead(c, pstring);
    if (!source) return kFalse;
    const QString number = numberInside ? common::NextAutoNumber(c, QStringLiteral("单据"), common::MissingPrefix::Add)
                                        : numberBefore.value_or(QString());
    const qint64 headId = common::NextId(c, kHead);
    common::RecordRow head = common::RecordRow::newRow(c, kHead);
    CopyRecordFields(*source, head);
    head.set(QStringLiteral("id"), headId);
    if (numberBefore || numberInside) head.set(QStringLiteral("number"), number);
    rules.head(*source, head);
    const bool posting = IsPostingType(head.text(QStringLiteral("djtype")));
    clearPosted(head);
    head.insert(c, kHead);

    for (const common::RecordRow& from : sourceLines(c, source->integer(QStringLiteral("id")))) {
      const double done = from.real(QStringLiteral("sfnumber"));
      if (rules.ordered && !(done > 0)) continue;
      common::RecordRow line = common::RecordRow::newRow(c, kLines);
      CopyRecordFields(from, line);
      line.set(QStringLiteral("id"), common::NextId(c, kLines));
      line.set(QStringLiteral("checkid"), headId);
      if (rules.ordered) {
        line.set(QStringLiteral("number"), done);
        double je = done * from.real(QStringLiteral("price"));
        if (rules.discounted) je *= from.real(QStringLiteral("zk"));
        line.set(QStringLiteral("je"), je);
      }
      if (posting) ClearPostedLineColumns(line);
      line.insert(c, kLines);
      if (rules.ordered) c.exec("UPDATE detailcheck SET sfnumber = 0 WHERE id = ?", {from.integer(QStringLiteral("id"))});
    }
    t.commit();
    return QString::number(headId);
  } catch (const std::exception&) {
    return kFalse;  // the transaction rolled back with everything it wrote
  }
}

// The number drawn before the transaction, committed at once so that it stays used.
QString numberBefore(db::Connection& c) {
  db::Transaction t(c);
  const QString number = PlainDocumentNumber(c);
  t.commit();
  return number;
}

// The source as read before the number is drawn: for the checks that must write nothing.
std::optional<common::RecordRow> checkedSource(DraftContext& ctx, const QString& pstring) {
  return sourceHead(ctx.db, pstring);
}

}  // namespace

QString PlainDocumentNumber(db::Connection& c) {
  qint64 counter = 0;
  if (const std::optional<db::Row> row = c.queryOne(
          "SELECT f_value FROM systemset WHERE mkey = '自动编号配置' AND name = '单据自动编号当前号码' ORDER BY id LIMIT 1")) {
    counter = row->text("f_value").toLongLong() + 1;
    c.exec("UPDATE systemset SET f_value = ? WHERE mkey = '自动编号配置' AND name = '单据自动编号当前号码'",
           {QString::number(counter)});
  }
  const QString prefix = c.scalar("SELECT f_value FROM systemset WHERE mkey = '自动编号配置' AND name = '单据自动编号前缀' "
                                  "ORDER BY id LIMIT 1").toString();
  return common::FormatAutoNumber(prefix, counter);
}

common::RecordRow NewDraftHead(db::Connection& c, const QString& djtype, const QString& number, const QString& rq) {
  common::RecordRow head = common::RecordRow::newRow(c, kHead);
  head.set(QStringLiteral("id"), common::NextId(c, kHead));
  head.set(QStringLiteral("number"), number);
  head.set(QStringLiteral("djtype"), djtype);
  head.set(QStringLiteral("rq"), rq);
  head.set(QStringLiteral("ifcheck"), kFalse);
  head.set(QStringLiteral("ifrollback"), kFalse);
  return head;
}

common::RecordRow NewDraftLine(db::Connection& c, qint64 headId) {
  common::RecordRow line = common::RecordRow::newRow(c, kLines);
  line.set(QStringLiteral("id"), common::NextId(c, kLines));
  line.set(QStringLiteral("checkid"), headId);
  return line;
}

void CopyRecordFields(const common::RecordRow& source, common::RecordRow& target) {
  for (int i = 0; i < source.values().size() && i < target.values().size(); ++i) target.setAt(i, source.values()[i]);
}

QString makemb_query(DraftContext& ctx, const QString& pstring) {
  CopyRules rules;
  rules.head = [](const common::RecordRow& source, common::RecordRow& head) {
    head.set(QStringLiteral("djtype"), QString(source.text(QStringLiteral("djtype")) + kTemplate));
    head.set(QStringLiteral("ifcheck"), kFalse);
    head.setNull(QStringLiteral("ifrollback"));
    head.setNull(QStringLiteral("description"));
  };
  if (copyDocument(ctx, pstring, std::nullopt, false, rules) == kFalse) return kFalse;
  return QStringLiteral("当前单据的业务模板已经生成，您可以到业务模板里查看。");
}

QString makeywdj_checkinfo(DraftContext& ctx, const QString& pstring) {
  const std::optional<common::RecordRow> source = checkedSource(ctx, pstring);
  if (!source) return kFalse;
  const QString type = source->text(QStringLiteral("djtype"));
  if (!type.endsWith(kTemplate)) return kFalse;
  const QString newType = type.chopped(kTemplate.size());
  const QString entryRight = isSaleType(newType) ? QStringLiteral("销售单录入权限") : newType + QStringLiteral("录入权限");
  if (!ctx.hasRight(entryRight)) throw DraftRefused();
  CopyRules rules;
  rules.head = [&](const common::RecordRow& from, common::RecordRow& head) {
    const QString t = from.text(QStringLiteral("djtype"));
    head.set(QStringLiteral("djtype"), t.endsWith(kTemplate) ? t.chopped(kTemplate.size()) : t);
    head.set(QStringLiteral("rq"), ctx.workDate);
    head.set(QStringLiteral("ifrollback"), kFalse);
    head.set(QStringLiteral("increase"), 0.0);
    head.set(QStringLiteral("decrease"), 0.0);
  };
  return copyDocument(ctx, pstring, numberBefore(ctx.db), false, rules);
}

QString makejhd_checkinfo(DraftContext& ctx, const QString& pstring) {
  if (!checkedSource(ctx, pstring)) return kFalse;
  CopyRules rules;
  rules.ordered = true;
  rules.head = [&](const common::RecordRow& from, common::RecordRow& head) {
    head.set(QStringLiteral("djtype"), QStringLiteral("进货单"));
    head.set(QStringLiteral("rq"), ctx.workDate);
    head.set(QStringLiteral("ifrollback"), kFalse);
    head.setNull(QStringLiteral("cjmoney"));
    head.set(QStringLiteral("ddbh"), from.text(QStringLiteral("number")));
  };
  return copyDocument(ctx, pstring, std::nullopt, true, rules);
}

QString makexsd_checkinfo(DraftContext& ctx, const QString& pstring) {
  const std::optional<common::RecordRow> source = checkedSource(ctx, pstring);
  if (!source) return kFalse;
  // The sales scope of the operator: a retail order is not delivered under "批发", a sales order
  // not under "零售".
  const QString type = source->text(QStringLiteral("djtype"));
  const QString scope =
      ctx.db.scalar("SELECT sell FROM userinfo WHERE name = ? ORDER BY id LIMIT 1", {ctx.userName}).toString();
  if ((type == QStringLiteral("零售订单") && scope == QStringLiteral("批发")) ||
      (type == QStringLiteral("销售订单") && scope == QStringLiteral("零售")))
    throw DraftRefused();
  CopyRules rules;
  rules.ordered = true;
  rules.discounted = true;
  rules.head = [&](const common::RecordRow& from, common::RecordRow& head) {
    const QString t = from.text(QStringLiteral("djtype"));
    if (t == QStringLiteral("销售订单")) head.set(QStringLiteral("djtype"), QStringLiteral("批发单"));
    if (t == QStringLiteral("零售订单")) head.set(QStringLiteral("djtype"), QStringLiteral("零售单"));
    head.set(QStringLiteral("rq"), ctx.workDate);
    head.set(QStringLiteral("ifrollback"), kFalse);
    const double paid = from.real(QStringLiteral("sfmoney"));
    if (paid != 0)
      head.set(QStringLiteral("description"),
               QString(QStringLiteral("订货时已预付") + QString::number(paid, 'g', 15) + QStringLiteral("元。")));
    head.setNull(QStringLiteral("cjmoney"));
    head.set(QStringLiteral("sfmoney"), 0.0);
    head.set(QStringLiteral("ddbh"), from.text(QStringLiteral("number")));
  };
  return copyDocument(ctx, pstring, numberBefore(ctx.db), false, rules);
}

}  // namespace records
