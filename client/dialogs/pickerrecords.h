// The record picker's actions on the records it lists: add a record of the kind, change or delete a
// customer or a dictionary value, move dictionary values, search the list, look at the record or
// document behind a row, and the stock of a goods row in every store.
#pragma once

#include <QString>

class TFchoose;

namespace dialogs {

class PickerRecords {
 public:
  explicit PickerRecords(TFchoose& window);

  // 添加, 查询, 详细资料 and 库存分布 as the kind's definition allows; 选 and 不选 of the editable kinds.
  void enableActions();
  void addRecord();
  void editRecord();
  void deleteRecord();
  // Swaps the dictionary values of the current row and the one step rows away.
  void moveValue(int step);
  void searchList();
  void showDetail();
  void showStockSpread();

 private:
  QString entryKind() const;
  bool entryKindHasLayout() const;
  QString currentId() const;
  // The customer's kind from its class; underRoot asks for the kind as a top-level node.
  QString customerKindOf(const QString& id, bool underRoot);
  // Shows the entry window; true when it saved, id then holding the record's id.
  bool openEntry(const QString& writeName, const QString& doType, qint64& id);
  void reloadOn(const QString& condition);
  void reloadKeepingRow(int row);

  TFchoose& w_;
};

}  // namespace dialogs
