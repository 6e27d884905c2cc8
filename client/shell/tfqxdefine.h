// The rights window: every right of the catalogue as a check box on six class tabs, ticked where the
// user holds it, with the two parameters of 销售打折权限 and 收款去零头权限; 确定 sends every right to
// the server's userright.
#pragma once

#include <QDialog>
#include <QList>
#include <QRect>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QScrollArea;
class QTabWidget;
class QToolButton;

class TFqxdefine : public QDialog {
  Q_OBJECT
 public:
  explicit TFqxdefine(QWidget* parent = nullptr);

  qint64 UserId = 0;

  // Sizes the window to the screen, opens the first tab and builds the pages.
  void FormShow();
  void BuildRightPages();

  // The tabs, whose captions are the rightinfo classes they show.
  static const QStringList& classes();

  // Where the boxes of one tab stand in a scroll box of that width: a box, and for the two rights
  // with a parameter its label and edit.
  struct Place {
    QRect box;
    QRect label;  // empty when the right has no parameter
    QRect edit;
  };
  // boxNeeds, when given, is the width a right's box needs to show its caption whole: a box is never
  // narrower than that.
  static std::vector<Place> placeRights(int width, const QString& rightClass, const QStringList& names,
                                        const std::function<int(const QString&)>& labelWidth, int boxHeight,
                                        const std::function<int(const QString&)>& boxNeeds = {});
  // The scroll boxes are this much narrower than the window.
  static constexpr int kPageFrame = 8;
  // The width of a right's box on its tab.
  static int boxWidth(const QString& rightClass, const QString& name);

  QTabWidget* PageControl1;
  QToolButton* SpeedButton12;  // 确定
  QToolButton* SpeedButton1;   // 取消
  QToolButton* SpeedButton2;   // 全选
  QToolButton* SpeedButton3;   // 全清
  QList<QCheckBox*> boxes;     // in creation order: tab by tab, each in catalogue order
  QLineEdit* discountEdit = nullptr;
  QLineEdit* smallChangeEdit = nullptr;

 public Q_SLOTS:
  void SpeedButton12Click();
  void SpeedButton2Click();
  void SpeedButton3Click();

 protected:
  void setVisible(bool visible) override;

 private:
  void tickShownTab(bool on);
  QList<QScrollArea*> pages_;
  bool shown_ = false;
};
