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
#include <tuple>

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
  widgets::StringGrid* g = StringGrid1;
  const QString& kind = QueryKind;
  // Before the window first shows, its layouts have not yet given the status bar the window's width.
  if (!isVisible())
    for (QWidget* w : {static_cast<QWidget*>(this), StatusBar1->parentWidget()})
      if (QLayout* l = w->layout()) {
        l->invalidate();
        l->activate();
      }
  const int W = StatusBar1->width();
  auto column = [g](const QString& caption) {
    int found = -1;
    for (int c = 0; c < g->colCount(); ++c)
      if (g->cell(c, 0) == caption) found = c;
    return found;
  };
  // What the cells show, added up from the values the grid keeps.
  auto sum = [g](int col) { return col < 0 ? 0.0 : g->gridModel()->columnSum(col, kMask); };

  // The order statistics show what is still owed: ordered less arrived (or given), an empty cell 0.
  if (kind == QStringLiteral("进货订单统计") || kind == QStringLiteral("销售订单统计")) {
    const bool purchase = kind == QStringLiteral("进货订单统计");
    const int ordered = column(QStringLiteral("订货数量"));
    const int done = column(purchase ? QStringLiteral("到货数量") : QStringLiteral("给货数量"));
    const int open = column(purchase ? QStringLiteral("未到货数量") : QStringLiteral("未给货数量"));
    const int rowNo = g->fixedCols() - 1;
    if (open < 0 || rowNo < 0) return;
    for (int r = 1; r < g->rowCount(); ++r) {
      if (g->cell(rowNo, r).isEmpty()) continue;
      const double a = ordered < 0 ? 0 : cellNumber(g->cell(ordered, r));
      const double b = done < 0 ? 0 : cellNumber(g->cell(done, r));
      g->setCell(open, r, general(a - b));
    }
    return;
  }

  for (const SumRow& row : kSums) {
    if (!QString::fromUtf8(row.kinds).split(QLatin1Char(',')).contains(kind)) continue;
    const QStringList items = QString::fromUtf8(row.columns).split(QLatin1Char(';'));
    QList<QPair<QString, int>> panels;
    for (int i = 0; i < items.size(); ++i) {
      const QString caption = items.at(i).section(QLatin1Char('='), 0, 0);
      const QString label = items.at(i).section(QLatin1Char('='), 1);
      double s = sum(column(caption));
      if (kind == QStringLiteral("库存查询") && caption == QStringLiteral("库存金额")) s = query::cutValue(s);
      QString text = label + general(s);
      if (!CanSeeCost && row.masked == i) text = QString::fromUtf8(row.maskedText);
      panels.append({text, row.divisor > 0 ? W / row.divisor : 0});
    }
    setStatusPanels(panels);
    return;
  }

  // Counts: the listed rows, or the text messages of each way.
  if (kind == QStringLiteral("消息记录查询") || kind == QStringLiteral("客户备注记录查询")) {
    int n = 0;
    for (int r = 1; r < g->rowCount(); ++r) n += g->cell(0, r).isEmpty() ? 0 : 1;
    setStatusPanels({{(kind == QStringLiteral("消息记录查询") ? QStringLiteral("     消息总数：") : QStringLiteral("     备注记录总数：")) +
                          QString::number(n),
                      0}});
    return;
  }
  if (kind == QStringLiteral("短信收发记录查询")) {
    const QStringList ways{QStringLiteral("手动发送"), QStringLiteral("手动接收"), QStringLiteral("自动发送"), QStringLiteral("自动接收")};
    QList<int> counts(ways.size(), 0);
    int all = 0;
    const int way = column(QStringLiteral("收发方式"));
    for (int r = 1; r < g->rowCount() && way >= 0; ++r)
      if (const qsizetype i = ways.indexOf(g->cell(way, r)); i >= 0) {
        ++counts[i];
        ++all;
      }
    QList<QPair<QString, int>> panels{{QStringLiteral("     合计收发条数：") + QString::number(all), W / 5}};
    for (qsizetype i = 0; i < ways.size(); ++i)
      panels.append({QStringLiteral("     ") + ways.at(i) + QStringLiteral("条数：") + QString::number(counts.at(i)), W / 5});
    setStatusPanels(panels);
    return;
  }
  if (kind == QStringLiteral("职员销售统计") || kind == QStringLiteral("客户销售统计")) {
    const int other = column(QStringLiteral("其它收入")), costs = column(QStringLiteral("费用合计")), made = column(QStringLiteral("本期创利"));
    const int w = (W - 45) / (2 + (other >= 0) + (costs >= 0) + (made >= 0));
    QList<QPair<QString, int>> panels{{QStringLiteral(" 合计"), 40},
                                      {QStringLiteral(" 销售收入：") + general(sum(column(QStringLiteral("销售收入")))), w},
                                      {QStringLiteral(" 销售毛利：") + (CanSeeCost ? general(sum(column(QStringLiteral("销售毛利")))) : kMask), w}};
    if (other >= 0) panels.append({QStringLiteral(" 其它收入：") + general(sum(other)), w});
    if (costs >= 0) panels.append({QStringLiteral(" 费用：") + general(sum(costs)), w});
    if (made >= 0) panels.append({QStringLiteral(" 本期创利：") + (CanSeeCost ? general(sum(made)) : kMask), w});
    setStatusPanels(panels);
    return;
  }

  if (kSharesKinds.contains(kind)) {
    const int amountCol = column(QStringLiteral("销售金额")), profitCol = column(QStringLiteral("销售毛利"));
    const double quantity = sum(column(QStringLiteral("销售数量"))), amount = sum(amountCol);
    const int taxCol = column(QStringLiteral("税额")), untaxedCol = column(QStringLiteral("不含税金额"));
    const double profit = sum(profitCol);
    const int n = 2 + (taxCol >= 0) + (untaxedCol >= 0) + (profitCol >= 0);
    QList<QPair<QString, int>> panels{{QStringLiteral(" 合计数量：") + general(quantity), W / n - 20},
                                      {QStringLiteral(" 合计金额：") + general(amount), W / n}};
    if (taxCol >= 0) panels.append({QStringLiteral(" 总税额：") + general(sum(taxCol)), W / n - 10});
    if (untaxedCol >= 0) panels.append({QStringLiteral(" 总不含税金额：") + general(sum(untaxedCol)), W / n + 30});
    if (profitCol >= 0)
      panels.append({CanSeeCost ? QStringLiteral(" 合计毛利：") + general(profit) : QStringLiteral("     合计毛利：..."), W / n});
    setStatusPanels(panels);
    const int rowNo = g->fixedCols() - 1;
    const int shareCol = column(QStringLiteral("销售比重")), profitShareCol = column(QStringLiteral("毛利比重"));
    auto share = [](double part, double whole) -> QString { return general(std::trunc(part / whole * 10000) / 100) + QLatin1Char('%'); };
    for (int r = 1; r < g->rowCount() && rowNo >= 0; ++r) {
      if (g->cell(rowNo, r).isEmpty()) continue;
      if (shareCol >= 0 && amount != 0 && amountCol >= 0 && !g->cell(amountCol, r).isEmpty())
        g->setCell(shareCol, r, share(cellNumber(g->cell(amountCol, r)), amount));
      if (profitShareCol >= 0) {
        if (!CanSeeCost) g->setCell(profitShareCol, r, kMask);
        else if (profit != 0 && profitCol >= 0 && !g->cell(profitCol, r).isEmpty())
          g->setCell(profitShareCol, r, share(cellNumber(g->cell(profitCol, r)), profit));
      }
    }
    return;
  }

  if (kind == QStringLiteral("销售成本查询")) {
    // Each present column gets a panel; cost and profit are masked without the cost right.
    QList<QPair<QString, QString>> present;
    const QPair<const char*, const char*> items[] = {{"销售金额", " 合计销售额："}, {"销售成本", " 合计成本："}, {"销售毛利", " 合计毛利："}};
    for (const auto& [caption, label] : items) {
      const int col = column(QString::fromUtf8(caption));
      if (col < 0) continue;
      const bool masked = !CanSeeCost && col != column(QStringLiteral("销售金额"));
      present.append({QString::fromUtf8(label), masked ? kMask : general(sum(col))});
    }
    QList<QPair<QString, int>> panels;
    for (const auto& [label, value] : present) panels.append({label + value, W / int(present.size())});
    setStatusPanels(panels);
    return;
  }

  if (kind == QStringLiteral("销售流水帐查询") || kind == QStringLiteral("进货流水帐查询")) {
    const bool sales = kind == QStringLiteral("销售流水帐查询");
    int owing = column(QStringLiteral("应收金额"));
    if (owing < 0) owing = column(QStringLiteral("应付金额"));
    auto panel = [&](const QString& label, int col) { return QPair<QString, int>{col < 0 ? label : label + general(sum(col)), W / 4}; };
    setStatusPanels({panel(QStringLiteral("     金额合计："), column(QStringLiteral("金额"))),
                     panel(QStringLiteral("     成交金额合计："), column(QStringLiteral("成交金额"))),
                     panel(sales ? QStringLiteral("     实收金额合计：") : QStringLiteral("     实付金额合计："), column(QStringLiteral("收付金额"))),
                     panel(sales ? QStringLiteral("     应收金额合计：") : QStringLiteral("     应付金额合计："), owing)});
    return;
  }

  if (isLensKind(kind) && g->colCount() == 27 && g->rowCount() == 123) {
    const bool orders = kind.contains(QStringLiteral("订单"));
    double total = 0, ordered = 0, outstanding = 0;
    auto num = [](const QString& t) { return db::parseNumber(t).value_or(0); };
    if (!orders) {
      for (int r = 1; r <= 121; ++r) {
        double s = 0;
        for (int c = 1; c <= 25; ++c) s += num(g->cell(c, r));
        g->setCell(26, r, general(s));
      }
      for (int c = 1; c <= 25; ++c) {
        double s = 0;
        for (int r = 1; r <= 121; ++r) s += num(g->cell(c, r));
        g->setCell(c, 122, general(s));
        total += s;
      }
      g->setCell(26, 122, general(total));
    } else {
      for (int r = 1; r <= 121; ++r)
        for (int c = 1; c <= 25; ++c) {
          const QStringList parts = g->cell(c, r).split(QLatin1Char('\\'));
          if (parts.size() != 2) continue;
          ordered += num(parts.at(0));
          outstanding += num(parts.at(1));
        }
    }
    QString label = QStringLiteral("     合计库存数量：");
    if (kind.contains(QStringLiteral("销售"))) label = QStringLiteral("     合计销售数量：");
    if (kind.contains(QStringLiteral("进货"))) label = QStringLiteral("     合计进货数量：");
    if (!orders) setStatusPanels({{label + general(total), 0}});
    else
      setStatusPanels({{QStringLiteral("     合计订货数量：") + general(ordered), W / 2},
                       {(kind.contains(QStringLiteral("销售")) ? QStringLiteral("     合计未给货数量：") : QStringLiteral("     合计未到货数量：")) +
                            general(outstanding),
                        W / 2}});
    return;
  }

  if (kind == QStringLiteral("镜架库存查询") && g->colCount() >= 2 && g->rowCount() >= 2) {
    const int lastRow = g->rowCount() - 1, lastCol = g->colCount() - 1;
    double total = 0;
    for (int r = 1; r <= lastRow; ++r)
      for (int c = 1; c <= lastCol; ++c) total += cellNumber(g->cell(c, r));
    g->setCell(lastCol, lastRow, general(total));
    setStatusPanels({{QStringLiteral("     合计数量：") + general(total), 0}});
    for (int r = 1; r < lastRow; ++r) {
      double s = 0;
      for (int c = 1; c < lastCol; ++c) s += cellNumber(g->cell(c, r));
      g->setCell(lastCol, r, s != 0 ? general(s) : QString());
    }
    for (int c = 1; c < lastCol; ++c) {
      double s = 0;
      for (int r = 1; r < lastRow; ++r) s += cellNumber(g->cell(c, r));
      g->setCell(c, lastRow, s != 0 ? general(s) : QString());
    }
  }
}
