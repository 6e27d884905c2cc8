// The small date button beside a date edit: a click drops down a calendar; a picked date is
// announced through dateChanged.
#pragma once

#include <QDate>
#include <QToolButton>

class QCalendarWidget;
class QLineEdit;
class QMenu;

namespace client {

class DateButton : public QToolButton {
  Q_OBJECT
 public:
  explicit DateButton(QWidget* parent = nullptr);
  QDate date() const { return date_; }
  // As if the user picked d in the calendar.
  void setDate(const QDate& d);

 Q_SIGNALS:
  void dateChanged(const QDate& date);

 private:
  QDate date_ = QDate::currentDate();
  QMenu* menu_;
  QCalendarWidget* calendar_;
};

// The width a date edit takes: the layout's width, or more where its font and frame need more to show
// a whole "yyyy-mm-dd".
int dateEditWidth(const QLineEdit* edit, int layoutWidth);

}  // namespace client
