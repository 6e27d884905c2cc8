/*
 * Shows the rows of a query result as a bar, line, pie, scatter or area chart in a dialog built on
 * Qt Charts. DataSet, LabelField, ValueFields, Titles and SeriesCount must be filled before the
 * first show, because that is when FormShow sets the title and draws. Every change of type then
 * empties the chart and builds it again from the same data, after which the check boxes are
 * applied to the new series. Titles is shifted by one against ValueFields: entry 0 is the chart's
 * title and entry i + 1 names series i. The last three methods read titles, labels and legend back
 * from the chart itself, so they report what is displayed.
 */
#include "tfchart.h"

#include "client/query/celltext.h"
#include "client/session/failures.h"
#include "common/fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <stdexcept>

namespace {

// These captions are also the keys by which makeSeries and addLines tell the types apart, so the
// combo box must be filled from them. The line chart is never compared for: it is what remains
// when no other type matches.
const QString kBarChart = QStringLiteral("柱状图");
const QString kLineChart = QStringLiteral("单线图");
const QString kPieChart = QStringLiteral("饼图");
const QString kPointChart = QStringLiteral("离散图");
const QString kAreaChart = QStringLiteral("区域图");

// The share is a fraction, as QPieSlice::percentage gives it: 0.25 is passed on as 25.
QString percentText(double share) { return common::CutCentsText(share * 100) + QLatin1Char('%'); }

}  // namespace

TFchart::TFchart(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Fchart"));
  setWindowTitle(QStringLiteral("图表"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(585, 404);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* c = new QChart;
  c->setBackgroundBrush(Qt::white);
  QFont titleFont(common::substituteFontFamily(QStringLiteral("宋体")));
  titleFont.setPixelSize(16);
  c->setTitleFont(titleFont);
  c->setTitleBrush(Qt::blue);
  c->legend()->setAlignment(Qt::AlignRight);
  // The view takes ownership of the chart, and chart() fetches it back from there, so no separate
  // pointer is kept.
  DBChart1 = new QChartView(c, this);
  DBChart1->setObjectName(QStringLiteral("DBChart1"));
  DBChart1->setRenderHint(QPainter::Antialiasing);
  // The stretch of 1 gives the chart all the height that the fixed panel leaves.
  outer->addWidget(DBChart1, 1);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setFixedHeight(73);
  outer->addWidget(Panel1);
  Label1 = new QLabel(QStringLiteral("图形类型："), Panel1);
  Label1->setGeometry(16, 27, 64, 16);
  ComboBox1 = new QComboBox(Panel1);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems({kBarChart, kLineChart, kPieChart, kPointChart, kAreaChart});
  ComboBox1->setGeometry(82, 23, 110, 22);
  CheckBox1 = new QCheckBox(QStringLiteral("三维"), Panel1);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(216, 25, 60, 20);
  CheckBox1->setChecked(true);
  CheckBox1->setEnabled(false);  // no 3D view in Qt Charts
  CheckBox2 = new QCheckBox(QStringLiteral("显示值"), Panel1);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  CheckBox2->setGeometry(286, 25, 70, 20);
  CheckBox2->setChecked(true);
  CheckBox3 = new QCheckBox(QStringLiteral("显示图例"), Panel1);
  CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
  CheckBox3->setGeometry(366, 25, 80, 20);
  CheckBox3->setChecked(true);
  SpeedButton1 = new QToolButton(Panel1);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("退出(&Q)"));
  SpeedButton1->setFocusPolicy(Qt::NoFocus);
  SpeedButton1->resize(70, 25);
  SpeedButton1->move(width() - 70 - 7, 23);

  // The signals are connected last, so filling the combo box and checking the boxes above sets off
  // no handler on a chart without data. Until shown_ is set, a change of type draws nothing, as
  // FormShow will. The guard is needed because field() can throw, and an exception must not escape
  // into Qt's event loop.
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
    if (shown_) client::guarded([this] { ComboBox1Change(); });
  });
  connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
  connect(CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox3Click(); });
  connect(SpeedButton1, &QToolButton::clicked, this, &QDialog::close);
}

TFchart::~TFchart() = default;

QChart* TFchart::chart() const { return DBChart1->chart(); }

// show(), exec() and open() all pass through here, so the first-show work is done whichever is
// used. It runs before the base call, so the window appears with its size and series in place.
void TFchart::setVisible(bool visible) {
  if (visible && !shown_) client::guarded([this] { FormShow(); });
  QDialog::setVisible(visible);
}

// Escape takes the same way out as the 退出 button, close(), instead of QDialog's own handling.
// Other keys keep their usual meaning in a dialog.
void TFchart::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFchart::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // 退出 keeps to the panel's right edge.
  SpeedButton1->move(Panel1->width() - SpeedButton1->width() - 7, SpeedButton1->y());
}

void TFchart::FormShow() {
  // Without a primary screen a 1024 by 768 one is assumed, which gives a window of 1014 by 738.
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
  resize(screen.width() - 10, screen.height() - 30);
  // The layout has not resized the panel yet, so the dialog's new width is used; with no margins
  // the two are equal.
  SpeedButton1->move(width() - SpeedButton1->width() - 7, SpeedButton1->y());
  {
    // A type picked before the first show goes back to the bar chart, and no signal goes out for
    // it.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->setCurrentIndex(0);
  }
  // Set before the drawing, so if makeSeries throws on a missing field the combo box still
  // responds afterwards.
  shown_ = true;
  chart()->setTitle(Titles.value(0));
  makeSeries();
}

void TFchart::ComboBox1Change() { makeSeries(); }

// Finds a step of 1, 2, 5 or 10 times a power of ten and widens both ends to whole steps. For 0 to
// 100 the top is 108 and the raw step 21.6; 20 is too small, so the step is 50 and the axis runs
// from 0 to 150.
TFchart::Scale TFchart::roundScale(double low, double high) {
  // Room above the highest value for the values written over the bars.
  const double top = high > low ? high + (high - low) * 0.08 : low + 1;
  const double raw = (top - low) / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  // Used when even 5 times the magnitude is too small: a raw step of 64.8 has magnitude 10 and
  // gets 100.
  double step = 10 * magnitude;
  // The small tolerance keeps a raw step that equals a candidate, apart from rounding error, from
  // moving on to the next larger one.
  for (const double m : {1.0, 2.0, 5.0})
    if (raw <= m * magnitude * (1 + 1e-9)) {
      step = m * magnitude;
      break;
    }
  Scale s;
  s.step = step;
  // The 1e-9 here and in the next line keeps an end that already lies on a step from being pushed
  // one step further by rounding error. A low of -30 with step 50 goes down to -50.
  s.low = std::floor(low / step + 1e-9) * step;
  s.high = std::ceil(top / step - 1e-9) * step;
  // As many decimals as the step needs: 0.2 gives 1, 0.05 gives 2, and steps from 1 up give none.
  s.decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
  return s;
}

// Case is ignored and the first match wins. A missing name throws instead of returning -1, so a
// wrong field name stops the drawing and is not charted as zeros.
int TFchart::field(const QString& name) const {
  for (int i = 0; i < DataSet.columns.size(); ++i)
    if (DataSet.columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
  throw std::runtime_error(QString(QStringLiteral("the chart's data have no field ") + name).toStdString());
}

void TFchart::makeSeries() {
  QChart* c = chart();
  // This deletes the series, but removeAxis only hands the axis back to the caller, hence the
  // delete in the loop. Axes left behind would pile up with each change of type.
  c->removeAllSeries();
  for (QAbstractAxis* a : c->axes()) {
    c->removeAxis(a);
    delete a;
  }
  const QString type = ComboBox1->currentText();
  // With no series to draw, LabelField is not looked up, so a missing one cannot throw here.
  const int labelField = SeriesCount > 0 ? field(LabelField) : -1;
  QStringList labels;
  for (int r = 0; r < DataSet.rows.size(); ++r) labels << query::ResultRowView{DataSet, r}.text(labelField);

  if (type == kPieChart) addPies(labels);
  else if (type == kBarChart) addBars();
  else addLines(type);
  if (type != kPieChart && !c->series().isEmpty()) addAxes(labels);
  // The new series start with Qt's default label settings, so both boxes have to be applied again
  // after each build.
  CheckBox2Click();
  CheckBox3Click();
}

// Each field a pie of its own, side by side.
void TFchart::addPies(const QStringList& labels) {
  QChart* c = chart();
  for (int i = 0; i < SeriesCount; ++i) {
    auto* pie = new QPieSeries;
    pie->setName(Titles.value(i + 1));
    const int valueField = field(ValueFields.value(i));
    // A null or unreadable value counts as 0 but still gets its slice, so slice r belongs to row
    // r.
    for (int r = 0; r < DataSet.rows.size(); ++r) pie->append(labels.value(r), DataSet.rows.at(r).value(valueField).toDouble());
    // Two pies get size 0.585 each, centred at 0.25 and 0.75 of the width; a single pie would come
    // to 1.17 and is held at 0.7 in the middle.
    const double size = 0.9 / std::max(1, SeriesCount);
    pie->setPieSize(std::min(0.7, size * 1.3));
    pie->setHorizontalPosition((i + 0.5) / SeriesCount);
    // The legend creates its markers when the series joins the chart, so this has to come before
    // markers(pie) is read.
    c->addSeries(pie);
    for (QPieSlice* s : pie->slices()) {
      s->setLabel(percentText(s->percentage()));
      s->setLabelPosition(QPieSlice::LabelOutside);
    }
    // The legend names each point with its share on the right.
    const QList<QLegendMarker*> markers = c->legend()->markers(pie);
    // Markers, slices and labels share the row order. The share is read back from the slice, so
    // the loop that sets the slice labels must have run.
    for (int r = 0; r < markers.size() && r < labels.size(); ++r) markers.at(r)->setLabel(labels.at(r) + QStringLiteral("  ") + pie->slices().at(r)->label());
  }
}

void TFchart::addBars() {
  QChart* c = chart();
  // One series holds a set for each field, which makes Qt place the bars of a row next to each
  // other.
  auto* bars = new QBarSeries;
  for (int i = 0; i < SeriesCount; ++i) {
    auto* set = new QBarSet(Titles.value(i + 1));
    const int valueField = field(ValueFields.value(i));
    for (const QVariantList& row : DataSet.rows) set->append(row.value(valueField).toDouble());
    set->setLabelColor(Qt::black);  // written above the bar, on the chart's white
    bars->append(set);
  }
  // Above the bar: a small bar has no room inside for its value.
  bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
  bars->setLabelsFormat(QStringLiteral("@value"));
  // The chart takes ownership only of a series added to it, so an unused one is deleted here.
  if (SeriesCount > 0) c->addSeries(bars);
  else delete bars;
}

// A line, point or area series a field.
void TFchart::addLines(const QString& type) {
  QChart* c = chart();
  for (int i = 0; i < SeriesCount; ++i) {
    // Looked up before anything is allocated, so a throw leaves no half-built series of this round
    // behind.
    const int valueField = field(ValueFields.value(i));
    auto* line = new QLineSeries;
    // The row number serves as x because QBarCategoryAxis puts category r, counted from 0, at x =
    // r.
    for (int r = 0; r < DataSet.rows.size(); ++r) line->append(r, DataSet.rows.at(r).value(valueField).toDouble());
    line->setPointLabelsFormat(QStringLiteral("@yPoint"));
    QAbstractSeries* series = line;
    if (type == kPointChart) {
      auto* points = new QScatterSeries;
      // The points are copied, so the line can be deleted. The area below instead keeps the line
      // as its upper edge, and the line must stay alive.
      points->append(line->points());
      points->setMarkerSize(9);
      points->setPointLabelsFormat(QStringLiteral("@yPoint"));
      delete line;
      series = points;
    } else if (type == kAreaChart) {
      auto* area = new QAreaSeries(line);
      area->setPointLabelsFormat(QStringLiteral("@yPoint"));
      series = area;
    }
    series->setName(Titles.value(i + 1));
    c->addSeries(series);
  }
}

// The labels along the bottom, the values on the left on a round scale over every series.
void TFchart::addAxes(const QStringList& labels) {
  QChart* c = chart();
  auto* x = new QBarCategoryAxis;
  x->append(labels);
  auto* y = new QValueAxis;
  // Both axes must belong to the chart before a series can be attached to them.
  c->addAxis(x, Qt::AlignBottom);
  c->addAxis(y, Qt::AlignLeft);
  // Starting from 0 keeps the zero line on the axis: values from 40 to 100 are scaled from 0, and
  // negative ones extend it downwards.
  double low = 0, high = 0;
  for (int i = 0; i < SeriesCount; ++i) {
    const int valueField = field(ValueFields.value(i));
    for (const QVariantList& row : DataSet.rows) {
      low = std::min(low, row.value(valueField).toDouble());
      high = std::max(high, row.value(valueField).toDouble());
    }
  }
  const Scale scale = roundScale(low, high);
  y->setRange(scale.low, scale.high);
  // One tick more than there are steps: 0 to 150 by 50 needs 4. The quotient is rounded because it
  // may come out just under a whole number.
  y->setTickCount(int(std::lround((scale.high - scale.low) / scale.step)) + 1);
  y->setLabelFormat(QStringLiteral("%.") + QString::number(scale.decimals) + QStringLiteral("f"));
  for (QAbstractSeries* s : c->series()) {
    s->attachAxis(x);
    s->attachAxis(y);
  }
}

// The state is read from the box and not from the signal, so makeSeries can call this too. Line
// and scatter series are both QXYSeries and share a branch; QAreaSeries is not one and needs its
// own.
void TFchart::CheckBox2Click() {
  const bool on = CheckBox2->isChecked();
  for (QAbstractSeries* s : chart()->series()) {
    if (auto* bars = qobject_cast<QBarSeries*>(s)) bars->setLabelsVisible(on);
    else if (auto* pie = qobject_cast<QPieSeries*>(s)) {
      // The labels of thin slices would lie on one another; the legend names each with its share.
      for (QPieSlice* slice : pie->slices()) slice->setLabelVisible(on && slice->percentage() >= kPieLabelShare);
    }
    else if (auto* xy = qobject_cast<QXYSeries*>(s)) xy->setPointLabelsVisible(on);
    else if (auto* area = qobject_cast<QAreaSeries*>(s)) area->setPointLabelsVisible(on);
  }
}

void TFchart::CheckBox3Click() { chart()->legend()->setVisible(CheckBox3->isChecked()); }

// Bar sets are listed one by one, so a bar chart yields one title per field, as the other types
// do.
QStringList TFchart::seriesTitles() const {
  QStringList out;
  for (QAbstractSeries* s : chart()->series()) {
    if (auto* bars = qobject_cast<QBarSeries*>(s)) {
      for (QBarSet* set : bars->barSets()) out << set->label();
    } else {
      out << s->name();
    }
  }
  return out;
}

// The index counts fields in the order of seriesTitles. A series with hidden labels still adds an
// empty list, so later ones keep their index, and an index out of range gives an empty list. For a
// pie only the slices with a visible label are listed, so there can be fewer than rows.
QStringList TFchart::pointLabels(int series) const {
  // The bar sets count as series, as they are one each.
  QList<QStringList> all;
  for (QAbstractSeries* s : chart()->series()) {
    if (auto* bars = qobject_cast<QBarSeries*>(s)) {
      for (QBarSet* set : bars->barSets()) {
        QStringList l;
        if (bars->isLabelsVisible())
          for (int i = 0; i < set->count(); ++i) l << query::general(set->at(i));
        all << l;
      }
    } else if (auto* pie = qobject_cast<QPieSeries*>(s)) {
      QStringList l;
      for (QPieSlice* slice : pie->slices())
        if (slice->isLabelVisible()) l << slice->label();
      all << l;
    } else {
      auto* xy = qobject_cast<QXYSeries*>(s);
      auto* area = qobject_cast<QAreaSeries*>(s);
      // This is true only if one of the two casts succeeded, so the pointer used below is never
      // null.
      const bool visible = xy ? xy->pointLabelsVisible() : area && area->pointLabelsVisible();
      QStringList l;
      if (visible) {
        const QList<QPointF> points = xy ? xy->points() : area->upperSeries()->points();
        for (const QPointF& p : points) l << query::general(p.y());
      }
      all << l;
    }
  }
  return all.value(series);
}

// A hidden legend gives an empty list. For pies the texts are the row label and share set in
// addPies.
QStringList TFchart::legendTexts() const {
  QStringList out;
  if (!chart()->legend()->isVisible()) return out;
  for (QLegendMarker* m : chart()->legend()->markers()) out << m->label();
  return out;
}
