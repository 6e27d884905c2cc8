// 导出数据到总部: the branch chooses which of its data goes to the head office, names itself by its
// store and writes the branch package.
#pragma once

#include "exportwindow.h"

class QGroupBox;
class QToolButton;

class TFfdtozb : public exchange::ExportWindow {
  Q_OBJECT
 public:
  explicit TFfdtozb(QWidget* parent = nullptr);

  QGroupBox* GroupBox1{};
  QCheckBox* CheckBox1{};  // 往来客商
  QRadioButton* RadioButton4{};
  QRadioButton* RadioButton5{};
  QCheckBox* CheckBox6{};  // 客户病历
  QRadioButton* RadioButton12{};
  QRadioButton* RadioButton13{};
  QRadioButton* RadioButton14{};
  exchange::Period records{};  // Edit4, Edit5
  QGroupBox* GroupBox2{};
  QRadioButton* RadioButton1{};
  QRadioButton* RadioButton2{};
  QRadioButton* RadioButton3{};
  exchange::Period documents{};  // Edit1, Edit2
  QLabel* Label5{};
  QLineEdit* Edit3{};  // the branch's full name
  QToolButton* SpeedButton6{};

  QString requestText() const override;
  void SpeedButton6Click();
  void RadioButton3Click();
  void RadioButton14Click();

 protected:
  QString branchName() const override;
  QList<exchange::Choice> choices() const override;
  QList<exchange::Period> periods() const override { return {documents, records}; }
  void showOptionRows(const exchange::OptionRows& rows) override;
};
