// The lens power grid: quantities (or quantities with prices) for many powers of one lens product at
// once, sphere down the side and cylinder across the top. The opener sets BatchMode (StoreName,
// HeaderValues), shows it modally and, when Confirmed, walks ResultSet and looks each goods row's cell
// text up in CellValues by the key "sphere index*cylinder index". The window also shows stock per
// power, totals and restock proposals, and prints the grid.
#pragma once

#include "platform/transport/dataset.h"

#include <QDialog>
#include <QRect>
#include <QString>
#include <QStringList>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
namespace db {
class Connection;
}
namespace printing {
class LayoutRows;
}
namespace client {
class DateButton;
}
namespace widgets {
class StringGrid;
}

class TFjpchoose : public QDialog {
  Q_OBJECT
 public:
  explicit TFjpchoose(QWidget* parent = nullptr);
  ~TFjpchoose() override;

  // In.
  QString BatchMode;  // "进货", "批发", "镜片盘点", "镜片期初" or empty
  QString StoreName;  // 镜片盘点: the store being counted
  QStringList HeaderValues;  // "key=value"; empty hides the header and footer
  // Out.
  bool Confirmed = false;
  transport::ClientDataset ResultSet;
  QStringList CellValues;  // "sphere index*cylinder index=cell text"

  // Grid geometry: rows 1..121 spheres, 122 totals; columns 1..25 cylinders, 26 totals.
  static constexpr int kCols = 27;
  static constexpr int kRows = 123;
  static constexpr int kLastSphereRow = 121;
  static constexpr int kLastCylinderCol = 25;
  static constexpr int kTotalRow = 122;
  static constexpr int kTotalCol = 26;
  static inline const QString kStockMark = QStringLiteral("：");

  // The CellValues key of a goods row's powers (qgd, sgd): each in whole quarters, cut toward zero.
  static QString PowerKey(const QString& qgd, const QString& sgd);

  // Configures the window for its mode; showing runs it once.
  void FormShow();

  // The selected sign pair ("+/+", "-/-", "+/-", "-/+").
  QString SignPair() const;
  // The grid's selection as grid coordinates (left, top, right, bottom); the current cell alone
  // when nothing is selected.
  QRect Selection() const;

  // Controls, by the names the handlers use.
  QFrame *Panel1, *Panel2, *Panel3, *Panel4;
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit16, *Edit17;  // attributes
  QLineEdit *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11, *Edit12;  // header
  QLineEdit *Edit13, *Edit14, *Edit15;                                 // footer
  QLabel *Label13, *Label15;  // 收款帐户/付款帐户, 实收金额/实付金额
  client::DateButton* DateTimePicker1;
  QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
  widgets::StringGrid* StringGrid1;
  QPushButton *SpeedButton4, *SpeedButton6, *SpeedButton7, *SpeedButton11, *SpeedButton12, *SpeedButton17,
      *SpeedButton19, *SpeedButton21, *SpeedButton8, *SpeedButton5;
  // Picker buttons: 品名, 折射率, 膜层情况, 下加光, 弧度, 含水量, 类别, 客商全名, 经手人, 分店仓库, 帐户.
  QToolButton *SpeedButton1, *SpeedButton3, *SpeedButton2, *SpeedButton18, *SpeedButton10, *SpeedButton9,
      *SpeedButton20, *SpeedButton13, *SpeedButton14, *SpeedButton15, *SpeedButton16;

 public Q_SLOTS:
  void RadioButton1Click();
  void SpeedButton4Click();   // 确定
  void SpeedButton5Click();   // 取消
  void SpeedButton6Click();   // 数量\价格
  void SpeedButton7Click();   // 清除选择
  void SpeedButton11Click();  // 单个录入
  void SpeedButton12Click();  // 批量录入
  void SpeedButton17Click();  // 显示库存
  void SpeedButton19Click();  // 显示合计
  void SpeedButton21Click();  // 补货
  void SpeedButton8Click();   // 打印
  void StringGrid1DblClick();
  void Edit14Enter();

 protected:
  void setVisible(bool visible) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The steps of the constructor.
  void buildHeadPanel(QVBoxLayout* outer);
  void buildAttributePanel(QVBoxLayout* outer);
  void buildFooterPanel(QVBoxLayout* outer);
  void buildButtonPanel(QVBoxLayout* outer);
  void connectPickers();
  void buildGrid();
  void clearCells();
  bool isStock(const QString& text) const { return text.contains(kStockMark); }
  // Product conditions of the attribute boxes and the sign pair, as bound SQL.
  QString productWhere(QVariantList& params) const;
  // Writes value into the cell of a power (magnitudes as stored); an unreadable power empties the
  // cell of the position found so far.
  void placeByPower(const QString& qgd, const QString& sgd, const QString& value, bool keepFilled);
  void pickAttribute(QLineEdit* box);
  void pickCategory();
  void pickHeader(QLineEdit* box);
  void selectCell(int col, int row);
  void print();
  void provideGridColumns(printing::LayoutRows& L, const QRect& s, bool range);
  void fillPrintTable(db::Connection& tables, const QRect& s, bool range);
  QString header(const QString& key) const;

  bool shown_ = false;
  bool batch_ = false;
};
