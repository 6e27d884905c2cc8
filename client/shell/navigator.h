// The navigator of the main window: the column of five business areas, the master-data row and the
// page of picture buttons and quick-query strip of the chosen area. Its buttons only say which command
// they run (the property "runs": a menu item's or the button's own control name); the main window
// runs it.
#pragma once

#include <QLabel>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QObject>
#include <QToolButton>

class QFrame;
class QStackedWidget;

namespace client {

// A picture button: picture above its caption, flat, with a hand cursor.
class TOutlookBtn : public QToolButton {
  Q_OBJECT
 public:
  TOutlookBtn(const QString& name, const QString& caption, const QString& icon, const QColor& text, QWidget* parent);
};

// One area of the left column; a click selects its page.
class AreaPanel : public QLabel {
  Q_OBJECT
 public:
  AreaPanel(const QString& name, const QString& caption, QWidget* parent);
 Q_SIGNALS:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class Navigator : public QObject {
  Q_OBJECT
 public:
  // Builds the area column and the navigator area as children of host.
  explicit Navigator(QWidget* host);

  // The page names in the order of the areas.
  static const QStringList& pageNames();  // jhgl, xsgl, kcgl, cwgl, xtwh

  QFrame* Panel3 = nullptr;   // area column
  QFrame* Panel4 = nullptr;   // navigator area
  QFrame* Panel10 = nullptr;  // page frame
  QStackedWidget* Notebook1 = nullptr;
  QList<AreaPanel*> areas;    // Panel5 .. Panel9
  QList<QFrame*> strips;      // Panel11 .. Panel14
  QList<QFrame*> bevels;      // Bevel4 .. Bevel7

  // The buttons that run a command, picture buttons and strip buttons alike.
  QList<QToolButton*> commandButtons() const { return commandButtons_; }
  QToolButton* button(const QString& name) const;

  // Places the area column below top and sizes the navigator area and its page frame to what the
  // window leaves; the strips and buttons inside are placed by firstLayout, later by resized.
  void place(int top, int hostWidth, int hostHeight);
  // The layout of the first show: strips, then the picture buttons centred in the page frame.
  void firstLayout();
  // After a resize of the window: the frame and the strip of the first page follow it.
  void resized(int top, int hostWidth, int hostHeight);
  bool laidOut() const { return laidOut_; }

  // The area switch (Panel5Click .. Panel9Click).
  void showArea(int index);
  int currentArea() const;

 private:
  // The steps of the constructor.
  void buildAreaColumn(QWidget* host);
  void buildMasterRow();
  QList<QWidget*> buildPages();
  void buildFlowPages(const QList<QWidget*>& pages);
  void buildGridPages(const QList<QWidget*>& pages);
  void buildStrips(const QList<QWidget*>& pages);
  QToolButton* addButton(QWidget* parent, const QString& name, const QString& caption, const QString& icon,
                         const QString& runs, const QRect& place, const QColor& text, int pixels);
  void addArrow(QWidget* page, const QString& name, const QString& direction, int x, int y);

  QList<QToolButton*> commandButtons_;
  QList<QWidget*> flowButtons_;  // OutlookBtn7 .. 20, 61, 62: moved by the first layout
  struct Row {
    QWidget* button;
    bool second;
  };
  QList<Row> gridButtons_;  // pages kcgl, cwgl, xtwh
  QHash<QWidget*, QPoint> designPlace_;
  bool laidOut_ = false;
};

}  // namespace client
