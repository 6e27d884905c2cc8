// The lines the transport writes about the connections it closes, kept to a few whatever the flood.
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>
#include <functional>

namespace transport {

// Every line the transport writes about a connection it closes. Each address gets a line at most once
// a minute (with the count of those since its last one), and all addresses together a few lines at
// once and then one every kLinePeriod; what that leaves out is counted in one line when the next may
// be written (flush() writes it once a line may go, also when nothing else comes, and the counts of
// addresses whose minute has passed). Safe from any thread.
class ClosingLog {
 public:
  static constexpr int kBurst = 20;
  static constexpr std::chrono::seconds kLinePeriod{6};
  static constexpr std::chrono::minutes kAddressPeriod{1};
  // Addresses remembered at most; past them an address's lines count only against the rate of all.
  static constexpr int kAddresses = 4096;

  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit ClosingLog(Clock clock = {});
  // line: the whole text; address empty when it names none. info: an ordinary end (idle), not a warning.
  void write(const QString& address, const QString& line, bool info = false);
  void flush();

 private:
  // A line may go now (a token taken); under the lock.
  bool take(std::chrono::steady_clock::time_point now);
  // The tokens there are now; under the lock.
  double refill(std::chrono::steady_clock::time_point now);
  QString leftOutLine(std::chrono::steady_clock::time_point now);

  Clock clock_;
  QMutex mutex_;
  struct Logged {
    std::chrono::steady_clock::time_point at;
    int unlogged = 0;
  };
  QHash<QString, Logged> addresses_;
  double tokens_ = kBurst;
  std::chrono::steady_clock::time_point refilled_;
  qint64 leftOut_ = 0;
  std::chrono::steady_clock::time_point leftOutSince_;
};

}  // namespace transport
