#include "tfmain.h"

#include "clientini.h"
#include "failures.h"
#include "programend.h"
#include "tdata.h"
#include "tfdatapathset.h"

#include "client/dialogs/tfdialog.h"
#include "common/fonts.h"
#include "common/replies.h"
#include "common/strings.h"
#include "platform/db/database.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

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

TFmain::TFmain(const QString& root, QWidget* parent) : QMainWindow(parent), root_(root) {
  if (!Fmain) Fmain = this;
  QFont f(common::defaultFontFamily());
  f.setPixelSize(12);
  setFont(f);
  resize(800, 600);
  setCaption(QString());

  SystemMenu = menuBar()->addMenu(QStringLiteral("系统维护"));
  N153 = SystemMenu->addAction(QStringLiteral("重新登录"));
  N212 = SystemMenu->addAction(QStringLiteral("更换帐套"));
  N212->setShortcut(QKeySequence(Qt::Key_F3));
  connect(N153, &QAction::triggered, this, &TFmain::N153Click);
  connect(N212, &QAction::triggered, this, &TFmain::N212Click);
  statusBar()->setSizeGripEnabled(false);
}

TFmain::~TFmain() {
  if (Fmain == this) Fmain = nullptr;
}

QString TFmain::localSettingsPath() const {
  return QDir(QDir(root_).filePath(QStringLiteral("data"))).filePath(QStringLiteral("systemset.db"));
}

void TFmain::setCaption(const QString& companyName) {
  const QString caption = kTitle + kVersion;
  setWindowTitle(companyName.isEmpty() ? caption : QStringLiteral("【") + companyName + QStringLiteral("】") + caption);
}

std::optional<QString> TFmain::serverSetting(const QString& group, const QString& key) {
  const transport::OpenResult r = ::data->SocketConnection1.open(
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

void TFmain::start() {
  show();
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

    // The server address, confirmed by the user; the window connects before it accepts.
    client::ClientIni ini(root_);
    client::ServerAddress address = ini.readAddress();
    {
      auto window = std::make_unique<TFdatapathset>(this);
      window->IpAddress = address.ipAddress;
      window->HostName = address.hostName;
      window->ConnectMode = address.connectMode;
      window->Port = address.port;
      window->exec();
      if (client::programEnding()) return;
      if (!window->Confirmed) {
        client::endProgram();
        return;
      }
      address.ipAddress = window->IpAddress;
      address.hostName = window->HostName;
      address.connectMode = window->ConnectMode;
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

    const QStringList login = askDialog(QStringLiteral("用户登录"));
    if (client::programEnding()) return;
    if (login.isEmpty()) {
      client::endProgram();
      return;
    }
    UserName = login.at(0);

    const QStringList date = askDialog(QStringLiteral("当前日期"));
    if (client::programEnding()) return;
    if (date.isEmpty()) {
      client::endProgram();
      return;
    }
    WorkDate = date.at(0);

    const QStringList items = common::SplitString(setparam(), QStringLiteral("|"));
    DatabaseFile = items.value(0);
    AccountSetName = items.value(1);
    afterSetparam();
    rebuildStatusBar();
  });
}

QString TFmain::setparam() {
  return ::data->SocketConnection1.call(QStringLiteral("setparam"), {UserName + QLatin1Char('|') + WorkDate})
      .value_or(QString());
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
        ::data->SocketConnection1.open(1, QStringLiteral("select id from %1 where id=77").arg(QLatin1String(table)));
      } catch (const transport::ConnectionLostError&) {
        throw;
      } catch (const std::exception&) {
        ui::information(kDamaged, this);
        break;
      }
    }
    // The start-up reminders and the operation guide open windows that later parts of the client
    // bring; until then they are skipped.
    if (serverSetting(QStringLiteral("其它配置"), QStringLiteral("不显示更换帐套菜单")).value_or(QString()) ==
        QLatin1String("true"))
      N212->setVisible(false);
    CanReadNews = common::reply::Status(HasRight(QStringLiteral("消息查询权限"), false));
    // The notice poll shows its notices in the notice window, which comes with the master-data entry
    // windows; until then the poll stays off.
    ::data->Timer4.setInterval(Tdata::NoticePollIntervalMs);
  });
}

bool TFmain::HasRight(const QString& rightName, bool showRefusal) {
  if (UserName == kSuperUser) return true;
  const transport::OpenResult r = ::data->SocketConnection1.open(
      2,
      QStringLiteral("select userright.ifhave from rightinfo "
                     "join userright on userright.rightid = rightinfo.id "
                     "join userinfo on userright.userid = userinfo.id "
                     "where userinfo.name = ? and rightinfo.name = ?"),
      {UserName, rightName});
  const bool silent = rightName == QStringLiteral("查看成本及毛利权限") || !showRefusal;
  if (r.rows.isEmpty()) {
    if (!silent) ui::information(kNoRight, this);
    return false;
  }
  const QString have = r.rows.at(0).value(0).toString();
  if (have == QLatin1String("true")) return true;
  if (have == QLatin1String("false") && !silent) ui::information(kNoRight, this);
  return false;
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

    const QString reply = ::data->SocketConnection1.call(QStringLiteral("setzt"), {choice.at(0)}).value_or(QString());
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

    // The switch dropped the server's login: the user logs in on the new account set.
    const QStringList login = askDialog(QStringLiteral("用户登录"));
    if (client::programEnding()) return;
    if (login.isEmpty()) {
      client::endProgram();
      return;
    }
    AccountSetName = choice.at(0);
    UserName = login.at(0);
    if (WorkDate.isEmpty()) {
      const QStringList date = askDialog(QStringLiteral("当前日期"));
      if (client::programEnding()) return;
      if (date.isEmpty()) {
        client::endProgram();
        return;
      }
      WorkDate = date.at(0);
    }
    DatabaseFile = common::SplitString(setparam(), QStringLiteral("|")).value(0);
    afterSetparam();
    rebuildStatusBar();
    CanReadNews = common::reply::Status(HasRight(QStringLiteral("消息查询权限"), false));
  });
}

void TFmain::N153Click() {
  client::guarded([this] {
    const QStringList login = askDialog(QStringLiteral("用户登录"));
    if (client::programEnding()) return;
    if (login.isEmpty()) {
      client::endProgram();
      return;
    }
    UserName = login.at(0);
    setparam();
    rebuildStatusBar();
    CanReadNews = common::reply::Status(HasRight(QStringLiteral("消息查询权限"), false));
  });
}

bool TFmain::FormClose() {
  // Until the backup archive is built, Yes ends the program without one, as it does for a user
  // without the backup right.
  const bool yes = ui::confirm(kBackupQuestion, this);
  if (!yes) ::data->disconnect();
  client::endProgram();
  return true;
}

void TFmain::closeEvent(QCloseEvent* e) {
  if (client::programEnding() || FormClose())
    e->accept();
  else
    e->ignore();
}
