// The save of the record on the entry window: the layout's and the kind's checks, the completed
// record and the call that stores it. One object per save; a check answers false after telling the
// user why and putting the focus on the field at fault.
#pragma once

#include "tfwbaseinfo.h"

namespace masterdata {

class RecordSave {
 public:
  explicit RecordSave(TFwbaseinfo& window);

  // The retail customers' number another workstation may have taken meanwhile.
  void takeCurrentRetailNumber();
  bool checkRequiredAndDates();
  // Another record with the same key, one of the unique values or the code typed by hand.
  bool isTakenByAnother();
  // A new retail customer named as one on file: the user may save onto that one instead. False when
  // the user cancels or picks none.
  bool chooseSameNamedCustomer();
  bool checkPrescriptionPairs();
  bool checkClass();
  void fillFixedColumns();
  // The opening loans: the quantity and cost checked, the opening value and the shown running totals.
  bool prepareOpeningLoan();
  void addPayTotals();
  // Sends the record; false after "操作失败。" (or the server's full-disk or busy text), the window
  // keeping the input.
  bool store();

 private:
  bool refuse(const QString& text, const forms::LayoutItem* item = nullptr);
  bool checkLensPowers();

  TFwbaseinfo& w_;
  qint64 sameNameId_ = 0;  // the same-named customer chosen to save onto
};

}  // namespace masterdata
