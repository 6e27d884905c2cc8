// The chart window offscreen: the series it draws from a result, the five types, the switches
// carried over a change of type, and the ways out.
#include "client/query/tfchart.h"
#include "testsupport/qtprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QToolButton>
#include <QtCharts/QBarSeries>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Sales per month: quantity and amount, as the monthly comparison hands them over.
transport::OpenResult months() {
  transport::OpenResult r;
  r.columns = {{"yf", "TEXT"}, {"byxsnumber", "REAL"}, {"byxsmoney", "REAL"}};
  r.rows = {{"2024-01", 10.0, 100.0}, {"2024-02", 20.0, 250.5}, {"2024-03", 70.0, 649.5}};
  return r;
}

std::unique_ptr<TFchart> chartOf(int series) {
  auto w = std::make_unique<TFchart>();
  w->DataSet = months();
  w->LabelField = "yf";
  w->ValueFields = QStringList{"byxsnumber", "byxsmoney"}.mid(0, series);
  w->Titles = QStringList{"镜架每月销售情况比较", "销售量", "销售额"}.mid(0, series + 1);
  w->SeriesCount = series;
  w->show();
  return w;
}

void picture(QWidget* w, const QString& name) {
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) {
    w->resize(1366 - 10, 768 - 30);
    // The chart lays out its labels and drops removed axes on the next turn of the event loop.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
    w->grab().save(QDir(dir).filePath(name));
  }
}

TEST(ChartWindow, NoSeriesShowsTheTitleAlone) {
  auto w = chartOf(0);
  w->Titles = QStringList{"空图"};
  w->FormShow();
  EXPECT_EQ(w->chart()->title(), "空图");
  EXPECT_TRUE(w->chart()->series().isEmpty());
  EXPECT_EQ(w->ComboBox1->currentText(), "柱状图");
  w->ComboBox1->setCurrentText("饼图");
  EXPECT_TRUE(w->chart()->series().isEmpty());
}

TEST(ChartWindow, TwoSeriesKeepTheirSwitchesAcrossTypes) {
  auto w = chartOf(2);
  EXPECT_EQ(w->windowTitle(), "图表");
  EXPECT_EQ(w->chart()->title(), "镜架每月销售情况比较");
  EXPECT_TRUE(w->CheckBox1->isChecked());
  EXPECT_FALSE(w->CheckBox1->isEnabled());  // no 3D view
  EXPECT_EQ(w->seriesTitles(), (QStringList{"销售量", "销售额"}));
  EXPECT_EQ(w->pointLabels(0), (QStringList{"10", "20", "70"}));
  EXPECT_EQ(w->pointLabels(1), (QStringList{"100", "250.5", "649.5"}));
  EXPECT_EQ(w->legendTexts(), (QStringList{"销售量", "销售额"}));
  picture(w.get(), "chart-bars.png");

  // A pie per field: the points show their shares, the legend names each with its share.
  w->ComboBox1->setCurrentText("饼图");
  EXPECT_TRUE(w->chart()->axes().isEmpty());
  EXPECT_EQ(w->seriesTitles(), (QStringList{"销售量", "销售额"}));
  EXPECT_EQ(w->pointLabels(0), (QStringList{"10%", "20%", "70%"}));
  EXPECT_EQ(w->pointLabels(1), (QStringList{"10%", "25.05%", "64.95%"}));
  EXPECT_EQ(w->legendTexts().mid(0, 3), (QStringList{"2024-01  10%", "2024-02  20%", "2024-03  70%"}));
  picture(w.get(), "chart-pie.png");

  // Values hidden and the legend off: both carried over to every other type, values again on bars.
  w->CheckBox2->click();
  w->CheckBox3->click();
  EXPECT_TRUE(w->pointLabels(0).isEmpty());
  for (const char* type : {"单线图", "离散图", "区域图", "柱状图"}) {
    SCOPED_TRACE(type);
    w->ComboBox1->setCurrentText(type);
    EXPECT_EQ(w->seriesTitles(), (QStringList{"销售量", "销售额"}));
    EXPECT_TRUE(w->pointLabels(0).isEmpty());
    EXPECT_TRUE(w->legendTexts().isEmpty());
  }
  w->CheckBox2->click();
  EXPECT_EQ(w->pointLabels(1), (QStringList{"100", "250.5", "649.5"}));
  w->ComboBox1->setCurrentText("单线图");
  EXPECT_EQ(w->pointLabels(0), (QStringList{"10", "20", "70"}));
  EXPECT_EQ(w->chart()->title(), "镜架每月销售情况比较");
}

// The value axis counts in round steps whatever the values; a thin slice shows its share in the
// legend only, and a small bar its value above it.
TEST(ChartWindow, TheAxisTakesRoundStepsAndSmallValuesStayReadable) {
  struct Case {
    double low, high;
    double axisLow, axisHigh, step;
    int decimals;
  } cases[] = {
      {0, 4339.5, 0, 5000, 1000, 0},  // not 1446.5 / 2893.0 / 4339.5
      {0, 70, 0, 80, 20, 0},
      {0, 649.5, 0, 800, 200, 0},
      {-30, 120, -50, 150, 50, 0},
      {0, 0.9, 0, 1, 0.2, 1},
      {0, 0, 0, 1, 0.2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.high);
    const TFchart::Scale s = TFchart::roundScale(c.low, c.high);
    EXPECT_DOUBLE_EQ(s.low, c.axisLow);
    EXPECT_DOUBLE_EQ(s.high, c.axisHigh);
    EXPECT_DOUBLE_EQ(s.step, c.step);
    EXPECT_EQ(s.decimals, c.decimals);
  }

  auto w = chartOf(1);
  w->DataSet.rows = {{"镜架", 4000.0, 0.0}, {"镜片", 3500.0, 0.0}, {"护理液", 30.0, 0.0}, {"眼镜布", 9.5, 0.0}};
  w->ComboBox1Change();
  const auto axes = w->chart()->axes(Qt::Vertical);
  ASSERT_EQ(axes.size(), 1);
  auto* y = qobject_cast<QValueAxis*>(axes[0]);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->max(), 5000);
  EXPECT_EQ(y->tickCount(), 6);
  EXPECT_EQ(y->labelFormat(), "%.0f");
  auto* bars = qobject_cast<QBarSeries*>(w->chart()->series().value(0));
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(bars->labelsPosition(), QAbstractBarSeries::LabelsOutsideEnd);
  EXPECT_EQ(w->pointLabels(0), (QStringList{"4000", "3500", "30", "9.5"}));
  picture(w.get(), "chart-small-bars.png");

  w->ComboBox1->setCurrentText("饼图");
  EXPECT_EQ(w->pointLabels(0), (QStringList{"53.05%", "46.42%"}));
  EXPECT_EQ(w->legendTexts(), (QStringList{"镜架  53.05%", "镜片  46.42%", "护理液  0.39%", "眼镜布  0.12%"}));
  picture(w.get(), "chart-small-slices.png");
}

TEST(ChartWindow, EscAndQuitClose) {
  auto w = chartOf(1);
  ASSERT_TRUE(w->isVisible());
  // 退出 stays at the panel's right edge.
  EXPECT_EQ(w->SpeedButton1->x(), w->Panel1->width() - w->SpeedButton1->width() - 7);
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
  auto again = chartOf(1);
  again->SpeedButton1->click();
  EXPECT_FALSE(again->isVisible());
}

}  // namespace
