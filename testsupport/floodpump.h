// Floods of a server's door from loopback addresses, for the tests and the benchmark: one connection
// from each source address, opened again a moment after the server closed it, until told to stop.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <vector>

namespace testsupport {

// A TCP connection to 127.0.0.1:port from another loopback address, not waited for; -1 when none
// could be made.
int connectFrom(const QString& source, quint16 port);

// count addresses 127.0.N.M from 127.0.firstBlock.1 on, 250 to a block (never 127.0.0.1).
std::vector<QString> loopbackSources(int count, int firstBlock = 1);

struct FloodCounts {
  std::atomic<qint64> opened{0};
  std::atomic<qint64> handshakes{0};  // TLS floods: handshakes done
};

// Plain TCP connections to 127.0.0.1:port that send bytes (or nothing) and then stay silent; each is
// opened again reopenMs after the server closed it. In the calling thread until stop.
void pumpRawFlood(const std::vector<QString>& sources, quint16 port, const QByteArray& bytes, int reopenMs,
                  const std::atomic<bool>& stop, FloodCounts& counts);

// The n-th of more than sixteen million loopback addresses outside 127.0.0.0/16, the till's and the
// other floods' (127.1.0.1 on).
QString freshLoopback(qint64 n);

// As pumpRawFlood, from slots connections at once, each opened from an address never used before
// (freshLoopback), and slot i sending kinds[i % kinds.size()].
void pumpFreshFlood(size_t slots, quint16 port, const std::vector<QByteArray>& kinds, int reopenMs,
                    const std::atomic<bool>& stop, FloodCounts& counts);

// TLS clients that finish their handshake and then send after (nothing, or half a frame) and no more;
// opened again as above. In the calling thread, with its own event loop, until stop.
void pumpTlsFlood(const std::vector<QString>& sources, quint16 port, const QByteArray& after, int reopenMs,
                  const std::atomic<bool>& stop, FloodCounts& counts);

}  // namespace testsupport
