// The entry window's buttons: their captions, which of them show and which act, by the kind and mode
// of the record and the query definitions the workstation holds.
#pragma once

class TFwbaseinfo;

namespace masterdata {

class EntryButtons {
 public:
  explicit EntryButtons(TFwbaseinfo& window);

  void showKindHints();
  void setStates();
  void showNoticeView();

 private:
  void enableRelated(bool found);

  TFwbaseinfo& w_;
};

}  // namespace masterdata
