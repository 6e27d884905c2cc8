// The client's start-up, login, account-set switch, keep-alive and exit against a real server.
#include "client/tests/clientfixture.h"
#include "client/tests/demoshopfixture.h"

#include "client/dialogs/tfdialog.h"
#include "client/session/failures.h"
#include "client/shell/tfdatapathset.h"
#include "platform/transport/client.h"
#include "platform/transport/errors.h"
#include "platform/transport/tls.h"
#include "server/admin/passwords.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A door in front of the server: it closes the first `turnBack` connections as soon as it takes them,
// as the server's gate does while a flood holds its handshakes, and passes the later ones through.
class Door {
 public:
  using Clock = std::chrono::steady_clock;
  Door(quint16 target, int turnBack) : target_(target), turnBack_(turnBack) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t n = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      ADD_FAILURE() << "the door cannot listen";
    port_ = ntohs(a.sin_port);
    accepting_ = std::thread([this] { run(); });
  }
  ~Door() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);  // ends the accept
    accepting_.join();
    for (std::thread& t : pipes_) t.join();
    ::close(listener_);
  }
  quint16 port() const { return port_; }
  std::vector<Clock::time_point> arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }

 private:
  static sockaddr_in loopback(quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
  }
  void run() {
    for (int taken = 0;; ++taken) {
      const int s = ::accept(listener_, nullptr, nullptr);
      if (s < 0) return;
      {
        std::lock_guard lock(mutex_);
        arrivals_.push_back(Clock::now());
      }
      if (taken < turnBack_) {
        ::close(s);
        continue;
      }
      pipes_.emplace_back([this, s] { pass(s); });
    }
  }
  // Bytes both ways between the client and the server until either closes.
  void pass(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback(target_);
    if (::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      char buffer[65536];
      while (!stop_) {
        if (::poll(fds, 2, 50) < 0) break;
        bool open = true;
        for (int i = 0; i < 2 && open; ++i) {
          if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
          open = n > 0 && ::write(fds[1 - i].fd, buffer, size_t(n)) == n;
        }
        if (!open) break;
      }
    }
    ::close(server);
    ::close(client);
  }

  quint16 target_;
  int turnBack_;
  int listener_ = -1;
  quint16 port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Clock::time_point> arrivals_;
  std::thread accepting_;
  std::vector<std::thread> pipes_;
};

QStringList localGroup(const QString& dataDir, const QString& mkey) {
  db::Connection c(QDir(dataDir).filePath("systemset.db"));
  QStringList out;
  for (const auto& r : c.query("SELECT id, name, f_value FROM systemset WHERE mkey = ? ORDER BY name", {mkey}))
    out << r.text("id") + ":" + r.text("name") + "=" + r.text("f_value");
  return out;
}

TEST_F(ClientTest, StartsUpToTheMainWindowAsSuperUserAndTellsTheServerUserAndDate) {
  startServer();
  {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    c.exec("DELETE FROM systemset WHERE mkey = '本单位信息' AND name = '单位全名'");
    c.exec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (9001, '本单位信息', '单位全名', '明亮眼镜店')");
  }
  makeClient();
  startUpAsSuperUser("2024-03-05");

  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);
  EXPECT_FALSE(client::programEnding());
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
  EXPECT_EQ(main->UserName, "超级用户");
  EXPECT_EQ(main->WorkDate, "2024-03-05");
  EXPECT_EQ(main->DatabaseFile, "darevar");
  EXPECT_EQ(main->AccountSetName, state.accountSetName);
  EXPECT_EQ(main->DatabaseKind, "interbase");
  EXPECT_TRUE(main->CanReadNews);
  EXPECT_FALSE(main->FirstActivation);
  EXPECT_EQ(main->windowTitle(), "【明亮眼镜店】《Lumora》眼镜行业V6.2-4.3");
  EXPECT_EQ(main->statusTexts(), QStringList({"       当前日期：2024-03-05", "       操作员：超级用户",
                                              "       当前帐套：" + state.accountSetName}));
  EXPECT_TRUE(module->Timer1.isActive());
  EXPECT_TRUE(module->Timer4.isActive());  // the notice poll

  // setparam reached the server with the user and the date.
  host::Tglasses* session = lastSession();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->UserName, "超级用户");
  EXPECT_EQ(session->WorkDate, "2024-03-05");

  // The workstation file got the start values, the confirmed mode and the program folder.
  QSettings ini(client::ClientIni(root.path()).path(), QSettings::IniFormat);
  EXPECT_EQ(ini.value("ipaddress").toString(), "127.0.0.1");
  EXPECT_EQ(ini.value("host").toString(), "localhost");
  EXPECT_EQ(ini.value("ljfs").toString(), "IP");
  EXPECT_FALSE(ini.value("binpath").toString().isEmpty());
}

TEST_F(ClientTest, AnOpenLoginDialogOutlivesSeveralKeepAlivePeriods) {
  // The keep-alive holds the session while the login waits, but the server closes a session that has
  // not logged in at its login limit whatever it sends: the dialog's login then goes on a new
  // connection, without a message. The idle limit and the login limit are ten keep-alive periods, so
  // a busy machine that holds the event loop back for a moment does not make the reaper win early;
  // the dialog stays open for twice the login limit.
  idleMs = 1000;
  loginMs = 1000;
  Tdata::KeepAliveIntervalMs = 100;
  startServer();
  makeClient();
  QSignalSpy alive(module.get(), &Tdata::keptAlive);
  confirmAddress();
  script.then([&](QWidget* w) {
    ASSERT_EQ(w->windowTitle(), "用户登录");
    // A picture for a look by eye, when asked for.
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
      w->grab().save(QDir(dir).filePath("login.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.count() >= 3; }, 20000));
    QTest::qWait(2 * loginMs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->sessionCount() == 0; }, 10000)) << "closed at the login limit";
  });
  login("超级用户");
  confirmDate("2024-03-05");
  main->start();
  EXPECT_FALSE(client::programEnding());
  EXPECT_EQ(main->UserName, "超级用户");
  EXPECT_EQ(lastSession()->UserName, "超级用户");
  EXPECT_EQ(server->sessionCount(), 1);
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
  // Logged in, the keep-alive holds the session past the login limit.
  QTest::qWait(2 * loginMs);
  EXPECT_EQ(server->sessionCount(), 1);
  EXPECT_TRUE(module->Timer1.isActive());
}

// Switches to the branch set.
class SwitchedSetTest : public ClientTest {
 protected:
  // The switch's window: the branch set chosen from the list (ticking "choose first" when asked).
  static std::function<void(QWidget*)> chooseBranchSet(bool chooseFirst = false) {
    return [chooseFirst](QWidget* w) {
      ASSERT_EQ(w->windowTitle(), "选择帐套");
      auto* sets = w->findChild<QComboBox*>("combobox1");
      EXPECT_FALSE(sets->isEditable());
      const int i = sets->findText("分店");
      ASSERT_GE(i, 0);
      sets->setCurrentIndex(i);
      if (chooseFirst) w->findChild<QCheckBox*>("checkbox1")->setChecked(true);
      clickOk(w);
    };
  }
  // A switch to the branch set, whose user 张三 the server's own set has too, and a login window that
  // waits past the login limit: the server closes its connection meanwhile. then: at the login
  // window, once its connection was closed.
  void switchThenOutwaitTheLoginLimit(const std::function<void(QWidget*)>& then) {
    addBranchSet();
    addUser("branch", 2, "002", "张三");
    addUser("darevar", 2, "002", "张三");
    idleMs = 1000;
    loginMs = 1000;
    Tdata::KeepAliveIntervalMs = 100;
    startServer();
    makeClient();
    startUpAsSuperUser("2024-03-05");
    ASSERT_FALSE(client::programEnding());
    script.then(chooseBranchSet());
    script.then([this, then](QWidget* w) {
      ASSERT_EQ(w->windowTitle(), "用户登录");
      QTest::qWait(2 * loginMs);
      EXPECT_TRUE(QTest::qWaitFor([&] { return server->sessionCount() == 0; }, 10000)) << "closed at the login limit";
      then(w);
    });
    main->N212Click();
    EXPECT_TRUE(script.done());
  }
};

// The window's next request connects again on the chosen set, whose users the dialog offered.
TEST_F(SwitchedSetTest, ALoginAfterAnAccountSetSwitchOutlivesTheLoginLimitOnTheChosenSet) {
  switchThenOutwaitTheLoginLimit([](QWidget* w) {
    auto* names = w->findChild<QComboBox*>("combobox1");
    names->setCurrentIndex(names->findText("张三"));
    clickOk(w);
  });
  EXPECT_FALSE(client::programEnding());
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
  EXPECT_EQ(main->AccountSetName, "分店");
  EXPECT_EQ(main->UserName, "张三");
  EXPECT_EQ(lastSession()->UserName, "张三");
  EXPECT_EQ(lastSession()->DatabaseFile, "branch");
}

// Meanwhile the chosen set can no longer be opened: the window's new connection cannot choose it
// again, and the program ends as the switch itself does, rather than logging in on the server's own
// set (where the same name and password pass) under the chosen set's name.
TEST_F(SwitchedSetTest, ALoginWhoseSetCannotBeChosenAgainEndsTheProgram) {
  switchThenOutwaitTheLoginLimit([this](QWidget* w) {
    ASSERT_TRUE(QFile::remove(QDir(dataDir).filePath("branch.gdb")));
    auto* names = w->findChild<QComboBox*>("combobox1");
    names->setCurrentIndex(names->findText("张三"));
    clickOk(w);
  });
  EXPECT_TRUE(client::programEnding());
  EXPECT_EQ(messages->texts(), QStringList{"帐套名称输入不正确，系统将自动关闭，请重新进入系统。"});
  EXPECT_EQ(main->UserName, "超级用户");
  EXPECT_EQ(main->AccountSetName, state.accountSetName);
  EXPECT_TRUE(lastSession()->UserName.isEmpty()) << "logged in on " << lastSession()->DatabaseFile.toStdString();
}

TEST_F(ClientTest, ThreeWrongPasswordsInOneDialogEndTheProgram) {
  startServer();
  makeClient();
  confirmAddress();
  login("超级用户", "wrong");
  login("超级用户", "wrong");
  login("超级用户", "wrong");
  main->start();
  EXPECT_TRUE(client::programEnding());
  EXPECT_EQ(messages->texts(), QStringList({"密码不正确，请重新输入。", "密码不正确，请重新输入。"}));
  EXPECT_TRUE(main->UserName.isEmpty());
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);  // no date dialog followed
}

TEST_F(ClientTest, ARightPasswordAfterTwoWrongOnesLogsIn) {
  startServer();
  makeClient();
  confirmAddress();
  login("超级用户", "wrong");
  login("超级用户", "wrong");
  login("超级用户");
  confirmDate("2024-03-05");
  main->start();
  EXPECT_FALSE(client::programEnding());
  EXPECT_EQ(main->UserName, "超级用户");
}

// When LUMORA_PICTURES names a folder: the login window as the clerk sees it on a 1366x768 screen,
// with the box of the answer over it as the program shows it.
void pictureOfTheAnswer(QWidget* window, const QString& text) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (dir.isEmpty()) return;
  QPixmap screen(1366, 768);
  screen.fill(QColor(0x3a, 0x6e, 0xa5));
  QPainter painter(&screen);
  const QPixmap dialog = window->grab();
  const QPoint at((screen.width() - dialog.width()) / 2, (screen.height() - dialog.height()) / 2 - 60);
  painter.drawPixmap(at, dialog);
  QMessageBox box(QMessageBox::Information, "提示", text, QMessageBox::Ok, window);
  box.setFont(window->font());
  box.show();
  const QPixmap answer = box.grab();
  painter.drawPixmap((screen.width() - answer.width()) / 2, at.y() + dialog.height() + 12, answer);
  painter.end();
  box.hide();
  screen.save(QDir(dir).filePath("login-under-way.png"));
}

// The staff of the demo shop logging in at once as one user after a power cut: 45 tills' logins of one
// name behind one address, and a clerk at the login window trying three times meanwhile. A try the server turns back
// while others of the name are checked is no wrong password: every right password gets in, and the
// window neither ends the program nor says "密码输入错误次数过多".
TEST_F(DemoShopTest, ALoginStormOfOneNameLetsEveryRightPasswordInAndEndsNoProgram) {
  // A password slow to check, so that the storm's checks overlap the clerk's tries.
  accountSetExec("UPDATE userinfo SET f_password = ? WHERE name = ?", {admin::HashPassword("kaimen", 200000), "超级用户"});
  const qsizetype shownBefore = messages->texts().size();
  constexpr int kTills = 45;
  const quint16 port = server->port();
  QMutex connecting;  // one handshake at a time: a till behind the address's cap on them would be closed
  std::atomic<int> connected{0};
  std::atomic<int> admitted{0};
  std::atomic<int> turnedBack{0};
  QMutex failuresMutex;
  QStringList failures;
  std::vector<std::thread> storm;
  for (int i = 0; i < kTills; ++i)
    storm.emplace_back([&] {
      try {
        transport::ClientConnection c;
        {
          QMutexLocker lock(&connecting);
          c.connectTo("127.0.0.1", port);
        }
        ++connected;
        while (connected < kTills) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCborMap login;
        login.insert(QStringLiteral("name"), QStringLiteral("超级用户"));
        login.insert(QStringLiteral("password"), QStringLiteral("kaimen"));
        for (int attempt = 0; attempt < 3000; ++attempt) {
          try {
            c.request(QStringLiteral("login"), login);
            ++admitted;
            return;
          } catch (const transport::ServerError& e) {
            if (e.cause() != QLatin1String(transport::cause::UnderWay)) throw;
            ++turnedBack;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }
        throw std::runtime_error("turned back 3000 times");
      } catch (const std::exception& e) {
        QMutexLocker lock(&failuresMutex);
        failures << QString::fromUtf8(e.what());
      }
    });
  int clerksTries = 0;
  script.then([&](QWidget* w) {
    ASSERT_EQ(w->windowTitle(), "用户登录");
    ASSERT_TRUE(QTest::qWaitFor([&] { return turnedBack > 0; }, 30000)) << "the storm's tries never overlapped";
    auto* names = w->findChild<QComboBox*>("combobox1");
    names->setCurrentIndex(names->findText("超级用户"));
    auto* password = w->findChild<QLineEdit*>("MaskEdit1");
    password->setFocus();
    QTest::keyClicks(password, "kaimen");
    for (; clerksTries < 3 && w->isVisible(); ++clerksTries) {
      QTest::keyClick(password, Qt::Key_End);  // the text stays selected after a refusal
      QTest::keyClick(password, Qt::Key_Return);
      if (clerksTries == 0 && messages->texts().size() > shownBefore) pictureOfTheAnswer(w, messages->texts().last());
    }
    // The storm over, the clerk's next try gets in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return admitted + int(failures.size()) == kTills; }, 60000));
    if (w->isVisible()) QTest::keyClick(password, Qt::Key_Return);
  });
  main->N153Click();  // the clerk logs in again, at the main window's re-login
  for (std::thread& t : storm) t.join();
  EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
  EXPECT_EQ(admitted, kTills);
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(client::programEnding());
  EXPECT_EQ(main->UserName, "超级用户");
  EXPECT_NO_THROW(connection().open(1, "SELECT count(*) FROM goods"));  // the clerk's connection is logged in
  const QStringList shown = messages->texts().mid(shownBefore);
  EXPECT_FALSE(shown.isEmpty()) << "the clerk's tries came after the storm";
  for (const QString& text : shown) EXPECT_EQ(text, "正在验证其他登录，请稍后再试。");
  std::cout << "[ figures ] " << kTills << " tills' logins of one name turned back " << turnedBack
            << " times while others were checked; the clerk was turned back " << shown.size() << " times\n";
}

// After a wrong password the typed text is selected: the next try replaces it rather than adding to it.
TEST_F(ClientTest, AWrongPasswordIsSelectedForTheNextTry) {
  startServer();
  makeClient();
  confirmAddress();
  script.then([this](QWidget* w) {
    ASSERT_EQ(w->windowTitle(), "用户登录");
    auto* names = w->findChild<QComboBox*>("combobox1");
    names->setCurrentIndex(names->findText("超级用户"));
    auto* password = w->findChild<QLineEdit*>("MaskEdit1");
    password->setFocus();
    QTest::keyClicks(password, "wrong");
    clickOk(w);
    EXPECT_EQ(messages->texts(), QStringList{"密码不正确，请重新输入。"});
    EXPECT_EQ(password->selectedText(), "wrong");
    QTest::keyClick(password, Qt::Key_Backspace);  // the right password of 超级用户 is empty
    EXPECT_EQ(password->text(), "");
    clickOk(w);
  });
  confirmDate("2024-03-05");
  main->start();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(main->UserName, "超级用户");
}

TEST_F(ClientTest, AbandoningTheAddressTheLoginOrTheDateEndsTheProgram) {
  startServer();
  for (int abandoned = 0; abandoned < 3; ++abandoned) {
    SCOPED_TRACE(abandoned);
    client::resetProgramEnd();
    makeClient();
    if (abandoned > 0) confirmAddress();
    if (abandoned > 1) login("超级用户");
    script.then(cancel);
    main->start();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.strays(), 0);
    EXPECT_TRUE(client::programEnding());
    EXPECT_TRUE(main->WorkDate.isEmpty());
    // No setparam reached the server.
    if (host::Tglasses* s = lastSession()) { EXPECT_TRUE(s->WorkDate.isEmpty()); }
    main.reset();
    module.reset();
  }
  EXPECT_TRUE(messages->texts().isEmpty());
}

// Started on a folder that holds nothing, the client says in Chinese that there is no account set
// there and how to make one, and ends without asking for an address or writing into the folder.
TEST_F(ClientTest, AClientStartedOnAnEmptyFolderSaysItHoldsNoAccountSet) {
  startServer();
  testsupport::TempDir empty;
  module = std::make_unique<Tdata>();
  main = std::make_unique<TFmain>(empty.path());
  main->start();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);
  EXPECT_TRUE(client::programEnding());
  ASSERT_EQ(messages->texts().size(), 1);
  const QString text = messages->texts().at(0);
  const QString folder = QDir::toNativeSeparators(empty.path());
  EXPECT_TRUE(text.startsWith("文件夹【" + folder + "】中没有帐套")) << text.toStdString();
  EXPECT_TRUE(text.contains("mkroot --root " + folder)) << text.toStdString();
  EXPECT_FALSE(text.contains("SQLite", Qt::CaseInsensitive)) << text.toStdString();
  EXPECT_FALSE(text.contains("unable", Qt::CaseInsensitive)) << text.toStdString();
}

// A client whose connection the server closes before its handshake (turned back at the door while
// many connect at once) tries again, spaced, and gets in; turned back at every try, it says that the
// server is busy, not that the address is wrong, and keeps the address window open.
TEST_F(ClientTest, AClientTurnedBackAtTheDoorTriesAgainAndThenSaysTheServerIsBusy) {
  startServer();
  struct Pauses {
    QList<int> shipped = Tdata::DoorRetryPausesMs;
    ~Pauses() { Tdata::DoorRetryPausesMs = shipped; }
  } restore;
  Tdata::DoorRetryPausesMs = {60, 120, 240};
  const auto through = [&](Door& door) {
    QSettings(client::ClientIni(root.path()).path(), QSettings::IniFormat).setValue("port", QString::number(door.port()));
    client::ClientIni(root.path()).recordFingerprint("127.0.0.1", door.port(), server->fingerprint());
  };
  {
    Door door(server->port(), 2);
    through(door);
    makeClient();
    startUpAsSuperUser("2024-03-05");
    EXPECT_TRUE(script.done());
    EXPECT_FALSE(client::programEnding());
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
    EXPECT_EQ(main->UserName, "超级用户");
    EXPECT_GE(door.arrivals().size(), 3u);
    module->disconnect();
  }
  main.reset();
  module.reset();
  {
    Door door(server->port(), 100);
    through(door);
    makeClient();
    script.then([&](QWidget* w) {
      clickOk(w);
      EXPECT_EQ(messages->texts(), QStringList{client::kServerBusy});
      EXPECT_TRUE(w->isVisible());
      if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) {
        QPixmap screen(1366, 768);
        screen.fill(Qt::darkCyan);
        QPainter p(&screen);
        p.drawPixmap((1366 - w->width()) / 2, (768 - w->height()) / 2 - 100, w->grab());
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), client::kServerBusy, QMessageBox::Ok, w);
        box.show();
        QApplication::processEvents();
        p.drawPixmap((1366 - box.width()) / 2, (768 - box.height()) / 2 + 60, box.grab());
        p.end();
        screen.save(QDir(dir).filePath("address-server-busy.png"));
      }
      cancel(w);
    });
    main->start();
    EXPECT_TRUE(script.done());
    // The first try and one after each pause, the pauses kept (each three quarters of its length at least).
    const std::vector<Door::Clock::time_point> arrivals = door.arrivals();
    ASSERT_GE(arrivals.size(), 4u);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(arrivals.back() - arrivals.front()).count(), (60 + 120 + 240) * 3 / 4 - 5);
  }
}

TEST_F(ClientTest, AnAddressWhereNoServerAnswersKeepsTheWindowOpen) {
  startServer();
  const quint16 port = server->port();
  server->stop();
  server.reset();
  makeClient();
  script.then([](QWidget* w) {
    auto* ip = w->findChild<QLineEdit*>();
    ASSERT_NE(ip, nullptr);
    clickOk(w);
  });
  script.then(cancel);  // still the address window
  main->start();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(client::programEnding());
  EXPECT_EQ(messages->texts(), QStringList({"服务器的IP地址设置不正确，请重新设置。"}));
  Q_UNUSED(port);
}

// Connecting by domain name: the window opens in that mode from the workstation's settings; a name
// that does not resolve keeps it open with the domain's message; a name that reaches the server is
// confirmed and kept with the mode, while the IP address is written back as it was.
TEST_F(ClientTest, TheServerIsReachedByItsDomainName) {
  startServer();
  {
    QSettings ini(client::ClientIni(root.path()).path(), QSettings::IniFormat);
    ini.setValue("ipaddress", "10.9.8.7");
    ini.setValue("host", "no-such-host.invalid");
    ini.setValue("ljfs", "域名");
  }
  makeClient();
  script.then([this](QWidget* w) {
    auto* d = qobject_cast<TFdatapathset*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->RadioButton2->isChecked());
    EXPECT_FALSE(d->Edit1->isEnabled());
    EXPECT_TRUE(d->Edit2->isEnabled());
    EXPECT_EQ(d->Edit1->text(), "10.9.8.7");
    EXPECT_EQ(d->Edit2->text(), "no-such-host.invalid");
    QTest::keyClick(d->Edit2, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(messages->texts(), QStringList{"服务器的域名设置不正确，请重新设置。"});
    d->Edit2->setText("localhost");
    QTest::keyClick(d->Edit2, Qt::Key_Return);
  });
  login("超级用户");
  confirmDate("2024-03-05");
  main->start();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(client::programEnding());
  EXPECT_EQ(main->UserName, "超级用户");
  QSettings ini(client::ClientIni(root.path()).path(), QSettings::IniFormat);
  EXPECT_EQ(ini.value("ljfs").toString(), "域名");
  EXPECT_EQ(ini.value("host").toString(), "localhost");
  EXPECT_EQ(ini.value("ipaddress").toString(), "10.9.8.7");
}

// The first connection to a server records its certificate's fingerprint and tells the user the
// short form to compare with the one the server shows.
TEST_F(ClientTest, AFirstContactRecordsTheServersFingerprintAndTellsTheUser) {
  startServer();
  QSettings(client::ClientIni(root.path()).path(), QSettings::IniFormat).remove("fingerprints");
  makeClient();
  startUpAsSuperUser();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(main->UserName, "超级用户");
  const QString brief = transport::shortFingerprint(server->fingerprint());
  ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(" / ").toStdString();
  EXPECT_TRUE(messages->texts()[0].startsWith("已记录新的服务器：127.0.0.1（端口" + QString::number(server->port()) + "）。"))
      << messages->texts()[0].toStdString();
  EXPECT_TRUE(messages->texts()[0].contains("证书指纹：" + brief)) << messages->texts()[0].toStdString();
  EXPECT_EQ(client::ClientIni(root.path()).recordedFingerprint("127.0.0.1", server->port()), server->fingerprint());
}

// A workstation set to connect without encryption (plain=true) reaches a server that allows it
// through the address window as any other: no certificate is shown, asked for or recorded.
TEST_F(ClientTest, AWorkstationInPlainModeStartsWithoutACertificate) {
  startServer(/*allowPlain=*/true);
  {
    QSettings ini(client::ClientIni(root.path()).path(), QSettings::IniFormat);
    ini.remove("fingerprints");
    ini.setValue("plain", "true");
  }
  makeClient();
  script.then([this](QWidget* w) {
    auto* d = qobject_cast<TFdatapathset*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->Edit3->isVisible());
    QTest::keyClick(d->Edit1, Qt::Key_Return);
  });
  login("超级用户");
  confirmDate("2024-03-05");
  main->start();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(client::programEnding());
  EXPECT_EQ(main->UserName, "超级用户");
  EXPECT_EQ(messages->texts(), QStringList{});
  EXPECT_EQ(client::ClientIni(root.path()).recordedFingerprint("127.0.0.1", server->port()), QString());
}

// A server that shows another certificate than the one on record may be an impostor: nothing goes
// to it, the user is told both fingerprints, and only typing the short one the server shows (in any
// case, with or without its dashes) accepts it, which the user is told.
TEST_F(ClientTest, AServerWithAnotherCertificateIsRefusedUntilTheOperatorTypesItsFingerprint) {
  startServer();
  const transport::PemPair earlier = transport::makeSelfSignedPem("earlier");
  const QString recorded =
      transport::certificateFingerprint(transport::identityFromPem(earlier.certificate, earlier.key).certificate);
  client::ClientIni(root.path()).recordFingerprint("127.0.0.1", server->port(), recorded);
  const QString brief = transport::shortFingerprint(server->fingerprint());
  const QString changed = QStringLiteral("服务器127.0.0.1（端口%1）的证书与本机记录的不同，已拒绝连接，没有发送任何数据。\n"
                                         "本机记录的证书指纹：%2\n服务器现在的证书指纹：%3\n"
                                         "如确认服务器已更换证书，请在“新证书指纹”中输入服务器启动时或服务器窗口中显示的证书指纹，再按确定。")
                              .arg(server->port())
                              .arg(transport::shortFingerprint(recorded), brief);
  const QString mismatch = QStringLiteral("输入的证书指纹与服务器现在的证书不符，请核对服务器显示的证书指纹后重新输入。");
  makeClient();
  script.then([&](QWidget* w) {
    auto* d = qobject_cast<TFdatapathset*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->Edit3->isVisible());
    QTest::keyClick(d->Edit1, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(messages->texts(), QStringList{changed});
    EXPECT_FALSE(module->SocketConnection1.isConnected());
    ASSERT_TRUE(d->Edit3->isVisible());
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
      d->grab().save(QDir(dir).filePath("address-fingerprint.png"));
    // Not the server's: refused again, nothing recorded.
    QTest::keyClicks(d->Edit3, "0000-1111-2222-3333-4444");
    QTest::keyClick(d->Edit3, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(messages->texts(), QStringList({changed, mismatch}));
    EXPECT_EQ(client::ClientIni(root.path()).recordedFingerprint("127.0.0.1", server->port()), recorded);
    d->Edit3->clear();
    QTest::keyClicks(d->Edit3, brief.toLower().remove('-'));
    QTest::keyClick(d->Edit3, Qt::Key_Return);
  });
  login("超级用户");
  confirmDate("2024-03-05");
  main->start();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(client::programEnding());
  EXPECT_EQ(main->UserName, "超级用户");
  // The accepted certificate is confirmed as a first contact's is, before the login.
  const QString accepted = QStringLiteral("已记录服务器127.0.0.1（端口%1）的新证书。\n证书指纹：%2").arg(server->port()).arg(brief);
  EXPECT_EQ(messages->texts(), QStringList({changed, mismatch, accepted}));
  EXPECT_EQ(client::ClientIni(root.path()).recordedFingerprint("127.0.0.1", server->port()), server->fingerprint());
}

// A server on another port than the workstation's: the address typed as address:port reaches it, and
// the port is kept for the next start; a plain address keeps the port of the settings.
TEST_F(ClientTest, TheAddressFieldTakesAnAddressWithItsPort) {
  startServer();
  const QString serverPort = QString::number(server->port());
  {
    QSettings ini(client::ClientIni(root.path()).path(), QSettings::IniFormat);
    ini.setValue("port", "1");  // nothing answers there
  }
  makeClient();
  script.then([&](QWidget* w) {
    auto* d = qobject_cast<TFdatapathset*>(w);
    ASSERT_NE(d, nullptr);
    QTest::keyClick(d->Edit1, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(messages->texts(), QStringList{"服务器的IP地址设置不正确，请重新设置。"});
    d->Edit1->selectAll();
    QTest::keyClicks(d->Edit1, "127.0.0.1:" + serverPort);
    QTest::keyClick(d->Edit1, Qt::Key_Return);
  });
  login("超级用户");
  confirmDate("2024-03-05");
  main->start();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(client::programEnding());
  QSettings ini(client::ClientIni(root.path()).path(), QSettings::IniFormat);
  EXPECT_EQ(ini.value("ipaddress").toString(), "127.0.0.1");
  EXPECT_EQ(ini.value("port").toString(), serverPort);
  EXPECT_EQ(client::ClientIni(root.path()).readAddress().port, server->port());
}

TEST_F(ClientTest, KeepAliveFailureWhenTheServerStopsEndsTheProgram) {
  Tdata::KeepAliveIntervalMs = 30;
  startServer();
  makeClient();
  startUpAsSuperUser();
  ASSERT_FALSE(client::programEnding());
  server->stop();
  ASSERT_TRUE(QTest::qWaitFor([] { return client::programEnding(); }, 10000));
  ASSERT_EQ(messages->shown().size(), 1u);
  EXPECT_EQ(messages->shown().front().title, "提示");
  EXPECT_EQ(messages->shown().front().text, "服务器已关闭或已经和服务器断开，请重新连接。");
  EXPECT_FALSE(module->Timer1.isActive());
}

TEST_F(SwitchedSetTest, AccountSetSwitchLogsInOnTheNewSetAndReloginChangesOnlyTheUser) {
  addBranchSet();
  addUser("branch", 2, "002", "张三");
  addUser("darevar", 2, "002", "李四");
  startServer();
  makeClient();
  startUpAsSuperUser("2024-03-05");
  ASSERT_FALSE(client::programEnding());

  script.then(chooseBranchSet(true));
  login("张三");  // only the new set's users are offered; no date dialog follows
  main->N212Click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);
  EXPECT_FALSE(client::programEnding());
  EXPECT_EQ(main->AccountSetName, "分店");
  EXPECT_EQ(main->DatabaseFile, "branch");
  EXPECT_EQ(main->UserName, "张三");
  EXPECT_EQ(main->WorkDate, "2024-03-05");
  EXPECT_EQ(main->statusTexts().value(2), "       当前帐套：分店");
  EXPECT_EQ(lastSession()->UserName, "张三");
  EXPECT_EQ(lastSession()->DatabaseFile, "branch");
  EXPECT_EQ(localGroup(dataDir, "登录设置").size(), 2);
  EXPECT_TRUE(localGroup(dataDir, "登录设置").filter("上次登录时所选帐套=分店").size() == 1);
  EXPECT_TRUE(localGroup(dataDir, "登录设置").filter("登录时先选择帐套=true").size() == 1);

  // Re-login as the super user keeps the date and the account set.
  login("超级用户");
  main->N153Click();
  EXPECT_EQ(main->UserName, "超级用户");
  EXPECT_EQ(main->AccountSetName, "分店");
  EXPECT_EQ(main->WorkDate, "2024-03-05");
  EXPECT_EQ(main->statusTexts().value(1), "       操作员：超级用户");
  EXPECT_EQ(lastSession()->UserName, "超级用户");
  EXPECT_EQ(lastSession()->WorkDate, "2024-03-05");

  // Cancelling the switch from the menu changes nothing.
  const QStringList before = localGroup(dataDir, "登录设置");
  script.then(cancel);
  main->N212Click();
  EXPECT_FALSE(client::programEnding());
  EXPECT_EQ(main->AccountSetName, "分店");
  EXPECT_EQ(localGroup(dataDir, "登录设置"), before);
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
}

TEST_F(ClientTest, TheWorkstationCanAskForTheAccountSetBeforeTheLogin) {
  addBranchSet();
  startServer();
  {
    db::Connection c(QDir(dataDir).filePath("systemset.db"));
    // Capitals count as well; there is no counter row, so a new row takes id 0.
    c.exec("DELETE FROM systemset WHERE mkey = '标识' AND name = 'systemset'");
    c.exec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (500, '登录设置', '登录时先选择帐套', 'TRUE')");
  }
  makeClient();
  confirmAddress();
  script.then([](QWidget* w) {
    ASSERT_EQ(w->windowTitle(), "选择帐套");
    EXPECT_TRUE(w->findChild<QCheckBox*>("checkbox1")->isChecked() == false);  // "TRUE" is not "true"
    auto* sets = w->findChild<QComboBox*>("combobox1");
    sets->setCurrentIndex(sets->findText("分店"));
    clickOk(w);
  });
  login("超级用户");
  confirmDate("2024-04-01");
  main->start();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);
  EXPECT_FALSE(client::programEnding());
  EXPECT_EQ(main->AccountSetName, "分店");
  EXPECT_EQ(main->DatabaseFile, "branch");
  EXPECT_EQ(main->WorkDate, "2024-04-01");
  EXPECT_EQ(lastSession()->WorkDate, "2024-04-01");
  const QStringList rows = localGroup(dataDir, "登录设置");
  EXPECT_TRUE(rows.contains("500:登录时先选择帐套=false")) << rows.join(" / ").toStdString();
  EXPECT_TRUE(rows.contains("0:上次登录时所选帐套=分店")) << rows.join(" / ").toStdString();
}

TEST_F(ClientTest, AnAccountSetTheServerDoesNotKnowEndsTheProgram) {
  startServer();
  {
    db::Connection c(QDir(root.path() + "/data").filePath("darevar.gdb"));
    c.exec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (9002, '其它配置', '更换帐套时需手动输入帐套名称', 'true')");
  }
  makeClient();
  startUpAsSuperUser();
  script.then([](QWidget* w) {
    auto* sets = w->findChild<QComboBox*>("combobox1");
    EXPECT_TRUE(sets->isEditable());
    EXPECT_TRUE(sets->currentText().isEmpty());
    sets->setCurrentText("没有这个");
    clickOk(w);
  });
  main->N212Click();
  EXPECT_TRUE(client::programEnding());
  ASSERT_EQ(messages->shown().size(), 1u);
  EXPECT_EQ(messages->shown().front().title, "确认");
  EXPECT_EQ(messages->shown().front().text, "帐套名称输入不正确，系统将自动关闭，请重新进入系统。");
  EXPECT_TRUE(localGroup(dataDir, "登录设置").isEmpty());
}

TEST_F(ClientTest, RightsTestOfAnOrdinaryUser) {
  addUser("darevar", 2, "002", "李四");
  {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    c.exec("INSERT INTO userright (id, userid, rightid, ifhave) SELECT 1, 2, id, 'true' FROM rightinfo WHERE name = '数据备份权限'");
    c.exec("INSERT INTO userright (id, userid, rightid, ifhave) SELECT 2, 2, id, '' FROM rightinfo WHERE name = '消息查询权限'");
    c.exec("INSERT INTO userright (id, userid, rightid, ifhave) SELECT 3, 2, id, 'false' FROM rightinfo WHERE name = '用户管理权限'");
  }
  startServer();
  makeClient();
  confirmAddress();
  login("李四");
  confirmDate("2024-03-05");
  main->start();
  ASSERT_EQ(main->UserName, "李四");
  EXPECT_FALSE(main->CanReadNews);
  messages->clear();

  EXPECT_TRUE(main->HasRight("数据备份权限", true));
  EXPECT_FALSE(main->HasRight("消息查询权限", true));  // an empty flag refuses silently
  EXPECT_FALSE(main->HasRight("查看成本及毛利权限", true));  // never a message
  EXPECT_TRUE(messages->texts().isEmpty());
  EXPECT_FALSE(main->HasRight("用户管理权限", false));
  EXPECT_TRUE(messages->texts().isEmpty());
  EXPECT_FALSE(main->HasRight("用户管理权限", true));
  EXPECT_FALSE(main->HasRight("没有这个权限", true));
  EXPECT_EQ(messages->texts(), QStringList({"对不起，您没有此项操作的权限。", "对不起，您没有此项操作的权限。"}));

  main->UserName = "超级用户";
  EXPECT_TRUE(main->HasRight("没有这个权限", true));
}

TEST_F(ClientTest, ExitAsksAboutTheBackupAndEnds) {
  startServer();
  makeClient();
  startUpAsSuperUser();
  messages->answer({false});
  EXPECT_TRUE(main->close());
  EXPECT_TRUE(client::programEnding());
  EXPECT_EQ(messages->texts(), QStringList({"是否让系统自动备份数据。"}));
  EXPECT_FALSE(module->SocketConnection1.isConnected());
}

}  // namespace
