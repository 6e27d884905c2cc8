/*
 * Builds the period rows and named buttons of an export window, restores its remembered choices
 * and starts the export. The first show fills the dates and applies the stored option rows; the
 * first close writes the choices back, both under the group in values_. Subclasses supply the
 * controls through choices(), periods() and requestText(), and those lists must name the same
 * controls at show and at close. The export itself is left to ExportRun, which calls back for the
 * request text.
 */
#include "exportwindow.h"

#include "client/dialogs/datebutton.h"
#include "client/session/failures.h"
#include "client/session/session.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace exchange {

namespace {

const QString kExchangeDateFormat = QStringLiteral("yyyy-MM-dd");

}  // namespace

void Period::setEnabled(bool on) const {
  for (QWidget* w : {static_cast<QWidget*>(from), static_cast<QWidget*>(fromPicker), static_cast<QWidget*>(to),
                     static_cast<QWidget*>(toPicker)})
    w->setEnabled(on);
}

// values_ is a reference, so the values passed in must outlive the window, as the function statics
// behind branchExport() and headOfficeExport() do.
ExportWindow::ExportWindow(const ExportValues& values, const QString& caption, const PanelTexts& texts, QWidget* parent)
    : ExchangeWindow(caption, QStringLiteral("导出数据(&O)"), texts, parent), values_(values) {
  connect(SpeedButton4, &QPushButton::clicked, this, [this] { SpeedButton4Click(); });
}

Period ExportWindow::addPeriod(QGridLayout* grid, int row, const QString& from, const QString& fromPicker,
                               const QString& to, const QString& toPicker) {
  auto field = [this](const QString& name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(true);  // only the calendar writes it
    e->setFixedWidth(client::dateEditWidth(e, 90));
    return e;
  };
  auto picker = [this](const QString& name, QLineEdit* into) {
    auto* b = new client::DateButton(this);
    b->setObjectName(name);
    // The field is the connection's context object, so the lambda cannot run once that field is
    // destroyed.
    connect(b, &client::DateButton::dateChanged, into, [into](const QDate& d) { into->setText(d.toString(kExchangeDateFormat)); });
    return b;
  };
  Period p;
  p.from = field(from);
  p.fromPicker = picker(fromPicker, p.from);
  p.to = field(to);
  p.toPicker = picker(toPicker, p.to);
  auto* line = new QHBoxLayout;
  line->addWidget(new QLabel(QStringLiteral("从"), this));
  line->addWidget(p.from);
  line->addWidget(p.fromPicker);
  line->addSpacing(12);
  line->addWidget(new QLabel(QStringLiteral("至"), this));
  line->addWidget(p.to);
  line->addWidget(p.toPicker);
  line->addStretch(1);
  // The row spans the columns the grid has at this moment; columns added afterwards are not
  // covered.
  grid->addLayout(line, row, 0, 1, grid->columnCount() > 0 ? grid->columnCount() : 1);
  p.setEnabled(false);
  return p;
}

QRadioButton* ExportWindow::radio(const QString& name, const QString& caption, QWidget* parent) {
  auto* r = new QRadioButton(caption, parent);
  r->setObjectName(name);
  return r;
}

QCheckBox* ExportWindow::check(const QString& name, const QString& caption, QWidget* parent) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  return c;
}

// Finds the button by the object name that radio() or check() gave it. A name that matches nothing
// also reads as "false", so a renamed control changes the request without an error.
QString ExportWindow::checked(const QString& name) const {
  const auto* b = findChild<QAbstractButton*>(name);
  return b && b->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
}

void ExportWindow::fillDates(const QList<Period>& periods, const QString& workDate) {
  const QDate date = QDate::fromString(workDate, kExchangeDateFormat);
  for (const Period& p : periods)
    for (QLineEdit* e : {p.from, p.to}) e->setText(workDate);
  // A work date in another form, such as "2024/03/05", is still shown in the fields, but the
  // calendars keep their own date.
  if (!date.isValid()) return;
  for (const Period& p : periods)
    for (client::DateButton* b : {p.fromPicker, p.toPicker}) {
      const QSignalBlocker quiet(b);  // the fields already hold the business date as stored
      b->setDate(date);
    }
}

void ExportWindow::setVisible(bool visible) {
  if (visible && !shown_) {
    // Set before FormShow runs, so hiding and showing the window again does not overwrite what the
    // user has entered.
    shown_ = true;
    client::guarded([this] { FormShow(); });
  }
  QDialog::setVisible(visible);
}

void ExportWindow::FormShow() {
  Label2->setText(panelTexts().shown);
  // Dates come before the choices, because checking a restored radio button runs its period
  // handler.
  fillDates(periods(), client::sessionWorkDate());
  const OptionRows rows = readOptionRows(values_.group);
  showOptionRows(rows);
  for (const Choice& c : choices()) {
    const QString stored = rows.value(c.name);
    if (c.box && stored == QLatin1String("true")) c.box->setChecked(true);
    for (const auto& [value, button] : c.radios)
      if (stored == value) button->setChecked(true);  // runs its period handler
  }
}

void ExportWindow::FormClose() {
  if (closed_) return;
  closed_ = true;
  client::guarded([this] {
    const OptionRows rows = readOptionRows(values_.group);
    for (const Choice& c : choices()) {
      QString value;
      if (c.box) {
        value = c.box->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
      } else {
        bool any = false;
        for (const auto& [stored, button] : c.radios)
          if (button->isChecked()) {
            value = stored;
            any = true;
          }
        // No choice made: a stored one stays, a missing row is made empty.
        if (!any && rows.contains(c.name)) continue;
      }
      // Leaves only the lambda: choices already stored stay stored, the later ones are skipped,
      // and the window still closes.
      if (!SetOptionRow(values_.group, c.name, value, this)) return;
    }
  });
}

void ExportWindow::done(int result) {
  // close() and Esc both arrive here through reject(). Storing comes first, while the window is
  // still up to carry a failure message.
  FormClose();
  QDialog::done(result);
}

void ExportWindow::SpeedButton4Click() {
  // branchName() is read at once, but requestText() runs only after the save dialog, when
  // ExportRun has the lease and has disabled the window.
  client::guarded([this] { ExportRun(this, values_, branchName(), [this] { return requestText(); }); });
  // A failure also leaves the window usable.
  setEnabled(true);
}

}  // namespace exchange
