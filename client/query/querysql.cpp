#include "querysql.h"

#include "client/query/sqlscan.h"
#include "client/query/translatecondition.h"
#include "common/sweeprecords.h"
#include "platform/db/numbers.h"

#include <algorithm>

namespace query {

namespace {

const QStringList kExactKinds{"镜片库存查询", "镜片销售查询", "镜片进货查询", "隐形眼镜库存查询", "隐形眼镜进货查询", "隐形眼镜销售查询"};
const QStringList kDocumentTypeGroupKinds{"进货查询",     "职员提成查询", "镜片进货查询",   "隐形眼镜进货查询", "商品销售查询",
                                          "客户销售查询", "职员销售查询", "仓库销售查询",   "销售流水帐查询",   "进货流水帐查询",
                                          "镜片销售查询", "隐形眼镜销售查询", "品牌销售查询", "配镜记录查询", "销售成本查询"};
const QStringList kScopeKinds{"进货查询",     "进货流水帐查询", "镜片进货查询",   "隐形眼镜进货查询", "销售日报查询", "销售月报查询",
                              "品牌销售查询", "镜片销售查询",   "隐形眼镜销售查询", "商品销售查询",   "客户销售查询", "职员销售查询",
                              "验光师销售查询", "仓库销售查询", "销售流水帐查询", "销售成本查询",     "库存查询",     "库存盘点",
                              "业务草稿查询", "镜架库存查询",   "镜片库存查询",   "隐形眼镜库存查询", "经营历程查询"};
const QStringList kSellScopeKinds{"销售日报查询", "销售月报查询", "品牌销售查询",   "镜片销售查询",   "隐形眼镜销售查询",
                                  "商品销售查询", "客户销售查询", "职员销售查询",   "验光师销售查询", "仓库销售查询",
                                  "销售流水帐查询", "销售成本查询", "业务草稿查询", "经营历程查询"};
const QStringList kSalesKinds{"商品销售查询", "客户销售查询", "职员销售查询", "仓库销售查询", "品牌销售查询", "验光师销售查询"};

// Always joined with " and ", whatever the text holds.
void appendAnd(QString& text, const QString& rest) { text += QStringLiteral(" and ") + rest; }


bool singleCustomerKind(const QString& kind) { return kind == QStringLiteral("配镜记录查询") || kind == QStringLiteral("客户销售查询"); }

// The placeholder term of a kind's check-box group, or nothing.
QString placeholderOf(const QString& kind) {
  if (kDocumentTypeGroupKinds.contains(kind)) return QStringLiteral("maincheck.djtype='truth'");
  if (kind == QStringLiteral("库存盘点")) return QStringLiteral("storegoods.ifcheck='truth'");
  if (kind == QStringLiteral("短信收发记录查询")) return QStringLiteral("noteinout.way='truth'");
  return {};
}

// The hour of a time text, as SQLite reads it.
QString hourOf(const QString& column) { return QStringLiteral(" CAST(strftime('%H', ") + column + QStringLiteral(") AS INTEGER)"); }

// The two stock alarms: the statement rebuilt around the kept FROM list and conditions (from), over
// all stores (a goods item's limit is compared per joined row, hence sum/count) or one store's rows.
QString alarmSql(const QString& kind, bool oneStore, const QString& from) {
  const QString kept = QLatin1Char(' ') + from;
  if (kind == QStringLiteral("库存上限报警")) {
    if (!oneStore)
      return QStringLiteral("select goods.id,goods.number,goods.name,sum(storegoods.kcnumber) as kcnumber,goods.uplimit,"
                            "(sum(storegoods.kcnumber)-goods.uplimit) as tznumber") +
             kept +
             QStringLiteral(" and goods.uplimit is not null and goods.uplimit<>0 group by goods.id,goods.number,goods.name,"
                            "goods.uplimit having sum(storegoods.kcnumber)>sum(goods.uplimit)/count(*) order by goods.name");
    return QStringLiteral("select goods.id,goods.number,goods.name,storegoods.kcnumber as kcnumber,storegoods.uplimit,"
                          "(storegoods.kcnumber-storegoods.uplimit) as tznumber") +
           kept +
           QStringLiteral(" and storegoods.uplimit is not null and storegoods.uplimit<>0 and storegoods.kcnumber>storegoods.uplimit"
                          " order by goods.name");
  }
  if (!oneStore)
    return QStringLiteral("select goods.id,goods.number,goods.name,sum(storegoods.kcnumber) as kcnumber,goods.downlimit,"
                          "goods.uplimit,(goods.uplimit-sum(storegoods.kcnumber)) as tznumber") +
           kept +
           QStringLiteral(" and goods.downlimit is not null group by goods.id,goods.number,goods.name,goods.downlimit,"
                          "goods.uplimit having sum(storegoods.kcnumber)<sum(goods.downlimit)/count(*) order by goods.name");
  return QStringLiteral("select goods.id,goods.number,goods.name,storegoods.kcnumber as kcnumber,storegoods.downlimit,"
                        "storegoods.uplimit,(storegoods.uplimit-storegoods.kcnumber) as tznumber") +
         kept + QStringLiteral(" and storegoods.downlimit is not null  and storegoods.kcnumber<storegoods.downlimit order by goods.name");
}

// The notices a user may read: sent by the user, or with the user as the whole recipient list or one
// of its items (split at "," or "，", trimmed; the rule of the notice window), or to everyone. The name
// is compared as text: a part of another name, or "%" in a name, reaches no one else.
QString messagesOf(const QString& user) {
  const QString blanks = QStringLiteral("char(32,9,10,11,12,13,160,12288)");
  return QStringLiteral(" (fsr=") + literal(user) + QStringLiteral(" or trim(coalesce(jsr,''),") + blanks +
         QStringLiteral(")='' or exists (with recursive recipients(rest,item) as (select replace(jsr,'，',',')||',',null"
                        " union all select substr(rest,instr(rest,',')+1),trim(substr(rest,1,instr(rest,',')-1),") +
         blanks + QStringLiteral(") from recipients where rest<>'') select 1 from recipients where item=") + literal(user.trimmed()) +
         QStringLiteral("))");
}

}  // namespace

QString literal(const QString& value) {
  QString v = value;
  v.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + v + QLatin1Char('\'');
}

void appendTerm(QString& text, const QString& term) {
  text += (endLevelHasWhere(text) ? QStringLiteral(" and ") : QStringLiteral(" where ")) + term;
}

bool listsDocumentsOfAType(const QString& text, const QStringList& selected, const QString& grouping) {
  // The term itself leaves reversals out: a text that holds it has it already.
  if (!grouping.trimmed().isEmpty() || text.contains(common::SweepRecordTerm(QStringLiteral("maincheck"))) ||
      !text.contains(QStringLiteral("coalesce(maincheck.ifrollback,'')<>'true'")))
    return false;
  return std::any_of(selected.begin(), selected.end(),
                     [](const QString& e) { return e.trimmed().startsWith(QStringLiteral("maincheck.number")); });
}

QStringList selectedExpressions(const QList<ResultColumnDef>& results) {
  QStringList out;
  for (const ResultColumnDef& r : results) out << r.efname;
  return out;
}

void tickBox(QString& text, const QString& column, const QString& value) {
  const QString alternative = column + QLatin1Char('=') + literal(value);
  // The statement's own "where": one in a literal, a longer name or a subquery does not count.
  if (!endLevelHasWhere(text)) {
    text += QStringLiteral(" where (") + alternative + QLatin1Char(')');
    return;
  }
  const qsizetype truth = text.indexOf(QStringLiteral("'truth'"));
  if (truth >= 0) {
    // After the placeholder's closing quote.
    text.insert(truth + 7, QStringLiteral(" or ") + alternative);
    return;
  }
  QString trimmed = text;
  while (trimmed.endsWith(QLatin1Char('\n'))) trimmed.chop(1);
  if (trimmed.endsWith(QLatin1Char(')'))) {
    trimmed.chop(1);
    text = trimmed + QStringLiteral(" or ") + alternative + QLatin1Char(')');
    return;
  }
  text += QStringLiteral(" and (") + alternative + QLatin1Char(')');
}

QString selectList(const QList<ResultColumnDef>& results) {
  QString text = QStringLiteral("select ");
  bool first = true;
  for (const ResultColumnDef& r : results) {
    if (r.efname.contains(QStringLiteral("truth-"))) continue;
    text += QLatin1Char('\n');
    if (!first) text += QLatin1Char(',');
    text += r.efname;
    first = false;
  }
  return text;
}

bool scopeApplies(const QString& kind) { return kScopeKinds.contains(kind); }
bool sortsResult(const QString& kind) { return kSalesKinds.contains(kind); }

namespace {

// A tick box's term and its state: the overdue boxes of the document kinds and the zero-stock box of
// the stock kinds have their own terms; any other box narrows by its column and value.
void appendCheckboxTerm(QString& text, ComposeResult& out, const ComposeInput& in, const ConditionDef& row, bool ticked, const QString& placeholder) {
  const QString& kind = in.kind;
  if (kind == QStringLiteral("应收单据查询") || kind == QStringLiteral("应付单据查询")) {
    const QString overdue = kind == QStringLiteral("应收单据查询") ? QStringLiteral("只显示超期应收单据") : QStringLiteral("只显示超期应付单据");
    if (ticked) {
      out.states[row.ord] = QStringLiteral("true");
      if (row.cfname == overdue) appendAnd(text, QStringLiteral("maincheck.ysrq<>'' and maincheck.ysrq<") + literal(in.workDate));
      return;
    }
    out.states[row.ord] = QStringLiteral("false");
  }
  if (kind == QStringLiteral("库存盘点") || kind == QStringLiteral("库存查询")) {
    if (ticked && row.cfname == QStringLiteral("不显示库存为零的商品")) {
      // A row of no pieces that still holds money (left by earlier versions) stays in sight to be cleared.
      appendAnd(text, QStringLiteral("(storegoods.kcnumber<>0 or storegoods.kcmoney<>0)"));
      out.states[row.ord] = QStringLiteral("true");
      return;
    }
    if (!ticked) out.states[row.ord] = QStringLiteral("false");
  }
  if (!placeholder.isEmpty() && !text.contains(placeholder)) appendTerm(text, QLatin1Char('(') + placeholder + QLatin1Char(')'));
  if (ticked) {
    tickBox(text, row.efname, row.content);
    out.states[row.ord] = QStringLiteral("true");
  } else {
    out.states[row.ord] = QStringLiteral("false");
  }
}

// A typed value's term: through the lookup of its picker, the one customer of a restricted user,
// equal in the exact kinds, else contained.
void appendValueTerm(QString& text, const ComposeInput& in, const ConditionDef& row, const QString& value) {
  const QStringList lookupSpec = row.efname.split(QLatin1Char(','));
  if (lookupSpec.size() == 3) {
    // The value found is the source column's own (an id): written as it comes from the database.
    const std::optional<QString> found = in.lookup ? in.lookup(row.etname, lookupSpec.at(0), literal(value), lookupSpec.at(2)) : std::nullopt;
    appendTerm(text, lookupSpec.at(1) + QLatin1Char('=') + found.value_or(QString()));
  } else if (in.singleCustomerOnly && singleCustomerKind(in.kind) &&
             (row.efname == QStringLiteral("customer.number") || row.efname == QStringLiteral("customer.name"))) {
    // The one customer the restricted user may see: the value as typed, "%" and "_" included,
    // so that the term cannot list several customers.
    appendTerm(text, row.efname + QStringLiteral(" like ") + literal(escapeWildcards(value)) + likeEscape());
  } else if (kExactKinds.contains(in.kind)) {
    appendTerm(text, row.efname + QLatin1Char('=') + literal(value));
  } else {
    appendTerm(text, row.efname + QStringLiteral(" like ") + literal(QLatin1Char('%') + value + QLatin1Char('%')));
  }
}

// One condition row: its fixed clause, or the term of its control with the value or state kept in
// out. Answers a message when the value is refused.
std::optional<QString> appendConditionTerm(QString& text, ComposeResult& out, const ComposeInput& in, const ConditionDef& row,
                                           const QString& placeholder) {
  if (!row.qstring.isEmpty()) {
    text += QLatin1Char(' ') + row.qstring;
    return std::nullopt;
  }
  const auto control = in.controls.constFind(row.ord);
  if (control == in.controls.constEnd()) return std::nullopt;
  const QString value = control->text;
  if (row.cfname == QStringLiteral("提成计算公式：（营业员销售额－任务额") || row.cfname == QStringLiteral("）*提成比例(%)")) {
    const QString number = value.isEmpty() ? QStringLiteral("0") : value;
    if (!db::parseNumber(number)) return QStringLiteral("请输入数字。");
    (row.cfname.startsWith(QStringLiteral("提成")) ? out.commissionBase : out.commissionRate) = number;
    out.contents[row.ord] = number;
    return std::nullopt;
  }
  if (row.wobject == QStringLiteral("checkbox")) {
    appendCheckboxTerm(text, out, in, row, control->checked, placeholder);
    return std::nullopt;
  }
  if (row.wobject == QStringLiteral("radiobutton")) {
    if (control->checked) appendTerm(text, row.efname + QLatin1Char('=') + literal(row.content));
    out.states[row.ord] = control->checked ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
  }
  if (value.isEmpty()) {
    out.contents[row.ord] = QString();
    return std::nullopt;
  }
  if (row.cfname == QStringLiteral("起始日期") || row.cfname == QStringLiteral("终止日期")) {
    appendTerm(text, row.efname + (row.cfname == QStringLiteral("起始日期") ? QStringLiteral(">=") : QStringLiteral("<=")) + literal(value));
  } else if (row.cfname == QStringLiteral("起始时间") || row.cfname == QStringLiteral("终止时间")) {
    const bool from = row.cfname == QStringLiteral("起始时间");
    const auto hour = db::parseInteger(value);
    if (!hour) return from ? QStringLiteral("起始时间请输入整数。") : QStringLiteral("终止时间请输入整数。");
    appendTerm(text, hourOf(row.efname) + (from ? QStringLiteral(">=") : QStringLiteral("<")) + QString::number(*hour));
  } else {
    appendValueTerm(text, in, row, value);
  }
  out.contents[row.ord] = value;
  return std::nullopt;
}

// What the user may see: the stores and the sell way of the user's scope, today only, the one
// customer, the user's own messages. Answers a message when the conditions list more than one customer.
std::optional<QString> appendUserLimits(QString& text, const ComposeInput& in) {
  const QString& kind = in.kind;
  const bool superUser = in.userName == QStringLiteral("超级用户");
  if (!superUser && scopeApplies(kind) && in.scope) {
    if (!in.scope->store.isEmpty()) {
      const QStringList stores = in.scope->store.split(QLatin1Char('|'));
      QString term = QStringLiteral(" (store.name=") + literal(stores.first());
      for (int i = 1; i < stores.size(); ++i) term += QStringLiteral(" or store.name=") + literal(stores.at(i));
      appendTerm(text, term + QLatin1Char(')'));
    }
    if (kSellScopeKinds.contains(kind)) {
      if (in.scope->sell == QStringLiteral("零售")) appendTerm(text, QStringLiteral(" maincheck.djtype<>'批发单'"));
      else if (in.scope->sell == QStringLiteral("批发")) appendTerm(text, QStringLiteral(" maincheck.djtype<>'零售单'"));
    }
  }
  if (in.todayOnly) appendTerm(text, QStringLiteral("maincheck.rq=") + literal(in.workDate));
  if (in.singleCustomerOnly) {
    if (kind == QStringLiteral("配镜记录查询") && !text.contains(QStringLiteral("customer.number like")))
      return QStringLiteral("对不起，您只能查询单个客户的配镜记录。");
    if (kind == QStringLiteral("客户销售查询") && !text.contains(QStringLiteral("customer.number like")) &&
        !text.contains(QStringLiteral("customer.name like")))
      return QStringLiteral("对不起，您只能查询单个客户的消费情况。");
  }
  if (kind == QStringLiteral("消息记录查询")) appendTerm(text, messagesOf(in.userName));
  return std::nullopt;
}

// Grouping, the having of the payment statistics and the order; the stocktake's store kept and the
// alarms' statement made. Answers a message when the stocktake has no store.
std::optional<QString> finishCommonStatement(QString& text, ComposeResult& out, const ComposeInput& in) {
  const QString& kind = in.kind;
  if (!in.grouping.isEmpty()) text += QLatin1Char(' ') + in.grouping;
  if (kind == QStringLiteral("职员回款统计") || kind == QStringLiteral("客户回款统计")) text += QStringLiteral(" having sum(sfmoney)>0");
  if (sortsResult(kind)) {
    // The sort names the result's own columns: it applies to the grouped rows as a whole.
    if (!in.sorting.isEmpty()) text = QStringLiteral("select * from (") + text + QStringLiteral(") ") + in.sorting;
  } else if (!in.sorting.isEmpty()) {
    text += QLatin1Char(' ') + in.sorting;
  }
  // The stocktake and the two alarms read the store condition as this run stored it.
  const bool alarm = kind == QStringLiteral("库存上限报警") || kind == QStringLiteral("库存下限报警");
  if (kind != QStringLiteral("库存盘点") && !alarm) return std::nullopt;
  QString store;
  for (const ConditionDef& row : in.conditions)
    if (row.efname == QStringLiteral("store.name")) {
      store = out.contents.contains(row.ord) ? out.contents.value(row.ord) : row.content;
      break;
    }
  if (kind == QStringLiteral("库存盘点")) {
    if (store.isEmpty()) return QStringLiteral("请选择分店仓库。");
    out.stocktakeStore = store;
  } else {
    text = alarmSql(kind, !store.isEmpty(), text.mid(std::max<qsizetype>(0, text.indexOf(QStringLiteral("from")))));
  }
  return std::nullopt;
}

}  // namespace

ComposeResult composeCommonQuery(const ComposeInput& in) {
  ComposeResult out;
  auto stop = [&out](const QString& message) {
    out.message = message;
    out.sql.clear();
    return out;
  };
  bool anyCaption = false;
  for (const ResultColumnDef& r : in.results) anyCaption = anyCaption || !r.cfname.isEmpty();
  if (in.results.isEmpty() || !anyCaption) return stop(QStringLiteral("请选择查询结果。"));

  QString text = selectList(in.results);
  text += QStringLiteral(" from ") + in.tables.join(QLatin1Char(','));
  const QString placeholder = placeholderOf(in.kind);
  for (const ConditionDef& row : in.conditions)
    if (const std::optional<QString> refused = appendConditionTerm(text, out, in, row, placeholder)) return stop(*refused);

  if (!in.categoryFilter.isEmpty()) appendTerm(text, in.categoryFilter);
  if (in.kind == QStringLiteral("经营历程查询") && !in.showReversed)
    appendAnd(text, QStringLiteral("maincheck.ifrollback='false' and ") + common::NoSweepRecordTerm(QStringLiteral("maincheck")));
  if (listsDocumentsOfAType(text, selectedExpressions(in.results), in.grouping)) appendTerm(text, common::NoSweepRecordTerm(QStringLiteral("maincheck")));
  if (in.kind == QStringLiteral("消费群查询") && !text.contains(QStringLiteral("ifrollback"))) text += QLatin1Char(')');
  if (const std::optional<QString> refused = appendUserLimits(text, in)) return stop(*refused);
  out.currentSql = text;
  if (in.categories) {
    for (const CategoryBlock& b : *in.categories) out.blocks.append({b.label, commonBlockSql(text, in.kind, b)});
    return out;
  }
  if (const std::optional<QString> refused = finishCommonStatement(text, out, in)) return stop(*refused);
  out.sql = text;
  return out;
}

}  // namespace query
