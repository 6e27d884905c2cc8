#include "client.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QElapsedTimer>
#include <QTcpSocket>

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

  // Sends one request and answers its reply (its first frame). With rows, the rows of each frame
  // are read straight into a list handed to rows, frame by frame as they come, and the reply carries
  // no "rows"; without, they are joined in the reply as a CBOR array.
  QCborMap exchange(const QString& op, const QCborMap& fields,
                    const std::function<void(const QCborMap& first, QList<QVariantList>&& part, bool last)>* rows) {
    const qint64 id = ++nextId;
    QCborMap message = fields;
    message.insert(QStringLiteral("id"), id);
    message.insert(QStringLiteral("op"), op);
    write(encodeFrame(message));

    QCborMap reply;
    QCborArray joined;
    bool batched = false;
    for (;;) {
      const QByteArray body = readBody();
      QCborMap part;
      QList<QVariantList> partRows;
      if (rows) {
        if (!decodeRowsMessage(body, &part, &partRows)) lost(QStringLiteral("answer is not a CBOR map"));
      } else {
        QCborStreamReader stream(body);
        const QCborValue value = QCborValue::fromCbor(stream);
        if (stream.lastError() != QCborError::NoError || stream.currentOffset() != body.size() || !value.isMap())
          lost(QStringLiteral("answer is not a CBOR map"));
        part = value.toMap();
      }
      if (part.value(QStringLiteral("id")) != QCborValue(id)) continue;  // not ours: an answer nobody waits for
      if (!part.value(QStringLiteral("ok")).isTrue()) {
        const QCborMap error = part.value(QStringLiteral("error")).toMap();
        const QString kind = error.value(QStringLiteral("kind")).toString();
        const QString text = error.value(QStringLiteral("message")).toString();
        if (kind == QLatin1String(kind::Busy)) throw BusyError(text);
        if (kind == QLatin1String(kind::Conflict)) throw ConflictError(text);
        throw ServerError(kind, text);
      }
      const bool more = part.value(QStringLiteral("more")).isTrue();
      if (!batched) {
        reply = part;
        reply.remove(QStringLiteral("more"));
        batched = true;
      }
      if (rows) (*rows)(reply, std::move(partRows), !more);
      else
        for (const QCborValue& r : part.value(QStringLiteral("rows")).toArray()) joined.append(r);
      if (!more) break;
    }
    if (!rows) reply.insert(QStringLiteral("rows"), joined);
    return reply;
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
  return d->exchange(op, fields, nullptr);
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
  d->exchange(QStringLiteral("open"), sqlFields(provider, sql, params), &rows);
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
