// The chart window "图表": fields of a result drawn as a chart, one series per value field, the X axis
// labelled from one text field. The opener sets DataSet, LabelField, ValueFields, Titles (the chart's
// title, then each series' title) and SeriesCount, shows it modally and frees it. The user chooses
// the type and switches the value labels and the legend. Qt Charts draws no 3D view: "三维" stays
// ticked and disabled.
#pragma once

#include "platform/transport/client.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QToolButton;
class QChart;
class QChartView;

class TFchart : public QDialog {
  Q_OBJECT
 public:
  explicit TFchart(QWidget* parent = nullptr);
  ~TFchart() override;

  // Set by the opener.
  transport::OpenResult DataSet;
  QString LabelField;
  QStringList ValueFields;
  QStringList Titles;
  int SeriesCount = 0;

  QChartView* DBChart1;
  QFrame* Panel1;
  QLabel* Label1;
  QComboBox* ComboBox1;  // 柱状图, 单线图, 饼图, 离散图, 区域图
  QCheckBox* CheckBox1;  // 三维
  QCheckBox* CheckBox2;  // 显示值
  QCheckBox* CheckBox3;  // 显示图例
  QToolButton* SpeedButton1;  // 退出(&Q)

  void FormShow();
  // A type chosen in the list: every series made again, the switches applied.
  void ComboBox1Change();
  void CheckBox2Click();
  void CheckBox3Click();

  QChart* chart() const;
  // What the chart shows, for callers and tests: each series' title and its points' labels as drawn
  // ("一月 120" beside a bar, "33.33%" on a slice), and the legend's entries.
  QStringList seriesTitles() const;
  QStringList pointLabels(int series) const;
  QStringList legendTexts() const;

  // The value axis: round steps (1, 2 or 5 times a power of ten), about five of them from the lowest
  // value (or 0) to above the highest, and as many decimals as a step needs.
  struct Scale {
    double low = 0, high = 1, step = 1;
    int decimals = 0;
  };
  static Scale roundScale(double low, double high);
  // Slices thinner than this share (of 1) show no label on the pie.
  static constexpr double kPieLabelShare = 0.04;

 protected:
  void setVisible(bool visible) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void makeSeries();
  // The series of each chart type, from the labels of the rows; the axes of all but the pie.
  void addPies(const QStringList& labels);
  void addBars();
  void addLines(const QString& type);
  void addAxes(const QStringList& labels);
  int field(const QString& name) const;
  bool shown_ = false;
};
