// The money editors below the grid, the grid totals and the customer pole display.
#include "client/documents/entryhelpers.h"
#include "client/documents/tfwcheck.h"
#include "client/widgets/stringgrid.h"
#include "platform/poledisplay/poledisplay.h"

#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

using namespace documents::entry;

namespace {

// Keeps the money amounts of an entry window in step with its lines and sends them to the customer
// pole display. Grid totals go into labels, the deal amount falls back on the total label, and a
// retail received amount falls back on the deal amount. An empty value in the head buffer Qmcheck
// marks an amount as not typed, so derived amounts are shown in the editors without being written
// there. Entering an editor works out change or owing, and leaving it formats the text. The label
// therefore has to be set before the amounts that follow it are refreshed.
bool poleKind(const QString& kind) { return kind == kRetail || kind == kWholesale; }

}  // namespace

QString documents::MoneyFields::twoDecimals(const QString& text) const {
  return w_.TwoDecimals ? common::FormatTwoDecimals(text) : text;
}

void documents::MoneyFields::CustomerPoleDisplay(const QByteArray& bytes) {
  // The display is outside the program: a closed or failing one is simply not written to.
  poledisplay::send(bytes);
}

// A value in the buffer counts only if the layout has a cjmoney item; otherwise the total label is
// read. That label is empty for a total of zero, so callers that calculate must accept an empty
// text.
QString documents::MoneyFields::dealAmountText() const {
  const QString typed = w_.Qmcheck.text(QStringLiteral("cjmoney"));
  if (!typed.isEmpty() && w_.Layout && w_.Layout->headByEfname(QStringLiteral("cjmoney"))) return typed;
  auto* l = qobject_cast<QLabel*>(w_.builtControl(QStringLiteral("hjmoney")));
  return l ? l->text() : typed;
}

QString documents::MoneyFields::amountToStore(const QString& column) const {
  if (sameText(column, QStringLiteral("cjmoney"))) return dealAmountText();
  if (!sameText(column, QStringLiteral("sfmoney"))) return QString();
  if (receivedFollowsDeal()) return dealAmountText();
  // The save books the received amount less the change as paid.
  const double received = number(w_.Qmcheck.text(QStringLiteral("skmoney"))).value_or(0);
  // An empty, unreadable or zero skmoney means there is nothing to work out, and sfmoney is taken
  // as the buffer has it.
  if (received == 0) return w_.Qmcheck.text(QStringLiteral("sfmoney"));
  // With 200 received and 35.5 change the amount is 164.5; an empty change counts as 0.
  return general(received - number(w_.Qmcheck.text(QStringLiteral("zbmoney"))).value_or(0));
}

bool documents::MoneyFields::receivedFollowsDeal() const {
  const forms::RecordBuffer& head = w_.Qmcheck;
  // Tests for empty text, not for zero: a typed 0 counts as typed and ends the following. A head
  // without an skmoney column is judged by sfmoney alone.
  return w_.WriteName == kRetail && head.has(QStringLiteral("sfmoney")) && head.text(QStringLiteral("sfmoney")).isEmpty() &&
         (!head.has(QStringLiteral("skmoney")) || head.text(QStringLiteral("skmoney")).isEmpty());
}

QLineEdit* documents::MoneyFields::editorOf(const QString& column) const {
  const forms::LayoutItem* item = w_.Layout ? w_.Layout->headByEfname(column) : nullptr;
  // Controls are found by the item's ord, which serves as their tag. The result is null when the
  // column is not in the layout or its control is no line edit.
  return item ? qobject_cast<QLineEdit*>(w_.controlByTag(item->ord)) : nullptr;
}

void documents::MoneyFields::showReceivedToStore() {
  if (w_.DoType == QStringLiteral("查看") || !w_.Layout || !w_.Qmcheck.has(QStringLiteral("skmoney"))) return;
  QLineEdit* e = editorOf(QStringLiteral("sfmoney"));
  if (!e) return;
  // Shown only: the save works the amount out again from 收款 and 找零 as they are then.
  const QString stored = amountToStore(QStringLiteral("sfmoney"));
  const QString shown = stored.isEmpty() ? stored : twoDecimals(stored);
  // Setting the text moves the cursor and drops the selection, so an unchanged amount is left
  // alone.
  if (e->text() != shown) e->setText(shown);
}

void documents::MoneyFields::showDealToStore() {
  if (w_.DoType == QStringLiteral("查看") || !w_.Qmcheck.has(QStringLiteral("cjmoney")) || !w_.Qmcheck.text(QStringLiteral("cjmoney")).isEmpty())
    return;
  QLineEdit* e = editorOf(QStringLiteral("cjmoney"));
  if (!e) return;
  // Shown only: the buffer stays empty, so the amount keeps following the lines until it is typed.
  const QString shown = twoDecimals(dealAmountText());
  if (e->text() != shown) e->setText(shown);
}

void documents::MoneyFields::followStoredAmounts() {
  forms::RecordBuffer& head = w_.Qmcheck;
  // Only a document opened for change is examined. The lines' totals must already be in the label,
  // because an empty label counts as 0 in the comparison.
  if (w_.DoType != QStringLiteral("修改") || !head.has(QStringLiteral("cjmoney")) || !editorOf(QStringLiteral("cjmoney"))) return;
  auto* total = qobject_cast<QLabel*>(w_.builtControl(QStringLiteral("hjmoney")));
  if (!total) return;
  // Whole cents are compared, so 12.5 and 12.50 are equal and small floating-point differences do
  // not count.
  const auto cents = [](const QString& text) { return qRound64(number(text).value_or(0) * 100); };
  const QString deal = head.text(QStringLiteral("cjmoney"));
  // Buffer and editor are cleared together, since the empty buffer is what lets the amount follow
  // again.
  const auto untype = [&](const QString& column) {
    head.setText(column, QString());
    if (QLineEdit* e = editorOf(column)) e->clear();
  };
  // With a total of 300, a deal of 280 and 280 received, only the received amount is cleared and
  // the deal stays typed. If all three are 300, both follow again. A nonzero skmoney keeps the
  // received amount as stored.
  if (w_.WriteName == kRetail && head.has(QStringLiteral("sfmoney")) && cents(head.text(QStringLiteral("sfmoney"))) == cents(deal) &&
      (!head.has(QStringLiteral("skmoney")) || cents(head.text(QStringLiteral("skmoney"))) == 0)) {
    untype(QStringLiteral("sfmoney"));
    if (head.has(QStringLiteral("skmoney"))) untype(QStringLiteral("skmoney"));
  }
  if (cents(deal) == cents(total->text())) untype(QStringLiteral("cjmoney"));
}

QString documents::MoneyFields::headColumnOf(const QWidget* editor) const {
  if (!w_.Layout) return QString();
  const forms::LayoutItem* item = w_.Layout->headByOrd(w_.tagOf(editor));
  // Lookups and controls other than a dbedit are no money editors, even when their ord is in the
  // layout.
  if (!item || item->isLookup() || item->wobject != QLatin1String("dbedit")) return QString();
  return item->efname;
}

void TFwcheck::TotalsOfGrid(widgets::StringGrid* g) {
  if (!g) return;
  const bool second = g->objectName() == QLatin1String("mystringgrid1");
  CellTotal amounts, quantities;
  // Starts at 1 because row 0 is not part of the sums; a column index of 0 means the grid has no
  // such column.
  for (int r = 1; r < g->rowCount(); ++r) {
    if (AmountCol) amounts.add(g->cell(AmountCol, r));
    if (QtyCol) quantities.add(g->cell(QtyCol, r));
  }
  const double amount = amounts.value(), qty = quantities.value();
  // Zero is shown as an empty label and not as 0.
  auto shown = [this](double v) { return v == 0 ? QString() : money().twoDecimals(general(v)); };
  if (auto* l = qobject_cast<QLabel*>(builtControl(second ? QStringLiteral("hjmoney1") : QStringLiteral("hjmoney"))))
    l->setText(shown(amount));
  // The pole display shows the first grid's total, and only for retail and wholesale.
  if (!second && poleKind(WriteName)) {
    money().CustomerPoleDisplay(QByteArray("\x1bs2"));
    money().CustomerPoleDisplay(QByteArray("\x1bQA") + general(amount).toUtf8() + QByteArray("\r"));
  }
  if (auto* l = qobject_cast<QLabel*>(builtControl(second ? QStringLiteral("hjnumber1") : QStringLiteral("hjnumber"))))
    l->setText(shown(qty));
  if (second) return;
  followComposedDescription();
  // Reads the total label, so it must come after the label was set above. The received amount
  // follows, as it may depend on the deal amount.
  money().showDealToStore();
  if (money().receivedFollowsDeal()) money().showReceivedToStore();
}

void TFwcheck::MoneyEditEnter(QWidget* editor) {
  auto* e = qobject_cast<QLineEdit*>(editor);
  if (!e || DoType == QStringLiteral("查看")) return;
  const QString column = money().headColumnOf(editor).toLower();
  // An amount is typed over, never into: after a click the press has placed the cursor, so the
  // selection comes once the click is through.
  if (QStringList({"cjmoney", "sfmoney", "skmoney", "zbmoney"}).contains(column)) {
    e->selectAll();
    // The editor may be destroyed before the timer fires, hence the guarded pointer; the focus
    // test avoids selecting in an editor already left.
    QTimer::singleShot(0, e, [e = QPointer<QLineEdit>(e)] {
      if (e && e->hasFocus()) e->selectAll();
    });
  }
  auto headNumber = [this](const QString& c) { return number(Qmcheck.text(c)).value_or(0); };
  auto layoutShows = [this](const QString& c) { return Layout->headByEfname(c) != nullptr; };
  // The editor is set first, so it keeps the text even when the buffer rejects it as an invalid
  // value.
  auto write = [this, e, column](const QString& text) {
    e->setText(text);
    try {
      Qmcheck.setText(column, text);
    } catch (const std::invalid_argument&) {
    }
  };
  if (column == QLatin1String("cjmoney")) {
    // Entered, the amount is not yet typed: it follows the lines until the clerk types over it.
    money().showDealToStore();
    e->selectAll();
  } else if (column == QLatin1String("zbmoney")) {
    if (poleKind(WriteName)) {
      const double deal = number(money().dealAmountText()).value_or(0);
      const double change = headNumber(QStringLiteral("skmoney")) - deal;
      // Change never falls below zero: 200 received for a deal of 164.5 gives 35.5, while 100
      // received for 120 gives 0.
      const QString text = change < 0 ? QStringLiteral("0") : general(change);
      write(text);
      money().CustomerPoleDisplay(QByteArray("\x1bs4"));
      money().CustomerPoleDisplay(QByteArray("\x1bQA") + text.toUtf8() + QByteArray("\r"));
    }
    write(money().twoDecimals(e->text()));
    // The change has just been written to the buffer, and the received amount is what was taken
    // less that change.
    money().showReceivedToStore();
    e->selectAll();
  } else if (column == QLatin1String("yfye")) {
    if (poleKind(WriteName)) {
      const double total = number(money().dealAmountText()).value_or(0);
      double paid = layoutShows(QStringLiteral("skmoney")) ? headNumber(QStringLiteral("skmoney")) : 0;
      // If the layout has both columns, sfmoney replaces skmoney and the two are not added. A
      // total of 500 with 300 in sfmoney leaves 200 owing.
      if (layoutShows(QStringLiteral("sfmoney"))) paid = headNumber(QStringLiteral("sfmoney"));
      const double owing = total - paid;
      write(owing < 0 ? QStringLiteral("0") : general(owing));
    }
    write(money().twoDecimals(e->text()));
  }
}

void TFwcheck::MoneyEditExit(QWidget* editor) {
  auto* e = qobject_cast<QLineEdit*>(editor);
  if (!e) return;
  const QString column = money().headColumnOf(editor);
  static const QStringList concerned = {QStringLiteral("cjmoney"), QStringLiteral("sfmoney"), QStringLiteral("skmoney"), QStringLiteral("zbmoney")};
  if (!concerned.contains(column)) return;
  if (column == QLatin1String("skmoney") || column == QLatin1String("zbmoney") || money().receivedFollowsDeal()) money().showReceivedToStore();
  if (DoType != QStringLiteral("查看") && TwoDecimals) {
    // An empty amount is not formatted, so it stays untyped; the pole display is left as it is
    // too.
    if (e->text().isEmpty()) return;
    const QString text = common::FormatTwoDecimals(e->text());
    // Only a text that formatting alters is written to the buffer. A deal amount that is merely
    // shown was formatted already, so leaving its editor does not turn it into a typed one.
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
    // Text that is no number is sent to the display as 0.
    const QString text = number(e->text()) ? e->text() : QStringLiteral("0");
    money().CustomerPoleDisplay(QByteArray("\x1bs2"));
    money().CustomerPoleDisplay(QByteArray("\x1bQA") + text.toUtf8() + QByteArray("\r"));
  } else if (column == QLatin1String("sfmoney") || column == QLatin1String("skmoney")) {
    money().CustomerPoleDisplay(QByteArray("\x02\x4d", 2));
  }
}

namespace documents {

// Returns true when the key was taken. Outside cashier mode the plus and equals keys keep their
// ordinary meaning.
bool MoneyFields::CashierKey(QKeyEvent* event) {
  if (!w_.CashierMode) return false;
  const bool keypadPlus = event->key() == Qt::Key_Plus && (event->modifiers() & Qt::KeypadModifier);
  // The equals key counts as plus because the two share a key on many keyboards, so Shift is not
  // needed.
  const bool equalsPlus = event->key() == Qt::Key_Equal || (event->key() == Qt::Key_Plus && !(event->modifiers() & Qt::KeypadModifier));
  if (!keypadPlus && !equalsPlus) return false;
  // Errors of this step are ignored: the key only moves the cashier on to the received amount.
  try {
    // The deal amount gets the focus first and keeps it if the window has no skmoney line edit.
    if (QWidget* deal = w_.builtControl(QStringLiteral("cjmoney"))) deal->setFocus(Qt::OtherFocusReason);
    if (auto* received = qobject_cast<QLineEdit*>(w_.builtControl(QStringLiteral("skmoney")))) {
      received->setFocus(Qt::OtherFocusReason);
      received->selectAll();
    }
  } catch (...) {
  }
  // The key counts as taken even if neither editor exists or a step failed.
  return true;
}

}  // namespace documents
