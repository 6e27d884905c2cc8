// What the record picker's kind makes of it: the customers and the goods (ticked several at a time
// unless picked for a query), the goods attributes, the dictionaries, the category tree and the
// order of the list.
#pragma once

#include <QString>

namespace dialogs {

struct PickerKind {
  QString kind;   // ChooseKind
  QString mode;   // ChooseMode
  QString table;  // the definition's table

  bool isCustomer() const;
  bool isGoods() const;
  bool isMultiSelect() const;
  bool isAttribute() const;
  bool isDictionary() const;
  // The goods column an attribute kind picks; empty for the other kinds.
  QString attributeColumn() const;
  // The t_blob tree of the kinds that have one.
  QString categoryTree() const;
  // The list's order: names sort by their pinyin, as shop staff look for them.
  QString order(bool treeChange, bool bySelections) const;
};

}  // namespace dialogs
