// 导出总部的数据: the head office chooses which master data, users, case records and documents go to
// the branches and writes the head-office package.
#pragma once

#include "exportwindow.h"

class QGroupBox;

class TFdcalldata : public exchange::ExportWindow {
  Q_OBJECT
 public:
  explicit TFdcalldata(QWidget* parent = nullptr);

  QGroupBox* GroupBox2{};
  QCheckBox* CheckBox1{};  // 往来客商
  QRadioButton* RadioButton1{};
  QRadioButton* RadioButton2{};
  QCheckBox* CheckBox2{};  // 库存商品
  QRadioButton* RadioButton3{};
  QRadioButton* RadioButton4{};
  QCheckBox* CheckBox3{};  // 内部职员
  QRadioButton* RadioButton5{};
  QRadioButton* RadioButton6{};
  QCheckBox* CheckBox4{};  // 会计科目
  QRadioButton* RadioButton7{};
  QRadioButton* RadioButton8{};
  QCheckBox* CheckBox5{};  // 用户权限及密码
  QCheckBox* CheckBox6{};  // 客户病历
  QRadioButton* RadioButton12{};
  QRadioButton* RadioButton13{};
  QRadioButton* RadioButton14{};
  exchange::Period records{};  // Edit3, Edit4
  QGroupBox* GroupBox1{};
  QRadioButton* RadioButton9{};
  QRadioButton* RadioButton10{};
  QRadioButton* RadioButton11{};
  exchange::Period documents{};  // Edit1, Edit2
  QPushButton* SpeedButton6{};    // 帮助(&H), hidden

  QString requestText() const override;
  void RadioButton9Click();
  void RadioButton14Click();

 protected:
  QList<exchange::Choice> choices() const override;
  QList<exchange::Period> periods() const override { return {documents, records}; }
};
