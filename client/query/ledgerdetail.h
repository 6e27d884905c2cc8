// 明细帐 of a result row (query::AnalysisActions::ShowLedgerDetail, ledgerdetail.cpp): which detail kind a query kind
// opens, whose conditions it carries over, and the condition tail the detail window reads the server
// with. The computed kinds (stock, account, partner ledgers, sign-in detail) fill readtemp instead
// (computedledgers.h).
#pragma once

#include <QString>

#include <optional>

namespace query {

enum class LedgerGroup { None, Stock, Account, Partner, SignIn };
LedgerGroup ledgerGroup(const QString& kind);

// The detail kind of a query kind; partnerClass: the class of the partner of 应收应付查询.
QString ledgerDetailKind(const QString& kind, const QString& partnerClass = {});
// The definition whose condition values the detail carries over in a mode.
QString ledgerSourceDefinition(const QString& kind, const QString& mode);
// Whether the readset holds the rows of the detail kind (of either kind for 应收应付查询).
bool ledgerDetailShips(const QString& kind, const QString& readsetPath);

// What the condition tail is made of.
struct LedgerTailInput {
  QString kind{}, mode{}, currentSql{};
  QString key{};           // column 0 of the row
  QString key2{};          // the last hidden column (应收单据查询, 应付单据查询)
  QString categoryPath{};  // by category
  QString partnerName{}, goodsName{}, start{}, end{};  // the borrow kinds
};
// The tail handed to the detail window as DetailWhere; nothing when a key the tail needs is not a
// whole number.
std::optional<QString> ledgerDetailWhere(const LedgerTailInput& in);

}  // namespace query
