#include "datebutton.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QMenu>
#include <QTextCharFormat>
#include <QWidgetAction>

namespace client {

DateButton::DateButton(QWidget* parent) : QToolButton(parent) {
  setArrowType(Qt::DownArrow);
  setFocusPolicy(Qt::NoFocus);
  setPopupMode(QToolButton::InstantPopup);
  menu_ = new QMenu(this);
  calendar_ = new QCalendarWidget(menu_);
  calendar_->setGridVisible(true);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // Month and day names in Chinese; the program's own numbers and dates keep the C locale.
  calendar_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
  auto* action = new QWidgetAction(menu_);
  action->setDefaultWidget(calendar_);
  menu_->addAction(action);
  setMenu(menu_);
  connect(menu_, &QMenu::aboutToShow, this, [this] { calendar_->setSelectedDate(date_); });
  connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& d) {
    menu_->hide();
    setDate(d);
  });
}

void DateButton::setDate(const QDate& d) {
  date_ = d;
  Q_EMIT dateChanged(d);
}

}  // namespace client
