// What every client session reads of the server program: the paths, the active account set, the
// database login, the list of account sets and the newest notice id per account set.
#pragma once

#include "loginthrottle.h"

#include "platform/sms/gateway.h"
#include "platform/transport/loginmemory.h"
#include "server/registry/registry.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace host {

struct AccountSet {
  QString name;  // 帐套名称
  QString file;  // database file name without ".gdb"
};

class ServerState {
 public:
  // Written during start-up, before any client can connect; read freely afterwards.
  QString root;
  QString dataDir;
  QString databaseKind;
  QString accountSetName;
  QString databaseFile;
  QString databasePath;
  QString adminUser;
  QString adminPassword;
  bool databaseReady = false;  // the start-up check of the account-set database passed
  // Largest file a client may put into a folder; 1 GiB by default, a package of a large shop fits well.
  static constexpr qint64 kDefaultMaxUploadBytes = qint64(1) << 30;
  qint64 maxUploadBytes = kDefaultMaxUploadBytes;
  sms::Settings sms;  // the text-message gateway the server reaches for its clients
  // PBKDF2 rounds of a password stored now; a login with an older, smaller count rehashes it.
  static constexpr int kDefaultPasswordIterations = 600000;
  int passwordIterations = kDefaultPasswordIterations;
  // Failed logins per user name, across connections.
  LoginThrottle loginThrottle;
  // The latest logins, kept across a restart in data/logins.txt (set at the start, before the server listens).
  std::shared_ptr<transport::LoginMemory> logins;
  // For the tests: runs after each draft a multi-draft maker keeps, inside the call's transaction, so
  // that a failure can be met between two drafts. Empty in the server program; set before any session.
  std::function<void()> draftKept;
  // outtemp holds backup's table copy (fileops.h): listed and read by 超级用户 alone until emptied.
  std::atomic<bool> tableCopyInOutgoing{false};

  // Full path of an account set's database file.
  QString databaseFilePath(const QString& file) const;

  // The two lists below are shared with the sessions: one lock, held for each read or write.
  std::vector<AccountSet> accountSets() const;
  void setAccountSets(std::vector<AccountSet> sets);
  // Database file of the set with that name (compared without regard to case).
  std::optional<QString> accountSetFile(const QString& name) const;

  // Account-set files that sessions have open, so that the window never deletes one in use.
  // A session finds a set and counts its file open in one step (release it with fileClosed), and the
  // window replaces the list and asks whether a file is open in one step: so either the delete sees the
  // file open, or the set is gone from the list before the session looks.
  std::optional<QString> openListedFile(const QString& name);
  bool setAccountSetsCheckingOpen(std::vector<AccountSet> sets, const QString& file);
  void fileOpened(const QString& file);
  void fileClosed(const QString& file);
  bool isFileOpen(const QString& file) const;

  // The exchange lease: one connection at a time may run an exchange (or a table copy) and use the
  // exchange folders. Taking it again by its holder succeeds; only the holder can free it.
  bool takeExchange(quint64 session);
  void releaseExchange(quint64 session);
  std::optional<quint64> exchangeHolder() const;
  // What an export keeps for exportdone, with the lease: only its holder keeps or takes them, and
  // freeing the lease forgets them.
  void keepExportMarks(quint64 session, std::optional<registry::ExportMarks> marks);
  std::optional<registry::ExportMarks> takeExportMarks(quint64 session);

  std::optional<QString> newsId(const QString& accountSet) const;
  void setNewsId(const QString& accountSet, const QString& id);  // adds or replaces the item

 private:
  mutable QMutex mutex_;
  std::vector<AccountSet> accountSets_;
  std::vector<std::pair<QString, QString>> newsIds_;
  QHash<QString, int> openFiles_;  // lower-cased file name -> sessions
  std::optional<quint64> exchangeHolder_;
  std::optional<registry::ExportMarks> exportMarks_;
};

}  // namespace host
