#include "datebutton.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionFrame>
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

int dateEditWidth(const QLineEdit* edit, int layoutWidth) {
  // As the line edit sizes itself: the text, its margins, the cursor and the frame the style draws around them.
  const QMargins margins = edit->textMargins();
  const int text = edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 4 + 1 + margins.left() + margins.right();
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  const int needed = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, edit->fontMetrics().height()), edit).width();
  return std::max(layoutWidth, needed);
}

}  // namespace client
