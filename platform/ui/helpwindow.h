// The help of both programs: HTML pages of our own, built in as a Qt resource (qrc:/help/), shown in
// one window per owner that stays open beside the program.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QTextBrowser;

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(const QString& source, QWidget* parent = nullptr);
  QTextBrowser* browser() const { return browser_; }

  // The index of the help set, and the server window's page.
  static QString indexPage();
  static QString serverPage();
  // The page of a help context the windows name (20, 120, 130, 160, 170, 180, 190); empty for a
  // context that has none.
  static QString contextPage(int context);
  static QList<int> contexts();
  // Every page of the help set, as qrc: addresses.
  static QStringList pages();

  // Shows the owner's help window on source (made the first time), raised above the others.
  static HelpWindow* open(QWidget* owner, const QString& source);

 private:
  QTextBrowser* browser_;
};
