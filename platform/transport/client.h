// The client side of the transport: one connection to the server, synchronous requests.
// The connection's socket lives on an I/O thread of its own, which encrypts, writes, reads and
// decrypts; a request waits for its answer without running the caller's event loop, so no timer of
// the program can send a second request while one waits. Failures are thrown as the classes of errors.h.
#pragma once

#include "errors.h"
#include "frame.h"
#include "providersql.h"

#include <QCborMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace transport {

inline constexpr int kDefaultConnectTimeoutMs = 5000;

// Which server the client believes it talks to.
struct ClientTrust {
  // The fingerprint (certificateFingerprint) recorded for this server at an earlier connection.
  // Empty on a first contact: any certificate is taken, and serverFingerprint() tells which.
  QString pinnedFingerprint;
  // Plain TCP, for a server set to allow it; off unless the workstation's settings ask for it.
  bool plain = false;
};

// The answer of "open".
struct OpenResult {
  QList<ResultColumn> columns;
  QList<QVariantList> rows;  // NULL is an invalid QVariant
};

// A reply to a request sent ahead (ClientConnection::requestAhead): its fields, and the bytes under
// "data" apart, taken out of the frame without a copy.
struct AheadReply {
  QCborMap fields;  // without "data"
  QByteArray data;
};

class ClientConnection {
 public:
  ClientConnection();
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // Connects over TLS (1.2 at least) unless the trust says plain. A certificate the system's trust
  // store accepts for host is taken as it is; any other must carry the pinned fingerprint, when one
  // is set. Throws ConnectRefusedError when nobody listens there, nothing answers within the
  // timeout or the handshake fails; CertificateChangedError, before anything is sent, for a
  // certificate that is neither vouched for nor the pinned one.
  void connectTo(const QString& host, quint16 port, int timeoutMs = kDefaultConnectTimeoutMs);
  // For the next connectTo.
  void setTrust(const ClientTrust& trust);
  // Of the open connection: the fingerprint of the server's certificate (empty over plain TCP), and
  // whether the system's trust store vouched for it under the host name.
  QString serverFingerprint() const;
  bool systemTrusted() const;
  void close();
  bool isConnected() const;
  // Largest frame accepted from the server.
  void setMaxFrameBytes(qint64 bytes);

  // A method of the server; nullopt when the method answers nothing.
  std::optional<QString> call(const QString& method, const QStringList& args = {});
  OpenResult open(int provider, const QString& sql, const QVariantList& params = {});
  // The same "open" with the rows handed to batch frame by frame as they arrive, so that the caller's
  // work on one batch overlaps the server's reading of the next. The connection's I/O thread takes
  // the frames off the socket a few batches ahead; their rows are decoded, and batch runs, on the calling thread,
  // and an exception it throws ends the request (its remaining frames are passed over by the next
  // one). Every call gives the columns; the last call may bring no rows. A failure after some batches throws as open() does: the rows
  // handed over so far are then no result.
  using RowBatch = std::function<void(const QList<ResultColumn>& columns, QList<QVariantList>&& rows, bool last)>;
  void open(int provider, const QString& sql, const QVariantList& params, const RowBatch& batch);
  qint64 execute(int provider, const QString& sql, const QVariantList& params = {});
  // Throws ConflictError when a row changed since it was read; then nothing was applied.
  void apply(const QString& table, const QList<ApplyRow>& rows);
  void ping();
  // A sign of life during long local work, when no request runs and the program's timers do not:
  // pings when nothing was sent for periodMs, so at most once per period. Call it often; while a
  // request is on its way (a download's progress) it sends nothing, that request being the sign.
  void keepAlive(int periodMs);
  // While set, a request that waits for its answer calls waiting on the calling thread every few tens
  // of milliseconds (a window lets its Esc through there). Once it answers true the connection stays
  // cancelled until the next setWaiting: a running "open" is stopped on the server ("cancel") and
  // throws CancelledError once the server has answered both; any other request runs to its end and
  // answers; every later request throws CancelledError unsent. Without it a request waits in the
  // socket alone. waiting must not use this connection (it is busy()).
  void setWaiting(std::function<bool()> waiting);
  bool cancelled() const;
  // A request is on its way: a timer that fires while waiting lets events through leaves it alone.
  bool busy() const;
  // Any request; fields are the request's besides id and op. Answers the reply (for "open" with the
  // row batches joined). Throws ServerError (or BusyError, ConflictError) on an error reply.
  QCborMap request(const QString& op, const QCborMap& fields = {});
  // Requests of one op sent ahead of their answers, so that the server works on the next while this
  // side takes one (the server answers in the order sent). next gives the fields of the next
  // request, or nullopt when there is nothing to ask now; it is asked again whenever fewer than
  // ahead requests wait for their answer. answer takes the replies in the order asked. The series
  // ends when nothing waits and next gives nullopt. An error reply throws as request() does, and so
  // does whatever next or answer throws; replies still on their way are then passed over by the
  // next request. Once the connection is cancelled (setWaiting), nothing more is sent: the answer
  // waited for still comes, and then CancelledError is thrown.
  using NextRequest = std::function<std::optional<QCborMap>()>;
  void requestAhead(const QString& op, int ahead, const NextRequest& next,
                    const std::function<void(AheadReply&& reply)>& answer);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace transport
