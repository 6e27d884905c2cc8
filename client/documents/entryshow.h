// The steps of the entry window's show: its settings, the kind's buttons, the caption, the locks
// (entryshow.cpp).
#pragma once

#include <QString>

class QRect;
class TFwcheck;

namespace documents {

class EntryShow {
 public:
  explicit EntryShow(TFwcheck& window) : w_(window) {}

  void readSettings();
  void showKindButtons();
  void fitToScreenWidth(const QRect& screen);
  void forgetGridColumns();
  void readRetailSettings(bool view);
  void readWholesaleSettings(bool view);
  void lockOrderQuantities();
  void showCaption(bool view);
  void lockForView();
  // The window as high as its items, within the screen; the scroll box takes what does not fit.
  void sizeWindow(int y);
  // The focus on the layout's first field, or on the grid where a line item begins.
  void initialFocus();

 private:
  bool settingsFlag(const QString& group, const QString& name);

  TFwcheck& w_;
};

}  // namespace documents
