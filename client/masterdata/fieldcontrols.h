// The controls of the entry window's fields, built at run time from the kind's layout rows and bound
// to the record. Every control carries its row's ord in the property `tag`; the row's input control
// is the first with that tag (labels carry 0, buttons come after their edit).
#pragma once

#include <QList>
#include <QString>
#include <QHash>
#include <QStringList>

class QWidget;
class TFwbaseinfo;

namespace forms {
struct LayoutItem;
}

namespace masterdata {

class FieldControls {
 public:
  explicit FieldControls(TFwbaseinfo& window);

  // The field area's content widget, which the window's scroll box shows.
  QWidget* content() const { return content_; }
  // The built controls in creation order.
  const QList<QWidget*>& all() const { return built_; }
  QWidget* byTag(int ord) const;
  QWidget* byName(const QString& name) const;
  bool holds(const QWidget* w) const;

  // Builds the controls of the window's fields row by row from top; moves top past the last row.
  void build(int& top);
  // Takes the controls away at once; they are deleted once the running handler has returned.
  void clear();
  // A viewed record: the editors take no input.
  void lockForView();
  // The row marked as the first (beg), else the first control that takes the focus.
  void focusFirst();
  // Shows the text in the editor and, for a column, stores it in the record.
  void setFieldText(QWidget* editor, const QString& column, const QString& text);

  // Entering the opening loans' 成本单价 edit "cbdj": an empty or zero cost proposes the goods' jhprice.
  void proposeCostPrice();
  void countSmsText();  // the text message's character count below its memo

 private:
  QWidget* add(QWidget* w, int tag, const QString& name = QString());
  // Read-only by its layout row, or by a right the user lacks (what the server would not store).
  bool readOnly(const forms::LayoutItem& item) const;
  void bind(QWidget* editor, const forms::LayoutItem& item);
  void markRightLocked(QWidget* editor, const forms::LayoutItem& item) const;
  QString lookupText(const forms::LayoutItem& item);
  // One field's controls each; they answer the right edge of the last.
  int addEdit(const forms::LayoutItem& item, int x, int y, bool lookup, bool picker, bool dateButton);
  int addPickerButton(const forms::LayoutItem& item, int at, int y);
  int addMemo(const forms::LayoutItem& item, int x, int y, int& top);
  int addPicture(const forms::LayoutItem& item, int x, int y, int& top);
  int addCombo(const forms::LayoutItem& item, int x, int y, bool power);
  void addCostPrice(int& top, int left);
  void loadPicture(QWidget* sender);    // 装入图片
  void deletePicture(QWidget* sender);  // 删除图片
  QHash<QString, QString> rightLocked_;  // columns, in lower case, and the right that changes them

  TFwbaseinfo& w_;
  QWidget* content_;
  QList<QWidget*> built_;
};

}  // namespace masterdata
