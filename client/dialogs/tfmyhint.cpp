/*
 * Shows what a long operation is doing, on one of two stacked pages: progress of a backup or
 * restore, or a waiting sentence above a busy bar. The constructor builds both pages, and each
 * show event runs FormShow, which reads HintKind to pick the page. HintKind must therefore be set
 * before the window is shown. The progress labels and bar are public members, filled from outside
 * while the window is up.
 */
#include "tfmyhint.h"

#include "common/fonts.h"

#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>

namespace {

// The keys are HintKind values. The table is built on the first call and every call returns the
// same object, so FormShow may compare an iterator from one call with the end from another.
const QHash<QString, QString>& waitingSentences() {
  static const QHash<QString, QString> s = {
      {QStringLiteral("准备导出数据"), QStringLiteral("系统正在准备将要导出的数据，请稍候...")},
      {QStringLiteral("验证数据"), QStringLiteral("系统正在验证数据，请稍候...")},
      {QStringLiteral("准备备份数据"), QStringLiteral("系统正在准备将要备份的数据，请稍候...")},
      {QStringLiteral("备份数据"), QStringLiteral("系统正在备份数据，请稍候...")},
      {QStringLiteral("恢复数据"), QStringLiteral("系统正在恢复数据，请稍候...")},
  };
  return s;
}

}  // namespace

Tfmyhint::Tfmyhint(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  QFont f(common::defaultFontFamily());
  f.setPixelSize(12);
  setFont(f);
  setFixedSize(344, 96);

  Notebook1 = new QStackedWidget(this);
  Notebook1->setGeometry(0, 0, 344, 96);

  backuphint = new QWidget;
  backuphint->setObjectName(QStringLiteral("backuphint"));
  auto* done = new QLabel(QStringLiteral("已完成："), backuphint);
  done->setGeometry(16, 12, 60, 16);
  Label2 = new QLabel(backuphint);
  Label2->setGeometry(76, 12, 80, 16);
  ProgressBar1 = new QProgressBar(backuphint);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setGeometry(16, 36, 312, 18);
  Label3 = new QLabel(backuphint);
  Label3->setGeometry(16, 64, 312, 16);
  Notebook1->addWidget(backuphint);

  ybhint = new QWidget;
  ybhint->setObjectName(QStringLiteral("ybhint"));
  Label4 = new QLabel(ybhint);
  Label4->setGeometry(16, 16, 312, 18);
  Animate1 = new QProgressBar(ybhint);
  Animate1->setTextVisible(false);
  // With the range 0 to 1 the bar stands still; FormShow switches it to 0 to 0, which Qt draws as
  // endless movement.
  Animate1->setRange(0, 1);  // inactive until its page is chosen
  Animate1->setGeometry(16, 50, 312, 14);
  Notebook1->addWidget(ybhint);
}

void Tfmyhint::showEvent(QShowEvent* event) {
  FormShow();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move((s.width() - width()) / 2, (s.height() - height()) / 2);
  }
  QDialog::showEvent(event);
}

void Tfmyhint::FormShow() {
  if (HintKind == QStringLiteral("数据备份恢复")) {
    Notebook1->setCurrentWidget(backuphint);
    Label2->clear();
    Label3->clear();
    return;
  }
  const auto sentence = waitingSentences().constFind(HintKind);
  if (sentence == waitingSentences().constEnd()) return;  // any other kind leaves the window as designed
  Notebook1->setCurrentWidget(ybhint);
  Label4->setText(*sentence);
  Animate1->setRange(0, 0);  // a running busy indicator
}
