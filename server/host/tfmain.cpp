/*
 * Lays out the server's main window and turns its buttons into saved settings or account-set work.
 * Free functions build the panels and store the widgets in the window's public fields, which the
 * constructor then connects. Clicks that touch stored data go through guarded, which turns an
 * exception into a message. Work on the sets is handed to accountSets_; saving the settings, a
 * successful activation and closing the window end in quit. The first show and later minimizing
 * lead to the notification area where one is available.
 */
#include "tfmain.h"

#include "accountsets.h"
#include "platform/ui/helpwindow.h"
#include "platform/ui/messages.h"
#include "platform/ui/tfabout.h"

#include <QAction>
#include <algorithm>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kInitialGridRows = 16;  // data rows below the header

// The menu 帮助(&H) with help, about and the way out.
void addHelpMenu(TFmain& w) {
  QMenu* menu = w.menuBar()->addMenu(QStringLiteral("帮助(&H) "));
  w.helpAction = menu->addAction(QStringLiteral("帮助..."), &w, [&w] { w.N150Click(); });
  w.helpAction->setShortcut(Qt::Key_F1);
  w.aboutAction = menu->addAction(QStringLiteral("关于..."), &w, [&w] { w.N151Click(); });
  w.aboutAction->setShortcut(Qt::Key_F2);
  menu->addSeparator();
  w.exitAction = menu->addAction(QStringLiteral("退出系统"), &w, [&w] { w.N2Click(); });
}

// Fills Edit1 to Edit3 with the start-up values; saveSettingsClick later reads them back from
// there. Widgets made without a parent get one when the layouts are installed in the group box.
QGroupBox* connectionGroup(TFmain& w, const TFmain::ConnectionValues& values) {
  auto* connection = new QGroupBox(QStringLiteral("数据库连接设置"));
  w.Edit1 = new QLineEdit(values.address);
  w.Edit2 = new QLineEdit(values.adminUser);
  w.Edit3 = new QLineEdit(values.adminPassword);
  w.Edit3->setEchoMode(QLineEdit::Password);
  w.saveSettingsButton = new QPushButton(QStringLiteral("启用设置(&B)"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("数据库服务器的IP地址"), w.Edit1);
  form->addRow(QStringLiteral("系统管理员名称"), w.Edit2);
  form->addRow(QStringLiteral("系统管理员密码"), w.Edit3);
  auto* connectionButtons = new QHBoxLayout;
  connectionButtons->addStretch();
  connectionButtons->addWidget(w.saveSettingsButton);
  auto* connectionLayout = new QVBoxLayout(connection);
  connectionLayout->addLayout(form);
  connectionLayout->addLayout(connectionButtons);
  return connection;
}

QGroupBox* addressGroup(TFmain& w, const TFmain::ConnectionValues& values) {
  auto* address = new QGroupBox(QStringLiteral("本机的IP地址"));
  w.Label5 = new QLabel(TFmain::GetLocalIp());
  w.Label5->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont big = w.Label5->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  w.Label5->setFont(big);
  w.Label5->setAlignment(Qt::AlignCenter);
  auto* addressLayout = new QVBoxLayout(address);
  addressLayout->addWidget(w.Label5);
  w.fingerprintLabel = new QLabel(QStringLiteral("证书指纹：") + values.fingerprint);
  w.fingerprintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  w.fingerprintLabel->setAlignment(Qt::AlignCenter);
  w.fingerprintLabel->setVisible(!values.fingerprint.isEmpty());
  addressLayout->addWidget(w.fingerprintLabel);
  return address;
}

QTableWidget* accountSetGrid() {
  auto* grid = new QTableWidget(kInitialGridRows, 4);
  grid->setHorizontalHeaderLabels(
      {QStringLiteral("行号"), QStringLiteral("帐套名称"), QStringLiteral("数据库名称"), QStringLiteral("是否启用")});
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  grid->horizontalHeader()->setHighlightSections(false);
  // The system's column widths, widened where a caption would not fit in this font.
  const int widths[] = {37, 170, 170, 57};
  QHeaderView* header = grid->horizontalHeader();
  int total = 0;
  for (int c = 0; c < 4; ++c) {
    // A caption 50 pixels wide needs 62 with its margin, so the last column would grow from 57 to
    // 62, while the first keeps 37 as long as its caption takes 25 or less.
    const int w = std::max(widths[c], header->fontMetrics().horizontalAdvance(grid->horizontalHeaderItem(c)->text()) + 12);
    grid->setColumnWidth(c, w);
    total += w;
  }
  header->setStretchLastSection(true);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The horizontal scroll bar is off, so the minimum width has to hold all four columns, both
  // frame edges and the vertical scroll bar. The height holds the header and eight rows; the rest
  // scroll.
  grid->setMinimumSize(total + 2 * grid->frameWidth() + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                       header->sizeHint().height() + 8 * grid->verticalHeader()->defaultSectionSize() +
                           2 * grid->frameWidth());
  return grid;
}

QGroupBox* accountSetGroup(TFmain& w) {
  auto* sets = new QGroupBox(QStringLiteral("帐套设置"));
  w.StringGrid1 = accountSetGrid();
  w.createButton = new QPushButton(QStringLiteral("创建帐套(&I)"));
  w.deleteButton = new QPushButton(QStringLiteral("删除帐套(&D)"));
  w.activateButton = new QPushButton(QStringLiteral("启用帐套(&Q)"));
  auto* setButtons = new QVBoxLayout;
  for (QPushButton* b : {w.createButton, w.deleteButton, w.activateButton}) setButtons->addWidget(b);
  setButtons->addStretch();
  auto* setsLayout = new QHBoxLayout(sets);
  setsLayout->addWidget(w.StringGrid1, 1);
  setsLayout->addLayout(setButtons);
  return sets;
}

}  // namespace

TFmain::TFmain(host::ServerState& state, host::LocalTables& local, const ConnectionValues& values, QWidget* parent)
    : QMainWindow(parent), state_(state), local_(local), tray_(this) {
  quit_ = [] { QCoreApplication::quit(); };
  setWindowTitle(QStringLiteral("《Lumora》眼镜行业") + QStringLiteral("服务器V6.2-4.3"));
  setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
  addHelpMenu(*this);

  auto* top = new QHBoxLayout;
  top->addWidget(connectionGroup(*this, values), 3);
  top->addWidget(addressGroup(*this, values), 2);
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->addLayout(top);
  layout->addWidget(accountSetGroup(*this), 1);
  setCentralWidget(central);
  // Works on StringGrid1, so accountSetGroup must have run; FillGrid and the account-set buttons
  // need this object in turn.
  accountSets_ = std::make_unique<host::AccountSetList>(state_, local_, StringGrid1, this);

  connect(saveSettingsButton, &QPushButton::clicked, this, [this] { saveSettingsClick(); });
  connect(createButton, &QPushButton::clicked, this, [this] { createClick(); });
  connect(deleteButton, &QPushButton::clicked, this, [this] { deleteClick(); });
  connect(activateButton, &QPushButton::clicked, this, [this] { activateClick(); });

  // A failure while filling the grid is shown as a message and the window still comes up, instead
  // of the constructor throwing.
  guarded([this] { FillGrid(); });
  StringGrid1->setCurrentCell(0, 0);
  resize(sizeHint());
}

// The help window is created without a parent, so Qt does not delete it with this one. The
// QPointer is null if it has already gone, and deleting null does nothing.
TFmain::~TFmain() { delete help_.data(); }

// Catches what derives from std::exception, so that it does not pass from a slot into Qt's event
// loop, which does not support that. The action stops where it threw; nothing is rolled back here.
template <typename F>
void TFmain::guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    AppException(QString::fromUtf8(e.what()));
  }
}

void TFmain::AppException(const QString& errorText) {
  ui::information(QStringLiteral("发生") + errorText + QStringLiteral("错误"), this);
}

// The lookup blocks, and the constructor waits for it. IPv6 addresses are skipped, so a host with
// only those also gives an empty string.
QString TFmain::GetLocalIp() {
  const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
  for (const QHostAddress& a : info.addresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol) return a.toString();
  return QString();
}

void TFmain::FillGrid() { accountSets_->fill(); }

void TFmain::quit() {
  // Set before the hook runs: if the hook closes this window, closeEvent sees the flag and does
  // not call quit again.
  quitting_ = true;
  if (quit_) quit_();
}

void TFmain::saveSettingsClick() {
  guarded([this] {
    if (!ui::confirm(QStringLiteral("是否真的启用当前的数据库连接设置？。"), this)) return;
    // If saving throws, guarded skips the notice and the quit, so the program keeps running.
    host::saveConnectionSettings(local_, state_.dataDir, Edit1->text(), Edit2->text(), Edit3->text());
    ui::notice(QStringLiteral("数据库连接设置已启用，系统将自动关闭，请重新运行系统即可。"), this);
    quit();
  });
}

void TFmain::createClick() {
  guarded([this] { accountSets_->create(); });
}

void TFmain::activateClick() {
  guarded([this] {
    if (accountSets_->activate()) quit();
  });
}

void TFmain::deleteClick() {
  guarded([this] { accountSets_->remove(); });
}

void TFmain::N150Click() {
  if (!help_) help_ = new HelpWindow(HelpWindow::serverPage());
  help_->show();
  help_->raise();
  help_->activateWindow();
}

void TFmain::N151Click() {
  TFabout about(this);
  about.exec();
}

// Leaves through closeEvent, so that the help window and the tray icon go before quit is called.
void TFmain::N2Click() { close(); }

void TFmain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (Started) return;
  Started = true;
  // The server starts as an icon in the notification area.
  if (tray_.available()) QTimer::singleShot(0, this, [this] { showMinimized(); });
}

void TFmain::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && isMinimized() && tray_.available())
    QTimer::singleShot(0, this, [this] { tray_.minimize(); });
}

void TFmain::closeEvent(QCloseEvent* e) {
  QMainWindow::closeEvent(e);
  if (help_) help_->close();
  tray_.hideIcon();
  // The flag is set when quit is already under way; otherwise closing the window is itself what
  // ends the program.
  if (!quitting_) quit();
}
