// The layouts of the client's work table readtemp that the computed ledgers write, and which detail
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

// The layout of readtemp that a detail kind reads; empty for a kind no ledger fills.
inline QList<WorkColumn> workLayoutOf(const QString& detailKind) {
  if (detailKind == QStringLiteral("库存明细查询") || detailKind == QStringLiteral("进销存变动表明细查询")) return stockLedgerLayout();
  if (detailKind == QStringLiteral("现金银行明细查询") || detailKind == QStringLiteral("经营情况明细查询") ||
      detailKind == QStringLiteral("费用支出明细查询") || detailKind == QStringLiteral("其它收入明细查询") ||
      detailKind == QStringLiteral("固定资产明细查询") || detailKind == QStringLiteral("资产负债表(树形表)明细查询"))
    return accountLedgerLayout();
  if (detailKind == QStringLiteral("应收明细查询") || detailKind == QStringLiteral("应付明细查询")) return partnerLedgerLayout();
  if (detailKind == QStringLiteral("职员签到明细查询")) return signInLayout();
  return {};
}

}  // namespace common
