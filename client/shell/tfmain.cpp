#include "tfmain.h"

#include "client/session/clientini.h"
#include "tfdatapathset.h"
#include "icons.h"
#include "navigator.h"

#include "client/dialogs/tfdialog.h"
#include "client/session/failures.h"
#include "client/session/programend.h"
#include "client/session/connection.h"
#include "client/session/tdata.h"
#include "common/fonts.h"
#include "common/replies.h"
#include "common/rights.h"
#include "common/strings.h"
#include "platform/db/database.h"
#include "platform/ui/messages.h"
#include "platform/ui/tfabout.h"

#include <QAction>
#include <QApplication>
#include <QCborMap>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>

#include <functional>

#include <memory>

TFmain* Fmain = nullptr;

namespace {

const QString kTitle = QStringLiteral("《Lumora》眼镜行业");
const QString kVersion = QStringLiteral("V6.2-4.3");
const QString kLoginGroup = QStringLiteral("登录设置");
const QString kChooseFirst = QStringLiteral("登录时先选择帐套");
const QString kLastSet = QStringLiteral("上次登录时所选帐套");
const QString kDamaged = QStringLiteral("数据文件被损坏，请使用最近一次数据备份恢复数据。");
const QString kBadAccountSet = QStringLiteral("帐套名称输入不正确，系统将自动关闭，请重新进入系统。");
const QString kBackupQuestion = QStringLiteral("是否让系统自动备份数据。");
const QString kWrongOldPassword = QStringLiteral("对不起，您的旧密码输入不正确。");
const QString kPasswordChanged = QStringLiteral("密码修改成功。");
const QString kOnlySuperUser = QStringLiteral("只有超级用户才有此项操作的权限。");
const QString kNoRetail = QStringLiteral("对不起，您没有零售的权限。");
const QString kNoWholesale = QStringLiteral("对不起，您没有批发的权限。");
const QString kOwnWindow = QStringLiteral("TFmain");
const QString kRetail = QStringLiteral("零售");
const QString kWholesale = QStringLiteral("批发");
constexpr int kToolbarsHeight = 84;  // the two toolbars above the navigator

const QColor kToolbarColour(205, 205, 205);  // 13487565
const QColor kStatusColour(234, 234, 234);   // 15395562

// Alt+letter hotkeys: the control whose click each runs.
const QHash<int, QString>& hotkeys() {
  static const QHash<int, QString> keys = {
      {Qt::Key_A, "OutlookBtn14"}, {Qt::Key_S, "SpeedButton14"}, {Qt::Key_D, "OutlookBtn1"},
      {Qt::Key_F, "N120"},         {Qt::Key_Z, "N184"},          {Qt::Key_X, "N183"},
      {Qt::Key_C, "N161"},         {Qt::Key_V, "OutlookBtn7"},   {Qt::Key_Q, "N116"},
      {Qt::Key_W, "N72"},          {Qt::Key_E, "N96"},           {Qt::Key_R, "N97"},
  };
  return keys;
}

struct ToolbarButton {
  const char* name;
  const char* caption;
  const char* icon;
  const char* runs;
  int x;
  int width;
};

// A row of the workstation's settings table, group and key compared without regard to case.
struct LocalRow {
  qint64 id = 0;
  QString value;
};

std::optional<LocalRow> localRow(db::Connection& c, const QString& group, const QString& key) {
  for (const db::Row& r : c.query(QStringLiteral("SELECT id, mkey, name, f_value FROM systemset ORDER BY id")))
    if (r.text("mkey").compare(group, Qt::CaseInsensitive) == 0 && r.text("name").compare(key, Qt::CaseInsensitive) == 0)
      return LocalRow{r.integer("id"), r.text("f_value")};
  return std::nullopt;
}

// Updates the row when its value differs, or adds it with the id after the local counter (0 when
// the table has no counter row).
void storeLocal(db::Connection& c, const QString& group, const QString& key, const QString& value) {
  if (const auto row = localRow(c, group, key)) {
    if (row->value != value) c.exec(QStringLiteral("UPDATE systemset SET f_value = ? WHERE id = ?"), {value, row->id});
    return;
  }
  qint64 id = 0;
  if (const auto counter = localRow(c, QStringLiteral("标识"), QStringLiteral("systemset"))) {
    id = counter->value.trimmed().toLongLong() + 1;
    c.exec(QStringLiteral("UPDATE systemset SET f_value = ? WHERE id = ?"), {QString::number(id), counter->id});
  }
  c.exec(QStringLiteral("INSERT INTO systemset (id, mkey, name, f_value) VALUES (?, ?, ?, ?)"), {id, group, key, value});
}

}  // namespace

TFmain::TFmain(const QString& root, QWidget* parent) : QMainWindow(parent), client::Session(root) {
  if (!Fmain) Fmain = this;
  setShell(this);
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(800, 600);
  setCaption(QString());

  own_ = {{"N153", &TFmain::N153Click}, {"N212", &TFmain::N212Click},
          {"N216", &TFmain::N216Click}, {"N136", &TFmain::N136Click}};
  client::registerCommandWindow(QStringLiteral("TFabout"), [](client::Shell& main, const client::Command&) {
    TFabout about(main.mainWidget(), kTitle, kVersion);
    about.exec();
  });
  registerSmsCommands();
  registerBackupFlows();

  buildMenus();
  centre_ = new QWidget(this);
  setCentralWidget(centre_);
  buildToolbars();
  buildNavigator();
  statusBar()->setSizeGripEnabled(false);
  QPalette pal = statusBar()->palette();
  pal.setColor(QPalette::Window, kStatusColour);
  statusBar()->setPalette(pal);
  statusBar()->setAutoFillBackground(true);
  UpdateCommands();
  // The window sees every key before the focused control.
  qApp->installEventFilter(this);
}

void TFmain::buildMenus() {
  // The goods popup comes first: commands run by caption find its items before the menu bar's.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  QHash<QString, QMenu*> menus;
  for (const client::Command& c : client::commandTable()) {
    if (c.menu.isEmpty()) continue;
    // The menus above the item, made when first named.
    QMenu* menu = nullptr;
    QString path;
    for (const QString& name : c.menu.split(QLatin1Char('>'))) {
      path = path.isEmpty() ? name : path + QLatin1Char('>') + name;
      QMenu* m = menus.value(path);
      if (!m) {
        m = menu ? menu->addMenu(name) : menuBar()->addMenu(name);
        m->setObjectName(path);
        menus.insert(path, m);
      }
      menu = m;
    }
    if (c.isSeparator()) {
      menu->addSeparator();
      continue;
    }
    QAction* item = menu->addAction(c.caption);
    item->setObjectName(c.control);
    if (!c.shortcut.isEmpty()) item->setShortcut(QKeySequence(c.shortcut, QKeySequence::PortableText));
    item->setVisible(!c.hidden);
    items_.insert(c.control, item);
    const QString control = c.control;
    connect(item, &QAction::triggered, this, [this, control] {
      if (const client::Command* cmd = command(control)) runCommand(*cmd);
    });
    if (c.menu.endsWith(QStringLiteral(">商品信息"))) {
      QAction* popupItem = PopupMenu1->addAction(c.caption);
      popupItem->setObjectName(QStringLiteral("popup") + c.control);
      connect(popupItem, &QAction::triggered, item, &QAction::trigger);
      connect(item, &QAction::enabledChanged, popupItem, &QAction::setEnabled);
    }
  }
  SystemMenu = menus.value(QStringLiteral("系统维护(&M) "));
  N153 = items_.value(QStringLiteral("N153"));
  N212 = items_.value(QStringLiteral("N212"));
}

void TFmain::buildToolbars() {
  auto bar = [this](const QString& name, int height) {
    auto* panel = new QFrame(centre_);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, kToolbarColour);
    panel->setPalette(pal);
    panel->setAutoFillBackground(true);
    panel->setFixedHeight(height);
    return panel;
  };
  auto line = [](QWidget* parent, int x, int height) {
    auto* l = new QFrame(parent);
    l->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    l->setGeometry(x, 3, 2, height - 6);
  };
  auto button = [this](QWidget* parent, const ToolbarButton& b, int y, int height, Qt::ToolButtonStyle style,
                       int iconSize) {
    auto* t = new QToolButton(parent);
    t->setObjectName(QString::fromLatin1(b.name));
    t->setText(QString::fromUtf8(b.caption));
    t->setIcon(client::drawnIcon(QString::fromLatin1(b.icon), iconSize));
    t->setIconSize(QSize(iconSize, iconSize));
    t->setToolButtonStyle(style);
    t->setAutoRaise(true);
    t->setFocusPolicy(Qt::NoFocus);
    t->setGeometry(b.x, y, b.width, height);
    t->setProperty("runs", QString::fromLatin1(b.runs));
    toolButtons_.insert(t->objectName(), t);
    runners_ << t;
  };

  Panel1 = bar(QStringLiteral("Panel1"), 52);
  const ToolbarButton main[] = {
      {"SpeedButton1", "业务录入", "entry", "N11", 3, 62},       {"SpeedButton2", "业务草稿", "draft", "N36", 65, 62},
      {"SpeedButton9", "经营历程", "history", "N37", 127, 62},    {"SpeedButton3", "镜片库存", "lens", "N160", 205, 62},
      {"SpeedButton4", "镜片销售", "lens", "N172", 267, 62},      {"SpeedButton5", "镜片进货", "lens", "N175", 329, 62},
      {"SpeedButton6", "应收应付", "money", "N48", 391, 62},      {"SpeedButton7", "期初建帐", "ledger", "SpeedButton7", 469, 62},
      {"SpeedButton8", "退出系统", "exit", "N136", 531, 62},
  };
  for (const ToolbarButton& b : main) button(Panel1, b, 3, 45, Qt::ToolButtonTextUnderIcon, 24);
  line(Panel1, 196, 52);
  line(Panel1, 460, 52);

  Panel2 = bar(QStringLiteral("Panel2"), 32);
  const ToolbarButton second[] = {
      {"SpeedButton10", "物价管理", "price", "SpeedButton10", 3, 81},
      {"SpeedButton11", "业务模板", "template", "N100", 99, 81},
      {"SpeedButton13", "配镜记录", "glasses", "N174", 196, 81},
      {"SpeedButton15", "客商查询", "search", "N120", 294, 81},
      {"SpeedButton14", "刷卡【Alt+S】", "card", "SpeedButton14", 392, 107},
      {"SpeedButton16", "联系我们", "info", "N151", 660, 81},
  };
  for (const ToolbarButton& b : second) button(Panel2, b, 3, 25, Qt::ToolButtonTextBesideIcon, 16);
  for (int x : {92, 189, 287, 385, 506, 653}) line(Panel2, x, 32);

  for (QToolButton* t : std::as_const(runners_)) {
    const QString runs = t->property("runs").toString();
    connect(t, &QToolButton::clicked, this, [this, runs] { PerformClick(runs); });
  }
}

void TFmain::buildNavigator() {
  navigator = new client::Navigator(centre_);
  for (QToolButton* b : navigator->commandButtons()) {
    const QString runs = b->property("runs").toString();
    connect(b, &QToolButton::clicked, this, [this, runs] { PerformClick(runs); });
    runners_ << b;
  }
  connect(navigator->button(QStringLiteral("OutlookBtn5")), &QToolButton::clicked, this, &TFmain::OutlookBtn5Click);
}

void TFmain::layoutCentre() {
  const int w = centre_->width();
  Panel1->setGeometry(0, 0, w, 52);
  Panel2->setGeometry(0, 52, w, 32);
  if (navigator->laidOut())
    navigator->resized(kToolbarsHeight, w, centre_->height());
  else
    navigator->place(kToolbarsHeight, w, centre_->height());
}

void TFmain::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (QLayout* l = layout()) l->activate();  // the central area takes its new size first
  layoutCentre();
}

void TFmain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (navigator->laidOut()) return;
  // The first show lays the pages out for the size the window has now.
  if (QLayout* l = layout()) l->activate();
  layoutCentre();
  navigator->firstLayout();
}

QToolButton* TFmain::toolButton(const QString& name) const { return toolButtons_.value(name); }

const client::Command* TFmain::command(const QString& control) const {
  for (const client::Command& c : client::commandTable())
    if (c.control == control) return &c;
  return nullptr;
}

bool TFmain::commandAvailable(const QString& control) const {
  const client::Command* c = command(control);
  if (!c) return false;
  if (c->window == kOwnWindow) return own_.contains(c->control);
  if (c->window.isEmpty() && c->flow.isEmpty()) return false;
  if (!c->window.isEmpty() && !client::commandWindow(c->window)) return false;
  if (!c->window.isEmpty() && !client::commandKindAvailable(*c)) return false;
  if (!c->flow.isEmpty() && !client::commandFlow(c->flow)) return false;
  return true;
}

void TFmain::UpdateCommands() {
  for (auto it = items_.cbegin(); it != items_.cend(); ++it) it.value()->setEnabled(commandAvailable(it.key()));
  for (QToolButton* b : std::as_const(runners_)) b->setEnabled(commandAvailable(b->property("runs").toString()));
}

void TFmain::PerformClick(const QString& control) {
  if (QAction* item = items_.value(control)) {
    item->trigger();  // a disabled item does nothing
    return;
  }
  if (const client::Command* c = command(control)) return runCommand(*c);
  // A navigator button without a command of its own (Alt+D's 零售客户) runs its item's.
  if (QToolButton* b = navigator->button(control)) b->click();
}

bool TFmain::RunByCaption(const QString& caption) {
  QList<QAction*> order = PopupMenu1->actions();
  QList<QMenu*> pending;
  for (QAction* top : menuBar()->actions()) {
    if (top->menu()) pending << top->menu();
  }
  // Depth first through the menu bar, in the order the items were made.
  std::function<void(QMenu*)> walk = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->menu())
        walk(a->menu());
      else
        order << a;
    }
  };
  for (QMenu* m : pending) walk(m);
  for (QAction* a : order) {
    if (a->isSeparator() || a->text() != caption) continue;
    a->trigger();
    return true;
  }
  return false;
}

void TFmain::runCommand(const client::Command& c) {
  if (!commandAvailable(c.control)) return;
  client::guarded([&] {
    if (!passesRights(c) || !passesTest(c.test)) return;
    if (c.window == kOwnWindow) {
      (this->*own_.value(c.control))();
      return;
    }
    // A copy: the command may change the registrations while it runs.
    const client::CommandHandler run = c.flow.isEmpty() ? *client::commandWindow(c.window) : *client::commandFlow(c.flow);
    run(*this, c);
  });
  // A window the command opened and closed (月结存 after its messages) may leave no window active, and
  // the keys typed next would reach nothing: the main window takes them again.
  const QWidget* active = QApplication::activeWindow();
  if (!client::programEnding() && isVisible() && !QApplication::activeModalWidget() && (!active || !active->isVisible()))
    activateWindow();
}

bool TFmain::passesRights(const client::Command& c) {
  if (c.rights.isEmpty()) return true;
  if (c.rights.size() == 1) return HasRight(c.rights.at(0), !c.silent);
  // Any one of several rights will do; the refusal is shown once.
  for (const QString& right : c.rights)
    if (HasRight(right, false)) return true;
  if (!c.silent) ui::information(kNoRight, this);
  return false;
}

bool TFmain::passesTest(const QString& test) {
  if (test.isEmpty()) return true;
  if (test == common::kSuperUser) {
    if (UserName == common::kSuperUser) return true;
    ui::information(kOnlySuperUser, this);
    return false;
  }
  // The sales scope of the operator's row: 零售 or 批发 shuts out the other kind, anything else allows both.
  if (UserName == common::kSuperUser) return true;
  const transport::OpenResult r = client::connection().open(
      1, QStringLiteral("select sell from userinfo where name = ? order by id"), {UserName});
  const QString sell = r.rows.isEmpty() ? QString() : r.rows.at(0).value(0).toString();
  if (test == kRetail && sell == kWholesale) {
    ui::information(kNoRetail, this);
    return false;
  }
  if (test == kWholesale && sell == kRetail) {
    ui::information(kNoWholesale, this);
    return false;
  }
  return true;
}

bool TFmain::hotkey(int key, Qt::KeyboardModifiers modifiers, bool run) {
  modifiers &= ~Qt::KeypadModifier;
  if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
    if (run) close();
    return true;
  }
  if (modifiers != Qt::AltModifier) return false;
  const auto it = hotkeys().constFind(key);
  if (it == hotkeys().constEnd()) return false;
  if (run) PerformClick(it.value());
  return true;
}

bool TFmain::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || w->window() != this || QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  auto* key = static_cast<QKeyEvent*>(e);
  // Claiming the override keeps Alt+W and Alt+R from opening the menus of those letters.
  if (!hotkey(key->key(), key->modifiers(), e->type() == QEvent::KeyPress)) return false;
  e->accept();
  return true;
}

void TFmain::OutlookBtn5Click() {
  QToolButton* b = navigator->button(QStringLiteral("OutlookBtn5"));
  PopupMenu1->popup(b->mapToGlobal(QPoint(b->width() / 2, b->height() / 2)));
}

void TFmain::N136Click() { close(); }

void TFmain::N216Click() {
  client::guarded([this] {
    auto dialog = std::make_unique<TFdialog>(this);
    dialog->DialogKind = QStringLiteral("修改密码");
    dialog->exec();
    if (client::programEnding() || !dialog->Confirmed) return;
    // The server compares the old password with the stored hash; no hash reaches the client.
    QCborMap request;
    request.insert(QStringLiteral("old"), dialog->Results.value(0));
    request.insert(QStringLiteral("new"), dialog->Results.value(1));
    try {
      client::connection().request(QStringLiteral("changepassword"), request);
    } catch (const transport::ServerError& e) {
      if (e.kind() != QLatin1String(transport::kind::Refused) || e.message() != kWrongOldPassword) throw;
      ui::information(kWrongOldPassword, this);
      return;
    }
    ui::information(kPasswordChanged, this);
  });
}

TFmain::~TFmain() {
  qApp->removeEventFilter(this);
  if (Fmain == this) Fmain = nullptr;
}

void TFmain::setCaption(const QString& companyName) {
  const QString caption = kTitle + kVersion;
  setWindowTitle(companyName.isEmpty() ? caption : QStringLiteral("【") + companyName + QStringLiteral("】") + caption);
}

std::optional<QString> TFmain::serverSetting(const QString& group, const QString& key) {
  const transport::OpenResult r = client::connection().open(
      1, QStringLiteral("select f_value from systemset where mkey=? and name=?"), {group, key});
  if (r.rows.isEmpty()) return std::nullopt;
  return r.rows.at(0).value(0).toString();
}

QStringList TFmain::askDialog(const QString& kind, const QStringList& inputs) {
  auto dialog = std::make_unique<TFdialog>(this);
  dialog->DialogKind = kind;
  dialog->Inputs = inputs;
  dialog->exec();
  return dialog->Results;
}

std::optional<QString> TFmain::askOrEnd(const QString& kind) {
  const QStringList results = askDialog(kind);
  if (client::programEnding()) return std::nullopt;
  // Without a user or a business date the program cannot go on.
  if (results.isEmpty()) {
    client::endProgram();
    return std::nullopt;
  }
  return results.at(0);
}

void TFmain::start() {
  // Sized to the screen before the first show, so that the navigator is laid out for it.
  if (const QScreen* s = screen()) setGeometry(s->availableGeometry());
  showMaximized();
  FormShow();
  if (!client::programEnding()) FormActivate();
}

void TFmain::FormShow() {
  startingUp_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{startingUp_};
  client::guarded([this] {
    DatabaseKind = QStringLiteral("interbase");

    // A folder without the local tables is no install: say so and how to make one, rather than the
    // database's own error when the first table is read.
    if (!QFileInfo(localSettingsPath()).isFile()) {
      const QString folder = QDir::toNativeSeparators(root());
      ui::information(QStringLiteral("文件夹【") + folder + QStringLiteral("】中没有帐套（找不到本地设置表 ") +
                          QDir::toNativeSeparators(localSettingsPath()) +
                          QStringLiteral("）。\n请先建立帐套：运行 mkroot --root ") + folder +
                          QStringLiteral("，或在本机以 --root ") + folder +
                          QStringLiteral(" 启动服务器程序 server（它会建立默认帐套），然后再启动本程序。"),
                      this);
      client::endProgram();
      return;
    }

    // The server address, confirmed by the user; the window connects before it accepts.
    client::ClientIni ini(root());
    client::ServerAddress address = ini.readAddress();
    {
      auto window = std::make_unique<TFdatapathset>(this);
      window->IpAddress = address.ipAddress;
      window->HostName = address.hostName;
      window->ConnectMode = address.connectMode;
      window->Port = address.port;
      window->Root = root();
      window->exec();
      if (client::programEnding()) return;
      if (!window->Confirmed) {
        client::endProgram();
        return;
      }
      address.ipAddress = window->IpAddress;
      address.hostName = window->HostName;
      address.connectMode = window->ConnectMode;
      address.port = window->Port;
    }
    ini.writeAddress(address);
    ini.writeBinPath(QCoreApplication::applicationDirPath());
    setCaption(QString());

    // The workstation may ask for the account set before the login.
    {
      db::Connection local(localSettingsPath());
      const auto chooseFirst = localRow(local, kLoginGroup, kChooseFirst);
      if (chooseFirst && chooseFirst->value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        N212Click();
        return;
      }
    }

    const std::optional<QString> login = askOrEnd(QStringLiteral("用户登录"));
    if (!login) return;
    UserName = *login;

    const std::optional<QString> date = askOrEnd(QStringLiteral("当前日期"));
    if (!date) return;
    WorkDate = *date;

    const QStringList items = common::SplitString(setparam(), QStringLiteral("|"));
    DatabaseFile = items.value(0);
    AccountSetName = items.value(1);
    afterSetparam();
    rebuildStatusBar();
  });
}

void TFmain::afterSetparam() {
  setCaption(serverSetting(QStringLiteral("本单位信息"), QStringLiteral("单位全名")).value_or(QString()));
  ::data->ReadSmsSchedule();
}

void TFmain::rebuildStatusBar() {
  for (QLabel* panel : panels_) {
    statusBar()->removeWidget(panel);
    delete panel;
  }
  panels_.clear();
  const int third = statusBar()->width() / 3;
  const QStringList texts = {QStringLiteral("       当前日期：") + WorkDate, QStringLiteral("       操作员：") + UserName,
                             QStringLiteral("       当前帐套：") + AccountSetName};
  for (const QString& text : texts) {
    auto* panel = new QLabel(text);
    panel->setMinimumWidth(third);
    statusBar()->addWidget(panel, 1);
    panels_ << panel;
  }
}

QStringList TFmain::statusTexts() const {
  QStringList out;
  for (const QLabel* panel : panels_) out << panel->text();
  return out;
}

bool TFmain::event(QEvent* e) {
  const bool handled = QMainWindow::event(e);
  // The start-up sequence runs its dialogs before the window counts as activated.
  if (e->type() == QEvent::WindowActivate && !startingUp_ && !client::programEnding()) FormActivate();
  return handled;
}

void TFmain::FormActivate() {
  if (client::programEnding()) return;
  if (UserName.isEmpty()) {
    client::endProgram();
    return;
  }
  if (!FirstActivation) return;
  FirstActivation = false;
  client::guarded([this] {
    // A damaged account set shows at the first read of one of the busiest tables.
    for (const char* table : {"customer", "goods", "storegoods", "maincheck", "detailcheck", "employee"}) {
      try {
        client::connection().open(1, QStringLiteral("select id from %1 where id=77").arg(QLatin1String(table)));
      } catch (const transport::ConnectionLostError&) {
        throw;
      } catch (const std::exception&) {
        ui::information(kDamaged, this);
        break;
      }
    }
    // The start-up reminders, registered with the windows they open (one after the other, modal).
    if (const client::StartupSteps* reminders = client::startupReminders()) {
      const client::StartupSteps run = *reminders;
      run(*this);
    }
    // The operation guide, through its menu item: a disabled item does nothing.
    if (serverSetting(QStringLiteral("启动显示"), QStringLiteral("操作流程")).value_or(QString()) == QLatin1String("true"))
      PerformClick(QStringLiteral("N138"));
    if (serverSetting(QStringLiteral("其它配置"), QStringLiteral("不显示更换帐套菜单")).value_or(QString()) ==
        QLatin1String("true"))
      N212->setVisible(false);
    CanReadNews = common::reply::Status(HasRight(QStringLiteral("消息查询权限"), false));
    ::data->Timer4.setInterval(Tdata::NoticePollIntervalMs);
    ::data->Timer4.start();
  });
}

void TFmain::N212Click() {
  client::guarded([this] {
    QStringList inputs;
    {
      db::Connection local(localSettingsPath());
      inputs << (localRow(local, kLoginGroup, kLastSet) ? localRow(local, kLoginGroup, kLastSet)->value : QString())
             << (localRow(local, kLoginGroup, kChooseFirst) ? localRow(local, kLoginGroup, kChooseFirst)->value
                                                            : QString());
    }
    const QStringList choice = askDialog(QStringLiteral("选择帐套"), inputs);
    if (client::programEnding() || choice.size() < 2) return;  // cancelled: nothing changes

    const QString reply = client::connection().call(QStringLiteral("setzt"), {choice.at(0)}).value_or(QString());
    if (!common::reply::IsTrue(reply)) {
      ui::notice(kBadAccountSet, this);
      client::endProgram();
      return;
    }
    {
      db::Connection local(localSettingsPath());
      db::Transaction t(local);
      storeLocal(local, kLoginGroup, kChooseFirst, choice.at(1));
      storeLocal(local, kLoginGroup, kLastSet, choice.at(0));
      t.commit();
    }

    // The switch dropped the server's login: the user logs in on the new account set. The old set's
    // text-message runs stop until the new set's schedule is read.
    ::data->ClearSmsSchedule();
    const std::optional<QString> login = askOrEnd(QStringLiteral("用户登录"));
    if (!login) return;
    AccountSetName = choice.at(0);
    UserName = *login;
    if (WorkDate.isEmpty()) {
      const std::optional<QString> date = askOrEnd(QStringLiteral("当前日期"));
      if (!date) return;
      WorkDate = *date;
    }
    DatabaseFile = common::SplitString(setparam(), QStringLiteral("|")).value(0);
    afterSetparam();
    rebuildStatusBar();
    CanReadNews = common::reply::Status(HasRight(QStringLiteral("消息查询权限"), false));
  });
}

void TFmain::N153Click() {
  client::guarded([this] {
    const std::optional<QString> login = askOrEnd(QStringLiteral("用户登录"));
    if (!login) return;
    UserName = *login;
    setparam();
    ::data->ReadSmsSchedule();
    rebuildStatusBar();
    CanReadNews = common::reply::Status(HasRight(QStringLiteral("消息查询权限"), false));
  });
}

bool TFmain::FormClose() {
  const ui::Button answer = ui::confirmYesNoCancel(kBackupQuestion, ui::Button::No, this);
  if (answer == ui::Button::Cancel) return false;
  // Without the right the program ends without an archive; a failed archive ends it too.
  if (answer == ui::Button::Yes && HasRight(QStringLiteral("数据备份权限"), false)) BackupOnExit();
  ::data->disconnect();
  client::endProgram();
  return true;
}

void TFmain::closeEvent(QCloseEvent* e) {
  if (client::programEnding() || FormClose())
    e->accept();
  else
    e->ignore();
}
