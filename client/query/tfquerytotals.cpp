// The query window's status panels and the totals row.
#include "tfquery.h"
#include "tfqueryshared.h"

#include "client/commands/windowlinks.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfcchoose.h"
#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfset.h"
#include "client/query/attendance.h"
#include "client/query/busywindow.h"
#include "client/query/customtab.h"
#include "client/query/monthreport.h"
#include "client/query/queryactions.h"
#include "client/query/querypresets.h"
#include "client/query/worktables.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"
#include "common/rights.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMultiHash>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace {

using TotalsPanels = QList<QPair<QString, int>>;

// The totals of a result as the grid shows it: the status panels of the kind (text and width) and the
// cells a kind computes from other cells (what orders still owe, the shares, the matrices' sums).
class ResultTotals {
 public:
  ResultTotals(widgets::StringGrid& g, const QString& kind, bool canSeeCost, int barWidth)
      : g_(g), kind_(kind), canSeeCost_(canSeeCost), W_(barWidth) {}

  // The panels of the kind, after its computed cells are written; nothing leaves the bar as it is.
  std::optional<TotalsPanels> compute();

 private:
  // The last column captioned so, or -1.
  int column(const QString& caption) const;
  // What the cells show, added up from the values the grid keeps.
  double sum(int col) const { return col < 0 ? 0.0 : g_.gridModel()->columnSum(col, kMask); }

  void fillOrderBalances();
  std::optional<TotalsPanels> tablePanels() const;
  TotalsPanels rowCountPanels() const;
  TotalsPanels smsWayPanels() const;
  TotalsPanels personSalesPanels() const;
  TotalsPanels salesSharePanels();
  TotalsPanels salesCostPanels() const;
  TotalsPanels ledgerPanels() const;
  TotalsPanels lensMatrixTotals();
  TotalsPanels frameMatrixTotals();

  widgets::StringGrid& g_;
  const QString& kind_;
  const bool canSeeCost_;
  const int W_;  // the status bar's width the panels share
};

std::optional<TotalsPanels> ResultTotals::compute() {
  if (kind_ == QStringLiteral("进货订单统计") || kind_ == QStringLiteral("销售订单统计")) {
    fillOrderBalances();
    return std::nullopt;
  }
  if (std::optional<TotalsPanels> panels = tablePanels()) return panels;
  if (kind_ == QStringLiteral("消息记录查询") || kind_ == QStringLiteral("客户备注记录查询")) return rowCountPanels();
  if (kind_ == QStringLiteral("短信收发记录查询")) return smsWayPanels();
  if (kind_ == QStringLiteral("职员销售统计") || kind_ == QStringLiteral("客户销售统计")) return personSalesPanels();
  if (kSharesKinds.contains(kind_)) return salesSharePanels();
  if (kind_ == QStringLiteral("销售成本查询")) return salesCostPanels();
  if (kind_ == QStringLiteral("销售流水帐查询") || kind_ == QStringLiteral("进货流水帐查询")) return ledgerPanels();
  if (TFquery::isLensKind(kind_) && g_.colCount() == 27 && g_.rowCount() == 123) return lensMatrixTotals();
  if (kind_ == QStringLiteral("镜架库存查询") && g_.colCount() >= 2 && g_.rowCount() >= 2) return frameMatrixTotals();
  return std::nullopt;
}

int ResultTotals::column(const QString& caption) const {
  int found = -1;
  for (int c = 0; c < g_.colCount(); ++c)
    if (g_.cell(c, 0) == caption) found = c;
  return found;
}

// The order statistics show what is still owed: ordered less arrived (or given), an empty cell 0.
void ResultTotals::fillOrderBalances() {
  const bool purchase = kind_ == QStringLiteral("进货订单统计");
  const int ordered = column(QStringLiteral("订货数量"));
  const int done = column(purchase ? QStringLiteral("到货数量") : QStringLiteral("给货数量"));
  const int open = column(purchase ? QStringLiteral("未到货数量") : QStringLiteral("未给货数量"));
  const int rowNo = g_.fixedCols() - 1;
  if (open < 0 || rowNo < 0) return;
  for (int r = 1; r < g_.rowCount(); ++r) {
    if (g_.cell(rowNo, r).isEmpty()) continue;
    const double a = ordered < 0 ? 0 : cellNumber(g_.cell(ordered, r));
    const double b = done < 0 ? 0 : cellNumber(g_.cell(done, r));
    g_.setCell(open, r, cutText(a - b));
  }
}

// The kinds whose panels the sums table lists: one panel a column, the masked one without the cost right.
std::optional<TotalsPanels> ResultTotals::tablePanels() const {
  for (const SumRow& row : kSums) {
    if (!QString::fromUtf8(row.kinds).split(QLatin1Char(',')).contains(kind_)) continue;
    const QStringList items = QString::fromUtf8(row.columns).split(QLatin1Char(';'));
    TotalsPanels panels;
    for (int i = 0; i < items.size(); ++i) {
      const QString caption = items.at(i).section(QLatin1Char('='), 0, 0);
      const QString label = items.at(i).section(QLatin1Char('='), 1);
      QString text = label + cutText(sum(column(caption)));
      if (!canSeeCost_ && row.masked == i) text = QString::fromUtf8(row.maskedText);
      panels.append({text, row.divisor > 0 ? W_ / row.divisor : 0});
    }
    return panels;
  }
  return std::nullopt;
}

// The listed messages or customer notes.
TotalsPanels ResultTotals::rowCountPanels() const {
  int n = 0;
  for (int r = 1; r < g_.rowCount(); ++r) n += g_.cell(0, r).isEmpty() ? 0 : 1;
  return {{(kind_ == QStringLiteral("消息记录查询") ? QStringLiteral("     消息总数：") : QStringLiteral("     备注记录总数：")) + QString::number(n), 0}};
}

// The text messages in all and of each way.
TotalsPanels ResultTotals::smsWayPanels() const {
  const QStringList ways{QStringLiteral("手动发送"), QStringLiteral("手动接收"), QStringLiteral("自动发送"), QStringLiteral("自动接收")};
  QList<int> counts(ways.size(), 0);
  int all = 0;
  const int way = column(QStringLiteral("收发方式"));
  for (int r = 1; r < g_.rowCount() && way >= 0; ++r)
    if (const qsizetype i = ways.indexOf(g_.cell(way, r)); i >= 0) {
      ++counts[i];
      ++all;
    }
  TotalsPanels panels{{QStringLiteral("     合计收发条数：") + QString::number(all), W_ / 5}};
  for (qsizetype i = 0; i < ways.size(); ++i)
    panels.append({QStringLiteral("     ") + ways.at(i) + QStringLiteral("条数：") + QString::number(counts.at(i)), W_ / 5});
  return panels;
}

// 职员销售统计 and 客户销售统计: income and profit, and the other income, costs and profit made where listed.
TotalsPanels ResultTotals::personSalesPanels() const {
  const int other = column(QStringLiteral("其它收入")), costs = column(QStringLiteral("费用合计")), made = column(QStringLiteral("本期创利"));
  const int w = (W_ - 45) / (2 + (other >= 0) + (costs >= 0) + (made >= 0));
  TotalsPanels panels{{QStringLiteral(" 合计"), 40},
                      {QStringLiteral(" 销售收入：") + cutText(sum(column(QStringLiteral("销售收入")))), w},
                      {QStringLiteral(" 销售毛利：") + (canSeeCost_ ? cutText(sum(column(QStringLiteral("销售毛利")))) : kMask), w}};
  if (other >= 0) panels.append({QStringLiteral(" 其它收入：") + cutText(sum(other)), w});
  if (costs >= 0) panels.append({QStringLiteral(" 费用：") + cutText(sum(costs)), w});
  if (made >= 0) panels.append({QStringLiteral(" 本期创利：") + (canSeeCost_ ? cutText(sum(made)) : kMask), w});
  return panels;
}

// The sales kinds with shares: quantity, amount, tax and profit, and each row's share of the amount
// and of the profit written into its cells.
TotalsPanels ResultTotals::salesSharePanels() {
  const int amountCol = column(QStringLiteral("销售金额")), profitCol = column(QStringLiteral("销售毛利"));
  const double quantity = sum(column(QStringLiteral("销售数量"))), amount = sum(amountCol);
  const int taxCol = column(QStringLiteral("税额")), untaxedCol = column(QStringLiteral("不含税金额"));
  const double profit = sum(profitCol);
  const int n = 2 + (taxCol >= 0) + (untaxedCol >= 0) + (profitCol >= 0);
  TotalsPanels panels{{QStringLiteral(" 合计数量：") + cutText(quantity), W_ / n - 20}, {QStringLiteral(" 合计金额：") + cutText(amount), W_ / n}};
  if (taxCol >= 0) panels.append({QStringLiteral(" 总税额：") + cutText(sum(taxCol)), W_ / n - 10});
  if (untaxedCol >= 0) panels.append({QStringLiteral(" 总不含税金额：") + cutText(sum(untaxedCol)), W_ / n + 30});
  if (profitCol >= 0) panels.append({canSeeCost_ ? QStringLiteral(" 合计毛利：") + cutText(profit) : QStringLiteral("     合计毛利：..."), W_ / n});
  const int rowNo = g_.fixedCols() - 1;
  const int shareCol = column(QStringLiteral("销售比重")), profitShareCol = column(QStringLiteral("毛利比重"));
  auto share = [](double part, double whole) -> QString { return cutText(part / whole * 100) + QLatin1Char('%'); };
  for (int r = 1; r < g_.rowCount() && rowNo >= 0; ++r) {
    if (g_.cell(rowNo, r).isEmpty()) continue;
    if (shareCol >= 0 && amount != 0 && amountCol >= 0 && !g_.cell(amountCol, r).isEmpty())
      g_.setCell(shareCol, r, share(cellNumber(g_.cell(amountCol, r)), amount));
    if (profitShareCol >= 0) {
      if (!canSeeCost_) g_.setCell(profitShareCol, r, kMask);
      else if (profit != 0 && profitCol >= 0 && !g_.cell(profitCol, r).isEmpty())
        g_.setCell(profitShareCol, r, share(cellNumber(g_.cell(profitCol, r)), profit));
    }
  }
  return panels;
}

// Each present column gets a panel; cost and profit are masked without the cost right.
TotalsPanels ResultTotals::salesCostPanels() const {
  QList<QPair<QString, QString>> present;
  const QPair<const char*, const char*> items[] = {{"销售金额", " 合计销售额："}, {"销售成本", " 合计成本："}, {"销售毛利", " 合计毛利："}};
  for (const auto& [caption, label] : items) {
    const int col = column(QString::fromUtf8(caption));
    if (col < 0) continue;
    const bool masked = !canSeeCost_ && col != column(QStringLiteral("销售金额"));
    present.append({QString::fromUtf8(label), masked ? kMask : cutText(sum(col))});
  }
  TotalsPanels panels;
  for (const auto& [label, value] : present) panels.append({label + value, W_ / int(present.size())});
  return panels;
}

// The sales and purchase ledgers: amount, deal, paid and owed.
TotalsPanels ResultTotals::ledgerPanels() const {
  const bool sales = kind_ == QStringLiteral("销售流水帐查询");
  int owing = column(QStringLiteral("应收金额"));
  if (owing < 0) owing = column(QStringLiteral("应付金额"));
  auto panel = [&](const QString& label, int col) { return QPair<QString, int>{col < 0 ? label : label + cutText(sum(col)), W_ / 4}; };
  return {panel(QStringLiteral("     金额合计："), column(QStringLiteral("金额"))),
          panel(QStringLiteral("     成交金额合计："), column(QStringLiteral("成交金额"))),
          panel(sales ? QStringLiteral("     实收金额合计：") : QStringLiteral("     实付金额合计："), column(QStringLiteral("收付金额"))),
          panel(sales ? QStringLiteral("     应收金额合计：") : QStringLiteral("     应付金额合计："), owing)};
}

// The lens matrix: row and column sums into its last column and row, or for the order kinds the
// ordered and outstanding halves of each "ordered\outstanding" cell added up.
TotalsPanels ResultTotals::lensMatrixTotals() {
  const bool orders = kind_.contains(QStringLiteral("订单"));
  double total = 0, ordered = 0, outstanding = 0;
  auto num = [](const QString& t) { return db::parseNumber(t).value_or(0); };
  if (!orders) {
    for (int r = 1; r <= 121; ++r) {
      double s = 0;
      for (int c = 1; c <= 25; ++c) s += num(g_.cell(c, r));
      g_.setCell(26, r, cutText(s));
    }
    for (int c = 1; c <= 25; ++c) {
      double s = 0;
      for (int r = 1; r <= 121; ++r) s += num(g_.cell(c, r));
      g_.setCell(c, 122, cutText(s));
      total += s;
    }
    g_.setCell(26, 122, cutText(total));
  } else {
    for (int r = 1; r <= 121; ++r)
      for (int c = 1; c <= 25; ++c) {
        const QStringList parts = g_.cell(c, r).split(QLatin1Char('\\'));
        if (parts.size() != 2) continue;
        ordered += num(parts.at(0));
        outstanding += num(parts.at(1));
      }
  }
  QString label = QStringLiteral("     合计库存数量：");
  if (kind_.contains(QStringLiteral("销售"))) label = QStringLiteral("     合计销售数量：");
  if (kind_.contains(QStringLiteral("进货"))) label = QStringLiteral("     合计进货数量：");
  if (!orders) return {{label + cutText(total), 0}};
  return {{QStringLiteral("     合计订货数量：") + cutText(ordered), W_ / 2},
          {(kind_.contains(QStringLiteral("销售")) ? QStringLiteral("     合计未给货数量：") : QStringLiteral("     合计未到货数量：")) + cutText(outstanding),
           W_ / 2}};
}

// The frame matrix: the grand total in the corner, then each row's and column's sum (empty when 0).
TotalsPanels ResultTotals::frameMatrixTotals() {
  const int lastRow = g_.rowCount() - 1, lastCol = g_.colCount() - 1;
  double total = 0;
  for (int r = 1; r <= lastRow; ++r)
    for (int c = 1; c <= lastCol; ++c) total += cellNumber(g_.cell(c, r));
  g_.setCell(lastCol, lastRow, cutText(total));
  for (int r = 1; r < lastRow; ++r) {
    double s = 0;
    for (int c = 1; c < lastCol; ++c) s += cellNumber(g_.cell(c, r));
    g_.setCell(lastCol, r, query::cutValue(s) != 0 ? cutText(s) : QString());
  }
  for (int c = 1; c < lastCol; ++c) {
    double s = 0;
    for (int r = 1; r < lastRow; ++r) s += cellNumber(g_.cell(c, r));
    g_.setCell(c, lastRow, query::cutValue(s) != 0 ? cutText(s) : QString());
  }
  return {{QStringLiteral("     合计数量：") + cutText(total), 0}};
}

}  // namespace

void TFquery::setStatusPanels(const QList<QPair<QString, int>>& panels) {
  for (QLabel* l : std::as_const(status_)) delete l;
  status_.clear();
  auto* layout = static_cast<QHBoxLayout*>(StatusBar1->layout());
  // Shares of the bar's width leave room for the spacing after each panel: panels as wide as the bar
  // would push it, and the window with it, a few pixels wider at every run.
  int requested = 0;
  for (const auto& panel : panels) requested += panel.second > 0 ? panel.second : 0;
  const int room = StatusBar1->contentsRect().width() - layout->spacing() * int(panels.size());
  int i = 0;
  for (const auto& [text, share] : panels) {
    auto* l = new QLabel(text, StatusBar1);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    const int width = requested > room && room > 0 && share > 0 ? int(qint64(share) * room / requested) : share;
    // A panel is never narrower than its text, so a narrow window does not cut a total.
    if (width > 0 && panels.size() > 1) l->setFixedWidth(std::max(width, l->sizeHint().width()));
    layout->insertWidget(i++, l, panels.size() == 1 && width <= 0 ? 1 : 0);
    l->show();
    status_ << l;
  }
}

QStringList TFquery::statusTexts() const {
  QStringList out;
  for (QLabel* l : status_) out << l->text();
  return out;
}

void TFquery::ShowTotals() {
  // Before the window first shows, its layouts have not yet given the status bar the window's width.
  if (!isVisible())
    for (QWidget* w : {static_cast<QWidget*>(this), StatusBar1->parentWidget()})
      if (QLayout* l = w->layout()) {
        l->invalidate();
        l->activate();
      }
  ResultTotals totals(*StringGrid1, QueryKind, CanSeeCost, StatusBar1->width());
  if (const std::optional<TotalsPanels> panels = totals.compute()) setStatusPanels(*panels);
}
