// The ledgers the client computes into readtemp for the detail window: the stock ledger of a goods
// item or category (one store or all), the account ledger of a subject or subject category, the
// partner ledger of a customer or supplier and the sign-in detail of an employee. Each starts from
// an opening value and runs over the dated rows of a period at full precision; the header shows the
// opening cut. Every value enters the statements as a literal, keys as checked whole numbers.
#pragma once

#include "client/query/subjectreports.h"
#include "client/query/worktables.h"

#include <QString>
#include <QStringList>

namespace query {

// readtemp anew with the layout of the detail kind (common/worklayouts.h).
void createLedgerTable(db::Connection& work, const QString& detailKind);

// What the stock ledger covers: a goods item (key, plain modes) or a category path (by category),
// one store by name or every store, and the period.
struct StockScope {
  QString goodsId{};
  QString categoryPath{};  // by category: every goods filed under it
  QString store{};
  QString start{}, end{};
};
struct StockOpening {
  double quantity = 0, amount = 0;
};
// " and goods.id=<id>" or the category term; empty when the goods id is not a whole number.
QString goodsTerm(const StockScope& s);
// The statements the ledger runs: the opening stock, the movements before the period (routed to the
// store exactly as the period's rows are) and the period's rows.
QString stockOpeningSql(const StockScope& s);
QString stockBeforeSql(const StockScope& s);
QString stockPeriodSql(const StockScope& s);
StockOpening stockOpening(const ServerRead& server, const StockScope& s);
// Appends the period's rows with the running quantity and amount.
void fillStockLedger(const ServerRead& server, db::Connection& work, const StockScope& s, const StockOpening& opening);

// The account ledger: a subject id or a key "类别<path>"; store: the operating statement's store.
struct AccountScope {
  QString key{};
  QString store{};
  QString start{}, end{};
};
// " and subject.id=<id>" or the class term; whereForm begins with " where ". Empty for a key that
// is neither a whole number nor a category.
QString accountTerm(const QString& key, bool whereForm);
double accountOpening(const ServerRead& server, const AccountScope& s);
void fillAccountLedger(const ServerRead& server, db::Connection& work, const AccountScope& s, double opening);

// The partner ledger of a customer or supplier.
struct PartnerScope {
  QString partnerId{};
  bool receivable = true;
  bool showZeroDocuments = true;
  QString start{}, end{};
};
double partnerOpening(const ServerRead& server, const PartnerScope& s);
void fillPartnerLedger(const ServerRead& server, db::Connection& work, const PartnerScope& s, double opening);

// The sign-in detail of an employee over the attendance query's period.
void fillSignInDetail(const ServerRead& server, db::Connection& work, const QString& employeeId, const QString& from,
                      const QString& to);
// 星期日 … 星期六 of a yyyy-mm-dd date; empty for another text.
QString weekdayName(const QString& date);

// A whole number's text (a record key), or nothing.
bool isWholeNumber(const QString& text);

}  // namespace query
