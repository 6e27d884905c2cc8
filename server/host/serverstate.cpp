/*
 * Holds what the sessions share: the account set list, counts of open database files, the one
 * holder of the exchange with its export marks, and the news ids. Except for databaseFilePath, the
 * methods hold mutex_ throughout, so each is one atomic step. File names are counted in lower
 * case, and account set names compare without regard to case.
 */
#include "serverstate.h"

#include <QDir>

namespace host {

QString ServerState::databaseFilePath(const QString& file) const {
  return QDir(databasePath).filePath(file + QStringLiteral(".gdb"));
}

// Returns a copy, so the caller can walk it without the lock while setAccountSets replaces the
// list.
std::vector<AccountSet> ServerState::accountSets() const {
  QMutexLocker lock(&mutex_);
  return accountSets_;
}

void ServerState::setAccountSets(std::vector<AccountSet> sets) {
  QMutexLocker lock(&mutex_);
  accountSets_ = std::move(sets);
}

std::optional<QString> ServerState::accountSetFile(const QString& name) const {
  QMutexLocker lock(&mutex_);
  for (const auto& s : accountSets_)
    if (s.name.compare(name, Qt::CaseInsensitive) == 0) return s.file;
  return std::nullopt;
}

// The file is counted under the same lock as the lookup, so setAccountSetsCheckingOpen cannot
// replace the list between the two. A non-empty result needs a fileClosed later.
std::optional<QString> ServerState::openListedFile(const QString& name) {
  QMutexLocker lock(&mutex_);
  for (const auto& s : accountSets_)
    if (s.name.compare(name, Qt::CaseInsensitive) == 0) {
      if (!s.file.isEmpty()) ++openFiles_[s.file.toLower()];
      return s.file;
    }
  return std::nullopt;
}

bool ServerState::setAccountSetsCheckingOpen(std::vector<AccountSet> sets, const QString& file) {
  QMutexLocker lock(&mutex_);
  accountSets_ = std::move(sets);
  return openFiles_.contains(file.toLower());
}

void ServerState::fileOpened(const QString& file) {
  QMutexLocker lock(&mutex_);
  ++openFiles_[file.toLower()];
}

void ServerState::fileClosed(const QString& file) {
  QMutexLocker lock(&mutex_);
  auto it = openFiles_.find(file.toLower());
  // After two opens the first close leaves 1, and the second reaches 0 and removes the entry,
  // since isFileOpen tests only for its presence.
  if (it != openFiles_.end() && --it.value() <= 0) openFiles_.erase(it);
}

bool ServerState::isFileOpen(const QString& file) const {
  QMutexLocker lock(&mutex_);
  return openFiles_.contains(file.toLower());
}

bool ServerState::takeExchange(quint64 session) {
  QMutexLocker lock(&mutex_);
  // The holder may take it again; no count is kept, so one release frees it.
  if (exchangeHolder_ && *exchangeHolder_ != session) return false;
  exchangeHolder_ = session;
  return true;
}

void ServerState::releaseExchange(quint64 session) {
  QMutexLocker lock(&mutex_);
  if (exchangeHolder_ == session) {
    exchangeHolder_.reset();
    exportMarks_.reset();
  }
}

void ServerState::keepExportMarks(quint64 session, std::optional<registry::ExportMarks> marks) {
  QMutexLocker lock(&mutex_);
  if (exchangeHolder_ == session) exportMarks_ = std::move(marks);
}

std::optional<registry::ExportMarks> ServerState::takeExportMarks(quint64 session) {
  QMutexLocker lock(&mutex_);
  if (exchangeHolder_ != session) return std::nullopt;
  // Handing the marks out empties them, so a second call gets nothing until keepExportMarks stores
  // new ones.
  return std::exchange(exportMarks_, std::nullopt);
}

std::optional<quint64> ServerState::exchangeHolder() const {
  QMutexLocker lock(&mutex_);
  return exchangeHolder_;
}

std::optional<QString> ServerState::newsId(const QString& accountSet) const {
  QMutexLocker lock(&mutex_);
  for (const auto& [name, id] : newsIds_)
    if (name.compare(accountSet, Qt::CaseInsensitive) == 0) return id;
  return std::nullopt;
}

void ServerState::setNewsId(const QString& accountSet, const QString& id) {
  QMutexLocker lock(&mutex_);
  for (auto& [name, value] : newsIds_)
    if (name.compare(accountSet, Qt::CaseInsensitive) == 0) {
      value = id;
      return;
    }
  newsIds_.emplace_back(accountSet, id);
}

}  // namespace host
