/*
 * Keeps many loopback connections going against one local port and reopens those that end, until a
 * shared stop flag is set. The two plain TCP floods give a source address and a payload per slot
 * to one epoll loop, which opens its sockets through connectFrom. The TLS flood instead drives Qt
 * sockets and timers by processing events in the calling thread. The floods block their caller,
 * and their counters are atomic so that another thread can read them meanwhile.
 */
#include "floodpump.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSslSocket>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

int connectFrom(const QString& source, quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The port is chosen at the connect, per destination: thousands from one address never run out.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.toLatin1().constData(), &local.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A non-blocking connect normally reports EINPROGRESS, which counts as success here. The caller
  // then owns the descriptor and learns only later, from its events, whether the connection was
  // made.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<QString> loopbackSources(int count, int firstBlock) {
  std::vector<QString> v;
  for (int i = 0; i < count; ++i) v.push_back(QStringLiteral("127.0.%1.%2").arg(firstBlock + i / 250).arg(1 + i % 250));
  return v;
}

QString freshLoopback(qint64 n) {
  return QStringLiteral("127.%1.%2.%3").arg(1 + n / (256 * 254) % 254).arg(n / 254 % 256).arg(1 + n % 254);
}

namespace {

// Slot i's connection comes from sourceOf(i) each time it is opened and sends bytesOf(i).
void pumpRaw(size_t slotCount, const std::function<QString(size_t)>& sourceOf, const std::function<QByteArray(size_t)>& bytesOf,
             quint16 port, int reopenMs, const std::atomic<bool>& stop, FloodCounts& counts) {
  using Clock = std::chrono::steady_clock;
  // fd is -1 while the slot waits for reopenAt. The default time is the clock's epoch, so the
  // first pass opens the slots at once.
  struct Slot {
    int fd = -1;
    bool sent = false;
    Clock::time_point reopenAt{};
  };
  std::vector<Slot> slots(slotCount);
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  const auto later = [reopenMs] { return Clock::now() + std::chrono::milliseconds(reopenMs); };
  std::vector<epoll_event> events(1024);
  while (!stop) {
    const auto now = Clock::now();
    for (size_t i = 0; i < slots.size(); ++i) {
      Slot& s = slots[i];
      if (s.fd >= 0 || now < s.reopenAt) continue;
      const int fd = connectFrom(sourceOf(i), port);
      if (fd < 0) {
        s.reopenAt = later();
        continue;
      }
      s.fd = fd;
      // With nothing to send, EPOLLOUT is not requested: epoll is level-triggered here and would
      // report an idle writable socket at every wait, spinning the loop. The change of events
      // after the send drops it for the same reason.
      s.sent = bytesOf(i).isEmpty();
      ++counts.opened;
      epoll_event e{};
      e.events = EPOLLIN | EPOLLRDHUP | (s.sent ? 0u : unsigned(EPOLLOUT));
      e.data.u64 = i;
      ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
    }
    // The 5 ms limit lets the loop notice stop and slots due for reopening even when no socket has
    // an event.
    const int n = ::epoll_wait(ep, events.data(), int(events.size()), 5);
    for (int k = 0; k < n; ++k) {
      const size_t i = events[size_t(k)].data.u64;
      Slot& s = slots[i];
      if (s.fd < 0) continue;
      const unsigned ev = events[size_t(k)].events;
      if (!s.sent && (ev & EPOLLOUT) && !(ev & (EPOLLERR | EPOLLHUP))) {
        const QByteArray bytes = bytesOf(i);
        ::send(s.fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        s.sent = true;
        epoll_event e{};
        e.events = EPOLLIN | EPOLLRDHUP;
        e.data.u64 = i;
        ::epoll_ctl(ep, EPOLL_CTL_MOD, s.fd, &e);
      }
      if (!(ev & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) continue;
      char buffer[512];
      // Reading tells data from an end. Received bytes are thrown away and any beyond 512 are
      // reported again by the next wait; zero bytes or a hard error closes the slot.
      const ssize_t got = ::recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;  // an alert on its way out
      ::close(s.fd);
      s.fd = -1;
      s.reopenAt = later();
    }
  }
  for (Slot& s : slots)
    if (s.fd >= 0) ::close(s.fd);
  ::close(ep);
}

}  // namespace

void pumpRawFlood(const std::vector<QString>& sources, quint16 port, const QByteArray& bytes, int reopenMs,
                  const std::atomic<bool>& stop, FloodCounts& counts) {
  pumpRaw(
      sources.size(), [&](size_t i) { return sources[i]; }, [&](size_t) { return bytes; }, port, reopenMs, stop, counts);
}

void pumpFreshFlood(size_t slots, quint16 port, const std::vector<QByteArray>& kinds, int reopenMs,
                    const std::atomic<bool>& stop, FloodCounts& counts) {
  // Advances at every attempt, failed ones included, so a reopened slot gets a new address while
  // its payload, chosen by slot number, stays the same.
  qint64 next = 0;
  pumpRaw(
      slots, [&](size_t) { return freshLoopback(next++); }, [&](size_t i) { return kinds[i % kinds.size()]; }, port, reopenMs,
      stop, counts);
}

void pumpTlsFlood(const std::vector<QString>& sources, quint16 port, const QByteArray& after, int reopenMs,
                  const std::atomic<bool>& stop, FloodCounts& counts) {
  std::vector<QSslSocket*> sockets(sources.size(), nullptr);
  std::function<void(size_t)> open = [&](size_t i) {
    if (stop) return;
    auto* s = new QSslSocket;
    sockets[i] = s;
    s->setPeerVerifyMode(QSslSocket::VerifyNone);
    QObject::connect(s, &QSslSocket::encrypted, s, [&, s] {
      ++counts.handshakes;
      if (!after.isEmpty()) s->write(after);
    });
    QObject::connect(s, &QSslSocket::readyRead, s, [s] { s->readAll(); });
    QObject::connect(s, &QAbstractSocket::stateChanged, s, [&, s, i](QAbstractSocket::SocketState state) {
      // Only the socket that still holds the slot may schedule a reopening. Clearing the slot
      // first stops a repeated signal from starting a second one, and deleteLater is needed
      // because the socket is still emitting.
      if (state != QAbstractSocket::UnconnectedState || sockets[i] != s) return;
      sockets[i] = nullptr;
      s->deleteLater();
      QTimer::singleShot(reopenMs, [&, i] { open(i); });
    });
    // No connection was begun, so the retry is scheduled here rather than left to the state
    // handler.
    if (!s->bind(QHostAddress(sources[i]))) {
      sockets[i] = nullptr;
      s->deleteLater();
      QTimer::singleShot(reopenMs, [&, i] { open(i); });
      return;
    }
    ++counts.opened;
    s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
  };
  for (size_t i = 0; i < sockets.size(); ++i) open(i);
  while (!stop) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  for (QSslSocket*& s : sockets)
    if (s) {
      // Handlers go first, so that the abort's state change does not reach the reopening code
      // while this loop deletes the socket.
      s->disconnect();
      s->abort();
      delete s;
      s = nullptr;
    }
  // Timers still due find stop set; sockets whose deletion was posted go now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

}  // namespace testsupport
