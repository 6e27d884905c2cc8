// The frame the two export windows share: the dial-up panel, the status line, the bottom buttons, the
// period date fields with their calendars, and the choices they restore on show and store on close.
#pragma once

#include "exportrun.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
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

class ExportWindow : public QDialog {
  Q_OBJECT
 public:
  // The dial-up panel, disabled until the dial-up connection is built.
  QLabel* Label1{};
  QComboBox* ComboBox1{};
  QPushButton* SpeedButton1{};  // 新建连接(&N)
  QPushButton* SpeedButton2{};  // 编辑连接(&E)
  QPushButton* SpeedButton7{};  // 删除连接(&S)
  QPushButton* SpeedButton3{};  // 拨号连接(&D)
  QLabel* Label2{};             // status line
  QPushButton* SpeedButton4{};  // 导出数据(&O)
  QPushButton* SpeedButton5{};  // 退出(&Q)

  void setVisible(bool visible) override;
  void done(int result) override;

  // The request text of the controls as they stand.
  virtual QString requestText() const = 0;
  void SpeedButton4Click();
  void SpeedButton5Click() { close(); }

 protected:
  ExportWindow(const ExportValues& values, const QString& caption, QWidget* parent);
  // Puts the panel above body and the buttons below; the status line sits between.
  void assemble(QWidget* body, QPushButton* extraButton = nullptr);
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
