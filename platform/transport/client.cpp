#include "client.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace transport {

struct ClientConnection::Impl {
  QTcpSocket socket;
  FrameReader reader{kDefaultMaxFrameBytes};
  qint64 maxFrameBytes = kDefaultMaxFrameBytes;
  qint64 nextId = 0;
  QString peer;
  QElapsedTimer sinceSent;  // started by every request
  std::function<bool()> waiting;
  bool cancelled = false;
  bool busy = false;

  static constexpr int kWaitSliceMs = 30;

  // Marks the connection busy for one request; a second one asked meanwhile (from a waiting
  // function's events) would read another's answer, so it is refused.
  class Busy {
   public:
    explicit Busy(Impl* d) : d_(d) {
      if (d_->busy) throw TransportError(QStringLiteral("the connection is busy with another request"));
      if (d_->cancelled) throw CancelledError(QStringLiteral("the request was cancelled"));
      d_->busy = true;
    }
    ~Busy() { d_->busy = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    Impl* d_;
  };

  // The socket object's read notifiers held off while the reading thread owns the descriptor: a
  // waiting function that dispatches events would otherwise let the object read frames away from the
  // thread (the glib event dispatcher runs socket notifiers even under ExcludeSocketNotifiers).
  class ReadNotifiersOff {
   public:
    explicit ReadNotifiersOff(QTcpSocket& socket) {
      for (QSocketNotifier* n : socket.findChildren<QSocketNotifier*>())
        if (n->type() == QSocketNotifier::Read && n->isEnabled()) {
          n->setEnabled(false);
          off_.append(n);
        }
    }
    ~ReadNotifiersOff() {
      for (const QPointer<QSocketNotifier>& n : off_)
        if (n) n->setEnabled(true);
    }
    ReadNotifiersOff(const ReadNotifiersOff&) = delete;
    ReadNotifiersOff& operator=(const ReadNotifiersOff&) = delete;

   private:
    QList<QPointer<QSocketNotifier>> off_;
  };

  // Asks the waiting function; true once the caller has given up.
  bool ask() {
    if (!cancelled && waiting && waiting()) cancelled = true;
    return cancelled;
  }

  // Waits until the socket has something to read; false when it never will. With a waiting function
  // the wait is cut into slices, each followed by ask(); a request that is not "open" is never
  // stopped halfway, so its answer is still awaited.
  bool waitReadable() {
    if (!waiting) return socket.waitForReadyRead(-1) || socket.bytesAvailable() > 0;
    for (;;) {
      if (socket.waitForReadyRead(kWaitSliceMs) || socket.bytesAvailable() > 0) return true;
      if (socket.state() != QAbstractSocket::ConnectedState || socket.error() != QAbstractSocket::SocketTimeoutError)
        return false;
      ask();
    }
  }

  [[noreturn]] void lost(const QString& why) {
    socket.abort();
    reader = FrameReader(maxFrameBytes);
    throw ConnectionLostError(QStringLiteral("connection to %1 lost: %2").arg(peer, why));
  }

  void write(const QByteArray& bytes) {
    if (socket.state() != QAbstractSocket::ConnectedState) lost(QStringLiteral("not connected"));
    if (socket.write(bytes) != bytes.size()) lost(socket.errorString());
    sinceSent.start();
    while (socket.bytesToWrite() > 0)
      if (!socket.waitForBytesWritten(-1)) lost(socket.errorString());
  }

  // The next frame's body; the decoding is the caller's.
  QByteArray readBody() {
    for (;;) {
      QByteArray body;
      switch (reader.nextBody(&body)) {
        case FrameReader::Status::Message:
          return body;
        case FrameReader::Status::TooLarge:
          lost(QStringLiteral("answer over the frame size limit"));
        case FrameReader::Status::NotAMap:
        case FrameReader::Status::NeedMore:
          break;
      }
      if (socket.bytesAvailable() == 0) {
        if (socket.state() != QAbstractSocket::ConnectedState) lost(QStringLiteral("closed by the server"));
        // Waits in the socket; events are dispatched only by a waiting function.
        if (!waitReadable()) lost(socket.errorString());
      }
      reader.append(socket.readAll());
    }
  }

  // What a reply's first frame says about how the exchange goes on; throws for an error reply.
  static bool takeReply(QCborMap& reply, bool& first, const QCborMap& part) {
    if (!part.value(QStringLiteral("ok")).isTrue()) {
      const QCborMap error = part.value(QStringLiteral("error")).toMap();
      const QString kind = error.value(QStringLiteral("kind")).toString();
      const QString text = error.value(QStringLiteral("message")).toString();
      if (kind == QLatin1String(kind::Busy)) throw BusyError(text);
      if (kind == QLatin1String(kind::Conflict)) throw ConflictError(text);
      if (kind == QLatin1String(kind::Cancelled)) throw CancelledError(text);
      throw ServerError(kind, text);
    }
    if (first) {
      reply = part;
      reply.remove(QStringLiteral("more"));
      first = false;
    }
    return part.value(QStringLiteral("more")).isTrue();
  }

  qint64 send(const QString& op, const QCborMap& fields) {
    const qint64 id = ++nextId;
    QCborMap message = fields;
    message.insert(QStringLiteral("id"), id);
    message.insert(QStringLiteral("op"), op);
    write(encodeFrame(message));
    return id;
  }

  // Sends one request and answers its reply (its first frame), the rows of all its frames joined
  // in the reply as a CBOR array.
  QCborMap exchange(const QString& op, const QCborMap& fields) {
    const Busy busy(this);
    const qint64 id = send(op, fields);
    QCborMap reply;
    QCborArray joined;
    bool first = true;
    for (;;) {
      const QByteArray body = readBody();
      QCborStreamReader stream(body);
      const QCborValue value = QCborValue::fromCbor(stream);
      if (stream.lastError() != QCborError::NoError || stream.currentOffset() != body.size() || !value.isMap())
        lost(QStringLiteral("answer is not a CBOR map"));
      const QCborMap part = value.toMap();
      if (part.value(QStringLiteral("id")) != QCborValue(id)) continue;  // not ours: an answer nobody waits for
      const bool more = takeReply(reply, first, part);
      for (const QCborValue& r : part.value(QStringLiteral("rows")).toArray()) joined.append(r);
      if (!more) break;
    }
    reply.insert(QStringLiteral("rows"), joined);
    return reply;
  }

  // The same for a request answered with rows: a reading thread takes the frames off the socket and
  // decodes their rows while this thread hands the rows already decoded to rows, so that a caller
  // filling a window from them works beside the reading instead of after it. Nothing else reads the
  // socket meanwhile (its read notifiers are held off for a waiting function's events), and the
  // thread has ended before this returns or throws.
  void exchangeRows(const QString& op, const QCborMap& fields,
                    const std::function<void(const QCborMap& first, QList<QVariantList>&& part, bool last)>& rows) {
    const Busy busy(this);
    const qint64 id = send(op, fields);
    reader.append(socket.readAll());  // what the socket object holds already; the rest is still in the kernel
    const ReadNotifiersOff quiet(socket);
    FrameQueue queue;
    std::thread thread([this, id, &queue] { readFrames(id, queue); });
    auto finish = [&] {
      queue.stop();
      if (thread.joinable()) thread.join();
    };
    struct Finish {
      std::function<void()> f;
      ~Finish() { f(); }
    } atEnd{finish};

    QCborMap reply;
    bool first = true;
    // Once the caller gives up, a "cancel" goes out and the rest of the reply is passed over.
    std::optional<qint64> cancel;
    QElapsedTimer asked;
    asked.start();
    auto askNow = [&] {
      asked.restart();
      if (!cancel && ask()) cancel = sendCancel(id);
    };
    for (;;) {
      if (waiting && !cancel && asked.hasExpired(kWaitSliceMs)) askNow();
      Decoded next;
      while (!queue.pop(&next, waiting && !cancel ? qMax<qint64>(0, kWaitSliceMs - asked.elapsed()) : -1)) askNow();
      if (!next.lost.isEmpty()) {
        finish();  // the thread is done with the reader before lost() resets it
        lost(next.lost);
      }
      if (next.part.value(QStringLiteral("id")) != QCborValue(id)) continue;  // not ours
      if (cancel) {
        if (!next.part.value(QStringLiteral("ok")).isTrue() || !next.part.value(QStringLiteral("more")).isTrue()) break;
        continue;
      }
      if (!next.body.isEmpty()) {
        QCborMap fields;
        if (!decodeRowsMessage(next.body, &fields, &next.rows)) {
          finish();
          lost(QStringLiteral("answer is not a CBOR map"));
        }
      }
      const bool more = takeReply(reply, first, next.part);
      rows(reply, std::move(next.rows), !more);
      if (!more) break;
    }
    if (!cancel) return;
    finish();
    // The cancel's own answer ("cancelled" or, from a server that does not know it, an error) ends it.
    for (;;) {
      const QByteArray body = readBody();
      QCborMap part;
      QList<QVariantList> ignored;
      if (!decodeRowsMessage(body, &part, &ignored)) lost(QStringLiteral("answer is not a CBOR map"));
      if (part.value(QStringLiteral("id")) == QCborValue(*cancel)) break;
    }
    throw CancelledError(QStringLiteral("the request was cancelled"));
  }

  // Sends "cancel" for request id straight on the descriptor: the socket object must not read, or
  // wait, while the reading thread takes the frames. A failure is left to the reading thread.
  qint64 sendCancel(qint64 id) {
    const qint64 cancelId = ++nextId;
    QCborMap message;
    message.insert(QStringLiteral("id"), cancelId);
    message.insert(QStringLiteral("op"), QStringLiteral("cancel"));
    message.insert(QStringLiteral("request"), id);
    const QByteArray frame = encodeFrame(message);
    const int fd = int(socket.socketDescriptor());
    qsizetype at = 0;
    while (fd >= 0 && at < frame.size()) {
      const ssize_t n = ::send(fd, frame.constData() + at, size_t(frame.size() - at), MSG_NOSIGNAL);
      if (n > 0) {
        at += n;
      } else if (n < 0 && errno == EINTR) {
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
      } else {
        break;
      }
    }
    sinceSent.start();
    return cancelId;
  }

  struct Decoded {
    QCborMap part;
    QList<QVariantList> rows;
    QByteArray body;  // when set, the rows are still in it: the caller's thread decodes them
    QString lost;  // set when the connection failed
  };

  // Decoded frames from the reading thread, a few ahead at most, so that a slow caller holds the
  // server back instead of piling the result up in memory.
  class FrameQueue {
   public:
    bool push(Decoded&& d) {
      std::unique_lock lock(m_);
      room_.wait(lock, [&] { return stopped_ || items_.size() < kAhead; });
      if (stopped_) return false;
      items_.push_back(std::move(d));
      ready_.notify_one();
      return true;
    }
    // False when nothing came within waitMs (below 0: waits without end).
    bool pop(Decoded* out, qint64 waitMs) {
      std::unique_lock lock(m_);
      auto ready = [&] { return !items_.empty(); };
      if (waitMs < 0)
        ready_.wait(lock, ready);
      else if (!ready_.wait_for(lock, std::chrono::milliseconds(waitMs), ready))
        return false;
      *out = std::move(items_.front());
      items_.pop_front();
      room_.notify_one();
      return true;
    }
    void stop() {
      std::lock_guard lock(m_);
      stopped_ = true;
      room_.notify_all();
    }
    bool stopped() {
      std::lock_guard lock(m_);
      return stopped_;
    }

   private:
    static constexpr size_t kAhead = 8;
    std::mutex m_;
    std::condition_variable ready_, room_;
    std::deque<Decoded> items_;
    bool stopped_ = false;
  };

  // The reading thread: frames until the last one of request id (or an error reply), straight
  // from the socket's descriptor.
  void readFrames(qint64 id, FrameQueue& queue) {
    const int fd = int(socket.socketDescriptor());
    QByteArray chunk;
    auto fail = [&](const QString& why) { queue.push(Decoded{{}, {}, {}, why}); };
    for (;;) {
      QByteArray body;
      switch (reader.nextBody(&body)) {
        case FrameReader::Status::Message: {
          Decoded d;
          if (fieldsBesideRows(body, &d.part))
            d.body = std::move(body);
          else if (!decodeRowsMessage(body, &d.part, &d.rows))
            return fail(QStringLiteral("answer is not a CBOR map"));
          const bool ours = d.part.value(QStringLiteral("id")) == QCborValue(id);
          const bool done = ours && (!d.part.value(QStringLiteral("ok")).isTrue() ||
                                     !d.part.value(QStringLiteral("more")).isTrue());
          if (!queue.push(std::move(d)) || done) return;
          continue;
        }
        case FrameReader::Status::TooLarge:
          return fail(QStringLiteral("answer over the frame size limit"));
        case FrameReader::Status::NotAMap:
        case FrameReader::Status::NeedMore:
          break;
      }
      if (fd < 0) return fail(QStringLiteral("not connected"));
      chunk.resize(256 * 1024);
      const ssize_t n = ::recv(fd, chunk.data(), size_t(chunk.size()), 0);
      if (n > 0) {
        chunk.resize(n);
        reader.append(chunk);
        continue;
      }
      if (n == 0) return fail(QStringLiteral("closed by the server"));
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(QString::fromLocal8Bit(std::strerror(errno)));
      // The wait wakes now and then to see whether the caller has given up.
      pollfd p{fd, POLLIN, 0};
      while (::poll(&p, 1, 100) == 0)
        if (queue.stopped()) return;
    }
  }
};

ClientConnection::ClientConnection() : d(std::make_unique<Impl>()) {}
ClientConnection::~ClientConnection() = default;

void ClientConnection::setMaxFrameBytes(qint64 bytes) {
  d->maxFrameBytes = bytes;
  d->reader = FrameReader(bytes);
}

void ClientConnection::connectTo(const QString& host, quint16 port, int timeoutMs) {
  close();
  d->peer = QStringLiteral("%1 port %2").arg(host).arg(port);
  d->socket.connectToHost(host, port);
  if (!d->socket.waitForConnected(timeoutMs)) {
    const QString why = d->socket.error() == QAbstractSocket::SocketTimeoutError
                            ? QStringLiteral("no answer within %1 ms").arg(timeoutMs)
                            : d->socket.errorString();
    d->socket.abort();
    throw ConnectRefusedError(QStringLiteral("cannot connect to %1: %2").arg(d->peer, why));
  }
  d->socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  d->socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
}

void ClientConnection::close() {
  d->socket.abort();
  d->reader = FrameReader(d->maxFrameBytes);
}

void ClientConnection::setWaiting(std::function<bool()> waiting) {
  d->waiting = std::move(waiting);
  d->cancelled = false;
}

bool ClientConnection::cancelled() const { return d->cancelled; }

bool ClientConnection::busy() const { return d->busy; }

bool ClientConnection::isConnected() const { return d->socket.state() == QAbstractSocket::ConnectedState; }

QCborMap ClientConnection::request(const QString& op, const QCborMap& fields) {
  return d->exchange(op, fields);
}

std::optional<QString> ClientConnection::call(const QString& method, const QStringList& args) {
  QCborMap fields;
  fields.insert(QStringLiteral("method"), method);
  QCborArray a;
  for (const QString& s : args) a.append(s);
  fields.insert(QStringLiteral("args"), a);
  const QCborValue reply = request(QStringLiteral("call"), fields).value(QStringLiteral("reply"));
  if (!reply.isString()) return std::nullopt;
  return reply.toString();
}

namespace {
QCborMap sqlFields(int provider, const QString& sql, const QVariantList& params) {
  QCborMap fields;
  fields.insert(QStringLiteral("provider"), provider);
  fields.insert(QStringLiteral("sql"), sql);
  QCborArray p;
  for (const QVariant& v : params) p.append(toCbor(v));
  fields.insert(QStringLiteral("params"), p);
  return fields;
}

QCborMap cborMap(const QVariantMap& m) {
  QCborMap out;
  for (auto it = m.begin(); it != m.end(); ++it) out.insert(it.key(), toCbor(it.value()));
  return out;
}
}  // namespace

OpenResult ClientConnection::open(int provider, const QString& sql, const QVariantList& params) {
  OpenResult result;
  open(provider, sql, params, [&](const QList<ResultColumn>& columns, QList<QVariantList>&& rows, bool) {
    if (result.columns.isEmpty()) result.columns = columns;
    if (result.rows.isEmpty())
      result.rows = std::move(rows);
    else
      result.rows.append(std::move(rows));
  });
  return result;
}

void ClientConnection::open(int provider, const QString& sql, const QVariantList& params, const RowBatch& batch) {
  QList<ResultColumn> columns;
  const std::function<void(const QCborMap&, QList<QVariantList>&&, bool)> rows =
      [&](const QCborMap& first, QList<QVariantList>&& part, bool last) {
        if (columns.isEmpty())
          for (const QCborValue& c : first.value(QStringLiteral("columns")).toArray()) {
            const QCborMap col = c.toMap();
            columns.append(ResultColumn{col.value(QStringLiteral("name")).toString(),
                                        col.value(QStringLiteral("type")).toString()});
          }
        batch(columns, std::move(part), last);
      };
  d->exchangeRows(QStringLiteral("open"), sqlFields(provider, sql, params), rows);
}

qint64 ClientConnection::execute(int provider, const QString& sql, const QVariantList& params) {
  return request(QStringLiteral("execute"), sqlFields(provider, sql, params))
      .value(QStringLiteral("affected"))
      .toInteger();
}

void ClientConnection::apply(const QString& table, const QList<ApplyRow>& rows) {
  QCborArray list;
  for (const ApplyRow& r : rows) {
    QCborMap m;
    if (!r.key.isEmpty()) m.insert(QStringLiteral("key"), cborMap(r.key));
    m.insert(QStringLiteral("changed"), cborMap(r.changed));
    if (!r.original.isEmpty()) m.insert(QStringLiteral("original"), cborMap(r.original));
    list.append(m);
  }
  QCborMap fields;
  fields.insert(QStringLiteral("table"), table);
  fields.insert(QStringLiteral("rows"), list);
  request(QStringLiteral("apply"), fields);
}

void ClientConnection::ping() { request(QStringLiteral("ping")); }

void ClientConnection::keepAlive(int periodMs) {
  if (!d->sinceSent.isValid() || d->sinceSent.hasExpired(periodMs)) ping();
}

}  // namespace transport
