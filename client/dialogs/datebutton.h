// The small date button beside a date edit: a click drops down a calendar; a picked date is
// announced through dateChanged.
#pragma once

#include <QDate>
#include <QToolButton>

class QCalendarWidget;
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

}  // namespace client
