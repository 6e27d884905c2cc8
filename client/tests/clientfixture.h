// The client against a real server on a fresh root: the server runs in the test process on a free
// port, the client's windows run offscreen, messages go to the scripted service and modal windows are
// driven by a script of steps.
#pragma once

#include "client/dialogs/datebutton.h"
#include "client/session/programend.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/session/clientini.h"
#include "client/shell/tfmain.h"
#include "common/textformats.h"
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "platform/transport/server.h"
#include "platform/ui/messages.h"
#include "server/admin/methods.h"
#include "server/host/startup.h"
#include "server/host/tglasses.h"
#include "testsupport/tempdir.h"

#include <QApplication>
#include <QCborMap>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

// Runs one step on the innermost modal window each time the event loop finds one open. A step that
// leaves the window open (a refused entry) lets the next step work on the same window.
class ModalScript : public QObject {
 public:
  using Step = std::function<void(QWidget*)>;
  ModalScript() {
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start(5);
  }
  void then(Step step) { steps_.push_back(std::move(step)); }
  bool done() const { return steps_.empty(); }
  // Windows the script found open after its last step and closed so that the test can end.
  int strays() const { return strays_; }

 private:
  void tick() {
    if (busy_) return;
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    busy_ = true;
    if (steps_.empty()) {
      ++strays_;
      client::closeModalWindows();
    } else {
      Step step = std::move(steps_.front());
      steps_.pop_front();
      step(w);
    }
    busy_ = false;
  }
  QTimer timer_;
  std::deque<Step> steps_;
  bool busy_ = false;
  int strays_ = 0;
};

class ClientTest : public ::testing::Test {
 protected:
  testsupport::TempDir root;
  QString dataDir = QDir(root.path()).filePath("data");
  host::ServerState state;
  host::StartupResult started;
  std::unique_ptr<transport::Server> server;
  int idleMs = 300000;
  int loginMs = transport::ServerOptions{}.loginMs;
  // The sessions the server made, to read what a connection was told.
  QMutex sessionsMutex;
  std::vector<host::Tglasses*> sessions;

  std::unique_ptr<ui::ScriptedMessages> messages;
  std::unique_ptr<Tdata> module;
  std::unique_ptr<TFmain> main;
  std::unique_ptr<client::Session> session;  // a session without the main window
  ModalScript script;

  void SetUp() override {
    rootgen::ensureRoot(root.path());
    admin::registerMethods();
    client::resetProgramEnd();
    client::setProgramEndHook(client::closeModalWindows);
    messages = std::make_unique<ui::ScriptedMessages>();
  }
  void TearDown() override {
    client::closeModalWindows();
    main.reset();
    session.reset();
    module.reset();
    if (server) server->stop();
    messages.reset();
    client::setProgramEndHook(nullptr);
    client::resetProgramEnd();
    Tdata::KeepAliveIntervalMs = 60000;
  }

  // A second account set "分店" (file branch) beside the default one.
  void addBranchSet() {
    QFile::copy(QDir(dataDir).filePath("darevar_backup.gdb"), QDir(dataDir).filePath("branch.gdb"));
    db::Connection c(QDir(dataDir).filePath("systemset.db"));
    c.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (90, '帐套设置', '分店', 'branch', '')");
  }
  // A master-data record added through the server's writer, as the entry window saves it; its id.
  QString addRecord(const QString& wname, const common::TextItems& record) {
    const QString id = module->SocketConnection1
                           .call("writeBaseinfo", {wname, "添加", "0", common::BuildRecordText(record), "false"})
                           .value_or("false");
    EXPECT_NE(id, "false") << wname.toStdString();
    return id;
  }
  // Set-up rows written on the account-set file beside the server: a client's statements may make
  // only the direct writes that the server admits.
  void accountSetExec(const QString& sql, const QVariantList& params = {}, const QString& file = "darevar") {
    db::Connection(QDir(dataDir).filePath(file + ".gdb")).exec(sql, params);
  }
  // A user without a password in an account-set file.
  void addUser(const QString& file, int id, const QString& number, const QString& name) {
    db::Connection c(QDir(dataDir).filePath(file + ".gdb"));
    c.exec("INSERT INTO userinfo (id, number, name, f_password) VALUES (?, ?, ?, '')", {id, number, name});
  }

  // allowPlain: the server also serves a workstation set to connect without encryption.
  void startServer(bool allowPlain = false) {
    state.passwordIterations = 1000;  // the shipped count makes every stored password slow
    started = host::startServer(root.path(), state, {"127.0.0.1", "SYSDBA", ""});
    ASSERT_EQ(started.outcome, host::StartupResult::Outcome::Ready) << started.message.toStdString();
    transport::ServerOptions options;
    options.listen = "127.0.0.1";
    options.port = 0;
    options.idleMs = idleMs;
    options.loginMs = loginMs;
    options.allowPlain = allowPlain;
    server = std::make_unique<transport::Server>(options, [this](const transport::SessionInfo& info) {
      auto s = std::make_unique<host::Tglasses>(state, *started.localTables, info);
      QMutexLocker lock(&sessionsMutex);
      sessions.push_back(s.get());
      return s;
    });
    server->start();
    QSettings(client::ClientIni(root.path()).path(), QSettings::IniFormat).setValue("port", QString::number(server->port()));
    // The workstation has met this server before: its certificate is on record.
    client::ClientIni known(root.path());
    for (const QString& address : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")})
      known.recordFingerprint(address, server->port(), server->fingerprint());
  }
  void makeClient() {
    module = std::make_unique<Tdata>();
    main = std::make_unique<TFmain>(root.path());
  }
  // The session alone, its user logged in on the business date as the start-up leaves it, without
  // the main window: windows open on it as they do under the main window.
  void makeSession(const QString& user, const QString& date) { makeSessionAt(server->port(), root.path(), user, date); }
  // The same on a client root of its own, at the server on port.
  void makeSessionAt(int port, const QString& ownRoot, const QString& user, const QString& date, const QString& password = QString()) {
    module = std::make_unique<Tdata>();
    module->connectTo("127.0.0.1", port);
    QCborMap login;
    login.insert(QStringLiteral("name"), user);
    login.insert(QStringLiteral("password"), password);
    module->SocketConnection1.request(QStringLiteral("login"), login);
    session = std::make_unique<client::Session>(ownRoot);
    session->UserName = user;
    session->WorkDate = date;
    const QStringList items = session->setparam().split('|');
    session->DatabaseFile = items.value(0);
    session->AccountSetName = items.value(1);
  }
  host::Tglasses* lastSession() {
    QMutexLocker lock(&sessionsMutex);
    return sessions.empty() ? nullptr : sessions.back();
  }

  // Steps for the usual windows.
  void confirmAddress() {
    script.then([](QWidget* w) {
      ASSERT_EQ(w->windowTitle(), "服务器地址设置");
      clickOk(w);
    });
  }
  void login(const QString& name, const QString& password = QString()) {
    script.then([name, password](QWidget* w) {
      ASSERT_EQ(w->windowTitle(), "用户登录");
      auto* names = w->findChild<QComboBox*>("combobox1");
      ASSERT_NE(names, nullptr);
      const int i = names->findText(name);
      ASSERT_GE(i, 0) << name.toStdString();
      names->setCurrentIndex(i);
      w->findChild<QLineEdit*>("MaskEdit1")->setText(password);
      clickOk(w);
    });
  }
  void confirmDate(const QString& date) {
    script.then([date](QWidget* w) {
      ASSERT_EQ(w->windowTitle(), "当前日期");
      // The edit is read-only: the date button writes it.
      w->findChild<client::DateButton*>("DateTimePicker2")->setDate(QDate::fromString(date, "yyyy-MM-dd"));
      ASSERT_EQ(w->findChild<QLineEdit*>("edit1")->text(), date);
      clickOk(w);
    });
  }
  static void clickOk(QWidget* w) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == "确定(&O)") return b->click();
    FAIL() << "no OK button on " << w->windowTitle().toStdString();
  }
  static void cancel(QWidget* w) {
    auto* d = qobject_cast<QDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->reject();
  }
  // The whole start-up as the super user on the date given.
  void startUpAsSuperUser(const QString& date = "2024-03-05") {
    confirmAddress();
    login("超级用户");
    confirmDate(date);
    main->start();
  }
};
