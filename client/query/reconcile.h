// The statement of account of one customer or supplier (往来对帐): the balance before the period, the
// period's posted documents line by line (or per goods category), their discounts and the amounts
// settled with them, and the balance after every row, computed into readtemp for the detail window.
#pragma once

#include "client/query/subjectreports.h"
#include "client/query/worktables.h"

#include <QList>
#include <QString>

namespace query {

struct Statement {
  QString partnerId{};
  bool receivable = true;   // the receivables of a customer, else the payables of a supplier
  bool byCategory = false;  // goods summed per category instead of one by one
  bool showZero = true;     // documents whose head moves the balance by nothing are listed too
  QString start{}, end{};   // the period, dates as text
};

// The statement kind: 应收对帐查询, 应付对帐查询 or their 按类 forms.
QString statementKind(bool receivable, bool byCategory);
// Whether a partner's class makes its statement one of receivables.
bool receivablePartner(const QString& partnerClass);

// readtemp's fields, the goods ones by the form.
QList<WorkField> statementLayout(bool byCategory);

// The balance before the period: the opening of the books plus the posted increases less the
// decreases dated before the start, at full precision.
double statementOpening(const ServerRead& server, const Statement& s);
// The period's rows into a fresh readtemp, the running balance starting at opening.
void writeStatement(const ServerRead& server, db::Connection& work, const Statement& s, double opening);

}  // namespace query
