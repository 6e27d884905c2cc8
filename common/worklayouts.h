// The layouts of the client's work table readtemp that the computed ledgers and the row actions write, and which detail
// kind reads which. The client creates the table from them and the layout checker holds the shipped
// detail definitions to them, so a definition never selects a field the ledger does not write.
#pragma once

#include <QList>
#include <QString>

namespace common {

struct WorkColumn {
  enum Type { Integer, Text, Float };
  QString name{};
  Type type{Float};
};

// The stock ledger (库存明细查询, 进销存变动表明细查询).
inline QList<WorkColumn> stockLedgerLayout() {
  return {{"id", WorkColumn::Integer},   {"rq", WorkColumn::Text},       {"djtype", WorkColumn::Text},   {"number", WorkColumn::Text},
          {"description", WorkColumn::Text}, {"storename", WorkColumn::Text}, {"rknumber", WorkColumn::Float}, {"rkmoney", WorkColumn::Float},
          {"cknumber", WorkColumn::Float}, {"ckmoney", WorkColumn::Float}, {"kcnumber", WorkColumn::Float}, {"kcmoney", WorkColumn::Float}};
}

// The account ledger (现金银行明细查询 and the other account kinds).
inline QList<WorkColumn> accountLedgerLayout() {
  return {{"id", WorkColumn::Integer},        {"rq", WorkColumn::Text},          {"djtype", WorkColumn::Text},
          {"number", WorkColumn::Text},       {"subjectname", WorkColumn::Text}, {"description", WorkColumn::Text},
          {"zjmoney", WorkColumn::Float},     {"jsmoney", WorkColumn::Float},    {"ljmoney", WorkColumn::Float}};
}

// The partner ledger (应收明细查询, 应付明细查询).
inline QList<WorkColumn> partnerLedgerLayout() {
  return {{"id", WorkColumn::Integer},   {"rq", WorkColumn::Text},      {"djtype", WorkColumn::Text},  {"number", WorkColumn::Text},
          {"ddbh", WorkColumn::Text},    {"description", WorkColumn::Text}, {"zy", WorkColumn::Text},  {"zjmoney", WorkColumn::Float},
          {"jsmoney", WorkColumn::Float}, {"ljmoney", WorkColumn::Float}};
}

// The sign-in detail (职员签到明细查询): one row per date, a clock time per shift label.
inline QList<WorkColumn> signInLayout() {
  return {{"id", WorkColumn::Integer}, {"rq", WorkColumn::Text},   {"xq", WorkColumn::Text},   {"swsb", WorkColumn::Text},
          {"swxb", WorkColumn::Text},  {"xwsb", WorkColumn::Text}, {"xwxb", WorkColumn::Text}, {"wssb", WorkColumn::Text},
          {"wsxb", WorkColumn::Text}};
}

// The month by month comparisons of subjects, subject categories, the profit and the equity.
inline QList<WorkColumn> subjectMonthLayout() {
  return {{"id", WorkColumn::Integer}, {"yf", WorkColumn::Text}, {"bymoney", WorkColumn::Float}, {"ljmoney", WorkColumn::Float}};
}

// The month by month comparison of a goods item or a goods category.
inline QList<WorkColumn> goodsMonthLayout() {
  return {{"id", WorkColumn::Integer},        {"yf", WorkColumn::Text},           {"qsdate", WorkColumn::Text},
          {"zzdate", WorkColumn::Text},       {"byxsnumber", WorkColumn::Float},  {"ljxsnumber", WorkColumn::Float},
          {"byxsmoney", WorkColumn::Float},   {"ljxsmoney", WorkColumn::Float}};
}

// The single-item analysis: a month column t<label> per month of the month table follows these.
inline QList<WorkColumn> itemAnalysisLayout() {
  return {{"id", WorkColumn::Integer}, {"fxxm", WorkColumn::Text}, {"qnhj", WorkColumn::Float}};
}

// The statement of account, per goods item or per goods category.
inline QList<WorkColumn> statementLayout(bool byCategory) {
  QList<WorkColumn> out{{"id", WorkColumn::Integer}, {"rq", WorkColumn::Text}, {"djtype", WorkColumn::Text},
                        {"djnumber", WorkColumn::Text}, {"description", WorkColumn::Text}};
  if (byCategory) out << WorkColumn{"goodsclass", WorkColumn::Text};
  else out << WorkColumn{"goodsnumber", WorkColumn::Text} << WorkColumn{"goodsname", WorkColumn::Text};
  out << WorkColumn{"number", WorkColumn::Text} << WorkColumn{"price", WorkColumn::Text} << WorkColumn{"je", WorkColumn::Text}
      << WorkColumn{"zjmoney", WorkColumn::Float} << WorkColumn{"jsmoney", WorkColumn::Float} << WorkColumn{"ljmoney", WorkColumn::Float};
  return out;
}

// The stock of one goods item per store and the total row (商品分布查询).
inline QList<WorkColumn> stockSpreadLayout() {
  return {{"id", WorkColumn::Integer}, {"storename", WorkColumn::Text}, {"kcnumber", WorkColumn::Float}, {"cbjj", WorkColumn::Float},
          {"kcmoney", WorkColumn::Float}};
}

// The layout of readtemp that a detail kind reads; empty for a kind no ledger fills.
inline QList<WorkColumn> workLayoutOf(const QString& detailKind) {
  if (detailKind == QStringLiteral("库存明细查询") || detailKind == QStringLiteral("进销存变动表明细查询")) return stockLedgerLayout();
  if (detailKind == QStringLiteral("现金银行明细查询") || detailKind == QStringLiteral("经营情况明细查询") ||
      detailKind == QStringLiteral("费用支出明细查询") || detailKind == QStringLiteral("其它收入明细查询") ||
      detailKind == QStringLiteral("固定资产明细查询") || detailKind == QStringLiteral("资产负债表(树形表)明细查询"))
    return accountLedgerLayout();
  if (detailKind == QStringLiteral("应收明细查询") || detailKind == QStringLiteral("应付明细查询")) return partnerLedgerLayout();
  if (detailKind == QStringLiteral("职员签到明细查询")) return signInLayout();
  if (detailKind == QStringLiteral("商品销售每月比较查询")) return goodsMonthLayout();
  if (detailKind == QStringLiteral("商品分布查询")) return stockSpreadLayout();
  if (detailKind.endsWith(QStringLiteral("每月比较查询"))) return subjectMonthLayout();
  if (detailKind == QStringLiteral("商品销售单品分析查询")) return itemAnalysisLayout();
  if (detailKind == QStringLiteral("应收对帐查询") || detailKind == QStringLiteral("应付对帐查询")) return statementLayout(false);
  if (detailKind == QStringLiteral("应收对帐按类查询") || detailKind == QStringLiteral("应付对帐按类查询")) return statementLayout(true);
  return {};
}

}  // namespace common
