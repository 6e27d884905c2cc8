// The money editors below the grid, the grid totals and the customer pole display.
#include "client/documents/entryhelpers.h"
#include "client/documents/tfwcheck.h"
#include "client/widgets/stringgrid.h"
#include "platform/poledisplay/poledisplay.h"

#include <QLabel>
#include <QLineEdit>

using namespace documents::entry;

namespace {

bool poleKind(const QString& kind) { return kind == kRetail || kind == kWholesale; }

}  // namespace

QString TFwcheck::twoDecimals(const QString& text) const {
  return TwoDecimals ? common::FormatTwoDecimals(text) : text;
}

void TFwcheck::CustomerPoleDisplay(const QByteArray& bytes) {
  // The display is outside the program: a closed or failing one is simply not written to.
  poledisplay::send(bytes);
}

QString TFwcheck::dealAmountText() const {
  const QString typed = Qmcheck.text(QStringLiteral("cjmoney"));
  if (!typed.isEmpty() && Layout && Layout->headByEfname(QStringLiteral("cjmoney"))) return typed;
  auto* l = qobject_cast<QLabel*>(builtControl(QStringLiteral("hjmoney")));
  return l ? l->text() : typed;
}

QString TFwcheck::amountToStore(const QString& column) const {
  if (sameText(column, QStringLiteral("cjmoney"))) return dealAmountText();
  if (!sameText(column, QStringLiteral("sfmoney"))) return QString();
  // The save books the received amount less the change as paid.
  const double received = number(Qmcheck.text(QStringLiteral("skmoney"))).value_or(0);
  if (received == 0) return Qmcheck.text(QStringLiteral("sfmoney"));
  return general(received - number(Qmcheck.text(QStringLiteral("zbmoney"))).value_or(0));
}

QString TFwcheck::headColumnOf(const QWidget* editor) const {
  if (!Layout) return QString();
  const forms::LayoutItem* item = Layout->headByOrd(tagOf(editor));
  if (!item || item->isLookup() || item->wobject != QLatin1String("dbedit")) return QString();
  return item->efname;
}

void TFwcheck::TotalsOfGrid(widgets::StringGrid* g) {
  if (!g) return;
  const bool second = g->objectName() == QLatin1String("mystringgrid1");
  double amount = 0, qty = 0;
  for (int r = 1; r < g->rowCount(); ++r) {
    if (AmountCol && !g->cell(AmountCol, r).isEmpty()) amount += number(g->cell(AmountCol, r)).value_or(0);
    if (QtyCol && !g->cell(QtyCol, r).isEmpty()) qty += number(g->cell(QtyCol, r)).value_or(0);
  }
  auto shown = [this](double v) { return v == 0 ? QString() : twoDecimals(general(v)); };
  if (auto* l = qobject_cast<QLabel*>(builtControl(second ? QStringLiteral("hjmoney1") : QStringLiteral("hjmoney"))))
    l->setText(shown(amount));
  if (!second && poleKind(WriteName)) {
    CustomerPoleDisplay(QByteArray("\x1bs2"));
    CustomerPoleDisplay(QByteArray("\x1bQA") + general(amount).toUtf8() + QByteArray("\r"));
  }
  if (auto* l = qobject_cast<QLabel*>(builtControl(second ? QStringLiteral("hjnumber1") : QStringLiteral("hjnumber"))))
    l->setText(shown(qty));
}

void TFwcheck::MoneyEditEnter(QWidget* editor) {
  auto* e = qobject_cast<QLineEdit*>(editor);
  if (!e || DoType == QStringLiteral("查看")) return;
  const QString column = headColumnOf(editor).toLower();
  auto headNumber = [this](const QString& c) { return number(Qmcheck.text(c)).value_or(0); };
  auto layoutShows = [this](const QString& c) { return Layout->headByEfname(c) != nullptr; };
  auto write = [this, e, column](const QString& text) {
    e->setText(text);
    try {
      Qmcheck.setText(column, text);
    } catch (const std::invalid_argument&) {
    }
  };
  if (column == QLatin1String("cjmoney")) {
    auto* l = qobject_cast<QLabel*>(builtControl(QStringLiteral("hjmoney")));
    write(twoDecimals(l ? l->text() : QString()));
    e->selectAll();
  } else if (column == QLatin1String("zbmoney")) {
    if (poleKind(WriteName)) {
      const double deal = number(dealAmountText()).value_or(0);
      const double change = headNumber(QStringLiteral("skmoney")) - deal;
      const QString text = change < 0 ? QStringLiteral("0") : general(change);
      write(text);
      CustomerPoleDisplay(QByteArray("\x1bs4"));
      CustomerPoleDisplay(QByteArray("\x1bQA") + text.toUtf8() + QByteArray("\r"));
    }
    write(twoDecimals(e->text()));
  } else if (column == QLatin1String("yfye")) {
    if (poleKind(WriteName)) {
      const double total = number(dealAmountText()).value_or(0);
      double paid = layoutShows(QStringLiteral("skmoney")) ? headNumber(QStringLiteral("skmoney")) : 0;
      if (layoutShows(QStringLiteral("sfmoney"))) paid = headNumber(QStringLiteral("sfmoney"));
      const double owing = total - paid;
      write(owing < 0 ? QStringLiteral("0") : general(owing));
    }
    write(twoDecimals(e->text()));
  }
}

void TFwcheck::MoneyEditExit(QWidget* editor) {
  auto* e = qobject_cast<QLineEdit*>(editor);
  if (!e) return;
  const QString column = headColumnOf(editor);
  static const QStringList concerned = {QStringLiteral("cjmoney"), QStringLiteral("sfmoney"), QStringLiteral("skmoney"), QStringLiteral("zbmoney")};
  if (!concerned.contains(column)) return;
  if (DoType != QStringLiteral("查看") && TwoDecimals) {
    if (e->text().isEmpty()) return;
    const QString text = common::FormatTwoDecimals(e->text());
    if (text != e->text()) {
      e->setText(text);
      try {
        Qmcheck.setText(column, text);
      } catch (const std::invalid_argument&) {
      }
    }
  }
  if (!poleKind(WriteName)) return;
  if (column == QLatin1String("cjmoney")) {
    const QString text = number(e->text()) ? e->text() : QStringLiteral("0");
    CustomerPoleDisplay(QByteArray("\x1bs2"));
    CustomerPoleDisplay(QByteArray("\x1bQA") + text.toUtf8() + QByteArray("\r"));
  } else if (column == QLatin1String("sfmoney") || column == QLatin1String("skmoney")) {
    CustomerPoleDisplay(QByteArray("\x02\x4d", 2));
  }
}
