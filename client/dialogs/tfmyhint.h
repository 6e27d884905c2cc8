// The small always-on-top window that keeps the user informed during long operations: a progress
// page (percentage, bar, status line) or a waiting page (a sentence and a busy indicator).
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QStackedWidget;

class Tfmyhint : public QDialog {
  Q_OBJECT
 public:
  explicit Tfmyhint(QWidget* parent = nullptr);

  QString HintKind;

  QStackedWidget* Notebook1;
  QWidget* backuphint;
  QWidget* ybhint;
  QLabel* Label2;             // percentage
  QProgressBar* ProgressBar1;
  QLabel* Label3;             // status line
  QLabel* Label4;             // sentence of the waiting page
  QProgressBar* Animate1;     // busy indicator of the waiting page

  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;
};
