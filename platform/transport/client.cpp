#include "client.h"

#include "tls.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace transport {

namespace {

// Off unless the logging rules turn it on (README: "What the client asked of the server").
Q_LOGGING_CATEGORY(lcClientCalls, "lumora.client.calls", QtWarningMsg)

constexpr int kWaitSliceMs = 30;
constexpr qint64 kSocketReadBufferBytes = 256 * 1024;

// How a request ended, for the call log; called inside a catch block.
QString failureKind() {
  try {
    throw;
  } catch (const ServerError& e) {
    return e.kind();
  } catch (const CancelledError&) {
    return QString::fromLatin1(kind::Cancelled);
  } catch (const ConnectionLostError&) {
    return QStringLiteral("lost");
  } catch (const TransportError&) {
    return QStringLiteral("transport");
  } catch (...) {
    return QStringLiteral("caller");  // the caller's own handling of the rows threw
  }
}

// Runs one request and, while the call log is on, writes one line for it: the op, the method of a
// "call", the milliseconds and how it ended. Names only: the fields (a login's password, a
// statement's text and values, a call's arguments) never reach the log.
template <class Request>
auto traced(const QString& op, const QCborMap& fields, Request&& request) -> decltype(request()) {
  if (!lcClientCalls().isInfoEnabled()) return request();
  const QString method = op == QLatin1String("call") ? fields.value(QStringLiteral("method")).toString() : QString();
  const QString what = method.isEmpty() ? QStringLiteral("op=%1").arg(op) : QStringLiteral("op=%1 method=%2").arg(op, method);
  QElapsedTimer took;
  took.start();
  try {
    if constexpr (std::is_void_v<decltype(request())>) {
      request();
      qCInfo(lcClientCalls).noquote() << what << QStringLiteral("ms=%1 ok").arg(took.elapsed());
    } else {
      auto reply = request();
      qCInfo(lcClientCalls).noquote() << what << QStringLiteral("ms=%1 ok").arg(took.elapsed());
      return reply;
    }
  } catch (...) {
    qCInfo(lcClientCalls).noquote() << what << QStringLiteral("ms=%1 error=%2").arg(took.elapsed()).arg(failureKind());
    throw;
  }
}

// One frame off the wire. Its fields beside the rows are stepped over on the I/O thread where the
// frame allows it, so the caller learns whose it is without decoding the rows; the rows are decoded
// on the caller's thread, so that their values live in its heap.
struct Frame {
  QCborMap part;  // when stepped; without "data" where data.at is set
  bool stepped = false;
  BytesSpan data;  // the bytes under "data", stepped over
  QByteArray body;
  QString lost;  // set when the connection failed
};

// Between the caller's thread and the I/O thread: frames in, a few ahead at most, so that a slow
// caller holds the server back instead of piling the result up in memory; bytes out (requests, a
// cancel) handed to the I/O thread, also while it waits for room.
class Channel {
 public:
  enum class Push { Done, Stopped, Write };

  void post(const QByteArray& bytes) {
    std::lock_guard lock(m_);
    outbox_ += bytes;
    room_.notify_all();
  }
  // False when nothing came within waitMs (below 0: waits without end).
  bool pop(Frame* out, qint64 waitMs) {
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
  // The I/O thread's side: waits for room; bytes posted meanwhile come out in *outgoing, and then
  // the frame may still wait (Write: write them, then push again).
  Push push(Frame& frame, QByteArray* outgoing) {
    std::unique_lock lock(m_);
    room_.wait(lock, [&] { return stopped_ || items_.size() < kAhead || !outbox_.isEmpty(); });
    if (stopped_) return Push::Stopped;
    if (!outbox_.isEmpty()) {
      *outgoing = std::exchange(outbox_, {});
      if (items_.size() >= kAhead) return Push::Write;
    }
    items_.push_back(std::move(frame));
    ready_.notify_one();
    return Push::Done;
  }
  QByteArray takeOutbox() {
    std::lock_guard lock(m_);
    return std::exchange(outbox_, {});
  }

 private:
  static constexpr size_t kAhead = 8;
  std::mutex m_;
  std::condition_variable ready_, room_;
  std::deque<Frame> items_;
  QByteArray outbox_;
  bool stopped_ = false;
};

// What opening the connection came to.
struct Opened {
  QString error;  // empty on success
  bool changed = false;
  bool closedBeforeHandshake = false;
  QString fingerprint;
  bool systemTrusted = false;
};

// Lives on the connection's I/O thread and owns its socket there: nothing else touches the socket,
// as neither a QSslSocket nor an OpenSSL session may be used from two threads.
class Link : public QObject {
 public:
  Link(std::shared_ptr<Channel> channel, std::shared_ptr<std::atomic<bool>> connected, qint64 maxFrameBytes)
      : channel_(std::move(channel)), connected_(std::move(connected)), reader_(maxFrameBytes) {}
  ~Link() override {
    if (!socket_) return;
    socket_->disconnect(this);
    socket_->abort();
  }

  // Blocking, on the I/O thread: connects, shakes hands and checks the certificate.
  Opened open(const QString& host, quint16 port, int timeoutMs, const ClientTrust& trust) {
    Opened o;
    QElapsedTimer clock;
    clock.start();
    auto noAnswer = [&] { return QStringLiteral("no answer within %1 ms").arg(timeoutMs); };
    if (trust.plain) {
      socket_ = new QTcpSocket(this);
      socket_->connectToHost(host, port);
      if (!socket_->waitForConnected(timeoutMs)) {
        o.error = socket_->error() == QAbstractSocket::SocketTimeoutError ? noAnswer() : socket_->errorString();
        return o;
      }
    } else {
      auto* tls = new QSslSocket(this);
      socket_ = tls;
      QSslConfiguration config = QSslConfiguration::defaultConfiguration();
      config.setProtocol(QSsl::TlsV1_2OrLater);
      config.setPeerVerifyMode(QSslSocket::VerifyPeer);
      tls->setSslConfiguration(config);
      bool vouched = true;
      connect(tls, &QSslSocket::sslErrors, this, [&, tls](const QList<QSslError>&) {
        vouched = false;
        o.fingerprint = certificateFingerprint(tls->peerCertificate());
        if (trust.pinnedFingerprint.isEmpty() || o.fingerprint == trust.pinnedFingerprint)
          tls->ignoreSslErrors();
        else
          o.changed = true;
      });
      tls->connectToHostEncrypted(host, port);
      const bool connected = tls->waitForConnected(timeoutMs);
      const bool encrypted = connected && tls->waitForEncrypted(int(qMax<qint64>(1, timeoutMs - clock.elapsed())));
      disconnect(tls, &QSslSocket::sslErrors, this, nullptr);
      if (!encrypted) {
        if (o.changed)
          o.error = QStringLiteral("the server's certificate is not the one recorded for it");
        else if (tls->error() == QAbstractSocket::SocketTimeoutError)
          o.error = noAnswer();
        else
          o.error = connected ? QStringLiteral("no TLS: %1").arg(tls->errorString()) : tls->errorString();
        // Taken and then closed: not "nobody listens". A reset that comes before the connect is seen
        // leaves the connect unfinished rather than closed.
        o.closedBeforeHandshake = !o.changed && (tls->error() == QAbstractSocket::RemoteHostClosedError ||
                                                 (!connected && tls->error() == QAbstractSocket::UnfinishedSocketOperationError));
        tls->abort();
        return o;
      }
      o.fingerprint = certificateFingerprint(tls->peerCertificate());
      o.systemTrusted = vouched;
    }
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // Read off the descriptor only as far as the frames take it: unbounded, a large answer piled up
    // several MiB at a time in the socket's buffer and in TLS's, each a fresh allocation the first
    // time (page faults) and copied as it grew.
    socket_->setReadBufferSize(kSocketReadBufferBytes);
    connect(socket_, &QTcpSocket::readyRead, this, &Link::onReadyRead);
    // What came before the close is delivered before the loss.
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
      onReadyRead();
      fail(QStringLiteral("closed by the server"));
    });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
      onReadyRead();
      fail(e == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("closed by the server") : socket_->errorString());
    });
    connected_->store(true);
    if (socket_->bytesAvailable() > 0) onReadyRead();
    return o;
  }

  // Queued by the caller after each post.
  void flushOutbox() {
    const QByteArray out = channel_->takeOutbox();
    if (!out.isEmpty()) writeOut(out);
  }

 private:
  void onReadyRead() {
    // Writing while a frame waits for room may decrypt and signal again: the outer loop reads on.
    if (reading_) return;
    reading_ = true;
    while (!failed_ && !stopped_ && socket_->bytesAvailable() > 0) {
      const qint64 read = reader_.readFrom(*socket_);
      FrameReader::Status status = FrameReader::Status::NeedMore;
      for (;;) {
        QByteArray body;
        status = reader_.nextBody(&body);
        if (status == FrameReader::Status::TooLarge) {
          reading_ = false;
          return fail(QStringLiteral("answer over the frame size limit"));
        }
        if (status != FrameReader::Status::Message) break;
        Frame f;
        f.stepped = fieldsBesideRows(body, &f.part, &f.data);
        f.body = std::move(body);
        if (!deliver(f)) break;
      }
      if (read == 0 && status == FrameReader::Status::NeedMore) break;  // the socket gave nothing
    }
    reading_ = false;
  }

  bool deliver(Frame& f) {
    for (;;) {
      QByteArray out;
      const Channel::Push r = channel_->push(f, &out);
      if (!out.isEmpty()) writeOut(out);
      if (r == Channel::Push::Write) continue;
      if (r == Channel::Push::Stopped) stopped_ = true;
      return r == Channel::Push::Done;
    }
  }

  void writeOut(const QByteArray& bytes) {
    if (failed_ || !socket_) return;
    if (socket_->write(bytes) != bytes.size()) return fail(socket_->errorString());
    socket_->flush();
  }

  void fail(const QString& why) {
    if (failed_) return;
    failed_ = true;
    connected_->store(false);
    Frame f;
    f.lost = why;
    deliver(f);
  }

  std::shared_ptr<Channel> channel_;
  std::shared_ptr<std::atomic<bool>> connected_;
  FrameReader reader_;
  QTcpSocket* socket_ = nullptr;
  bool failed_ = false;
  bool stopped_ = false;
  bool reading_ = false;
};

}  // namespace

struct ClientConnection::Impl {
  qint64 maxFrameBytes = kDefaultMaxFrameBytes;
  qint64 nextId = 0;
  QString peer;
  QElapsedTimer sinceSent;  // started by every request
  std::function<bool()> waiting;
  bool cancelled = false;
  bool busy = false;
  ClientTrust trust;
  QString fingerprint;
  bool systemTrusted = false;
  // The open connection: its I/O thread, the socket's owner there, and the way to it.
  QThread* thread = nullptr;
  Link* link = nullptr;
  std::shared_ptr<Channel> channel;
  std::shared_ptr<std::atomic<bool>> connected = std::make_shared<std::atomic<bool>>(false);

  ~Impl() { shut(); }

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

  bool isConnected() const { return link && connected->load(); }

  void openLink(const QString& host, quint16 port, int timeoutMs) {
    channel = std::make_shared<Channel>();
    connected = std::make_shared<std::atomic<bool>>(false);
    thread = new QThread;
    thread->setObjectName(QStringLiteral("transport-client"));
    link = new Link(channel, connected, maxFrameBytes);
    link->moveToThread(thread);
    thread->start();
    Opened o;
    Link* l = link;
    const ClientTrust t = trust;
    QMetaObject::invokeMethod(l, [&o, l, host, port, timeoutMs, t] { o = l->open(host, port, timeoutMs, t); },
                              Qt::BlockingQueuedConnection);
    if (o.error.isEmpty()) {
      fingerprint = o.fingerprint;
      systemTrusted = o.systemTrusted;
      return;
    }
    shut();
    const QString message = QStringLiteral("cannot connect to %1: %2").arg(peer, o.error);
    if (o.changed) throw CertificateChangedError(message, trust.pinnedFingerprint, o.fingerprint);
    if (o.closedBeforeHandshake) throw ClosedBeforeHandshakeError(message);
    throw ConnectRefusedError(message);
  }

  // Ends the I/O thread; its socket closes there.
  void shut() {
    if (!thread) return;
    channel->stop();  // a frame waiting for room gives up
    Link* l = link;
    QMetaObject::invokeMethod(l, [l] { delete l; }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
    thread = nullptr;
    link = nullptr;
    connected->store(false);
    fingerprint.clear();
    systemTrusted = false;
  }

  // Asks the waiting function; true once the caller has given up.
  bool ask() {
    if (!cancelled && waiting && waiting()) cancelled = true;
    return cancelled;
  }

  [[noreturn]] void lost(const QString& why) {
    shut();
    throw ConnectionLostError(QStringLiteral("connection to %1 lost: %2").arg(peer, why));
  }

  // Hands bytes to the I/O thread, which writes them when it next runs.
  void post(const QByteArray& bytes) {
    if (!isConnected()) lost(QStringLiteral("not connected"));
    channel->post(bytes);
    QMetaObject::invokeMethod(link, &Link::flushOutbox, Qt::QueuedConnection);
    sinceSent.start();
  }

  // The next frame. With a waiting function the wait is cut into slices, each followed by ask(); a
  // request that is not "open" is never stopped halfway, so its answer is still awaited.
  Frame next() {
    Frame f;
    while (!channel->pop(&f, waiting ? kWaitSliceMs : -1)) ask();
    if (!f.lost.isEmpty()) lost(f.lost);
    return f;
  }

  // The frame's fields; rows, when asked for, decoded into *rows.
  QCborMap fieldsOf(const Frame& f, QList<QVariantList>* rows) {
    QCborMap part;
    if (f.stepped && !rows && f.data.at < 0) return f.part;
    QList<QVariantList> ignored;
    if (!decodeRowsMessage(f.body, &part, rows ? rows : &ignored)) lost(QStringLiteral("answer is not a CBOR map"));
    return part;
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
      throw ServerError(kind, text, error.value(QStringLiteral("cause")).toString());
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
    post(encodeFrame(message));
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
      const Frame f = next();
      if (f.stepped && f.part.value(QStringLiteral("id")) != QCborValue(id)) continue;  // an answer nobody waits for
      QCborStreamReader stream(f.body);
      const QCborValue value = QCborValue::fromCbor(stream);
      if (stream.lastError() != QCborError::NoError || stream.currentOffset() != f.body.size() || !value.isMap())
        lost(QStringLiteral("answer is not a CBOR map"));
      const QCborMap part = value.toMap();
      if (part.value(QStringLiteral("id")) != QCborValue(id)) continue;
      const bool more = takeReply(reply, first, part);
      for (const QCborValue& r : part.value(QStringLiteral("rows")).toArray()) joined.append(r);
      if (!more) break;
    }
    reply.insert(QStringLiteral("rows"), joined);
    return reply;
  }

  // Requests sent ahead of their answers (ClientConnection::requestAhead).
  void exchangeAhead(const QString& op, int ahead, const NextRequest& nextFields,
                     const std::function<void(AheadReply&&)>& answer) {
    const Busy busy(this);
    std::deque<qint64> asked;
    auto askMore = [&] {
      while (qsizetype(asked.size()) < ahead) {
        if (cancelled) throw CancelledError(QStringLiteral("the request was cancelled"));
        const std::optional<QCborMap> fields = nextFields();
        if (!fields) return;
        asked.push_back(send(op, *fields));
      }
    };
    askMore();
    while (!asked.empty()) {
      Frame f = next();
      AheadReply reply;
      if (f.stepped && f.data.at >= 0) {
        if (f.part.value(QStringLiteral("id")) != QCborValue(asked.front())) continue;  // an earlier request's
        reply.fields = std::move(f.part);
        // The frame's buffer becomes the bytes: its front dropped without moving them, its end cut.
        reply.data = std::move(f.body);
        reply.data.remove(0, f.data.at);
        reply.data.truncate(f.data.size);
      } else {
        QCborStreamReader stream(f.body);
        const QCborValue value = QCborValue::fromCbor(stream);
        if (stream.lastError() != QCborError::NoError || stream.currentOffset() != f.body.size() || !value.isMap())
          lost(QStringLiteral("answer is not a CBOR map"));
        reply.fields = value.toMap();
        if (reply.fields.value(QStringLiteral("id")) != QCborValue(asked.front())) continue;
        reply.data = reply.fields.take(QStringLiteral("data")).toByteArray();
      }
      asked.pop_front();
      QCborMap ignored;
      bool first = true;
      takeReply(ignored, first, reply.fields);
      answer(std::move(reply));
      askMore();
    }
  }

  // The same for a request answered with rows: the I/O thread takes the frames off the socket a few
  // ahead while this thread decodes the rows of each and hands them to rows, so that a caller
  // filling a window from them works beside the reading instead of after it. Frames of the request
  // left behind (rows threw) are passed over by the next request.
  void exchangeRows(const QString& op, const QCborMap& fields,
                    const std::function<void(const QCborMap& first, QList<QVariantList>&& part, bool last)>& rows) {
    const Busy busy(this);
    const qint64 id = send(op, fields);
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
      Frame f;
      while (!channel->pop(&f, waiting && !cancel ? qMax<qint64>(0, kWaitSliceMs - asked.elapsed()) : -1)) askNow();
      if (!f.lost.isEmpty()) lost(f.lost);
      if (f.stepped && f.part.value(QStringLiteral("id")) != QCborValue(id)) continue;  // an earlier request's
      QList<QVariantList> batch;
      const QCborMap part = fieldsOf(f, f.stepped ? nullptr : &batch);
      if (part.value(QStringLiteral("id")) != QCborValue(id)) continue;  // not ours
      if (cancel) {
        if (!part.value(QStringLiteral("ok")).isTrue() || !part.value(QStringLiteral("more")).isTrue()) break;
        continue;
      }
      if (f.stepped) fieldsOf(f, &batch);
      const bool more = takeReply(reply, first, part);
      rows(reply, std::move(batch), !more);
      if (!more) break;
    }
    if (!cancel) return;
    // The cancel's own answer ("cancelled" or, from a server that does not know it, an error) ends it.
    for (;;) {
      Frame f;
      channel->pop(&f, -1);
      if (!f.lost.isEmpty()) lost(f.lost);
      if (fieldsOf(f, nullptr).value(QStringLiteral("id")) == QCborValue(*cancel)) break;
    }
    throw CancelledError(QStringLiteral("the request was cancelled"));
  }

  // "cancel" for request id, handed to the I/O thread while it takes the frames. A failure is left
  // to the frames' side.
  qint64 sendCancel(qint64 id) {
    const qint64 cancelId = ++nextId;
    QCborMap message;
    message.insert(QStringLiteral("id"), cancelId);
    message.insert(QStringLiteral("op"), QStringLiteral("cancel"));
    message.insert(QStringLiteral("request"), id);
    channel->post(encodeFrame(message));
    QMetaObject::invokeMethod(link, &Link::flushOutbox, Qt::QueuedConnection);
    sinceSent.start();
    return cancelId;
  }
};

ClientConnection::ClientConnection() : d(std::make_unique<Impl>()) {}
ClientConnection::~ClientConnection() = default;

void ClientConnection::setMaxFrameBytes(qint64 bytes) { d->maxFrameBytes = bytes; }

void ClientConnection::connectTo(const QString& host, quint16 port, int timeoutMs) {
  close();
  d->peer = QStringLiteral("%1 port %2").arg(host).arg(port);
  d->openLink(host, port, timeoutMs);
}

void ClientConnection::close() { d->shut(); }

void ClientConnection::setTrust(const ClientTrust& trust) { d->trust = trust; }

QString ClientConnection::serverFingerprint() const { return d->fingerprint; }

bool ClientConnection::systemTrusted() const { return d->systemTrusted; }

void ClientConnection::setWaiting(std::function<bool()> waiting) {
  d->waiting = std::move(waiting);
  d->cancelled = false;
}

bool ClientConnection::cancelled() const { return d->cancelled; }

bool ClientConnection::busy() const { return d->busy; }

bool ClientConnection::isConnected() const { return d->isConnected(); }

// Every request passes here or through the batched open below, each logged once.
QCborMap ClientConnection::request(const QString& op, const QCborMap& fields) {
  return traced(op, fields, [&] { return d->exchange(op, fields); });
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
  const QString op = QStringLiteral("open");
  const QCborMap fields = sqlFields(provider, sql, params);
  traced(op, fields, [&] { d->exchangeRows(op, fields, rows); });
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

void ClientConnection::requestAhead(const QString& op, int ahead, const NextRequest& next,
                                    const std::function<void(AheadReply&&)>& answer) {
  traced(op, {}, [&] { d->exchangeAhead(op, qMax(1, ahead), next, answer); });
}

void ClientConnection::ping() { request(QStringLiteral("ping")); }

void ClientConnection::keepAlive(int periodMs) {
  if (d->busy) return;
  if (!d->sinceSent.isValid() || d->sinceSent.hasExpired(periodMs)) ping();
}

}  // namespace transport
