// Row actions of the query window kept apart from it: each group is an object made on the window for
// one action, reading the window's grid, kind and statement and running the result again where the
// action changes it. The bar and the drill-down reach them by their handler names through
// TFquery::RunAction (tfqueryactions.cpp).
#pragma once

#include <QString>

class TFquery;

namespace query {

// Text messages, internal messages, customer notes and glasses states (tfquerymessages.cpp).
class MessageActions {
 public:
  explicit MessageActions(TFquery& q) : q_(q) {}

  void BulkSmsClick();
  void ReplySmsClick();
  void CustomerRecordClick();
  void DeleteSmsRecordClick();
  void ClearSmsRecordsClick();
  void SetDarevarStateClick();
  void BatchSetDarevarStateClick();
  void ReplyMessageClick();
  void DeleteMessageClick();
  void ClearMessagesClick();
  void DeleteCustomerNoteClick();

 private:
  void deleteListedRow(const QString& table, const QString& question, const QString& right);
  void clearListedRows(const QString& table, const QString& question, const QString& notListed);
  void rerunAfterStateChange();

  TFquery& q_;
};

// The customer account actions (accountactions.cpp): due dates and limits of partners, due dates and
// the settled mark of documents, the members' points cleared (超级用户 only).
class AccountActions {
 public:
  explicit AccountActions(TFquery& q) : q_(q) {}

  void SetCreditTermClick();
  void SetCreditLimitClick();
  void SetReceivableDueClick();
  void SetPayableDueClick();
  void MarkReceivedClick();
  void MarkPaidClick();
  void ClearPointsClick();

 private:
  TFquery& q_;
};

}  // namespace query
