/*
 * Turns a stored document, or the rows a query gives, into new drafts: heads in maincheck, lines
 * in detailcheck. Makers that copy one document share copyDocument and state their differences in
 * CopyRules; the others build heads and lines from rows, and DraftBatching splits long results
 * over several drafts by savepoints inside the call's transaction. A number drawn inside that
 * transaction goes back to the counter on rollback, while one from numberBefore is committed first
 * and stays used. Failures inside the transaction end in failedDraft; otherwise the answer is a
 * head id, a notice text or "false".
 */
#include "drafts.h"

#include "context.h"
#include "documents.h"
#include "kinds.h"

#include "common/autonumbers.h"
#include "common/diskfull.h"
#include "common/displaycut.h"
#include "common/settings.h"
#include "platform/db/numbers.h"

#include <QHash>

#include <cmath>
#include <optional>

namespace records {

namespace {

const QString kHead = QStringLiteral("maincheck");
const QString kLines = QStringLiteral("detailcheck");
const QString kTemplate = QStringLiteral("模板");
const QString kFalse = QStringLiteral("false");

// An id text that does not parse gives nothing, just as an id without a head does, so callers have
// one case to answer with "false".
std::optional<common::RecordRow> sourceHead(db::Connection& c, const QString& pstring) {
  const std::optional<qint64> id = db::parseInteger(pstring);
  if (!id) return std::nullopt;
  return common::RecordRow::load(c, kHead, *id);
}

// Every line is loaded before the caller writes anything, and in id order, so the copies draw
// their new ids in the same order as the source lines.
QList<common::RecordRow> sourceLines(db::Connection& c, qint64 headId) {
  QList<common::RecordRow> lines;
  for (const db::Row& r : c.query("SELECT id FROM detailcheck WHERE checkid = ? ORDER BY id", {headId}))
    if (auto line = common::RecordRow::load(c, kLines, r.integer("id"))) lines << *line;
  return lines;
}

// A failure inside a maker's transaction, which rolled back: a full disk and a held set go on to the
// method as the writers' do; anything else is told to the log and answered "false".
QString failedDraft(DraftContext& ctx, const std::exception& e) {
  if (noteWriteFailure(ctx.failed, e)) throw WriterError(common::reply::kDiskFull);
  return kFalse;
}

// Draws on the connection's current transaction: called inside a maker's transaction, the raised
// counter is undone with the draft; called through numberBefore, it is committed on its own.
QString autoNumber(db::Connection& c) { return common::NextAutoNumber(c, QStringLiteral("单据"), common::MissingPrefix::Add); }

bool isSaleType(const QString& djtype) { return djtype == QStringLiteral("零售单") || djtype == QStringLiteral("批发单"); }

// A generated document of a posting type starts unposted whatever its source held.
void clearPosted(common::RecordRow& head) {
  // The type decides what is cleared, so this must run after the generator's rule has set djtype;
  // run earlier, it would judge the copy by its source's type.
  const QString type = head.text(QStringLiteral("djtype"));
  if (IsPostingType(type)) ClearPostedHeadColumns(head, isSaleType(type));
}

// How one generator turns the source into the new document.
struct CopyRules {
  // Runs after all source fields, the new id and any new number are in head, so a rule sets only
  // what must differ from the source.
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
    // With neither kind of number asked for, the number stays empty here and is not set below, so
    // the copy keeps the number of its source.
    const QString number = numberInside ? autoNumber(c) : numberBefore.value_or(QString());
    const qint64 headId = common::NextId(c, kHead);
    common::RecordRow head = common::RecordRow::newRow(c, kHead);
    // The copy brings the source's id and number along; the id must be replaced before the insert,
    // or the new head would carry the key of the source.
    CopyRecordFields(*source, head);
    head.set(QStringLiteral("id"), headId);
    if (numberBefore || numberInside) head.set(QStringLiteral("number"), number);
    rules.head(*source, head);
    // Read after the rule has changed the type: a template's copy may become a posting type
    // although its source was none, and its lines then need clearing too.
    const bool posting = IsPostingType(head.text(QStringLiteral("djtype")));
    clearPosted(head);
    head.insert(c, kHead);

    for (const common::RecordRow& from : sourceLines(c, source->integer(QStringLiteral("id")))) {
      const double done = from.real(QStringLiteral("sfnumber"));
      // Zero and negative quantities are both passed over. The head is already stored, so an order
      // without any such line still yields a draft, with no lines.
      if (rules.ordered && !(done > 0)) continue;
      common::RecordRow line = common::RecordRow::newRow(c, kLines);
      CopyRecordFields(from, line);
      line.set(QStringLiteral("id"), common::NextId(c, kLines));
      line.set(QStringLiteral("checkid"), headId);
      if (rules.ordered) {
        line.set(QStringLiteral("number"), done);
        // The amount is worked out anew because the copied je belongs to the ordered quantity.
        // With sfnumber 3, price 10 and zk 0.8 it is 30, or 24 when the discount counts.
        double je = done * from.real(QStringLiteral("price"));
        if (rules.discounted) je *= from.real(QStringLiteral("zk"));
        line.set(QStringLiteral("je"), je);
      }
      if (posting) ClearPostedLineColumns(line);
      line.insert(c, kLines);
      // Clearing the order line in the same transaction keeps a second run from delivering the
      // same quantity again; if the draft fails, the quantity comes back with the rollback.
      if (rules.ordered) c.exec("UPDATE detailcheck SET sfnumber = 0 WHERE id = ?", {from.integer(QStringLiteral("id"))});
    }
    t.commit();
    return QString::number(headId);
  } catch (const std::exception& e) {
    return failedDraft(ctx, e);  // the transaction rolled back with everything it wrote
  }
}

// The number drawn before the transaction, committed at once so that it stays used.
QString numberBefore(db::Connection& c, QString (*draw)(db::Connection&) = PlainDocumentNumber) {
  // Opens and commits its own transaction, so callers run it before they open theirs. A draft that
  // fails afterwards leaves a gap in the numbers.
  db::Transaction t(c);
  const QString number = draw(c);
  t.commit();
  return number;
}

// The source as read before the number is drawn: for the checks that must write nothing.
std::optional<common::RecordRow> checkedSource(DraftContext& ctx, const QString& pstring) {
  return sourceHead(ctx.db, pstring);
}

// A named column of a client's row; a result without it fails the draft being written.
QVariant field(const db::Row& r, const QString& name) {
  if (!r.has(name)) throw std::runtime_error("the result has no column " + name.toStdString());
  return r.value(name);
}

// A null counts as 0, but a value that is no number throws, so the whole call rolls back instead
// of storing a draft with a wrong quantity or price.
double number(const db::Row& r, const QString& name) {
  const QVariant v = field(r, name);
  if (!v.isValid() || v.isNull()) return 0;
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok) throw std::runtime_error("not a number in column " + name.toStdString());
  return d;
}

// Compared by the text valueText gives, not by variant type, since the values come from whatever
// columns a client's query returns.
bool sameValue(const QVariant& a, const QVariant& b) { return db::valueText(a) == db::valueText(b); }

// Without rows there is no store to name and the head gets 0; with rows the index must lie within
// them.
QVariant storeOf(const std::vector<db::Row>& rows, int row) {
  return rows.empty() ? QVariant(0) : field(rows[size_t(row)], QStringLiteral("storeid"));
}

// A head of the generator's type, stored inside the open transaction; answers its id.
qint64 storeHead(DraftContext& ctx, const QString& djtype, const QString& number,
                 const std::function<void(common::RecordRow&)>& columns = {}) {
  common::RecordRow head = NewDraftHead(ctx.db, djtype, number, ctx.workDate);
  if (columns) columns(head);
  head.insert(ctx.db, kHead);
  return head.integer(QStringLiteral("id"));
}

// The line has its id and checkid before columns runs, and is inserted right after it, so columns
// only fills in the business values.
void storeLine(db::Connection& c, qint64 headId, const std::function<void(common::RecordRow&)>& columns) {
  common::RecordRow line = NewDraftLine(c, headId);
  columns(line);
  line.insert(c, kLines);
}

// The goods groups in the order they are drafted: frames, lenses, contact lenses, all others.
const char* const kGoodsGroups[] = {
    "SELECT id, jhprice FROM goods WHERE class LIKE '/镜架%'",
    "SELECT id, jhprice FROM goods WHERE class LIKE '/镜片%'",
    "SELECT id, jhprice FROM goods WHERE class LIKE '/隐形眼镜%'",
    "SELECT id, jhprice FROM goods WHERE class NOT LIKE '/镜架%' AND class NOT LIKE '/镜片%' AND class NOT LIKE '/隐形眼镜%'",
};

// Drafts per goods group from a client's rows, each at most 170 lines; a group without lines keeps
// no draft and uses no number.
using GroupLine = std::function<void(const db::Row& row, double jhprice, common::RecordRow& line)>;
// Goes through all rows once per goods group and drafts only those whose id belongs to the group,
// so goods of different groups never share a draft. The rows are read before the transaction
// opens, and the price comes from the goods table, not from the client's row.
QString groupDrafts(DraftContext& ctx, const QString& pstring, const QString& djtype, const QString& reply,
                    const GroupLine& fill) {
  const std::vector<db::Row> rows = ctx.readQuery(pstring);
  db::Connection& c = ctx.db;
  try {
    db::Transaction t(c);  // the whole call: a failure in any group leaves no draft
    for (const char* groupSql : kGoodsGroups) {
      DraftBatching drafts(c, 170, {{}, [&](int) { return storeHead(ctx, djtype, autoNumber(c)); }, ctx.kept});
      // Opens the group's first draft before it is known whether any row belongs to it;
      // finish(false) undoes that draft, its number included, when none does.
      drafts.begin(0);
      QHash<qint64, double> goods;
      for (const db::Row& g : c.query(QString::fromUtf8(groupSql))) goods.insert(g.integer("id"), g.real("jhprice"));
      for (int i = 0; i < int(rows.size()); ++i) {
        const QVariant id = field(rows[size_t(i)], QStringLiteral("id"));
        bool ok = false;
        const qint64 goodsId = id.toLongLong(&ok);
        // A row whose id is no integer, or whose goods are not in this group, adds no line but
        // still reaches afterRow.
        const auto found = ok ? goods.constFind(goodsId) : goods.constEnd();
        if (found != goods.constEnd()) {
          storeLine(c, drafts.head(), [&](common::RecordRow& line) {
            line.set(QStringLiteral("goodsid"), goodsId);
            fill(rows[size_t(i)], *found, line);
          });
          drafts.lineWritten();
        }
        drafts.afterRow(i);
      }
      drafts.finish(false);
    }
    t.commit();
  } catch (const std::exception& e) {
    return failedDraft(ctx, e);  // rolled back: no draft of any group stays
  }
  return reply;
}

// One order from the rows of the first row's partner, the client's text read inside the transaction.
QString orderFromRows(DraftContext& ctx, const QString& pstring, const QString& djtype, const QString& quantity) {
  db::Connection& c = ctx.db;
  try {
    db::Transaction t(c);
    common::RecordRow head = NewDraftHead(c, djtype, autoNumber(c), ctx.workDate);
    const qint64 headId = head.integer(QStringLiteral("id"));
    // Read after the number is drawn and inside the try, so a query that fails rolls the number
    // back and goes through failedDraft.
    const std::vector<db::Row> rows = ctx.readQuery(pstring);
    const QString customer = QStringLiteral("customerid");
    const QVariant first = rows.empty() ? QVariant(0) : field(rows.front(), customer);
    head.set(customer, first);
    head.set(QStringLiteral("sfmoney"), 0.0);
    head.insert(c, kHead);
    for (const db::Row& r : rows) {
      // The rows should come sorted by partner: with partners 7, 7, 9, 7 the order gets two lines,
      // and the last row is not reached.
      if (!sameValue(field(r, customer), first)) break;  // the first other partner ends the order
      storeLine(c, headId, [&](common::RecordRow& line) {
        line.set(QStringLiteral("goodsid"), field(r, QStringLiteral("goodsid")));
        line.set(QStringLiteral("number"), 0.0);
        // The quantity goes into sfnumber while number and je stay 0. The makers that turn an
        // order into a delivery or receipt take their quantity from sfnumber, and zk 1 leaves
        // price times quantity unchanged there.
        line.set(QStringLiteral("sfnumber"), number(r, quantity));
        line.set(QStringLiteral("price"), number(r, QStringLiteral("price2")));
        line.set(QStringLiteral("zk"), 1.0);
        line.set(QStringLiteral("je"), 0.0);
      });
    }
    t.commit();
    return QString::number(headId);
  } catch (const std::exception& e) {
    return failedDraft(ctx, e);
  }
}

// A settlement head for the open document named by pstring, its number drawn before.
QString settlement(DraftContext& ctx, const QString& pstring, const QString& djtype) {
  const std::optional<qint64> settled = db::parseInteger(pstring);
  // Checked before the number is drawn, so a text that is no id uses up none.
  if (!settled) return kFalse;
  const QString number = numberBefore(ctx.db, autoNumber);
  try {
    db::Transaction t(ctx.db);
    const qint64 id = storeHead(ctx, djtype, number, [&](common::RecordRow& h) { h.set(QStringLiteral("ysdjid"), *settled); });
    t.commit();
    return QString::number(id);
  } catch (const std::exception& e) {
    return failedDraft(ctx, e);
  }
}

}  // namespace

// The expected order of calls is begin, then for each row either beforeRow ahead of its line or
// afterRow behind it, with lineWritten after each stored line, and finish once at the end. The
// caller must hold a transaction open throughout and commit it afterwards.
DraftBatching::DraftBatching(db::Connection& c, int limit, Steps steps) : c_(c), limit_(limit), steps_(std::move(steps)) {}

// A draft left open goes with the call's transaction, which rolls back on the way out.
DraftBatching::~DraftBatching() = default;

void DraftBatching::begin(int row) {
  // The savepoint comes before the open step, so the head, its id and a number drawn in that step
  // can all be undone together if the draft stays empty.
  c_.execScript("SAVEPOINT draft");
  head_ = steps_.open(row);
  count_ = 0;
  received_ = false;
}

void DraftBatching::lineWritten() {
  // count_ decides when the draft is full and received_ whether it is worth keeping; begin resets
  // both for the next draft.
  ++count_;
  received_ = true;
}

void DraftBatching::keep() {
  // Releasing only merges the draft into the surrounding transaction, which can still roll back.
  // The kept step is therefore told before the commit.
  c_.execScript("RELEASE draft");
  if (steps_.kept) steps_.kept();
}

void DraftBatching::next(int row) {
  count_ = 0;
  keep();
  // Runs between two savepoints: a number drawn here is outside the new draft and stays raised
  // even when finish drops that draft, unlike one drawn in the open step.
  if (steps_.numberBefore) steps_.numberBefore(row);
  begin(row);
}

void DraftBatching::afterRow(int row) {
  // Splits behind the row that filled the draft, so the new draft opens with that row's index and
  // may end up empty.
  if (count_ == limit_) next(row);
}

void DraftBatching::beforeRow(int row, const QVariant& store) {
  // The first row sets the store to compare with, so it never causes a split of its own.
  if (!store_) store_ = store;
  // Splits ahead of the row about to be written, so the new head is opened with the index of its
  // own first row, and a full draft with no row after it opens no empty successor.
  if (count_ == limit_ || !sameValue(store, *store_)) next(row);
  store_ = store;
}

void DraftBatching::finish(bool keepEmpty) {
  if (received_ || keepEmpty) {
    keep();
    return;
  }
  // ROLLBACK TO undoes the draft's writes but leaves the savepoint standing; the RELEASE removes
  // it so that the next draft can start with a clean stack.
  c_.execScript("ROLLBACK TO draft; RELEASE draft");
}

double StocktakePrice(double value, double quantity) {
  // The quantity must not be 0; the caller turns to the goods' own price in that case. A value of
  // 100 over 3 pieces gives 33.33.
  return common::CutToCents(value / quantity);
}

QString PlainDocumentNumber(db::Connection& c) {
  const QString prefix = c.scalar("SELECT f_value FROM systemset WHERE mkey = '自动编号配置' AND name = '单据自动编号前缀' "
                                  "ORDER BY id LIMIT 1").toString();
  // Without a counter row the number is formatted from 0, and nothing is stored.
  qint64 counter = 0;
  if (const std::optional<db::Row> row = c.queryOne(
          "SELECT f_value FROM systemset WHERE mkey = '自动编号配置' AND name = '单据自动编号当前号码' ORDER BY id LIMIT 1")) {
    // A counter the numbering refuses stays as it is, and the draft is not made.
    const qint64 next = common::RaisedAutoNumberCounter(QStringLiteral("单据"), row->text("f_value"), prefix);
    // A number held by another document (typed, or brought by an exchange) is passed over.
    counter = common::FirstFreeAutoNumber(QStringLiteral("单据"), prefix, next,
                                          [&c](const common::BoundQuery& q) {
                                            QStringList out;
                                            for (const db::Row& r : c.query(q.sql, q.params)) out << r.text("number");
                                            return out;
                                          });
    // Writes the number actually taken, not merely the next one, so numbers passed over as already
    // held are not tried again on the next draw.
    c.exec("UPDATE systemset SET f_value = ? WHERE mkey = '自动编号配置' AND name = '单据自动编号当前号码'",
           {QString::number(counter)});
  }
  return common::FormatAutoNumber(prefix, counter);
}

// Draws the id at once but does not insert: the caller completes the row and may store lines under
// that id before the head itself.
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
  // Copies by position, not by name, so both rows must be of the same table. The id is copied as
  // well, and the caller has to replace it.
  for (int i = 0; i < source.values().size() && i < target.values().size(); ++i) target.setAt(i, source.values()[i]);
}

QString makemb_query(DraftContext& ctx, const QString& pstring) {
  CopyRules rules;
  rules.head = [](const common::RecordRow& source, common::RecordRow& head) {
    head.set(QStringLiteral("djtype"), QString(source.text(QStringLiteral("djtype")) + kTemplate));
    // Set here because clearPosted touches posting types alone; the template of a posted document
    // would otherwise depend on that to lose its mark.
    head.set(QStringLiteral("ifcheck"), kFalse);
    head.setNull(QStringLiteral("ifrollback"));
    head.setNull(QStringLiteral("description"));
  };
  if (copyDocument(ctx, pstring, std::nullopt, false, rules) == kFalse) return kFalse;
  return QStringLiteral("当前单据的业务模板已经生成，您可以到业务模板里查看。");
}

QString makeywdj_checkinfo(DraftContext& ctx, const QString& pstring) {
  // The type and the right are checked ahead of numberBefore, so a refused call leaves no number
  // used.
  const std::optional<common::RecordRow> source = checkedSource(ctx, pstring);
  if (!source) return kFalse;
  const QString type = source->text(QStringLiteral("djtype"));
  if (!type.endsWith(kTemplate)) return kFalse;
  const QString newType = type.chopped(kTemplate.size());
  // Both kinds of sale share one entry right, while other types have their own: "零售单模板" asks for
  // 销售单录入权限, "进货单模板" for 进货单录入权限.
  const QString entryRight = isSaleType(newType) ? QStringLiteral("销售单录入权限") : newType + QStringLiteral("录入权限");
  if (!ctx.hasRight(entryRight)) throw DraftRefused();
  CopyRules rules;
  rules.head = [&](const common::RecordRow& from, common::RecordRow& head) {
    const QString t = from.text(QStringLiteral("djtype"));
    head.set(QStringLiteral("djtype"), t.endsWith(kTemplate) ? t.chopped(kTemplate.size()) : t);
    head.set(QStringLiteral("rq"), ctx.workDate);
    // A template holds null here, since makemb_query empties the column, so the new document needs
    // its "false" back.
    head.set(QStringLiteral("ifrollback"), kFalse);
    head.set(QStringLiteral("increase"), 0.0);
    head.set(QStringLiteral("decrease"), 0.0);
  };
  return copyDocument(ctx, pstring, numberBefore(ctx.db), false, rules);
}

QString makejhd_checkinfo(DraftContext& ctx, const QString& pstring) {
  if (!checkedSource(ctx, pstring)) return kFalse;
  CopyRules rules;
  // Only received quantities become lines, and discounted stays off, so an amount is quantity
  // times price without zk. The number is drawn inside the transaction and returns to the counter
  // if the draft fails.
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
  // Each scope bars only the opposite kind of order, and the check stands before numberBefore so
  // that a refusal uses no number.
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
    // An advance payment is kept as a remark: 200 paid gives "订货时已预付200元。" in place of the copied
    // description. With nothing paid, the order's own description stays.
    if (paid != 0)
      head.set(QStringLiteral("description"),
               QString(QStringLiteral("订货时已预付") + QString::number(paid, 'g', 15) + QStringLiteral("元。")));
    head.setNull(QStringLiteral("cjmoney"));
    // The advance was recorded on the order, so the copied sum is taken off the sale; only the
    // remark above still tells of it.
    head.set(QStringLiteral("sfmoney"), 0.0);
    head.set(QStringLiteral("ddbh"), from.text(QStringLiteral("number")));
  };
  return copyDocument(ctx, pstring, numberBefore(ctx.db), false, rules);
}

QString makejhd_query(DraftContext& ctx, const QString& pstring, const QString& cxname) {
  // The name of the query decides which column holds the quantity: tznumber for the alarm, xssl
  // for sales. From other queries a line takes only the goods and the purchase price, with amount
  // 0.
  const bool alarm = cxname == QStringLiteral("库存下限报警");
  const bool sales = cxname == QStringLiteral("商品销售查询");
  return groupDrafts(ctx, pstring, QStringLiteral("进货单"), QStringLiteral("系统自动生成的进货单已放入业务草稿中。"),
                     [&](const db::Row& row, double jhprice, common::RecordRow& line) {
                       line.set(QStringLiteral("price"), jhprice);
                       if (!alarm && !sales) {
                         line.set(QStringLiteral("je"), 0.0);
                         return;
                       }
                       const double n = number(row, alarm ? QStringLiteral("tznumber") : QStringLiteral("xssl"));
                       line.set(QStringLiteral("number"), n);
                       line.set(QStringLiteral("je"), n * jhprice);
                     });
}

QString makedbd_query(DraftContext& ctx, const QString& pstring) {
  return groupDrafts(ctx, pstring, QStringLiteral("同价调拨单"), QStringLiteral("系统自动生成的同价调拨单已放入业务草稿中。"),
                     [](const db::Row& row, double, common::RecordRow& line) {
                       // Only the quantity is filled in; the purchase price is left unused, as
                       // this transfer moves goods at cost.
                       line.set(QStringLiteral("number"), number(row, QStringLiteral("tznumber")));
                     });
}

QString maketjd_query(DraftContext& ctx, const QString& pstring) {
  const std::vector<db::Row> rows = ctx.readQuery(pstring);
  db::Connection& c = ctx.db;
  try {
    db::Transaction t(c);
    DraftBatching drafts(c, 170, {{}, [&](int row) {
      return storeHead(ctx, QStringLiteral("商品调价单"), autoNumber(c),
                       [&](common::RecordRow& h) { h.set(QStringLiteral("jhstoreid"), storeOf(rows, row)); });
    }, ctx.kept});
    drafts.begin(0);
    for (int i = 0; i < int(rows.size()); ++i) {
      const db::Row& r = rows[size_t(i)];
      // Must come before storeLine, so that a row of another store lands in a new draft under its
      // own store. Rows with stores 1, 1, 2, 1 make three drafts, so they should come grouped by
      // store.
      drafts.beforeRow(i, field(r, QStringLiteral("storeid")));
      storeLine(c, drafts.head(), [&](common::RecordRow& line) {
        const double n = number(r, QStringLiteral("kcnumber")), price = number(r, QStringLiteral("jhprice"));
        line.set(QStringLiteral("goodsid"), field(r, QStringLiteral("goodsid")));
        line.set(QStringLiteral("number"), n);
        line.set(QStringLiteral("price"), price);
        line.set(QStringLiteral("je"), n * price);
      });
      drafts.lineWritten();
    }
    drafts.finish(true);  // the first draft stays even without lines
    t.commit();
  } catch (const std::exception& e) {
    return failedDraft(ctx, e);
  }
  return QStringLiteral("系统自动生成的商品调价单已放入业务草稿中。");
}

QString makexsdd_query(DraftContext& ctx, const QString& pstring) {
  return orderFromRows(ctx, pstring, QStringLiteral("销售订单"), QStringLiteral("wghsl"));
}

QString makejhdd_query(DraftContext& ctx, const QString& pstring) {
  return orderFromRows(ctx, pstring, QStringLiteral("进货订单"), QStringLiteral("wdhsl"));
}

QString pypk_qdetail(DraftContext& ctx, const QString& pstring) {
  const std::vector<db::Row> rows = ctx.readQuery(pstring);
  db::Connection& c = ctx.db;
  QString draftNumber = numberBefore(c, autoNumber);  // stays used whatever follows
  try {
    db::Transaction t(c);
    // The losses' first draft takes its store from the last row, the surpluses' from the first;
    // with no rows both give store 0.
    const int last = rows.empty() ? 0 : int(rows.size()) - 1;
    // One pass: the rows whose count differs in the pass's direction, 30 lines per draft.
    const auto pass = [&](const QString& djtype, const QString& storeColumn, bool surplus, int firstStoreRow,
                          bool firstNumberInside) {
      bool first = true;
      DraftBatching drafts(c, 30, {[&](int) { draftNumber = autoNumber(c); }, [&](int row) {
        // The first loss draft draws its number inside its savepoint, so without losses the number
        // goes back. The first surplus draft uses the one committed above, and later drafts get
        // theirs from the step before.
        if (first && firstNumberInside) draftNumber = autoNumber(c);
        const QVariant store = storeOf(rows, first ? firstStoreRow : row);
        first = false;
        return storeHead(ctx, djtype, draftNumber, [&](common::RecordRow& h) { h.set(storeColumn, store); });
      }, ctx.kept});
      drafts.begin(0);
      for (int i = 0; i < int(rows.size()); ++i) {
        const db::Row& r = rows[size_t(i)];
        const double counted = number(r, QStringLiteral("reallynumber")), book = number(r, QStringLiteral("pdnumber"));
        // Rows whose count equals the book quantity fall into neither pass.
        if (surplus ? counted > book : counted < book) {
          const QVariant goodsId = field(r, QStringLiteral("goodsid"));
          // The price is the book value per piece, or the goods' purchase price when the book
          // holds none. With pdmoney 100, book 3 and count 5, the price is 33.33, the surplus 2
          // and the amount 66.66.
          const double price =
              book != 0 ? StocktakePrice(number(r, QStringLiteral("pdmoney")), book)
                        : db::valueReal(c.scalar("SELECT jhprice FROM goods WHERE id = ?", {goodsId}));
          // Positive in both passes; the direction is told by the document type alone.
          const double n = surplus ? counted - book : book - counted;
          storeLine(c, drafts.head(), [&](common::RecordRow& line) {
            line.set(QStringLiteral("goodsid"), goodsId);
            line.set(QStringLiteral("number"), n);
            line.set(QStringLiteral("price"), price);
            line.set(QStringLiteral("je"), n * price);
          });
          drafts.lineWritten();
        }
        drafts.afterRow(i);
      }
      drafts.finish(false);
    };
    pass(QStringLiteral("报溢单"), QStringLiteral("jhstoreid"), true, 0, false);
    pass(QStringLiteral("报损单"), QStringLiteral("chstoreid"), false, last, true);
    t.commit();
  } catch (const std::exception& e) {
    return failedDraft(ctx, e);
  }
  return QStringLiteral("自动盘盈盘亏已完成，所生成的盘盈，盘亏单已放入业务草稿。");
}

QString makeskd_query(DraftContext& ctx, const QString& pstring) {
  return settlement(ctx, pstring, QStringLiteral("收款单"));
}

QString makefkd_query(DraftContext& ctx, const QString& pstring) {
  return settlement(ctx, pstring, QStringLiteral("付款单"));
}

QString makejhdd_main(DraftContext& ctx, const QString&) {
  db::Connection& c = ctx.db;
  const std::vector<db::Row> short_ = c.query("SELECT goodsid, kcnumber FROM storegoods WHERE kcnumber < 0");
  // Answered before a transaction opens or a number is drawn, so a call with nothing short writes
  // nothing.
  if (short_.empty()) return kFalse;
  try {
    db::Transaction t(c);
    common::RecordRow head = NewDraftHead(c, QStringLiteral("进货订单"), autoNumber(c), ctx.workDate);
    const qint64 headId = head.integer(QStringLiteral("id"));
    for (const db::Row& r : short_)
      storeLine(c, headId, [&](common::RecordRow& line) {
        line.set(QStringLiteral("goodsid"), r.value("goodsid"));
        // A stock of -4 becomes an order for 4, with the same 4 in sfnumber, where
        // makejhd_checkinfo looks for what to receive. Each storegoods row gives its own line.
        line.set(QStringLiteral("number"), -r.real("kcnumber"));
        line.set(QStringLiteral("sfnumber"), -r.real("kcnumber"));
      });
    head.insert(c, kHead);  // the head after its lines
    t.commit();
    return QString::number(headId);
  } catch (const std::exception& e) {
    return failedDraft(ctx, e);
  }
}

}  // namespace records
