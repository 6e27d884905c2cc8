/*
 * Provides the dial-up part of an exchange dialog: a list of connections, buttons to create, edit,
 * delete and dial them, and a label for the dialing state. The constructor creates the controls
 * and ties the events of DialUp1 to handlers, and assemble then lays them out around a body given
 * by the caller. Clicks set the entry on DialUp1 and call it; its events come back to the DialUp1
 * handlers, which mostly write to Label2. Asking for the active connections is not a plain query
 * here, since the handler hangs up each one reported.
 */
#include "exchangewindow.h"

#include "client/session/failures.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace exchange {

namespace {

const QString kChooseEntry = QStringLiteral("请先选择一个连接。");
const QString kChooseExistingEntry = QStringLiteral("请先选中一个已有的连接。");
const QString kDialing = QStringLiteral("正在拨号...");
const QString kDialFailed = QStringLiteral("发生如下错误：");

QPushButton* frameButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  // Keeps Enter elsewhere in the dialog from pressing one of these buttons, which include deleting
  // and dialing.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

ExchangeWindow::ExchangeWindow(const QString& caption, const QString& actionCaption, const PanelTexts& texts,
                               QWidget* parent)
    : QDialog(parent), texts_(texts) {
  setWindowTitle(caption);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // Closing only hides the dialog. A window that lives as a local variable around exec would
  // otherwise be deleted a second time.
  setAttribute(Qt::WA_DeleteOnClose, false);

  Label1 = new QLabel(QStringLiteral("已有的连接："), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  ComboBox1 = new EntryBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(false);
  ComboBox1->setMinimumContentsLength(16);
  Label1->setBuddy(ComboBox1);
  SpeedButton1 = frameButton(QStringLiteral("SpeedButton1"), QStringLiteral("新建连接(&N)"), this);
  SpeedButton2 = frameButton(QStringLiteral("SpeedButton2"), QStringLiteral("编辑连接(&E)"), this);
  SpeedButton7 = frameButton(QStringLiteral("SpeedButton7"), QStringLiteral("删除连接(&S)"), this);
  SpeedButton3 = frameButton(QStringLiteral("SpeedButton3"), QStringLiteral("拨号连接(&D)"), this);
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setStyleSheet(QStringLiteral("color: blue"));
  Label2->setWordWrap(true);
  // The action button gets its caption here but no click handler; the other buttons are all
  // connected in this constructor.
  SpeedButton4 = frameButton(QStringLiteral("SpeedButton4"), actionCaption, this);
  SpeedButton5 = frameButton(QStringLiteral("SpeedButton5"), QStringLiteral("退出(&Q)"), this);
  connect(SpeedButton5, &QPushButton::clicked, this, [this] { SpeedButton5Click(); });

  DialUp1 = dialup::makeDialUp();
  // The handlers are in place before the first call on DialUp1, so no report is lost.
  dialup::Events& e = DialUp1->events;
  e.dialing = [this] { DialUp1Dialing(); };
  e.connect = [this] { DialUp1Connect(); };
  e.notConnected = [this](int code, const QString& text) { DialUp1NotConnected(code, text); };
  e.error = [this](int code, const QString& text) { DialUp1Error(code, text); };
  e.asyncEvent = [this](int state, const QString& status, int code) { DialUp1AsyncEvent(state, status, code); };
  e.activeConnection = [this](const dialup::ActiveConnection& c) { DialUp1ActiveConnection(c); };
  ComboBox1->beforeDropDown = [this] { client::guarded([this] { ComboBox1DropDown(); }); };
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton1Click(); }); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton2Click(); }); });
  connect(SpeedButton7, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton7Click(); }); });
  connect(SpeedButton3, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton3Click(); }); });
}

// Meant to run once per window, since a widget takes only one top-level layout. Both arguments may
// be null and are then left out; a body gets the spare height, and the extra button sits just
// before the action button.
void ExchangeWindow::assemble(QWidget* body, QPushButton* extraButton) {
  auto* panel = new QHBoxLayout;
  panel->addWidget(Label1);
  panel->addWidget(ComboBox1, 1);
  panel->addWidget(SpeedButton1);
  panel->addWidget(SpeedButton2);
  panel->addWidget(SpeedButton7);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SpeedButton3);
  buttons->addStretch(1);
  if (extraButton) buttons->addWidget(extraButton);
  buttons->addWidget(SpeedButton4);
  buttons->addWidget(SpeedButton5);

  auto* all = new QVBoxLayout(this);
  all->addLayout(panel);
  if (body) all->addWidget(body, 1);
  all->addWidget(Label2);
  all->addLayout(buttons);
  setLayout(all);
}

void ExchangeWindow::repaintNow() { repaint(); }

// Rebuilds the list and selects its first entry, so an earlier selection is lost and a newly
// created connection is not necessarily the one shown. With no entries the index is -1, which the
// edit and delete buttons answer with a message.
void ExchangeWindow::fillEntries() {
  DialUp1->reloadEntries();
  ComboBox1->clear();
  ComboBox1->addItems(DialUp1->entries);
  ComboBox1->setCurrentIndex(ComboBox1->count() > 0 ? 0 : -1);
}

// Opening the list therefore also ends the connections reported as active.
void ExchangeWindow::ComboBox1DropDown() {
  DialUp1->getActiveConnections();  // each is hung up as it is reported
  fillEntries();
}

void ExchangeWindow::SpeedButton1Click() {
  DialUp1->createEntry();
  fillEntries();
}

void ExchangeWindow::SpeedButton2Click() {
  if (ComboBox1->currentIndex() < 0) {
    ui::information(kChooseEntry, this);
    ComboBox1->setFocus();
    return;
  }
  // editEntry takes no argument; the entry to work on is handed over through this field, so it
  // must be set first.
  DialUp1->entry = ComboBox1->currentText();
  DialUp1->editEntry();
}

void ExchangeWindow::SpeedButton7Click() {
  if (ComboBox1->currentIndex() < 0) {
    ui::information(kChooseEntry, this);
    ComboBox1->setFocus();
    return;
  }
  DialUp1->entry = ComboBox1->currentText();
  DialUp1->deleteEntry();  // the list keeps the name until it drops down again
}

void ExchangeWindow::SpeedButton3Click() {
  // Runs before the selection is checked, so active connections are hung up even when the click
  // ends with the message below.
  DialUp1->getActiveConnections();
  DialUp1->dialMode = dialup::DialMode::Sync;
  // The box is not editable, so an empty text means that no named entry is selected.
  if (ComboBox1->currentText().isEmpty()) {
    ui::information(kChooseExistingEntry, this);
    return;
  }
  DialUp1->entry = ComboBox1->currentText();
  DialUp1->setUserName(QString());
  DialUp1->setPassword(QString());
  Label2->setText(kDialing);
  DialUp1->dial();
}

void ExchangeWindow::DialUp1Dialing() {
  repaintNow();
  // Handles waiting events before the text changes; these can include clicks, so other handlers
  // may run in the middle of dialing.
  QApplication::processEvents();
  Label2->setText(kDialing);
  // Draws the label at once instead of waiting for the next turn of the event loop.
  Label2->repaint();
}

void ExchangeWindow::DialUp1Connect() {
  repaintNow();
  Label2->setText(texts_.connected);
}

// The code is ignored; the label shows the fixed lead-in followed by the reported text, just as
// for an error.
void ExchangeWindow::DialUp1NotConnected(int, const QString& text) {
  repaintNow();
  Label2->setText(kDialFailed + text);
}

void ExchangeWindow::DialUp1Error(int, const QString& text) {
  repaintNow();
  Label2->setText(kDialFailed + text);
}

void ExchangeWindow::DialUp1AsyncEvent(int, const QString& status, int) {
  if (status.contains(QLatin1String("connecting"))) Label2->setText(kDialing);
  if (status.contains(QLatin1String("connected"))) Label2->setText(texts_.shortConnected);
}

// Called for each connection that getActiveConnections reports, which is how opening the list and
// dialing clear the line first.
void ExchangeWindow::DialUp1ActiveConnection(const dialup::ActiveConnection& connection) { DialUp1->hangUp(connection.handle); }

}  // namespace exchange
