// Where logins succeeded lately, kept across a restart: the addresses of the latest logins and when
// (by the wall clock), in a small file the server writes whole. Never a name, a password or a digest of
// one. The door reads it at its start (a till's standing, the networks seen clean), and so does the
// server program's login throttle (standing). Safe from any thread.
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace transport {

// A table of each key's latest time, held to `most` keys: before a key new to it goes in, the expired
// go, else the one of the oldest time. The door's tills and networks, the throttle's standing and the
// logins a restart keeps are such tables.
template <typename Table, typename Time, typename Memory>
void MakeRoomForLatest(Table& table, int most, const typename Table::key_type& key, Time now, Memory memory) {
  if (table.contains(key) || table.size() < most) return;
  for (auto at = table.begin(); at != table.end();) at = now - *at >= memory ? table.erase(at) : std::next(at);
  if (table.size() >= most) table.erase(std::min_element(table.begin(), table.end()));
}

class LoginMemory {
 public:
  // Logins kept at most (then the oldest goes), and how long one is kept: a network a login succeeded
  // from stays seen clean for that long after its last login (a shop closed for a holiday included).
  static constexpr int kAddresses = 4096;
  static constexpr std::chrono::days kKept{30};
  // Milliseconds since the epoch; tests set a clock of their own.
  using WallClock = std::function<qint64()>;
  // path empty: kept in memory only. A file that cannot be read is taken as empty.
  explicit LoginMemory(QString path, WallClock clock = {});

  struct Login {
    QString address;
    std::chrono::milliseconds age;  // since the login
  };
  // The logins kept, not older than kKept.
  std::vector<Login> logins() const;
  // A login succeeded from the address now (written out at the next save()).
  void note(const QString& address);
  // Writes the file whole when something changed since the last save; false when that failed (the
  // logins stay to be written next time).
  bool save();

 private:
  QString path_;
  WallClock clock_;
  mutable QMutex mutex_;
  QHash<QString, qint64> at_;  // address: its last login
  bool changed_ = false;
};

}  // namespace transport
