// The detail window's bar actions beyond viewing, settings and closing (detailactions.cpp): print,
// the record in its entry window, the chart, the stock limits, the sort and the nested ledger. An
// object made on the window for one action; the bar reaches it through TFqdetail::RunAction.
#pragma once

class TFqdetail;

namespace query {

class DetailActions {
 public:
  explicit DetailActions(TFqdetail& d) : d_(d) {}

  void PrintClick();
  void ShowRecordClick();
  void ChartClick();
  void SetLimitsToTotalClick();
  void SetStoreLimitsClick();
  void SortClick();
  void LedgerClick();

 private:
  TFqdetail& d_;
};

}  // namespace query
