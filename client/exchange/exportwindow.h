// What the two export windows share on the exchange frame: the period date fields with their
// calendars, and the choices they restore on show and store on close.
#pragma once

#include "exchangewindow.h"
#include "exportrun.h"

#include <QList>
#include <QPair>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace client {
class DateButton;
}

namespace exchange {

// One remembered choice: a check box ("true"/"false") or a radio group (a stored value per button).
struct Choice {
  QString name{};
  QCheckBox* box{};
  QList<QPair<QString, QRadioButton*>> radios{};
};

// A period's two read-only date fields, each filled from its calendar button.
struct Period {
  QLineEdit* from{};
  client::DateButton* fromPicker{};
  QLineEdit* to{};
  client::DateButton* toPicker{};
  void setEnabled(bool on) const;
};

// The status line of both export windows when shown.
inline const QString kExportNote = QStringLiteral("注意：如果您是使用电话线进行数据导出，请先使用拨号连接接通线路。");

class ExportWindow : public ExchangeWindow {
  Q_OBJECT
 public:
  void setVisible(bool visible) override;
  void done(int result) override;

  // The request text of the controls as they stand.
  virtual QString requestText() const = 0;
  void SpeedButton4Click();  // 导出数据(&O)

 protected:
  ExportWindow(const ExportValues& values, const QString& caption, const PanelTexts& texts, QWidget* parent);
  // A period row ("从" date "至" date) added to grid at row; both dates start disabled.
  Period addPeriod(QGridLayout* grid, int row, const QString& from, const QString& fromPicker, const QString& to,
                   const QString& toPicker);
  QRadioButton* radio(const QString& name, const QString& caption, QWidget* parent);
  QCheckBox* check(const QString& name, const QString& caption, QWidget* parent);
  QString checked(const QString& name) const;  // "true" or "false" for the button of that name
  static void fillDates(const QList<Period>& periods, const QString& workDate);

  // Show: the status line, the four dates := the business date, the stored choices restored.
  void FormShow();
  virtual QString branchName() const { return {}; }
  // The choices in the order the close stores them.
  virtual QList<Choice> choices() const = 0;
  virtual QList<Period> periods() const = 0;
  // What a window reads of its option rows besides the choices.
  virtual void showOptionRows(const OptionRows&) {}

  const ExportValues& values_;

 private:
  void FormClose();
  bool shown_ = false;
  bool closed_ = false;
};

}  // namespace exchange
