// 导入分店的数据 (TFgetfddata) and 导入总部的数据 (TFdralldata): the two small windows that take in a
// package from the other site through ImportRun.
#pragma once

#include "exchangewindow.h"
#include "importrun.h"

namespace exchange {

class ImportWindow : public ExchangeWindow {
  Q_OBJECT
 public:
  QPushButton* SpeedButton6{};  // 帮助(&H), hidden

  void setVisible(bool visible) override;
  void SpeedButton4Click();  // 导入数据(&I)

 protected:
  ImportWindow(const ImportValues& values, const QString& caption, const PanelTexts& texts, QWidget* parent);

 private:
  const ImportValues& values_;
  bool shown_ = false;
};

}  // namespace exchange

class TFgetfddata : public exchange::ImportWindow {
  Q_OBJECT
 public:
  explicit TFgetfddata(QWidget* parent = nullptr);
};

class TFdralldata : public exchange::ImportWindow {
  Q_OBJECT
 public:
  explicit TFdralldata(QWidget* parent = nullptr);
};
