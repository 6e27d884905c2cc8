// Connects the controls the build created to the head, grid and money handlers.
#include "client/dialogs/datebutton.h"
#include "client/documents/tfwcheck.h"
#include "client/session/failures.h"
#include "client/widgets/stringgrid.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace {

// The window sees keys before the focused control does, as the cashier's "+" needs.
class KeyPreview : public QObject {
 public:
  KeyPreview(QWidget* window, std::function<bool(QKeyEvent*)> handle) : QObject(window), window_(window), handle_(std::move(handle)) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != window_ && !window_->isAncestorOf(w))) return false;
    return handle_(static_cast<QKeyEvent*>(event));
  }

 private:
  QWidget* window_;
  std::function<bool(QKeyEvent*)> handle_;
};

}  // namespace

void TFwcheck::wireHandlers() {
  // The save and posting buttons act on a built document; connected once, at the first build.
  if (!property("actionsWired").toBool()) {
    setProperty("actionsWired", true);
    new KeyPreview(this, [this](QKeyEvent* e) { return GridLeaveKey(e) || money().CashierKey(e); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton1Click(); }); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton2Click(); }); });
    connect(SpeedButton4, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton4Click(); }); });
    connect(SpeedButton9, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton9Click(); }); });
  }
  for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton4, SpeedButton9}) b->setEnabled(true);
  for (QWidget* w : std::as_const(built_)) {
    const int tag = tagOf(w);
    if (auto* d = qobject_cast<client::DateButton*>(w)) {
      connect(d, &client::DateButton::dateChanged, this, [this, d] { client::guarded([&] { HeadButtonClick(d); }); });
    } else if (auto* b = qobject_cast<QToolButton*>(w)) {
      if (w->objectName().startsWith(QStringLiteral("mySpeedButton")))
        connect(b, &QToolButton::clicked, this, [this, b] { client::guarded([&] { GridPickButtonClick(b); }); });
      else if (tag > 0)
        connect(b, &QToolButton::clicked, this, [this, b] { client::guarded([&] { HeadButtonClick(b); }); });
    } else if (auto* g = qobject_cast<widgets::StringGrid*>(w)) {
      g->installEventFilter(this);
      connect(g->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, g](const QModelIndex& current) {
        if (current.isValid()) client::guarded([&] { RecalcGrid(g, current.column(), current.row() + 1); });
      });
      // A 折扣 or 金额 the clerk typed stays when another customer is taken.
      connect(g->itemDelegate(), &QAbstractItemDelegate::commitData, this, [this, g](QWidget* editor) {
        const QModelIndex at = g->indexAt(editor->geometry().center());
        if (at.isValid()) lines().cellTyped(g, at.column(), at.row() + 1);
      });
      // Enter in an open cell editor commits the cell and then counts as the grid's Enter; an open cell
      // left for another control (a click, the save) leaves the grid, which never had the focus to lose.
      connect(g->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this, g](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
        if (hint == QAbstractItemDelegate::SubmitModelCache && DoType != QStringLiteral("查看")) client::guarded([&] { GridEnter(g); });
        QWidget* to = QApplication::focusWidget();
        if (hint == QAbstractItemDelegate::NoHint && to && to != g && !g->isAncestorOf(to)) client::guarded([&] { GridExit(g); });
      });
    } else if (tag > 0 && (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w))) {
      w->installEventFilter(this);
    }
  }
}

bool TFwcheck::handlerEvent(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || !built_.contains(w)) return false;
  if (auto* g = qobject_cast<widgets::StringGrid*>(w)) {
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      // Enter from an open cell editor reaches the grid before the cell is committed; the editor's
      // close after the commit counts it once, on the committed text.
      QWidget* from = QApplication::focusWidget();
      if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && from && from != g && g->isAncestorOf(from)) return true;
      bool taken = false;
      client::guarded([&] { taken = GridKeyDown(g, k->key(), k->modifiers()); });
      return taken;
    }
    if (event->type() == QEvent::FocusOut) {
      // Focus going to the grid's own cell editor does not leave the grid.
      QWidget* to = QApplication::focusWidget();
      if (!to || !g->isAncestorOf(to)) client::guarded([&] { GridExit(g); });
    }
    return false;
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    bool taken = false;
    client::guarded([&] { taken = LookupHeadField(w, key); });
    return taken;
  }
  if (event->type() == QEvent::FocusIn) client::guarded([&] { MoneyEditEnter(w); });
  if (event->type() == QEvent::FocusOut) {
    client::guarded([&] { HeadEditExit(w); });
    client::guarded([&] { MoneyEditExit(w); });
  }
  return false;
}
