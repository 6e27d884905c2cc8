// Row actions of the query window kept apart from it: each group is an object made on the window for
// one action, reading the window's grid, kind and statement and running the result again where the
// action changes it. The bar and the drill-down reach them by their handler names through
// TFquery::RunAction (tfqueryactions.cpp).
#pragma once

#include <QString>

class QObject;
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

// The stock actions (stockactions.cpp): the price basis of 库存查询, the whole-stock and per-store
// limits of 全部仓库上下限设置, and the stocktake sheet of 库存盘点. 实际数量(&N) pops the window's
// PopupMenu1 (单个输入, 批量输入) at the button.
class StockActions {
 public:
  explicit StockActions(TFquery& q) : q_(q) {}

  void PriceModeClick();
  void SetTotalLimitsClick();
  void BatchTotalLimitsClick();
  void BatchStoreLimitsClick();
  void SetStoreLimitsClick();
  void MakeStocktakeSheetClick();
  void ClearStocktakeClick();
  void CountedQuantityClick(QObject* sender);
  void N1Click();
  void N2Click();
  // mode: "单个输入" (the selected row, then the next) or "批量输入" (every listed row).
  void EnterCountedQuantity(const QString& mode);
  void BarcodeStocktakeClick();
  void LensStocktakeClick();

 private:
  TFquery& q_;
};

// The drill-downs into the detail window (drilldowns.cpp): 回款详情, 商品分布 and 进货渠道.
class DrillDowns {
 public:
  explicit DrillDowns(TFquery& q) : q_(q) {}

  void PaymentDetailClick();
  void GoodsDistributionClick();
  void PurchaseChannelClick();

 private:
  TFquery& q_;
};

// The record behind a row in the entry window, the result as a chart, the subject lists narrowed
// (recordactions.cpp); envelopes of the listed customers (queryenvelopes.cpp).
class RecordActions {
 public:
  explicit RecordActions(TFquery& q) : q_(q) {}

  void ShowRecordClick();
  void ChartClick();
  void SubjectQueryClick();
  void PrintEnvelopesClick();

 private:
  TFquery& q_;
};

// The row's figures computed and shown in the detail window: 明细帐, 签到明细 and 盘盈盘亏
// (ledgerdetail.cpp), the month by month comparisons (monthlycompare.cpp), the single-item analysis
// (itemanalysis.cpp) and the statement of account (reconcile.cpp).
class AnalysisActions {
 public:
  explicit AnalysisActions(TFquery& q) : q_(q) {}

  void ShowLedgerDetail(QObject* sender = nullptr);
  void MonthlyCompareClick();
  void EquityMonthlyClick();
  void ItemAnalysisClick();
  void ReconcileClick();

 private:
  TFquery& q_;
};

}  // namespace query
