#include "client.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace transport {

struct ClientConnection::Impl {
  QTcpSocket socket;
  FrameReader reader{kDefaultMaxFrameBytes};
  qint64 maxFrameBytes = kDefaultMaxFrameBytes;
  qint64 nextId = 0;
  QString peer;
  QElapsedTimer sinceSent;  // started by every request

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
        // Waits in the socket only; no events are dispatched meanwhile.
        if (!socket.waitForReadyRead(-1) && socket.bytesAvailable() == 0) lost(socket.errorString());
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
  // filling a window from them works beside the reading instead of after it. Nothing else uses the
  // socket meanwhile: no events are dispatched while a request runs, and the thread has ended before
  // this returns or throws.
  void exchangeRows(const QString& op, const QCborMap& fields,
                    const std::function<void(const QCborMap& first, QList<QVariantList>&& part, bool last)>& rows) {
    const qint64 id = send(op, fields);
    reader.append(socket.readAll());  // what the socket object holds already; the rest is still in the kernel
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
    for (;;) {
      Decoded next = queue.pop();
      if (!next.lost.isEmpty()) {
        finish();  // the thread is done with the reader before lost() resets it
        lost(next.lost);
      }
      if (next.part.value(QStringLiteral("id")) != QCborValue(id)) continue;  // not ours
      const bool more = takeReply(reply, first, next.part);
      rows(reply, std::move(next.rows), !more);
      if (!more) break;
    }
  }

  struct Decoded {
    QCborMap part;
    QList<QVariantList> rows;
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
    Decoded pop() {
      std::unique_lock lock(m_);
      ready_.wait(lock, [&] { return !items_.empty(); });
      Decoded d = std::move(items_.front());
      items_.pop_front();
      room_.notify_one();
      return d;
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
    auto fail = [&](const QString& why) { queue.push(Decoded{{}, {}, why}); };
    for (;;) {
      QByteArray body;
      switch (reader.nextBody(&body)) {
        case FrameReader::Status::Message: {
          Decoded d;
          if (!decodeRowsMessage(body, &d.part, &d.rows)) return fail(QStringLiteral("answer is not a CBOR map"));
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
