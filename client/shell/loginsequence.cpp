/*
 * Runs the client's way into an account set: checking the installation, confirming the server
 * address, logging in, asking for the business date and loading the session's parameters. startUp
 * either does this itself or leaves it to switchAccountSet, which serves a change of set as well;
 * relogin changes the user alone. The steps share session_, which is filled as the answers arrive,
 * and setparam runs after the login and date are stored there. Local settings come from a table on
 * the workstation, the others through serverSetting. Entry points run inside the failure guard,
 * and an ended or cancelled step returns early.
 */
#include "loginsequence.h"

#include "programname.h"
#include "prompts.h"
#include "statuspanels.h"
#include "tfdatapathset.h"

#include "client/commands/commandtable.h"
#include "client/dialogs/tfdialog.h"
#include "client/session/clientini.h"
#include "client/session/connection.h"
#include "client/session/failures.h"
#include "client/session/programend.h"
#include "client/session/session.h"
#include "client/session/shell.h"
#include "client/session/tdata.h"
#include "common/replies.h"
#include "common/strings.h"
#include "platform/db/database.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <memory>

namespace shell {
namespace {

const QString kLoginGroup = QStringLiteral("登录设置");
const QString kChooseFirst = QStringLiteral("登录时先选择帐套");
const QString kLastSet = QStringLiteral("上次登录时所选帐套");
const QString kDamaged = QStringLiteral("数据文件被损坏，请使用最近一次数据备份恢复数据。");
// Shown to the user and also compared with the server's refusal, so it has to match the server's
// text exactly.
const QString kWrongOldPassword = QStringLiteral("对不起，您的旧密码输入不正确。");
const QString kPasswordChanged = QStringLiteral("密码修改成功。");
// These two texts tell askOrEnd which question to put.
const QString kLoginKind = QStringLiteral("用户登录");
const QString kDateKind = QStringLiteral("当前日期");

// A row of the workstation's settings table, group and key compared without regard to case.
struct LocalRow {
  qint64 id = 0;
  QString value;
};

// Reads the whole table and compares in the program, so upper and lower case do not matter. With
// duplicate rows the one with the lowest id wins.
std::optional<LocalRow> localRow(db::Connection& c, const QString& group, const QString& key) {
  for (const db::Row& r : c.query(QStringLiteral("SELECT id, mkey, name, f_value FROM systemset ORDER BY id")))
    if (r.text("mkey").compare(group, Qt::CaseInsensitive) == 0 && r.text("name").compare(key, Qt::CaseInsensitive) == 0)
      return LocalRow{r.integer("id"), r.text("f_value")};
  return std::nullopt;
}

// A missing row and an empty value look the same to the caller.
QString localValue(db::Connection& c, const QString& group, const QString& key) {
  const auto row = localRow(c, group, key);
  return row ? row->value : QString();
}

// Updates the row when its value differs, or adds it with the id after the local counter (0 when
// the table has no counter row).
void storeLocal(db::Connection& c, const QString& group, const QString& key, const QString& value) {
  // An existing row keeps its id, and an equal value causes no write.
  if (const auto row = localRow(c, group, key)) {
    if (row->value != value) c.exec(QStringLiteral("UPDATE systemset SET f_value = ? WHERE id = ?"), {value, row->id});
    return;
  }
  qint64 id = 0;
  if (const auto counter = localRow(c, QStringLiteral("标识"), QStringLiteral("systemset"))) {
    // A counter of "41" gives the new row id 42 and is itself saved as 42. Text that is not a
    // number reads as 0, which makes the id 1. The caller's transaction keeps the counter and the
    // new row together.
    id = counter->value.trimmed().toLongLong() + 1;
    c.exec(QStringLiteral("UPDATE systemset SET f_value = ? WHERE id = ?"), {QString::number(id), counter->id});
  }
  c.exec(QStringLiteral("INSERT INTO systemset (id, mkey, name, f_value) VALUES (?, ?, ?, ?)"), {id, group, key, value});
}

// A missing setting counts as false, and so does "True", because this comparison respects case.
bool settingIsTrue(const QString& group, const QString& key) {
  return serverSetting(group, key).value_or(QString()) == QLatin1String("true");
}

}  // namespace

void LoginSequence::showCaption(const QString& companyName) {
  const QString caption = kProgramTitle + kProgramVersion;
  window_->setWindowTitle(companyName.isEmpty() ? caption
                                                : QStringLiteral("【") + companyName + QStringLiteral("】") + caption);
}

QString LoginSequence::localSettingsPath() const { return session_.localTablePath(QStringLiteral("systemset.db")); }

void LoginSequence::startUp() {
  client::guarded([this] {
    session_.DatabaseKind = QStringLiteral("interbase");
    // The installation check comes first because choosesAccountSetFirst opens the local table; the
    // address is settled before the first exchange with the server.
    if (!isInstalled() || !confirmServerAddress()) return;
    showCaption(QString());
    if (choosesAccountSetFirst()) {
      // This takes over the rest of the start, including the login, the date and the status
      // display.
      switchAccountSet();
      return;
    }
    const std::optional<QString> login = askOrEnd(window_, kLoginKind);
    // Without an answer the start stops here and the session keeps no user name.
    if (!login) return;
    session_.UserName = *login;
    const std::optional<QString> date = askOrEnd(window_, kDateKind);
    if (!date) return;
    session_.WorkDate = *date;

    // The reply holds the database file and the account set's name, separated by a bar. value()
    // gives an empty text when a part is missing, where at() would fail.
    const QStringList items = common::SplitString(session_.setparam(), QStringLiteral("|"));
    session_.DatabaseFile = items.value(0);
    session_.AccountSetName = items.value(1);
    afterSetparam();
    status_.show(session_);
  });
}

bool LoginSequence::isInstalled() {
  // Rather than the database's own error when the first table is read.
  if (QFileInfo(localSettingsPath()).isFile()) return true;
  const QString folder = QDir::toNativeSeparators(session_.root());
  ui::information(QStringLiteral("文件夹【") + folder + QStringLiteral("】中没有帐套（找不到本地设置表 ") +
                      QDir::toNativeSeparators(localSettingsPath()) +
                      QStringLiteral("）。\n请先建立帐套：运行 mkroot --root ") + folder +
                      QStringLiteral("，或在本机以 --root ") + folder +
                      QStringLiteral(" 启动服务器程序 server（它会建立默认帐套），然后再启动本程序。"),
                  window_);
  // Asking for the end does not leave this function; the false result is what stops startUp.
  client::endProgram();
  return false;
}

bool LoginSequence::confirmServerAddress() {
  // The window works on copies of the address fields, so a cancelled window leaves the stored
  // address as it was.
  client::ClientIni ini(session_.root());
  client::ServerAddress address = ini.readAddress();
  {
    auto window = std::make_unique<TFdatapathset>(window_);
    window->IpAddress = address.ipAddress;
    window->HostName = address.hostName;
    window->ConnectMode = address.connectMode;
    window->Port = address.port;
    window->Root = session_.root();
    window->exec();
    // The program may have been told to end while the window was open; then there is nothing to
    // confirm and no need to end it again.
    if (client::programEnding()) return false;
    if (!window->Confirmed) {
      client::endProgram();
      return false;
    }
    address.ipAddress = window->IpAddress;
    address.hostName = window->HostName;
    address.connectMode = window->ConnectMode;
    address.port = window->Port;
  }
  // Reached after a confirmation alone, so the next start offers the address accepted here.
  ini.writeAddress(address);
  ini.writeBinPath(QCoreApplication::applicationDirPath());
  return true;
}

// Reads the workstation's own table, as no login has taken place yet. A missing row means no, and
// "True" counts as yes.
bool LoginSequence::choosesAccountSetFirst() {
  db::Connection local(localSettingsPath());
  const auto chooseFirst = localRow(local, kLoginGroup, kChooseFirst);
  return chooseFirst && chooseFirst->value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Shared by the start and the switch of account set, since both the company name in the caption
// and the message schedule belong to the set. Without a name the caption shows the program title
// alone.
void LoginSequence::afterSetparam() {
  showCaption(serverSetting(QStringLiteral("本单位信息"), QStringLiteral("单位全名")).value_or(QString()));
  ::data->ReadSmsSchedule();
}

void LoginSequence::readNewsRight() {
  // Kept in the session and read again after a switch or a new login, because the right depends on
  // the user.
  session_.CanReadNews = session_.HasRight(QStringLiteral("消息查询权限"), false);
}

// The tables are probed before anything else, so a damaged database is reported ahead of the
// reminders, which open windows of their own. The notice timer starts last.
void LoginSequence::firstActivation(QAction* accountSetItem) {
  client::guarded([this, accountSetItem] {
    probeTables();
    // The start-up reminders, registered with the windows they open (one after the other, modal).
    if (const client::StartupSteps* reminders = client::startupReminders()) {
      // Runs a copy, so the steps being carried out stay intact even if the registered ones are
      // replaced while a reminder is open.
      const client::StartupSteps run = *reminders;
      run(shell_);
    }
    // The operation guide, through its menu item: a disabled item does nothing.
    if (settingIsTrue(QStringLiteral("启动显示"), QStringLiteral("操作流程"))) shell_.PerformClick(QStringLiteral("N138"));
    if (settingIsTrue(QStringLiteral("其它配置"), QStringLiteral("不显示更换帐套菜单"))) accountSetItem->setVisible(false);
    readNewsRight();
    ::data->Timer4.setInterval(Tdata::NoticePollIntervalMs);
    ::data->Timer4.start();
  });
}

// Asks each table for one id and ignores the answer: an empty result is fine, what counts is that
// the query runs. The first failure shows the message and ends the loop, so the user sees it once.
void LoginSequence::probeTables() {
  for (const char* table : {"customer", "goods", "storegoods", "maincheck", "detailcheck", "employee"}) {
    try {
      client::connection().open(1, QStringLiteral("select id from %1 where id=77").arg(QLatin1String(table)));
    } catch (const transport::ConnectionLostError&) {
      // Must stand before the general handler; otherwise a lost connection would be reported as
      // damaged data.
      throw;
    } catch (const std::exception&) {
      ui::information(kDamaged, window_);
      break;
    }
  }
}

void LoginSequence::switchAccountSet() {
  client::guarded([this] {
    QStringList inputs;
    {
      // The block closes the local table before the dialog opens, so it is not held while the user
      // decides.
      db::Connection local(localSettingsPath());
      inputs << localValue(local, kLoginGroup, kLastSet) << localValue(local, kLoginGroup, kChooseFirst);
    }
    const QStringList choice = askDialog(window_, QStringLiteral("选择帐套"), inputs);
    // Two results are needed: the chosen set first, then whether to choose a set at each start.
    if (client::programEnding() || choice.size() < 2) return;  // cancelled: nothing changes

    // Uses the call meant for the time before login, since at program start nobody is logged in
    // yet.
    const QString reply = client::callBeforeLogin(QStringLiteral("setzt"), {choice.at(0)}).value_or(QString());
    if (!common::reply::IsTrue(reply)) {
      ui::notice(client::kBadAccountSet, window_);
      client::endProgram();
      return;
    }
    {
      db::Connection local(localSettingsPath());
      // Both settings are written in one transaction, and after the server has accepted the set,
      // so a refused set is not remembered as the last one.
      db::Transaction t(local);
      storeLocal(local, kLoginGroup, kChooseFirst, choice.at(1));
      storeLocal(local, kLoginGroup, kLastSet, choice.at(0));
      t.commit();
    }

    // The switch dropped the server's login: the user logs in on the new account set. The old set's
    // text-message runs stop until the new set's schedule is read.
    ::data->ClearSmsSchedule();
    const std::optional<QString> login = askOrEnd(window_, kLoginKind);
    if (!login) return;
    // The session takes the new set's name after the login has succeeded; until then it keeps the
    // old one.
    session_.AccountSetName = choice.at(0);
    session_.UserName = *login;
    // Empty at program start, where the date is still to be asked; a later switch keeps the date
    // already chosen.
    if (session_.WorkDate.isEmpty()) {
      const std::optional<QString> date = askOrEnd(window_, kDateKind);
      if (!date) return;
      session_.WorkDate = *date;
    }
    // Just the first part is taken here, as the set's name is already known from the dialog.
    session_.DatabaseFile = common::SplitString(session_.setparam(), QStringLiteral("|")).value(0);
    afterSetparam();
    status_.show(session_);
    readNewsRight();
  });
}

// The account set, its caption and the business date stay; what is refreshed is the user, the
// message schedule, the status display and the news right.
void LoginSequence::relogin() {
  client::guarded([this] {
    const std::optional<QString> login = askOrEnd(window_, kLoginKind);
    if (!login) return;
    session_.UserName = *login;
    // Called for its effect; the reply is not needed because the database file stays the same.
    session_.setparam();
    ::data->ReadSmsSchedule();
    status_.show(session_);
    readNewsRight();
  });
}

void LoginSequence::changePassword() {
  client::guarded([this] {
    auto dialog = std::make_unique<TFdialog>(window_);
    dialog->DialogKind = QStringLiteral("修改密码");
    dialog->exec();
    // Covers both a cancelled dialog and a program that was told to end while it was open.
    if (client::programEnding() || !dialog->Confirmed) return;
    // The server compares the old password with the stored hash; no hash reaches the client.
    QCborMap request;
    request.insert(QStringLiteral("old"), dialog->Results.value(0));
    request.insert(QStringLiteral("new"), dialog->Results.value(1));
    try {
      client::connection().request(QStringLiteral("changepassword"), request);
    } catch (const transport::ServerError& e) {
      // A refusal with exactly this text is an ordinary typing error and gets a plain message.
      // Other server errors, including refusals for another reason, travel on to the guard.
      if (e.kind() != QLatin1String(transport::kind::Refused) || e.message() != kWrongOldPassword) throw;
      ui::information(kWrongOldPassword, window_);
      return;
    }
    ui::information(kPasswordChanged, window_);
  });
}

}  // namespace shell
