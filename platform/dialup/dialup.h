// Dial-up connections for the exchange windows: the phonebook's entries, dialing one, the active
// connections and hanging them up. One interface, three backends: the ppp package's peers (pon/poff),
// none (this computer has no dial-up service), and a scripted fake for tests. README.md tells which
// the program takes.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace dialup {

// Our text where no dial-up connection is available.
inline const QString kNoDialUp = QStringLiteral("本机没有可用的拨号连接。");
// Our text where the ppp backend is asked to change what the administrator keeps.
inline const QString kAdministratorsPeers =
    QStringLiteral("拨号连接由系统管理员在 ppp 软件包的连接设置（/etc/ppp/peers）中建立和修改，本程序不能更改。");

enum class DialMode { Async, Sync };

struct ActiveConnection {
  QString handle{};  // what hangUp takes
  QString deviceName{};
  QString deviceType{};
  QString entry{};
  QString status{};
};

struct Events {
  std::function<void()> dialing{};
  std::function<void()> connect{};
  std::function<void(int code, const QString& text)> notConnected{};
  std::function<void(int code, const QString& text)> error{};
  // Asynchronous dialing's state changes: state, status text, error code.
  std::function<void(int state, const QString& status, int code)> asyncEvent{};
  std::function<void(const ActiveConnection&)> activeConnection{};
};

class DialUp {
 public:
  virtual ~DialUp() = default;

  DialMode dialMode = DialMode::Async;
  QString entry;        // the entry the operations below work on
  QStringList entries;  // filled by reloadEntries
  Events events;

  virtual void createEntry() = 0;
  virtual void editEntry() = 0;
  virtual void deleteEntry() = 0;
  virtual void reloadEntries() = 0;
  // Each active connection goes to events.activeConnection.
  virtual void getActiveConnections() = 0;
  virtual void hangUp(const QString& handle) = 0;
  virtual void setUserName(const QString& name) = 0;
  virtual void setPassword(const QString& password) = 0;
  virtual void dial() = 0;

 protected:
  void raiseError(int code, const QString& text) const {
    if (events.error) events.error(code, text);
  }
  void raiseNotConnected(int code, const QString& text) const {
    if (events.notConnected) events.notConnected(code, text);
  }
};

// No dial-up service: no entries, no active connections; create and edit report kNoDialUp.
class NoDialUp : public DialUp {
 public:
  void createEntry() override;
  void editEntry() override;
  void deleteEntry() override;
  void reloadEntries() override;
  void getActiveConnections() override {}
  void hangUp(const QString&) override {}
  void setUserName(const QString&) override {}
  void setPassword(const QString&) override {}
  void dial() override;
};

// Debian's ppp package: the entries are the peer files of its peers folder, "pon <entry>" dials and
// "poff <entry>" hangs up; the running links are the pppd processes that pon started ("pppd call
// <entry>"). The peer files and their secrets belong to the administrator: this backend never
// changes them.
struct PppSettings {
  QString peersFolder = QStringLiteral("/etc/ppp/peers");
  QString pon{};    // the programs; empty: looked up on PATH and in /usr/bin, /usr/sbin
  QString poff{};
  QString procFolder = QStringLiteral("/proc");          // where the running pppd processes are found
  QString netFolder = QStringLiteral("/sys/class/net");  // where the link's interface comes up
  int dialLimitMs = 60000;  // how long a dial waits for the link
  int pollMs = 200;
  std::function<void()> whileWaiting{};  // called as a dial waits: the caller's sign of life
};

class PppDialUp : public DialUp {
 public:
  explicit PppDialUp(PppSettings settings = {});
  // Whether the ppp package is installed (pon found).
  static bool available(const PppSettings& settings = {});

  void createEntry() override;
  void editEntry() override;
  void deleteEntry() override;
  void reloadEntries() override;
  void getActiveConnections() override;
  void hangUp(const QString& handle) override;
  void setUserName(const QString& name) override;
  void setPassword(const QString& password) override;
  void dial() override;

  // The entries whose pppd runs now.
  QStringList runningLinks() const;

 private:
  QStringList upInterfaces() const;
  // Runs program with the entry; false with the failure in why.
  bool run(const QString& program, const QString& argument, QString* why, int* code) const;
  PppSettings s_;
};

// A scripted backend for tests: entries, active lines and dial outcomes are set; every operation is
// logged ("create", "edit X", "delete X", "hangup H", "user X=V", "password X=V", "dial X").
class FakeDialUp : public DialUp {
 public:
  struct Line {
    QString handle{};
    QString entry{};
  };
  QStringList phonebook;     // what reloadEntries lists
  QList<Line> active;        // reported by getActiveConnections; hangUp removes
  bool dialSucceeds = true;  // else notConnected with dialError
  int dialErrorCode = 0;
  QString dialError{};
  QString createdEntry{};  // the entry createEntry adds to the phonebook, if any
  QStringList log;

  void createEntry() override;
  void editEntry() override { log << QStringLiteral("edit ") + entry; }
  void deleteEntry() override;
  void reloadEntries() override { entries = phonebook; }
  void getActiveConnections() override;
  void hangUp(const QString& handle) override;
  void setUserName(const QString& name) override { log << QStringLiteral("user ") + entry + QLatin1Char('=') + name; }
  void setPassword(const QString& password) override {
    log << QStringLiteral("password ") + entry + QLatin1Char('=') + password;
  }
  void dial() override;
};

// The backend a window takes: the ppp package's when pon is installed and its peers folder holds an
// entry, none otherwise. Tests put a factory of their own in (nullptr puts the program's back).
using Factory = std::function<std::unique_ptr<DialUp>()>;
std::unique_ptr<DialUp> makeDialUp();
void setFactory(Factory factory);

}  // namespace dialup
