/*
 * Holds log lines back at two gates: one minute per address, then a token bucket shared by all. A
 * repeat from an address within its minute is stopped before the bucket, so it costs no token.
 * What a gate stops is counted for a later write() or flush() to report. Both decide under the
 * mutex and log after releasing it, so a slow log does not hold up other threads there.
 */
#include "closinglog.h"

#include <QLoggingCategory>

#include <algorithm>

namespace transport {

Q_DECLARE_LOGGING_CATEGORY(lcTransport)

ClosingLog::ClosingLog(Clock clock) : clock_(std::move(clock)) {
  // Calling an empty std::function throws, so the default must be in place before the first
  // reading below.
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
  refilled_ = clock_();
}

double ClosingLog::refill(std::chrono::steady_clock::time_point now) {
  const double period = std::chrono::duration<double>(kLinePeriod).count();
  // Fractions are kept: 15 s after the bucket stood at 0 it holds 2.5 tokens, enough for two
  // lines, with half a token left towards a third.
  tokens_ = std::min<double>(kBurst, tokens_ + std::chrono::duration<double>(now - refilled_).count() / period);
  refilled_ = now;
  return tokens_;
}

bool ClosingLog::take(std::chrono::steady_clock::time_point now) {
  if (refill(now) < 1) return false;
  tokens_ -= 1;
  return true;
}

QString ClosingLog::leftOutLine(std::chrono::steady_clock::time_point now) {
  if (leftOut_ == 0) return {};
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - leftOutSince_).count();
  const QString line = QStringLiteral("%1 more lines about closed connections were left out in the last %2 s")
                           .arg(leftOut_)
                           .arg(seconds);
  leftOut_ = 0;
  return line;
}

void ClosingLog::write(const QString& address, const QString& line, bool info) {
  QString leftOut;
  QString text = line;
  {
    QMutexLocker lock(&mutex_);
    const auto now = clock_();
    if (!address.isEmpty()) {
      auto it = addresses_.find(address);
      if (it != addresses_.end() && now - it->at < kAddressPeriod) {
        ++it->unlogged;
        return;
      }
      if (it == addresses_.end() && addresses_.size() >= kAddresses) {
        for (auto at = addresses_.begin(); at != addresses_.end();)
          at = now - at->at >= kAddressPeriod ? addresses_.erase(at) : std::next(at);
      }
      if (!take(now)) {
        if (leftOut_++ == 0) leftOutSince_ = now;
        return;
      }
      if (it != addresses_.end() && it->unlogged > 0)
        text += QStringLiteral("; %1 more from there were closed since its last line").arg(it->unlogged);
      if (it != addresses_.end())
        *it = Logged{now, 0};
      else if (addresses_.size() < kAddresses)
        addresses_.insert(address, Logged{now, 0});
    } else if (!take(now)) {
      if (leftOut_++ == 0) leftOutSince_ = now;
      return;
    }
    // Goes out on the token just taken, so one token can let two lines through.
    leftOut = leftOutLine(now);
  }
  if (!leftOut.isEmpty()) qCWarning(lcTransport).noquote() << leftOut;
  if (info)
    qCInfo(lcTransport).noquote() << text;
  else
    qCWarning(lcTransport).noquote() << text;
}

void ClosingLog::flush() {
  QStringList lines;
  {
    QMutexLocker lock(&mutex_);
    const auto now = clock_();
    // The counts of addresses whose minute has passed, each in a line of its own while the rate lets
    // one go beside the line of those left out, the rest among those: none waits for its address's
    // next closing.
    for (auto it = addresses_.begin(); it != addresses_.end(); ++it) {
      if (it->unlogged == 0 || now - it->at < kAddressPeriod) continue;
      // Asking for 2 keeps a token for the summary below: with 3 tokens and four addresses due,
      // two get their own lines and the counts of the other two join the summary.
      if (refill(now) >= 2 && take(now)) {
        lines << QStringLiteral("%1 more connections from %2 were closed since its last line").arg(it->unlogged).arg(it.key());
      } else {
        if (leftOut_ == 0) leftOutSince_ = now;
        leftOut_ += it->unlogged;
      }
      *it = Logged{now, 0};
    }
    // Without a token the count stays for a later call.
    if (leftOut_ > 0 && take(now)) lines << leftOutLine(now);
  }
  for (const QString& line : lines) qCWarning(lcTransport).noquote() << line;
}

}  // namespace transport
