// The help file, shown as HTML in a window of its own.
#pragma once

#include <QWidget>

class QTextBrowser;

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(const QString& source, QWidget* parent = nullptr);
  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};
