#include "tfmain.h"

#include "accountsets.h"
#include "platform/ui/helpwindow.h"
#include "platform/ui/messages.h"
#include "platform/ui/tfabout.h"
#include "tfdialog.h"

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
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kActiveMark = QStringLiteral("√");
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
    : QMainWindow(parent), state_(state), local_(local), trayAvailable_(QSystemTrayIcon::isSystemTrayAvailable()) {
  quit_ = [] { QCoreApplication::quit(); };
  askNewAccountSet_ = [this] {
    TFdialog dialog(this);
    dialog.DialogKind = QStringLiteral("创建帐套");
    dialog.exec();
    return dialog.Results;
  };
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

  connect(saveSettingsButton, &QPushButton::clicked, this, [this] { saveSettingsClick(); });
  connect(createButton, &QPushButton::clicked, this, [this] { createClick(); });
  connect(deleteButton, &QPushButton::clicked, this, [this] { deleteClick(); });
  connect(activateButton, &QPushButton::clicked, this, [this] { activateClick(); });

  guarded([this] { FillGrid(); });
  StringGrid1->setCurrentCell(0, 0);
  resize(sizeHint());
}

TFmain::~TFmain() { delete help_.data(); }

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

QString TFmain::GetLocalIp() {
  const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
  for (const QHostAddress& a : info.addresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol) return a.toString();
  return QString();
}

QString TFmain::cell(int row, int column) const {
  const QTableWidgetItem* item = row >= 0 ? StringGrid1->item(row, column) : nullptr;
  return item ? item->text() : QString();
}

void TFmain::FillGrid() {
  const std::vector<host::AccountSetRow> rows = host::accountSetRows(local_);
  StringGrid1->clearContents();
  // There is always an empty row below the last set.
  if (StringGrid1->rowCount() < int(rows.size()) + 1) StringGrid1->setRowCount(int(rows.size()) + 1);
  for (int n = 0; n < int(rows.size()); ++n) {
    const QString texts[] = {QString::number(n + 1), rows[n].name, rows[n].file, rows[n].active};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      if (c == 0 || c == 3) item->setTextAlignment(Qt::AlignCenter);
      StringGrid1->setItem(n, c, item);
    }
  }
}

void TFmain::quit() {
  quitting_ = true;
  if (quit_) quit_();
}

void TFmain::saveSettingsClick() {
  guarded([this] {
    if (!ui::confirm(QStringLiteral("是否真的启用当前的数据库连接设置？。"), this)) return;
    host::saveConnectionSettings(local_, state_.dataDir, Edit1->text(), Edit2->text(), Edit3->text());
    ui::notice(QStringLiteral("数据库连接设置已启用，系统将自动关闭，请重新运行系统即可。"), this);
    quit();
  });
}

void TFmain::createClick() {
  guarded([this] {
    const QStringList results = askNewAccountSet_();
    if (results.size() != 2) return;
    switch (host::createAccountSet(local_, state_, results[0], results[1])) {
      case host::CreateOutcome::Duplicate:
        ui::information(QStringLiteral("已经存在相同的帐套。"), this);
        return;
      case host::CreateOutcome::Failed:
        ui::information(QStringLiteral("帐套创建失败，可能已存在相同名称的数据库，请换个数据库名称再试一次。"), this);
        return;
      case host::CreateOutcome::Created:
        FillGrid();
        return;
    }
  });
}

void TFmain::activateClick() {
  guarded([this] {
    const int row = StringGrid1->currentRow();
    if (cell(row, 0).isEmpty() || cell(row, 3) == kActiveMark) return;
    if (!ui::confirm(QStringLiteral("是否真的启用当前选中的帐套？。"), this)) return;
    const bool done = host::activateAccountSet(local_, cell(row, 1));
    FillGrid();
    if (!done) return;
    ui::notice(QStringLiteral("当前选中的帐套已被启用，系统将自动关闭，请重新运行系统即可。"), this);
    quit();
  });
}

void TFmain::deleteClick() {
  guarded([this] {
    const int row = StringGrid1->currentRow();
    if (cell(row, 0).isEmpty()) return;
    const QString activeMessage = QStringLiteral("当前启用的帐套不能被删除。");
    if (cell(row, 3) == kActiveMark) {
      ui::notice(activeMessage, this);
      return;
    }
    if (!ui::confirm(QStringLiteral("删除帐套后，帐套里的数据也将被删除，是否真的删除当前选中的帐套？"), this)) return;
    if (!ui::confirm(QStringLiteral("请再次确认，是否真的删除当前选中的帐套？"), this)) return;
    if (host::deleteAccountSet(local_, state_, cell(row, 1)) == host::DeleteOutcome::ActiveSet)
      ui::notice(activeMessage, this);
    FillGrid();
  });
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

void TFmain::N2Click() { close(); }

void TFmain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (Started) return;
  Started = true;
  // The server starts as an icon in the notification area.
  if (trayAvailable_) QTimer::singleShot(0, this, [this] { showMinimized(); });
}

void TFmain::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && isMinimized() && trayAvailable_)
    QTimer::singleShot(0, this, [this] { minimizeToTray(); });
}

void TFmain::minimizeToTray() {
  if (!tray_) {
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setToolTip(QStringLiteral("Lumora眼镜行业版服务器（双击打开）"));
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::DoubleClick) restoreFromTray();
    });
  }
  tray_->show();
  hide();
}

void TFmain::restoreFromTray() {
  if (tray_) tray_->hide();
  showNormal();
  raise();
  activateWindow();
}

void TFmain::closeEvent(QCloseEvent* e) {
  QMainWindow::closeEvent(e);
  if (help_) help_->close();
  if (tray_) tray_->hide();
  if (!quitting_) quit();
}
